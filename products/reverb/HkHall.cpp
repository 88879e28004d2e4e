/*
 * Implements the hall's control and audio sides over one buffer that both delay paths share.
 * Parameter callbacks set targets for ramped gains. Size, decay, modulation rate and modulation
 * depth act through derived records, so one change can run a second callback. A new scale queues
 * three steps that must stay in order: fade out, move the positions, fade in. In audio,
 * updateModulation() leaves two read offsets that run() uses for its whole call, and run() exists
 * twice, one form advancing the ramps on each sample and one holding every gain fixed.
 */
#include "HkHall.h"

#include "HkAllpass.h"

#include <cmath>
#include <initializer_list>

namespace
{
constexpr float maxExcursionAt44k = 44.0f; // samples of modulation headroom at 44100 Hz (1 ms)

// The cast is unchecked, so these callbacks may only be given an owner that is a HkHall48 or
// derives from it, as HkHall192 does.
HkHall48* hall (Fx* owner)
{
    return static_cast<HkHall48*> (owner);
}
} // namespace

HkHall48::HkHall48 (float rate, float* shared) : HkHall48 (rate, shared, "HkHall48", hkBufferSize48)
{
}

HkHall192::HkHall192 (float rate, float* shared) : HkHall48 (rate, shared, "HkHall192", hkBufferSize192)
{
}

HkHall48::HkHall48 (float rate, float* shared, const char* fxName, int32_t bufferSize)
    : HkLateClassFx (rate, fxName, 19, hallDecayTable)
{
    // 16999.5 lies just above 1.5 x 11332, so path A never reaches path B at the largest size.
    e = 1 + (int32_t) (16999.5 * (double) rateFactor);
    h = (int32_t) (maxExcursionAt44k * rateFactor);
    initLfo (o1, WavetableLfo::sineTable());
    initLfo (o2, WavetableLfo::cosineTable());
    attachBuffer (shared, bufferSize);
    // Comes last because construct() registers the callbacks that lead to setDelays() and
    // computeTaps(): both build on e, and setDelays() also needs h.
    construct();
}

void HkHall48::construct()
{
    // Ramps last 20 ms, which is 960 samples at 48 kHz.
    setInterpLength ((uint64_t) ((double) sampleRate * 0.02));
    setControlBlockTime (0.001);
    useControlBlocks = true;

    // scale, feedbackGain, lfoRate and lfoDepth are derived records: size, decay, modRate and
    // modDepth write them from their own callbacks. A value set directly on a derived record lasts
    // until its source changes again.
    FxParam::init (&size, this, "size", 0.5f, 1.5f, 1.0f, &HkHall48::onSizeChanged, true);
    FxParam::init (&scale, this, "scale", 0.5f, 1.5f, 1.0f, &HkHall48::onScaleChanged, true);
    FxParam::init (&feedbackGain, this, "feedbackGain", 0.0f, 1.0f, 0.5f, &HkHall48::onFeedbackGainChanged, true);
    FxParam::init (&lfoRate, this, "lfoRate", 0.0f, 10.0f, 1.0f, &HkHall48::onLfoRateChanged, true);
    FxParam::init (&lfoDepth, this, "lfoDepth", 0.0f, 1.0f, 0.2f, &HkHall48::onLfoDepthChanged, true);
    FxParam::init (&decay, this, "decay", 0.5f, 60.0f, 2.5f, &HkHall48::onDecayChanged, true);
    FxParam::init (&diffusion, this, "diffusion", 0.0f, 1.0f, 0.5f, &HkHall48::onDiffusionChanged, true);
    FxParam::init (&modRate, this, "modRate", 0.0f, 10.0f, 1.0f, &HkHall48::onModRateChanged, true);
    FxParam::init (&modDepth, this, "modDepth", 0.0f, 1.0f, 0.2f, &HkHall48::onModDepthChanged, true);
    FxParam::init (&loFreq, this, "loFreq", 20.0f, 1000.0f, 200.0f, &HkHall48::onDampingChanged, true);
    FxParam::init (&loScale, this, "loScale", 0.25f, 4.0f, 1.0f, &HkHall48::onDampingChanged, true);
    FxParam::init (&midScale, this, "midScale", 0.25f, 4.0f, 1.0f, &HkHall48::onDampingChanged, true);
    FxParam::init (&hiFreq, this, "hiFreq", 1000.0f, 20000.0f, 2000.0f, &HkHall48::onDampingChanged, true);
    FxParam::init (&hiScale, this, "hiScale", 0.25f, 4.0f, 1.0f, &HkHall48::onDampingChanged, true);

    reset();
    // Until this point onScaleChanged() leaves the loop gain alone, because scale is registered
    // before decay has received its default.
    constructing = false;
}

