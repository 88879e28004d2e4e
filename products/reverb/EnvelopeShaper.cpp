/*
 * Turns the louder of two input channels into a curve with one value per sample, using a
 * three-state machine: armed, attack and hold, release. The setters convert milliseconds and dB
 * into the per-sample coefficients that process() reads, so init() with the sample rate has to
 * come first. process() carries the envelope, detector level and state from block to block and
 * leaves its peaks in atomics, which readMeters() collects and clears.
 */
#include "EnvelopeShaper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float silenceDb = -144.0f;
constexpr float nepersToDb = 8.685889f; // 20 log10(e)

float toDb (float level)
{
    return level > 0.0f ? std::max (silenceDb, 20.0f * std::log10 (level)) : silenceDb;
}

/** Raises a peak shared with a reader that may clear it at any time. */
void raise (std::atomic<float>& peak, float v)
{
    // A failed exchange reloads old, so the loop retries against the reader's zero or a newer peak
    // and ends once v is stored or is no longer larger.
    float old = peak.load (std::memory_order_relaxed);
    while (v > old && ! peak.compare_exchange_weak (old, v, std::memory_order_relaxed))
    {
    }
}
} // namespace

void EnvelopeShaper::init (float rate)
{
    channels = 2;
    sampleRate = rate;
    threshold = 0.0f;
    attackMs = releaseTauMs = 1.0f / rate;
    attackCoef = releaseCoef = 1.0f;
    envelope = 0.0f;
    holdMs = 0.0f;
    state = countdown = attackHoldLength = 0;
    detectorLevel = 0.0f;
    detectorCoef = coefForMs (4.0f);
    rearmRatio = std::pow (10.0f, -0.6f);
    inputPeak.store (0.0f);
    envelopePeak.store (0.0f);
    processedCount.store (0);
}

float EnvelopeShaper::coefForMs (float ms) const
{
    // A time of 0 ms gives exactly 1, a jump to the target in one sample; 4 ms at 48 kHz gives
    // 1/192.
    const float t = 1.0f / sampleRate;
    return t / std::max (t, ms / 1000.0f);
}

void EnvelopeShaper::setThresholdDb (float dB)
{
    threshold = std::pow (10.0f, dB / 20.0f);
}

void EnvelopeShaper::setAttackMs (float ms)
{
    attackMs = ms;
    attackCoef = coefForMs (ms);
    updateAttackHoldSamples();
}

void EnvelopeShaper::setHoldMs (float ms)
{
    holdMs = ms;
    updateAttackHoldSamples();
}

void EnvelopeShaper::updateAttackHoldSamples()
{
    // Synced times at a tempo near 0 reach billions of samples: held to the counter's range
    // (a NaN gives 0) rather than converted out of range.
    const float samples = sampleRate * attackMs / 1000.0f + sampleRate * holdMs / 1000.0f;
    // The largest int32_t has no exact float, so the test uses 2^31, the first value the cast
    // cannot take.
    constexpr float counterEnd = 2147483648.0f; // 2^31
    if (samples >= counterEnd)
        attackHoldLength = std::numeric_limits<int32_t>::max();
    else
        attackHoldLength = samples > 0.0f ? (int32_t) samples : 0;
}

void EnvelopeShaper::setReleaseMs (float ms)
{
    // 60 dB is about 6.91 time constants, so 1000 ms becomes a time constant of about 144.8 ms.
    setReleaseTau (nepersToDb * ms / 60.0f);
}

void EnvelopeShaper::setReleaseTau (float ms)
{
    releaseTauMs = ms;
    releaseCoef = coefForMs (ms);
}

void EnvelopeShaper::setDetectorDecayMs (float ms)
{
    detectorCoef = coefForMs (ms);
}

void EnvelopeShaper::setHysteresisDb (float dB)
{
    rearmRatio = std::pow (10.0f, -std::abs (dB) / 20.0f);
}

void EnvelopeShaper::process (const float* const* in, float* curve, int64_t n)
{
    float inPeak = 0.0f, envPeak = 0.0f;
    for (int64_t i = 0; i < n; ++i)
    {
        const float a = std::max (std::abs (in[0][i]), std::abs (in[1][i]));
        inPeak = std::max (inPeak, a);
        const float b = std::max (detectorLevel, a);

        if (state == 0 && b > threshold)
        {
            // At least one sample of attack, also when both times are 0.
            countdown = std::max (attackHoldLength, 1);
            state = 1;
        }
        // The triggering sample already takes its first attack step here; with a countdown of 1 it
        // also moves on to state 2, so the release starts with the next sample.
        if (state == 1)
        {
            --countdown;
            envelope = (float) ((double) envelope + (1.0 - (double) envelope) * (double) attackCoef);
            if (countdown <= 0)
                state = 2;
        }
        else
        {
            // Runs while armed too, so the tail keeps falling after re-arming and a new attack
            // starts from whatever level is left.
            envelope -= envelope * releaseCoef;
            if (state == 2 && threshold * rearmRatio > b)
                state = 0;
        }

        envPeak = std::max (envPeak, envelope);
        detectorLevel = b - b * detectorCoef;
        curve[i] = envelope;
    }
    raise (inputPeak, inPeak);
    raise (envelopePeak, envPeak);
    processedCount.fetch_add (n, std::memory_order_relaxed);
}

bool EnvelopeShaper::readMeters (float& inputDb, float& envelopeDb)
{
    if (processedCount.exchange (0) == 0)
    {
        inputDb = envelopeDb = silenceDb;
        return false;
    }
    inputDb = toDb (inputPeak.exchange (0.0f));
    envelopeDb = toDb (envelopePeak.exchange (0.0f));
    return true;
}

// Stops the envelope and clears the meters but keeps the threshold, times and coefficients.
void EnvelopeShaper::reset()
{
    envelope = 0.0f;
    state = 0;
    countdown = 0;
    detectorLevel = 0.0f;
    inputPeak.store (0.0f);
    envelopePeak.store (0.0f);
    processedCount.store (0);
}
