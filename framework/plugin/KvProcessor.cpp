#include "KvProcessor.h"

#include "FxUIParam.h"
#include "KvAlloc.h"
#include "KvHostType.h"
#include "KvLog.h"
#include "KvParameter.h"
#include "KvPlatform.h"
#include "KvProcessorConfig.h"
#include "KvProductDescription.h"
#include "KvProductIdentity.h"
#include "KvfxC.h"

#include "KvPresetChangeMgr.h"
#include "KvPresetXml.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
constexpr const char* tag = "KvProcessor";

/** POSIX has no named mutexes: the inter-process lock becomes a lock file whose name is the
    preferences path with its separators flattened, so it never aliases the file it guards. */
juce::String prefsLockName (const juce::File& file)
{
    return "Korvane-" + file.getFullPathName().replaceCharacters ("/\\:", "___") + ".lock";
}
} // namespace

/** JUCE's VST3 wrapper passes a host's write from its edit controller on to the processor only
    while the last block it processed had a stopped transport (otherwise the host's next block
    is to bring it), and drops a write equal to what the controller holds, which automation in
    the blocks may have moved the processor away from. A host that then releases or prepares the
    processor (a new layout, a new rate) and saves with no block in between would save a state
    without writes it shows, and writing them again would not help. Streaming has ended here:
    the wrapper is told so by the block VST3 hosts use to flush parameters (no samples, no
    buses, no transport, no changes), and the host's writes its controller holds are taken in
    before a rebuild saves and restores the state. The wrapper is this processor's play head;
    outside VST3 nothing happens. */
void KvProcessor::endHostTransport()
{
    if (wrapperType != wrapperType_VST3)
        return;
    if (auto* component = dynamic_cast<Steinberg::Vst::IAudioProcessor*> (getPlayHead()))
    {
        Steinberg::Vst::ProcessData flush;
        component->process (flush);
    }
    takeHostWritesFromController();
}

/** A controller value other than the one the host last gave the parameter is a write the
    processor never got. A value the host gave is all this compares with, so the processor's
    own changes (the editor's, a preset's, a range that moved with another parameter) stand.
    The controller lists the parameters in the processor's order (the bypass last when it is
    not one of them); a name that does not match stops the pass rather than write a wrong
    parameter. The first pass only notes what the controller holds. */
void KvProcessor::takeHostWritesFromController()
{
    std::vector<std::pair<KvParameter*, float>> missed;
    {
        const juce::ScopedLock hold (hostControllerLock);
        if (hostController == nullptr)
            return;
        const auto& params = getParameters();
        const int count = (int) hostController->getParameterCount();
        for (int i = 0; i < count; ++i)
        {
            juce::AudioProcessorParameter* listed = i < params.size() ? params[i] : nullptr;
            if (i == params.size())
                listed = bypassParam;
            auto* p = dynamic_cast<KvParameter*> (listed);
            Steinberg::Vst::ParameterInfo info {};
            if (p == nullptr || hostController->getParameterInfo (i, info) != Steinberg::kResultOk)
                continue;
            const auto v = (float) hostController->getParamNormalized (info.id);
            const float given = p->getHostValue();
            if (std::isnan (given) || v == p->getValue())
                p->setHostValue (v);
            else if (v != given)
            {
                const auto* title = reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title);
                if (juce::String (juce::CharPointer_UTF16 (title)) != p->getName (128))
                    break;
                missed.emplace_back (p, v);
            }
        }
    }
    if (! missed.empty() && logGetLevel() > 2)
        logInfo (tag, "taking %d parameter values the host wrote that never reached the processor",
                 (int) missed.size());
    for (const auto& [p, v] : missed)
    {
        {
            const EffectLock hold (this);
            p->setValue (v);
        }
        onParamChanged (p, false);
    }
}

void KvProcessor::addListener (juce::AudioProcessorListener* listener)
{
    juce::AudioProcessor::addListener (listener);
    if (auto* controller = dynamic_cast<Steinberg::Vst::IEditController*> (listener))
    {
        const juce::ScopedLock hold (hostControllerLock);
        hostController = controller;
        for (auto* p : getParameters())
            if (auto* kp = dynamic_cast<KvParameter*> (p))
                kp->setHostValue (std::numeric_limits<float>::quiet_NaN());
    }
}

void KvProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    {
        const juce::ScopedLock hold (hostControllerLock);
        if (hostController != nullptr && dynamic_cast<Steinberg::Vst::IEditController*> (listener) == hostController)
            hostController = nullptr;
    }
    juce::AudioProcessor::removeListener (listener);
}

KvProcessor::KvProcessor (const BusesProperties& buses, KvProcessorConfig* c, const KvProductInfo& info)
    : juce::AudioProcessor (buses), config (c), productInfo (info)
{
}

KvProcessor::~KvProcessor()
{
    if (logGetLevel() > 2)
        logInfo (tag, "~KvProcessor");
    if (effect != nullptr)
    {
        effect->deleteEffect();
        delete effect;
        effect = nullptr;
    }
    kvFree (inputPtrs);
    kvFree (outputPtrs);
    kvFree (zeroBuffer);
    inputPtrs = outputPtrs = nullptr;
    zeroBuffer = nullptr;

    delete prefs; // writes a pending change
    prefs = nullptr;
    delete prefsLock;
    prefsLock = nullptr;
    delete bypassParam;
    bypassParam = nullptr;

    if (presetChangeMgr != nullptr)
        config->releasePresetChangeMgr();
    if (logger != nullptr)
        config->releaseLogger();
    delete config;
    config = nullptr;
    // Written after the logger was released: the last instance's line reaches no file.
    if (logGetLevel() > 2)
        logInfo (tag, "~KvProcessor exiting");
}

juce::AudioProcessor::BusesProperties KvProcessor::busesWithSideChain()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true);
}

juce::AudioProcessor::BusesProperties KvProcessor::busesWithoutSideChain()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

void KvProcessor::init()
{
    // 1. Preferences file, shared by all instances in all processes. It is not created here:
    //    the first save writes it with its folders, so a user who never changes a setting
    //    gets no empty file. A missing, empty or damaged file reads as the defaults.
    const juce::File prefsFile = getPrefsFile (productInfo.productName);
    prefsLock = new juce::InterProcessLock (prefsLockName (prefsFile));
    juce::PropertiesFile::Options options;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.processLock = prefsLock;
    // JUCE reads the file in its constructor with a blocking open (a named pipe would hold the
    // host for good) and saves by replacing it. A name that is there but is no regular file is
    // neither read nor replaced: this instance runs on the defaults, keeps changes in memory
    // and says why.
    const std::string prefsPath = prefsFile.getFullPathName().toStdString();
    if (kv::fileExists (prefsPath.c_str()) && ! kv::isRegularFile (prefsPath.c_str()))
    {
        // The open only finds the words: it refuses such a name without waiting.
        std::string why = "is not a regular file";
        if (FILE* regularAfterAll = kv::openRegularFile (prefsPath.c_str(), "rb", &why))
            std::fclose (regularAfterAll);
        prefsProblem = "Preferences file " + prefsFile.getFullPathName() + " " + juce::String (why)
                       + ": settings are not read or saved";
        options.doNotSave = true;
        prefs = new juce::PropertiesFile (juce::File(), options);
    }
    else
    {
        prefs = new juce::PropertiesFile (prefsFile, options);
    }

    // 2.-3. Shared logger and the start-up lines.
    logger = config->acquireLogger (prefs);
    if (prefsProblem.isNotEmpty() && logGetLevel() > 1)
        logError (tag, "%s", prefsProblem.toRawUTF8());
    if (logGetLevel() > 2)
    {
        logInfo (tag, "product: %s, platform %s, host %s", getProductDescription (*this).toRawUTF8(), kv::platformName(),
                 juce::PluginHostType().getHostDescription());
        logInfo (tag, "build date: %s, config: %s", getBuildDate().toRawUTF8(), "Release 64-bit");
    }

    // 4. Shared preset-change manager.
    presetChangeMgr = config->acquirePresetChangeMgr();

    // 5. Effect container.
    effect = config->createEffect();
    if (effect == nullptr)
    {
        if (logGetLevel() > 0)
            logCritical (tag, "ERROR creating kvfx!");
        return;
    }

    // 6.-8. Default context, product adjustment, graph and descriptors.
    KvfxContext* ctx = effect->createDefaultContext();
    prepareContext (ctx);
    if (logGetLevel() > 2)
        logInfo (tag, "%s numIn %d numSc %d numOut %d sampRate %f", "createEffect:", ctx->numIn, ctx->numSc, ctx->numOut,
                 (double) ctx->sampleRate);
    {
        KvTimedLock guard (effect->getLock());
        if (! effect->createEffect (ctx))
        {
            if (logGetLevel() > 0)
                logCritical (tag, "ERROR: createEffect failed: numIn %d numOut %d, sampRate %f", ctx->numIn, ctx->numOut,
                             (double) ctx->sampleRate);
            delete ctx;
            return;
        }
        publishParamValues();
    }

    // 9.-11. Channel pointers, host parameters, separate bypass parameter when needed.
    allocChannelPointers (effect->getContext());
    createParameters();
    if (productInfo.bypassParamIndex >= 0 && ! productInfo.bypassParamIsBypass)
        if (FxUIParam* d = getEffectParam (productInfo.bypassParamIndex))
            bypassParam = new KvBypassParameter (productInfo.bypassParamIndex, d, this);

    // 12.-16.
    onEffectCreated();
    updateLatency();
    loadDefaultFactoryPreset();
    // The start-up preset may change the latency (the channel strip's switches its limiter
    // off): the latency a host first reads must be that of the state it gets, or the first
    // prepare reports a change, which a VST3 module without an open editor can only send from
    // its own message thread, not the host's.
    updateLatency();
    setDefaultsFromFactoryPreset();
    onInitDone();
}

