#include "BlockLimiter.h"

#include "GainRamp.h"
#include "KvAlloc.h"
#include "MultiChannelDelay.h"
#include "PeakKernels.h"
#include "SampleLoop.h"
#include "TruePeakGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = 3.14159265358979323846;
// What the oversampling resamplers add: 63 - 2^-k host samples for factor 2^k (up- and
// downsampler together).
constexpr double resamplerLatency = 63.0;

float dbToGain (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}

} // namespace

uint64_t limiterBlockLength (double rate)
{
    return (uint64_t) std::llround (rate * 1.5 / 1000.0);
}

int truePeakDelayLength (double limiterRate)
{
    return limiterRate < 96000.0 ? 6 : 12;
}

int limiterLatency (double hostRate, int logFactor, bool truePeak)
{
    // The parts are fractions of a host sample when oversampled: two blocks and the true-peak
    // delay at the limiter's rate, and the resamplers of factor 2^k, 63 - 2^-k host samples.
    // The whole is rounded (halves up), which gives 2 N + 63 at 44.1 and 48 kHz.
    const int k = std::clamp (logFactor, 0, 3);
    const double factor = (double) (1 << k);
    const double limiterRate = hostRate * factor;
    double delay = 2.0 * (double) limiterBlockLength (limiterRate);
    if (truePeak)
        delay += truePeakDelayLength (limiterRate);
    delay /= factor;
    if (k > 0)
        delay += resamplerLatency - 1.0 / factor;
    if (truePeak)
        delay += TruePeakGuard::lookahead;
    return (int) std::lround (delay);
}

//==============================================================================
bool BlockLimiterState::init (float r, int channels)
{
    rate = r;
    numChannels = std::clamp (channels, 1, maxChannels);
    N = std::max<uint64_t> (limiterBlockLength (r), 1);
    pos = 0;
    bufferIndex = 0;
    for (auto& pair : blocks)
        for (float*& b : pair)
            b = nullptr;
    for (float*& s : scratch)
        s = nullptr;
    interleave = attackTable = nullptr;
    preGainRamp = nullptr;
    tpState = nullptr;
    tpDelay = nullptr;
    interpTaps = nullptr;
    for (float*& h : interpHistory)
        h = nullptr;
    interpWrite = 0;
    ownInterpolator = true;
    externalLevels = nullptr;
    externalLeft = 0;

    meanSquareCoef = (float) ((double) N * 1000.0 / ((double) r * autoReleaseRefMs));

    bool ok = true;
    for (int c = 0; c < numChannels; ++c)
    {
        blocks[0][c] = kvAllocArray<float> (N);
        blocks[1][c] = kvAllocArray<float> (N);
        scratch[c] = kvAllocArray<float> (N);
        interpHistory[c] = kvAllocArray<float> (4 * interpHalf);
        ok = ok && blocks[0][c] != nullptr && blocks[1][c] != nullptr && scratch[c] != nullptr
             && interpHistory[c] != nullptr;
    }
    interpTaps = kvAllocArray<float> ((uint64_t) 2 * interpHalf * peakKernelLanes);
    interleave = kvAllocArray<float> (N * (uint64_t) numChannels);
    attackTable = kvAllocArray<float> (N);
    preGainRamp = GainRamp::create (numChannels);
    tpDelayLength = truePeakDelayLength (r);
    tpDelay = MultiChannelDelay::create (numChannels, (uint64_t) std::max (tpDelayLength, 1));
    tpState = ebur128_init ((unsigned) numChannels, (unsigned long) r, EBUR128_MODE_TRUE_PEAK);
    ok = ok && interleave != nullptr && attackTable != nullptr && preGainRamp != nullptr && tpDelay != nullptr
         && tpState != nullptr && interpTaps != nullptr;
    if (! ok)
    {
        free();
        return false;
    }

    for (uint64_t i = 0; i < N; ++i)
        attackTable[i] = (float) ((std::cos ((double) i * pi / (double) N) + 1.0) / 2.0);
    // Point p / 8 after the middle of the window (kernel lane p - 1): a Kaiser-windowed sinc
    // at the limiter's Nyquist frequency, each point scaled to unit DC gain. Within 0.02 dB up
    // to 0.45 of the rate, 0.1 to 0.2 dB short at 0.47. The last lane stays 0.
    std::memset (interpTaps, 0, sizeof (float) * 2 * interpHalf * peakKernelLanes);
    static_assert (interpPoints - 1 <= peakKernelLanes, "the points between two samples are kernel lanes");
    for (int p = 1; p < interpPoints; ++p)
    {
        double sum = 0.0;
        for (int t = 0; t < 2 * interpHalf; ++t)
        {
            const double u = (double) (t - interpHalf + 1) - (double) p / interpPoints;
            const double s = std::sin (pi * u) / (pi * u); // u is never an integer here
            const double x = u / interpHalf;
            const double w =
                besselI0 (interpKaiserBeta * std::sqrt (std::max (0.0, 1.0 - x * x))) / besselI0 (interpKaiserBeta);
            interpTaps[t * peakKernelLanes + p - 1] = (float) (s * w);
            sum += s * w;
        }
        for (int t = 0; t < 2 * interpHalf; ++t)
            interpTaps[t * peakKernelLanes + p - 1] = (float) (interpTaps[t * peakKernelLanes + p - 1] / sum);
    }
    preGainRamp->setRampLength (N);

    setInitialValues();
    return true;
}

