#pragma once
// The hall: a stereo figure-eight tank of two delay paths. Each path opens with two input
// allpasses and carries a nested allpass, a doubly nested allpass and two modulated delays;
// each feeds the other through the loop gain and the damping shelves. The right input enters
// path A, the left path B; each output sums five taps (ten while a size change cross-fades
// its taps). A size change fades the loop out, moves every delay at the quiet point and lets
// the reverberation build again.
//
// HkHall48 serves rates up to 48 kHz with a 65536-sample buffer, HkHall192 the higher rates
// with 262144 samples; they differ in nothing else.

#include "HkLateClassFx.h"

class HkHall48 : public HkLateClassFx
{
public:
    /** sharedBuffer: hkBufferSize48 samples, not owned; null makes the hall own one. */
    HkHall48 (float sampleRate, float* sharedBuffer);
    ~HkHall48() override = default;

    float getDelayScale (float s) override { return s; }
    float getOutputFactor() override { return 1.0f; }
    void updateModulation() override;
    void resetState() override { clearBufferAndStates(); }
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    static void onSizeChanged (Fx* owner, FxParam* record);
    static void onScaleChanged (Fx* owner, FxParam* record);
    static void onFeedbackGainChanged (Fx* owner, FxParam* record);
    static void onLfoRateChanged (Fx* owner, FxParam* record);
    static void onLfoDepthChanged (Fx* owner, FxParam* record);
    static void onDecayChanged (Fx* owner, FxParam* record);
    static void onDiffusionChanged (Fx* owner, FxParam* record);
    static void onModRateChanged (Fx* owner, FxParam* record);
    static void onModDepthChanged (Fx* owner, FxParam* record);
    static void beginSizeChange (Fx* owner);
    static void setDelays (Fx* owner);
    static void endSizeChange (Fx* owner);

    /** Positions of one path: loop input, stage boundaries, modulated sections, end. */
    struct Path
    {
        int32_t in, ap1End, ap2End, nS, nM, nE, dnS, dnM2, dnM1, dnE, mod1R, mod1W, mod2R, mod2W, end;
    };
    const Path& getPath (int p) const { return paths[p]; }
    int32_t getPathBBase() const { return e; }
    int32_t getHeadroom() const { return h; }
    float getLoopGainValue() const { return loopGain.current; }
    float getLoopGainTarget() const { return loopGain.target; }
    const InterpVar& getModWeight() const { return modWeight; }
    float getTapGain (int k) const { return c[k].current; }
    const int32_t* getTapPositions (int side) const { return taps[side]; }

    FxParam scale, feedbackGain, lfoRate, lfoDepth;

protected:
    HkHall48 (float sampleRate, float* sharedBuffer, const char* name, int32_t bufferSize);

private:
    /** The gains of one sample, copied out of the ramped values: held in locals, the loop's
        buffer writes cannot force them to be read again. */
    struct Gains
    {
        float loop, k, a1, a2, n1o, n1i, n2o, n2m, n2i;
        float c[5], d[5];
    };
    Gains currentGains() const;
    void construct();
    void computeTaps();
    template <bool ramping>
    void run (float** in, float** out, uint64_t n);
    template <bool ramping>
    void runPath (const Path& p, const Gains& g, float x, int32_t n1, float f1, int32_t n2, float f2);

    int32_t e = 0; // base position of path B
    int32_t h = 0; // modulation headroom, samples
    Path paths[2] {};
    int32_t taps[2][5] {};       // primary output taps, [0] left, [1] right
    int32_t oldTaps[2][5] {};    // secondary taps: the primary ones before the last size change

    InterpVar loopGain { 0.0f, 0.0f, 0.0f };
    InterpVar modWeight { 1.0f, 1.0f, 0.0f };
    InterpVar gA1 { 0.375f, 0.375f, 0.0f }, gA2 { 0.3125f, 0.3125f, 0.0f };
    InterpVar gN1o { 0.6f, 0.6f, 0.0f }, gN1i { 0.375f, 0.375f, 0.0f };
    InterpVar gN2o { 0.6f, 0.6f, 0.0f }, gN2m { 0.375f, 0.375f, 0.0f }, gN2i { 0.375f, 0.375f, 0.0f };
    InterpVar c[5] { { 0.875f, 0.875f, 0.0f }, { -0.375f, -0.375f, 0.0f }, { 0.375f, 0.375f, 0.0f },
                     { 0.156f, 0.156f, 0.0f }, { -0.375f, -0.375f, 0.0f } };
    InterpVar d[5] {};

    // Targets kept across a size change.
    float savedC[5] {};
    float savedN2o = 0, savedN2m = 0, savedN2i = 0, savedLoop = 0, savedN1o = 0, savedN1i = 0, savedA1 = 0, savedA2 = 0;

    WavetableLfo o1 {}, o2 {};
    int32_t n1 = 0, n2 = 0;
    float f1 = 0.0f, f2 = 0.0f;
};

class HkHall192 : public HkHall48
{
public:
    /** sharedBuffer: hkBufferSize192 samples, not owned; null makes the hall own one. */
    HkHall192 (float sampleRate, float* sharedBuffer);
};
