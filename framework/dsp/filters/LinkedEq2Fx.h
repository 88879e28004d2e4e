#pragma once
// One Eq2Fx per channel (one or two) with shared settings: a band kind from a menu of
// seven, and a link setting that filters both channels or only one. The band filters only
// while "enable" is 2; settings reach the children as pending values.

#include "Fx.h"
#include "FxParam.h"

#include <cstdint>

class Eq2Fx;
struct BiquadStereoChain;

class LinkedEq2Fx final : public Fx
{
public:
    static constexpr int bandKindCount = 7;

    /** channels: at most 4; a second band exists only for 2 channels, and channels past the
        second pass through. Starts disabled ("enable" 0). */
    LinkedEq2Fx (float sampleRate, int channels);
    ~LinkedEq2Fx() override;

    bool isEnabled() override;
    void process (float** in, float** out, uint64_t n) override;
    void afterReset() override;

    /** True when no band filters: each is bypassed with nothing pending or running. */
    bool isBypassed();
    Eq2Fx* getChild (int index) const { return index == 0 ? child1 : (index == 1 ? child2 : nullptr); }

    /** While set, a steady linked stereo band hands its section to the chain instead of
        running it, and so does a steady band on one channel of the pair; any other processing
        of the pair flushes the chain first. */
    void setStereoChain (BiquadStereoChain* chain) { stereoChain = chain; }

    /** The whole of this block's processBlock, when it would only be steady filtering in place:
        running with nothing pending here, and each child either steady or switched off. Hands
        the sections to the chain (midSide: the pair's lanes are its mid and side) and returns
        true; otherwise touches nothing and returns false. */
    bool offerSteady (float** io, uint64_t n, BiquadStereoChain& chain, bool midSide);

    /** The design type of a menu index: rounded, clamped to 0..6 (NaN counts as 0), then
        Parametric, Low Shelf, High Shelf, Vint LS, Vint HS, Notch, Bandpass. */
    static int32_t designTypeOfKind (float menuIndex);
    /** The channel strip's menu name of a kind index 0..6; "" otherwise. */
    static const char* bandKindName (int index);

    FxParam type;   // menu index, forwarded as a design type
    FxParam link;   // 0 both channels, 1 only channel 0, 2 only channel 1
    FxParam freq;   // forwarded
    FxParam width;  // forwarded
    FxParam height; // forwarded
    FxParam enable; // 0..2; 2 filters

    static void onTypeChanged (Fx* owner, FxParam* record);
    static void onForwardChanged (Fx* owner, FxParam* record);
    static void onLinkChanged (Fx* owner, FxParam* record);

private:
    /** The steady paths of a stereo pair; false (nothing touched) when they do not apply. */
    bool runSteady (float** in, float** out, uint64_t n, BiquadStereoChain* chain, bool midSide);

    Eq2Fx* child1 = nullptr;
    Eq2Fx* child2 = nullptr;
    BiquadStereoChain* stereoChain = nullptr;
};
