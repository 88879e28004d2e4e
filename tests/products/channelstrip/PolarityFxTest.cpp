// Polarity inversion: which channels a value inverts (exactly, sign bit included) and the
// fade to silence and back that makes a change while running click-free.

#include "PolarityFx.h"

#include "GainRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using Floats = std::vector<float>;
using Channels = std::vector<Floats>;

constexpr float rate = 48000.0f;

// Plays input through fx in blocks of at most blockSize and returns the output. The default
// changeAt is the largest size_t, which pos does not reach, so no change is sent. The first
// channel's length sets the length for all of them, and blockSize must not be 0 or the loop would
// not advance.
Channels run (PolarityFx& fx, const Channels& input, size_t blockSize, size_t changeAt = (size_t) -1,
              float newValue = 0.0f)
{
    Channels out (input.size(), Floats (input[0].size(), 0.0f));
    for (size_t pos = 0; pos < input[0].size();)
    {
        if (pos == changeAt)
            fx.polarity.setPending (newValue);
        size_t n = std::min (blockSize, input[0].size() - pos);
        // With blocks of 512 and a change at 1000, the second block shrinks to 488 samples, so the
        // next one starts at 1000 and is the first to see the new value.
        if (changeAt > pos && changeAt < pos + n)
            n = changeAt - pos; // land the change exactly at changeAt
        std::vector<float*> in, o;
        for (size_t c = 0; c < input.size(); ++c)
        {
            // processBlock takes non-const input pointers. The callers compare the output with
            // input afterwards, so the effect must not write to it here.
            in.push_back (const_cast<float*> (input[c].data()) + pos);
            o.push_back (out[c].data() + pos);
        }
        fx.processBlock (in.data(), o.data(), n);
        pos += n;
    }
    return out;
}

// The end value is not reached: ramp (300, -1, 1) stops at 1 - 2/300.
Floats ramp (size_t n, float from, float to)
{
    Floats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = from + (to - from) * (float) i / (float) n;
    return x;
}

// Needed because == treats 0 and -0 as equal, which would hide a missing sign flip on a zero
// sample.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

TEST (PolarityFx, InvertsExactlyTheChannelsOfTheMask)
{
    struct Case
    {
        int channels;
        float value;
        // Bit ch stands for channel ch: 2 inverts only the second channel, 10 (binary 1010) the
        // second and fourth.
        int expectedMask;
    };
    // Fractions are cut off, not rounded (2.7 gives 2, 0.99 gives 0), and NaN inverts nothing.
    const std::vector<Case> cases = {
        { 2, 0.0f, 0 },   { 2, 1.0f, 1 },
        { 2, 2.0f, 2 },   { 2, 3.0f, 3 },
        { 2, 2.7f, 2 },   { 2, 0.99f, 0 },
        { 1, 1.0f, 1 },   { 1, 5.0f, 1 }, // clamped to the channel count's range
        { 4, 10.0f, 10 }, { 2, std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, value " << c.value);
        PolarityFx fx (rate, c.channels);
        fx.polarity.setPending (c.value); // before the first block: takes effect at once

        Channels input;
        for (int ch = 0; ch < c.channels; ++ch)
        {
            Floats x = ramp (300, -1.0f, 1.0f);
            x[0] = 0.0f; // 0 must come out as -0 when inverted
            x[1] = -0.0f;
            // Arithmetic that flushes denormals to zero would lose this sample and fail the bit
            // comparison.
            x[2] = 1e-40f; // denormal
            input.push_back (x);
        }
        const Channels out = run (fx, input, 64);
        EXPECT_EQ (fx.getMask(), c.expectedMask);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const bool inverted = (c.expectedMask >> ch) & 1;
            for (size_t i = 0; i < input[ch].size(); ++i)
                ASSERT_TRUE (sameBits (out[ch][i], inverted ? -input[ch][i] : input[ch][i]))
                    << "channel " << ch << " sample " << i;
        }
    }
}

TEST (PolarityFx, InPlaceProcessingInvertsAndLeavesOtherChannelsAlone)
{
    PolarityFx fx (rate, 2);
    fx.polarity.setPending (2.0f);
    Floats a = ramp (100, -0.5f, 0.5f), b = ramp (100, 0.3f, -0.7f);
    // Processing overwrites a and b, so the expected values must be copied first.
    const Floats a0 = a, b0 = b;
    float* ptrs[] = { a.data(), b.data() };
    fx.processBlock (ptrs, ptrs, a.size());
    fx.processBlock (ptrs, ptrs, 0); // an empty block is harmless
    EXPECT_EQ (a, a0);
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ (b[i], -b0[i]);
}