void BlockLimiterState::setInitialValues()
{
    gain = startGain = targetGain = nextGain = 1.0f;
    releaseSlope = 0.0f;
    state = steady;
    blockPeak = 0.0f;
    minGain.store (noMeterGain, std::memory_order_relaxed);
    meterCount.store (0, std::memory_order_relaxed);

    autoReleaseMs = 0.0f;
    meanSquare = sumSquares = crest = 0.0f;

    ceilingDb = -0.1f;
    ceiling = dbToGain (ceilingDb);
    thresholdDb = 0.0f;
    threshold = 1.0f;
    inputGainDb = 0.0f;
    inputGain = 1.0f;
    preGain = 1.0f;
    updatePreGain (false);
    releaseMs = autoReleaseRefMs;
    releaseCoef = 1.0f - blockMs / releaseMs;
    autoRelease = false;
    truePeak = false;

    reset();
}

void BlockLimiterState::renew()
{
    tpDelay->restart();
    // The detector's interpolator keeps a few samples of history (at most 25 frames); silence
    // through it leaves it as a new state holds it. Nothing else of that state is read.
    std::memset (interleave, 0, sizeof (float) * N * (uint64_t) numChannels);
    for (uint64_t flushed = 0; flushed < detectorFlushFrames; flushed += N)
        ebur128_add_frames_float (tpState, interleave, (size_t) N);
    setInitialValues();
}

void BlockLimiterState::free()
{
    for (auto& pair : blocks)
        for (float*& b : pair)
        {
            kvFree (b);
            b = nullptr;
        }
    for (float*& s : scratch)
    {
        kvFree (s);
        s = nullptr;
    }
    for (float*& h : interpHistory)
    {
        kvFree (h);
        h = nullptr;
    }
    kvFree (interpTaps);
    interpTaps = nullptr;
    kvFree (interleave);
    kvFree (attackTable);
    interleave = attackTable = nullptr;
    GainRamp::destroy (preGainRamp);
    preGainRamp = nullptr;
    MultiChannelDelay::destroy (tpDelay);
    tpDelay = nullptr;
    if (tpState != nullptr)
        ebur128_destroy (&tpState);
    tpState = nullptr;
}

