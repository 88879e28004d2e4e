/*
 * Computes a stereo reverberation with a tank of two halves, each feeding the other, all held in
 * one circular buffer. Nodes and taps are offsets from a base that moves down one slot per frame,
 * so the difference between two offsets is a delay in samples. Each frame sends the inputs through
 * predelay and filters into the halves, then sums five taps per output. Parameter callbacks set
 * targets that ramp, while changes that move taps are queued as three steps: fade down, move, fade
 * back. The regions must be laid out before any tap is computed.
 */
#include "LargeHall.h"

#include "BiquadDesign.h"
#include "KvAlloc.h"
#include "NhmFilter.h"

#include <cmath>
#include <cstring>

namespace
{
// The cast is unchecked, so the static callbacks below may only be registered on a LargeHall.
LargeHall* self (Fx* fx)
{
    return static_cast<LargeHall*> (fx);
}

// Delay lengths (samples at 44.1 kHz and scale 1) of the tank nodes, per half.
constexpr int32_t half1Nodes[] = { 245, 642, 1645, 4157, 4834, 6289, 8602, 9464, 11332 };
// Both lists are copied into consecutive nodes starting at nodeAp1End, so their order must follow
// the node numbering.
constexpr int32_t half2Nodes[] = { 286, 759, 1650, 4063, 5051, 6279, 8309, 9313, 11105 };
// Each output reads four taps from the half its own input feeds and the fifth from the other half,
// which spreads the sound across both sides.
constexpr int32_t rightTaps[] = { 659, 3142, 5271, 11332, 5474 }; // the last one in half 2
constexpr int32_t leftTaps[] = { 776, 3259, 5065, 11232, 4848 };  // the last one in half 1
// Shared by both outputs and matched by position, so the tap from the opposite half gets the last
// weight, -0.375.
constexpr float tapWeights[5] = { 0.875f, -0.375f, 0.156f, 0.156f, -0.375f };

// Pairs of reverb time in seconds, at scale 1, and the feedback gain that gives it. Both columns
// ascend.
const LinearTable::Breakpoint reverbTimePoints[] = {
    { 1.08f, 0.0f }, { 1.29f, 0.1f }, { 1.67f, 0.2f }, { 2.19f, 0.3f }, { 2.48f, 0.4f }, { 3.13f, 0.5f },
    { 4.29f, 0.6f }, { 5.91f, 0.7f }, { 7.0f, 0.8f },  { 13.0f, 0.85f }, { 21.0f, 0.9f }, { 25.0f, 0.92f },
    { 33.0f, 0.94f }, { 49.0f, 0.96f }, { 60.0f, 0.97f }, { 82.0f, 0.98f }, { 180.0f, 0.99f },
};

// Indices into weights: five output tap weights, then the allpass coefficients of the two input
// stages, the nested pair and the triple nest. The constructor fills the last seven in one loop,
// so kI1 to kD3 must stay adjacent and in this order.
enum WeightIndex
{
    w0 = 0, w1, w2, w3, w4, kI1, kI2, kN1, kN2, kD1, kD2, kD3
};

// Slots of savedTargets.
enum Saved
{
    // The input gain has a slot of its own, used only by a predelay change, so a scale change
    // queued around the same time does not overwrite it.
    savedW3 = 0, savedKD1, savedKD2, savedKD3, savedFeedback, savedW2, savedW4, savedKN1, savedKN2, savedW0,
    savedKI1, savedKI2, savedW1, savedInputGain
};
} // namespace

const LinearTable& LargeHall::reverbTimeTable()
{
    // Built on first use and then shared by all instances; the count must match the list.
    static const LinearTable table { reverbTimePoints, 17 };
    return table;
}

