/*
 * Runs audio through tube saturation and a tone stack, in either order, with drive, wet/dry mix,
 * output gain and bypass. The constructor picks a row by host rate, which decides whether blocks
 * are converted to another rate for the tubes and back. Parameter callbacks set ramp targets, or
 * start a crossfade and queue a commit function that flips the working flag and resets state after
 * the fade. processSteady skips sections that are off, while processInterp runs both and lets the
 * ramps blend them. Buffer A holds host-rate audio, B converted audio, C and D dry copies.
 */
#include "TubeSatFx.h"

#include "BiquadDesign.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "LinearTable.h"
#include "ResFast.h"
#include "ToneStackCircuit.h"
#include "TubeStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr const char* logTag = "TubeSatFx";

// Columns: host rate, tube rate, doubled tube rate, then the ratio of tube to host rate as a
// fraction, then whether doubling is offered. For example 8000 * 441 / 80 = 44100. Rows must
// ascend by host rate because find() takes the first that is high enough.
constexpr TubeRateRow rateRows[] = {
    { 8000, 44100.0f, 88200.0f, 441, 80, true },
    { 11025, 44100.0f, 88200.0f, 4, 1, true },
    { 16000, 44100.0f, 88200.0f, 441, 160, true },
    { 22050, 44100.0f, 88200.0f, 2, 1, true },
    { 32000, 44100.0f, 88200.0f, 441, 320, true },
    { 44100, 44100.0f, 88200.0f, 1, 1, true },
    { 48000, 48000.0f, 96000.0f, 1, 1, true },
    { 64000, 88200.0f, 176400.0f, 441, 320, true },
    { 88200, 88200.0f, 176400.0f, 1, 1, true },
    { 96000, 96000.0f, 192000.0f, 1, 1, true },
    { 176400, 176400.0f, 1.0f, 1, 0, false },
    { 192000, 192000.0f, 1.0f, 1, 0, false },
};
constexpr int numRateRows = (int) (sizeof (rateRows) / sizeof (rateRows[0]));

// Drive ranges (dB at the tube input) and the compensation that brings each drive back to
// about the same loudness: input dB -> dB the tube stages add.
constexpr float driveLoX = -40.0f, driveHiX = 0.0f;
// Both drive ranges lie inside the -60 to 24 dB span of the tables below, so a drive setting has
// breakpoints on either side.
constexpr float driveLoU = -20.0f, driveHiU = 20.0f;

// The added gain is nearly constant while the stages are linear and drops once they saturate: from
// 0 to 6 dB in, it falls from 51.575 to 45.92, so 6 dB more input gives only about 0.35 dB more
// output.
constexpr LinearTable::Breakpoint compensationPointsX[] = {
    { -60.0f, 70.877f }, { -54.0f, 70.876f }, { -48.0f, 70.875f }, { -42.0f, 70.868f }, { -36.0f, 70.843f },
    { -30.0f, 70.737f }, { -24.0f, 70.0f },   { -18.0f, 66.975f }, { -12.0f, 62.485f }, { -6.0f, 57.201f },
    { 0.0f, 51.575f },   { 6.0f, 45.92f },    { 12.0f, 40.53f },   { 18.0f, 35.123f },  { 24.0f, 29.264f },
};
constexpr LinearTable::Breakpoint compensationPointsU[] = {
    { -60.0f, 47.822f }, { -54.0f, 47.822f }, { -48.0f, 47.822f }, { -42.0f, 47.822f }, { -36.0f, 47.823f },
    { -30.0f, 47.823f }, { -24.0f, 47.824f }, { -18.0f, 47.828f }, { -12.0f, 47.841f }, { -6.0f, 47.68f },
    { 0.0f, 46.571f },   { 6.0f, 44.137f },   { 12.0f, 39.267f },  { 18.0f, 33.475f },  { 24.0f, 27.588f },
};
constexpr LinearTable compensationX { compensationPointsX, (int32_t) (sizeof (compensationPointsX) / sizeof (compensationPointsX[0])) };
constexpr LinearTable compensationU { compensationPointsU, (int32_t) (sizeof (compensationPointsU) / sizeof (compensationPointsU[0])) };

constexpr float driveMin = 0.0f, driveMax = 10.0f;
// 1e-10 is -200 dB relative to full scale 1.0.
constexpr float tinyLevel = 1e-10f;

// The cast holds because the constructor registers these callbacks with a TubeSatFx as owner.
TubeSatFx* self (Fx* owner)
{
    return static_cast<TubeSatFx*> (owner);
}

void addInto (float* const* dst, float* const* src, int channels, int n)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            dst[c][i] += src[c][i];
}

// Builds the filter table for num output samples per den input samples. The caller owns the result
// and gives it back through freeResFastTable.
ResFastTable* makeTable (int32_t num, int32_t den)
{
    ResFastSpec spec;
    spec.init (num, den);
    return spec.makeTable();
}
} // namespace