const juce::String KvProcessor::getName() const
{
    return productInfo.productName;
}

//==============================================================================
// Audio path

bool KvProcessor::monoToStereoGranted (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out) const
{
    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo() && effect != nullptr
           && effect->supportsMonoToStereo (isStandalone());
}

bool KvProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const juce::AudioChannelSet in = layouts.getMainInputChannelSet();
    const juce::AudioChannelSet out = layouts.getMainOutputChannelSet();
    const bool outOk = out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    const bool ok = (outOk && in == out) || monoToStereoGranted (in, out);
    if (ok && logGetLevel() > 2)
        logInfo (tag, "isBusesLayoutSupported: numIn %d (%s) numOut %d (%s), returning %d", in.size(),
                 in.getDescription().toRawUTF8(), out.size(), out.getDescription().toRawUTF8(), 1);
    return ok;
}

void KvProcessor::initContextFromLayout (const BusesLayout& layout, KvfxContext* ctx)
{
    const juce::AudioChannelSet in = layout.getMainInputChannelSet();
    const juce::AudioChannelSet sc = layout.inputBuses.size() > 1 ? layout.getChannelSet (true, 1) : juce::AudioChannelSet();
    const juce::AudioChannelSet out = layout.getMainOutputChannelSet();
    monoToStereo = monoToStereoGranted (in, out);
    ctx->numIn = in.size();
    ctx->numSc = sc.size();
    ctx->numOut = monoToStereo ? 1 : out.size();
    if (logGetLevel() > 2)
        logInfo (tag, "initContextFromLayout: numIn %d (%s) numSc %d (%s) numOut %d (%s) monoToStereo %d", in.size(),
                 in.getDescription().toRawUTF8(), sc.size(), sc.getDescription().toRawUTF8(), ctx->numOut,
                 out.getDescription().toRawUTF8(), (int) monoToStereo);
}

void KvProcessor::allocChannelPointers (const KvfxContext* ctx)
{
    if (ctx == nullptr)
        return;
    const int numIn = ctx->numIn + ctx->numSc;
    if (numIn != numInputPtrs || inputPtrs == nullptr)
    {
        kvFree (inputPtrs);
        inputPtrs = kvAllocArray<float*> ((size_t) juce::jmax (numIn, 1));
        numInputPtrs = numIn;
    }
    // The host's output count: equal to the context's except in mono-to-stereo form.
    const int numOut = juce::jmax (ctx->numOut, getTotalNumOutputChannels());
    if (numOut != numOutputPtrs || outputPtrs == nullptr)
    {
        kvFree (outputPtrs);
        outputPtrs = kvAllocArray<float*> ((size_t) juce::jmax (numOut, 1));
        numOutputPtrs = numOut;
    }
}