LargeHall::LargeHall (float rate) : InterpTabFx (rate, 2, 2, "LargeHall", 27)
{
    // The delay lengths are written for 44.1 kHz and stretched by this ratio, about 1.088 at 48
    // kHz. updateRegions reads it, so it is set first.
    rateRatio = rate / 44100.0f;
    updateRegions();
    base = 0;

    // One oscillator reads a sine and the other a cosine, so the two halves are modulated a
    // quarter cycle apart.
    lfo1.init (0.125f, 350.0f, WavetableLfo::sineTable(), 0.0f);
    lfo2.init (0.125f, 350.0f, WavetableLfo::cosineTable(), 0.0f);
    // The depth is in whole samples, 112 at 44.1 kHz and 121 at 48 kHz. updateMods and
    // computeTankTaps both depend on it.
    modDepth = (int32_t) (rateRatio * 112.0f);
    updateMods();

    FxParam::init (&bypass, this, "bypass", 0.0f, 1.0f, 0.0f, onBypassOrMix, false);
    FxParam::init (&fxMix, this, "fxMix", 0.0f, 1.0f, 0.5f, onBypassOrMix, true);
    FxParam::init (&gain, this, "gain", -12.0f, 12.0f, 0.0f, onGain, true);
    FxParam::init (&predelay, this, "predelay", 0.0f, 0.25f, 0.0f, onPredelay, true);
    FxParam::init (&scale, this, "scale", 0.5f, 1.5f, 1.0f, onScale, false);
    FxParam::init (&scaleCtl, this, "scaleCtl", 0.0f, 1.0f, 0.5f, onScaleCtl, false);
    FxParam::init (&dampingFreq, this, "dampingFreq", 20.0f, 20000.0f, 4200.0f, onDampingFreq, true);
    FxParam::init (&bandwidthFreq, this, "bandwidthFreq", 20.0f, 20000.0f, 6700.0f, onBandwidthFreq, true);
    FxParam::init (&feedbackGain, this, "feedbackGain", 0.0f, 0.999f, 0.7f, onFeedbackGain, true);
    FxParam::init (&lfoRate, this, "lfoRate", 0.0f, 1.0f, 0.125f, onLfoRate, true);
    FxParam::init (&inputGain_, this, "inputGain", 0.0f, 10.0f, 1.0f, onInputGain, true);
    FxParam::init (&lsFreq, this, "lsFreq", 20.0f, 20000.0f, 250.0f, onLowShelf, false);
    FxParam::init (&lsHeight, this, "lsHeight", -20.0f, 20.0f, 0.0f, onLowShelf, false);
    FxParam::init (&lfRTScale, this, "lfRTScale", 0.25f, 4.0f, 1.0f, onLfRTScale, false);
    FxParam::init (&reverbTime, this, "reverbTime", 0.5f, 60.0f, 2.5f, onReverbTime, true);
    FxParam::init (&diffusion, this, "diffusion", 0.0f, 1.0f, 0.5f, onDiffusion, true);
    // Queues the placement of the taps and derives feedback and low shelf from the reverb time. It
    // reads several parameters, so it has to follow all the init calls.
    onScale (this, &scale);

    // May fail; run then passes only the dry share, and resetState skips the clearing.
    buffer = kvAllocArray<float> ((size_t) bufferLength);
    base = 0;
    InterpFx::reset();
    // Ramps last 30 ms, which is 1440 frames at 48 kHz.
    setInterpLength ((uint64_t) (rate * 0.03f));
    // onLfRTScale designs the shelf only when its height changes, and at the defaults the height
    // stays 0, so the first design is requested here.
    onLowShelf (this, &lsFreq);

    // Setting target and current together starts each value in place, without a ramp.
    for (int i = 0; i < 5; ++i)
        weights[i].target = weights[i].current = tapWeights[i];
    // The same values onDiffusion gives at its default of 0.5: 0.375 and 0.3125 for the input
    // stages, 0.5 for the outer coefficients and 0.25 for the inner ones.
    const float allpass[] = { 0.375f, 0.3125f, 0.5f, 0.25f, 0.5f, 0.25f, 0.25f };
    for (int i = 0; i < 7; ++i)
        weights[kI1 + i].target = weights[kI1 + i].current = allpass[i];
    modAmount.target = modAmount.current = 1.0f;
    // A tiny offset fed into the input filters, which keeps their states out of the slow denormal
    // range during silence. advanceControlBlock flips its sign so that it does not build up as a
    // constant.
    epsilon = 1e-10f;
}

LargeHall::~LargeHall()
{
    kvFree (buffer);
}

//==============================================================================
// Geometry

