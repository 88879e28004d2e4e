#include "TruePeakGuard.h"

#include "KvAlloc.h"
#include "MultiChannelDelay.h"
#include "PeakKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int points = 8; // per sample: the sample itself and 7 between it and the next
constexpr int historyLength = 2 * TruePeakGuard::detectorHalf;

// The interpolators, each on the samples m - half + 1 .. m + half around the interval from
// sample m to m + 1: a Kaiser-windowed sinc (beta 6, each point scaled to unit DC gain) over
// 64 samples, and Hann-windowed sincs over 24 and 12 samples unscaled, the way BS.1770 meters
// build theirs (the one over 12 is libebur128's at 4x).
struct Interpolator
{
    int half;
    bool hann;
    double kaiserBeta;
};
constexpr Interpolator interpolators[] = { { TruePeakGuard::detectorHalf, false, 6.0 },
                                           { 12, true, 0.0 },
                                           { 6, true, 0.0 } };
constexpr int numInterpolators = 3;

/** Where interpolator i's taps start in the table, in kernel rows. */
int tapRow (int i)
{
    int row = 0;
    for (int j = 0; j < i; ++j)
        row += 2 * interpolators[j].half;
    return row;
}

int tapRows()
{
    return tapRow (numInterpolators);
}
} // namespace

bool TruePeakGuard::init (float r, int channels, uint64_t maxBlock)
{
    static_assert ((rampLength & (rampLength - 1)) == 0, "the ramp's windows wrap with a mask");
    static_assert (points - 1 <= peakKernelLanes, "the points between two samples are kernel lanes");
    rate = r;
    numChannels = std::clamp (channels, 1, maxChannels);
    active = false;
    delay = MultiChannelDelay::create (numChannels, (uint64_t) lookahead);
    taps = kvAllocArray<float> ((size_t) tapRows() * (size_t) tapRowLength());
    gains = kvAllocArray<float> (std::max<uint64_t> (maxBlock, 1));
    // Paired rows are read and written whole: 64-byte aligned.
    historyMemory = kvAllocArray<float> ((size_t) 2 * historyLength * (size_t) historyRowLength() + 15);
    history = historyMemory != nullptr
                  ? reinterpret_cast<float*> ((reinterpret_cast<uintptr_t> (historyMemory) + 63) & ~(uintptr_t) 63)
                  : nullptr;
    const bool ok = delay != nullptr && taps != nullptr && gains != nullptr && history != nullptr;
    if (! ok)
    {
        free();
        return false;
    }

    const int row = tapRowLength();
    std::memset (taps, 0, sizeof (float) * (size_t) tapRows() * (size_t) row);
    for (int i = 0; i < numInterpolators; ++i)
    {
        const Interpolator& ip = interpolators[i];
        float* t = taps + (size_t) tapRow (i) * (size_t) row;
        for (int p = 1; p < points; ++p)
        {
            double sum = 0.0;
            for (int b = 0; b < 2 * ip.half; ++b)
            {
                // Tap b is on sample m - half + 1 + b, u samples from the point m + p / 8.
                const double u = (double) (b - ip.half + 1) - (double) p / points;
                const double s = std::sin (pi * u) / (pi * u); // u is never an integer here
                double w;
                if (ip.hann)
                    w = 0.5 + 0.5 * std::cos (pi * u / ip.half);
                else
                {
                    const double x = u / ip.half;
                    w = besselI0 (ip.kaiserBeta * std::sqrt (std::max (0.0, 1.0 - x * x))) / besselI0 (ip.kaiserBeta);
                }
                t[b * row + p - 1] = (float) (s * w);
                sum += s * w;
            }
            for (int b = 0; b < 2 * ip.half; ++b)
            {
                if (! ip.hann)
                    t[b * row + p - 1] = (float) (t[b * row + p - 1] / sum);
                // Paired: the second channel's lanes take the same taps.
                if (row == pairedKernelLanes)
                    t[b * row + peakKernelLanes + p - 1] = t[b * row + p - 1];
            }
        }
    }
    setOversampled (false);
    releaseCoef = (float) (1.0 - std::exp (-1000.0 / ((double) releaseMs * (double) r)));
    reset();
    return true;
}

void TruePeakGuard::free()
{
    MultiChannelDelay::destroy (delay);
    delay = nullptr;
    kvFree (taps);
    taps = nullptr;
    kvFree (gains);
    gains = nullptr;
    kvFree (historyMemory);
    historyMemory = history = nullptr;
}

