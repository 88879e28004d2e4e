// The single-section sample loops against a plain per-sample reference, whole and in odd
// splits, and the contracts callers build on: pointers advance, ramps follow one
// trajectory, cross-fades start at the old filter and end one step short of the new one.

#include "BiquadKernels.h"

#include "DspTestSupport.h"
#include "FilterTestSupport.h"
#include "RefBiquadSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace filtertest;
using Splits = std::vector<size_t>;
using kvtest::blocksOf;

constexpr size_t totalLength = 1500;

/** Random stable sets: a pole pair of radius 0.3 .. 0.97 and free numerators. */
BiquadCoeffs randomCoeffs (std::mt19937& rng)
{
    std::uniform_real_distribution<double> radius (0.3, 0.97), angle (0.0, pi), num (-1.5, 1.5);
    const double r = radius (rng), t = angle (rng);
    return { num (rng), num (rng), num (rng), -2.0 * r * std::cos (t), r * r };
}

struct SplitCase
{
    int channels;
    Splits splits;
};

const std::vector<SplitCase> splitCases = {
    { 1, {} },                      // one block
    { 2, {} },
    { 1, { 1, 7, 64, 333 } },       // odd splits, then the rest
    { 2, { 1, 7, 64, 333 } },
    { 2, { 0, 3, 0, 5, 1, 1, 2 } }, // empty blocks in between
    { 1, { 4, 4, 4, 3, 5 } },       // around the four-sample steps
};

/** Runs a multichannel kernel block by block and checks the pointer advance each time. */
template <typename Kernel>
Channels runSplit (const Channels& input, const Splits& splits, Kernel&& kernel)
{
    const int channels = (int) input.size();
    Channels out (input.size(), Floats (totalLength, 0.0f));
    std::vector<float*> in (input.size()), o (input.size());
    for (int ch = 0; ch < channels; ++ch)
    {
        in[ch] = const_cast<float*> (input[ch].data());
        o[ch] = out[ch].data();
    }

    for (size_t n : blocksOf (splits, totalLength))
    {
        const std::vector<float*> inBefore = in, outBefore = o;
        kernel (in.data(), o.data(), (uint64_t) n);
        for (int ch = 0; ch < channels; ++ch)
        {
            EXPECT_EQ (in[ch], inBefore[ch] + n);
            EXPECT_EQ (o[ch], outBefore[ch] + n);
        }
    }
    return out;
}

Channels randomInput (int channels, unsigned seed)
{
    Channels input;
    for (int ch = 0; ch < channels; ++ch)
        input.push_back (noise (totalLength, seed + (unsigned) ch));
    return input;
}

/** Output within a few float roundings of the reference (the recursions are double). */
void expectNear (const Channels& actual, const Channels& expected, const char* what)
{
    for (size_t ch = 0; ch < actual.size(); ++ch)
        for (size_t i = 0; i < actual[ch].size(); ++i)
            ASSERT_NEAR (actual[ch][i], expected[ch][i], 1e-6f * std::max (1.0f, std::abs (expected[ch][i])))
                << what << " channel " << ch << " sample " << i;
}

TEST (BiquadKernels, FixedCoefficientsMatchReferenceInAnySplit)
{
    std::mt19937 rng (11);
    for (const auto& tc : splitCases)
    {
        SCOPED_TRACE (testing::Message() << tc.channels << " channels, " << tc.splits.size() << " splits");
        const BiquadCoeffs c = randomCoeffs (rng);
        const Channels input = randomInput (tc.channels, 100);

        Channels expected = input;
        for (auto& x : expected)
        {
            RefSection ref;
            for (float& v : x)
                v = ref.run (c, v);
        }

        std::vector<std::vector<double>> states (tc.channels, std::vector<double> (2, 0.0));
        std::vector<double*> sp;
        for (auto& s : states)
            sp.push_back (s.data());

        const Channels out = runSplit (input, tc.splits, [&] (float** in, float** o, uint64_t n) {
            biquadRunMC (tc.channels, in, o, n, &c, sp.data());
        });
        expectNear (out, expected, "run");
    }
}