void LargeHall::updateRegions()
{
    // Gives about 350 control blocks a second, the figure also passed to both oscillators: at 48
    // kHz the length is 137 frames. The lower bound of 1 avoids an empty block.
    const double blockLength = (double) (sampleRate * 0.0028571428f);
    setControlBlockLength (blockLength >= 1.0 ? (uint64_t) blockLength : 1);
    useControlBlocks = true;
    // Half 1 takes offsets from 0, half 2 from e1, and the predelay lines share what lies from e2
    // up. The sizes cover the longest tap at the largest scale: 1.5 * 11332 = 16998 in half 1 and
    // 1.5 * 12870 = 19305 in half 2. At 44.1 kHz e1 is 17000 and e2 is 36306. Raising the maximum
    // of scale or a node length means raising these too.
    e1 = 1 + (int32_t) (16999.5 * (double) rateRatio);
    e2 = e1 + 1 + (int32_t) (19305.0 * (double) rateRatio);
    predelayLength = (bufferLength - 2 - e2) / 2;
}

float LargeHall::scaleX() const
{
    return scale.value * rateRatio;
}

// Entries 0 to 4 serve the right output and 5 to 9 the left. At 44.1 kHz and scale 1 the right
// ones are 659, 3142, 5271, 11332 and 17000 + 5474 = 22474.
void LargeHall::computeOutputTaps()
{
    const float x = scaleX();
    auto t = [x] (int32_t k) { return (int32_t) (x * (float) k); };
    for (int i = 0; i < 5; ++i)
    {
        outTaps[i] = i < 4 ? t (rightTaps[i]) : e1 + t (rightTaps[i]);
        outTaps[5 + i] = i < 4 ? e1 + t (leftTaps[i]) : t (leftTaps[i]);
    }
}

void LargeHall::computeTankTaps()
{
    const float x = scaleX();
    auto t = [x] (int32_t k) { return (int32_t) (x * (float) k); };
    for (int half = 0; half < 2; ++half)
    {
        int32_t* node = tank + half * nodesPerHalf;
        const int32_t offset = half == 0 ? 0 : e1;
        const int32_t* lengths = half == 0 ? half1Nodes : half2Nodes;
        node[nodeInput] = offset;
        for (int i = 0; i < 9; ++i)
            node[nodeAp1End + i] = offset + t (lengths[i]);
        // The modulated read starts three slots past nodeDoubleIn, and its result is written
        // modDepth + 1 slots further on. At a depth of 112 and an oscillator output of 1, the
        // second of the two interpolated reads lands on offset 113, the write slot itself, and not
        // beyond it.
        node[nodeModStart] = node[nodeDoubleIn] + 3;
        node[nodeModWrite] = node[nodeModStart] + modDepth + 1;
    }
    // Where each half picks up the other's end. The two distances differ, so the halves do not
    // repeat in step.
    tank[nodeFeedbackFromHalf1] = t (11332);
    tank[nodeFeedbackFromHalf2] = e1 + t (12870);
}

void LargeHall::computePredelayTaps()
{
    // The read slot lies d samples behind the write slot, for example 4800 for 0.1 s at 48 kHz.
    // The two lines sit at the top of the buffer without overlapping: the second ends on the last
    // slot, the first just below the second's start.
    const auto d = (int32_t) (predelay.value * sampleRate);
    predelayOffsets[2] = bufferLength - 1 - predelayLength;     // PD2w
    predelayOffsets[3] = predelayOffsets[2] + d;                 // PD2r
    predelayOffsets[0] = bufferLength - 2 - 2 * predelayLength; // PD1w
    predelayOffsets[1] = predelayOffsets[0] + d;                 // PD1r
}

void LargeHall::updateMods()
{
    for (auto [lfo, mod] : { std::make_pair (&lfo1, &mod1), std::make_pair (&lfo2, &mod2) })
    {
        // Splits the modulation into a whole offset and a fraction for linear interpolation. With
        // a depth of 112 and an output of 0.3, m is 33.6: offset 33 gets weight 0.4 and offset 34
        // gets 0.6.
        const float m = (float) modDepth * lfo->getOutput();
        const auto whole = (int32_t) m;
        mod->frac = m - (float) whole;
        mod->oneMinusFrac = 1.0f - mod->frac;
        mod->m = whole;
        mod->m1 = whole + 1;
    }
}

// The modulated offsets are renewed once per control block and stay fixed for the frames inside
// it.
void LargeHall::advanceControlBlock()
{
    lfo1.tick();
    lfo2.tick();
    updateMods();
    epsilon = -epsilon;
}

