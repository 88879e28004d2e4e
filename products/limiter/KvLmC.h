#pragma once
// The limiter's effect container: builds the LmFx graph for mono or stereo up to 192 kHz,
// fills the 19 host descriptors (LmParams order) with their displays, reports the latency
// (which follows "Limiter Enable", "Upsample Factor" and "TruePeak Enable"), hands the host
// transport to the loudness measurement, and gives the editor locked access to meters and
// loudness figures.

#include "KvfxC.h"
#include "LmFx.h"

class ParamDisp;

class KvLmC : public KvfxC
{
public:
    KvLmC();
    ~KvLmC() override;

    bool isContextSupported (const KvfxContext* ctx) override;
    bool createEffect (KvfxContext* ctx) override;
    int getLatency() override;
    bool hasFixedLatency() override { return false; }
    bool usesPlayPosition() override { return true; }
    void onSetPlayPosition() override;
    bool getNamedValue (const char* name, double* value) override { return getLoudnessValue (name, value); }

    /** Named loudness figures ("lufs_IL", "lufs_LRA", "lufs_TP", "lufs_MAX_LM", "lufs_MAX_ST",
        any letter case) under the container lock; false (out untouched) when not available. */
    bool getLoudnessValue (const char* name, double* out);

    // Editor access; each takes the container lock.
    bool readInputMeter (MeterReading& reading);
    bool readOutputMeter (MeterReading& reading);
    bool readGainReduction (MeterReading& reading);
    bool getLoudnessData (LoudnessData& data);
    void resetLoudness();

    LmFx* getGraph() const { return static_cast<LmFx*> (effect); }

private:
    ParamDisp* onOff;
    ParamDisp* decibels;
    ParamDisp* integer;
    ParamDisp* msec;
    ParamDisp* ditherShape;
    ParamDisp* factorDisplay;
    ParamDisp* targetLufs;
    ParamDisp* targetDbtp;
};