//==============================================================================
// Positions

void HkHall48::setDelays (Fx* owner)
{
    HkHall48* self = hall (owner);
    // Each position is truncated on its own after scaling. With scale 0.5 and rateFactor 1, 1645
    // becomes 822.
    const float x = self->scale.value * self->rateFactor;
    auto at = [x] (float c) { return (int32_t) (c * x); };
    const int32_t e = self->e, h = self->h;

    Path& a = self->paths[0];
    a.in = 0;
    a.ap1End = at (245);
    a.ap2End = at (642);
    a.nS = at (1645);
    a.nM = at (4157);
    a.nE = at (4834);
    a.dnS = at (6289);
    a.dnM2 = at (8632);
    a.dnM1 = at (9464);
    a.dnE = at (11332);
    // Both modulated sections lie inside the innermost delay of their nested allpass, just behind
    // the cell the allpass writes at nS or dnS. With scale and rateFactor at 1, the first runs
    // from 1648 to 1693, well short of nM at 4157.
    a.mod1R = 3 + at (1645);
    a.mod2R = 3 + at (6289);
    a.end = at (11332);

    Path& b = self->paths[1];
    b.in = e;
    b.ap1End = e + at (286);
    b.ap2End = e + at (759);
    b.nS = e + at (1650);
    b.nM = e + at (4063);
    b.nE = e + at (5051);
    b.dnS = e + at (6279);
    b.dnM2 = e + at (8339);
    b.dnM1 = e + at (9313);
    b.dnE = e + at (11105);
    b.mod1R = e + at (1650) + 3;
    b.mod2R = e + at (6279) + 3;
    b.end = e + at (12870);

    for (Path* p : { &a, &b })
    {
        // W lies h + 1 past R, so an interpolated read at whole offset h takes its second sample
        // from W itself and not from beyond it.
        p->mod1W = p->mod1R + h + 1;
        p->mod2W = p->mod2R + h + 1;
    }
}

// Entry k of both sides shares the gain c[k], so the order of each list matters. Every side takes
// four taps from one path and its fifth from the other: the right mostly from A, the left mostly
// from B.
void HkHall48::computeTaps()
{
    const float x = scale.value * rateFactor;
    auto at = [x] (float c) { return (int32_t) (c * x); };
    const int32_t right[5] { at (814), at (3142), at (5271), at (11332), e + at (5474) };
    const int32_t left[5] { e + at (776), e + at (3259), e + at (5065), e + at (11232), at (4848) };
    for (int k = 0; k < 5; ++k)
    {
        taps[0][k] = left[k];
        taps[1][k] = right[k];
    }
}

//==============================================================================
// Size change: fade the loop and the taps, move, fade back in.