//==============================================================================
const TubeRateRow& TubeRateRow::find (float hostRate)
{
    // The fraction is dropped before the search. A rate between two rows takes the higher one, and
    // a rate above 192000 falls through to the last row.
    const int32_t rate = (int32_t) hostRate;
    for (const auto& r : rateRows)
        if (r.hostRate >= rate)
            return r;
    return rateRows[numRateRows - 1];
}

const TubeRateRow* TubeRateRow::table (int* count)
{
    if (count != nullptr)
        *count = numRateRows;
    return rateRows;
}

//==============================================================================
void SilenceGate::init (float rate)
{
    const float t = 1.0f / rate;
    // The max keeps k from going negative: if the time constant is shorter than one sample, k
    // becomes 0 and the decay is immediate.
    k = 1.0f - t / std::max (t, time);
    clear();
}

// Fades out the residue once the signal has died away. The envelope jumps up to a new peak and
// decays by k per sample. While it is under the threshold the gain decays by the same k, and the
// first sample that lifts it to the threshold or above restores full gain at once, so an onset is
// not softened.
void SilenceGate::process (float* x, int n)
{
    float e = env, gain = g;
    for (int i = 0; i < n; ++i)
    {
        const float a = std::fabs (x[i]);
        e = a > e ? a : e * k;
        gain = e < threshold ? gain * k : 1.0f;
        x[i] *= gain;
    }
    env = e;
    g = gain;
}

//==============================================================================
SampleFifo* SampleFifo::create (int32_t capacity)
{
    // Returns null if either allocation fails, and frees the object when just its data could not
    // be had, so a caller sees a complete fifo or none.
    auto* fifo = kvAllocArray<SampleFifo> (1);
    if (fifo == nullptr)
        return nullptr;
    fifo->data = kvAllocArray<float> ((size_t) std::max (capacity, 1));
    if (fifo->data == nullptr)
    {
        kvFree (fifo);
        return nullptr;
    }
    fifo->capacity = std::max (capacity, 1);
    fifo->clear();
    return fifo;
}

void SampleFifo::destroy (SampleFifo* fifo)
{
    if (fifo == nullptr)
        return;
    kvFree (fifo->data);
    kvFree (fifo);
}

int32_t SampleFifo::write (const float* src, int32_t n)
{
    // Takes what fits and drops the rest; the return value tells the caller how much was stored. A
    // negative n counts as 0.
    const int32_t todo = std::max (std::min (n, capacity - count), 0);
    for (int32_t i = 0; i < todo; ++i)
    {
        data[writePos] = src[i];
        if (++writePos == capacity)
            writePos = 0;
    }
    count += todo;
    return todo;
}

int32_t SampleFifo::read (float* dst, int32_t n)
{
    // Hands out at most what is stored and leaves the remainder of dst untouched, so the caller
    // must fill the gap itself.
    const int32_t todo = std::max (std::min (n, count), 0);
    for (int32_t i = 0; i < todo; ++i)
    {
        dst[i] = data[readPos];
        if (++readPos == capacity)
            readPos = 0;
    }
    count -= todo;
    return todo;
}

