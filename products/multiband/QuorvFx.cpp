/*
 * Splits the input into six bands, runs each band's processor with a chosen key signal, sums the
 * results and applies output gain and limiter. Parameter callbacks either set a ramp target
 * directly or defer a pair of steps: the first starts the fades, the second commits the new state.
 * processSteady runs just the paths in use, while processInterp runs the old and the next
 * splitters, the limiter, the monitor and the dry path together under ramps. Both share the same
 * work buffers, so a block may not exceed blockLength, and both copy input to output when memory
 * is lacking.
 */
#include "QuorvFx.h"

#include "BandSplitter.h"
#include "Deglitch.h"
#include "EqObjInterp.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "MultiChannelDelay.h"
#include "OutputLimiter.h"
#include "QxScEqTables.h"
#include "QxdFx.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Relaxed access keeps each load or store whole but orders nothing else, so values read together
// may come from slightly different moments.
constexpr std::memory_order relaxed = std::memory_order_relaxed;
constexpr const char* tag = "QuorvFx";

const char* const bandHiNames[QuorvFx::numBands] = { "bandHi_0", "bandHi_1", "bandHi_2",
                                                     "bandHi_3", "bandHi_4", "bandHi_5" };
const char* const bandEnableNames[QuorvFx::numBands] = { "bandEnable_0", "bandEnable_1", "bandEnable_2",
                                                         "bandEnable_3", "bandEnable_4", "bandEnable_5" };
const char* const bandScNames[QuorvFx::numBands] = { "bandSC_0", "bandSC_1", "bandSC_2",
                                                     "bandSC_3", "bandSC_4", "bandSC_5" };
// The last entry is the upper edge of the top band and has no crossover behind it: six bands have
// five crossovers.
constexpr float bandHiDefaults[QuorvFx::numBands] = { 250.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 20000.0f };

/** A choice value as an index in 0..maximum (NaN counts as 0). */
int choiceIndex (float v, int maximum)
{
    return std::clamp (std::isnan (v) ? 0 : (int) v, 0, maximum);
}

// Amplitude, not power: 20 dB gives 10, and the 18 dB end of the gain parameters gives about 7.94.
float dbToGain (float dB)
{
    return (float) std::pow (10.0, (double) dB / 20.0);
}

void clearChannels (float* const* dst, int channels, uint64_t n)
{
    for (int c = 0; c < channels; ++c)
        std::memset (dst[c], 0, sizeof (float) * n);
}
} // namespace

