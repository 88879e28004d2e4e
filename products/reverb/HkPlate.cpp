/*
 * Turns the plate's parameters into buffer positions and gain targets, and runs the tank on them
 * sample by sample. The constructor fixes the rate-dependent start positions, then registers the
 * records, whose callbacks do the rest. Size drives scale, decay drives the loop gain, and the two
 * modulation controls drive the LFO records. A scale change does not move positions directly: it
 * queues fade, move and restore steps for each tank group. updateModulation() sets the read offset
 * that run() then uses for both branches, and run() exists in a ramping and a steady form so that
 * steady blocks skip the per-sample ramps.
 */
#include "HkPlate.h"

#include "HkAllpass.h"

#include <cmath>
#include <initializer_list>

namespace
{
constexpr float maxExcursionAt44k = 88.0f; // samples of modulation headroom at 44100 Hz (2 ms)
constexpr float sevenElevenths = 7.0f / 11.0f; // 56 of the 88 headroom samples at 44100 Hz

// The cast is unchecked, so the callbacks below may be registered only with a plate as owner.
HkPlate48* plate (Fx* owner)
{
    return static_cast<HkPlate48*> (owner);
}
} // namespace

HkPlate48::HkPlate48 (float rate, float* shared) : HkPlate48 (rate, shared, hkBufferSize48)
{
}

HkPlate192::HkPlate192 (float rate, float* shared) : HkPlate48 (rate, shared, hkBufferSize192)
{
}

HkPlate48::HkPlate48 (float rate, float* shared, int32_t bufferSize)
    : HkLateClassFx (rate, "HkPlate", 8, plateDecayTable)
{
    // With rateFactor 1 this gives t0 = 1341 and t1 = 25133. At scale 1.5 branch 1 then ends at
    // 1341 + 23791 = 25132, and branch 2 at 25133 + 24457 = 49590, inside the 65536-sample buffer.
    t0 = 1 + (int32_t) (1340.0f * rateFactor);
    // 23791.5 is 1.5 x 15861, so branch 1 ends just before t1 at the largest size.
    t1 = t0 + 1 + (int32_t) (23791.5 * (double) rateFactor);
    h = (int32_t) (maxExcursionAt44k * rateFactor);
    lfo.init (1.0f, 1000.0f, WavetableLfo::sineTable(), 0.0f);
    attachBuffer (shared, bufferSize);

    // Ramps last 4 ms, which is 176 samples at 44100 Hz.
    setInterpLength ((uint64_t) ((double) sampleRate * 0.004));
    setControlBlockTime (0.001);
    useControlBlocks = true;
    // Needs t0, so it must come after the positions above are computed.
    setInputDelays();

    // A record that another one drives is initialised before its driver: scale before size,
    // feedbackGain before decay, lfoRate before modRate, lfoDepth before modDepth. Keep that
    // order, because the driver's callback writes into the driven record.
    FxParam::init (&scale, this, "scale", 0.5f, 1.5f, 1.0f, &HkPlate48::onScaleChanged, true);
    FxParam::init (&size, this, "size", 0.5f, 1.5f, 1.0f, &HkPlate48::onSizeChanged, true);
    FxParam::init (&feedbackGain, this, "feedbackGain", 0.0f, 0.999f, 0.7f, &HkPlate48::onFeedbackGainChanged, true);
    FxParam::init (&decay, this, "decay", 0.5f, 30.0f, 2.5f, &HkPlate48::onDecayChanged, true);
    FxParam::init (&lfoRate, this, "lfoRate", 0.0f, 10.0f, 1.0f, &HkPlate48::onLfoRateChanged, true);
    FxParam::init (&lfoDepth, this, "lfoDepth", 0.0f, 1.0f, sevenElevenths, &HkPlate48::onLfoDepthChanged, true);
    FxParam::init (&loFreq, this, "loFreq", 20.0f, 1000.0f, 200.0f, &HkPlate48::onDampingChanged, true);
    FxParam::init (&loScale, this, "loScale", 0.25f, 4.0f, 1.0f, &HkPlate48::onDampingChanged, true);
    FxParam::init (&midScale, this, "midScale", 0.25f, 4.0f, 1.0f, &HkPlate48::onDampingChanged, true);
    FxParam::init (&hiFreq, this, "hiFreq", 1000.0f, 20000.0f, 2000.0f, &HkPlate48::onDampingChanged, true);
    FxParam::init (&hiScale, this, "hiScale", 0.25f, 4.0f, 1.0f, &HkPlate48::onDampingChanged, true);
    FxParam::init (&diffusion, this, "diffusion", 0.0f, 1.0f, 0.5f, &HkPlate48::onDiffusionChanged, true);
    FxParam::init (&modRate, this, "modRate", 0.0f, 10.0f, 1.0f, &HkPlate48::onModRateChanged, true);
    FxParam::init (&modDepth, this, "modDepth", 0.0f, 1.0f, sevenElevenths, &HkPlate48::onModDepthChanged, true);

    reset();
    // Cleared last: until then onScaleChanged() leaves decay alone, since that record is
    // initialised after scale.
    constructing = false;
}