//==============================================================================
TubeSatFx::TubeSatFx (float rate, int channels) : InterpFx (rate, channels, channels, "TubeSatFx")
{
    tables = TS2TableMgr::acquire();

    row = &TubeRateRow::find (rate);
    tableRate = row->tableRate;
    upsampledRate = row->upsampledRate;
    upsamplingAllowed = row->upsampling;
    // Rows without a ratio (the two highest) run the tubes at the host rate, which is what a
    // rate between or beyond them gets too.
    resampling = rate != tableRate && row->den > 0;
    // Without conversion the tone stack and the buffer sizes follow the host rate. At a host rate
    // of 200000, for instance, tableRate becomes 200000 although the row says 192000.
    if (! resampling)
        tableRate = rate;

    tablesOk = true;
    if (tables != nullptr)
    {
        // Loading comes before the lookups below. Both use the row's rate rather than the
        // tableRate member, which may just have been replaced by the host rate.
        tables->loadRate ((int) row->tableRate);
        if (upsamplingAllowed)
            tables->loadRate ((int) upsampledRate);
    }
    auto lookUp = [this] (const char* letter, float r, TubeTableSet& set)
    {
        if (! findTubeTables (letter, (int) r, set))
        {
            tablesOk = false;
            if (logGetLevel() > 0)
                logCritical (logTag, "ERROR reading coeff tables");
        }
    };
    lookUp ("X", row->tableRate, setX);
    lookUp ("U", row->tableRate, setU);
    if (upsamplingAllowed)
    {
        lookUp ("X", upsampledRate, setXUp);
        lookUp ("U", upsampledRate, setUUp);
    }

    // Channels beyond this count get no tube processing; passExtraChannels copies them through.
    tubeChannels = std::max (std::min (numOut, (int32_t) maxTubeChannels), 0);
    bool ok = tubeChannels > 0;

    if (resampling)
    {
        // True if the ratio is not a whole number, as with 441/80 but not 4/1. One host block then
        // need not come back from the converters with exactly as many samples as went in, and the
        // fifos even that out.
        fractional = row->num % row->den != 0;
        upTable = makeTable (row->num, row->den);
        downTable = makeTable (row->den, row->num);
        up = ResFastMC::create (tubeChannels, upTable);
        down = ResFastMC::create (tubeChannels, downTable);
        ok = ok && up != nullptr && down != nullptr;
    }
    if (upsamplingAllowed)
    {
        // The doubled path converts straight from the host rate in one step, so its ratio is twice
        // the row's: 2/1 at 48000, 882/80 at 8000.
        up2Table = makeTable (2 * row->num, row->den);
        down2Table = makeTable (row->den, 2 * row->num);
        up2 = ResFastMC::create (tubeChannels, up2Table);
        down2 = ResFastMC::create (tubeChannels, down2Table);
        ok = ok && up2 != nullptr && down2 != nullptr;
    }

    for (int c = 0; c < tubeChannels; ++c)
    {
        toneStacks[c] = ToneStackCircuit::create (tableRate);
        stages[c] = TubeStagePair::create();
        gates[c].init (rate);
        ok = ok && toneStacks[c] != nullptr && stages[c] != nullptr;
    }

    for (GainRamp** r : { &driveInRamp, &driveCompRamp, &outRamp, &enableDry, &enableWet, &eqDry, &eqWet,
                          &satDry, &satWet, &mixDry, &mixWet })
    {
        *r = GainRamp::create (tubeChannels);
        ok = ok && *r != nullptr;
    }

    // 10 ms, rounded, and at least one sample: 480 at 48000. Crossfades and control blocks share
    // this length, and the buffers below are sized for it, so process calls must not carry more
    // samples than this.
    blockLength = (int32_t) std::max (std::lround ((double) rate * 10.0 / 1000.0), 1L);
    setControlBlockLength ((uint64_t) blockLength);
    useControlBlocks = true;
    setInterpLength ((uint64_t) blockLength);

    // Samples at the tube rate for one host block, rounded up. At 48000 j is 480, giving lengthA =
    // 481 and lengthWork = 2 * 480 + 2 = 962. The extra samples leave room for a converter that
    // returns one more than the nominal count; A needs this too, because the down converter writes
    // into it.
    const int32_t j = (int32_t) std::ceil ((double) tableRate / (double) rate * blockLength);
    lengthA = std::max (j, blockLength) + 1;
    lengthWork = std::max (upsamplingAllowed ? 2 * j + 2 : j + 1, lengthA);
    for (int c = 0; c < tubeChannels; ++c)
    {
        bufA[c] = kvAllocArray<float> ((size_t) lengthA);
        bufB[c] = kvAllocArray<float> ((size_t) lengthWork);
        bufC[c] = kvAllocArray<float> ((size_t) lengthWork);
        bufD[c] = kvAllocArray<float> ((size_t) lengthWork);
        ok = ok && bufA[c] != nullptr && bufB[c] != nullptr && bufC[c] != nullptr && bufD[c] != nullptr;
        if (fractional)
        {
            fifos[c] = SampleFifo::create (blockLength + 1);
            ok = ok && fifos[c] != nullptr;
            if (fifos[c] != nullptr)
            {
                // One zero is queued in advance so that a block which comes back one sample short
                // can still be filled. getPathDelay counts this sample, and resetState has to
                // queue it again.
                const float zero = 0.0f;
                fifos[c]->write (&zero, 1);
            }
        }
        dcState[c] = 0.0;
    }
    // One failed allocation turns the whole effect into a plain copy. The processing loops rely on
    // this and use the ramps, stages and tone stacks without null checks.
    memoryOk = ok;

    // Two coefficient sets are prepared up front so that commitUpsample just swaps them. The
    // corner is 10 Hz, capped at half of the rate each set is designed for.
    dcHost = designDcBlocker (rate, std::min (rate / 2.0f, 10.0f));
    dcTwice = designDcBlocker (2.0f * rate, std::min (rate, 10.0f));
    dc = dcHost;

    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, onEnableChanged, true);
    FxParam::init (&drive, this, "drive", driveMin, driveMax, 5.0f, onDriveChanged, true);
    FxParam::init (&outputGain, this, "output gain", -12.0f, 12.0f, 0.0f, onOutputGainChanged, true);
    FxParam::init (&bass, this, "bass", -12.0f, 12.0f, 0.0f, onToneChanged, true);
    FxParam::init (&mid, this, "mid", -12.0f, 12.0f, 0.0f, onToneChanged, true);
    FxParam::init (&treble, this, "treble", -12.0f, 12.0f, 0.0f, onToneChanged, true);
    // Where the row offers no doubling the range shrinks to 0 to 0, as neither the doubled tables
    // nor the converters for it were created.
    FxParam::init (&upsample, this, "upsample", 0.0f, upsamplingAllowed ? 1.0f : 0.0f, 0.0f, onUpsampleChanged, true);
    FxParam::init (&eqEnable, this, "EQ enable", 0.0f, 1.0f, 1.0f, onEqEnableChanged, true);
    FxParam::init (&satEnable, this, "sat enable", 0.0f, 1.0f, 1.0f, onSatEnableChanged, true);
    FxParam::init (&eqPre, this, "EQ pre", 0.0f, 1.0f, 0.0f, onEqPreChanged, true);
    FxParam::init (&mix, this, "mix", 0.0f, 1.0f, 1.0f, onMixChanged, true);
    FxParam::init (&tube, this, "tube", 0.0f, 1.0f, 0.0f, onTubeChanged, true);
}