//==============================================================================
QuorvFx::QuorvFx (float rate, int numChannels)
    : InterpFx (rate, numChannels, numChannels, "QuorvFx"),
      channels (std::clamp (numChannels, 1, maxChannels)),
      spect (rate, std::clamp (numChannels, 1, maxChannels))
{
    for (int b = 0; b < numBands; ++b)
    {
        learnPeak[b].store (0.0f, relaxed);
        learnSum[b].store (0.0, relaxed);
    }

    // channels is already clamped to 1..maxChannels, so everything below is built with a valid
    // count. The raw count is tested here, and one out of range leaves the engine on its plain
    // copy path.
    bool ok = numIn >= 1 && numIn <= maxChannels;
    for (int b = 0; b < numBands; ++b)
    {
        // A failure only clears ok and construction goes on, so later code has to test the pointer
        // or memoryOk before using a band.
        bands[b] = kvNew<QxdFx> (rate, channels, b);
        ok = ok && bands[b] != nullptr && bands[b]->hasMemory();
        if (bands[b] != nullptr)
            bands[b]->setNumSideChain (channels);
    }

    // Each signal has two splitters: the current one keeps playing while a change of bands, edges
    // or slope is prepared in the next one, and the two are then cross-faded.
    mainSplitter = BandSplitter::create (rate, channels);
    nextMainSplitter = BandSplitter::create (rate, channels);
    keySplitter = BandSplitter::create (rate, channels);
    nextKeySplitter = BandSplitter::create (rate, channels);
    intScEq = EqObjInterpCascade::create (channels);
    // No side-chain channels are known yet; onSideChainChanged replaces this cascade once the
    // count is set.
    extScEq = EqObjInterpCascade::create (0);
    metersOk = inputPeak.init (channels) && inputRms.init (rate, channels) && outputPeak.init (channels)
               && outputRms.init (rate, channels);
    // 8 ms equals the longest look-ahead of 5 ms plus the limiter's 3 ms, the largest latency this
    // delay has to match. At 48000 Hz that is 384 samples.
    bypassDelay = MultiChannelDelay::create (channels, (uint64_t) ((double) rate * 8.0 / 1000.0));
    deglitch = Deglitch::create (channels, 0.95f);
    limiter = OutputLimiter::create (rate, channels);
    ok = ok && mainSplitter != nullptr && nextMainSplitter != nullptr && keySplitter != nullptr
         && nextKeySplitter != nullptr && intScEq != nullptr && extScEq != nullptr && metersOk
         && bypassDelay != nullptr && deglitch != nullptr && limiter != nullptr;

    for (GainRamp** r : { &dryRamp, &wetRamp, &monitorRamp, &inputGain, &outputGain, &limiterDry, &limiterWet })
    {
        *r = GainRamp::create (channels);
        ok = ok && *r != nullptr;
    }
    for (GainRamp** set : { oldMainRamps, newMainRamps, oldKeyRamps, newKeyRamps })
        for (int b = 0; b < numBands; ++b)
        {
            set[b] = GainRamp::create (channels);
            ok = ok && set[b] != nullptr;
        }

    useControlBlocks = true;
    // The work buffers below hold blockLength samples, so longer blocks would run past their ends.
    setControlBlockLength (blockLength);

    // One buffer serves every channel and band that lacks a key, so nothing may write to it.
    silence = kvAllocArray<float> (blockLength);
    ok = ok && silence != nullptr;
    for (int c = 0; c < channels; ++c)
    {
        for (float** buffer : { bandOut, sum, input, limDry, intEqOut, extEqOut })
        {
            buffer[c] = kvAllocArray<float> (blockLength);
            ok = ok && buffer[c] != nullptr;
        }
        for (BandBuffers* set : { &scratchBands, &mainBands, &nextBands, &keyBands })
            for (int b = 0; b < numBands; ++b)
            {
                (*set)[b][c] = kvAllocArray<float> (blockLength);
                ok = ok && (*set)[b][c] != nullptr;
            }
    }
    // Has to be set before the records are made: callbacks that run during their init test it, and
    // the first band change would not be scheduled without it.
    memoryOk = ok;

    // Parameters in table order. The band records run no callback now; the slope's callback
    // makes the first band change for all of them at once.
    for (int b = 0; b < numBands; ++b)
        FxParam::init (&bandHi[b], this, bandHiNames[b], 20.0f, 20000.0f, bandHiDefaults[b], &QuorvFx::onBandHiChanged,
                       false);
    for (int b = 0; b < numBands; ++b)
        FxParam::init (&bandEnable[b], this, bandEnableNames[b], 0.0f, 3.0f, 2.0f, &QuorvFx::onBandEnableChanged,
                       false);
    for (int b = 0; b < numBands; ++b)
        FxParam::init (&bandSC[b], this, bandScNames[b], 0.0f, 5.0f, 0.0f, &QuorvFx::onKeySourceChanged, false);

    qxdScMonEnable.value = 0.0f; // read by the bypass switch before its own record is made
    FxParam::init (&qxdBypass, this, "qxdBypass", 0.0f, 1.0f, 0.0f, &QuorvFx::onBypassChanged, true);
    FxParam::init (&qxdIn, this, "qxdIn", -18.0f, 18.0f, 0.0f, &QuorvFx::onInputGainChanged, true);
    FxParam::init (&qxdOut, this, "qxdOut", -18.0f, 18.0f, 0.0f, &QuorvFx::onOutputGainChanged, true);
    FxParam::init (&qxdLookahead, this, "qxdLookahead", 0.0f, 3.0f, 0.0f, &QuorvFx::onLookaheadChanged, true);
    // With every flag up, the first applyCrossoverChanges sets all crossover frequencies and the
    // band count along with the slope.
    for (bool& changed : crossoverChanged)
        changed = true;
    bandCountChanged = true;
    FxParam::init (&qxdXover, this, "qxdXover", 0.0f, 2.0f, 1.0f, &QuorvFx::onSlopeChanged, true);
    FxParam::init (&qxdMode, this, "qxdMode", 0.0f, 1.0f, 0.0f, &QuorvFx::onModeChanged, true);
    FxParam::init (&qxdScMonEnable, this, "qxdScMonEnable", 0.0f, 1.0f, 0.0f, &QuorvFx::onBypassChanged, true);
    FxParam::init (&qxdScMon, this, "qxdScMon", 0.0f, 6.0f, 0.0f, &QuorvFx::onScMonitorChanged, true);
    FxParam::init (&scEqType, this, "scEqType", 0.0f, 3.0f, 3.0f, &QuorvFx::designScEq, true);
    FxParam::init (&scEqFreq, this, "scEqFreq", 20.0f, 20000.0f, 1000.0f, &QuorvFx::designScEq, true);
    FxParam::init (&scEqWidth, this, "scEqWidth", 0.01f, 4.0f, 1.0f, &QuorvFx::designScEq, true);
    FxParam::init (&limiterParam, this, "limiter", 0.0f, 1.0f, 0.0f, &QuorvFx::onLimiterChanged, true);
    FxParam::init (&limiterCeil, this, "limiter ceil", -6.0f, -0.1f, -0.1f, &QuorvFx::onLimiterCeilingChanged, true);

    InterpFx::reset();
    // The fades take 10 ms, 480 samples at 48000 Hz. The ramps, cascades and bands that take this
    // length exist by now.
    setInterpLength ((uint64_t) ((double) rate * 0.01));
}

// Does not look at memoryOk, so it also releases what a partly failed construction did obtain.
QuorvFx::~QuorvFx()
{
    for (QxdFx* b : bands)
        kvDelete (b);
    for (BandSplitter* s : { mainSplitter, nextMainSplitter, keySplitter, nextKeySplitter })
        BandSplitter::destroy (s);
    EqObjInterpCascade::destroy (intScEq);
    EqObjInterpCascade::destroy (extScEq);
    inputPeak.free();
    inputRms.free();
    outputPeak.free();
    outputRms.free();
    MultiChannelDelay::destroy (bypassDelay);
    Deglitch::destroy (deglitch);
    OutputLimiter::destroy (limiter);
    for (GainRamp* r : { dryRamp, wetRamp, monitorRamp, inputGain, outputGain, limiterDry, limiterWet })
        GainRamp::destroy (r);
    for (GainRamp** set : { oldMainRamps, newMainRamps, oldKeyRamps, newKeyRamps })
        for (int b = 0; b < numBands; ++b)
            GainRamp::destroy (set[b]);
    kvFree (silence);
    // Runs over maxChannels rather than channels, so with one channel the second channel's
    // pointers reach kvFree too and have to be null.
    for (int c = 0; c < maxChannels; ++c)
    {
        for (float** buffer : { bandOut, sum, input, limDry, intEqOut, extEqOut })
            kvFree (buffer[c]);
        for (BandBuffers* set : { &scratchBands, &mainBands, &nextBands, &keyBands })
            for (int b = 0; b < numBands; ++b)
                kvFree ((*set)[b][c]);
    }
    // The tap lock reports its wait statistics ("spect") as it goes.
}