void LargeHall::resetState()
{
    if (buffer != nullptr)
        std::memset (buffer, 0, sizeof (float) * (size_t) bufferLength);
    // The filter memories live outside the buffer and must be cleared with it, or a remnant of the
    // old sound would enter the empty tank.
    i1 = d1 = i2 = d2 = s1 = s2 = 0.0f;
    // The tank starts where a new one does: the same write position, modulation phases and
    // dither sign, so a render after a host's stop and start is the render of a fresh instance
    // (a steady tone's level in the tank depends on the modulation's phase).
    base = 0;
    lfo1.setPhase (0.0f);
    lfo2.setPhase (0.0f);
    updateMods();
    epsilon = 1e-10f;
}

//==============================================================================
// Processing

template <bool ramping>
void LargeHall::run (float** in, float** out, uint64_t n)
{
    const float* inL = in[0];
    const float* inR = in[1];
    float* outL = out[0];
    float* outR = out[1];
    // Tested once per call, ahead of the loop that uses the buffer in every frame.
    if (buffer == nullptr)
    {
        // No tank without its memory: the dry share only.
        for (uint64_t i = 0; i < n; ++i)
        {
            const float l = inL[i], r = inR[i];
            outL[i] = outputGain.current * (1.0f - mix.current) * l;
            outR[i] = outputGain.current * (1.0f - mix.current) * r;
        }
        return;
    }

    const int32_t* h1 = tank;
    const int32_t* h2 = tank + nodesPerHalf;
    for (uint64_t i = 0; i < n; ++i)
    {
        // Variables advance once per frame, before any is read, so both halves and the output use
        // the same set. The flag is a template argument, so the steady form carries no cost for
        // ramps.
        if (ramping)
            advanceInterpVars();
        // Copied before the outputs are written, so the dry share stays right even when input and
        // output are the same memory.
        const float L = inL[i], R = inR[i];
        const float pD = damping.current, pB = bandwidth.current, gFb = feedback.current, gIn = inputGain.current;
        const float a1 = shelfA1.current, b0 = shelfB0.current, b1 = shelfB1.current;
        const float ki1 = weights[kI1].current, ki2 = weights[kI2].current, kn1 = weights[kN1].current,
                    kn2 = weights[kN2].current, kd1 = weights[kD1].current, kd2 = weights[kD2].current,
                    kd3 = weights[kD3].current;

        // Half 1, fed by the right input and by half 2's end.
        {
            // Half 2 has not run yet in this frame, so this is what it left earlier. The low shelf
            // keeps one state: b1 scales the new state and b0 the previous one.
            const float w = gFb * at (tank[nodeFeedbackFromHalf2]) - a1 * s1;
            const float y = b1 * w + b0 * s1;
            s1 = w;
            // One-pole low-pass with unity gain for steady signals, since its two factors add up
            // to 1; a pole of 0 lets everything through.
            d1 = (1.0f - pD) * y + pD * d1;
            // Written before the read below: at zero predelay both offsets are the same slot, and
            // reading first would return an old sample.
            at (predelayOffsets[2]) = R;
            // The gain is applied after the predelay read, which lets a predelay change hide the
            // jump of the read slot by ramping the gain to 0.
            i1 = (1.0f - pB) * gIn * at (predelayOffsets[3]) + epsilon + pB * i1;
            at (h1[nodeInput]) = d1 + i1;

            const float x = at (h1[nodeInput]);
            // Two allpass stages in place. Each output is the delayed value minus k times the
            // input, and the input plus k times that output goes into the delay. nodeAp1End is
            // both the end of the first delay and the start of the second, so it is read before it
            // is overwritten.
            const float a = at (h1[nodeAp1End]) - ki1 * x;
            at (h1[nodeInput]) = x + ki1 * a;
            const float b = at (h1[nodeAp2End]) - ki2 * a;
            at (h1[nodeAp1End]) = a + ki2 * b;
            at (h1[nodeAp2End]) = b;

            // An allpass inside another: the outer stage's output is stored at its end, and its
            // inner sum becomes the input of the second stage, whose result goes back to
            // nodeNestedIn.
            float u = at (h1[nodeNestedIn]);
            float v = at (h1[nodeNestedOuter]) - kn1 * u;
            at (h1[nodeNestedOuter]) = v;
            u = u + kn1 * v;
            const float q = at (h1[nodeNestedInner]) - kn2 * u;
            at (h1[nodeNestedInner]) = q;
            at (h1[nodeNestedIn]) = u + kn2 * q;

            // The same scheme three levels deep. Each level must read its node before writing it,
            // and u carries the sum inward from level to level.
            u = at (h1[nodeDoubleIn]);
            v = at (h1[nodeDoubleOuter]) - kd1 * u;
            at (h1[nodeDoubleOuter]) = v;
            u = u + kd1 * v;
            const float p = at (h1[nodeDoubleMiddle]) - kd2 * u;
            at (h1[nodeDoubleMiddle]) = p;
            u = u + kd2 * p;
            const float z = at (h1[nodeDoubleInnermost]) - kd3 * u;
            at (h1[nodeDoubleInnermost]) = z;
            at (h1[nodeDoubleIn]) = u + kd3 * z;

            // Reads between two neighbouring samples, so the moving delay glides instead of
            // stepping. While ramping, modAmount blends the result with what already passes
            // through the write slot; at 0 the slot keeps its own content.
            const float modulated = mod1.oneMinusFrac * at (h1[nodeModStart] + mod1.m) + mod1.frac * at (h1[nodeModStart] + mod1.m1);
            float& target = at (h1[nodeModWrite]);
            target = ramping ? modAmount.current * modulated + (1.0f - modAmount.current) * target : modulated;
        }

        // Half 2, fed by the left input and by the value half 1 just wrote at its end.
        {
            // The same chain with its own filter states and modulation but shared coefficients; a
            // change to the structure of one half belongs in the other too.
            const float w = gFb * at (tank[nodeFeedbackFromHalf1]) - a1 * s2;
            const float y = b1 * w + b0 * s2;
            s2 = w;
            d2 = (1.0f - pD) * y + pD * d2;
            at (predelayOffsets[0]) = L;
            i2 = (1.0f - pB) * gIn * at (predelayOffsets[1]) + epsilon + pB * i2;
            at (h2[nodeInput]) = d2 + i2;

            const float x = at (h2[nodeInput]);
            const float a = at (h2[nodeAp1End]) - ki1 * x;
            at (h2[nodeInput]) = x + ki1 * a;
            const float b = at (h2[nodeAp2End]) - ki2 * a;
            at (h2[nodeAp1End]) = a + ki2 * b;
            at (h2[nodeAp2End]) = b;

            float u = at (h2[nodeNestedIn]);
            float v = at (h2[nodeNestedOuter]) - kn1 * u;
            at (h2[nodeNestedOuter]) = v;
            u = u + kn1 * v;
            const float q = at (h2[nodeNestedInner]) - kn2 * u;
            at (h2[nodeNestedInner]) = q;
            at (h2[nodeNestedIn]) = u + kn2 * q;

            u = at (h2[nodeDoubleIn]);
            v = at (h2[nodeDoubleOuter]) - kd1 * u;
            at (h2[nodeDoubleOuter]) = v;
            u = u + kd1 * v;
            const float p = at (h2[nodeDoubleMiddle]) - kd2 * u;
            at (h2[nodeDoubleMiddle]) = p;
            u = u + kd2 * p;
            const float z = at (h2[nodeDoubleInnermost]) - kd3 * u;
            at (h2[nodeDoubleInnermost]) = z;
            at (h2[nodeDoubleIn]) = u + kd3 * z;

            const float modulated = mod2.oneMinusFrac * at (h2[nodeModStart] + mod2.m) + mod2.frac * at (h2[nodeModStart] + mod2.m1);
            float& target = at (h2[nodeModWrite]);
            target = ramping ? modAmount.current * modulated + (1.0f - modAmount.current) * target : modulated;
        }

        float sumR = 0.0f, sumL = 0.0f;
        for (int k = 0; k < 5; ++k)
        {
            sumR += weights[k].current * at (outTaps[k]);
            sumL += weights[k].current * at (outTaps[5 + k]);
        }
        // After a scale change the former taps fade out here while the new ones fade in. Their
        // weights end at 0, so the steady form can leave them out.
        if (ramping)
            for (int k = 0; k < 5; ++k)
            {
                sumR += oldWeights[k].current * at (oldTaps[k]);
                sumL += oldWeights[k].current * at (oldTaps[5 + k]);
            }
        const float m = mix.current, g = outputGain.current;
        outR[i] = g * (m * sumR + (1.0f - m) * R);
        outL[i] = g * (m * sumL + (1.0f - m) * L);

        // Moving the base down puts each stored value one offset further along in the next frame,
        // which is what makes the buffer a delay line.
        if (--base < 0)
            base = bufferLength - 1;
    }
}