TubeSatFx::~TubeSatFx()
{
    for (GainRamp* r : { driveInRamp, driveCompRamp, outRamp, enableDry, enableWet, eqDry, eqWet, satDry, satWet,
                         mixDry, mixWet })
        GainRamp::destroy (r);
    // The converters go before the tables they were created with, so no converter outlives its
    // table.
    for (ResFastMC* r : { up, down, up2, down2 })
        ResFastMC::destroy (r);
    for (ResFastTable* t : { upTable, downTable, up2Table, down2Table })
        freeResFastTable (t);
    // Runs over the full array size, not tubeChannels, so slots that were not filled must be null.
    for (int c = 0; c < maxTubeChannels; ++c)
    {
        ToneStackCircuit::destroy (toneStacks[c]);
        TubeStagePair::destroy (stages[c]);
        SampleFifo::destroy (fifos[c]);
        kvFree (bufA[c]);
        kvFree (bufB[c]);
        kvFree (bufC[c]);
        kvFree (bufD[c]);
    }
    if (tables != nullptr)
        tables->release();
}

//==============================================================================
TubeSatFx::DcCoefs TubeSatFx::designDcBlocker (float rate, float fc)
{
    // A corner of 0 gives coefficients that pass the signal unchanged.
    if (fc == 0.0f)
        return { 1.0, 0.0, 0.0 };
    const double p = onePoleCoef (rate, fc);
    // First-order high-pass. b0 + b1 = 0 blocks a constant input, and the factor (1 + p) / 2
    // brings the gain at half the sample rate to exactly 1.
    return { (1.0 + p) / 2.0, -(1.0 + p) / 2.0, -p };
}

void TubeSatFx::driveGainsDb (float driveValue, bool isX, double* inputDb, double* compensationDb)
{
    const float lo = isX ? driveLoX : driveLoU;
    const float hi = isX ? driveHiX : driveHiU;
    // Maps the drive linearly onto the tube's input range, then cancels both this gain and what
    // the stages add at that level. Drive 5 on the U tube gives c = 0 dB and d = 46.571, hence a
    // compensation of -46.571 dB. On X the same drive means -20 dB in.
    const float c = (driveValue - driveMin) / (driveMax - driveMin) * (hi - lo) + lo;
    const float d = (isX ? compensationX : compensationU).lookup (c);
    *inputDb = c;
    *compensationDb = -((double) c + (double) d);
}

double TubeSatFx::getPathDelay() const
{
    const ResFastTable* upT = upsampled ? up2Table : (resampling ? upTable : nullptr);
    const ResFastTable* downT = upsampled ? down2Table : (resampling ? downTable : nullptr);
    if (upT == nullptr || downT == nullptr)
        return 0.0;
    // Both terms are in host samples: the up converter's inputs and the down converter's outputs
    // are at the host rate. The added 1 is the zero queued in the fifo.
    const double upDelay = upT->delayInInputs();
    const double downDelay = downT->delayInOutputs();
    return upDelay + downDelay + (fractional ? 1.0 : 0.0);
}

ToneStackCircuit* TubeSatFx::getToneStack (int channel) const
{
    return channel >= 0 && channel < tubeChannels ? toneStacks[channel] : nullptr;
}

//==============================================================================
void TubeSatFx::fadeEq (bool in)
{
    // Fading in puts the wet ramp ahead of the section, so its filter state builds up from a
    // signal rising from silence. Fading out puts it behind, so the section keeps its normal input
    // while its output disappears.
    startInterp();
    eqWetBefore = in;
    in ? fade (eqWet, eqDry) : fade (eqDry, eqWet);
}

void TubeSatFx::fadeSat (bool in)
{
    // The side of the ramp matters more here than for the EQ: the stages are nonlinear, so a ramp
    // ahead of them also changes how hard they are driven.
    startInterp();
    satWetBefore = in;
    in ? fade (satWet, satDry) : fade (satDry, satWet);
}

