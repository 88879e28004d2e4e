#pragma once
// The side-chain filter of the dynamics effects: a BwBiquadFx switched by an "enable" that
// filters only at 2, and filters from its first block (enable defaults to 2). While running,
// "enable" reaches "bypass" as its pending value (taken at the next block); before the
// first block it sets "bypass" at once. "mode" and "height" are stored for the owner and do
// not act on the filter.

#include "BwBiquadFx.h"

class ScBiquadFx : public BwBiquadFx
{
public:
    ScBiquadFx (float sampleRate, int channels, const char* name);
    ~ScBiquadFx() override = default;

    FxParam enable; // 0..2; 2 filters
    FxParam mode;   // stored only
    FxParam height; // stored only, dB

    static void onEnableChanged (Fx* owner, FxParam* record);
};
