#pragma once
// DSP records owned by tests, and signal measures shared by the DSP, processor and rendering tests.

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kvtest
{
/** Gives a record made by T::create back through T::destroy. */
template <typename T>
struct DestroyDeleter
{
    void operator() (T* record) const { T::destroy (record); }
};

/** Owns a record made by T::create. */
template <typename T>
using DestroyPtr = std::unique_ptr<T, DestroyDeleter<T>>;

/** The largest jump between neighbouring samples: what a click-free change keeps small. */
inline float maxStep (const std::vector<float>& x)
{
    float largest = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

/** a + sign * b, sample by sample: the mid (sign 1) or side (sign -1) of a left/right pair. */
inline std::vector<float> combine (const std::vector<float>& a, const std::vector<float>& b, float sign)
{
    std::vector<float> r (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        r[i] = a[i] + sign * b[i];
    return r;
}

/** Block lengths that cover a signal of total samples: the listed ones (cut at the end), then
    the rest in one block. */
inline std::vector<size_t> blocksOf (const std::vector<size_t>& splits, size_t total)
{
    std::vector<size_t> blocks;
    size_t used = 0;
    for (size_t s : splits)
    {
        const size_t n = std::min (s, total - used);
        blocks.push_back (n);
        used += n;
    }
    if (used < total)
        blocks.push_back (total - used);
    return blocks;
}

/** Largest |actual - expected * gain| over every sample; a length mismatch fails the test.
    Each actual channel follows the expected channel expectedChannelFor gives, by default its own. */
inline float maxDeviation (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                           float gain = 1.0f, int expectedChannelFor (int) = nullptr)
{
    EXPECT_EQ (actual.getNumSamples(), expected.getNumSamples());
    float worst = 0.0f;
    const int n = juce::jmin (actual.getNumSamples(), expected.getNumSamples());
    for (int ch = 0; ch < actual.getNumChannels(); ++ch)
    {
        const int source = expectedChannelFor != nullptr ? expectedChannelFor (ch) : ch;
        for (int i = 0; i < n; ++i)
            worst = juce::jmax (worst, std::abs (actual.getSample (ch, i) - gain * expected.getSample (source, i)));
    }
    return worst;
}
} // namespace kvtest