// Valid only while nothing is ramping: it neither advances the variables nor reads the former
// taps, and it takes modAmount as 1.
void LargeHall::processSteady (float** in, float** out, uint64_t n)
{
    run<false> (in, out, n);
}

void LargeHall::processInterp (float** in, float** out, uint64_t n)
{
    run<true> (in, out, n);
}

//==============================================================================
// Parameters

void LargeHall::runThreeSteps (InterpCallback a, InterpCallback b, InterpCallback c)
{
    // The order matters: a ramps down whatever would click, b moves the taps, c ramps back up. The
    // scheme rests on b running after the ramps begun by a have ended.
    deferCallback (a);
    deferCallback (b);
    deferCallback (c);
}

void LargeHall::onBypassOrMix (Fx* fx, FxParam*)
{
    auto* h = self (fx);
    h->startInterp();
    // Bypass turns the mix fully dry and leaves fxMix alone, so ending the bypass restores the
    // chosen mix. The output gain still applies.
    h->setTarget (&h->mix, h->bypass.value != 0.0f ? 0.0f : h->fxMix.value);
}

void LargeHall::onGain (Fx* fx, FxParam* p)
{
    auto* h = self (fx);
    h->startInterp();
    // Decibels to a linear factor: 12 dB gives about 3.98 and -12 dB about 0.25.
    h->setTarget (&h->outputGain, (float) std::pow (10.0, p->value / 20.0));
}