void TubeSatFx::fade (GainRamp* fadeIn, GainRamp* fadeOut)
{
    if (fadeIn == nullptr || fadeOut == nullptr)
        return;
    const bool r = ramped();
    if (r)
    {
        // A ramped fade starts from the full end points whatever the gains were before, so a
        // repeated fade runs its whole course. Without ramping, the targets take effect directly.
        fadeIn->setGain (0.0f);
        fadeOut->setGain (1.0f);
    }
    fadeIn->setTarget (1.0f, r);
    fadeOut->setTarget (0.0f, r);
}

void TubeSatFx::applyDrive (bool withRamp)
{
    if (driveInRamp == nullptr || driveCompRamp == nullptr)
        return;
    double inDb = 0.0, compDb = 0.0;
    // Reads tubeX, so a tube change has to set that flag first. The two gains are moved together
    // because the second undoes the loudness change of the first.
    driveGainsDb (drive.getValue(), tubeX, &inDb, &compDb);
    driveInRamp->setTarget ((float) std::pow (10.0, inDb / 20.0), withRamp);
    driveCompRamp->setTarget ((float) std::pow (10.0, compDb / 20.0), withRamp);
}

void TubeSatFx::applyToneControls()
{
    const ToneStackPots pots = ToneStackPots::fromDb (toneValues[0], toneValues[1], toneValues[2]);
    for (int c = 0; c < tubeChannels; ++c)
        if (toneStacks[c] != nullptr)
            toneStacks[c]->setPots (pots);
}

void TubeSatFx::selectTables()
{
    // Picks one of four table sets, by tube and by rate. The stages must get the set for the rate
    // they are run at, so this has to follow each change of upsampled or tubeX.
    const bool up2x = upsamplingAllowed && upsampled;
    const TubeTableSet& set = tubeX ? (up2x ? setXUp : setX) : (up2x ? setUUp : setU);
    for (int c = 0; c < tubeChannels; ++c)
        if (stages[c] != nullptr)
            stages[c]->setTables (set);
}

void TubeSatFx::resetToneStacks()
{
    for (int c = 0; c < tubeChannels; ++c)
        if (toneStacks[c] != nullptr)
            toneStacks[c]->reset();
}

void TubeSatFx::stagesToRest()
{
    // The DC blocker restarts with the stages: its state holds the integral of what the
    // stages gave so far, and against a stage at rest that becomes a step of its own.
    for (int c = 0; c < tubeChannels; ++c)
    {
        if (stages[c] != nullptr)
            stages[c]->resetToRest();
        dcState[c] = 0.0;
    }
}

//==============================================================================
// Switches: the first phase starts the fade out (or in), the second, queued behind the
// fade, changes what the fade was hiding.

void TubeSatFx::onEnableChanged (Fx* owner, FxParam* record)
{
    auto* fx = self (owner);
    fx->startInterp();
    // Dry here is the unprocessed input and wet is the finished chain including the output gain.
    if (record->getValue() != 0.0f)
        fx->fade (fx->enableWet, fx->enableDry);
    else
        fx->fade (fx->enableDry, fx->enableWet);
    fx->deferCallback (commitEnable);
}

void TubeSatFx::commitEnable (Fx* owner)
{
    auto* fx = self (owner);
    // The value is read again at commit time, so if the parameter moved during the fade the latest
    // setting counts. While fading in, the flag is still false, which is why processInterp does
    // not test it.
    fx->enabled = fx->enable.getValue() != 0.0f;
    if (fx->enabled)
        return;
    // Clears old signal out of the sections while nothing of them is heard, so it cannot sound
    // when the effect is enabled again.
    fx->resetToneStacks();
    fx->stagesToRest();
}

void TubeSatFx::onDriveChanged (Fx* owner, FxParam*)
{
    auto* fx = self (owner);
    fx->applyDrive (fx->ramped());
}

void TubeSatFx::onOutputGainChanged (Fx* owner, FxParam* record)
{
    auto* fx = self (owner);
    if (fx->outRamp != nullptr)
        fx->outRamp->setTarget ((float) std::pow (10.0, record->getValue() / 20.0), fx->ramped());
}

void TubeSatFx::onMixChanged (Fx* owner, FxParam* record)
{
    auto* fx = self (owner);
    if (fx->mixWet == nullptr || fx->mixDry == nullptr)
        return;
    const float m = record->getValue();
    // The two gains add up to 1: a mix of 0.25 gives 0.25 wet and 0.75 dry. No crossfade is
    // started, since both chains apply these ramps.
    fx->mixWet->setTarget (m, fx->ramped());
    fx->mixDry->setTarget (1.0f - m, fx->ramped());
}

