/*
 * Runs the audio side of the test product, one block at a time. Two callbacks turn the tone
 * frequency and the gain in dB into ready factors, and the remaining switches and choices are read
 * at block level. TpFx::process first sets the delay, then takes either the bypass copy or the
 * whole chain; both branches end in the same delay and output meter. After the tone stage the
 * chain works in place on the output buffers, so each later stage must cope with equal input and
 * output pointers.
 */
#include "TpFx.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float pi = 3.14159265358979f;

// Rounds to the nearest index and clamps it to 0 to count - 1. With count 4, 2.6 gives 3, 7 gives
// 3 and -1 gives 0.
int roundChoice (float value, int count)
{
    const long r = std::lround (value);
    return r < 0 ? 0 : (r >= count ? count - 1 : (int) r);
}
} // namespace

TpToneFx::TpToneFx (float rate, int numChannels) : Fx (rate, numChannels, numChannels, "tone")
{
    FxParam::init (&freq, this, "toneFreq", 20.0f, maxFreq, maxFreq, &TpToneFx::onFreqChanged, true);
}

void TpToneFx::onFreqChanged (Fx* owner, FxParam* record)
{
    auto* self = static_cast<TpToneFx*> (owner);
    // The cutoff is held just under half the sample rate: at 32000 Hz a setting of 18000 becomes
    // 15680.
    const float fc = std::min (record->value, 0.49f * self->sampleRate);
    // The top setting is tested on the parameter, not on the capped cutoff, so the filter switches
    // off there at low sample rates too. Otherwise 1000 Hz at 48000 Hz gives about 0.123.
    self->coeff = record->value >= maxFreq ? 1.0f : 1.0f - std::exp (-2.0f * pi * fc / self->sampleRate);
}

void TpToneFx::process (float** in, float** out, uint64_t n)
{
    for (int c = 0; c < numOut; ++c)
    {
        if (coeff >= 1.0f)
        {
            if (out[c] != in[c])
                std::memmove (out[c], in[c], sizeof (float) * n);
            // Keeps the last sample as filter memory, so lowering the frequency later continues
            // from the signal instead of jumping. An empty block has no last sample and leaves the
            // state alone.
            state[c] = n > 0 ? out[c][n - 1] : state[c];
            continue;
        }
        float s = state[c];
        for (uint64_t i = 0; i < n; ++i)
        {
            // Moves the state a fraction of the way to the input: with coeff 0.25, a step from 0
            // to 1 gives 0.25, then 0.4375.
            s += coeff * (in[c][i] - s);
            out[c][i] = s;
        }
        state[c] = s;
    }
}

void TpToneFx::resetState()
{
    std::memset (state, 0, sizeof (state));
}

TpGainFx::TpGainFx (float rate, int numChannels) : Fx (rate, numChannels, numChannels, "gain")
{
    FxParam::init (&gainDb, this, "outGain", -24.0f, 24.0f, 0.0f, &TpGainFx::onGainChanged, true);
    FxParam::init (&mode, this, "mode", 0.0f, 3.0f, 0.0f, nullptr, false);
}

void TpGainFx::onGainChanged (Fx* owner, FxParam* record)
{
    // Converts dB to an amplitude factor, for example -12 dB to about 0.251.
    static_cast<TpGainFx*> (owner)->gain = std::pow (10.0f, record->value / 20.0f);
}

void TpGainFx::process (float** in, float** out, uint64_t n)
{
    processedGainDb = gainDb.value;
    const int m = (int) std::lround (mode.value);
    // Channel modes need two channels; mono, or mode 0, falls through to plain gain below.
    if (numOut == 2 && m != 0)
    {
        for (uint64_t i = 0; i < n; ++i)
        {
            // Both inputs are read before either output is written, which lets swap work in place.
            const float l = in[0][i], r = in[1][i];
            const float newL = m == 1 ? r : (m == 2 ? l : r);
            const float newR = m == 1 ? l : (m == 2 ? l : r);
            out[0][i] = newL * gain;
            out[1][i] = newR * gain;
        }
        return;
    }
    for (int c = 0; c < numOut; ++c)
        for (uint64_t i = 0; i < n; ++i)
            out[c][i] = in[c][i] * gain;
}

