/*
 * Declares the container that stands between the processor and the TpFx graph, with the parameter
 * numbering and the text formats for their values.
 */
#pragma once
// The test product's effect container: five descriptors over a TpFx graph.

#include "KvfxC.h"
#include "ParamDisp.h"

class TpFx;

class TpfxC : public KvfxC
{
public:
    // The order is a contract: factory presets store their values by position, so a parameter
    // inserted in the middle would shift every later value.
    enum ParamIndex
    {
        bypassIndex,
        outGainIndex,
        toneFreqIndex,
        modeIndex,
        keyMixIndex,
        lookAheadIndex,
        eqEnableIndex,
        eqTypeIndex,
        eqFreqIndex,
        eqWidthIndex,
        eqGainIndex,
        numParams
    };

    TpfxC() : KvfxC (numParams) {}
    bool createEffect (KvfxContext* ctx) override;
    bool isContextSupported (const KvfxContext* ctx) override;
    int getLatency() override;
    bool hasFixedLatency() override { return false; }
    TpFx* getGraph() const;

private:
    // Descriptors receive the addresses of these objects, so they live as members; dbDisplay
    // serves both output gain and EQ gain.
    PD_onOff onOffDisplay;
    PD_dB dbDisplay;
    PD_simple hzDisplay { "%.0f", "Hz" };
    PD_enum modeDisplay { modeNames, 4 };
    PD_simple mixDisplay { "%.2f", "" };
    PD_enum lookAheadDisplay { lookAheadNames, 4 };
    PD_enum eqEnableDisplay { eqEnableNames, 3 };
    PD_enum eqTypeDisplay { eqTypeNames, 7 };
    PD_Hz eqFreqDisplay;
    PD_simple eqWidthDisplay { "%.2f", "oct" };
    static const char* const modeNames[4];
    static const char* const lookAheadNames[4];
    static const char* const eqEnableNames[3];
    static const char* const eqTypeNames[7];
};