//==============================================================================
// Structure

int QuorvFx::activeBandCount() const
{
    // Counts the bands whose enable choice is not 0; 2, 2, 1, 0, 0, 0 gives 3. Callers treat every
    // index below the count as active, so active bands are expected to come first.
    int count = 0;
    for (const FxParam& e : bandEnable)
        count += choiceIndex (e.getValue(), 3) != 0 ? 1 : 0;
    return count;
}

uint64_t QuorvFx::getBypassDelay() const
{
    // The first line speaks for all channels; without a delay or channels the answer is 0.
    return bypassDelay != nullptr && bypassDelay->numChannels > 0 ? bypassDelay->lines[0]->delay : 0;
}

void QuorvFx::setBypassLatency (int samples)
{
    // A negative latency counts as 0. The flag is true in bypass, when processSteady plays this
    // delay's output directly and a change of length would be heard.
    if (bypassDelay != nullptr)
        bypassDelay->setDelay ((uint64_t) std::max (samples, 0), ! enabled);
}

// The next splitters are left alone: they are either overwritten by copyFrom before a band change
// or run with a ramp gain of 0.
void QuorvFx::resetState()
{
    if (! memoryOk)
        return;
    mainSplitter->clear();
    keySplitter->clear();
    intScEq->reset();
    extScEq->reset();
    for (QxdFx* b : bands)
        b->reset();
    inputPeak.clear();
    inputRms.clear();
    outputPeak.clear();
    outputRms.clear();
    bypassDelay->clear();
    deglitch->reset();
    limiter->reset();
}

void QuorvFx::onSideChainChanged()
{
    // Limited to 0..channels: a stereo engine with one side-chain channel gets a one-channel
    // cascade, and selectKeySignal hands its output to both channels.
    const int count = std::min (channels, std::max (numSc, 0));
    if (count == keyChannels || ! memoryOk)
        return;
    keyChannels = count;
    EqObjInterpCascade* replacement = EqObjInterpCascade::create (count);
    if (replacement == nullptr)
        return;
    // The old cascade goes only after the new one exists, so extScEq stays usable when memory runs
    // out.
    EqObjInterpCascade::destroy (extScEq);
    extScEq = replacement;
    // A fresh cascade knows neither the fade length nor the current EQ settings. The design is set
    // without a ramp, as there is no earlier design to move from.
    extScEq->setInterpLength (interpLength);
    designScEqInto (extScEq, false);
}

// Every ramp gets the same length, because processInterp pairs a falling gain with a rising one
// and both have to end together.
void QuorvFx::onInterpLengthChanged (uint64_t samples)
{
    if (! memoryOk)
        return;
    for (QxdFx* b : bands)
        b->setInterpLength (samples);
    for (GainRamp* r : { dryRamp, wetRamp, monitorRamp, inputGain, outputGain, limiterDry, limiterWet })
        r->setRampLength (samples);
    for (GainRamp** set : { oldMainRamps, newMainRamps, oldKeyRamps, newKeyRamps })
        for (int b = 0; b < numBands; ++b)
            set[b]->setRampLength (samples);
    intScEq->setInterpLength (samples);
    extScEq->setInterpLength (samples);
    bypassDelay->setFadeLength (samples);
}

// Forces the starting gain first, so whatever an earlier ramp left behind cannot shift the start
// of a cross-fade.
void QuorvFx::fade (GainRamp* ramp, float from, float to, bool isRamped)
{
    ramp->setGain (from);
    ramp->setTarget (to, isRamped);
}

//==============================================================================
// Key sources and the side-chain EQ

void QuorvFx::updateKeyNeeds()
{
    // Only active bands count, so the steady chain can skip a key path nobody listens to. The wide
    // choices need no flag: they read the input or the side chain directly, without a splitter or
    // EQ.
    needExtKeySplit = needIntScEq = needExtScEq = false;
    const int count = activeBandCount();
    for (int b = 0; b < count; ++b)
    {
        const int choice = choiceIndex (bandSC[b].getValue(), 5);
        needExtKeySplit = needExtKeySplit || choice == keyExt;
        needIntScEq = needIntScEq || choice == keyIntEq;
        needExtScEq = needExtScEq || choice == keyExtEq;
    }
}

void QuorvFx::onKeySourceChanged (Fx* owner, FxParam*)
{
    // A new key source takes effect at once, without a cross-fade, so the monitor path gets a
    // deglitch cycle. While the engine is not running there is no jump to hide.
    auto* self = static_cast<QuorvFx*> (owner);
    self->updateKeyNeeds();
    if (self->isRunning() && self->deglitch != nullptr)
        self->deglitch->queueTrigger();
}