void KvProcessor::ensureZeroBuffer (int n)
{
    if (zeroBufferLength < n)
    {
        kvFree (zeroBuffer);
        zeroBuffer = kvAllocArray<float> ((size_t) n);
        zeroBufferLength = zeroBuffer != nullptr ? n : 0;
    }
}

void KvProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (logGetLevel() > 2)
        logInfo (tag, "prepareToPlay: samplesPerBlock %d, sampRate %f", samplesPerBlock, sampleRate);
    isStreaming = false;
    transport.reset (sampleRate);
    endHostTransport();

    if (effect == nullptr)
    {
        if (logGetLevel() > 0)
            logCritical (tag, "ERROR: kvfx is NULL!");
        return;
    }
    if (sampleRate == 0.0 || samplesPerBlock == 0)
    {
        if (logGetLevel() > 0)
            logCritical (tag, "ERROR: bad play parameters: samplesPerBlock %d, sampRate %f", samplesPerBlock, sampleRate);
        return;
    }
    if (logGetLevel() > 2)
    {
        if (const KvfxContext* cur = effect->getContext())
            logInfo (tag, "%s numIn %d numSc %d numOut %d sampRate %f", "existing context:", cur->numIn, cur->numSc,
                     cur->numOut, (double) cur->sampleRate);
        else
            logInfo (tag, "%s none", "existing context:");
    }

    // Sized here so that the audio thread does not allocate it (only a block longer than the
    // host announced would).
    ensureZeroBuffer (samplesPerBlock);

    KvfxContext* ctx = effect->createDefaultContext();
    prepareContext (ctx);
    initContextFromLayout (getBusesLayout(), ctx);
    ctx->sampleRate = (float) sampleRate;

    if (! effect->isContextSupported (ctx))
    {
        if (logGetLevel() > 1)
            logError (tag, "ERROR: context not supported after initContext!");
        delete ctx;
        return;
    }

    if (effect->isNewContext (ctx))
    {
        if (logGetLevel() > 2)
            logInfo (tag, "re-creating effect due to context change");
        // A graph that never came up has no parameters whose values could be saved.
        const bool hadGraph = effect->getEffect() != nullptr && numEffectParams > 0;
        juce::MemoryBlock saved;
        if (hadGraph)
            getStateInformation (saved);
        if (effect->recreateEffect (ctx))
        {
            allocChannelPointers (effect->getContext());
            onEffectCreated();
            setDefaultsFromFactoryPreset();
            if (hadGraph)
                setStateInformation (saved.getData(), (int) saved.getSize());
            // Hosts read the values without a lock and kept the old ones through the rebuild.
            publishParamValues();
            updateLatency();
        }
    }
    else
    {
        delete ctx;
        updateLatency();
    }
}

void KvProcessor::releaseResources()
{
    if (logGetLevel() > 3)
        logDebug (tag, "releaseResources");
    if (effect != nullptr)
        effect->reset();
    channelWarningLogged = false;
    isStreaming = false;
    endHostTransport();
}

void KvProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (effect == nullptr)
        return;
    isStreaming = true;
    const int n = buffer.getNumSamples();
    const int hostIn = getTotalNumInputChannels();
    const int hostOut = getTotalNumOutputChannels();
    const int bufferChannels = buffer.getNumChannels();

    for (int c = hostIn; c < hostOut && c < bufferChannels; ++c)
        buffer.clear (c, 0, n);
    float* const* channels = buffer.getArrayOfWritePointers();

    bool countsOwnTime = true;
    if (effect->usesPlayPosition())
    {
        if (const KvfxContext* ctx = effect->getContext())
            transport.sampleRate = ctx->sampleRate;
        juce::AudioPlayHead* head = getPlayHead();
        if (head != nullptr && ! KvHostType::isInAAXAudioSuite (*this))
        {
            if (const auto pos = head->getPosition())
            {
                transport.tempo = pos->getBpm().orFallback (120.0);
                transport.samplePos = pos->getTimeInSamples().orFallback (0);
                transport.seconds = pos->getTimeInSeconds().orFallback (0.0);
                transport.isPlaying = pos->getIsPlaying() ? 1 : 0;
                transport.beats = pos->getPpqPosition().orFallback (0.0);
                countsOwnTime = false;
            }
        }
        effect->setPlayPosition (transport);
    }

    ensureZeroBuffer (n);
    if (zeroBuffer == nullptr || inputPtrs == nullptr || outputPtrs == nullptr)
        return;
    // The main input bus comes first in the buffer, the side-chain bus after it.
    const int availableIn = juce::jmin (hostIn, bufferChannels);
    for (int i = 0; i < numInputPtrs; ++i)
        inputPtrs[i] = i < availableIn ? channels[i] : zeroBuffer;
    if (numInputPtrs != hostIn && ! channelWarningLogged)
    {
        channelWarningLogged = true;
        if (logGetLevel() > 2)
            logInfo (tag, "WARNING, kvfx expects %d in chan and host providing %d", numInputPtrs, hostIn);
    }
    // The output array is sized from the host layout; a buffer with fewer channels than
    // that passes through rather than handing the graph a missing channel.
    if (juce::jmin (hostOut, bufferChannels) < numOutputPtrs)
        return;
    for (int i = 0; i < numOutputPtrs; ++i)
        outputPtrs[i] = channels[i];

    if (logGetLevel() > 4)
        logDetail (tag, "process %d samples", n);
    effect->process (inputPtrs, outputPtrs, (uint64_t) n);

    if (monoToStereo && bufferChannels > 1)
        std::memcpy (channels[1], channels[0], sizeof (float) * (size_t) n);

    transport.nextSamplePos = transport.samplePos + n;
    transport.isReset = 0;
    if (countsOwnTime)
    {
        transport.samplePos = transport.nextSamplePos;
        transport.seconds = (double) transport.samplePos / transport.sampleRate;
        transport.beats = transport.seconds * transport.tempo / 60.0;
        if (effect->usesPlayPosition() && logGetLevel() > 4)
            logDetail ("KvfxC", "advanceBySamplesAbsolute %d: timeInSeconds %g timeInBeats %g", n, transport.seconds,
                       transport.beats);
    }
}

void KvProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The bypass is an effect parameter that the graph itself obeys.
    processBlock (buffer, midi);
}

//==============================================================================
// Parameters

void KvProcessor::createParameters()
{
    numEffectParams = getNumEffectParams();
    for (int i = 0; i < numEffectParams; ++i)
    {
        FxUIParam* d = getEffectParam (i);
        addParameter (new KvParameter (i, d, this, d->getVersionHint()));
    }
    addExtraParameters();
}

KvParameter* KvProcessor::getKvParameter (int index) const
{
    return dynamic_cast<KvParameter*> (getHostParameter (index));
}

juce::AudioProcessorParameter* KvProcessor::getHostParameter (int index) const
{
    const auto& list = getParameters();
    return (index < 0 || index >= list.size()) ? nullptr : list[index];
}

juce::AudioProcessorParameter* KvProcessor::getBypassParameter() const
{
    if (productInfo.bypassParamIndex < 0 || ! productInfo.bypassParamIsBypass)
        return bypassParam;
    return getHostParameter (productInfo.bypassParamIndex);
}

int KvProcessor::getNumPresetParams()
{
    return getParameters().size() - extraParams.size();
}

float KvProcessor::getParamValue (int index)
{
    const EffectLock hold (this);
    FxUIParam* d = getEffectParam (index);
    return d != nullptr ? d->getValue() : 0.0f;
}

void KvProcessor::setParamValue (int index, float plain)
{
    {
        const EffectLock hold (this);
        FxUIParam* d = getEffectParam (index);
        if (d == nullptr)
            return;
        d->setValue (plain);
    }
    onParamChanged (getKvParameter (index), false);
}

void KvProcessor::setParamValueNotifyingHost (int index, float plain)
{
    KvParameter* p = getKvParameter (index);
    if (p == nullptr)
        return;
    const bool ownEdit = editIFace != nullptr && ! editIFace->isEditing();
    if (ownEdit)
        editIFace->beginEdit (true);
    float normalized;
    {
        const EffectLock hold (this);
        const KvParameter::OwnWrite own;
        normalized = p->toNormalized (plain);
        p->setValue (normalized);
    }
    p->sendValueChangedMessageToListeners (normalized);
    if (ownEdit)
        editIFace->endEdit();
    onParamChanged (p, true);
}