TEST (BiquadKernels, RampMatchesReferenceAndLeavesCoefficientsAfterNSteps)
{
    std::mt19937 rng (12);
    for (const auto& tc : splitCases)
    {
        SCOPED_TRACE (testing::Message() << tc.channels << " channels, " << tc.splits.size() << " splits");
        const BiquadCoeffs from = randomCoeffs (rng);
        const BiquadCoeffs to = randomCoeffs (rng);
        const double h = 1.0 / (double) totalLength;
        const BiquadCoeffs inc { (to.b0 - from.b0) * h, (to.b1 - from.b1) * h, (to.b2 - from.b2) * h,
                                 (to.a1 - from.a1) * h, (to.a2 - from.a2) * h };
        const Channels input = randomInput (tc.channels, 200);

        Channels expected = input;
        BiquadCoeffs refEnd {};
        for (auto& x : expected)
        {
            RefSection ref;
            BiquadCoeffs c = from;
            for (float& v : x)
            {
                c = { c.b0 + inc.b0, c.b1 + inc.b1, c.b2 + inc.b2, c.a1 + inc.a1, c.a2 + inc.a2 };
                v = ref.run (c, v);
            }
            refEnd = c;
        }

        std::vector<std::vector<double>> states (tc.channels, std::vector<double> (2, 0.0));
        std::vector<double*> sp;
        for (auto& s : states)
            sp.push_back (s.data());

        BiquadCoeffs c = from;
        const Channels out = runSplit (input, tc.splits, [&] (float** in, float** o, uint64_t n) {
            biquadRunRampMC (tc.channels, in, o, n, &c, &inc, sp.data());
        });
        expectNear (out, expected, "ramp");
        EXPECT_DOUBLE_EQ (c.b0, refEnd.b0);
        EXPECT_DOUBLE_EQ (c.a1, refEnd.a1);
        EXPECT_NEAR (c.a2, to.a2, 1e-12);
        EXPECT_NEAR (c.b2, to.b2, 1e-12);
    }
}

TEST (BiquadKernels, CrossfadeMatchesReferenceInAnySplit)
{
    std::mt19937 rng (13);
    for (const auto& tc : splitCases)
    {
        SCOPED_TRACE (testing::Message() << tc.channels << " channels, " << tc.splits.size() << " splits");
        const BiquadCoeffs oldC = randomCoeffs (rng);
        const BiquadCoeffs newC = randomCoeffs (rng);
        const float inc = 1.0f / (float) totalLength;
        const Channels input = randomInput (tc.channels, 300);

        Channels expected = input;
        float refT = 0.0f;
        for (auto& x : expected)
        {
            RefSection a, b;
            float t = 0.0f;
            for (float& v : x)
            {
                const float yo = a.run (oldC, v), yn = b.run (newC, v);
                v = (1.0f - t) * yo + t * yn;
                t += inc;
            }
            refT = t;
        }

        std::vector<std::vector<double>> oldS (tc.channels, std::vector<double> (2, 0.0)), newS = oldS;
        std::vector<double*> op, np;
        for (int ch = 0; ch < tc.channels; ++ch)
        {
            op.push_back (oldS[ch].data());
            np.push_back (newS[ch].data());
        }

        float t = 0.0f;
        const Channels out = runSplit (input, tc.splits, [&] (float** in, float** o, uint64_t n) {
            t = biquadCrossfadeMC (tc.channels, in, o, n, &oldC, op.data(), &newC, np.data(), t, inc);
        });
        expectNear (out, expected, "crossfade");
        EXPECT_FLOAT_EQ (t, refT);
    }
}