void TubeSatFx::onToneChanged (Fx* owner, FxParam* record)
{
    auto* fx = self (owner);
    // The circuit ramps its own factors, so one refactorisation per control block is enough.
    if (fx->ramped())
    {
        fx->tonePending = true;
        return;
    }
    // The indices follow the argument order of fromDb: bass, mid, treble. Only the changed control
    // is copied; the other two keep the values last applied.
    const int index = record == &fx->bass ? 0 : (record == &fx->mid ? 1 : 2);
    fx->toneValues[index] = record->getValue();
    fx->applyToneControls();
}

void TubeSatFx::onControlBlock()
{
    if (! tonePending)
        return;
    // The flag does not say which control moved, so all three are read again. Several changes
    // within one block thus cost a single recalculation.
    tonePending = false;
    toneValues[0] = bass.getValue();
    toneValues[1] = mid.getValue();
    toneValues[2] = treble.getValue();
    applyToneControls();
}

void TubeSatFx::onUpsampleChanged (Fx* owner, FxParam*)
{
    auto* fx = self (owner);
    // Changing the rate disturbs the entire wet path, so the bypass fade hides it. A disabled
    // effect is already silent on that path and needs no fade.
    if (fx->enabled)
    {
        fx->startInterp();
        fx->fade (fx->enableDry, fx->enableWet);
    }
    fx->deferCallback (commitUpsample);
}

void TubeSatFx::commitUpsample (Fx* owner)
{
    auto* fx = self (owner);
    // Has to be set before selectTables, which reads it to choose the set.
    fx->upsampled = fx->upsample.getValue() != 0.0f;
    fx->selectTables();
    fx->resetToneStacks();
    const float circuitRate = fx->upsampled ? fx->upsampledRate : fx->tableRate;
    for (int c = 0; c < fx->tubeChannels; ++c)
        if (fx->toneStacks[c] != nullptr)
            fx->toneStacks[c]->setSampleRate (circuitRate);
    // The DC blocker runs at the rate of the stages, so its coefficients change along with them.
    fx->dc = fx->upsampled ? fx->dcTwice : fx->dcHost;
    // Empties the converters and fifos of audio from the previous path. This also finishes all
    // ramps, so it must come before the fade in below or that fade would be cut off.
    fx->resetState();
    if (fx->enabled)
    {
        fx->startInterp();
        fx->fade (fx->enableWet, fx->enableDry);
    }
}

void TubeSatFx::onEqEnableChanged (Fx* owner, FxParam* record)
{
    auto* fx = self (owner);
    fx->fadeEq (record->getValue() != 0.0f);
    fx->deferCallback (commitEqEnable);
}

void TubeSatFx::commitEqEnable (Fx* owner)
{
    auto* fx = self (owner);
    // Until this point steadyChain would still use the old state. With the flag cleared it skips
    // the tone stack, which equals a dry gain of 1 and a wet gain of 0.
    fx->eqOn = fx->eqEnable.getValue() != 0.0f;
    if (! fx->eqOn)
        fx->resetToneStacks();
}

void TubeSatFx::onSatEnableChanged (Fx* owner, FxParam* record)
{
    auto* fx = self (owner);
    fx->fadeSat (record->getValue() != 0.0f);
    fx->deferCallback (commitSatEnable);
}

void TubeSatFx::commitSatEnable (Fx* owner)
{
    auto* fx = self (owner);
    fx->satOn = fx->satEnable.getValue() != 0.0f;
    if (! fx->satOn)
        fx->stagesToRest();
}

void TubeSatFx::onEqPreChanged (Fx* owner, FxParam*)
{
    auto* fx = self (owner);
    // Only the EQ is faded. Once it passes just its dry copy, both orders of the sections give the
    // same signal, so the swap itself makes no jump.
    if (fx->eqOn)
        fx->fadeEq (false);
    fx->deferCallback (commitEqPre);
}

void TubeSatFx::commitEqPre (Fx* owner)
{
    auto* fx = self (owner);
    fx->eqPreOn = fx->eqPre.getValue() != 0.0f;
    // With the EQ off there was no fade out, and none back in is wanted.
    if (! fx->eqOn)
        return;
    fx->resetToneStacks();
    fx->fadeEq (true);
}

void TubeSatFx::onTubeChanged (Fx* owner, FxParam*)
{
    auto* fx = self (owner);
    if (fx->satOn)
        fx->fadeSat (false);
    fx->deferCallback (commitTube);
}

void TubeSatFx::commitTube (Fx* owner)
{
    auto* fx = self (owner);
    // Set first, as selectTables and applyDrive both depend on it.
    fx->tubeX = fx->tube.getValue() != 0.0f;
    fx->selectTables();
    fx->stagesToRest();
    // The same drive value means different gains for the two tubes, 20 dB apart at the input for
    // drive 5. They can jump because the saturation is faded out or off here.
    fx->applyDrive (false);
    if (fx->satOn)
        fx->fadeSat (true);
}

//==============================================================================
void TubeSatFx::onInterpLengthChanged (uint64_t samples)
{
    for (GainRamp* r : { driveInRamp, driveCompRamp, outRamp, enableDry, enableWet, eqDry, eqWet, satDry, satWet,
                         mixDry, mixWet })
        if (r != nullptr)
            r->setRampLength (samples);
}

