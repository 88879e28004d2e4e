#pragma once
// The panner's late reverb: a figure-of-eight tank of two halves. Each half takes one input
// through a predelay and a one-pole low-pass, adds the damped, shelved output of the other
// half, and runs it through two input allpasses, a nested allpass and a doubly nested allpass
// whose outer delay ends in a modulated segment. Every delay lives in one circular buffer of
// 2^18 floats addressed relative to a base that moves down one slot per sample, so a value
// written at offset o is read at offset o + k after k samples. Each output is a weighted sum of
// five taps mixed with its dry input.
//
// Parameters reach the tank as ramped coefficients (30 ms); a change of size or predelay runs
// in three steps (fade out, move the taps, fade in) so that it never clicks. Nothing is
// allocated after construction.

#include "FxParam.h"
#include "InterpFx.h"
#include "LinearTable.h"
#include "WavetableLfo.h"

#include <cstdint>

class LargeHall : public InterpTabFx
{
public:
    static constexpr int32_t bufferLength = 1 << 18;
    static constexpr int32_t bufferMask = bufferLength - 1;

    explicit LargeHall (float sampleRate);
    ~LargeHall() override;

    void onControlBlock() override { advanceControlBlock(); }
    void advanceControlBlock();
    void resetState() override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    /** The reverb-time table: reverb time / scale (s) to feedback gain. */
    static const LinearTable& reverbTimeTable();

    // Read by the tests and the engine.
    int32_t getRegionEnd1() const { return e1; }
    int32_t getRegionEnd2() const { return e2; }
    int32_t getPredelayLength() const { return predelayLength; }
    int32_t getModDepth() const { return modDepth; }
    int32_t getBase() const { return base; }
    uint64_t getControlBlockLength() const { return controlBlockLength; }
    float getFeedback() const { return feedback.current; }
    float getDampingPole() const { return damping.current; }
    float getBandwidthPole() const { return bandwidth.current; }
    float getMix() const { return mix.current; }
    float getOutputGain() const { return outputGain.current; }
    float getInputGain() const { return inputGain.current; }
    int32_t getTankOffset (int i) const { return tank[i]; }
    int32_t getOutputTap (int i) const { return outTaps[i]; }
    int32_t getPredelayOffset (int i) const { return predelayOffsets[i]; }

    FxParam bypass, fxMix, gain, predelay, scale, scaleCtl, dampingFreq, bandwidthFreq, feedbackGain, lfoRate,
        inputGain_, lsFreq, lsHeight, lfRTScale, reverbTime, diffusion;

    // Tank node indices into the offset table (half 2's follow at +12, the feedback taps last).
    enum Node
    {
        nodeInput = 0,
        nodeAp1End,
        nodeAp2End,
        nodeNestedIn,
        nodeNestedInner,
        nodeNestedOuter,
        nodeDoubleIn,
        nodeDoubleInnermost,
        nodeDoubleMiddle,
        nodeDoubleOuter,
        nodeModStart,
        nodeModWrite,
        nodesPerHalf,
        nodeFeedbackFromHalf1 = 2 * nodesPerHalf, // read by half 2
        nodeFeedbackFromHalf2                    // read by half 1
    };

private:
    struct Mod
    {
        float frac, oneMinusFrac;
        int32_t m, m1;
    };

    float rateRatio;
    float* buffer = nullptr;
    int32_t base = 0;
    int32_t e1 = 0, e2 = 0;
    float epsilon = 1e-10f;
    InterpVar damping, bandwidth, shelfA1, shelfB0, shelfB1, mix, feedback, inputGain, outputGain;
    WavetableLfo lfo1 {}, lfo2 {};
    Mod mod1 {}, mod2 {};
    InterpVar modAmount;
    int32_t modDepth = 0;
    float i1 = 0, d1 = 0, i2 = 0, d2 = 0, s1 = 0, s2 = 0;
    float savedTargets[14] = {};
    int32_t predelayLength = 0;
    int32_t predelayOffsets[4] = {}; // PD1w, PD1r, PD2w, PD2r
    int32_t tank[26] = {};
    int32_t outTaps[10] = {};        // right w0..w4, then left w0..w4
    InterpVar weights[12];           // w0..w4, kI1, kI2, kN1, kN2, kD1, kD2, kD3
    int32_t oldTaps[10] = {};
    InterpVar oldWeights[5];

    float& at (int32_t offset) { return buffer[(base + offset) & bufferMask]; }
    float scaleX() const;
    void updateRegions();
    void computeOutputTaps();
    void computeTankTaps();
    void computePredelayTaps();
    void updateMods();
    template <bool ramping>
    void run (float** in, float** out, uint64_t n);

    static void onBypassOrMix (Fx*, FxParam*);
    static void onGain (Fx*, FxParam*);
    static void onPredelay (Fx*, FxParam*);
    static void onScale (Fx*, FxParam*);
    static void onScaleCtl (Fx*, FxParam*);
    static void onDampingFreq (Fx*, FxParam*);
    static void onBandwidthFreq (Fx*, FxParam*);
    static void onFeedbackGain (Fx*, FxParam*);
    static void onLfoRate (Fx*, FxParam*);
    static void onInputGain (Fx*, FxParam*);
    static void onLowShelf (Fx*, FxParam*);
    static void onLfRTScale (Fx*, FxParam*);
    static void onReverbTime (Fx*, FxParam*);
    static void onDiffusion (Fx*, FxParam*);
    static void beginScaleChange (Fx*);
    static void updateTankTaps (Fx*);
    static void endScaleChange (Fx*);
    static void beginPredelayChange (Fx*);
    static void updatePredelayTaps (Fx*);
    static void endPredelayChange (Fx*);

    float dampingPoleFor (float frequency) const;
    void runThreeSteps (InterpCallback a, InterpCallback b, InterpCallback c);
};