TEST (BiquadKernels, InPlaceEqualsSeparateBuffers)
{
    std::mt19937 rng (14);
    const BiquadCoeffs c = randomCoeffs (rng);
    const Floats input = noise (333, 5);

    Floats separate (input.size());
    double s1[2] = {}, s2[2] = {};
    {
        float* in[] = { const_cast<float*> (input.data()) };
        float* out[] = { separate.data() };
        double* st[] = { s1 };
        biquadRunMC (1, in, out, input.size(), &c, st);
    }
    Floats inPlace = input;
    {
        float* io[] = { inPlace.data() };
        float* io2[] = { inPlace.data() };
        double* st[] = { s2 };
        biquadRunMC (1, io, io2, inPlace.size(), &c, st);
    }
    EXPECT_EQ (separate, inPlace);
}

TEST (BiquadKernels, EmptyBlocksChangeNothing)
{
    const BiquadCoeffs c { 0.5, 0.2, 0.1, -0.3, 0.2 };
    BiquadCoeffs ramped = c;
    const BiquadCoeffs inc { 0.1, 0.1, 0.1, 0.1, 0.1 };
    double s[2] = { 0.25, -0.5 }, s2[2] = { 0.75, 0.125 };
    float x = 1.0f, y = 2.0f;
    float* in[] = { &x };
    float* out[] = { &y };
    double* st[] = { s };
    double* st2[] = { s2 };

    biquadRunMC (1, in, out, 0, &c, st);
    biquadRunRampMC (1, in, out, 0, &ramped, &inc, st);
    const float t = biquadCrossfadeMC (1, in, out, 0, &c, st, &c, st2, 0.375f, 0.25f);

    EXPECT_EQ (in[0], &x);
    EXPECT_EQ (out[0], &y);
    EXPECT_EQ (y, 2.0f);
    EXPECT_EQ (s[0], 0.25);
    EXPECT_EQ (s[1], -0.5);
    EXPECT_EQ (s2[0], 0.75);
    EXPECT_EQ (ramped.b0, c.b0);
    EXPECT_EQ (ramped.a2, c.a2);
    EXPECT_EQ (t, 0.375f);
}

TEST (BiquadKernels, ZeroIncrementRampEqualsFixedRun)
{
    std::mt19937 rng (15);
    const BiquadCoeffs c = randomCoeffs (rng);
    const BiquadCoeffs zero {};
    const Floats input = noise (777, 9);

    Floats a (input.size()), b (input.size());
    double sa[2] = {}, sb[2] = {};
    float* ia[] = { const_cast<float*> (input.data()) };
    float* oa[] = { a.data() };
    double* pa[] = { sa };
    biquadRunMC (1, ia, oa, input.size(), &c, pa);

    BiquadCoeffs ramped = c;
    float* ib[] = { const_cast<float*> (input.data()) };
    float* ob[] = { b.data() };
    double* pb[] = { sb };
    biquadRunRampMC (1, ib, ob, input.size(), &ramped, &zero, pb);

    EXPECT_EQ (a, b);
    EXPECT_EQ (ramped.b0, c.b0);
    EXPECT_EQ (ramped.a1, c.a1);
}

TEST (BiquadKernels, CrossfadeStartsAtOldFilterAndEndsOneStepShortOfNew)
{
    std::mt19937 rng (16);
    const BiquadCoeffs oldC = randomCoeffs (rng);
    const BiquadCoeffs newC = randomCoeffs (rng);
    const size_t n = 64;
    const Floats input = noise (n, 21);

    RefSection ra, rb;
    Floats yo (n), yn (n);
    for (size_t i = 0; i < n; ++i)
    {
        yo[i] = ra.run (oldC, input[i]);
        yn[i] = rb.run (newC, input[i]);
    }

    Floats out (n);
    double so[2] = {}, sn[2] = {};
    float* in[] = { const_cast<float*> (input.data()) };
    float* o[] = { out.data() };
    double* po[] = { so };
    double* pn[] = { sn };
    const float t = biquadCrossfadeMC (1, in, o, n, &oldC, po, &newC, pn, 0.0f, 1.0f / (float) n);

    EXPECT_EQ (out[0], yo[0]);
    const float w = 1.0f / (float) n; // the old filter's weight on the last sample
    EXPECT_NEAR (out[n - 1], w * yo[n - 1] + (1.0f - w) * yn[n - 1], 1e-6f);
    EXPECT_NEAR (t, 1.0f, 1e-6f);
}