void TubeSatFx::resetState()
{
    for (int c = 0; c < tubeChannels; ++c)
    {
        if (toneStacks[c] != nullptr)
            toneStacks[c]->reset();
        if (stages[c] != nullptr)
            stages[c]->resetToRest();
        gates[c].clear();
        if (fifos[c] != nullptr)
        {
            const float zero = 0.0f;
            // Restores the one-sample head start given by the constructor; without it the next
            // short block would run dry and the reported delay would be wrong.
            fifos[c]->clear();
            fifos[c]->write (&zero, 1);
        }
        dcState[c] = 0.0;
    }
    for (ResFastMC* r : { up, down, up2, down2 })
        if (r != nullptr)
            r->reset();
    for (GainRamp* r : { driveInRamp, driveCompRamp, outRamp, enableDry, enableWet, eqDry, eqWet, satDry, satWet,
                         mixDry, mixWet })
        if (r != nullptr)
            r->finishRamp();
}

//==============================================================================
void TubeSatFx::copyToA (float** in, int n)
{
    // The chain overwrites its work buffer, so it runs on a copy and the caller's input stays
    // intact.
    for (int c = 0; c < tubeChannels; ++c)
        std::memcpy (bufA[c], in[c], sizeof (float) * (size_t) n);
}

void TubeSatFx::passExtraChannels (float** in, float** out, int n)
{
    for (int c = tubeChannels; c < numIn && c < numOut; ++c)
        if (in[c] != out[c])
            std::memmove (out[c], in[c], sizeof (float) * (size_t) n);
}

void TubeSatFx::flushTiny (float** out, int channels, int n)
{
    // Replaces values under 1e-10 by exact zeros, so decaying tails do not linger as ever smaller
    // numbers.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            if (std::fabs (out[c][i]) < tinyLevel)
                out[c][i] = 0.0f;
}

float** TubeSatFx::toTubeRate (int n, int* m)
{
    // Returns the buffer the chain must work on and its length in m: A itself when nothing is
    // converted, otherwise B. fromTubeRate recognises the first case by the pointer.
    ResFastMC* r = upsampled ? up2 : (resampling ? up : nullptr);
    if (r == nullptr)
    {
        *m = n;
        return bufA;
    }

    const int expected = r->outputsFor (n);
    if (expected > lengthWork)
    {
        // Never with the buffer sizes above; better silence than writing past B.
        if (logGetLevel() > 0)
            logCritical (logTag, "ERROR, unexpected nu %d tmpBufLen2 %d", expected, lengthWork);
        // With m = 0 the chain does nothing for this block, and fromTubeRate fills what is missing
        // with zeros.
        r->reset();
        *m = 0;
        return bufB;
    }
    *m = r->process (bufA, bufB, n);
    return bufB;
}

void TubeSatFx::fromTubeRate (float** work, int m, int n)
{
    ResFastMC* r = upsampled ? down2 : (resampling ? down : nullptr);
    if (r == nullptr || work == bufA)
        return;

    const int k = r->process (work, bufA, m);
    // One sample either way is normal for a block; anything further off is logged, but processing
    // continues.
    if ((k < n - 1 || k > n + 1) && logGetLevel() > 0)
        logCritical (logTag, "ERROR, unexpected nd %d n %d", k, n);

    if (! fractional)
    {
        for (int c = 0; c < tubeChannels; ++c)
            if (k < n)
                std::fill (bufA[c] + std::max (k, 0), bufA[c] + n, 0.0f);
        return;
    }

    bool writeShort = false, readShort = false;
    int written = k, taken = n;
    for (int c = 0; c < tubeChannels; ++c)
    {
        // Writing before reading lets A serve as source and target. With n = 80 and one sample
        // queued, a return of 79 leaves 1 + 79 - 80 = 0 in the fifo, and a following 81 leaves 1
        // again. Only the first short channel is recorded for the log.
        const int w = fifos[c]->write (bufA[c], k);
        if (w < k && ! writeShort)
        {
            writeShort = true;
            written = w;
        }
        const int got = fifos[c]->read (bufA[c], n);
        if (got < n)
        {
            std::fill (bufA[c] + got, bufA[c] + n, 0.0f);
            if (! readShort)
            {
                readShort = true;
                taken = got;
            }
        }
    }
    if (writeShort && logGetLevel() > 0)
        logCritical (logTag, "ERROR, unexpected nw %d nd %d", written, k);
    if (readShort && logGetLevel() > 0)
        logCritical (logTag, "ERROR, unexpected nr %d n %d", taken, n);
}

void TubeSatFx::runToneStack (float** work, int m)
{
    for (int c = 0; c < tubeChannels; ++c)
    {
        ToneStackCircuit* t = toneStacks[c];
        float* x = work[c];
        for (int i = 0; i < m; ++i)
            x[i] = t->processSample (x[i]);
    }
}