// Sets pointers only and copies nothing. Side-chain channels follow the numIn main ones: with
// stereo input and two of them the keys are in[2] and in[3], with a single one both are in[2].
void QuorvFx::formExternalKey (float* const* in)
{
    for (int c = 0; c < channels; ++c)
    {
        if (numSc <= 0)
            extKey[c] = silence;
        else
            extKey[c] = in[numIn + (c == 1 && numSc >= 2 ? 1 : 0)];
    }
}

// Fills key with borrowed pointers that hold only for the current block, so the key buffers have
// to be filled before this call. processInterp passes steady as false because it runs the key
// paths whatever the need flags say.
void QuorvFx::selectKeySignal (int b, float** key, bool steady) const
{
    // In the steady chain only the needed key paths run; a source nobody needs (the key of a
    // band beyond the count, or its monitor) reads silence instead of a stale buffer.
    const int choice = choiceIndex (bandSC[b].getValue(), 5);
    const bool external = choice >= keyExt;
    for (int c = 0; c < channels; ++c)
    {
        float* source = silence;
        // An external choice without side-chain channels keeps the silence set above, since
        // keyBands is then not filled for the block.
        if (! external || numSc > 0)
            switch (choice)
            {
                case keyInt: source = mainBands[b][c]; break;
                case keyIntWide: source = input[c]; break;
                case keyIntEq: source = (steady && ! needIntScEq) ? silence : intEqOut[c]; break;
                case keyExt: source = (steady && ! needExtKeySplit) ? silence : keyBands[b][c]; break;
                case keyExtWide: source = extKey[c]; break;
                default:
                    // The cascade can have fewer channels than the engine; its last channel then
                    // serves the rest. With no channels the index would be -1, hence the test for
                    // 0 first.
                    source = (keyChannels == 0 || (steady && ! needExtScEq)) ? silence
                                                                              : extEqOut[std::min (c, keyChannels - 1)];
                    break;
            }
        key[c] = source;
    }
}

// Reads the parameters itself, so one cascade can be brought up to date alone, as
// onSideChainChanged does with a new one. Both calls take the same withRamp, so design and type
// move together.
void QuorvFx::designScEqInto (EqObjInterpCascade* eq, bool withRamp)
{
    if (eq == nullptr)
        return;
    const int type = QxScEq::typeIndex (scEqType.getValue());
    const BiquadDesign request { sampleRate, scEqFreq.getValue(), scEqWidth.getValue(), 0.0f, 1.0f };
    eq->setDesign (QxScEq::adjustDesign (type, request), withRamp);
    eq->setType (QxScEq::engineDesignType (type), withRamp);
}

// Shared by the type, frequency and width records, and always rebuilds from all three. The last of
// the constructor's three runs sees all of them set.
void QuorvFx::designScEq (Fx* owner, FxParam*)
{
    auto* self = static_cast<QuorvFx*> (owner);
    const int type = QxScEq::typeIndex (self->scEqType.getValue());
    const float fs = self->sampleRate;
    if (logGetLevel() > 2)
        logInfo (tag, "%s: type %d fs %g f0 %g W %g", "eqParam", type, (double) fs,
                 (double) self->scEqFreq.getValue(), (double) self->scEqWidth.getValue());
    if (logGetLevel() > 2)
    {
        const BiquadDesign a = QxScEq::adjustDesign (type, { fs, self->scEqFreq.getValue(), self->scEqWidth.getValue(), 0.0f, 1.0f });
        logInfo (tag, "%s: type %d fs %g f0 %g W %g", "adjParam", type, (double) fs, (double) a.freq, (double) a.width);
    }
    const bool withRamp = self->ramped();
    self->designScEqInto (self->intScEq, withRamp);
    self->designScEqInto (self->extScEq, withRamp);
}

//==============================================================================
// Band changes

void QuorvFx::onBandHiChanged (Fx* owner, FxParam* record)
{
    auto* self = static_cast<QuorvFx*> (owner);
    // The distance from the start of the array is the band index, so record must be an element of
    // bandHi.
    const int k = (int) (record - self->bandHi);
    const float f = record->getValue();
    if (logGetLevel() > 2)
        logInfo (tag, "SetQXBandHiParam band %d %f", k, (double) f);
    // The top band has no crossover above it, so its edge changes no splitter.
    if (k >= numBands - 1 || ! self->memoryOk)
        return;
    if (k < self->activeBandCount())
    {
        self->crossoverChanged[k] = true;
        self->scheduleBandChange();
    }
    else
    {
        // The node of an unused crossover is disabled: it can change at once.
        self->mainSplitter->setCrossoverFreq (k, f);
        self->keySplitter->setCrossoverFreq (k, f);
    }
}

void QuorvFx::onBandEnableChanged (Fx* owner, FxParam* record)
{
    auto* self = static_cast<QuorvFx*> (owner);
    const int b = (int) (record - self->bandEnable);
    if (logGetLevel() > 2)
        logInfo (tag, "SetQXBandEnable band %d enable %f", b, (double) record->getValue());
    // Raised even when the count stays the same, as in a step from 2 to 1; applyCrossoverChanges
    // compares the counts before it touches the topology.
    self->bandCountChanged = true;
    self->scheduleBandChange();
    self->updateKeyNeeds();
    // Choices 0 and 1 set mute to 1, choices 2 and 3 set it to 0. Choice 1 thus leaves the band in
    // the split but mutes it.
    if (self->bands[b] != nullptr)
        self->bands[b]->mute.setPending (choiceIndex (record->getValue(), 3) < 2 ? 1.0f : 0.0f);
}