void BlockLimiterState::reset()
{
    pos = 0;
    state = steady;
    bufferIndex = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        std::memset (blocks[0][c], 0, sizeof (float) * N);
        std::memset (blocks[1][c], 0, sizeof (float) * N);
    }
    // The true-peak delay's history is as stale as the blocks: a later change of its delay
    // would read it out.
    if (tpDelay != nullptr)
        tpDelay->clear();
    for (int c = 0; c < numChannels; ++c)
        if (interpHistory[c] != nullptr)
            std::memset (interpHistory[c], 0, sizeof (float) * 4 * interpHalf);
    interpWrite = 0;
    std::memset (externalRing, 0, sizeof (externalRing));
    externalWrite = 0;
    meterCount.store (0, std::memory_order_relaxed);
    blockPeak = 0.0f;
    updatePreGain (false);
    gain = startGain = targetGain = nextGain = 1.0f;
    releaseSlope = 0.0f;
}

//==============================================================================
void BlockLimiterState::setThresholdDb (float dB, bool ramp)
{
    thresholdDb = dB;
    threshold = dbToGain (dB);
    updatePreGain (ramp);
}

void BlockLimiterState::setCeilingDb (float dB, bool ramp)
{
    ceilingDb = dB;
    ceiling = dbToGain (dB);
    updatePreGain (ramp);
}

void BlockLimiterState::setInputGainDb (float dB, bool ramp)
{
    inputGainDb = dB;
    inputGain = dbToGain (dB);
    updatePreGain (ramp);
}

void BlockLimiterState::updatePreGain (bool ramp)
{
    preGain = inputGain * ceiling / threshold;
    if (preGainRamp == nullptr)
        return;
    if (ramp && preGainRamp->rampLength != 0 && preGain != preGainRamp->gain)
        preGainRamp->setTarget (preGain, true);
    else
        preGainRamp->setGain (preGain);
}

void BlockLimiterState::setRelease (float ms)
{
    releaseMs = std::max (minReleaseMs, ms);
    releaseCoef = 1.0f - blockMs / releaseMs;
}

void BlockLimiterState::setAutoRelease (bool on)
{
    const bool wasOn = autoRelease;
    autoRelease = on;
    if (wasOn && ! on)
        setRelease (releaseMs);
}

void BlockLimiterState::setTruePeakMode (bool on, bool fade)
{
    if (on == truePeak)
        return;
    truePeak = on;
    if (tpDelay != nullptr)
        tpDelay->setDelay (on ? (uint64_t) tpDelayLength : 0, fade);
}

void BlockLimiterState::lowerMinGain (float g)
{
    // Stores only its own gain, never one loaded: a read's take in between stands.
    if (g < minGain.load (std::memory_order_relaxed))
        minGain.store (g, std::memory_order_relaxed);
}

bool BlockLimiterState::readGainReduction (float& g)
{
    // The count first, each in one exchange: samples counted since the last read find their
    // gain here, unless that read took it while they were being counted (then nothing is new).
    if (meterCount.exchange (0, std::memory_order_acquire) == 0)
        return false;
    const float smallest = minGain.exchange (noMeterGain, std::memory_order_relaxed);
    if (smallest == noMeterGain)
        return false;
    g = smallest;
    return true;
}

//==============================================================================
void BlockLimiterState::decideNextBlock()
{
    crest = meanSquare > 0.0f ? blockPeak * blockPeak / meanSquare : 0.0f;
    const float g = targetGain;
    gain = g;

    if (state == attack)
    {
        state = hold;
    }
    else if (state == hold)
    {
        state = release;
        if (autoRelease)
            releaseCoef = 1.0f - blockMs / std::max (minReleaseMs, autoReleaseMs);
    }

    const float c = releaseCoef;
    switch (state)
    {
        case hold:
            startGain = g;
            nextGain = c * g + (1.0f - c);
            break;
        case release:
            startGain = g;
            targetGain = nextGain;
            releaseSlope = (nextGain - g) / (float) N;
            nextGain = c * nextGain + (1.0f - c);
            break;
        default: // steady
            nextGain = g;
            break;
    }

    if (blockPeak * nextGain > ceiling)
    {
        state = attack;
        startGain = g;
        targetGain = nextGain = std::min (ceiling / blockPeak, g);
        if (autoRelease)
        {
            // Dense material (crest below 6 dB) keeps the reference time, peaky material
            // (more than 12 dB above the mean square) is released five times faster.
            const float f = crest < 4.0f ? 1.0f : (crest > 16.0f ? 0.2f : 1.0f - (crest - 4.0f) / 15.0f);
            autoReleaseMs = std::min (autoReleaseMs, f * autoReleaseRefMs);
        }
    }

    bufferIndex ^= 1;
    pos = 0;
    blockPeak = 0.0f;

    if (autoRelease)
        autoReleaseMs = (1.0f - autoReleaseSmoothing) * autoReleaseRefMs + autoReleaseSmoothing * autoReleaseMs;

    meanSquare = (sumSquares / (float) (N * (uint64_t) numChannels)) * meanSquareCoef + (1.0f - meanSquareCoef) * meanSquare;
    sumSquares = 0.0f;
}