TEST (BiquadKernels, ChannelsOfARampShareOneTrajectory)
{
    // The same input on both channels must give the same output on both.
    std::mt19937 rng (17);
    const BiquadCoeffs from = randomCoeffs (rng);
    const BiquadCoeffs inc { 1e-4, -2e-4, 1e-4, 1e-4, -1e-4 };
    const Floats x = noise (500, 3);
    Channels out (2, Floats (x.size()));
    double s0[2] = {}, s1[2] = {};
    float* in[] = { const_cast<float*> (x.data()), const_cast<float*> (x.data()) };
    float* o[] = { out[0].data(), out[1].data() };
    double* st[] = { s0, s1 };
    BiquadCoeffs c = from;
    biquadRunRampMC (2, in, o, x.size(), &c, &inc, st);
    EXPECT_EQ (out[0], out[1]);
}

//==============================================================================
TEST (FirstOrderHighPass, DesignAndRun)
{
    struct Case
    {
        float rate, freq, scale;
        bool through; // {scale, 0, 0}
    };
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        { 48000.0f, 100.0f, 1.0f, false },   { 44100.0f, 5000.0f, 0.5f, false }, { 48000.0f, 30000.0f, 1.0f, false },
        { 48000.0f, 0.0f, 2.0f, true },      { 48000.0f, -10.0f, 1.0f, true },   { 48000.0f, nanF, 1.0f, true },
        { nanF, 100.0f, 1.0f, true },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << tc.rate << " Hz rate, " << tc.freq << " Hz");
        const FirstOrderCoeffs c = designHighPass1P (tc.rate, tc.freq, tc.scale);
        if (tc.through)
        {
            EXPECT_EQ (c.b0, tc.scale);
            EXPECT_EQ (c.b1, 0.0);
            EXPECT_EQ (c.a1, 0.0);
            continue;
        }

        EXPECT_DOUBLE_EQ (c.a1, -onePoleCoef (tc.rate, std::min (tc.freq, tc.rate * 0.5f)));
        EXPECT_DOUBLE_EQ (c.b1, -c.b0);
        // Nothing at 0 Hz, the scale at rate/2: an alternating input comes out scaled.
        Floats x (4000), y (4000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (i & 1) ? -1.0f : 1.0f;
        double s = 0.0;
        firstOrderRun (x.data(), y.data(), x.size(), c, &s);
        EXPECT_NEAR (std::abs (y.back()), tc.scale, 1e-5);
        Floats dc (20000, 1.0f), ydc (dc.size());
        s = 0.0;
        firstOrderRun (dc.data(), ydc.data(), dc.size(), c, &s);
        EXPECT_NEAR (ydc.back(), 0.0f, 1e-5f);
    }
}
} // namespace

namespace
{
/** Stereo sections in a row, section by section with biquadRunMC: the reference. */
void runSectionBySection (const std::vector<BiquadCoeffs>& c, std::vector<std::vector<double>>& sl,
                          std::vector<std::vector<double>>& sr, float* left, float* right, uint64_t n)
{
    for (size_t k = 0; k < c.size(); ++k)
    {
        float* x[] = { left, right };
        double* s[] = { sl[k].data(), sr[k].data() };
        biquadRunMC (2, x, x, n, &c[k], s);
    }
}

std::vector<BiquadCoeffs> someSections (int count)
{
    std::vector<BiquadCoeffs> c;
    for (int k = 0; k < count; ++k)
    {
        const BiquadDesign d { 48000.0f, 30.0f * std::pow (1.6f, (float) k), 0.7f + 0.1f * (float) k,
                               (k % 2 != 0 ? 7.0f : -5.0f), 1.0f };
        c.push_back (designBiquad (k % 3 == 0 ? EqParametric : (k % 3 == 1 ? EqLowShelf2R : EqHighShelf2R), d));
    }
    return c;
}
} // namespace