void TruePeakGuard::restartDetector()
{
    std::memset (history, 0, sizeof (float) * 2 * historyLength * (size_t) historyRowLength());
    historyWrite = 0;
    previousRequired = 1.0f;
    minHead = minTail = 0;
    std::memset (deficits, 0, sizeof (deficits));
    deficitSum = 0.0;
    count = 0;
    gain = 1.0f;
}

void TruePeakGuard::reset()
{
    restartDetector();
    smallestGain = 1.0f;
    if (delay != nullptr)
    {
        delay->restart();
        delay->setDelay (active ? (uint64_t) lookahead : 0, false);
    }
}

void TruePeakGuard::setActive (bool on, bool fade)
{
    if (on == active)
        return;
    active = on;
    // What the detector holds is as old as the last time it ran.
    restartDetector();
    delay->setDelay (on ? (uint64_t) lookahead : 0, fade);
}

bool TruePeakGuard::isRunning() const
{
    if (active)
        return true;
    for (int c = 0; c < numChannels; ++c)
    {
        const DelayLine* line = delay->lines[c];
        if (line->delay != 0 || line->fadeRemaining != 0 || line->changePending != 0)
            return true;
    }
    return false;
}

void TruePeakGuard::setOversampled (bool oversampled)
{
    // At the host rate the Kaiser-windowed one and libebur128's; oversampled the two Hann ones.
    numSets = 0;
    for (int i = 0; i < numInterpolators; ++i)
    {
        const Interpolator& ip = interpolators[i];
        if (! (oversampled ? ip.hann : ! ip.hann || ip.half == 6))
            continue;
        const int half = ip.half;
        sets[numSets++] = { taps + (size_t) tapRow (i) * (size_t) tapRowLength(), detectorHalf - half, 2 * half };
    }
}

void TruePeakGuard::process (float* const* buffers, uint64_t n, float ceiling)
{
    if (n == 0 || ! isRunning())
        return;
    if (active)
    {
        const float target = ceiling * std::pow (10.0f, -marginDb / 20.0f);
        constexpr uint64_t mask = rampLength - 1;
        for (uint64_t i = 0; i < n; ++i)
        {
            // The interval detectorHalf samples back is now seen by every interpolator: its
            // first sample and the points after it, on the window of samples m - 31 .. m + 32.
            float level;
            if (numChannels == 2)
            {
                float* row = history + (size_t) historyWrite * pairedKernelLanes;
                storePairedSample (row, buffers[0][i], buffers[1][i]);
                storePairedSample (row + (size_t) historyLength * pairedKernelLanes, buffers[0][i], buffers[1][i]);
                historyWrite = historyWrite + 1 == historyLength ? 0 : historyWrite + 1;
                const float* window = history + (size_t) historyWrite * pairedKernelLanes;
                const float* first = window + (size_t) (detectorHalf - 1) * pairedKernelLanes;
                level = std::max (std::fabs (first[0]), std::fabs (first[peakKernelLanes]));
                level = std::max (level, peakOfPointSetsPaired (sets, numSets, window));
            }
            else
            {
                history[historyWrite] = history[historyWrite + historyLength] = buffers[0][i];
                historyWrite = historyWrite + 1 == historyLength ? 0 : historyWrite + 1;
                const float* window = history + historyWrite;
                level = std::max (std::fabs (window[detectorHalf - 1]), peakOfPointSets (sets, numSets, &window, 1));
            }
            const float required = level > target ? target / level : 1.0f;
            // Both ends of the interval carry it.
            const float q = std::min (required, previousRequired);
            previousRequired = required;

            // The smallest q of the last rampLength intervals (a monotonic queue).
            const uint64_t index = count++;
            while (minTail > minHead && minValues[(minTail - 1) & mask] >= q)
                --minTail;
            minValues[minTail & mask] = q;
            minIndices[minTail & mask] = index;
            ++minTail;
            if (minIndices[minHead & mask] + rampLength <= index)
                ++minHead;
            const float windowMin = minValues[minHead & mask];

            // Averaged over rampLength samples: the gain of the sample rampLength - 1 back
            // is under every q it reached.
            const float deficit = 1.0f - windowMin;
            deficitSum += (double) deficit - (double) deficits[index & mask];
            deficits[index & mask] = deficit;
            const float averaged = std::min (1.0f, 1.0f - (float) (deficitSum / rampLength));
            gain = std::min (averaged, gain + releaseCoef * (1.0f - gain));
            gains[i] = gain;
            smallestGain = std::min (smallestGain, gain);
        }
    }
    delay->process (buffers, buffers, n);
    if (! active)
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = buffers[c];
        for (uint64_t i = 0; i < n; ++i)
            x[i] *= gains[i];
    }
}
