// The variable-length FIR filter: plain filtering, cross-faded coefficient changes and the
// history rearrangement when the length changes.

#include "FirFilter.h"

#include "DspTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using Floats = std::vector<float>;
using FilterPtr = kvtest::DestroyPtr<FirFilter>;

FilterPtr makeFilter (int maxLength)
{
    FilterPtr f (FirFilter::create (maxLength));
    EXPECT_NE (f, nullptr);
    return f;
}

// One seed gives the same samples on every call within a build, so a failing comparison repeats.
// The tests use different seeds for signals and kernels to keep the two unrelated.
Floats randomSignal (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    Floats x (n);
    for (float& v : x)
        v = u (rng);
    return x;
}

/** Plain convolution over the whole input, inputs before the start being 0. */
Floats convolve (const Floats& x, const Floats& h)
{
    Floats y (x.size(), 0.0f);
    for (size_t n = 0; n < x.size(); ++n)
    {
        // The sum runs in double and is rounded to float once per output, so the reference carries
        // much less rounding error than the float filter it judges.
        double acc = 0.0;
        // The k <= n bound stands in for the zeros before the start and keeps the unsigned n - k
        // from wrapping. With four taps at n = 1, just k = 0 and k = 1 are summed.
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            acc += (double) h[k] * x[n - k];
        y[n] = (float) acc;
    }
    return y;
}

/** The filter over x in blocks that repeat the given sizes, in place or not. */
Floats run (FirFilter& f, const Floats& x, const std::vector<uint64_t>& blocks, bool inPlace, bool crossfade = false)
{
    // In place, the output buffer starts as a copy of the input, and the filter overwrites it as
    // it reads. Otherwise it starts at -99, far outside the test signals, so a sample the filter
    // fails to write shows up as a large difference.
    Floats out = inPlace ? x : Floats (x.size(), -99.0f);
    size_t pos = 0;
    // The size list is reused from its start until the input is used up. A size of 0 makes an
    // empty call and leaves pos where it was, so the list needs at least one non-zero entry for
    // the loop to end.
    for (size_t b = 0; pos < x.size(); ++b)
    {
        // The last block is cut to what remains. For 1000 samples and sizes 7, 0, 64, 3, thirteen
        // rounds of 74 reach 962, then 7 reaches 969 and the 64 is cut to 31.
        const uint64_t n = std::min<uint64_t> (blocks[b % blocks.size()], x.size() - pos);
        const float* in = inPlace ? out.data() + pos : x.data() + pos;
        if (crossfade)
            f.processCrossfade (in, out.data() + pos, n);
        else
            f.process (in, out.data() + pos, n);
        pos += n;
    }
    return out;
}

