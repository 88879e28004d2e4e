// The half-wave block level detector of the clean dynamics engine.

#include "LevelDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Floats = std::vector<float>;

constexpr int blockLen = 72; // 1.5 ms at 48 kHz
const double pi = std::acos (-1.0);

struct DetectorDeleter
{
    void operator() (LevelDetector* d) const { LevelDetector::destroy (d); }
};
using DetectorPtr = std::unique_ptr<LevelDetector, DetectorDeleter>;

DetectorPtr makeDetector (int channels, bool meanSquare, int len = blockLen)
{
    DetectorPtr d (LevelDetector::create (channels, len));
    EXPECT_NE (d, nullptr);
    if (d != nullptr)
        d->setMeanSquare (meanSquare);
    return d;
}

void feedMono (LevelDetector& d, const Floats& x, size_t from, size_t n)
{
    const float* ch[] = { x.data() + from };
    d.process (ch, n);
}

/** Sine of the given amplitude with a half-sample phase offset, so no sample sits on a zero
    crossing and every half-wave holds exactly period / 2 samples. */
Floats sine (int period, size_t n, float amplitude = 1.0f)
{
    Floats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * pi * ((double) i + 0.5) / period);
    return x;
}

float db (double linear, double factor = 20.0)
{
    return (float) (factor * std::log10 (linear));
}

//==============================================================================
TEST (LevelDetectorTest, DcReadsItsLevelFromTheFirstSample)
{
    // DC of amplitude a: peak 20*log10 |a|, mean square 10*log10 a^2, the same number.
    // 0.5 -> -6.0206 dB; it is one long half-wave, cut every 33 blocks.
    struct Case
    {
        bool meanSquare;
        float amplitude;
    };
    const std::vector<Case> cases { { false, 0.5f }, { true, 0.5f }, { false, -0.5f }, { true, -0.5f }, { false, 1.0f }, { true, 0.001f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.meanSquare ? "mean square " : "peak ") << c.amplitude);
        auto d = makeDetector (1, c.meanSquare);
        const Floats x (10 * 2376, c.amplitude);
        const float expected = db (std::abs (c.amplitude));
        for (size_t i = 0; i < x.size(); ++i)
        {
            feedMono (*d, x, i, 1);
            ASSERT_NEAR (d->readLevel(), expected, 1e-3f) << "after " << i + 1 << " samples";
        }
    }
}

TEST (LevelDetectorTest, LongSegmentIsCutAfterMaxSegmentSamples)
{
    // maxSegment = 33 * 72 = 2376: the segment is cut when it holds 2377 samples and the
    // next one arrives.
    auto d = makeDetector (1, false);
    const LevelDetectorChan& chan = *d->chans[0];
    EXPECT_EQ (chan.maxSegment, 2376);

    const Floats x (2378, 0.5f);
    feedMono (*d, x, 0, 2377);
    EXPECT_EQ (chan.segCount, 2377);
    EXPECT_EQ (chan.writeIndex, 0);
    EXPECT_EQ (chan.ring[0].length, 0);

    feedMono (*d, x, 2377, 1);
    EXPECT_EQ (chan.ring[0].length, 2377);
    EXPECT_FLOAT_EQ (chan.ring[0].value, 0.5f);
    EXPECT_EQ (chan.writeIndex, 1);
    EXPECT_EQ (chan.segCount, 1);
    EXPECT_LE (chan.segValue, 0.0f); // the cut opens the opposite phase with this sample
    EXPECT_NEAR (d->readLevel(), -6.0206f, 1e-3f);
}