void BlockLimiterState::applyGain (float* const* out, uint64_t k)
{
    float* const* stored = blocks[bufferIndex];
    switch (state)
    {
        case attack:
        {
            const float* w = attackTable + pos;
            const float g = gain, t = targetGain;
            for (int c = 0; c < numChannels; ++c)
            {
                const float* s = stored[c] + pos;
                float* o = out[c];
                forEachSample (k, [&] (uint64_t i) { o[i] = ((1.0f - w[i]) * t + w[i] * g) * s[i]; });
            }
            lowerMinGain ((1.0f - w[k - 1]) * t + w[k - 1] * g);
            break;
        }
        case release:
        {
            lowerMinGain (gain);
            const float slope = releaseSlope;
            float g = gain;
            for (int c = 0; c < numChannels; ++c)
            {
                const float* s = stored[c] + pos;
                float* o = out[c];
                g = gain;
                for (uint64_t i = 0; i < k; ++i)
                {
                    o[i] = g * s[i];
                    g += slope;
                }
            }
            gain = g;
            break;
        }
        default: // steady, hold
        {
            const float g = gain;
            for (int c = 0; c < numChannels; ++c)
            {
                const float* s = stored[c] + pos;
                float* o = out[c];
                forEachSample (k, [&] (uint64_t i) { o[i] = g * s[i]; });
            }
            lowerMinGain (g);
            break;
        }
    }
}

float BlockLimiterState::feedInterpolator (int c, const float* x, uint64_t k, uint32_t w, bool measure)
{
    constexpr uint32_t length = 2 * interpHalf;
    float* ring = interpHistory[c];
    uint64_t i = 0;
    if (! measure && k > length)
    {
        // Only the last inputs stay in the ring.
        i = k - length;
        w = (uint32_t) ((w + i) % length);
    }
    float peak = 0.0f;
    for (; i < k; ++i)
    {
        ring[w] = ring[w + length] = x[i];
        w = w + 1 == length ? 0 : w + 1;
        // The window, oldest first, is ring[w .. w + length).
        if (measure)
            peak = std::max (peak, peakOfPoints (interpTaps, ring + w, (int32_t) length));
    }
    return peak;
}

