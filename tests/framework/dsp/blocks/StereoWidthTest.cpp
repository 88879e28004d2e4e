// The two-channel gain pair and the equal-power position stage built on it.

#include "StereoWidth.h"
#include "KvAlloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Floats = std::vector<float>;

int allocCalls = 0, freeCalls = 0;

void* dirtyAlloc (size_t size)
{
    ++allocCalls;
    void* memory = std::malloc (size);
    // Fills the block with a nonzero pattern, so a field that create forgets to set does not pass
    // for a zeroed one.
    std::memset (memory, 0xAB, size);
    return memory;
}

void countingFree (void* memory)
{
    ++freeCalls;
    std::free (memory);
}

int failOnCall = 0; // the allocation that fails, counted from 1; 0 for none

void* failingAlloc (size_t size)
{
    // Counts the failed call too, and fails that single call while later ones succeed. The number
    // of blocks obtained is therefore allocCalls - 1.
    return ++allocCalls == failOnCall ? nullptr : std::malloc (size);
}

// Resets the counters and installs the counting hooks for one block of code. Objects created
// inside must also be destroyed inside, so that their frees are counted and go through the
// matching function.
struct HookScope
{
    HookScope()
    {
        allocCalls = freeCalls = 0;
        kvSetAllocHooks (dirtyAlloc, countingFree, nullptr);
    }
    ~HookScope() { kvSetAllocHooks (nullptr, nullptr, nullptr); }
};

struct WidthDeleter
{
    void operator() (StereoWidth* width) const { StereoWidth::destroy (width); }
};
using WidthPtr = std::unique_ptr<StereoWidth, WidthDeleter>;

struct PairDeleter
{
    void operator() (GainPair* pair) const { GainPair::destroy (pair); }
};
using PairPtr = std::unique_ptr<GainPair, PairDeleter>;

constexpr float sqrt2 = 1.4142135f;
constexpr float pi = 3.1415927f;

/** Constant input 1 on both channels through the pair, in blocks of the given sizes. */
std::pair<Floats, Floats> processOnes (GainPair& pair, size_t total, const std::vector<uint64_t>& blocks)
{
    // With ones as input, each output sample equals the gain applied to it, so the results can be
    // read as gain curves.
    Floats l (total, 1.0f), r (total, 1.0f);
    size_t pos = 0;
    for (size_t b = 0; pos < total; ++b)
    {
        // The sizes are reused in a cycle and the last block is cut to fit. With 1, 7, 64, 3, 200
        // and a total of 600, two cycles give 550, then come 1, 7 and a final 42. A size of 0
        // makes an empty call, so at least one size must be nonzero.
        const uint64_t n = std::min<uint64_t> (blocks[b % blocks.size()], total - pos);
        pair.process (l.data() + pos, r.data() + pos, n);
        pos += n;
    }
    return { l, r };
}

//==============================================================================
TEST (StereoWidthTest, CreateStartsAtTheCentreWithUnityGainsAndFreesEverything)
{
    {
        HookScope hooks;
        StereoWidth* width = StereoWidth::create();
        ASSERT_NE (width, nullptr);
        EXPECT_EQ (allocCalls, 3); // record and two ramps
        EXPECT_FLOAT_EQ (width->position, 0.5f);
        EXPECT_FLOAT_EQ (width->scale, sqrt2);
        EXPECT_EQ (width->centreHold, 1);
        EXPECT_EQ (width->left->numChannels, 1);
        EXPECT_EQ (width->left->rampLength, 256u);
        EXPECT_EQ (width->right->rampLength, 256u);
        // The centre gain is cos (pi / 4) * sqrt2, which can miss 1 by rounding; the plain pair
        // below is compared with 1 exactly.
        EXPECT_NEAR (width->left->gain, 1.0f, 1e-6f);
        EXPECT_NEAR (width->right->gain, 1.0f, 1e-6f);
        EXPECT_FALSE (width->left->isRamping());
        StereoWidth::destroy (width);
        EXPECT_EQ (freeCalls, 3);
    }
    {
        HookScope hooks;
        GainPair* pair = GainPair::create();
        ASSERT_NE (pair, nullptr);
        EXPECT_EQ (pair->left->gain, 1.0f);
        EXPECT_EQ (pair->right->gain, 1.0f);
        EXPECT_EQ (pair->left->rampLength, 256u);
        GainPair::destroy (pair);
        EXPECT_EQ (freeCalls, allocCalls);
    }
    // Destroying a null pointer must be accepted by both types.
    StereoWidth::destroy (nullptr);
    GainPair::destroy (nullptr);
}