// The inner stages are built with numOut channels because process spreads a mono input before the
// first of them.
TpFx::TpFx (float rate, int numIn, int numOut, const char* n)
    : Fx (rate, numIn, numOut, n), tone (rate, numOut), eq (rate, numOut), gain (rate, numOut), preSpect (rate, numOut),
      postSpect (rate, numOut)
{
    outMeter.init (numOut);
    FxParam::init (&bypass, this, "bypass", 0.0f, 1.0f, 0.0f, nullptr, false);
    FxParam::init (&keyMix, this, "keyMix", 0.0f, 1.0f, 0.0f, nullptr, false);
    FxParam::init (&lookAhead, this, "lookAhead", 0.0f, (float) (lookAheadChoices - 1), 0.0f, nullptr, false);
    // The last table entry sets the delay's capacity, so it must remain the largest.
    delay = MultiChannelDelay::create (numOut, (uint64_t) lookAheadSamples[lookAheadChoices - 1]);
    if (delay != nullptr)
        delay->setFadeLength (0);
}

TpFx::~TpFx()
{
    MultiChannelDelay::destroy (delay);
    outMeter.free();
}

FxParam* TpFx::findParam (const char* paramName)
{
    if (FxParam* p = Fx::findParam (paramName))
        return p;
    if (FxParam* p = tone.findParam (paramName))
        return p;
    // The EQ band's records are named "eq.<name>" from outside.
    if (std::strncmp (paramName, "eq.", 3) == 0)
        return eq.findParam (paramName + 3);
    return gain.findParam (paramName);
}

void TpFx::onSideChainChanged()
{
}

void TpFx::resetState()
{
    tone.reset();
    eq.reset();
    gain.reset();
    if (delay != nullptr)
        delay->clear();
}

void TpFx::process (float** in, float** out, uint64_t n)
{
    const int channels = numOut;
    const bool bypassed = bypass.value >= 0.5f;
    if (delay != nullptr)
    {
        const int index = roundChoice (lookAhead.value, lookAheadChoices);
        delay->setDelay ((uint64_t) (bypassed ? bypassLatency : lookAheadSamples[index]), false);
    }
    if (bypassed)
    {
        // A missing input channel is replaced by the last one, so mono reaches both outputs; this
        // needs numIn of at least 1.
        for (int c = 0; c < channels; ++c)
            if (out[c] != in[c < numIn ? c : numIn - 1])
                std::memmove (out[c], in[c < numIn ? c : numIn - 1], sizeof (float) * n);
        if (delay != nullptr)
            delay->process (out, out, n);
        outMeter.process (out, n);
        return;
    }

    // Mono input to stereo output feeds both channels from the one input.
    float* src[maxChannels];
    for (int c = 0; c < channels; ++c)
        src[c] = in[c < numIn ? c : numIn - 1];
    tone.processBlock (src, out, n);
    preSpect.processSamples (out, n);
    eq.processBlock (out, out, n);
    postSpect.processSamples (out, n);
    gain.processBlock (out, out, n);

    const float mix = keyMix.value;
    if (mix != 0.0f && numSc > 0)
        for (int c = 0; c < channels; ++c)
        {
            // Side-chain channels follow the main inputs: with stereo input and a mono key, both
            // outputs use in[2]. The key is added before the delay, so it stays aligned with the
            // signal.
            const float* key = in[numIn + (c < numSc ? c : numSc - 1)];
            for (uint64_t i = 0; i < n; ++i)
                out[c][i] += mix * key[i];
        }
    if (delay != nullptr)
        delay->process (out, out, n);
    outMeter.process (out, n);
}