void LargeHall::onInputGain (Fx* fx, FxParam* p)
{
    auto* h = self (fx);
    h->startInterp();
    h->setTarget (&h->inputGain, p->value);
}

void LargeHall::onFeedbackGain (Fx* fx, FxParam* p)
{
    auto* h = self (fx);
    h->startInterp();
    // Held at 0.01 or above; endScaleChange uses the same floor when it restores the feedback.
    h->setTarget (&h->feedback, p->value > 0.01f ? p->value : 0.01f);
}

float LargeHall::dampingPoleFor (float f) const
{
    const float nyquist = sampleRate / 2.0f;
    // The top of the parameter's range means "no filtering". At 44.1 kHz, 20000 becomes the
    // Nyquist frequency 22050 and yields a pole of 0. Other frequencies are limited to that range
    // first, so at low rates anything above Nyquist also opens the filter.
    if (f == 20000.0f)
        f = nyquist;
    f = f < 0.0f ? 0.0f : (f > nyquist ? nyquist : f);
    return f == nyquist ? 0.0f : (float) onePoleCoef (sampleRate, f);
}

void LargeHall::onDampingFreq (Fx* fx, FxParam* p)
{
    auto* h = self (fx);
    h->startInterp();
    h->setTarget (&h->damping, h->dampingPoleFor (p->value));
}

void LargeHall::onBandwidthFreq (Fx* fx, FxParam* p)
{
    auto* h = self (fx);
    h->startInterp();
    h->setTarget (&h->bandwidth, h->dampingPoleFor (p->value));
}

void LargeHall::onLowShelf (Fx* fx, FxParam*)
{
    auto* h = self (fx);
    h->startInterp();
    // Frequency and height share this callback, so it reads both from the object and ignores which
    // one changed.
    const FirstOrderShelf s = firstOrderShelfDesign (h->sampleRate, h->lsFreq.value, h->lsHeight.value, 1.0);
    h->setTarget (&h->shelfB0, (float) s.b0);
    h->setTarget (&h->shelfB1, (float) s.b1);
    h->setTarget (&h->shelfA1, (float) s.pole);
}

void LargeHall::onLfoRate (Fx* fx, FxParam* p)
{
    auto* h = self (fx);
    // Both oscillators get the same rate; otherwise the quarter cycle between the halves would
    // drift.
    h->lfo1.setRate (p->value);
    h->lfo2.setRate (p->value);
}