void HkHall48::beginSizeChange (Fx* owner)
{
    HkHall48* self = hall (owner);
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 5; ++k)
            self->oldTaps[side][k] = self->taps[side][k];
    for (int k = 0; k < 5; ++k)
    {
        // The old taps start from the gain heard at this moment, not from its target, so a size
        // change that arrives during a ramp does not jump.
        self->d[k].target = self->d[k].current = self->c[k].current;
        self->setTarget (&self->d[k], 0.0f);
    }

    // Targets are saved, not current values, so that endSizeChange() restores the settings asked
    // for even if a ramp was still under way. Each must be read before setTarget() replaces it
    // with 0. An allpass whose gain reaches 0 acts as a plain delay.
    self->savedC[3] = self->c[3].target;
    self->savedN2o = self->gN2o.target;
    self->savedN2m = self->gN2m.target;
    self->savedN2i = self->gN2i.target;
    self->savedLoop = self->loopGain.target;
    for (InterpVar* v : { &self->gN2o, &self->gN2m, &self->gN2i, &self->loopGain, &self->modWeight })
        self->setTarget (v, 0.0f);
    self->savedC[2] = self->c[2].target;
    self->savedC[4] = self->c[4].target;
    self->savedN1o = self->gN1o.target;
    self->savedN1i = self->gN1i.target;
    self->setTarget (&self->gN1o, 0.0f);
    self->setTarget (&self->gN1i, 0.0f);
    self->savedC[0] = self->c[0].target;
    self->savedA1 = self->gA1.target;
    self->savedA2 = self->gA2.target;
    self->savedC[1] = self->c[1].target;
    self->setTarget (&self->gA1, 0.0f);
    self->setTarget (&self->gA2, 0.0f);

    // The new taps enter from silence while the old ones leave: for k = 0, c goes from 0 to 0.875
    // as d goes from 0.875 to 0. The saved targets are needed here because the snap to 0 erases
    // them.
    for (int k : { 3, 2, 4, 0, 1 })
    {
        self->c[k].target = self->c[k].current = 0.0f;
        self->setTarget (&self->c[k], self->savedC[k]);
    }

    // Must follow the copy into oldTaps. The output taps move here, under their cross-fade, while
    // the loop's own positions wait for setDelays().
    self->computeTaps();
    self->startInterp();
}

// The tap gains are missing here on purpose: beginSizeChange() has already sent c back to its
// saved targets and d to 0.
void HkHall48::endSizeChange (Fx* owner)
{
    HkHall48* self = hall (owner);
    self->setTarget (&self->gN2o, self->savedN2o);
    self->setTarget (&self->gN2m, self->savedN2m);
    self->setTarget (&self->gN2i, self->savedN2i);
    self->setTarget (&self->loopGain, self->savedLoop);
    self->setTarget (&self->modWeight, 1.0f);
    self->setTarget (&self->gN1o, self->savedN1o);
    self->setTarget (&self->gN1i, self->savedN1i);
    self->setTarget (&self->gA1, self->savedA1);
    self->setTarget (&self->gA2, self->savedA2);
    self->startInterp();
}

//==============================================================================
// Parameter callbacks

void HkHall48::onSizeChanged (Fx* owner, FxParam* record)
{
    HkHall48* self = hall (owner);
    self->scale.setPending (self->getDelayScale (record->value));
}

void HkHall48::onScaleChanged (Fx* owner, FxParam*)
{
    HkHall48* self = hall (owner);
    // The queue order is the rule: setDelays() moves positions abruptly, so it has to fall between
    // the fade-out and the restore.
    self->deferCallback (&HkHall48::beginSizeChange);
    self->deferCallback (&HkHall48::setDelays);
    self->deferCallback (&HkHall48::endSizeChange);
    // The loop gain is computed from decay and scale together, so a new size needs a new gain to
    // go with the same decay setting.
    if (! self->constructing)
        onDecayChanged (owner, &self->decay);
}

void HkHall48::onFeedbackGainChanged (Fx* owner, FxParam* record)
{
    HkHall48* self = hall (owner);
    self->setTarget (&self->loopGain, record->value);
    self->startInterp();
}

void HkHall48::onLfoRateChanged (Fx* owner, FxParam* record)
{
    HkHall48* self = hall (owner);
    self->o1.setRate (record->value);
    self->o2.setRate (record->value);
}