void QuorvFx::onSlopeChanged (Fx* owner, FxParam* record)
{
    auto* self = static_cast<QuorvFx*> (owner);
    if (logGetLevel() > 2)
        logInfo (tag, "SetQxdXOver %f", (double) record->getValue());
    self->slopeChanged = true;
    self->scheduleBandChange();
}

// Callers raise their change flags before calling this. Changes that come in before
// applyCrossoverChanges has run share one pair of callbacks and one fade.
void QuorvFx::scheduleBandChange()
{
    if (logGetLevel() > 2)
    {
        logInfo (tag, "%d active bands:\n", activeBandCount());
        for (int b = 0; b < numBands; ++b)
            logInfo (tag, "band %d: freq %.3f enable %d\n", b, (double) bandHi[b].getValue(),
                     choiceIndex (bandEnable[b].getValue(), 3));
    }
    if (bandChangeScheduled || ! memoryOk)
        return;
    bandChangeScheduled = true;
    // The order matters: the first step prepares the next splitters and starts the fade, and the
    // swap belongs after it. Swapped earlier, the old and new ramps would act on the wrong
    // splitters.
    deferCallback (&QuorvFx::applyCrossoverChanges);
    deferCallback (&QuorvFx::swapSplitters);
}

void QuorvFx::applyCrossoverChanges (Fx* owner)
{
    auto* self = static_cast<QuorvFx*> (owner);
    self->startInterp();
    // The next splitters start as copies of the current ones, so only the flagged settings below
    // make them differ.
    self->nextMainSplitter->copyFrom (*self->mainSplitter);
    self->nextKeySplitter->copyFrom (*self->keySplitter);
    if (self->bandCountChanged)
    {
        const int count = self->activeBandCount();
        if (count != self->nextMainSplitter->bandCount)
        {
            self->nextMainSplitter->setTopology (count);
            self->nextKeySplitter->setTopology (count);
        }
        self->bandCountChanged = false;
    }
    for (int k = 0; k < numBands - 1; ++k)
        if (self->crossoverChanged[k])
        {
            self->nextMainSplitter->setCrossoverFreq (k, self->bandHi[k].getValue());
            self->nextKeySplitter->setCrossoverFreq (k, self->bandHi[k].getValue());
            self->crossoverChanged[k] = false;
        }
    if (self->slopeChanged)
    {
        const int slope = choiceIndex (self->qxdXover.getValue(), 2);
        self->nextMainSplitter->setSlope (slope);
        self->nextKeySplitter->setSlope (slope);
        self->slopeChanged = false;
    }
    const bool isRamped = self->ramped();
    // All six bands fade, main and key alike, because a new count or slope can alter more bands
    // than the one whose parameter moved.
    for (int b = 0; b < numBands; ++b)
    {
        fade (self->oldMainRamps[b], 1.0f, 0.0f, isRamped);
        fade (self->newMainRamps[b], 0.0f, 1.0f, isRamped);
        fade (self->oldKeyRamps[b], 1.0f, 0.0f, isRamped);
        fade (self->newKeyRamps[b], 0.0f, 1.0f, isRamped);
    }
}

void QuorvFx::swapSplitters (Fx* owner)
{
    auto* self = static_cast<QuorvFx*> (owner);
    // Only pointers change hands, so the splitter that has just faded in goes on with its filter
    // state unbroken.
    std::swap (self->mainSplitter, self->nextMainSplitter);
    std::swap (self->keySplitter, self->nextKeySplitter);
    self->bandChangeScheduled = false;
}

// After a splitter change the old ramps rest at 0 and the new ones at 1, yet the swap has made the
// new splitter the current one. A bypass or limiter fade then needs old at 1 and new at 0, or it
// would play the outdated next splitter.
void QuorvFx::resetSplitterRamps()
{
    for (int b = 0; b < numBands; ++b)
    {
        oldMainRamps[b]->setGain (1.0f);
        oldKeyRamps[b]->setGain (1.0f);
        newMainRamps[b]->setGain (0.0f);
        newKeyRamps[b]->setGain (0.0f);
    }
}

//==============================================================================
// Gains, look-ahead, mode, monitor, limiter

void QuorvFx::onInputGainChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QuorvFx*> (owner);
    // The init callbacks also run when a ramp could not be allocated, hence the null test. The
    // ramp runs in both processing paths, so no deferred switch is needed.
    if (self->inputGain != nullptr)
        self->inputGain->setTarget (dbToGain (self->qxdIn.getValue()), self->ramped());
}

void QuorvFx::onOutputGainChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QuorvFx*> (owner);
    if (self->outputGain != nullptr)
        self->outputGain->setTarget (dbToGain (self->qxdOut.getValue()), self->ramped());
}

void QuorvFx::onLookaheadChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QuorvFx*> (owner);
    // Bands beyond the active count get the value too, so they already have it when they come into
    // use.
    for (QxdFx* b : self->bands)
        if (b != nullptr)
            b->look.setPending (self->qxdLookahead.getValue());
}

void QuorvFx::onModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QuorvFx*> (owner);
    for (QxdFx* b : self->bands)
        if (b != nullptr)
            b->mode.setPending (self->qxdMode.getValue());
}

