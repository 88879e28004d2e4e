#pragma once
// A BiquadFx whose cascade comes from the precomputed Butterworth and band tables by type
// (low-pass, high-pass, band-pass, band-stop), slope, width and frequency, each snapped to
// the table grid. Every accepted change runs a full change cycle, even one that snaps to
// the cascade already in use.

#include "BiquadFx.h"

class BwBiquadFx : public BiquadFx
{
public:
    /** Designs the defaults (36 dB/oct low-pass at 1000 Hz) but starts bypassed. */
    BwBiquadFx (float sampleRate, int channels, const char* name);
    ~BwBiquadFx() override = default;

    /** Looks up the cascade for the present values. A type outside 0..3, or a NaN in any
        value, finds none, and the filter stays as it was. */
    void redesign();

    FxParam type;  // BwFilterType, truncated
    FxParam width; // octaves, band types only
    FxParam slope; // Butterworth table index, rounded
    FxParam freq;  // Hz

    static void onDesignChanged (Fx* owner, FxParam* record);
};