TEST (StereoWidthTest, FailedAllocationReturnsNullWithoutLeaks)
{
    // Both types take three blocks, a record and two ramps, so the three passes fail each
    // allocation once. When the third fails, allocCalls is 3 and two frees are expected.
    for (int call = 1; call <= 3; ++call)
    {
        allocCalls = freeCalls = 0;
        failOnCall = call;
        kvSetAllocHooks (failingAlloc, countingFree, nullptr);
        EXPECT_EQ (StereoWidth::create(), nullptr) << call;
        // Saved here because the counters are reset for the GainPair half of the pass.
        const int widthAllocs = allocCalls, widthFrees = freeCalls;

        allocCalls = freeCalls = 0;
        EXPECT_EQ (GainPair::create(), nullptr) << call;
        kvSetAllocHooks (nullptr, nullptr, nullptr);

        // Every block that was obtained (all calls but the failed one) went back.
        EXPECT_EQ (widthFrees, widthAllocs - 1) << call;
        EXPECT_EQ (freeCalls, allocCalls - 1) << call;
    }
    failOnCall = 0;
}

TEST (StereoWidthTest, EqualPowerLawAtKnownPositions)
{
    WidthPtr width (StereoWidth::create());
    ASSERT_NE (width, nullptr);

    struct Case
    {
        float w, left, right;
    };
    // At 0.75 the left angle is 0.75 * pi / 2 = 0.375 * pi. The right gain would be cos (0.125 *
    // pi) * sqrt2, about 1.307, and the centre hold limits it to 1.
    const float quarter = std::cos (0.375f * pi) * sqrt2; // 0.541
    // Positions outside 0 to 1 behave like the nearest end, and a NaN falls back to the centre.
    const std::vector<Case> cases {
        { 0.5f, 1.0f, 1.0f },      { 0.0f, 1.0f, 0.0f },      { 1.0f, 0.0f, 1.0f },       { 0.75f, quarter, 1.0f },
        { 0.25f, 1.0f, quarter },  { -3.0f, 1.0f, 0.0f },     { 7.0f, 0.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        width->setWidth (c.w, false);
        EXPECT_NEAR (width->left->gain, c.left, 1e-6f) << c.w;
        EXPECT_NEAR (width->right->gain, c.right, 1e-6f) << c.w;
        EXPECT_NEAR (width->gainFor (c.w), c.left, 1e-6f) << c.w;
        // Comparisons with NaN are false, so this also fails if a NaN reaches the stored position.
        EXPECT_TRUE (width->position >= 0.0f && width->position <= 1.0f) << c.w;
    }
    EXPECT_NEAR (quarter, 0.5412f, 1e-4f);

    // Away from the centre the two gains keep the power of a centred signal: the gain that
    // falls follows cos while the other stays at unity, so the far channel never rises.
    for (float w = 0.5f; w <= 1.0f; w += 0.0625f)
    {
        // The step of 0.0625 is exact in binary, so the loop visits nine positions and ends
        // exactly at 1.
        width->setWidth (w, false);
        EXPECT_NEAR (width->left->gain, std::cos (w * pi / 2.0f) * sqrt2, 1e-6f);
        EXPECT_LE (width->right->gain, 1.0f + 1e-6f);
    }
}

TEST (StereoWidthTest, WithoutCentreHoldBothGainsFollowTheLaw)
{
    WidthPtr width (StereoWidth::create());
    ASSERT_NE (width, nullptr);
    width->centreHold = 0;
    // Without the sqrt2 factor the gains are a cosine and the matching sine, whose squares sum to
    // 1. At 0.2 they are about 0.951 and 0.309, giving 0.905 + 0.095.
    width->scale = 1.0f;

    for (float w : { 0.0f, 0.2f, 0.5f, 0.9f, 1.0f })
    {
        width->setWidth (w, false);
        const float l = width->left->gain, r = width->right->gain;
        EXPECT_NEAR (l, std::cos (w * pi / 2.0f), 1e-6f);
        EXPECT_NEAR (r, std::cos ((1.0f - w) * pi / 2.0f), 1e-6f);
        EXPECT_NEAR (l * l + r * r, 1.0f, 1e-6f) << "constant power at " << w;
    }
}

TEST (StereoWidthTest, RampedMoveIsSmoothAndLandsOnTheTarget)
{
    WidthPtr width (StereoWidth::create());
    ASSERT_NE (width, nullptr);

    width->setWidth (1.0f, true); // left falls from 1 to 0 over 256 samples, right stays
    EXPECT_TRUE (width->left->isRamping());
    // The first four blocks cover 75 samples, so the ramp of 256 ends inside the block of 200 and
    // the switch to a steady gain is tested in mid-block.
    const auto [l, r] = processOnes (*width, 600, { 1, 7, 64, 3, 200 });

    const float maxStep = 1.0f / 256.0f + 1e-6f;
    for (size_t i = 1; i < l.size(); ++i)
    {
        EXPECT_LE (l[i], l[i - 1]) << i;
        EXPECT_LE (l[i - 1] - l[i], maxStep) << i;
    }
    EXPECT_NEAR (l[0], 1.0f, 1e-6f);
    // Sample i carries 1 - i / 256: the first sample still has the old gain, sample 255 is one
    // step short and sample 256 is the first at the target.
    EXPECT_NEAR (l[255], 1.0f / 256.0f, 1e-5f);
    for (size_t i = 256; i < l.size(); ++i)
        EXPECT_NEAR (l[i], 0.0f, 1e-6f) << i;
    for (float v : r)
        EXPECT_NEAR (v, 1.0f, 1e-6f);

    // Not ramped: the gains jump, even in the middle of a ramp.
    width->setWidth (0.0f, true);
    // Stops ten samples into a ramp of 256, so the unramped change that follows has to cancel a
    // running ramp.
    processOnes (*width, 10, { 10 });
    width->setWidth (0.5f, false);
    EXPECT_FALSE (width->left->isRamping());
    const auto [l2, r2] = processOnes (*width, 8, { 8 });
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_NEAR (l2[i], 1.0f, 1e-6f);
        EXPECT_NEAR (r2[i], 1.0f, 1e-6f);
    }
}