void BlockLimiterState::detectAndStore (uint64_t k, bool external)
{
    float* const* stored = blocks[bufferIndex];
    // Levels from outside stand in for the own interpolator (they come with every block of a
    // limiter that has them).
    if (! external && ownInterpolator)
    {
        const uint32_t w = interpWrite;
        for (int c = 0; c < numChannels; ++c)
            blockPeak = std::max (blockPeak, feedInterpolator (c, scratch[c], k, w, truePeak));
        interpWrite = (uint32_t) ((w + k) % (2 * interpHalf));
    }

    if (truePeak)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float* s = scratch[c];
            for (uint64_t i = 0; i < k; ++i)
                interleave[i * (uint64_t) numChannels + (uint64_t) c] = s[i];
        }
        ebur128_add_frames_float (tpState, interleave, (size_t) k);
        for (int c = 0; c < numChannels; ++c)
        {
            double level = 0.0;
            if (ebur128_prev_true_peak (tpState, (unsigned) c, &level) == EBUR128_SUCCESS)
                blockPeak = std::max (blockPeak, (float) level);
        }
    }

    // The stored samples themselves count in every mode. In sample-peak mode the delay is at 0
    // (a plain copy) or still fading out after true-peak mode was left.
    tpDelay->process (scratch, scratch, k);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* s = scratch[c];
        float* dst = stored[c] + pos;
        float p0 = 0.0f, p1 = 0.0f;
        uint64_t i = 0;
        for (; i + 2 <= k; i += 2)
        {
            dst[i] = s[i];
            dst[i + 1] = s[i + 1];
            p0 = std::max (p0, std::fabs (s[i]));
            p1 = std::max (p1, std::fabs (s[i + 1]));
        }
        for (; i < k; ++i)
        {
            dst[i] = s[i];
            p0 = std::max (p0, std::fabs (s[i]));
        }
        blockPeak = std::max (blockPeak, std::max (p0, p1));
    }
}

void BlockLimiterState::processBlock (const float* const* in, float* const* out, uint64_t n)
{
    uint64_t done = 0;
    while (done < n)
    {
        if (pos == N)
            decideNextBlock();
        const uint64_t k = std::min (n - done, N - pos);

        const float* src[maxChannels] = {};
        float* dst[maxChannels] = {};
        for (int c = 0; c < numChannels; ++c)
        {
            src[c] = in[c] + done;
            dst[c] = out[c] + done;
        }

        // Read the input before any output is written: in and out may be the same buffers.
        const float preGainStart = preGainRamp->gain;
        preGainRamp->process (src, scratch, k);
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            const float* s = scratch[c];
            float s0 = 0.0f, s1 = 0.0f;
            uint64_t i = 0;
            for (; i + 2 <= k; i += 2)
            {
                s0 += s[i] * s[i];
                s1 += s[i + 1] * s[i + 1];
            }
            for (; i < k; ++i)
                s0 += s[i] * s[i];
            sum += s0 + s1;
        }
        sumSquares += sum;

        const bool external = externalLeft > 0;
        if (external)
        {
            // Lined up with the stored signal: delayed as the true-peak delay delays it, and
            // scaled by the larger pre-gain of the segment's ends.
            const float g = std::max (preGainRamp->gain, preGainStart);
            const uint32_t delay = truePeak ? (uint32_t) tpDelayLength : 0;
            const uint64_t take = std::min (k, externalLeft);
            float level = 0.0f;
            for (uint64_t i = 0; i < take; ++i)
            {
                externalRing[externalWrite] = externalLevels[i];
                level =
                    std::max (level, externalRing[(externalWrite + externalRingLength - delay) % externalRingLength]);
                externalWrite = (externalWrite + 1) % externalRingLength;
            }
            externalLevels += take;
            externalLeft -= take;
            blockPeak = std::max (blockPeak, level * g);
        }
        applyGain (dst, k);
        detectAndStore (k, external);

        pos += k;
        // Added, so that a read's take in between stands; released after the gain was lowered,
        // so that a read that takes the count finds it.
        meterCount.fetch_add (k, std::memory_order_release);
        done += k;
    }
}

//==============================================================================
TPLimiterFx::TPLimiterFx (float rate, int channels) : Fx (rate, channels, channels, "")
{
    valid = state.init (rate, channels);
}

TPLimiterFx::~TPLimiterFx()
{
    state.free();
}

void TPLimiterFx::process (float** in, float** out, uint64_t n)
{
    if (! valid)
    {
        for (int c = 0; c < numIn && c < numOut; ++c)
            if (in[c] != out[c])
                std::memcpy (out[c], in[c], sizeof (float) * n);
        return;
    }
    state.processBlock (in, out, n);
}

void TPLimiterFx::afterReset()
{
    if (valid)
        state.reset();
}
