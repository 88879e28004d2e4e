#pragma once
// The test product's graph: a small chain of effects that exercises every kind of parameter
// (switch, linear, logarithmic, integer choice) and the side-chain input.
//   input -> tone (one-pole low-pass, off at its top frequency) -> EQ band -> channel mode
//         -> gain -> + key mix x side-chain -> look-ahead delay -> output.
// The EQ band's input and output feed two spectrum analysers ("pre" and "post") and the
// output feeds a peak meter, so the editor's views run over real processing.
// Bypass passes the input through, delayed by the latency the container reports, so the
// bypassed and the processed signal stay aligned as a real look-ahead product's do.

#include "Fx.h"
#include "LevelMeters.h"
#include "LinkedEq2Fx.h"
#include "MultiChannelDelay.h"
#include "Spect.h"

/** One-pole low-pass per channel; transparent at its top frequency. */
class TpToneFx : public Fx
{
public:
    static constexpr float maxFreq = 20000.0f;

    TpToneFx (float sampleRate, int numChannels);
    void process (float** in, float** out, uint64_t n) override;
    void resetState() override;

    FxParam freq;

private:
    float coeff = 1.0f;
    float state[maxChannels] = {};
    static void onFreqChanged (Fx* owner, FxParam* record);
};

/** Channel mode (stereo, swap, left, right) and output gain in dB. */
class TpGainFx : public Fx
{
public:
    TpGainFx (float sampleRate, int numChannels);
    void process (float** in, float** out, uint64_t n) override;

    FxParam gainDb;
    FxParam mode;
    float processedGainDb = 0.0f; // the value the last block was processed with (tests)

private:
    float gain = 1.0f;
    static void onGainChanged (Fx* owner, FxParam* record);
};

class TpFx : public Fx
{
public:
    TpFx (float sampleRate, int numIn, int numOut, const char* name);
    ~TpFx() override;

    FxParam* findParam (const char* paramName) override;
    void process (float** in, float** out, uint64_t n) override;
    void resetState() override;
    void setBypassLatency (int samples) override { bypassLatency = samples; }
    void onSideChainChanged() override;

    FxParam bypass;
    FxParam keyMix;
    FxParam lookAhead; // index into lookAheadSamples
    int bypassLatency = 0;

    static constexpr int lookAheadChoices = 4;
    static constexpr int lookAheadSamples[lookAheadChoices] = { 0, 64, 256, 1024 };

    TpToneFx tone;
    LinkedEq2Fx eq;
    TpGainFx gain;
    Spect preSpect, postSpect;
    PeakMeter outMeter {};

private:
    MultiChannelDelay* delay;
};