void LargeHall::onDiffusion (Fx* fx, FxParam* p)
{
    auto* h = self (fx);
    h->startInterp();
    // Diffusion 0 gives 0 for both input stages, 0.3 for the outer coefficients and 0.0625 for the
    // inner; 1 gives 0.75, 0.625, 0.7 and 0.4375. All stay below 1, which the allpass loops need
    // to remain stable.
    const double d = p->value, s = d + d;
    const auto outer = (float) ((d * 0.4 * 2.0 + 0.6) * 0.5);
    const auto inner = (float) ((d * 0.75 * 2.0 + 0.25) * 0.25);
    h->setTarget (&h->weights[kI1], (float) (s * 0.375));
    h->setTarget (&h->weights[kI2], (float) (s * 0.3125));
    h->setTarget (&h->weights[kN1], outer);
    h->setTarget (&h->weights[kD1], outer);
    h->setTarget (&h->weights[kN2], inner);
    h->setTarget (&h->weights[kD2], inner);
    h->setTarget (&h->weights[kD3], inner);
}

void LargeHall::onReverbTime (Fx* fx, FxParam* p)
{
    auto* h = self (fx);
    // A larger tank rings longer at the same gain, so the time is divided by the scale first: 10.5
    // s at scale 1.5 is looked up as 7 s and gives 0.8.
    float g = reverbTimeTable().lookup (p->value / h->scale.value);
    g = h->feedbackGain.clamp (g);
    if (g != h->feedbackGain.value)
    {
        // The value is stored directly, so the callback that ramps the feedback is called by hand.
        h->feedbackGain.value = g;
        onFeedbackGain (fx, &h->feedbackGain);
    }
    // Needed even when the gain did not change, since the shelf height depends on the reverb time
    // and the scale as well.
    onLfRTScale (fx, &h->lfRTScale);
}

void LargeHall::onLfRTScale (Fx* fx, FxParam* p)
{
    auto* h = self (fx);
    const LinearTable& table = reverbTimeTable();
    // Finds the low shelf that makes the bass decay p times as long: the height is the ratio of
    // the two feedback gains in decibels. At scale 1, 7 s with a factor of 3 gives gains 0.8 and
    // 0.9, a height of about 1.02 dB; a factor of 1 gives 0 dB.
    float c = table.lookup (h->reverbTime.value / h->scale.value);
    float t = h->reverbTime.value;
    // For very short times the gain nears 0 and the ratio would run away, so it is held at 0.1,
    // with the time the table pairs with that gain.
    if (c < 0.1f)
    {
        c = 0.1f;
        t = 1.29f;
    }
    const float e = table.lookup (t * p->value / h->scale.value);
    const float height = h->lsHeight.clamp ((float) (20.0 * std::log10 ((e > 0.1f ? e : 0.1f) / c)));
    if (height != h->lsHeight.value)
    {
        h->lsHeight.value = height;
        onLowShelf (fx, &h->lsHeight);
    }
}

void LargeHall::onScaleCtl (Fx* fx, FxParam* p)
{
    auto* h = self (fx);
    // Maps 0..1 linearly onto the range of scale: 0.25 becomes 0.75 and 0.5 becomes 1. An
    // unchanged result skips the costly move of the taps.
    const float s = h->scale.clamp (h->scale.minValue + (h->scale.maxValue - h->scale.minValue) * p->value);
    if (s != h->scale.value)
    {
        h->scale.value = s;
        onScale (fx, &h->scale);
    }
}

void LargeHall::onScale (Fx* fx, FxParam*)
{
    auto* h = self (fx);
    // The steps read scale when they run, not when they are queued. onReverbTime follows at once,
    // so feedbackGain already suits the new scale when endScaleChange picks it up.
    h->runThreeSteps (beginScaleChange, updateTankTaps, endScaleChange);
    onReverbTime (fx, &h->reverbTime);
}