float maxAbsDiff (const Floats& a, const Floats& b)
{
    // A size mismatch is reported here without stopping, and the loop then compares just the
    // common part, so it stays within both vectors.
    EXPECT_EQ (a.size(), b.size());
    float worst = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

/** The history oldest first, read through the ring as the filter defines it. */
Floats historyOldestFirst (const FirFilter& f)
{
    Floats h;
    // A filter of some length keeps length - 1 past inputs, with the oldest at offset. With length
    // 4, offset 1 and z starting 3, 1, 2, the result is 1, 2, 3. For length 1 the ring size is 0
    // and the loop body, with its modulo, is not reached.
    const int ring = f.length - 1;
    for (int i = 0; i < ring; ++i)
        h.push_back (f.z[(f.offset + i) % ring]);
    return h;
}

// The callback receives nothing but the text, so the collected lines have to live outside it. Each
// line is copied into a string, and the caller's buffer may be reused after the call.
std::vector<std::string> traceLines;
void collectTrace (const char* line)
{
    traceLines.emplace_back (line);
}

// The trace function is set on the class, not on one filter, so it would outlast the test that
// installed it. The destructor removes it even when a failed ASSERT leaves the test early.
struct ScopedTrace
{
    ScopedTrace()
    {
        traceLines.clear();
        FirFilter::setTraceFunction (collectTrace);
    }
    ~ScopedTrace() { FirFilter::setTraceFunction (nullptr); }
};

//==============================================================================
TEST (FirFilterTest, CreatedEmptyWithZeroedArraysOfTheMaximum)
{
    FilterPtr f = makeFilter (64);
    EXPECT_EQ (f->maxLength, 64);
    EXPECT_EQ (f->length, 0);
    EXPECT_EQ (f->newLength, 0);
    EXPECT_EQ (f->offset, 0);
    EXPECT_EQ (f->interpLength, 0u);
    EXPECT_EQ (f->interpLeft, 0u);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE (f->z[i] == 0.0f && f->coefs[i] == 0.0f && f->coefSteps[i] == 0.0f && f->z_tmp[i] == 0.0f) << i;
}

TEST (FirFilterTest, KnownKernels)
{
    struct Case
    {
        const char* what;
        Floats h;
        Floats x;
        Floats expected;
    };
    // The values are small and exactly representable in float, which allows a comparison without
    // tolerance. In the last case the third output is 6 - 3 = 3, which needs the previous input
    // from the history.
    const std::vector<Case> cases {
        { "one tap scales", { 0.5f }, { 1, -2, 4 }, { 0.5f, -1, 2 } },
        { "identity", { 1, 0, 0, 0 }, { 1, 2, 3, 4, 5 }, { 1, 2, 3, 4, 5 } },
        { "delay of 3", { 0, 0, 0, 1 }, { 1, 2, 3, 4, 5, 6 }, { 0, 0, 0, 1, 2, 3 } },
        { "first difference", { 1, -1 }, { 1, 3, 6, 10 }, { 1, 2, 3, 4 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterPtr f = makeFilter (8);
        f->setCoeffsNow (c.h.data(), (int) c.h.size());
        EXPECT_EQ (run (*f, c.x, { 1 }, false), c.expected);
    }
}

TEST (FirFilterTest, MatchesConvolutionInAnyBlockingInOrOutOfPlace)
{
    const Floats x = randomSignal (1000, 1);
    // Length 1 has no past inputs to keep, 2 has a ring of a single slot, and 64 fills the filter
    // to its maximum.
    for (int length : { 1, 2, 3, 7, 24, 64 })
    {
        const Floats h = randomSignal ((size_t) length, 100 + (unsigned) length);
        const Floats expected = convolve (x, h);
        for (bool inPlace : { false, true })
        {
            // The three lists cover the whole signal in one call, one sample per call, and mixed
            // sizes with an empty block between them. The history must carry over each boundary
            // unchanged, so all three have to match the same convolution.
            for (const std::vector<uint64_t>& blocks : std::vector<std::vector<uint64_t>> { { 1000 }, { 1 }, { 7, 0, 64, 3 } })
            {
                SCOPED_TRACE (testing::Message() << "length " << length << " inPlace " << inPlace << " first block " << blocks[0]);
                FilterPtr f = makeFilter (64);
                f->setCoeffsNow (h.data(), length);
                EXPECT_LT (maxAbsDiff (run (*f, x, blocks, inPlace), expected), 1e-5f);
            }
        }
        // The one-sample form is the same filter.
        FilterPtr f = makeFilter (64);
        f->setCoeffsNow (h.data(), length);
        Floats y;
        for (float v : x)
            y.push_back (f->process (v));
        EXPECT_LT (maxAbsDiff (y, expected), 1e-5f) << length;
    }
}

TEST (FirFilterTest, OneTapWritesItsSlotAndNeverReadsIt)
{
    FilterPtr f = makeFilter (4);
    const float c = -0.25f;
    // One tap means no past inputs, yet the input still lands in z[0] and the offset stays 0. The
    // second output is 4 * -0.25 = -1, so the 8 stored before it adds nothing.
    f->setCoeffsNow (&c, 1);
    EXPECT_FLOAT_EQ (f->process (8.0f), -2.0f);
    EXPECT_FLOAT_EQ (f->z[0], 8.0f);
    EXPECT_EQ (f->offset, 0);
    EXPECT_FLOAT_EQ (f->process (4.0f), -1.0f);
}

TEST (FirFilterTest, GrowingKeepsTheNewestInputsAtTheFirstTaps)
{
    // History x[n-1] = 3, x[n-2] = 2, x[n-3] = 1 in a 4-tap filter.
    FilterPtr f = makeFilter (8);
    const Floats four { 0, 1, 0, 0 };
    f->setCoeffsNow (four.data(), 4);
    f->setInterpLength (16);
    const Floats warm = { 5, 1, 2, 3 }; // leaves the ring on a non-zero offset
    // Four inputs go through a ring of three slots, so the 3 overwrites the 5 in slot 0 and the
    // offset ends at 1. At offset 0 the history would already lie in order, and the test would not
    // show that growing unwraps it.
    run (*f, warm, { 1 }, false);
    ASSERT_NE (f->offset, 0);
    ASSERT_EQ (historyOldestFirst (*f), (Floats { 1, 2, 3 }));

    const Floats six { 0, 1, 0, 0, 0, 0 };
    // Growing takes effect inside setCoeffs, before any sample is processed, because the new taps
    // need their history slots from the first sample of the fade.
    f->setCoeffs (six.data(), 6, true);
    EXPECT_EQ (f->length, 6);
    EXPECT_EQ (f->offset, 0);
    // The ring now has five slots, oldest first from offset 0. The three known inputs sit at the
    // end, and the two older ones, which the 4-tap filter did not keep, read as 0.
    EXPECT_EQ (Floats (f->z, f->z + 5), (Floats { 0, 0, 1, 2, 3 }));
    // Tap 1 still sees x[n-1] = 3 (its coefficient is 1 before and after the change).
    EXPECT_FLOAT_EQ (f->process (0.0f), 3.0f);
}

TEST (FirFilterTest, ShrinkingFadesTheSurplusTapsAndResizesWhenTheFadeEnds)
{
    FilterPtr f = makeFilter (8);
    const Floats six { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };
    f->setCoeffsNow (six.data(), 6);
    f->setInterpLength (4);
    run (*f, Floats { 9, 8, 7, 1, 2, 3, 4 }, { 1 }, false); // newest past inputs: 4, 3

    const Floats three { 1.0f, 0.0f, 0.0f };
    // The length stays at 6 while the fade runs, since taps 3 to 5 still have to fade to 0. The
    // pending size waits in newLength.
    f->setCoeffs (three.data(), 3, true);
    EXPECT_EQ (f->length, 6);
    EXPECT_EQ (f->newLength, 3);

    Floats out (3);
    const Floats zeros (3, 0.0f);
    // Three of the four fade samples run here and the fourth in the next call, so the two length
    // checks sit on either side of the fade's end.
    f->processCrossfade (zeros.data(), out.data(), 3);
    EXPECT_EQ (f->length, 6) << "the length changes only when the fade ends";
    f->processCrossfade (zeros.data(), out.data(), 1);
    EXPECT_EQ (f->length, 3);
    EXPECT_EQ (f->offset, 0);
    // The coefficients arrive by repeated small float steps, so they are compared with a tolerance
    // and not for equality.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (f->coefs[k], three[(size_t) k], 1e-6f) << k;
    for (int k = 3; k < 6; ++k)
        EXPECT_NEAR (f->coefs[k], 0.0f, 1e-6f) << k;
    // The two newest past inputs survive: the zeros just fed in.
    EXPECT_EQ (historyOldestFirst (*f), (Floats { 0, 0 }));
}

TEST (FirFilterTest, ShrinkingKeepsTheTwoNewestPastInputs)
{
    FilterPtr f = makeFilter (8);
    const Floats six (6, 0.0f);
    f->setCoeffsNow (six.data(), 6);
    run (*f, Floats { 9, 8, 7, 1, 2, 3, 4 }, { 1 }, false);
    // Setting newLength and calling resize directly leaves out the fade, so no further input
    // enters the history. Seven inputs in a five-slot ring leave 7, 1, 2, 3, 4, of which a 3-tap
    // filter keeps the last two.
    f->newLength = 3;
    f->resize();
    EXPECT_EQ (f->length, 3);
    EXPECT_EQ (historyOldestFirst (*f), (Floats { 3, 4 }));
}

TEST (FirFilterTest, ImmediateChangesApplyFromTheNextSample)
{
    const Floats x = randomSignal (64, 3);
    const Floats a { 0.5f, 0.25f, -0.125f };
    const Floats b { -1.0f, 0.75f, 0.5f };
    // Two ways to ask for an immediate change are covered: the flag false although a fade of 32 is
    // set, and the flag true while the fade length is still 0 as created.
    for (const bool crossfadeFlag : { false, true })
    {
        SCOPED_TRACE (crossfadeFlag ? "interp length 0" : "crossfade false");
        FilterPtr f = makeFilter (8);
        f->setCoeffsNow (a.data(), 3);
        if (! crossfadeFlag)
            f->setInterpLength (32);
        Floats y = run (*f, Floats (x.begin(), x.begin() + 20), { 20 }, false);
        f->setCoeffs (b.data(), 3, crossfadeFlag);
        const Floats rest = run (*f, Floats (x.begin() + 20, x.end()), { 5 }, false);
        y.insert (y.end(), rest.begin(), rest.end());

        // Reference: filter a up to sample 20, filter b from there on, over the same history.
        const Floats ya = convolve (x, a);
        const Floats yb = convolve (x, b);
        Floats expected (ya.begin(), ya.begin() + 20);
        // yb is convolved over the whole input, so its samples 20 and 21 already include inputs
        // from before the change. The filter matches only if setCoeffs leaves the history alone.
        expected.insert (expected.end(), yb.begin() + 20, yb.end());
        EXPECT_LT (maxAbsDiff (y, expected), 1e-6f);
    }
}

TEST (FirFilterTest, CrossfadeMovesEveryCoefficientLinearly)
{
    // Sample j of the fade uses old + j * (new - old) / interpLength.
    const Floats x = randomSignal (200, 4);
    const Floats a { 0.5f, -0.5f, 0.25f, 0.1f };
    const Floats b { -0.3f, 0.9f, 0.0f, -0.7f };
    const uint64_t fade = 50;
    FilterPtr f = makeFilter (4);
    f->setCoeffsNow (a.data(), 4);
    f->setInterpLength (fade);
    const Floats head = run (*f, Floats (x.begin(), x.begin() + 30), { 30 }, false);
    f->setCoeffs (b.data(), 4, true);
    // The sizes add up to 21 a round, so the 50-sample fade ends one sample into the 13-sample
    // block that covers tail samples 49 to 61. That block must switch from fading to fixed
    // coefficients midway.
    const Floats tail = run (*f, Floats (x.begin() + 30, x.end()), { 7, 13, 1 }, false, true);

    for (size_t n = 0; n < x.size(); ++n)
    {
        // The weight of the new kernel is 0 at sample 30, 0.5 at sample 55 and stays 1 from sample
        // 80 on.
        double t = n < 30 ? 0.0 : std::min (1.0, (double) (n - 30) / (double) fade);
        double expected = 0.0;
        for (size_t k = 0; k < 4 && k <= n; ++k)
            expected += ((1.0 - t) * a[k] + t * b[k]) * x[n - k];
        const float actual = n < 30 ? head[n] : tail[n - 30];
        ASSERT_NEAR (actual, expected, 2e-5) << n;
    }
    EXPECT_EQ (f->interpLeft, 0u);
}

/** A reference with the whole input history and a coefficient vector of any length; inputs
    older than the history the filter kept at a growing change read as 0. */
struct ReferenceFir
{
    Floats history;
    std::vector<double> coefs, steps;
    int length = 0, newLength = 0;
    uint64_t interpLeft = 0, interpLength = 0;
    size_t horizon = 0; // inputs before this index are gone

    // The k > n test comes first because n - k is unsigned and would wrap. Inputs before the
    // horizon read as 0, just like those before the start.
    double tap (size_t n, int k) const { return (size_t) k > n || n - (size_t) k < horizon ? 0.0 : history[n - (size_t) k]; }

    void grow (int target)
    {
        // The kept history is the length - 1 newest inputs.
        const size_t now = history.size();
        const size_t kept = (size_t) std::max (0, length - 1);
        // With length 5 and 100 inputs, 4 are kept and the horizon becomes 96. Taking the maximum
        // stops a later growth from bringing back inputs that were already dropped.
        horizon = std::max (horizon, now > kept ? now - kept : 0);
        coefs.resize ((size_t) target, 0.0);
        steps.resize ((size_t) target, 0.0);
        length = target;
    }

    void setCoeffs (const Floats& c)
    {
        const int target = (int) c.size();
        newLength = target;
        if (target > length)
            grow (target);
        // Steps start from the coefficients as they stand now, so a change during a running fade
        // continues from the current values. Taps past a shorter target head for 0. The division
        // needs interpLength to be set to a non-zero value first.
        for (int k = 0; k < length; ++k)
            steps[(size_t) k] = ((k < target ? c[(size_t) k] : 0.0) - coefs[(size_t) k]) / (double) interpLength;
        interpLeft = interpLength;
    }

    float process (float x)
    {
        history.push_back (x);
        const size_t n = history.size() - 1;
        double y = 0.0;
        for (int k = 0; k < length; ++k)
            y += coefs[(size_t) k] * tap (n, k);
        // The step comes after the output, so the first sample of a fade still uses the old
        // coefficients. A shorter length is applied after the last step, once the surplus taps
        // have reached 0.
        if (interpLeft > 0)
        {
            for (int k = 0; k < length; ++k)
                coefs[(size_t) k] += steps[(size_t) k];
            if (--interpLeft == 0 && newLength < length)
            {
                length = newLength;
                coefs.resize ((size_t) length);
                steps.resize ((size_t) length);
            }
        }
        return (float) y;
    }
};

TEST (FirFilterTest, RandomCrossfadedChangesOfLengthMatchAWholeHistoryReference)
{
    std::mt19937 rng (7);
    std::uniform_int_distribution<int> lengthDist (1, 32);
    std::uniform_int_distribution<int> blockDist (0, 40);
    const Floats x = randomSignal (6000, 8);

    FilterPtr f = makeFilter (32);
    ReferenceFir ref;
    const uint64_t fade = 37;
    f->setInterpLength (fade);
    ref.interpLength = fade;
    const Floats first = randomSignal (5, 9);
    f->setCoeffsNow (first.data(), 5);
    // With no inputs yet, this only sizes the vectors and leaves the horizon at 0. Filling coefs
    // directly then mirrors setCoeffsNow, with no fade pending.
    ref.grow (5);
    for (int k = 0; k < 5; ++k)
        ref.coefs[(size_t) k] = first[(size_t) k];
    ref.newLength = 5;

    size_t pos = 0;
    float worst = 0.0f;
    for (int change = 0; pos < x.size(); ++change)
    {
        // Changes land inside running fades as well as after them.
        const Floats c = randomSignal ((size_t) lengthDist (rng), 1000 + (unsigned) change);
        f->setCoeffs (c.data(), (int) c.size(), true);
        ref.setCoeffs (c);
        ASSERT_EQ (f->length, ref.length);
        for (int b = 0; b < 3 && pos < x.size(); ++b)
        {
            // Three blocks of 0 to 40 samples follow each change while a fade takes 37, so some
            // fades are cut short and some finish, and empty blocks occur too.
            const uint64_t n = std::min<uint64_t> ((uint64_t) blockDist (rng), x.size() - pos);
            Floats out (n);
            f->processCrossfade (x.data() + pos, out.data(), n);
            for (uint64_t i = 0; i < n; ++i)
                worst = std::max (worst, std::abs (out[i] - ref.process (x[pos + i])));
            pos += n;
            // The length has to drop at the same block as in the reference. Stopping here names
            // the position, which the single worst difference at the end would not.
            ASSERT_EQ (f->length, ref.length) << "at sample " << pos;
        }
    }
    EXPECT_LT (worst, 1e-4f);
}

TEST (FirFilterTest, ResizeTraceLinesGoOnlyToAnInstalledFunction)
{
    FilterPtr f = makeFilter (8);
    const Floats four (4, 0.0f);
    f->setCoeffsNow (four.data(), 4);
    run (*f, Floats { 1, 2, 3, 4 }, { 1 }, false); // offset 1

    traceLines.clear();
    f->newLength = 6;
    f->resize();
    EXPECT_TRUE (traceLines.empty()) << "nothing is written without a trace function";

    ScopedTrace trace;
    f->newLength = 3;
    f->resize(); // 6 -> 3 from offset 0
    // The five slots are first unrolled into z_tmp from offset 0, so the wrapped part is empty.
    // The two newest then start at z_tmp[5 - 2], which is where the 3 comes from.
    const std::vector<std::string> shrink {
        "offset is 0\n", "copy to z_tmp[0] from z[0], 5 count\n", "copy to z_tmp[5] from z[0], 0 count\n",
        "length decreasing from 6 to 3\n", "copy to z from z_tmp[3], 2 count\n",
    };
    EXPECT_EQ (traceLines, shrink);

    // The kept history is 3, 4. The new input replaces the 3 in slot 0, leaving 5, 4 with the
    // oldest at slot 1, so the next unrolling needs both copies.
    run (*f, Floats { 5 }, { 1 }, false); // offset 1 of a 2-slot ring
    traceLines.clear();
    f->newLength = 7;
    f->resize();
    // Length 7 has six history slots, and the two known inputs go to the end of them, at z[6 - 2],
    // after z is cleared.
    const std::vector<std::string> grow {
        "offset is 1\n", "copy to z_tmp[0] from z[1], 1 count\n", "copy to z_tmp[1] from z[0], 1 count\n",
        "length increasing from 3 to 7\n", "clear z, copy to z[4] from z_tmp, 2 count\n",
    };
    EXPECT_EQ (traceLines, grow);
    EXPECT_EQ (historyOldestFirst (*f), (Floats { 0, 0, 0, 0, 4, 5 }));

    traceLines.clear();
    f->resize(); // same length: nothing happens
    EXPECT_TRUE (traceLines.empty());
}

TEST (FirFilterTest, MaxLengthChangesReuseTheirMemoryAndKeepValues)
{
    // Declared before the filter, the hooks are destroyed after it, so they are still in place
    // when the filter is released.
    kvtest::ScopedCountingHooks hooks;
    FilterPtr f = makeFilter (64);
    const Floats h = randomSignal (48, 11);
    f->setCoeffsNow (h.data(), 48);
    run (*f, randomSignal (100, 12), { 100 }, false);

    const auto allocsBefore = kvtest::hookCounts.allocs;
    ASSERT_TRUE (f->setMaxLength (24));
    EXPECT_EQ (f->maxLength, 24);
    EXPECT_EQ (f->length, 24) << "a length above the new maximum is cut";
    EXPECT_LT (f->offset, 23);
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ (f->coefs[k], h[(size_t) k]) << k;
    ASSERT_TRUE (f->setMaxLength (64));
    EXPECT_EQ (kvtest::hookCounts.allocs, allocsBefore) << "sizes within the first capacity allocate nothing";
    // Entries 24 to 47 held taps of the 48-tap kernel before the cut. Growing within the same
    // memory must zero them, or old coefficients would come back.
    for (int k = 24; k < 64; ++k)
        EXPECT_TRUE (f->coefs[k] == 0.0f && f->z[k] == 0.0f) << "new entries are 0 at " << k;

    // 100 is beyond the first capacity of 64, so this growth has to allocate and carry the 24
    // remaining coefficients over to the new arrays.
    ASSERT_TRUE (f->setMaxLength (100));
    EXPECT_GT (kvtest::hookCounts.allocs, allocsBefore);
    EXPECT_EQ (f->maxLength, 100);
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ (f->coefs[k], h[(size_t) k]) << k;
    for (int k = 24; k < 100; ++k)
        EXPECT_EQ (f->coefs[k], 0.0f) << k;
}

TEST (FirFilterTest, ResetFieldsAndClear)
{
    FilterPtr f = makeFilter (8);
    const Floats h { 1, 2, 3 };
    f->setCoeffsNow (h.data(), 3);
    f->setInterpLength (10);
    run (*f, Floats { 1, 2, 3 }, { 1 }, false);

    f->clear();
    EXPECT_EQ (f->offset, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f->z[i], 0.0f);
    // The output is just 1 * 1. Had the inputs 2 and 3 stayed in the ring, they would add 2 * 3 +
    // 3 * 2 = 12.
    EXPECT_FLOAT_EQ (f->process (1.0f), 1.0f) << "no history after clear";

    f->setInterpLength (0);
    // The step is 1 / 10 from the earlier call. A length of 0 has no reciprocal, so the stored
    // step is left as it is.
    EXPECT_FLOAT_EQ (f->interpStep, 0.1f) << "a zero length keeps the last step";

    f->resetFields();
    EXPECT_EQ (f->maxLength, 0);
    EXPECT_EQ (f->length, 0);
    EXPECT_EQ (f->interpLength, 0u);
    EXPECT_EQ (f->coefs[0], 1.0f) << "the arrays are untouched";
}
} // namespace