TEST (PolarityFx, ChangeWhileRunningFadesOutSwitchesAndFadesIn)
{
    // A constant input shows the gain directly: 128 samples down to silence, the mask
    // changes, 128 samples back up, and no step beyond one ramp increment anywhere.
    struct Case
    {
        size_t blockSize;
        float from, to; // values of "polarity"
    };
    // The block sizes put the switch at sample 128 of the fade inside a block (512, 37, 200) or on
    // a block boundary (1, 128). Going from 2 to 2.5 keeps the mask at 2, yet the full fade is
    // still expected, as it is for a channel whose own bit stays the same.
    const std::vector<Case> cases = { { 512, 0, 1 }, { 1, 0, 3 }, { 37, 3, 2 }, { 128, 1, 0 }, { 200, 2, 2.5f } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.blockSize << ", " << c.from << " -> " << c.to);
        PolarityFx fx (rate, 2);
        fx.polarity.setPending (c.from);
        const size_t changeAt = 1000, total = 2000;
        const Channels input { Floats (total, 0.5f), Floats (total, -0.25f) };
        const Channels out = run (fx, input, c.blockSize, changeAt, c.to);

        const int oldMask = (int) c.from, newMask = (int) c.to;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = input[ch][0];
            const float before = ((oldMask >> ch) & 1) ? -x : x;
            const float after = ((newMask >> ch) & 1) ? -x : x;
            EXPECT_EQ (out[ch][changeAt - 1], before);
            for (size_t k = 0; k < 128; ++k)
            {
                // The first faded sample still has full level and silence falls on changeAt + 128:
                // for 0.5, k = 64 gives 0.25 in both directions.
                const float down = before * (1.0f - (float) k / 128.0f);
                const float up = after * (float) k / 128.0f;
                ASSERT_NEAR (out[ch][changeAt + k], down, 1e-5f) << "fade out " << k;
                ASSERT_NEAR (out[ch][changeAt + 128 + k], up, 1e-5f) << "fade in " << k;
            }
            for (size_t i = changeAt + 256; i < total; ++i)
                ASSERT_EQ (out[ch][i], after) << i;

            float largest = 0.0f;
            for (size_t i = 1; i < total; ++i)
                largest = std::max (largest, std::abs (out[ch][i] - out[ch][i - 1]));
            // One increment for 0.5 is about 0.0039, while an unfaded inversion would jump by 1.0.
            // The factor 1.001 leaves room for rounding.
            EXPECT_LE (largest, std::abs (x) / 128.0f * 1.001f);
        }
        EXPECT_EQ (fx.getMask(), newMask);
    }
}

TEST (PolarityFx, ValueArrivingDuringAFadeWaitsForIt)
{
    PolarityFx fx (rate, 1);
    const size_t total = 3000;
    const Channels input { Floats (total, 1.0f) };
    Channels out (1, Floats (total));
    for (size_t pos = 0; pos < total; pos += 50)
    {
        if (pos == 500)
            fx.polarity.setPending (1.0f);
        if (pos == 550)
            fx.polarity.setPending (0.0f); // mid-fade: stays pending until the fade-in ends
        float* in[] = { const_cast<float*> (input[0].data()) + pos };
        float* o[] = { out[0].data() + pos };
        fx.processBlock (in, o, 50);
    }
    EXPECT_EQ (fx.getMask(), 0);
    // Had the 0 replaced the 1 during the fade-out, the signal would have come back at +1 here.
    EXPECT_EQ (out[0][500 + 256], -1.0f); // the first change completed before the second began
    EXPECT_EQ (out[0].back(), 1.0f);      // then the second one
    float largest = 0.0f;
    for (size_t i = 1; i < total; ++i)
        largest = std::max (largest, std::abs (out[0][i] - out[0][i - 1]));
    EXPECT_LE (largest, 1.0f / 128.0f * 1.001f);
}

TEST (PolarityFx, ResetCompletesAPendingSwitch)
{
    PolarityFx fx (rate, 1);
    Floats x (64, 1.0f), y (64);
    float* in[] = { x.data() };
    float* out[] = { y.data() };
    // A value set before the first block would apply without a fade, so audio has to run first.
    fx.processBlock (in, out, 64);
    fx.polarity.setPending (1.0f);
    fx.processBlock (in, out, 10); // fading out
    fx.reset();
    EXPECT_EQ (fx.getMask(), 1);
    fx.processBlock (in, out, 64);
    // Full level on the first sample shows that reset also drops the rest of the fade, not just
    // the old mask.
    EXPECT_EQ (y[0], -1.0f);
    EXPECT_EQ (y[63], -1.0f);
}
} // namespace