void LargeHall::beginScaleChange (Fx* fx)
{
    auto* h = self (fx);
    h->startInterp();
    // Must be copied before computeOutputTaps overwrites them at the end.
    for (int k = 0; k < 10; ++k)
        h->oldTaps[k] = h->outTaps[k];
    for (int k = 0; k < 5; ++k)
    {
        // The fade-out starts from the current value, not the target, so a weight caught in
        // mid-ramp does not jump.
        h->oldWeights[k].target = h->oldWeights[k].current = h->weights[k].current;
        h->setTarget (&h->oldWeights[k], 0.0f);
    }
    // Targets are saved, not current values: a coefficient still on its way would otherwise be
    // restored at some halfway point. The saving has to precede the zeroing below.
    float* s = h->savedTargets;
    s[savedW3] = h->weights[w3].target;
    s[savedKD1] = h->weights[kD1].target;
    s[savedKD2] = h->weights[kD2].target;
    s[savedKD3] = h->weights[kD3].target;
    s[savedFeedback] = h->feedback.target;
    s[savedW2] = h->weights[w2].target;
    s[savedW4] = h->weights[w4].target;
    s[savedKN1] = h->weights[kN1].target;
    s[savedKN2] = h->weights[kN2].target;
    s[savedW0] = h->weights[w0].target;
    s[savedKI1] = h->weights[kI1].target;
    s[savedKI2] = h->weights[kI2].target;
    s[savedW1] = h->weights[w1].target;

    // With these at 0 each allpass stage writes back what it read and the modulated write leaves
    // its slot unchanged. The tank is then a plain delay without feedback, and its nodes can move
    // without a click.
    for (InterpVar* v : { &h->weights[kD1], &h->weights[kD2], &h->weights[kD3], &h->feedback, &h->modAmount,
                          &h->weights[kN1], &h->weights[kN2], &h->weights[kI1], &h->weights[kI2] })
        h->setTarget (v, 0.0f);
    const std::pair<int, int> fadeIn[] = { { w3, savedW3 }, { w2, savedW2 }, { w4, savedW4 }, { w0, savedW0 }, { w1, savedW1 } };
    for (const auto& [w, saved] : fadeIn)
    {
        // The new taps begin silent and rise to the saved weights. That is why the output taps can
        // move right here, while the tank nodes wait for the next step.
        h->weights[w].target = h->weights[w].current = 0.0f;
        h->setTarget (&h->weights[w], s[saved]);
    }
    h->computeOutputTaps();
}

void LargeHall::updateTankTaps (Fx* fx)
{
    // Runs as the middle step, when the coefficients set to 0 by beginScaleChange no longer give
    // the old positions any effect.
    self (fx)->computeTankTaps();
}

void LargeHall::endScaleChange (Fx* fx)
{
    auto* h = self (fx);
    h->startInterp();
    const float* s = h->savedTargets;
    // Brings the tank back from plain delays to its full structure. The tap weights are missing
    // here because beginScaleChange has already sent them to their saved targets.
    h->setTarget (&h->weights[kD1], s[savedKD1]);
    h->setTarget (&h->weights[kD2], s[savedKD2]);
    h->setTarget (&h->weights[kD3], s[savedKD3]);
    // The feedback of the reverb time at the new scale (set once the steps were queued), not
    // the one saved before the change.
    h->setTarget (&h->feedback, h->feedbackGain.value > 0.01f ? h->feedbackGain.value : 0.01f);
    h->setTarget (&h->modAmount, 1.0f);
    h->setTarget (&h->weights[kN1], s[savedKN1]);
    h->setTarget (&h->weights[kN2], s[savedKN2]);
    h->setTarget (&h->weights[kI1], s[savedKI1]);
    h->setTarget (&h->weights[kI2], s[savedKI2]);
}

void LargeHall::onPredelay (Fx* fx, FxParam*)
{
    // Only the input is faded around the move, so the tail already in the tank rings on
    // undisturbed.
    self (fx)->runThreeSteps (beginPredelayChange, updatePredelayTaps, endPredelayChange);
}

void LargeHall::beginPredelayChange (Fx* fx)
{
    auto* h = self (fx);
    h->startInterp();
    // The target is kept, so a gain still ramping ends at its intended value afterwards.
    h->savedTargets[savedInputGain] = h->inputGain.target;
    h->setTarget (&h->inputGain, 0.0f);
}

void LargeHall::updatePredelayTaps (Fx* fx)
{
    // With the input gain at 0 the jump of the read slots does not reach the tank.
    self (fx)->computePredelayTaps();
}

void LargeHall::endPredelayChange (Fx* fx)
{
    auto* h = self (fx);
    h->startInterp();
    h->setTarget (&h->inputGain, h->savedTargets[savedInputGain]);
}