TEST (LevelDetectorTest, FullScaleSineAndSquare)
{
    // Half-waves shorter than a block (12, 48 samples per period) and longer (480).
    // Peak: the largest sample, e.g. period 48: sin (2 pi 11.5 / 48) = 0.997859 -> -0.0186 dB.
    // Mean square: over whole half-waves of period P, sum sin^2 = P / 4 per P / 2 samples,
    // i.e. exactly 0.5 -> -3.0103 dB. Reads are taken after whole half-waves, when the open
    // segment is complete too.
    for (int period : { 12, 48, 480 })
    {
        SCOPED_TRACE (testing::Message() << "period " << period);
        const Floats x = sine (period, 20 * (size_t) period + 4000);
        float samplePeak = 0.0f;
        for (int i = 0; i < period; ++i)
            samplePeak = std::max (samplePeak, std::abs (x[(size_t) i]));

        auto peak = makeDetector (1, false);
        auto ms = makeDetector (1, true);
        const size_t half = (size_t) period / 2;
        for (size_t pos = 0; pos + half <= x.size(); pos += half)
        {
            feedMono (*peak, x, pos, half);
            feedMono (*ms, x, pos, half);
            if (pos < 5 * blockLen + (size_t) period)
                continue; // window not yet full of whole half-waves
            ASSERT_NEAR (peak->readLevel(), db (samplePeak), 1e-4f) << pos;
            ASSERT_NEAR (ms->readLevel(), db (0.5, 10.0), 2e-3f) << pos;
        }
    }

    // Full-scale square waves: 0 dB for both kinds, also at the Nyquist rate where every
    // sample is a half-wave of its own.
    for (int halfPeriod : { 1, 5, 48, 200 })
    {
        Floats x (5000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (i / (size_t) halfPeriod) % 2 == 0 ? 1.0f : -1.0f;
        for (bool kind : { false, true })
        {
            auto d = makeDetector (1, kind);
            for (size_t pos = 0; pos < x.size(); pos += 37)
            {
                feedMono (*d, x, pos, std::min<size_t> (37, x.size() - pos));
                ASSERT_NEAR (d->readLevel(), 0.0f, 1e-4f) << "half period " << halfPeriod << " kind " << kind << " at " << pos;
            }
        }
    }
}

TEST (LevelDetectorTest, StereoCombinesChannels)
{
    // Left a full-scale square, right the same at half amplitude: peak is the larger channel
    // (0 dB); mean square sums squares and counts over both channels:
    // (N * 1 + N * 0.25) / 2N = 0.625 -> -2.0412 dB.
    const Floats left = [] {
        Floats x (4000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (i / 24) % 2 == 0 ? 1.0f : -1.0f;
        return x;
    }();
    Floats right (left);
    for (auto& v : right)
        v *= 0.5f;

    for (bool kind : { false, true })
    {
        auto d = makeDetector (2, kind);
        const float* ch[] = { left.data(), right.data() };
        d->process (ch, left.size());
        EXPECT_NEAR (d->readLevel(), kind ? db (0.625, 10.0) : 0.0f, 1e-4f) << kind;
    }
}

TEST (LevelDetectorTest, WindowIncludesTheEntryThatCrossesItAndNothingOlder)
{
    // Half-waves of 73 samples fill one ring entry each: A (+1.0), then B, C, D (0.25, signs
    // alternating); a half-wave of L samples sits in the current entry and one sample of the
    // next keeps it open. Walking back over the window of 4 * 72 = 288 samples:
    //   L = 69: 69 + 73 + 73 + 73 = 288, not yet beyond, so A is included: 0 dB;
    //   L = 70: 70 + 73 + 73 + 73 = 289 crosses with B, so A is not: 20 log10 0.25 = -12.04 dB.
    for (const auto& [currentLen, expectedDb] : std::vector<std::pair<int, float>> { { 69, 0.0f }, { 70, -12.0412f } })
    {
        Floats x;
        const std::vector<std::pair<float, int>> halfWaves { { 1.0f, 73 }, { -0.25f, 73 }, { 0.25f, 73 }, { -0.25f, 73 },
                                                             { 0.25f, currentLen }, { -0.25f, 1 } };
        for (const auto& [value, n] : halfWaves)
            x.insert (x.end(), (size_t) n, value);

        auto d = makeDetector (1, false);
        feedMono (*d, x, 0, x.size());
        EXPECT_EQ (d->chans[0]->writeIndex, 4);
        EXPECT_NEAR (d->readLevel(), expectedDb, 1e-3f) << "current entry " << currentLen;
    }
}

TEST (LevelDetectorTest, SilenceAndTinyInputFloorAtMinus144)
{
    // 1e-6 is -120 dB and is not floored; 1e-8 (-160 dB) and denormal-range input are.
    struct Case
    {
        const char* what;
        float value;
        bool alternate;
        float expectedDb;
    };
    const std::vector<Case> cases {
        { "silence", 0.0f, false, -144.0f },     { "1e-6", 1e-6f, true, -120.0f },
        { "1e-8", 1e-8f, true, -144.0f },        { "denormal DC", 1e-40f, false, -144.0f },
        { "denormal square", 1e-40f, true, -144.0f }, { "smallest denormal", std::numeric_limits<float>::denorm_min(), true, -144.0f },
    };

    for (const auto& c : cases)
        for (bool kind : { false, true })
        {
            auto d = makeDetector (2, kind);
            EXPECT_FLOAT_EQ (d->readLevel(), -144.0f) << "before any input";
            Floats x (3000);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = c.alternate && (i / 7) % 2 == 1 ? -c.value : c.value;
            const float* ch[] = { x.data(), x.data() };
            d->process (ch, x.size());
            const float level = d->readLevel();
            EXPECT_TRUE (std::isfinite (level)) << c.what;
            EXPECT_NEAR (level, c.expectedDb, 0.01f) << c.what << " kind " << kind;
        }
}

TEST (LevelDetectorTest, ReadingIsCachedUntilTheNextProcessCall)
{
    auto d = makeDetector (1, false);
    const Floats x = sine (48, 1000, 0.5f);
    feedMono (*d, x, 0, x.size());
    const float first = d->readLevel();

    // Change the history behind the detector's back: a cached reading does not see it.
    LevelDetectorChan& chan = *d->chans[0];
    const int previous = chan.writeIndex > 0 ? chan.writeIndex - 1 : chan.ringSize - 1;
    chan.ring[previous].value = 1.0f;
    EXPECT_EQ (d->readLevel(), first);

    // Any process call, even of no samples, makes the next read walk the ring again.
    feedMono (*d, x, 0, 0);
    EXPECT_FLOAT_EQ (d->readLevel(), 0.0f);
}

TEST (LevelDetectorTest, SwitchingKindClearsHistoryOnlyWhenItChanges)
{
    auto d = makeDetector (1, false);
    const Floats x = sine (48, 1000, 0.5f);
    feedMono (*d, x, 0, x.size());
    const float peakLevel = d->readLevel();
    EXPECT_NEAR (peakLevel, db (0.5 * 0.997859), 1e-3f);

    d->setMeanSquare (false);
    EXPECT_EQ (d->readLevel(), peakLevel);
    EXPECT_NE (d->chans[0]->segCount, 0);

    d->setMeanSquare (true);
    EXPECT_TRUE (d->meanSquare);
    EXPECT_TRUE (d->chans[0]->meanSquare);
    EXPECT_FLOAT_EQ (d->readLevel(), -144.0f);

    feedMono (*d, x, 0, x.size());
    EXPECT_NEAR (d->readLevel(), db (0.25 * 0.5, 10.0), 0.1f);

    d->reset();
    EXPECT_FLOAT_EQ (d->readLevel(), -144.0f);
    EXPECT_TRUE (d->meanSquare) << "reset keeps the kind";
}

TEST (LevelDetectorTest, BlockSplitsDoNotChangeTheReading)
{
    // Noise changes sign often enough that no segment is ever cut by length, so the
    // segmenter state carried between calls must give exactly the one-call result.
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 0.3f);
    Floats x (20000);
    for (auto& v : x)
        v = noise (rng) + 0.05f;

    for (bool kind : { false, true })
    {
        auto whole = makeDetector (1, kind);
        auto split = makeDetector (1, kind);
        std::uniform_int_distribution<size_t> size (0, 150);
        size_t pos = 0, checkpoint = 0;
        while (pos < x.size())
        {
            const size_t n = std::min (size (rng), x.size() - pos);
            feedMono (*split, x, pos, n);
            pos += n;
            if (pos >= checkpoint + 500 || pos == x.size())
            {
                feedMono (*whole, x, checkpoint, pos - checkpoint);
                checkpoint = pos;
                ASSERT_EQ (split->readLevel(), whole->readLevel()) << pos;
            }
        }
    }
}

TEST (LevelDetectorTest, CreateRejectsUnsupportedChannelCounts)
{
    for (int channels : { 0, 3, -1 })
        EXPECT_EQ (LevelDetector::create (channels, blockLen), nullptr) << channels;

    // A block of 0 samples counts as 1 and still measures.
    DetectorPtr d (LevelDetector::create (1, 0));
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->blockLen, 1);
    const Floats x = sine (10, 200);
    feedMono (*d, x, 0, x.size());
    EXPECT_TRUE (std::isfinite (d->readLevel()));
}
} // namespace