void KvProcessor::setParamNormalizedNotifyingHost (int index, float normalized)
{
    KvParameter* p = getKvParameter (index);
    if (p == nullptr)
        return;
    const bool ownEdit = editIFace != nullptr && ! editIFace->isEditing();
    if (ownEdit)
        editIFace->beginEdit (true);
    {
        const EffectLock hold (this);
        const KvParameter::OwnWrite own;
        p->setValue (normalized);
    }
    p->sendValueChangedMessageToListeners (normalized);
    if (ownEdit)
        editIFace->endEdit();
    onParamChanged (p, true);
}

float KvProcessor::getParamNormalized (int index)
{
    const EffectLock hold (this);
    juce::AudioProcessorParameter* p = getHostParameter (index);
    return p != nullptr ? p->getValue() : 0.0f;
}

void KvProcessor::setParamNormalized (int index, float normalized)
{
    KvParameter* p = getKvParameter (index);
    if (p == nullptr)
        return;
    {
        const EffectLock hold (this);
        const KvParameter::OwnWrite own;
        p->setValue (normalized);
    }
    onParamChanged (p, false);
}

float KvProcessor::getParamDefaultNormalized (int index)
{
    const EffectLock hold (this);
    juce::AudioProcessorParameter* p = getHostParameter (index);
    return p != nullptr ? p->getDefaultValue() : 0.0f;
}

float KvProcessor::getParamDefault (int index)
{
    const EffectLock hold (this);
    FxUIParam* d = getEffectParam (index);
    return d != nullptr ? d->getDefault() : 0.0f;
}

void KvProcessor::onParamChanged (KvParameter* parameter, bool fromEditor)
{
    if (parameter == nullptr)
        return;
    if (parameter->affectsLatency())
        updateLatency();
    if (fromEditor && parameter->getParamIndex() == productInfo.bypassParamIndex && bypassParam != nullptr
        && bypassParam != parameter)
    {
        const float b = parameter->getValue() == 0.0f ? 1.0f : 0.0f;
        {
            const KvParameter::OwnWrite own;
            bypassParam->setValue (b);
        }
        bypassParam->sendValueChangedMessageToListeners (b);
    }
}

juce::String KvProcessor::getParamName (int index)
{
    const EffectLock hold (this);
    juce::AudioProcessorParameter* p = getHostParameter (index);
    return p != nullptr ? p->getName (128) : juce::String();
}

juce::String KvProcessor::getParamText (int index)
{
    const EffectLock hold (this);
    juce::AudioProcessorParameter* p = getHostParameter (index);
    return p != nullptr ? p->getText (p->getValue(), 128) : juce::String();
}

FxUIParam* KvProcessor::getEffectParam (int index)
{
    return effect != nullptr ? effect->getParam (index) : nullptr;
}

int KvProcessor::getNumEffectParams()
{
    return effect != nullptr ? effect->getNumParams() : 0;
}

void KvProcessor::updateLatency()
{
    if (effect == nullptr)
        return;
    int latency;
    {
        const EffectLock hold (this);
        latency = effect->getLatency();
    }
    if (latency == getLatencySamples())
        return;
    const bool doUpdate = ! isStreaming.load() || getDynamicLatencyUpdate();
    if (logGetLevel() > 3)
        logDebug (tag, "updateLatency: %d samples doUpdate %d", latency, (int) doUpdate);
    if (doUpdate)
        setLatencySamples (latency);
}

bool KvProcessor::hasFixedLatency()
{
    return effect != nullptr && effect->hasFixedLatency();
}

bool KvProcessor::canBeginEdit() const
{
    return editIFace != nullptr && ! editIFace->isEditing();
}

void KvProcessor::beginParamEdit()
{
    if (editIFace != nullptr)
        editIFace->beginEdit (true);
}

void KvProcessor::endParamEdit()
{
    if (editIFace != nullptr)
        editIFace->endEdit();
}

void KvProcessor::addGestureParam (int index)
{
    gestureParams.add (index);
}

void KvProcessor::beginGestures()
{
    for (int index : gestureParams)
        if (juce::AudioProcessorParameter* p = getHostParameter (index))
            p->beginChangeGesture();
    gestureOpen = true;
    if (editIFace != nullptr)
        editIFace->beginEdit (true);
}