// Sections run in one pipelined pass give bit for bit what they give one after another, for
// any number of sections (past the pass's sixteen as well), any block split (shorter than
// the pipeline too), and leave the same states.
TEST (BiquadKernels, StereoCascadeEqualsSectionBySectionBitForBit)
{
    for (int count : { 1, 2, 5, 12, 16, 19 })
        for (const std::vector<uint64_t>& split : { std::vector<uint64_t> { 512 }, { 1, 3, 7, 64, 11 }, { 0, 5 } })
        {
            SCOPED_TRACE (testing::Message() << count << " sections, first piece " << split[0]);
            const auto coeffs = someSections (count);
            Floats l = noise (3000, 21, 0.7f), r = noise (3000, 22, 0.7f);
            Floats refL = l, refR = r;
            std::vector<std::vector<double>> sl (coeffs.size(), std::vector<double> (2, 0.0)), sr = sl;
            std::vector<std::vector<double>> tl = sl, tr = sl;
            std::vector<const BiquadCoeffs*> cp;
            std::vector<double*> pl, pr;
            for (size_t k = 0; k < coeffs.size(); ++k)
            {
                cp.push_back (&coeffs[k]);
                pl.push_back (tl[k].data());
                pr.push_back (tr[k].data());
            }
            size_t pos = 0;
            for (size_t b = 0; pos < l.size(); ++b)
            {
                const uint64_t n = std::min<uint64_t> (split[b % split.size()], l.size() - pos);
                runSectionBySection (coeffs, sl, sr, refL.data() + pos, refR.data() + pos, n);
                biquadCascadeStereo (count, cp.data(), pl.data(), pr.data(), l.data() + pos, r.data() + pos, n);
                pos += n;
            }
            ASSERT_EQ (std::memcmp (l.data(), refL.data(), sizeof (float) * l.size()), 0);
            ASSERT_EQ (std::memcmp (r.data(), refR.data(), sizeof (float) * r.size()), 0);
            EXPECT_EQ (tl, sl);
            EXPECT_EQ (tr, sr);
        }
}

// The chain runs what it holds when flushed; a section on another buffer or length, or one
// that is not in place, first runs what was held, so the order of work on a buffer is kept.
TEST (BiquadKernels, StereoChainKeepsTheOrderOfWorkOnEachBuffer)
{
    const auto coeffs = someSections (3);
    Floats a0 = noise (256, 31), a1 = noise (256, 32), b0 = noise (256, 33), b1 = noise (256, 34);
    Floats refA0 = a0, refA1 = a1, refB0 = b0, refB1 = b1;
    std::vector<std::vector<double>> s (6, std::vector<double> (2, 0.0)), ref = s;

    BiquadStereoChain chain;
    float* a[] = { a0.data(), a1.data() };
    float* b[] = { b0.data(), b1.data() };
    chain.add (a, a, 256, &coeffs[0], s[0].data(), s[1].data());
    chain.add (a, a, 256, &coeffs[1], s[2].data(), s[3].data());
    EXPECT_EQ (chain.size(), 2);
    EXPECT_EQ (a0, refA0); // held, not run yet
    chain.add (b, b, 256, &coeffs[2], s[4].data(), s[5].data()); // another buffer: a's run first
    EXPECT_EQ (chain.size(), 1);
    EXPECT_NE (a0, refA0);
    chain.flush();
    EXPECT_EQ (chain.size(), 0);

    for (int k = 0; k < 2; ++k)
    {
        float* x[] = { refA0.data(), refA1.data() };
        double* st[] = { ref[(size_t) (2 * k)].data(), ref[(size_t) (2 * k + 1)].data() };
        biquadRunMC (2, x, x, 256, &coeffs[(size_t) k], st);
    }
    float* y[] = { refB0.data(), refB1.data() };
    double* st[] = { ref[4].data(), ref[5].data() };
    biquadRunMC (2, y, y, 256, &coeffs[2], st);
    EXPECT_EQ (a0, refA0);
    EXPECT_EQ (a1, refA1);
    EXPECT_EQ (b0, refB0);
    EXPECT_EQ (b1, refB1);

    // Not in place: runs at once.
    Floats in0 = noise (64, 41), in1 = noise (64, 42), out0 (64), out1 (64);
    float* in[] = { in0.data(), in1.data() };
    float* out[] = { out0.data(), out1.data() };
    std::vector<double> u (2, 0.0), v (2, 0.0);
    chain.add (in, out, 64, &coeffs[0], u.data(), v.data());
    EXPECT_EQ (chain.size(), 0);
    EXPECT_NE (out0, Floats (64));
}

