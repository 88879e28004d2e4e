#include "DitherQuantizer.h"

#include "FirFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int NoiseShapeTable::nearestRateIndex (double rate) const
{
    if (numRates <= 0 || rates == nullptr)
        return -1;
    for (int i = 0; i < numRates; ++i)
    {
        if ((double) rates[i] == rate)
            return i;
        if ((double) rates[i] > rate)
        {
            if (i == 0)
                return 0;
            return rate - (double) rates[i - 1] < (double) rates[i] - rate ? i - 1 : i;
        }
    }
    return numRates - 1;
}

const NoiseShapeTable* noiseShapeByIndex (int index)
{
    return &noiseShapeTables[std::clamp (index, 0, numNoiseShapes - 1)];
}

void noiseShapeResponse (double rate, int shapeIndex, int count, const float* frequencies, float* levels)
{
    const NoiseShapeTable* table = noiseShapeByIndex (shapeIndex);
    const int r = table->nearestRateIndex (rate);
    if (r < 0)
        return;
    const NoiseShapeCurve& curve = table->curves[r];
    const float* p = curve.points;
    const int last = curve.count - 1;
    for (int i = 0; i < count; ++i)
    {
        const float f = frequencies[i];
        if (last < 0)
        {
            levels[i] = 0.0f;
            continue;
        }
        if (f <= p[0])
        {
            levels[i] = p[1];
            continue;
        }
        if (f >= p[2 * last])
        {
            levels[i] = p[2 * last + 1];
            continue;
        }
        int lo = 0, hi = last;
        while (hi - lo > 1)
        {
            const int mid = (lo + hi) / 2;
            if (p[2 * mid] <= f)
                lo = mid;
            else
                hi = mid;
        }
        const float f0 = p[2 * lo], f1 = p[2 * hi];
        const float t = (f - f0) / (f1 - f0);
        levels[i] = p[2 * lo + 1] + t * (p[2 * hi + 1] - p[2 * lo + 1]);
    }
}

//==============================================================================
DitherQuantizer::DitherQuantizer (float rate, int channels)
    : sampleRate (rate), numChannels (std::clamp (channels, 1, maxChannels))
{
    for (int c = 0; c < numChannels; ++c)
        filters[c] = FirFilter::create (maxNoiseShapeTaps);
    reset();
}

DitherQuantizer::~DitherQuantizer()
{
    for (FirFilter*& f : filters)
    {
        FirFilter::destroy (f);
        f = nullptr;
    }
}

void DitherQuantizer::setBits (float b)
{
    bits = (int) b;
    twoPowBits = std::ldexp (1.0, bits);
}

void DitherQuantizer::setMuted (bool on)
{
    muted = on;
    // Rounding without shaping starts clean: no error of the shaped samples carries over.
    if (on)
        for (double& e : feedback)
            e = 0.0;
}

void DitherQuantizer::setShape (const NoiseShapeTable* table)
{
    shape = table;
    if (table == nullptr)
    {
        rateIndex = 0;
        return;
    }
    rateIndex = std::max (0, table->nearestRateIndex (sampleRate));
    const int taps = std::min (table->taps[rateIndex], maxNoiseShapeTaps);
    // Each error is at most 1.5 steps (half a step of rounding after up to a step of dither),
    // so the fed-back sum stays within 1.5 steps times the taps' absolute sum; twice that,
    // plus a step, leaves room.
    double weight = 0.0;
    for (int k = 0; k < taps; ++k)
        weight += std::abs ((double) table->coefs[rateIndex][k]);
    feedbackLimitSteps = 2.0 * (1.5 * weight + 1.0);
    for (int c = 0; c < numChannels; ++c)
    {
        FirFilter* f = filters[c];
        if (f == nullptr)
            continue;
        // Within the capacity made at construction: no allocation.
        f->setMaxLength (taps);
        f->setCoeffsNow (table->coefs[rateIndex], taps);
        f->interpLeft = 0;
    }
}

void DitherQuantizer::reset()
{
    rng.state = 0;
    if (shape != nullptr)
        for (int c = 0; c < numChannels; ++c)
            if (filters[c] != nullptr)
                filters[c]->clear();
    for (double& e : feedback)
        e = 0.0;
}

void DitherQuantizer::process (const float* const* in, float* const* out, uint64_t n)
{
    if (! enabled)
    {
        for (int c = 0; c < numChannels; ++c)
            if (in[c] != out[c])
                std::memcpy (out[c], in[c], sizeof (float) * n);
        return;
    }

    const double q = 2.0 / twoPowBits;
    const double invQ = twoPowBits / 2.0;
    const double top = 1.0 - q;
    constexpr double full = 4294967295.0;
    const bool mute = muted;

    struct Run
    {
        const float* x;
        float* y;
        FirFilter* h;
        double e;
        Lcg32 rng;
    };
    auto step = [q, invQ, top, mute] (Run& ch, uint64_t i)
    {
        const uint32_t u1 = ch.rng.next();
        const uint32_t u2 = ch.rng.next();
        const double d = (double) ch.x[i] - ch.e;
        // Triangular over -q..q: the sum of two uniform values.
        const double r = mute ? 0.0 : ((double) u2 / full + (double) u1 / full - 1.0) * q;
        double v = (d + r) * invQ;
        // Keeps the integer rounding defined for any input (a NaN rounds to 0).
        v = std::isnan (v) ? 0.0 : std::clamp (v, -1.0e15, 1.0e15);
        const double quantised = (double) roundHalfAway (v) * q;
        ch.e = ch.h != nullptr ? (double) ch.h->process ((float) (quantised - d)) : 0.0;
        if (mute)
            ch.e = 0.0;
        ch.y[i] = (float) std::clamp (quantised, -1.0, top);
    };

    // The generator runs through channel 0's block, then channel 1's: each channel starts
    // from the state the one before it leaves, so the channels can run side by side, their
    // feedback loops overlapping, with the same numbers.
    Run runs[maxChannels] = {};
    for (int c = 0; c < numChannels; ++c)
    {
        runs[c] = { in[c], out[c], shape != nullptr ? filters[c] : nullptr, feedback[c], rng };
        rng.state = rng.stateAfter (2 * n);
    }
    if (numChannels == 2)
    {
        for (uint64_t i = 0; i < n; ++i)
        {
            step (runs[0], i);
            step (runs[1], i);
        }
    }
    else
    {
        for (uint64_t i = 0; i < n; ++i)
            step (runs[0], i);
    }
    for (int c = 0; c < numChannels; ++c)
    {
        feedback[c] = runs[c].e;
        // Beyond its bound (a NaN included) the loop has lost hold of the signal: input so far
        // past full scale that the rounding clamps it. Left alone, the error would circulate,
        // grow to infinity and keep the channel silent for good; it starts again clean.
        if (! (std::abs (feedback[c]) <= feedbackLimitSteps * q))
        {
            feedback[c] = 0.0;
            if (filters[c] != nullptr)
                filters[c]->clear();
        }
    }
}