void KvProcessor::endGestures()
{
    for (int index : gestureParams)
        if (juce::AudioProcessorParameter* p = getHostParameter (index))
            p->endChangeGesture();
    gestureParams.clear();
    gestureParams.minimiseStorageOverheads();
    gestureOpen = false;
    if (editIFace != nullptr)
        editIFace->endEdit();
}

//==============================================================================
// State and presets

KvPreset KvProcessor::getPreset()
{
    const int n = getNumPresetParams();
    KvPreset preset ("", n);
    preset.setPlugName (productInfo.productName);
    preset.setVersion (productInfo.productVersion);
    for (int i = 0; i < n; ++i)
        preset.params[(size_t) i] = getParamValue (i);
    for (const juce::String& key : getInfoKeys())
    {
        preset.infoKeys.push_back (key.toStdString());
        preset.infoValues.push_back (getInfoValue (key).toStdString());
    }
    return preset;
}

void KvProcessor::applyPreset (const KvPreset& preset, bool notify, int firstIndex)
{
    const int numParams = getNumPresetParams();
    for (int k = 0; k < preset.getNumParams(); ++k)
    {
        const int e = firstIndex + k;
        if (e < 0 || e >= numParams)
            continue;
        if (! isLoadingState && isParamExcludedFromPreset (e))
            continue;
        if (notify)
            setParamValueNotifyingHost (e, preset.params[(size_t) k]);
        else
            setParamValue (e, preset.params[(size_t) k]);
    }
    const size_t pairs = std::min (preset.infoKeys.size(), preset.infoValues.size());
    for (size_t i = 0; i < pairs; ++i)
        setInfoValue (juce::String::fromUTF8 (preset.infoKeys[i].c_str()),
                      juce::String::fromUTF8 (preset.infoValues[i].c_str()), notify);
    changeBroadcaster.sendChangeMessage();
}

KvPreset KvProcessor::convertPreset (const KvPreset& preset)
{
    return preset;
}

std::unique_ptr<juce::XmlElement> KvProcessor::presetToXml (const KvPreset& preset) const
{
    return ::presetToXml (preset);
}

KvPreset KvProcessor::presetFromXml (const juce::XmlElement& element) const
{
    KvPreset preset;
    ::presetFromXml (element, preset);
    return preset;
}

std::unique_ptr<juce::XmlElement> KvProcessor::getStateAsXml()
{
    return presetToXml (getPreset());
}

void KvProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (logGetLevel() > 2)
        logInfo (tag, "getStateInformation: getting state as XML");
    copyXmlToBinary (*getStateAsXml(), destData);
}

void KvProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readStateInformation (data, sizeInBytes);
}

std::unique_ptr<juce::XmlElement> KvProcessor::xmlFromChunk (const void* data, int sizeInBytes)
{
    // The layout copyXmlToBinary writes: "VC2!", a 32-bit little-endian length, the text.
    // Unwrapped here rather than by getXmlFromBinary: text that is not UTF-8 (a damaged or
    // foreign chunk) is refused instead of decoded as garbage, and the text is parsed by a
    // parser that cannot hang on malformed input.
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return {};
    const auto length = (int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};
    // The text ends at its first zero byte: the writer's terminator, or damage.
    const int available = juce::jmin (length, sizeInBytes - 8);
    const int textLength = (int) strnlen (bytes + 8, (size_t) available);
    if (textLength <= 0)
        return {};
    return parseXmlText (bytes + 8, (size_t) textLength);
}

bool KvProcessor::readStateInformation (const void* data, int sizeInBytes)
{
    if (logGetLevel() > 2)
        logInfo (tag, "setStateInformation: setting state from XML, %d bytes", sizeInBytes);
    const std::unique_ptr<juce::XmlElement> xml = xmlFromChunk (data, sizeInBytes);
    KvPreset preset;
    if (xml == nullptr || ! ::presetFromXml (*xml, preset))
    {
        if (logGetLevel() > 1)
            logError (tag, "setStateInformation: can't read chunk as XML");
        return false;
    }
    loadPreset (preset);
    return true;
}