// Two independent lanes, each with its own sections and some stages where a lane passes its
// signal on: each lane gets bit for bit what its sections give one after another, whatever the
// pattern and the split, its states included, with every kernel this processor runs (the wide
// ones pack four or two stages to a vector: the patterns fill their vectors partly or whole).
// A passing lane is left exactly as it is, even holding an infinity or a NaN, which must not
// reach its later samples.
TEST (BiquadKernels, LaneStagesEqualEachLaneSectionBySection)
{
    std::vector<BiquadLaneKernel> kernels { BiquadLaneKernel::portable };
    for (BiquadLaneKernel wide : { BiquadLaneKernel::avx512, BiquadLaneKernel::avx2 })
        if (biquadLaneKernelAvailable (wide))
            kernels.push_back (wide);
        else
            std::printf ("lane kernel %d does not run here: not checked\n", (int) wide);

    // 'b' both lanes, '0' lane 0 only, '1' lane 1 only, '-' neither.
    for (BiquadLaneKernel kernel : kernels)
        for (const char* pattern : { "b", "0", "1", "01", "0b1", "bbbb", "bbbb1", "bbbb1bbb", "000000000000", "bbbbbbbbbbbbb",
                                     "bb0bbbbbbbbbbb1b", "10-10b0b01b11b0b0b" })
            for (const Splits& split : { Splits { 512 }, Splits { 1, 3, 7, 64, 11 }, Splits { 0, 5 } })
            {
                SCOPED_TRACE (testing::Message() << "kernel " << (int) kernel << ", " << pattern << ", first piece " << split[0]);
                const int count = (int) std::strlen (pattern);
                const auto coeffs = someSections (2 * count);
                Floats lanes[2] = { noise (2000, 51, 0.7f), noise (2000, 52, 0.7f) };
                lanes[1][700] = std::numeric_limits<float>::infinity();
                lanes[1][701] = std::numeric_limits<float>::quiet_NaN();
                const bool lane1Filtered = std::strpbrk (pattern, "b1") != nullptr;
                if (lane1Filtered) // a filtered lane keeps a non-finite value in its state for good
                    lanes[1][700] = lanes[1][701] = 0.25f;
                Floats ref[2] = { lanes[0], lanes[1] };

                std::vector<std::vector<double>> states ((size_t) (2 * count), std::vector<double> (2, 0.0));
                std::vector<std::vector<double>> refStates = states;
                std::vector<BiquadLaneStage> stages ((size_t) count);
                for (int k = 0; k < count; ++k)
                    for (int c = 0; c < 2; ++c)
                    {
                        const bool on = pattern[k] == 'b' || pattern[k] == '0' + c;
                        const size_t index = (size_t) (2 * k + c);
                        stages[(size_t) k].coeffs[c] = on ? &coeffs[index] : nullptr;
                        stages[(size_t) k].states[c] = on ? states[index].data() : nullptr;
                    }

                size_t pos = 0;
                for (size_t b = 0; pos < lanes[0].size(); ++b)
                {
                    const uint64_t n = std::min<uint64_t> (split[b % split.size()], lanes[0].size() - pos);
                    for (int k = 0; k < count; ++k)
                        for (int c = 0; c < 2; ++c)
                            if (stages[(size_t) k].coeffs[c] != nullptr)
                            {
                                float* x[] = { ref[c].data() + pos };
                                double* s[] = { refStates[(size_t) (2 * k + c)].data() };
                                biquadRunMC (1, x, x, n, &coeffs[(size_t) (2 * k + c)], s);
                            }
                    biquadCascadeLanesWith (kernel, count, stages.data(), lanes[0].data() + pos, lanes[1].data() + pos, n);
                    pos += n;
                }
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (std::memcmp (lanes[c].data(), ref[c].data(), sizeof (float) * lanes[c].size()), 0) << "lane " << c;
                EXPECT_EQ (states, refStates);
                if (! lane1Filtered)
                {
                    EXPECT_TRUE (std::isinf (lanes[1][700]));
                    EXPECT_TRUE (std::isnan (lanes[1][701]));
                }
            }
}

