#pragma once
// The test product's effect container: five descriptors over a TpFx graph.

#include "KvfxC.h"
#include "ParamDisp.h"

class TpfxC : public KvfxC
{
public:
    enum ParamIndex
    {
        bypassIndex,
        outGainIndex,
        toneFreqIndex,
        modeIndex,
        keyMixIndex,
        lookAheadIndex,
        numParams
    };

    TpfxC() : KvfxC (numParams) {}
    bool createEffect (KvfxContext* ctx) override;
    bool isContextSupported (const KvfxContext* ctx) override;
    int getLatency() override;
    bool hasFixedLatency() override { return false; }

private:
    PD_onOff onOffDisplay;
    PD_dB dbDisplay;
    PD_simple hzDisplay { "%.0f", "Hz" };
    PD_enum modeDisplay { modeNames, 4 };
    PD_simple mixDisplay { "%.2f", "" };
    PD_enum lookAheadDisplay { lookAheadNames, 4 };
    static const char* const modeNames[4];
    static const char* const lookAheadNames[4];
};