TEST (StereoWidthTest, GainPairAppliesEachRampToItsChannelInAnySplit)
{
    PairPtr pair (GainPair::create());
    ASSERT_NE (pair, nullptr);
    pair->setRampLength (100);
    EXPECT_EQ (pair->left->rampLength, 100u);
    EXPECT_EQ (pair->right->rampLength, 100u);

    pair->left->setTarget (0.5f, true);
    pair->right->setTarget (2.0f, true);
    const auto [l, r] = processOnes (*pair, 250, { 250 });

    PairPtr other (GainPair::create());
    ASSERT_NE (other, nullptr);
    other->setRampLength (100);
    other->left->setTarget (0.5f, true);
    other->right->setTarget (2.0f, true);
    // One cycle is 138 samples, and the ramp of 100 ends inside the block of 99. The empty calls
    // must not move the ramp.
    const auto [ls, rs] = processOnes (*other, 250, { 0, 1, 33, 0, 5, 99 });

    // Exact equality: splitting the blocks may not change even the rounding.
    EXPECT_EQ (l, ls);
    EXPECT_EQ (r, rs);
    // Halfway through the ramp the left gain is 0.75 and the right 1.5, which also shows that the
    // channels are not swapped.
    EXPECT_NEAR (l[50], 1.0f - 0.5f * 50.0f / 100.0f, 1e-5f);
    EXPECT_NEAR (r[50], 1.0f + 1.0f * 50.0f / 100.0f, 1e-5f);
    // Compared exactly, since the ramp must settle on the target itself and not on an accumulated
    // sum near it.
    EXPECT_EQ (l[249], 0.5f);
    EXPECT_EQ (r[249], 2.0f);

    // A ramp length of 0 makes the change a jump.
    pair->setRampLength (0);
    pair->left->setTarget (0.25f, true);
    EXPECT_FALSE (pair->left->isRamping());
    EXPECT_EQ (pair->left->gain, 0.25f);
}
} // namespace
