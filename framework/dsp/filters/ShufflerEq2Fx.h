#pragma once
// A LinkedEq2Fx that can act on the sum (mid) or difference (side) of a stereo pair: for two
// channels it sits between an encoding and a decoding ShufflerFx, switched by "mode"
// (0 Linked, 1 Mid, 2 Side, 3 Left, 4 Right). Enabled exactly when its band is.

#include "Fx.h"
#include "FxParam.h"

#include <cstdint>

class LinkedEq2Fx;
class ShufflerFx;
struct BiquadStereoChain;

class ShufflerEq2Fx : public Fx
{
public:
    ShufflerEq2Fx (float sampleRate, int channels);
    ~ShufflerEq2Fx() override;

    /** "mode" first, then the parameters of its LinkedEq2Fx. */
    FxParam* findParam (const char* paramName) override;
    bool isEnabled() override;
    void process (float** in, float** out, uint64_t n) override;
    void afterReset() override;

    LinkedEq2Fx* getLinked() const { return linked; }
    ShufflerFx* getEncoder() const { return encoder; }
    ShufflerFx* getDecoder() const { return decoder; }

    /** Hands steady linked sections to the chain (LinkedEq2Fx::setStereoChain) while the
        mid/side matrix passes the signal through untouched; flushes it before the matrix
        works on the signal. Null: every section runs at once. */
    void setStereoChain (BiquadStereoChain* chain) { stereoChain = chain; }

    /** The whole of this block's processBlock (in place), when all it would do is hand steady
        sections to the chain: running, nothing pending here, no switch under way. Returns true
        then; otherwise touches nothing and returns false. Spares a strip of steady bands the
        per-band checks that processBlock makes before it gets there. */
    bool offerSteady (float** io, uint64_t n);

    FxParam mode; // 0..4, stereo only

    static void onModeChanged (Fx* owner, FxParam* record);

private:
    /** The chain's part of process; false (nothing touched) when it does not apply. */
    bool offerToChain (float** in, float** out, uint64_t n);

    ShufflerFx* encoder = nullptr;
    ShufflerFx* decoder = nullptr;
    LinkedEq2Fx* linked = nullptr;
    BiquadStereoChain* stereoChain = nullptr;
};
