// The clearing peak meter and the level conversions the meters share.

#include "LevelMeters.h"
#include "KvAlloc.h"
#include "HandoverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
using Floats = std::vector<float>;

const double pi = 3.14159265358979323846;

/** amplitude * sin at 1 kHz, 48 kHz: the 12th sample of each period is exactly the amplitude. */
Floats sine (float amplitude, size_t n)
{
    Floats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * pi * (double) i / 48.0);
    return x;
}

// Splits equally long channels into calls of at most `block` frames. The length is taken from
// channels[0], so there must be at least one channel and none may be shorter; `block` must be
// above zero or `pos` would never advance.
void feed (PeakMeter& meter, const std::vector<Floats>& channels, uint64_t block)
{
    std::vector<const float*> ptrs (channels.size());
    const size_t len = channels[0].size();
    for (size_t pos = 0; pos < len; pos += block)
    {
        for (size_t ch = 0; ch < channels.size(); ++ch)
            ptrs[ch] = channels[ch].data() + pos;
        // The last call carries only the remainder: 480 frames in blocks of 7 give 68 full calls
        // and one of 4.
        meter.process (ptrs.data(), std::min<uint64_t> (block, len - pos));
    }
}

TEST (PeakMeterTest, ConversionsAndTheirFloors)
{
    struct Case
    {
        std::function<float (float)> convert;
        float x, dB;
    };
    // Amplitude uses 20 * log10 and power 10 * log10, so 0.5 gives -6.02 or -3.01 dB. Both stop at
    // -200: 9.9e-11 would otherwise give about -200.09, well outside the 1e-4 tolerance. A
    // negative amplitude lands on the floor too, so callers must rectify first.
    const std::vector<Case> cases {
        { ampToDbMeter, 1.0f, 0.0f },          { ampToDbMeter, 0.5f, -6.0206f },     { ampToDbMeter, 2.0f, 6.0206f },
        { ampToDbMeter, 1e-9f, -180.0f },      { ampToDbMeter, 1e-10f, -200.0f },    { ampToDbMeter, 9.9e-11f, -200.0f },
        { ampToDbMeter, 0.0f, -200.0f },       { ampToDbMeter, -1.0f, -200.0f },     { powerToDbMeter, 1.0f, 0.0f },
        { powerToDbMeter, 0.5f, -3.0103f },    { powerToDbMeter, 1e-19f, -190.0f },  { powerToDbMeter, 2e-20f, -196.9897f },
        { powerToDbMeter, 9.9e-21f, -200.0f }, { powerToDbMeter, 0.0f, -200.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.convert (c.x), c.dB, 1e-4f) << c.x;
}

TEST (PeakMeterTest, MaxAbs)
{
    // Covers the empty input and peaks on the last of 1, 5 and 8 elements, so a search that skips
    // leftover samples is caught.
    const std::vector<std::pair<Floats, float>> cases {
        { {}, 0.0f }, { { -3.0f }, 3.0f }, { { 1.0f, -2.0f, 0.5f }, 2.0f }, { { 0.1f, 0.2f, 0.3f, 0.4f, -0.9f }, 0.9f },
        { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -7.0f }, 7.0f }, { Floats (13, -0.25f), 0.25f },
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ (maxAbs (x.data(), x.size()), expected) << x.size();
}

TEST (PeakMeterTest, ReadsKnownSignals)
{
    struct Case
    {
        const char* name;
        Floats signal;
        float dB;
    };
    Floats dc (1000, -0.1f);
    Floats click (1000, 0.0f);
    // Index 477 lies in the short final call for blocks of 7, which spans samples 476 to 479.
    click[477] = 0.25f;
    const std::vector<Case> cases {
        { "full-scale sine", sine (1.0f, 4800), 0.0f }, { "half-scale sine", sine (0.5f, 4800), -6.0206f },
        { "negative dc", dc, -20.0f },                  { "click in the tail", click, -12.0412f },
        { "silence", Floats (4800, 0.0f), -200.0f },    { "below the floor", Floats (480, 9e-11f), -200.0f },
    };

    // The sizes run from single frames to one larger than the whole signal, which then arrives in
    // one call; the readings must not depend on the split.
    for (uint64_t block : { 1u, 7u, 64u, 100000u })
    {
        PeakMeter meter;
        ASSERT_TRUE (meter.init ((int) cases.size()));
        std::vector<Floats> channels;
        // Cut to 480, the shortest signal here, because feed needs equal lengths. That is still
        // ten sine periods and keeps the click.
        for (const auto& c : cases)
            channels.push_back (Floats (c.signal.begin(), c.signal.begin() + 480));
        feed (meter, channels, block);

        Floats dB (cases.size());
        ASSERT_TRUE (meter.readDb (dB.data(), true));
        for (size_t ch = 0; ch < cases.size(); ++ch)
            EXPECT_NEAR (dB[ch], cases[ch].dB, 1e-4f) << cases[ch].name << ", blocks of " << block;
        meter.free();
    }
}

TEST (PeakMeterTest, ReadingClearsOnlyWhenAsked)
{
    PeakMeter meter;
    ASSERT_TRUE (meter.init (2));
    // 5.0 dB is a marker that none of the signals fed here would produce, so an untouched output
    // can be recognised.
    float dB[2] = { 5.0f, 5.0f };
    EXPECT_FALSE (meter.readDb (dB, true)); // nothing yet
    const Floats loud (4, 9.0f);
    const float* loudPtrs[2] = { loud.data(), loud.data() };
    meter.process (loudPtrs, 0); // counts nothing, looks at nothing
    EXPECT_FALSE (meter.readDb (dB, true));
    feed (meter, { Floats (10, 0.0f), Floats (10, 0.0f) }, 10);
    // Frames are counted once per block, not once per channel: two channels of 10 give 10, not 20.
    EXPECT_EQ (meter.count, 10);

    feed (meter, { sine (0.5f, 480), sine (0.25f, 480) }, 480);
    // A read with false keeps both peak and count, so the -40 dB material fed next cannot lower
    // the reading.
    ASSERT_TRUE (meter.readDb (dB, false));
    EXPECT_NEAR (dB[0], -6.0206f, 1e-4f);
    EXPECT_NEAR (dB[1], -12.0412f, 1e-4f);

    // Without clearing the peak is held through quieter material...
    feed (meter, { Floats (100, 0.01f), Floats (100, 0.01f) }, 100);
    ASSERT_TRUE (meter.readDb (dB, true));
    EXPECT_NEAR (dB[0], -6.0206f, 1e-4f);
    EXPECT_EQ (meter.count, 0);

    // ...after clearing, a read with nothing new fails and leaves the values alone.
    dB[0] = dB[1] = 5.0f;
    EXPECT_FALSE (meter.readDb (dB, true));
    EXPECT_EQ (dB[0], 5.0f);
    // Runs as blocks of 33, 33, 33 and 1. The -200 on the silent channel shows that its earlier
    // -12 dB peak is gone.
    feed (meter, { Floats (100, 0.01f), Floats (100, 0.0f) }, 33);
    ASSERT_TRUE (meter.readDb (dB, true));
    EXPECT_NEAR (dB[0], -40.0f, 1e-4f);
    EXPECT_EQ (dB[1], -200.0f);

    feed (meter, { Floats (100, 0.5f), Floats (100, 0.5f) }, 100);
    // clear() also discards frames not yet read, so even a non-clearing read has nothing to
    // report.
    meter.clear();
    EXPECT_FALSE (meter.readDb (dB, false));
    EXPECT_EQ (meter.peaks[0], 0.0f);
    meter.free();
    EXPECT_EQ (meter.peaks, nullptr);
}

TEST (PeakMeterTest, APeakRaisedWhileAClearingReadRunsIsReportedOnce)
{
    // A quiet block and one with a peak at a time on this thread, clearing reads without pause
    // on another: each peak reaches exactly one read, however the two threads interleave.
    PeakMeter meter;
    ASSERT_TRUE (meter.init (2));
    const Floats quiet (64, 0.0f);
    Floats loud = quiet;
    // 0.5 reads as -6.02 dB, just above the -7 threshold the reader uses to recognise a mark.
    loud[17] = -0.5f;
    const float* silence[2] = { quiet.data(), quiet.data() };
    const float* block[2] = { quiet.data(), loud.data() };
    const int marks = 3000;
    const int reads = kvtest::marksReported (
        marks,
        [&]
        {
            meter.process (silence, 64);
            meter.process (block, 64);
        },
        [&]
        {
            // Starts below the -200 floor, so the silent channel can only match if the read really
            // wrote it.
            float dB[2] = { -300.0f, -300.0f };
            return meter.readDb (dB, true) && dB[1] > -7.0f && dB[0] == -200.0f;
        });
    // A lost peak would make the total too small, one reported twice too large.
    EXPECT_EQ (reads, marks);
    meter.free();
}

// Kept at namespace scope because the hooks are plain functions that receive no state of their
// own.
int allocCalls = 0, freeCalls = 0;

// Fills the block with a nonzero pattern, so peaks that init left unset would not compare equal to
// 0.
void* dirtyAlloc (size_t size)
{
    ++allocCalls;
    void* memory = std::malloc (size);
    std::memset (memory, 0xAB, size);
    return memory;
}

void* failingAlloc (size_t)
{
    ++allocCalls;
    return nullptr;
}

void countingFree (void* memory)
{
    ++freeCalls;
    std::free (memory);
}

TEST (PeakMeterTest, PeaksComeFromTheHooks)
{
    allocCalls = freeCalls = 0;
    kvSetAllocHooks (dirtyAlloc, countingFree, nullptr);
    PeakMeter meter;
    ASSERT_TRUE (meter.init (3));
    // One allocation serves all three channels, matched by a single free below.
    EXPECT_EQ (allocCalls, 1);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ (meter.peaks[ch], 0.0f);
    meter.free();
    EXPECT_EQ (freeCalls, 1);

    // Without memory the meter stays silent instead of failing.
    kvSetAllocHooks (failingAlloc, countingFree, nullptr);
    // After a failed init, process, readDb and free must all still be callable; the read just
    // returns false.
    EXPECT_FALSE (meter.init (2));
    const Floats x (10, 1.0f);
    const float* ptrs[2] = { x.data(), x.data() };
    meter.process (ptrs, 10);
    float dB[2];
    EXPECT_FALSE (meter.readDb (dB, true));
    meter.free();
    // The hooks outlive the meter, so they are removed here to keep later allocations away from
    // failingAlloc.
    kvSetAllocHooks (nullptr, nullptr, nullptr);
}
} // namespace