// Mid and side sections: the flush makes the sum and difference of the pair, runs each lane's
// sections and turns the lanes back (halves of sum and difference), exactly as written out here;
// a mid and a side section share a stage. Left/right and mid/side sections do not share a run:
// recording the other kind first runs what is held, so the order on the buffer is kept.
TEST (BiquadKernels, StereoChainRunsMidAndSideSectionsBetweenTheMatrices)
{
    const auto coeffs = someSections (5);
    const Floats l = noise (300, 61), r = noise (300, 62);
    Floats a = l, b = r;
    float* io[] = { a.data(), b.data() };
    std::vector<std::vector<double>> s (6, std::vector<double> (2, 0.0)), ref = s;

    BiquadStereoChain chain;
    chain.addLane (io, 300, 0, true, &coeffs[0], s[0].data()); // mid
    chain.addLane (io, 300, 1, true, &coeffs[1], s[1].data()); // side, beside it
    chain.addLane (io, 300, 0, true, &coeffs[2], s[2].data()); // mid again
    EXPECT_EQ (chain.size(), 3);
    EXPECT_EQ (chain.stageCount(), 2);
    EXPECT_EQ (a, l); // held
    chain.add (io, io, 300, &coeffs[3], s[3].data(), s[4].data()); // linked: the mid/side run goes first
    EXPECT_EQ (chain.size(), 1);
    chain.addLane (io, 300, 1, false, &coeffs[4], s[5].data()); // right only: same kind, joins
    EXPECT_EQ (chain.size(), 2);
    chain.flush();

    Floats m (300), d (300), x = l, y = r;
    for (size_t i = 0; i < 300; ++i)
    {
        m[i] = l[i] + r[i];
        d[i] = l[i] - r[i];
    }
    auto run = [&] (Floats& v, size_t k, size_t state) {
        float* p[] = { v.data() };
        double* st[] = { ref[state].data() };
        biquadRunMC (1, p, p, 300, &coeffs[k], st);
    };
    run (m, 0, 0);
    run (d, 1, 1);
    run (m, 2, 2);
    for (size_t i = 0; i < 300; ++i)
    {
        x[i] = m[i] * 0.5f + d[i] * 0.5f;
        y[i] = d[i] * -0.5f + m[i] * 0.5f;
    }
    run (x, 3, 3);
    run (y, 3, 4);
    run (y, 4, 5);
    EXPECT_EQ (a, x);
    EXPECT_EQ (b, y);
    EXPECT_EQ (s, ref);
}
