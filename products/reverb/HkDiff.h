#pragma once
// The early-reflection diffuser: per channel two allpasses in series that smear the signal in
// time without changing its spectrum. The channels are independent. "Diffusion" scales both
// coefficients (0 makes both stages plain delays) and glides over 30 ms.

#include "InterpFx.h"

class HkDiff : public InterpTabFx
{
public:
    static constexpr int32_t bufferSize = 8192;

    explicit HkDiff (float sampleRate);
    ~HkDiff() override;

    void resetState() override;
    void processInterp (float** in, float** out, uint64_t n) override;
    void processSteady (float** in, float** out, uint64_t n) override;

    static void onDiffusionChanged (Fx* owner, FxParam* record);
    void setDelays();

    /** trunc(759 a): the delay of each channel's two stages together. */
    int32_t getStageLength() const { return l; }
    float getG1() const { return g1.current; }
    float getG2() const { return g2.current; }

    FxParam diffusion;

private:
    template <bool ramping>
    void run (float** in, float** out, uint64_t n);

    float rateFactor;
    float* buffer = nullptr;
    int32_t index = 0;
    int32_t l = 0;            // trunc(759 a): end of the right channel's second stage
    int32_t rightMid = 0;     // trunc(163 a)
    int32_t leftStart = 0;    // 1 + l
    int32_t leftMid = 0;      // 1 + l + trunc(286 a)
    int32_t leftEnd = 0;      // 1 + 2 l
    InterpVar g1 { 0.375f, 0.375f, 0.0f };
    InterpVar g2 { 0.3125f, 0.3125f, 0.0f };
};