//==============================================================================
// Positions

void HkPlate48::setInputDelays()
{
    // Neighbouring positions bound one allpass each. With rateFactor 1 they are 0, 210, 369, 930
    // and 1341, so the four delays are 210, 159, 561 and 411 samples.
    inputPos[0] = 0;
    inputPos[1] = (int32_t) (210.0f * rateFactor);
    inputPos[2] = (int32_t) (369.0f * rateFactor);
    inputPos[3] = (int32_t) (930.0f * rateFactor);
    inputPos[4] = t0;
}

// Moves the front group to the current scale. It is meant to run between fadeFrontGroup() and
// restoreFrontGroup(), while the gains that read these positions are at zero.
void HkPlate48::setFrontDelays (Fx* owner)
{
    HkPlate48* self = plate (owner);
    const float x = self->scale.value * self->rateFactor;
    auto at = [x] (float c) { return (int32_t) (c * x); };
    const int32_t t0 = self->t0, t1 = self->t1;

    Branch& b1 = self->branches[0];
    Branch& b2 = self->branches[1];
    b1.in = t0;
    b2.in = t1;
    // Even at scale 0.5 with rateFactor 1, branch 1's first allpass ends 542 samples in, well past
    // the modulated write at offset 89.
    b1.ap1End = t0 + at (1084);
    b2.ap1End = t1 + at (1433);
    b1.modR = t0;
    b2.modR = t1;
    // The write lies h + 1 past the read base, so a whole offset of up to h keeps both samples of
    // the interpolated read at or before the write position.
    b1.modW = b1.modR + self->h + 1;
    b2.modW = b2.modR + self->h + 1;

    // Front taps in output order: +, +0.375, +, - (see run()).
    const int32_t left[4] { t1 + at (1827), t0 + at (1629), t1 + at (5840), t0 + at (4033) };
    // The right side takes its taps from the opposite branch to the left at each place, at other
    // distances, which makes the outputs differ although the tank is fed in mono.
    const int32_t right[4] { t0 + at (1607), t1 + at (1813), t0 + at (6458), t1 + at (4561) };
    for (int k = 0; k < 4; ++k)
    {
        self->frontTaps[0][k] = left[k];
        self->frontTaps[1][k] = right[k];
    }
}

// Moves the back group to the current scale. Its smallest distance is 7682 and the largest front
// tap is 6458, so at one common scale the two groups do not overlap.
void HkPlate48::setBackDelays (Fx* owner)
{
    HkPlate48* self = plate (owner);
    const float x = self->scale.value * self->rateFactor;
    auto at = [x] (float c) { return (int32_t) (c * x); };
    const int32_t t0 = self->t0, t1 = self->t1;

    Branch& b1 = self->branches[0];
    Branch& b2 = self->branches[1];
    b1.ap2S = t0 + at (7682);
    b2.ap2S = t1 + at (7682);
    b1.ap2E = t0 + at (10349);
    b2.ap2E = t1 + at (11618);
    b1.end = t0 + at (15861);
    b2.end = t1 + at (16305);

    // Back taps in output order: -, +, -, - (see run()).
    const int32_t left[4] { t1 + at (10517), t1 + at (14575), t0 + at (7959), t0 + at (11928) };
    const int32_t right[4] { t0 + at (9502), t0 + at (14310), t1 + at (8178), t1 + at (11797) };
    for (int k = 0; k < 4; ++k)
    {
        self->backTaps[0][k] = left[k];
        self->backTaps[1][k] = right[k];
    }
}

// Saves the targets rather than the current values, so a ramp still under way does not leave a
// half-way gain to be restored. With modWeight at 0 the modulated read no longer replaces the
// line's own samples.
void HkPlate48::fadeFrontGroup (Fx* owner)
{
    HkPlate48* self = plate (owner);
    self->savedF = self->gF.target;
    self->savedD1 = self->gD1.target;
    self->setTarget (&self->gF, 0.0f);
    self->setTarget (&self->gD1, 0.0f);
    self->setTarget (&self->modWeight, 0.0f);
    self->startInterp();
}

