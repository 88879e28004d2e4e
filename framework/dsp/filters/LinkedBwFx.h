#pragma once
// One mono BwBiquadFx per channel (one or two) with shared settings, and a link setting that
// filters both channels or only one. The band filters only while "enable" is 2; settings
// reach the children as pending values, taken at their next block.

#include "Fx.h"
#include "FxParam.h"

#include <cstdint>

class BwBiquadFx;

class LinkedBwFx : public Fx
{
public:
    /** channels: at most 4; a second filter exists only for 2 channels, and channels past the
        second pass through. Starts disabled ("enable" 0). */
    LinkedBwFx (float sampleRate, int channels, const char* name);
    ~LinkedBwFx() override;

    void process (float** in, float** out, uint64_t n) override;
    void afterReset() override;

    /** True when every filter's cascade in use is the identity cascade. */
    bool isBypassed() const;
    BwBiquadFx* getChild (int index) const { return index == 0 ? child1 : (index == 1 ? child2 : nullptr); }

    FxParam type;   // forwarded
    FxParam link;   // 0 both channels, 1 only channel 0, 2 only channel 1
    FxParam freq;   // forwarded
    FxParam width;  // forwarded
    FxParam slope;  // forwarded
    FxParam enable; // 0..2; 2 filters

    static void onForwardChanged (Fx* owner, FxParam* record);
    static void onLinkChanged (Fx* owner, FxParam* record);

private:
    BwBiquadFx* child1 = nullptr;
    BwBiquadFx* child2 = nullptr;
};