void QuorvFx::onScMonitorChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QuorvFx*> (owner);
    const int choice = choiceIndex (self->qxdScMon.getValue(), 6);
    // Choices 1..6 mean bands 0..5. Choice 0 keeps the last band, so the monitor still has that
    // band's key to play while it fades out.
    if (choice != 0)
        self->monitoredBand = choice - 1;
    const float m = self->qxdScMonEnable.clamp (choice != 0 ? 1.0f : 0.0f);
    if (m != self->qxdScMonEnable.getValue())
    {
        // Writing value directly runs no callback, so the switch is started by hand. Moving from
        // one band to another leaves the enable at 1 and needs only the deglitch cycle below.
        self->qxdScMonEnable.value = m;
        onBypassChanged (owner, &self->qxdScMonEnable);
    }
    if (self->deglitch != nullptr)
        self->deglitch->queueTrigger();
}

// Serves both the bypass and the monitor enable, since together they decide which of the dry,
// processed and monitor signals is heard.
void QuorvFx::onBypassChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QuorvFx*> (owner);
    self->deferCallback (&QuorvFx::beginBypassSwitch);
    self->deferCallback (&QuorvFx::commitBypassSwitch);
}

void QuorvFx::beginBypassSwitch (Fx* owner)
{
    auto* self = static_cast<QuorvFx*> (owner);
    if (! self->memoryOk)
        return;
    self->resetSplitterRamps();
    self->startInterp();
    const bool isRamped = self->ramped();
    // enabled still holds the old state here, as commitBypassSwitch sets it later. The test is
    // thus true only on the way out of bypass, not when the monitor is switched during normal
    // processing.
    if (self->qxdBypass.getValue() == 0.0f && ! self->enabled)
    {
        // Coming out of bypass: the processing path has not run since it went in, so its
        // filters and delay lines hold audio from then; it fades in from rest instead.
        self->mainSplitter->clear();
        self->keySplitter->clear();
        self->intScEq->reset();
        self->extScEq->reset();
        for (QxdFx* b : self->bands)
            b->reset();
        self->deglitch->reset();
        self->limiter->reset();
    }
    // Exactly one of the three targets is 1. With bypass off and the monitor on, dry goes to 0,
    // monitor to 1 and wet to 0. The ramps start from their present gains, as no setGain comes
    // first.
    if (self->qxdBypass.getValue() == 0.0f)
    {
        self->dryRamp->setTarget (0.0f, isRamped);
        const bool monitor = self->qxdScMonEnable.getValue() != 0.0f;
        self->monitorRamp->setTarget (monitor ? 1.0f : 0.0f, isRamped);
        self->wetRamp->setTarget (monitor ? 0.0f : 1.0f, isRamped);
    }
    else
    {
        self->wetRamp->setTarget (0.0f, isRamped);
        self->monitorRamp->setTarget (0.0f, isRamped);
        self->dryRamp->setTarget (1.0f, isRamped);
    }
}

void QuorvFx::commitBypassSwitch (Fx* owner)
{
    auto* self = static_cast<QuorvFx*> (owner);
    self->enabled = self->qxdBypass.getValue() == 0.0f;
    // Bypass wins over the monitor, so processSteady does not have to weigh the two.
    self->monitorActive = self->enabled && self->qxdScMonEnable.getValue() != 0.0f;
}

void QuorvFx::onLimiterChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QuorvFx*> (owner);
    self->deferCallback (&QuorvFx::beginLimiterSwitch);
    self->deferCallback (&QuorvFx::commitLimiterSwitch);
}

void QuorvFx::beginLimiterSwitch (Fx* owner)
{
    auto* self = static_cast<QuorvFx*> (owner);
    if (! self->memoryOk)
        return;
    const bool on = self->limiterParam.getValue() != 0.0f;
    if (! self->enabled)
    {
        // Nothing is heard of the limiter while bypassed, so nothing fades; its path gains
        // land where the new state wants them, so the cross-fade out of bypass plays the same
        // path as the steady chain after it.
        if (on)
            self->limiter->reset();
        self->limiterFadeBefore = on;
        self->limiterWet->setGain (on ? 1.0f : 0.0f);
        self->limiterDry->setGain (on ? 0.0f : 1.0f);
        return;
    }
    self->resetSplitterRamps();
    self->startInterp();
    const bool isRamped = self->ramped();
    if (! on)
    {
        // When switching off, the fade sits behind the limiter: its input stays at full level, so
        // its gain reduction does not change while its output fades away.
        self->limiterFadeBefore = false;
        fade (self->limiterWet, 1.0f, 0.0f, isRamped);
        fade (self->limiterDry, 0.0f, 1.0f, isRamped);
    }
    else
    {
        // The limiter may still hold audio from its last run. It starts empty, and with the fade
        // ahead of it, its input rises from silence.
        self->limiter->reset();
        self->limiterFadeBefore = true;
        fade (self->limiterWet, 0.0f, 1.0f, isRamped);
        fade (self->limiterDry, 1.0f, 0.0f, isRamped);
    }
}

void QuorvFx::commitLimiterSwitch (Fx* owner)
{
    auto* self = static_cast<QuorvFx*> (owner);
    // Only processSteady reads this; during the fade processInterp runs the limiter in any case.
    self->limiterOn = self->limiterParam.getValue() != 0.0f;
}

void QuorvFx::onLimiterCeilingChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QuorvFx*> (owner);
    if (self->limiter != nullptr)
        self->limiter->setCeilingDb (self->limiterCeil.getValue());
}

//==============================================================================
// Processing

