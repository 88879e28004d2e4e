// Vector operations on float buffers and channel arrays.

#include "VectorOps.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <vector>

namespace
{
using Floats = std::vector<float>;

// The inputs and results are exactly representable as floats, so the buffers can be compared with
// plain equality instead of a tolerance.
TEST (VectorOpsTest, ElementwiseOperations)
{
    // Five samples so that any four-wide loop also runs its remainder.
    const Floats dst { 1.0f, 2.0f, 3.0f, -4.0f, 5.0f };
    const Floats src { 2.0f, 0.5f, -1.0f, 1.0f, 0.0f };

    struct Case
    {
        // Names the operation in the failure trace, since the lambdas cannot be told apart there.
        const char* name;
        // One signature for all four operations lets a single loop run them. The lambdas adapt the
        // differences: scaleFloats has no source and takes its factor after the count.
        std::function<void (float* d, const float* s, uint64_t n)> op;
        Floats expected;
    };
    const std::vector<Case> cases {
        { "copyFloats", [] (float* d, const float* s, uint64_t n) { copyFloats (d, s, n); }, src },
        { "addFloats", [] (float* d, const float* s, uint64_t n) { addFloats (d, s, n); },
          { 3.0f, 2.5f, 2.0f, -3.0f, 5.0f } },
        { "multiplyFloats", [] (float* d, const float* s, uint64_t n) { multiplyFloats (d, s, n); },
          { 2.0f, 1.0f, -3.0f, -4.0f, 0.0f } },
        { "scaleFloats", [] (float* d, const float*, uint64_t n) { scaleFloats (d, n, -2.0f); },
          { -2.0f, -4.0f, -6.0f, 8.0f, -10.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Floats out = dst;
        c.op (out.data(), src.data(), out.size());
        EXPECT_EQ (out, c.expected);

        // A count of zero must leave the destination as it was, even though both pointers are
        // valid.
        out = dst;
        c.op (out.data(), src.data(), 0);
        EXPECT_EQ (out, dst);
    }
}

TEST (VectorOpsTest, CopyFloatsIsOverlapSafeBothWays)
{
    Floats buf { 0, 1, 2, 3, 4, 5, 6, 7 };
    // The destination starts two above the source. A plain ascending loop would read samples it
    // had already replaced and give 0, 1, 0, 1, 0, 1, 0, 7.
    copyFloats (buf.data() + 2, buf.data(), 5);
    EXPECT_EQ (buf, (Floats { 0, 1, 0, 1, 2, 3, 4, 7 }));

    buf = { 0, 1, 2, 3, 4, 5, 6, 7 };
    // Now the destination lies below the source, where a descending loop would go wrong. Together
    // the two cases rule out a fixed copying direction.
    copyFloats (buf.data(), buf.data() + 3, 5);
    EXPECT_EQ (buf, (Floats { 3, 4, 5, 6, 7, 5, 6, 7 }));
}

TEST (VectorOpsTest, CopyChannelsSkipsAChannelCopiedOntoItself)
{
    // The shared channel lives on a read-only page: writing to it at all would crash.
    const long pageSize = sysconf (_SC_PAGESIZE);
    // mprotect works on whole pages, so the channel gets a page of its own; protecting part of a
    // vector would also lock its neighbours on the heap.
    void* page = mmap (nullptr, (size_t) pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (page, MAP_FAILED);
    auto* shared = static_cast<float*> (page);
    for (int i = 0; i < 16; ++i)
        shared[i] = (float) i;
    // Must follow the filling loop, since from here on a write to the page ends the process, even
    // one that stores the same value.
    ASSERT_EQ (mprotect (page, (size_t) pageSize, PROT_READ), 0);

    Floats src1 { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6 };
    Floats dst1 (16, 0.0f);
    // The second channel has separate buffers, which shows that the skip is decided per channel
    // and does not end the whole copy.
    float* dst[] = { shared, dst1.data() };
    const float* src[] = { shared, src1.data() };
    copyChannels (dst, src, 2, 16);

    EXPECT_EQ (dst1, src1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (shared[i], (float) i);
    munmap (page, (size_t) pageSize);
}

TEST (VectorOpsTest, CopyChannelsIsOverlapSafe)
{
    Floats buf { 0, 1, 2, 3, 4, 5 };
    // One sample above the source: an ascending loop would spread the first 0 over the whole
    // buffer.
    float* dst[] = { buf.data() + 1 };
    const float* src[] = { buf.data() };
    copyChannels (dst, src, 1, 5);
    EXPECT_EQ (buf, (Floats { 0, 0, 1, 2, 3, 4 }));
}

TEST (VectorOpsTest, ChannelOperationsTouchEveryChannelAndOnlyN)
{
    // The fifth sample is a guard. The calls below pass 4 as the count, and a step too far would
    // change the last value of a channel: 100 times 99 is easy to spot.
    const Floats curve { 0.0f, 0.5f, 1.0f, 2.0f, 99.0f };
    std::vector<Floats> in { { 1, 2, 3, 4, 100 }, { -1, -2, -3, -4, 100 }, { 4, 4, 4, 4, 100 } };
    const float* src[] = { in[0].data(), in[1].data(), in[2].data() };

    {
        std::vector<Floats> out (3, Floats { 10, 10, 10, 10, 10 });
        float* dst[] = { out[0].data(), out[1].data(), out[2].data() };
        addChannels (dst, src, 3, 4);
        EXPECT_EQ (out[0], (Floats { 11, 12, 13, 14, 10 }));
        EXPECT_EQ (out[1], (Floats { 9, 8, 7, 6, 10 }));
        EXPECT_EQ (out[2], (Floats { 14, 14, 14, 14, 10 }));
    }
    {
        std::vector<Floats> out (3, Floats (5, 10.0f));
        float* dst[] = { out[0].data(), out[1].data(), out[2].data() };
        // The product replaces the old content and is not added to it: the fourth sample of the
        // first channel is 4 * 2 = 8, not 18.
        multiplyChannelsByCurve (dst, src, curve.data(), 3, 4);
        EXPECT_EQ (out[0], (Floats { 0, 1, 3, 8, 10 }));
        EXPECT_EQ (out[1], (Floats { -0.0f, -1, -3, -8, 10 }));
        EXPECT_EQ (out[2], (Floats { 0, 2, 4, 8, 10 }));
    }
    {
        // In place.
        float* dst[] = { in[0].data(), in[1].data(), in[2].data() };
        // Source and destination are the same channels here. This block has to come last, because
        // it overwrites the inputs that the blocks before it read.
        multiplyChannelsByCurve (dst, src, curve.data(), 3, 4);
        EXPECT_EQ (in[0], (Floats { 0, 1, 3, 8, 100 }));
    }
}

TEST (VectorOpsTest, SumDiffScaledUsesTheOldValuesOfBoth)
{
    Floats a { 1.0f, 2.0f, 0.0f, 5.0f, -3.0f };
    Floats b { 3.0f, -1.0f, 4.0f, 5.0f, 1.0f };
    const Floats left = a, right = b;

    // The first pair, 1 and 3, becomes (1 + 3) * 0.5 = 2 and (1 - 3) * 0.5 = -1. If the new 2 were
    // used for the difference, the second value would be -0.5.
    sumDiffScaled (a.data(), b.data(), 0.5f, a.size());
    EXPECT_EQ (a, (Floats { 2.0f, 0.5f, 2.0f, 5.0f, -1.0f }));
    EXPECT_EQ (b, (Floats { -1.0f, 1.5f, -2.0f, 0.0f, -2.0f }));

    // With 0.5 on the way in and 1 on the way back the pair is restored.
    sumDiffScaled (a.data(), b.data(), 1.0f, a.size());
    EXPECT_EQ (a, left);
    EXPECT_EQ (b, right);
}

TEST (VectorOpsTest, NonFiniteValuesAreFoundAndZeroedWhereverTheyLie)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Every kind of NaN and infinity, and the finite values nearest to them in bits, which
    // must pass untouched: the largest floats, a denormal, -0.
    const Floats bad { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::signaling_NaN(), kvtest::floatFromBits (0x7f800001u),
                       kvtest::floatFromBits (0xffffffffu), inf, -inf };
    const Floats edge { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1e-40f, -0.0f, 0.5f };

    // Lengths around the vector widths, the bad value at every position.
    for (size_t n : { 1, 3, 4, 7, 8, 9, 15, 16, 17, 33 })
    {
        Floats clean (n);
        // Repeats the five edge values, so that they fall on different positions within a vector
        // as n grows.
        for (size_t i = 0; i < n; ++i)
            clean[i] = edge[i % edge.size()];
        EXPECT_TRUE (allFinite (clean.data(), n)) << n;
        Floats same = clean;
        EXPECT_EQ (zeroNonFinite (same.data(), n), 0u);
        // Compared by bits because -0 equals 0 under ==, and a lost sign would pass unnoticed.
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ (kvtest::bitsOf (same[i]), kvtest::bitsOf (clean[i])) << n << " " << i;

        for (size_t at = 0; at < n; ++at)
            for (float v : bad)
            {
                Floats x = clean;
                x[at] = v;
                ASSERT_FALSE (allFinite (x.data(), n)) << n << " " << at << " " << v;
                // The range ends just before the bad value, so a vector loop reading past its
                // count would report it. With at = 0 the range is empty and counts as finite.
                EXPECT_TRUE (allFinite (x.data(), at)) << "only the first " << at;
                // The return value is the number of samples replaced, here the single one planted.
                ASSERT_EQ (zeroNonFinite (x.data(), n), 1u);
                Floats expected = clean;
                expected[at] = 0.0f;
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ (kvtest::bitsOf (x[i]), kvtest::bitsOf (expected[i])) << n << " " << at << " " << i;
            }
    }
    Floats all (5, -inf);
    EXPECT_EQ (zeroNonFinite (all.data(), all.size()), 5u);
    EXPECT_EQ (all, Floats (5, 0.0f));
    // With a count of zero the pointer must not be read, so null is accepted.
    EXPECT_TRUE (allFinite (nullptr, 0));
}
} // namespace