void HkPlate48::restoreFrontGroup (Fx* owner)
{
    HkPlate48* self = plate (owner);
    self->setTarget (&self->gF, self->savedF);
    self->setTarget (&self->gD1, self->savedD1);
    self->setTarget (&self->modWeight, 1.0f);
    self->startInterp();
}

// The loop gain fades too, because the branch ends move with this group and each branch reads the
// other's end through that gain.
void HkPlate48::fadeBackGroup (Fx* owner)
{
    HkPlate48* self = plate (owner);
    self->savedB = self->gB.target;
    self->savedD2 = self->gD2.target;
    self->savedLoop = self->loopGain.target;
    self->setTarget (&self->gB, 0.0f);
    self->setTarget (&self->gD2, 0.0f);
    self->setTarget (&self->loopGain, 0.0f);
    self->startInterp();
}

void HkPlate48::restoreBackGroup (Fx* owner)
{
    HkPlate48* self = plate (owner);
    self->setTarget (&self->gB, self->savedB);
    self->setTarget (&self->gD2, self->savedD2);
    self->setTarget (&self->loopGain, self->savedLoop);
    self->startInterp();
}

//==============================================================================
// Parameter callbacks

void HkPlate48::onScaleChanged (Fx* owner, FxParam* record)
{
    HkPlate48* self = plate (owner);
    // Growing moves the later positions first, shrinking the earlier ones, so a group never
    // moves onto positions the other group still uses.
    if (record->value > self->previousScale)
    {
        // From scale 1 to 1.5 with rateFactor 1, the front tap at 6458 goes to 9687, beyond the
        // old start of the second allpass at 7682. The back group therefore has to leave first.
        self->deferCallback (&HkPlate48::fadeBackGroup);
        self->deferCallback (&HkPlate48::setBackDelays);
        self->deferCallback (&HkPlate48::restoreBackGroup);
        self->deferCallback (&HkPlate48::fadeFrontGroup);
        self->deferCallback (&HkPlate48::setFrontDelays);
        self->deferCallback (&HkPlate48::restoreFrontGroup);
    }
    else
    {
        self->deferCallback (&HkPlate48::fadeFrontGroup);
        self->deferCallback (&HkPlate48::setFrontDelays);
        self->deferCallback (&HkPlate48::restoreFrontGroup);
        self->deferCallback (&HkPlate48::fadeBackGroup);
        self->deferCallback (&HkPlate48::setBackDelays);
        self->deferCallback (&HkPlate48::restoreBackGroup);
    }
    // The loop gain depends on decay divided by scale, so a new scale needs a new lookup even if
    // decay stays put.
    if (! self->constructing)
        onDecayChanged (owner, &self->decay);
    self->previousScale = record->value;
}

void HkPlate48::onSizeChanged (Fx* owner, FxParam* record)
{
    HkPlate48* self = plate (owner);
    followValue (owner, self->scale, self->getDelayScale (record->value), &onScaleChanged);
}

void HkPlate48::onFeedbackGainChanged (Fx* owner, FxParam* record)
{
    HkPlate48* self = plate (owner);
    self->setTarget (&self->loopGain, record->value);
    self->startInterp();
}

// Dividing by the scale turns the wanted decay into the one to look up for scale 1. For 2.5 s at
// scale 1.25 the table is read at 2.0 s: the longer loop makes fewer passes a second, so each pass
// must lose more.
void HkPlate48::onDecayChanged (Fx* owner, FxParam*)
{
    HkPlate48* self = plate (owner);
    // The table alone, without the 0.01 .. 0.99 limits of getLoopGain: a short decay stops
    // the recirculation entirely.
    followValue (owner, self->feedbackGain, self->decayTable.lookup (self->decay.value / self->scale.value),
                 &onFeedbackGainChanged);
    self->updateDamping();
}

void HkPlate48::onLfoRateChanged (Fx* owner, FxParam* record)
{
    plate (owner)->lfo.setRate (record->value);
}

void HkPlate48::onLfoDepthChanged (Fx* owner, FxParam* record)
{
    plate (owner)->setDepthTarget (record->value, maxExcursionAt44k);
}

// The four gains stay below 1 over the whole range, which keeps the allpasses stable. Diffusion
// 0.5 gives 0.75, 0.625, 0.7 and 0.5; diffusion 1 gives 0.9, 0.78125, 0.84 and 0.75.
void HkPlate48::onDiffusionChanged (Fx* owner, FxParam* record)
{
    HkPlate48* self = plate (owner);
    const double d = record->value;
    self->setTarget (&self->gI1, (float) ((0.4 * d + 0.8) * 0.75));
    self->setTarget (&self->gI2, (float) ((0.5 * d + 0.75) * 0.625));
    self->setTarget (&self->gD1, (float) ((0.4 * d + 0.8) * 0.7));
    self->setTarget (&self->gD2, (float) ((d + 0.5) * 0.5));
    self->startInterp();
}