void HkHall48::onLfoDepthChanged (Fx* owner, FxParam* record)
{
    // The same constant sizes the headroom h, so raising it widens the modulation and the space
    // reserved for it together.
    hall (owner)->setDepthTarget (record->value, maxExcursionAt44k);
}

void HkHall48::onDecayChanged (Fx* owner, FxParam*)
{
    HkHall48* self = hall (owner);
    followValue (owner, self->feedbackGain, self->getLoopGain (self->decay.value, self->scale.value),
                 &onFeedbackGainChanged);
    self->updateDamping();
}

void HkHall48::onDiffusionChanged (Fx* owner, FxParam* record)
{
    HkHall48* self = hall (owner);
    const double d = record->value;
    self->setTarget (&self->gA1, (float) ((d + 0.5) * 0.375));
    self->setTarget (&self->gA2, (float) ((d + 0.5) * 0.3125));
    self->setTarget (&self->gN1o, (float) ((0.5 * d + 0.75) * 0.6));
    self->setTarget (&self->gN1i, (float) ((d + 0.5) * 0.375));
    self->setTarget (&self->gN2o, (float) ((0.5 * d + 0.75) * 0.6));
    self->setTarget (&self->gN2m, (float) ((d + 0.5) * 0.375));
    self->setTarget (&self->gN2i, (float) ((d + 0.5) * 0.375));
    self->startInterp();
}

void HkHall48::onModRateChanged (Fx* owner, FxParam* record)
{
    followValue (owner, hall (owner)->lfoRate, record->value, &onLfoRateChanged);
}

void HkHall48::onModDepthChanged (Fx* owner, FxParam* record)
{
    followValue (owner, hall (owner)->lfoDepth, record->value, &onLfoDepthChanged);
}

//==============================================================================
// Processing

void HkHall48::updateModulation()
{
    slewDepth();
    o1.tick();
    o2.tick();
    readOffset (o1, n1, f1);
    readOffset (o2, n2, f2);
}

// The braces fill Gains by position, so this list must keep the order in which the struct declares
// its fields.
HkHall48::Gains HkHall48::currentGains() const
{
    Gains g { loopGain.current, modWeight.current, gA1.current, gA2.current, gN1o.current, gN1i.current,
              gN2o.current, gN2m.current, gN2i.current, {}, {} };
    for (int t = 0; t < 5; ++t)
    {
        g.c[t] = c[t].current;
        g.d[t] = d[t].current;
    }
    return g;
}

// Advances one path by one sample, working in place in the buffer. x is the sample entering the
// path; na and fa are the whole and fractional read offset of the first modulated section, nb and
// fb of the second.
template <bool ramping>
void HkHall48::runPath (const Path& p, const Gains& g, float x, int32_t na, float fa, int32_t nb, float fb)
{
    float* const b = buffer;
    b[pos (p.in)] = x;
    hkAllpass (b, pos (p.in), pos (p.ap1End), g.a1);
    hkAllpass (b, pos (p.ap1End), pos (p.ap2End), g.a2);

    // Nested allpass: the outer spans nS..nE and holds the inner (nS..nM) and a plain delay.
    {
        const uint32_t s = pos (p.nS), m = pos (p.nM), e1 = pos (p.nE);
        // The end cell is read and replaced first, then its result feeds the inner stage, whose
        // output goes back to the start cell. With gains 0.6 and 0.375, empty delays and v = 1: w
        // = -0.6, u = 0.64, q = -0.24, and b[s] becomes 0.55.
        const float v = b[s];
        const float w = b[e1] - g.n1o * v;
        b[e1] = w;
        const float u = v + g.n1o * w;
        const float q = b[m] - g.n1i * u;
        b[m] = q;
        b[s] = u + g.n1i * q;
    }
    // Doubly nested allpass.
    {
        const uint32_t s = pos (p.dnS), m2 = pos (p.dnM2), m1 = pos (p.dnM1), e1 = pos (p.dnE);
        // Same scheme with one more level, worked from the outside in: dnE, then dnM1, then dnM2.
        // Each level takes the sum left by the one before, so the three cannot be reordered.
        const float v = b[s];
        const float w = b[e1] - g.n2o * v;
        b[e1] = w;
        const float u = v + g.n2o * w;
        const float pm = b[m1] - g.n2m * u;
        b[m1] = pm;
        const float u2 = u + g.n2m * pm;
        const float q = b[m2] - g.n2i * u2;
        b[m2] = q;
        b[s] = u2 + g.n2i * q;
    }
    // Modulated sections: the line continuing from W skips a varying stretch.
    auto modulate = [&] (int32_t r, int32_t w, int32_t n, float f) {
        // With h = 44, n = 10 and f = 0.25, the value is read 10.25 past R and written 45 past it,
        // which shortens the delay by 34.75 samples.
        const float y = (1.0f - f) * b[pos (r + n)] + f * b[pos (r + n + 1)];
        const uint32_t wi = pos (w);
        // At weight 0 the line passes through unmodulated, which is how a size change takes the
        // modulation out. The steady form ignores the weight and so relies on it resting at 1.
        b[wi] = ramping ? g.k * y + (1.0f - g.k) * b[wi] : y;
    };
    modulate (p.mod1R, p.mod1W, na, fa);
    modulate (p.mod2R, p.mod2W, nb, fb);
}

