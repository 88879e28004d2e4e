/*
 * Runs the strip inside a host: it checks channel layouts, pushes the stored spectrum settings
 * into a newly created effect, and publishes the compressor's gain reduction as a host parameter.
 * That reading travels from the effect through updateAttenMeter to the parameter, on a thread
 * started only under Pro Tools. The effect is reached by dynamic_cast, so a configuration that
 * builds another kind of effect simply skips the spectrum and meter steps. The atomic
 * meterThreadRunning flag ties the thread's start, its loop and its shutdown together.
 */
#include "Ov7Processor.h"

#include "KvHostType.h"
#include "KvLog.h"
#include "KvOv7C.h"
#include "KvPresetFiles.h"
#include "KvProductIdentity.h"
#include "KvTimedCritSec.h"
#include "Ov7FactoryPresets.h"
#include "Ov7ParamTable.h"
#include "Ov7PresetConverter.h"
#include "SpectParams.h"

#include <cmath>

namespace
{
const char* const tag = "Ov7Processor";
const char* const ov7ProductName = "Ostavel 7";
} // namespace

const KvProductInfo Ov7Processor::productInfo { ov7ProductName, &Ov7FactoryPresets::mainPresets, Ov7Params::numParams,
                                                Ov7Params::bypass, 1, 710, convertPresetByPlugName, 0 };

Ov7ProcessorConfig::Ov7ProcessorConfig() : KvProcessorConfigT<Ov7PresetChangeMgr> (ov7ProductName)
{
}

KvfxC* Ov7ProcessorConfig::createEffect()
{
    return new KvOv7C();
}

Ov7Processor::Ov7Processor() : Ov7Processor (new Ov7ProcessorConfig(), productInfo)
{
}

Ov7Processor::Ov7Processor (KvProcessorConfig* c, const KvProductInfo& info)
    : KvProcessor (busesWithSideChain(), c, info), juce::Thread ("meterThread")
{
}

Ov7Processor::~Ov7Processor()
{
    if (logGetLevel() > 2)
        logInfo (tag, "~Ov7Processor");
    // The thread has to end here, while this class's members still exist, because its loop reads
    // them. Clearing the flag first lets a sleeping loop notice within about 10 ms, well inside
    // the 100 ms that stopThread allows.
    if (meterThreadRunning)
    {
        meterThreadRunning = false;
        stopThread (100);
    }
    if (logGetLevel() > 2)
        logInfo (tag, "~Ov7Processor exiting");
}

juce::AudioProcessorEditor* Ov7Processor::createEditor()
{
    if (logGetLevel() > 2)
        logInfo (tag, "creating editor");
    auto* editor = makeProductEditor();
    if (logGetLevel() > 2)
        logInfo (tag, "done creating editor");
    return editor;
}

// Accepts mono to mono or stereo to stereo, with a side chain of up to two channels. A side chain
// that is absent or disabled has size 0 and passes; two inputs into one output are refused.
bool Ov7Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const juce::AudioChannelSet in = layouts.getMainInputChannelSet();
    const juce::AudioChannelSet out = layouts.getMainOutputChannelSet();
    const juce::AudioChannelSet sc = layouts.inputBuses.size() > 1 ? layouts.getChannelSet (true, 1) : juce::AudioChannelSet();
    const int numIn = in.size();
    const int numOut = out.size();
    const int numSc = sc.size();
    const bool ok = (numIn == 1 || numIn == 2) && numOut == numIn && numSc <= 2;
    if (ok && logGetLevel() > 2)
        logInfo (tag, "isBusesLayoutSupported: numIn %d (%s) numSc %d (%s) numOut %d (%s), returning %d", numIn,
                 in.getDescription().toRawUTF8(), numSc, sc.getDescription().toRawUTF8(), numOut,
                 out.getDescription().toRawUTF8(), 1);
    return ok;
}