void HkPlate48::onModRateChanged (Fx* owner, FxParam* record)
{
    followValue (owner, plate (owner)->lfoRate, record->value, &onLfoRateChanged);
}

void HkPlate48::onModDepthChanged (Fx* owner, FxParam* record)
{
    followValue (owner, plate (owner)->lfoDepth, record->value, &onLfoDepthChanged);
}

//==============================================================================
// Processing

void HkPlate48::updateModulation()
{
    // The depth is slewed and the LFO advanced before the offset is derived, so the offset
    // reflects both. run() holds it for all samples until the next call.
    slewDepth();
    lfo.tick();
    readOffset (lfo, modWhole, modFrac);
}

// Each sample goes through the input allpasses, then both branches, then the output taps. Larger
// positions hold older samples. The inputs of a sample are read before its outputs are written.
template <bool ramping>
void HkPlate48::run (float** in, float** out, uint64_t n)
{
    float* const b = buffer;
    if (b == nullptr)
    {
        // Without a buffer the output is silence and the index and ramps stay where they are.
        for (int ch = 0; ch < 2; ++ch)
            for (uint64_t j = 0; j < n; ++j)
                out[ch][j] = 0.0f;
        return;
    }
    const Branch& b1 = branches[0];
    const Branch& b2 = branches[1];
    for (uint64_t j = 0; j < n; ++j)
    {
        if (ramping)
            advanceInterpVars();
        b[pos (0)] = (float) ((double) (in[0][j] + in[1][j]) * 0.5);
        hkAllpassNeg (b, pos (inputPos[0]), pos (inputPos[1]), gI1.current);
        hkAllpassNeg (b, pos (inputPos[1]), pos (inputPos[2]), gI1.current);
        hkAllpassNeg (b, pos (inputPos[2]), pos (inputPos[3]), gI2.current);
        hkAllpassNeg (b, pos (inputPos[3]), pos (inputPos[4]), gI2.current);
        // Branch 1 starts at t0 and already holds the diffused input; branch 2 needs a copy. This
        // must precede the loop, which adds the feedback on top. Branch 1 ends before t1, so none
        // of its samples is lost.
        b[pos (t1)] = b[pos (t0)];

        const float g = loopGain.current;
        const float k = modWeight.current;
        int path = 0;
        for (const Branch* br : { &b1, &b2 })
        {
            const Branch& other = path == 0 ? b2 : b1;
            // path must keep step with the branch order, as it tells damp() which branch it is
            // serving.
            const float x = damp<true> (b[pos (other.end)] * g, path);
            b[pos (br->in)] += x;
            hkAllpass (b, pos (br->in), pos (br->ap1End), gD1.current);
            const float y = (1.0f - modFrac) * b[pos (br->modR + modWhole)] + modFrac * b[pos (br->modR + modWhole + 1)];
            const uint32_t w = pos (br->modW);
            // At weight 1 the ramped blend equals y, which is what the steady form writes
            // outright.
            b[w] = ramping ? k * y + (1.0f - k) * b[w] : y;
            hkAllpassNeg (b, pos (br->ap2S), pos (br->ap2E), gD2.current);
            ++path;
        }

        const float f = gF.current, fw = (float) (0.375 * (double) gF.current), bk = gB.current;
        float yl[2];
        for (int side = 0; side < 2; ++side)
        {
            const int32_t* ft = frontTaps[side];
            const int32_t* bt = backTaps[side];
            yl[side] = f * b[pos (ft[0])] + fw * b[pos (ft[1])] + f * b[pos (ft[2])] - bk * b[pos (bt[0])]
                       + bk * b[pos (bt[1])] - f * b[pos (ft[3])] - bk * b[pos (bt[2])] - bk * b[pos (bt[3])];
        }
        out[0][j] = yl[0];
        out[1][j] = yl[1];

        // Stepped after both branches, so the two damp() calls of one sample see the same
        // coefficients.
        if (ramping)
            advanceDampingCoeffs();
        // Must come last: the pos() calls of one sample have to refer to the same index.
        stepIndex();
    }
}

void HkPlate48::processInterp (float** in, float** out, uint64_t n)
{
    run<true> (in, out, n);
}

void HkPlate48::processSteady (float** in, float** out, uint64_t n)
{
    run<false> (in, out, n);
}