void KvProcessor::getRawStateInformation (juce::MemoryBlock& destData)
{
    if (logGetLevel() > 2)
        logInfo (tag, "getRawStateInformation");
    const int n = getNumPresetParams();
    destData.setSize ((size_t) n * 4);
    auto* out = static_cast<char*> (destData.getData());
    for (int i = 0; i < n; ++i)
    {
        juce::AudioProcessorParameter* p = getHostParameter (i);
        const float v = p != nullptr ? p->getValue() : 0.0f;
        uint32_t bits;
        std::memcpy (&bits, &v, 4);
        const uint32_t le = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (out + 4 * i, &le, 4);
    }
}

void KvProcessor::setRawStateInformation (const void* data, int sizeInBytes)
{
    if (logGetLevel() > 2)
        logInfo (tag, "setRawStateInformation, %d bytes", sizeInBytes);
    loadPreset (rawStateToPreset (data, sizeInBytes));
}

KvPreset KvProcessor::rawStateToPreset (const void* data, int sizeInBytes)
{
    const int n = getNumPresetParams();
    // Every value starts as the padding value, plain 0.0, which applying the preset limits to
    // each parameter's range: what a block saved with fewer parameters (an older version) and
    // a value that is no number get.
    KvPreset preset ("", n);
    preset.setPlugName (productInfo.productName);
    preset.setVersion (productInfo.productVersion);
    int count = (data != nullptr && sizeInBytes > 0) ? sizeInBytes / 4 : 0;
    if (count != n && logGetLevel() > 1)
        logError (tag, "rawStateToPreset: got %d floats, expected %d params", count, n);
    count = juce::jmin (count, n);
    const auto* bytes = static_cast<const char*> (data);
    for (int i = 0; i < count; ++i)
    {
        uint32_t le;
        std::memcpy (&le, bytes + 4 * i, 4);
        const uint32_t bits = juce::ByteOrder::swapIfBigEndian (le);
        float v;
        std::memcpy (&v, &bits, 4);
        if (std::isnan (v))
            continue;
        // Out-of-range values (infinities too) are limited to 0..1 before the mapping.
        if (const FxUIParam* d = getEffectParam (i))
            preset.params[(size_t) i] = d->plainForNormalized (juce::jlimit (0.0f, 1.0f, v));
    }
    return preset;
}

void KvProcessor::loadPreset (const KvPreset& preset)
{
    const KvPreset converted = convertPreset (preset);
    isLoadingState = true;
    applyPreset (converted, false, 0);
    isLoadingState = false;
    updateLatency();
}

void KvProcessor::loadDefaultFactoryPreset()
{
    const auto* presets = productInfo.factoryPresets;
    if (presets == nullptr || productInfo.defaultFactoryPreset < 0
        || productInfo.defaultFactoryPreset >= (int) presets->size())
        return;
    const KvPreset preset ((*presets)[(size_t) productInfo.defaultFactoryPreset], numEffectParams);
    applyPreset (preset, false, 0);
}

void KvProcessor::setDefaultsFromFactoryPreset()
{
    const auto* presets = productInfo.factoryPresets;
    if (presets == nullptr || presets->empty() || numEffectParams <= 0)
        return;
    const KvPresetData& first = presets->front();
    const EffectLock hold (this);
    for (int i = 0; i < numEffectParams && i < (int) first.params.size(); ++i)
        if (FxUIParam* d = getEffectParam (i))
            d->setDefault (first.params[(size_t) i]);
}

void KvProcessor::publishParamValues()
{
    const EffectLock hold (this);
    for (int i = 0; i < effect->getNumParams(); ++i)
        effect->getParam (i)->publishNormalized();
}

//==============================================================================
// Accessors

KvProcessor::EffectLock::EffectLock (const KvProcessor* p)
{
    if (p != nullptr && p->effect != nullptr)
    {
        section = &p->effect->getLock();
        section->enter();
    }
}

KvProcessor::EffectLock::~EffectLock()
{
    if (section != nullptr)
        section->exit();
}

int KvProcessor::getContextNumInputs() const
{
    const EffectLock hold (this);
    return (effect != nullptr && effect->getContext() != nullptr) ? effect->getContext()->numIn : 0;
}

float KvProcessor::getContextSampleRate() const
{
    const EffectLock hold (this);
    return (effect != nullptr && effect->getContext() != nullptr) ? effect->getContext()->sampleRate : 0.0f;
}