void TubeSatFx::runSaturation (float** work, int m)
{
    driveInRamp->process (work, work, (uint64_t) m);
    TubeStagePair::processChannels (stages, work, tubeChannels, m);

    // State and arithmetic are in double because w settles at input / (1 - p) for a constant
    // input, which is far larger than the signal when p is near 1.
    const double b0 = dc.b0, b1 = dc.b1, a1 = dc.a1;
    for (int c = 0; c < tubeChannels; ++c)
    {
        float* x = work[c];
        double w1 = dcState[c];
        for (int i = 0; i < m; ++i)
        {
            const double y = x[i];
            const double w = y - a1 * w1;
            x[i] = (float) (b0 * w + b1 * w1);
            w1 = w;
        }
        dcState[c] = w1;
        // The gate sees the level before compensation, so its threshold applies to the stages' raw
        // output, not to the much quieter final signal.
        gates[c].process (x, m);
    }
    driveCompRamp->process (work, work, (uint64_t) m);
}

void TubeSatFx::steadyChain (float** work, int m)
{
    // The dry part is taken at the tube rate, after conversion, so it has the same converter delay
    // as the wet part it is added to. It must be saved before the sections overwrite work.
    mixDry->process (work, bufC, (uint64_t) m);
    if (eqPreOn)
    {
        if (eqOn)
            runToneStack (work, m);
        if (satOn)
            runSaturation (work, m);
    }
    else
    {
        if (satOn)
            runSaturation (work, m);
        if (eqOn)
            runToneStack (work, m);
    }
    mixWet->process (work, work, (uint64_t) m);
    addInto (work, bufC, tubeChannels, m);
}

void TubeSatFx::crossfadeChain (float** work, int m)
{
    // A section's dry copy, its wet ramp before or after it, then the two added.
    const auto section = [this, work, m] (GainRamp* dry, GainRamp* wet, bool wetBefore,
                                          void (TubeSatFx::*run) (float**, int)) {
        // D is free again when the section ends, so both sections can share it. The overall dry
        // signal needs its own buffer, C, because it must survive both.
        dry->process (work, bufD, (uint64_t) m);
        if (wetBefore)
            wet->process (work, work, (uint64_t) m);
        (this->*run) (work, m);
        if (! wetBefore)
            wet->process (work, work, (uint64_t) m);
        addInto (work, bufD, tubeChannels, m);
    };
    const auto eqSection = [&] { section (eqDry, eqWet, eqWetBefore, &TubeSatFx::runToneStack); };
    const auto satSection = [&] { section (satDry, satWet, satWetBefore, &TubeSatFx::runSaturation); };

    mixDry->process (work, bufC, (uint64_t) m);
    if (eqPreOn)
    {
        // Both sections run here regardless of eqOn and satOn; one that is off is held out by its
        // ramps.
        eqSection();
        satSection();
    }
    else
    {
        satSection();
        eqSection();
    }
    mixWet->process (work, work, (uint64_t) m);
    addInto (work, bufC, tubeChannels, m);
}

void TubeSatFx::processSteady (float** in, float** out, uint64_t n)
{
    const int count = (int) n;
    // A disabled effect copies its input without converter delay.
    if (! enabled || ! memoryOk)
    {
        for (int c = 0; c < numIn && c < numOut; ++c)
            if (in[c] != out[c])
                std::memmove (out[c], in[c], sizeof (float) * n);
        flushTiny (out, numOut, count);
        return;
    }

    passExtraChannels (in, out, count);
    copyToA (in, count);
    int m = 0;
    float** work = toTubeRate (count, &m);
    steadyChain (work, m);
    fromTubeRate (work, m, count);
    // Goes straight from A to the output, as there is no bypass signal to blend in.
    outRamp->process (bufA, out, n);
    flushTiny (out, numOut, count);
}

void TubeSatFx::processInterp (float** in, float** out, uint64_t n)
{
    const int count = (int) n;
    if (! memoryOk)
    {
        for (int c = 0; c < numIn && c < numOut; ++c)
            if (in[c] != out[c])
                std::memmove (out[c], in[c], sizeof (float) * n);
        flushTiny (out, numOut, count);
        return;
    }

    passExtraChannels (in, out, count);
    copyToA (in, count);
    // Taken before conversion, so it lines up with the plain copy processSteady makes when
    // disabled. A was filled first because out may be the same memory as in.
    enableDry->process (bufA, out, n);
    int m = 0;
    float** work = toTubeRate (count, &m);
    crossfadeChain (work, m);
    fromTubeRate (work, m, count);
    // The output gain is applied to the wet signal alone, before it is added to the bypass signal
    // already in out.
    outRamp->process (bufA, bufA, n);
    enableWet->processAdd (bufA, out, n);
    flushTiny (out, numOut, count);
}