void QuorvFx::tapSpect (int tap, const float* const* chans, uint64_t n)
{
    // Called at each tap point of a block; only the selected one feeds the analyser.
    if (spectTap.load (relaxed) == tap)
        spect.processSamples (chans, n);
}

// Peak is the largest magnitude over all channels, while the squares of all channels go into one
// sum. The separate load and store of the sum assume a single adding thread.
void QuorvFx::accumulateLearnStats (const float* const* key, int b, uint64_t n)
{
    float peak = learnPeak[b].load (relaxed);
    double sumSquares = 0.0;
    for (int c = 0; c < channels; ++c)
        for (uint64_t i = 0; i < n; ++i)
        {
            const float x = key[c][i];
            peak = std::max (peak, std::abs (x));
            sumSquares += (double) x * (double) x;
        }
    learnPeak[b].store (peak, relaxed);
    learnSum[b].store (learnSum[b].load (relaxed) + sumSquares, relaxed);
}

void QuorvFx::runBands (uint64_t n, bool addToSum, bool steady)
{
    const bool isLearning = learning.load (relaxed);
    for (int b = 0; b < numBands; ++b)
    {
        // The main channels come first and the key right after them: main, main, key, key for
        // stereo; main, key and two nulls for mono.
        float* bandIn[maxChannels * 2] = {};
        for (int c = 0; c < channels; ++c)
            bandIn[c] = mainBands[b][c];
        selectKeySignal (b, bandIn + channels, steady);
        if (isLearning)
            accumulateLearnStats (bandIn + channels, b, n);
        // Every band runs even when its output is not summed, so its state stays current while the
        // monitor is heard. bandOut is overwritten by each band and must be added before the next.
        bands[b]->processBlock (bandIn, bandOut, n);
        if (addToSum)
            addChannels (sum, bandOut, channels, n);
    }
    if (isLearning)
        learnCount.fetch_add (n, relaxed);
}

void QuorvFx::processSteady (float** in, float** out, uint64_t n)
{
    if (! memoryOk)
    {
        copyChannels (out, in, numOut, n);
        return;
    }
    // The bypass delay always holds the latest input, so a switch into bypass cross-fades to
    // the delayed input (aligned with the processed signal) and bypass goes on seamlessly.
    if (! enabled)
    {
        bypassDelay->process (in, out, n);
        // Gain changes made while bypassed are not heard; they land now rather than ramp
        // when processing comes back.
        inputGain->finishRamp();
        outputGain->finishRamp();
        return;
    }

    // Everything after this reads input, so meters, splitter, internal keys and EQ all see the
    // signal with its gain applied.
    inputGain->process (in, input, n);
    inputPeak.process (input, n);
    inputRms.process (input, n);
    tapSpect (tapInput, input, n);
    mainSplitter->split (input, mainBands, scratchBands, n);
    formExternalKey (in);
    tapSpect (tapSideChain, extKey, n);
    // These key buffers must be filled before selectKeySignal hands out pointers to them, for the
    // monitor and for runBands.
    if (needExtKeySplit)
        keySplitter->split (extKey, keyBands, scratchBands, n);
    if (needIntScEq)
        intScEq->process (input, intEqOut, n);
    if (needExtScEq)
        extScEq->process (extKey, extEqOut, n);

    if (monitorActive)
    {
        float* key[maxChannels] = {};
        selectKeySignal (monitoredBand, key, true);
        // The monitored key takes the place of the band sum; runBands is then told not to add to
        // it.
        deglitch->process (key, sum, n);
    }
    else
        clearChannels (sum, channels, n);

    runBands (n, ! monitorActive, true);

    bypassDelay->process (in, limDry, n); // fed before the outputs overwrite in-place inputs
    outputGain->process (sum, out, n);
    if (limiterOn)
        limiter->process (out, out, n);
    outputPeak.process (out, n);
    outputRms.process (out, n);
    tapSpect (tapOutput, out, n);
}

// Runs while gains move. Any of the paths may be fading in or out, so they run without regard to
// the need flags or to enabled, limiterOn and monitorActive.
void QuorvFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! memoryOk)
    {
        copyChannels (out, in, numOut, n);
        return;
    }

    inputGain->process (in, input, n);
    inputPeak.process (input, n);
    inputRms.process (input, n);
    tapSpect (tapInput, input, n);

    mainSplitter->split (input, mainBands, scratchBands, n);
    nextMainSplitter->split (input, nextBands, scratchBands, n);
    for (int b = 0; b < numBands; ++b)
    {
        // The blend ends up in mainBands, so runBands and selectKeySignal read the same buffers as
        // in the steady chain.
        oldMainRamps[b]->process (mainBands[b], mainBands[b], n);
        newMainRamps[b]->processAdd (nextBands[b], mainBands[b], n);
    }

    formExternalKey (in);
    if (numSc > 0)
    {
        keySplitter->split (extKey, keyBands, scratchBands, n);
        // nextBands can be used again, because the main blend above has already taken its content.
        nextKeySplitter->split (extKey, nextBands, scratchBands, n);
        for (int b = 0; b < numBands; ++b)
        {
            oldKeyRamps[b]->process (keyBands[b], keyBands[b], n);
            newKeyRamps[b]->processAdd (nextBands[b], keyBands[b], n);
        }
    }
    tapSpect (tapSideChain, extKey, n);
    intScEq->process (input, intEqOut, n);
    extScEq->process (extKey, extEqOut, n);

    clearChannels (sum, channels, n);
    runBands (n, true, false);

    outputGain->process (sum, sum, n);
    // The unlimited copy has to be taken before sum is limited in place; the two are added again
    // after the fades.
    limiterDry->process (sum, limDry, n);
    // limiterWet is applied once, on one side of the limiter. Switching on, it scales what goes
    // in; switching off, what comes out.
    if (limiterFadeBefore)
        limiterWet->process (sum, sum, n);
    limiter->process (sum, sum, n);
    if (! limiterFadeBefore)
        limiterWet->process (sum, sum, n);
    addChannels (sum, limDry, channels, n);

    float* key[maxChannels] = {};
    selectKeySignal (monitoredBand, key, false);
    // bandOut is free after runBands and now carries the monitor signal until the final mix.
    deglitch->process (key, bandOut, n);

    // The dry path: the input through the bypass delay (limDry is free again).
    bypassDelay->process (in, limDry, n);
    // The first write to out. It may share memory with in, and extKey points into in, so every
    // reader of the input and the external key has to be finished by now.
    dryRamp->process (limDry, out, n);
    wetRamp->processAdd (sum, out, n);
    monitorRamp->processAdd (bandOut, out, n);

    outputPeak.process (out, n);
    outputRms.process (out, n);
    tapSpect (tapOutput, out, n);
}

