#pragma once
// The plate: the stereo input summed to mono, spread by four input allpasses and fed into a
// figure-eight tank of two branches. Each branch holds a modulated allpass, a delay, a second
// allpass and a second delay, and takes in the other branch's output through the loop gain
// and the damping shelves. Each output sums eight taps from both branches. A size change
// moves the tank in two groups (front: first allpasses and the taps weighted by gF; back:
// second allpasses, branch ends and the gB taps), each faded out, moved and faded in.
//
// HkPlate48 serves rates up to 48 kHz with a 65536-sample buffer, HkPlate192 the higher rates
// with 262144 samples; they differ in nothing else.

#include "HkLateClassFx.h"

class HkPlate48 : public HkLateClassFx
{
public:
    /** sharedBuffer: hkBufferSize48 samples, not owned; null makes the plate own one. */
    HkPlate48 (float sampleRate, float* sharedBuffer);
    ~HkPlate48() override = default;

    float getDelayScale (float s) override { return s; }
    float getOutputFactor() override { return 1.0f; }
    void updateModulation() override;
    void resetState() override { clearBufferAndStates(); }
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    static void onScaleChanged (Fx* owner, FxParam* record);
    static void onSizeChanged (Fx* owner, FxParam* record);
    static void onFeedbackGainChanged (Fx* owner, FxParam* record);
    static void onDecayChanged (Fx* owner, FxParam* record);
    static void onLfoRateChanged (Fx* owner, FxParam* record);
    static void onLfoDepthChanged (Fx* owner, FxParam* record);
    static void onDiffusionChanged (Fx* owner, FxParam* record);
    static void onModRateChanged (Fx* owner, FxParam* record);
    static void onModDepthChanged (Fx* owner, FxParam* record);
    static void fadeFrontGroup (Fx* owner);
    static void setFrontDelays (Fx* owner);
    static void restoreFrontGroup (Fx* owner);
    static void fadeBackGroup (Fx* owner);
    static void setBackDelays (Fx* owner);
    static void restoreBackGroup (Fx* owner);

    /** The input diffusion positions 0, p1, p2, p3 and t0 (scaled by the rate only). */
    void setInputDelays();

    /** Positions of one branch. */
    struct Branch
    {
        int32_t in, ap1End, modR, modW, ap2S, ap2E, end;
    };
    const Branch& getBranch (int k) const { return branches[k]; }
    int32_t getT0() const { return t0; }
    int32_t getT1() const { return t1; }
    int32_t getHeadroom() const { return h; }
    const int32_t* getInputPositions() const { return inputPos; }
    float getLoopGainValue() const { return loopGain.current; }
    float getLoopGainTarget() const { return loopGain.target; }

    FxParam scale, feedbackGain, lfoRate, lfoDepth;

protected:
    HkPlate48 (float sampleRate, float* sharedBuffer, int32_t bufferSize);

private:
    template <bool ramping>
    void run (float** in, float** out, uint64_t n);

    int32_t t0 = 0, t1 = 0, h = 0;
    int32_t inputPos[5] {}; // 0, p1, p2, p3, t0
    Branch branches[2] {};
    int32_t frontTaps[2][4] {}; // per output side (0 left, 1 right)
    int32_t backTaps[2][4] {};
    float previousScale = 1.0f;

    InterpVar loopGain { 0.0f, 0.0f, 0.0f };
    InterpVar gI1 {}, gI2 {}, gD1 {}, gD2 {};
    InterpVar gF { 0.5f, 0.5f, 0.0f }, gB { 0.5f, 0.5f, 0.0f };
    InterpVar modWeight { 1.0f, 1.0f, 0.0f };
    float savedF = 0, savedD1 = 0, savedB = 0, savedD2 = 0, savedLoop = 0;

    WavetableLfo lfo {};
    int32_t modWhole = 0;
    float modFrac = 0.0f;
};

class HkPlate192 : public HkPlate48
{
public:
    /** sharedBuffer: hkBufferSize192 samples, not owned; null makes the plate own one. */
    HkPlate192 (float sampleRate, float* sharedBuffer);
};