template <bool ramping>
void HkHall48::run (float** in, float** out, uint64_t n)
{
    float* const b = buffer;
    // Without a buffer the hall outputs silence and leaves its state untouched.
    if (b == nullptr)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (uint64_t j = 0; j < n; ++j)
                out[ch][j] = 0.0f;
        return;
    }
    const Path pa = paths[0];
    const Path pb = paths[1];
    const int32_t oscWhole1 = n1, oscWhole2 = n2;
    const float oscFrac1 = f1, oscFrac2 = f2;
    Gains g = currentGains();
    for (uint64_t j = 0; j < n; ++j)
    {
        if (ramping)
        {
            advanceInterpVars();
            g = currentGains();
        }
        // Both inputs are read before either output is written, so the outputs may be the same
        // arrays as the inputs.
        const float inL = in[0][j], inR = in[1][j];

        // Path A has to run first. Its end is the same cell as dnE, which its doubly nested
        // allpass rewrites in this very sample, and path B must take that new value. Path B's end
        // lies beyond its own dnE, where none of its stages write. The oscillators swap places
        // between the paths, so matching sections move on different waves.
        runPath<ramping> (pa, g, damp<false> (b[pos (pb.end)] * g.loop, 0) + inR, oscWhole2, oscFrac2, oscWhole1, oscFrac1);
        runPath<ramping> (pb, g, damp<false> (b[pos (pa.end)] * g.loop, 1) + inL, oscWhole1, oscFrac1, oscWhole2, oscFrac2);

        float yl = 0.0f, yr = 0.0f;
        for (int t = 0; t < 5; ++t)
        {
            yl += g.c[t] * b[pos (taps[0][t])];
            yr += g.c[t] * b[pos (taps[1][t])];
        }
        // The old taps count only while ramping; the steady form drops them, relying on d having
        // reached 0.
        if (ramping)
            for (int t = 0; t < 5; ++t)
            {
                yl += g.d[t] * b[pos (oldTaps[0][t])];
                yr += g.d[t] * b[pos (oldTaps[1][t])];
            }
        out[0][j] = yl;
        out[1][j] = yr;

        if (ramping)
            advanceDampingCoeffs();
        // Comes after every read and write of the sample, since all positions above are relative
        // to the same index.
        stepIndex();
    }
}

void HkHall48::processInterp (float** in, float** out, uint64_t n)
{
    run<true> (in, out, n);
}

void HkHall48::processSteady (float** in, float** out, uint64_t n)
{
    run<false> (in, out, n);
}