//==============================================================================
// Readouts

bool QuorvFx::readMeter (PeakMeter& meter, float& leftDb, float& rightDb)
{
    // On false the outputs keep their values. With a single channel, right repeats left.
    if (! metersOk || meter.numChannels != channels)
        return false;
    float dB[maxChannels] = {};
    if (! meter.readDb (dB, true))
        return false;
    leftDb = dB[0];
    rightDb = channels > 1 ? dB[1] : dB[0];
    return true;
}

bool QuorvFx::readMeter (RmsMeter& meter, float& leftDb, float& rightDb)
{
    if (! metersOk || meter.numChannels != channels)
        return false;
    float dB[maxChannels] = {};
    if (! meter.readDb (dB))
        return false;
    leftDb = dB[0];
    rightDb = channels > 1 ? dB[1] : dB[0];
    return true;
}

bool QuorvFx::readInputPeak (float& l, float& r) { return readMeter (inputPeak, l, r); }
bool QuorvFx::readInputRms (float& l, float& r) { return readMeter (inputRms, l, r); }
bool QuorvFx::readOutputPeak (float& l, float& r) { return readMeter (outputPeak, l, r); }
bool QuorvFx::readOutputRms (float& l, float& r) { return readMeter (outputRms, l, r); }

bool QuorvFx::readLimiterReduction (float& peakDb, float& chan0Db, float& chan1Db, float& minGainDb)
{
    // No samples since the last read means nothing new, so the outputs are left as they were.
    if (limiter == nullptr || __atomic_load_n (&limiter->samplesSinceRead, __ATOMIC_RELAXED) == 0)
        return false;
    float chans[OutputLimiter::maxChannels] = {};
    for (float& c : chans)
        c = -144.0f;
    limiter->readMeters (&minGainDb, &peakDb, channels, chans);
    chan0Db = chans[0];
    chan1Db = channels > 1 ? chans[1] : chans[0];
    return true;
}

void QuorvFx::setLearning (bool on)
{
    // Only the step from off to on clears the figures: a repeated on keeps gathering, and after
    // switching off the last figures can still be read.
    if (on && ! learning.load (relaxed))
    {
        for (int b = 0; b < numBands; ++b)
        {
            learnPeak[b].store (0.0f, relaxed);
            learnSum[b].store (0.0, relaxed);
        }
        learnCount.store (0, relaxed);
        learnCountAtRead.store (0, relaxed);
    }
    learning.store (on, relaxed);
}

bool QuorvFx::readLearnLevels (float* peakDb, float* rmsDb)
{
    const uint64_t count = learnCount.load (relaxed);
    // Gives new figures only when samples have come in since the last read; the test for 0 also
    // guards the division below.
    if (count == 0 || count <= learnCountAtRead.load (relaxed))
        return false;
    for (int b = 0; b < numBands; ++b)
    {
        const double mean = learnSum[b].load (relaxed) / (double) count;
        // A steady 0.5 on one channel has a mean square of 0.25, about -6.02 dB. On two channels
        // the squares add up to 0.5 per frame, about -3.01 dB. Zero is tested first, as its
        // logarithm is minus infinity.
        rmsDb[b] = mean > 0.0 ? std::max (-200.0f, (float) (10.0 * std::log10 (mean))) : -200.0f;
        const float peak = learnPeak[b].load (relaxed);
        peakDb[b] = peak > 0.0f ? std::max (-200.0f, 20.0f * std::log10 (peak)) : -200.0f;
    }
    learnCountAtRead.store (count, relaxed);
    return true;
}

void QuorvFx::setSpectTap (int tap)
{
    if (logGetLevel() > 2)
        logInfo (tag, "setSpectTap %d", tap);
    // Clamped to 0..2, so a value out of range selects the nearest tap instead of switching the
    // analyser's feed off.
    spectTap.store (std::clamp (tap, 0, 2), relaxed);
}

void QuorvFx::setSpectEnable (bool on)
{
    spect.setEnable (on);
}

void QuorvFx::setSpectParams (const SpectParams& params)
{
    spect.setParams (params);
}

bool QuorvFx::readSpect (SpectKey key, float* const* spectra)
{
    return spect.getSpect (key, spectra);
}