void Ov7Processor::addExtraParameters()
{
    auto* p = new juce::AudioParameterFloat (juce::ParameterID ("attenMeterParam", 0), "Atten Meter",
                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                             juce::AudioParameterFloatAttributes().withCategory (
                                                 juce::AudioProcessorParameter::compressorLimiterGainReductionMeter));
    // addParameter hands ownership to the processor, so attenMeterParam is a borrowed pointer that
    // must not be deleted here.
    addParameter (p);
    attenMeterParam = p;
    extraParams.add (p);
}

void Ov7Processor::onEffectCreated()
{
    SpectParams settings;
    getSpectParams (settings);
    if (auto* c = dynamic_cast<KvOv7C*> (effect))
    {
        c->setSpectParams (settings);
        c->setSpectEnable (getSpectEnable());
    }

    if (KvHostType::isProTools())
    {
        // The flag must be set before the thread starts: meterThreadRun tests it on entry and
        // would otherwise leave at once.
        meterThreadRunning = true;
        if (! isThreadRunning())
            startThread (juce::Thread::Priority::normal);
    }
}

juce::StringArray Ov7Processor::getLegacyPresetFiles()
{
    juce::StringArray files;
    const juce::File candidates[] = {
        KvPresetFiles::getLegacyPresetFile ("Ostavel 5"),
        KvPresetFiles::getUserPresetFile ("Ostavel 6", false),
    };
    // The order of the candidates is the order of the result, and files that don't exist are left
    // out, so the list may be empty.
    for (const juce::File& f : candidates)
        if (f.getFullPathName().isNotEmpty() && f.exists() && ! f.isDirectory())
            files.add (f.getFullPathName());
    return files;
}

KvPreset Ov7Processor::convertPreset (const KvPreset& preset)
{
    return convertPresetByPlugName (preset);
}

void Ov7Processor::setSpectParams (SpectParams settings)
{
    if (auto* c = dynamic_cast<KvOv7C*> (effect))
        c->setSpectParams (settings);
}

int Ov7Processor::getDispTab()
{
    // A stored tab that the large view lacks, such as 3, reads as 2; the preference itself stays
    // untouched and applies again once the large view is off.
    const int tab = getIntPref ("DispTab", 2);
    if (getLargeEQ() && tab != 1 && tab != 2 && tab != 4)
        return 2;
    return tab;
}

float Ov7Processor::attenFromGainDb (float gainDb)
{
    // 0 dB gives 0 and -20 dB gives 1 - 0.1 = 0.9, so more reduction reads higher.
    return 1.0f - std::pow (10.0f, gainDb / 20.0f);
}

void Ov7Processor::updateAttenMeter()
{
    // While an editor is open it owns the readings (reading resets them). JUCE sets and clears
    // the active editor under its callback lock; held only for the read.
    bool editorOpen;
    {
        const juce::ScopedLock hold (getCallbackLock());
        editorOpen = getActiveEditor() != nullptr;
    }
    if (editorOpen)
        return;
    auto* c = dynamic_cast<KvOv7C*> (effect);
    if (c == nullptr)
        return;
    float levelDb = 0.0f, gainDb = 0.0f;
    if (c->readCompMeters (levelDb, gainDb) && attenMeterParam != nullptr)
        attenMeterParam->setValueNotifyingHost (attenFromGainDb (gainDb));
}

void Ov7Processor::meterThreadRun()
{
    while (meterThreadRunning && ! threadShouldExit())
    {
        updateAttenMeter();
        const int periodMs = getMeterUpdateMsec();
        // The wait is cut into 10 ms slices so that a stop request is seen quickly: a period of 50
        // ms takes five slices, with both stop conditions tested before each.
        for (int slept = 0; slept < periodMs && meterThreadRunning && ! threadShouldExit(); slept += 10)
            juce::Thread::sleep (10);
    }
    if (logGetLevel() > 2)
        logInfo (tag, "meter thread exiting");
}
