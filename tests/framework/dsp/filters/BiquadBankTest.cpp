// The cascade bank against a plain cascade written here, for 1..5 sections and 1..2
// channels, whole and in odd splits; its coefficient ramp (exact landing, shared
// trajectory, any block split); loading, packing and the silent fresh bank.

#include "BiquadBank.h"
#include "ButterworthTables.h"
#include "KvAlloc.h"

#include "DspTestSupport.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using namespace filtertest;
using BankPtr = kvtest::DestroyPtr<BiquadBank>;
using Splits = std::vector<size_t>;
using kvtest::blocksOf;

/** A cascade with its own storage. */
struct TestCascade
{
    // Two entries per section: section k keeps b1, b2 at b[2k], b[2k + 1] and a1, a2 at a[2k],
    // a[2k + 1]. The leading coefficients are an implied 1, so the overall level rests in gain
    // alone.
    std::vector<double> b, a;
    double gain = 1.0;
    int sections = 0;
    // The view borrows the vectors' storage, so the cascade must outlive it and b and a must not
    // grow while it is in use.
    BiquadCascade view() const { return { sections, b.data(), a.data(), gain }; }
};

// Draws a stable cascade: each section has a conjugate pole pair at radius r and angle t, which
// gives a1 = -2 r cos t and a2 = r * r. With r = 0.5 and t = pi / 3 that is a1 = -0.5, a2 = 0.25.
// The numerator is free, since zeros cannot make a filter unstable.
TestCascade randomCascade (int sections, std::mt19937& rng)
{
    // A radius of at most 0.95 keeps the poles inside the unit circle, and the angle stays off 0
    // and pi so that the poles remain a complex pair.
    std::uniform_real_distribution<double> radius (0.3, 0.95), angle (0.05, pi - 0.05), num (-1.5, 1.5), g (0.2, 2.0);
    TestCascade c;
    c.sections = sections;
    // The gain is drawn before the sections; reordering the draws changes the filters a given seed
    // yields.
    c.gain = g (rng);
    for (int k = 0; k < sections; ++k)
    {
        const double r = radius (rng), t = angle (rng);
        c.a.push_back (-2.0 * r * std::cos (t));
        c.a.push_back (r * r);
        c.b.push_back (num (rng));
        c.b.push_back (num (rng));
    }
    return c;
}

/** The textbook cascade: each section y = w + b1 w1 + b2 w2, w = x - a1 w1 - a2 w2. */
struct RefCascade
{
    // The state of section k: its w from one sample ago and from two samples ago.
    std::vector<double> w1, w2;

    explicit RefCascade (int sections) : w1 (sections, 0.0), w2 (sections, 0.0) {}

    // Coefficients come in with every sample rather than being stored, so the ramp test can move
    // them between samples while the state carries on. Sections beyond the given count keep their
    // state untouched.
    float run (const std::vector<double>& b, const std::vector<double>& a, double gain, int sections, float x)
    {
        double v = x;
        for (int k = 0; k < sections; ++k)
        {
            const double w = v - a[2 * k] * w1[k] - a[2 * k + 1] * w2[k];
            v = w + b[2 * k] * w1[k] + b[2 * k + 1] * w2[k];
            // The older value must be shifted before w1 is overwritten, or both delays would hold
            // the same sample.
            w2[k] = w1[k];
            w1[k] = w;
        }
        // The gain acts after the last section, so it never enters the state, and the only
        // rounding to float happens here.
        return (float) (v * gain);
    }
};

/** Runs the bank block by block; the caller's pointer arrays must not move. */
Channels runBank (BiquadBank& bank, const Channels& input, const Splits& splits)
{
    // Needs at least one channel, and the other channels must be as long as the first.
    const size_t total = input[0].size();
    Channels out (input.size(), Floats (total, 0.0f));
    size_t pos = 0;
    for (size_t n : blocksOf (splits, total))
    {
        std::vector<float*> in, o;
        for (size_t ch = 0; ch < input.size(); ++ch)
        {
            // process takes non-const pointers, hence the cast. The output has its own buffers, so
            // these runs are not in place.
            in.push_back (const_cast<float*> (input[ch].data()) + pos);
            o.push_back (out[ch].data() + pos);
        }
        // Copies of the pointers as passed, so that a bank advancing the caller's arrays itself
        // would show up after the call.
        const std::vector<float*> inBefore = in, outBefore = o;
        bank.process (in.data(), o.data(), n);
        EXPECT_EQ (in, inBefore);
        EXPECT_EQ (o, outBefore);
        pos += n;
    }
    return out;
}

// The tolerance is absolute up to a magnitude of 1 and relative above it: at an expected value of
// 4, a tolerance of 2e-6 allows 8e-6. A failed assertion leaves only this helper, not the calling
// test.
void expectNear (const Channels& actual, const Channels& expected, float tolerance)
{
    for (size_t ch = 0; ch < actual.size(); ++ch)
        for (size_t i = 0; i < actual[ch].size(); ++i)
            ASSERT_NEAR (actual[ch][i], expected[ch][i], tolerance * std::max (1.0f, std::abs (expected[ch][i])))
                << "channel " << ch << " sample " << i;
}

struct BankCase
{
    int sections;
    int channels;
    Splits splits;
};

// Five section counts, two channel counts and three split patterns make 30 cases.
std::vector<BankCase> bankCases()
{
    std::vector<BankCase> cases;
    for (int sections = 1; sections <= 5; ++sections)
        for (int channels = 1; channels <= 2; ++channels)
        {
            cases.push_back ({ sections, channels, {} });
            cases.push_back ({ sections, channels, { 1, 7, 64, 333 } });
            // The zero entries ask for empty blocks at the start and in the middle, which must not
            // disturb the state.
            cases.push_back ({ sections, channels, { 0, 63, 65, 2, 0, 129 } });
        }
    return cases;
}

// Longer than the longest ramp used below (1000 samples), so a run of this length goes past the
// ramp's end.
constexpr size_t signalLength = 1400;

TEST (BiquadBank, SteadyCascadeMatchesReferenceInAnySplit)
{
    std::mt19937 rng (31);
    for (const auto& tc : bankCases())
    {
        SCOPED_TRACE (testing::Message() << tc.sections << " sections, " << tc.channels << " channels, "
                                         << tc.splits.size() << " splits");
        // One generator serves the whole loop, so the cases get different filters, and adding or
        // moving a case changes those after it.
        const TestCascade c = randomCascade (tc.sections, rng);
        const BiquadCascade view = c.view();
        // Room for five sections whatever the case uses, so the active count has to come from the
        // loaded cascade and not from the capacity.
        BankPtr bank (BiquadBank::create (tc.channels, 5));
        ASSERT_NE (bank, nullptr);
        bank->loadCascade (&view);
        EXPECT_EQ (bank->activeSections, tc.sections);

        Channels input;
        for (int ch = 0; ch < tc.channels; ++ch)
            input.push_back (noise (signalLength, 40 + (unsigned) ch));

        Channels expected = input;
        for (auto& x : expected)
        {
            // A new reference per channel, because the filter state belongs to one channel while
            // the coefficients are shared.
            RefCascade ref (tc.sections);
            for (float& v : x)
                v = ref.run (c.b, c.a, c.gain, tc.sections, v);
        }

        // The bank's sum order differs from the textbook's, so allow a few roundings.
        expectNear (runBank (*bank, input, tc.splits), expected, 2e-6f);
    }
}

TEST (BiquadBank, SplitsGiveBitIdenticalOutput)
{
    std::mt19937 rng (32);
    const TestCascade c = randomCascade (5, rng);
    const BiquadCascade view = c.view();
    const Channels input { noise (signalLength, 1), noise (signalLength, 2) };

    BankPtr whole (BiquadBank::create (2, 5));
    BankPtr split (BiquadBank::create (2, 5));
    whole->loadCascade (&view);
    split->loadCascade (&view);
    // Exact comparison: where a block ends must not change even the last bit. Both banks start
    // from the same freshly loaded state.
    EXPECT_EQ (runBank (*whole, input, {}), runBank (*split, input, { 1, 7, 64, 333, 3, 5 }));
}

TEST (BiquadBank, RampMatchesReferenceAndLandsExactlyInAnySplit)
{
    std::mt19937 rng (33);
    struct RampCase
    {
        int fromSections, toSections, channels;
        int64_t length;
        Splits splits;
    };
    const std::vector<RampCase> cases = {
        { 3, 3, 1, 512, {} },
        { 5, 5, 2, 512, { 1, 7, 64, 333 } },
        { 2, 4, 2, 300, { 100, 100, 100 } },  // sections joining start as pass-through
        { 4, 1, 1, 97, { 7, 7, 7, 7 } },
        { 1, 5, 2, 1000, { 333, 1, 665, 1 } }, // ends exactly at a block boundary
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << tc.fromSections << " -> " << tc.toSections << " sections, ramp "
                                         << tc.length);
        const TestCascade from = randomCascade (tc.fromSections, rng);
        const TestCascade to = randomCascade (tc.toSections, rng);
        const BiquadCascade fromView = from.view(), toView = to.view();

        BankPtr bank (BiquadBank::create (tc.channels, 5));
        bank->loadCascade (&fromView);
        // Must be set before startRamp, which takes its duration from here.
        bank->rampLength = tc.length;

        Channels input;
        for (int ch = 0; ch < tc.channels; ++ch)
            input.push_back (noise (signalLength, 60 + (unsigned) ch));

        // Reference: one warm-up pass with the old set, then the ramp as the owner starts it.
        const Channels warm { noise (200, 7) };
        // Every channel is warmed with the same 200 samples, so the reference can repeat one
        // warm-up for each of them.
        Channels warmIn;
        for (int ch = 0; ch < tc.channels; ++ch)
            warmIn.push_back (warm[0]);
        // Leaves the bank with live state, so the test also shows that starting a ramp carries the
        // state on instead of clearing it.
        runBank (*bank, warmIn, {});

        // The reference needs room for the larger set. Going from 2 to 4 sections gives 8 entries
        // per array; entries 4 to 7 of the starting set stay zero, and a section with zero
        // coefficients hands its input through.
        const int n = std::max (tc.fromSections, tc.toSections);
        std::vector<double> cb (2 * n, 0.0), ca (2 * n, 0.0), tb = cb, ta = ca;
        std::copy (from.b.begin(), from.b.end(), cb.begin());
        std::copy (from.a.begin(), from.a.end(), ca.begin());
        std::copy (to.b.begin(), to.b.end(), tb.begin());
        std::copy (to.a.begin(), to.a.end(), ta.begin());
        // The step is a float reciprocal widened to double. 1/512 is exact, but 1/300 is not, so
        // the summed steps can miss the target slightly.
        const double h = (double) (1.0f / (float) tc.length);

        Channels expected = input;
        for (auto& x : expected)
        {
            RefCascade ref (n);
            // The warm-up uses the old section count, so sections that join with the ramp start
            // with zero state.
            for (float w : warm[0])
                ref.run (from.b, from.a, from.gain, tc.fromSections, w);
            // The working set moves, while cb and ca keep the start values from which the constant
            // step is worked out.
            std::vector<double> b = cb, a = ca;
            double g = from.gain;
            for (size_t i = 0; i < x.size(); ++i)
            {
                const bool ramping = (int64_t) i < tc.length;
                // The first sample after the ramp takes the target values themselves, which
                // removes the error left by the summed steps. With length 97, samples 0 to 96 ramp
                // and sample 97 uses the new set.
                if ((int64_t) i == tc.length)
                {
                    b = tb;
                    a = ta;
                    g = to.gain;
                }
                // The new section count holds from the first ramp sample on. From 4 to 1, the last
                // three sections drop out at once rather than fading.
                x[i] = ref.run (b, a, g, tc.toSections, x[i]);
                // The step follows the sample, so sample 0 still runs on the old coefficients and
                // sample i on the start plus i steps.
                if (ramping)
                {
                    for (int k = 0; k < 2 * n; ++k)
                    {
                        b[k] += (tb[k] - cb[k]) * h;
                        a[k] += (ta[k] - ca[k]) * h;
                    }
                    g += (to.gain - from.gain) * h;
                }
            }
        }

        bank->startRamp (&toView);
        EXPECT_EQ (bank->rampRemaining, tc.length);
        const Channels out = runBank (*bank, input, tc.splits);
        // Ten times the steady test's tolerance, as roundings of the coefficients add up over the
        // ramp.
        expectNear (out, expected, 2e-5f);

        EXPECT_EQ (bank->rampRemaining, 0);
        // Exact on purpose: after the ramp the bank must hold the target itself, not a value close
        // to it.
        EXPECT_EQ (bank->gain, to.gain);
        for (int k = 0; k < tc.toSections; ++k)
        {
            // The bank stores four values per section in the order a2, b2, a1, b1. For section 1,
            // coeffs[4] is to.a[3] and coeffs[7] is to.b[2].
            EXPECT_EQ (bank->coeffs[4 * k], to.a[2 * k + 1]);
            EXPECT_EQ (bank->coeffs[4 * k + 1], to.b[2 * k + 1]);
            EXPECT_EQ (bank->coeffs[4 * k + 2], to.a[2 * k]);
            EXPECT_EQ (bank->coeffs[4 * k + 3], to.b[2 * k]);
        }
    }
}

TEST (BiquadBank, ChannelsShareOneRampTrajectory)
{
    std::mt19937 rng (34);
    const TestCascade from = randomCascade (5, rng), to = randomCascade (5, rng);
    const BiquadCascade fromView = from.view(), toView = to.view();
    BankPtr bank (BiquadBank::create (2, 5));
    bank->loadCascade (&fromView);
    bank->rampLength = 700;
    bank->startRamp (&toView);

    // Both channels get the same noise, so any difference in the output would mean that they saw
    // different coefficients at some sample.
    const Floats x = noise (1000, 8);
    const Channels out = runBank (*bank, { x, x }, { 1, 7, 64, 333 });
    EXPECT_EQ (out[0], out[1]);
}

TEST (BiquadBank, FreshBankIsSilentAndLoadingClearsState)
{
    BankPtr bank (BiquadBank::create (2, 3));
    ASSERT_NE (bank, nullptr);
    // A bank that has loaded nothing has gain 0, which is what makes it silent, and its active
    // count starts at the capacity.
    EXPECT_EQ (bank->gain, 0.0);
    EXPECT_EQ (bank->maxSections, 3);
    EXPECT_EQ (bank->activeSections, 3);

    const Channels input { noise (300, 1), noise (300, 2) };
    for (const auto& ch : runBank (*bank, input, { 1, 7 }))
        EXPECT_EQ (maxAbs (ch), 0.0f);

    // A cascade with more sections than the bank holds is cut to its capacity.
    const BiquadCascade* tenth = getBwFilterTables()[8].table->lowPass[100];
    bank->loadCascade (tenth);
    EXPECT_EQ (bank->activeSections, 3);
    // The cut drops sections only; the gain is still that of the whole cascade.
    EXPECT_EQ (bank->gain, tenth->gain);

    // Fills the state first, since the clearing check further down would prove nothing on a bank
    // already at rest.
    runBank (*bank, input, {});
    bool anyState = false;
    // Two state values per section, so three sections use six.
    for (int k = 0; k < 6; ++k)
        anyState = anyState || bank->state[0][k] != 0.0;
    EXPECT_TRUE (anyState);

    bank->loadCascade (getIdentityCascade());
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (bank->state[ch][k], 0.0);

    // The identity cascade passes the signal unchanged.
    const Channels out = runBank (*bank, input, { 5 });
    EXPECT_EQ (out, input);

    // A count above the capacity is limited to it, here 9 to 3.
    bank->setActiveSections (9);
    EXPECT_EQ (bank->activeSections, 3);
}

TEST (BiquadBank, EmptyBlockAndPacking)
{
    const double b[] = { 1.0, 2.0, 3.0, 4.0 };
    const double a[] = { -0.5, 0.25, 0.1, 0.2 };
    double packed[8] = {};
    packBiquadCoeffs (2, packed, b, a);
    // Section by section as a2, b2, a1, b1: the first four come from a[1], b[1], a[0], b[0], the
    // next four from a[3], b[3], a[2], b[2].
    const double expected[8] = { 0.25, 2.0, -0.5, 1.0, 0.2, 4.0, 0.1, 3.0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (packed[i], expected[i]) << i;

    BankPtr bank (BiquadBank::create (1, 2));
    // setCoeffs has no count argument, so the number of sections is set before it.
    bank->activeSections = 2;
    bank->setCoeffs (b, a, 0.5);
    bank->state[0][1] = 0.125;
    bank->rampLength = 10;
    // This form names the target directly: one section and gain 1.0, while the current gain is
    // still 0.5.
    bank->startRamp (1, b, a, 1.0);
    // y holds a marker that a stray write would replace.
    float x = 1.0f, y = 7.0f;
    float* in[] = { &x };
    float* out[] = { &y };
    // An empty block must leave the output, the ramp position, the gain and the state as they
    // were; a ramp stepped once too often would show in the checks below.
    bank->process (in, out, 0);
    EXPECT_EQ (y, 7.0f);
    EXPECT_EQ (bank->rampRemaining, 10);
    EXPECT_EQ (bank->gain, 0.5);
    EXPECT_EQ (bank->state[0][1], 0.125);
}

TEST (BiquadBank, InitAndFreeArraysOnACallerRecord)
{
    // The record lives on the stack, so only its arrays are allocated: init pairs with freeArrays
    // here, not create with destroy.
    BiquadBank bank;
    // Both requests are out of range: 12 channels are cut to maxChannels and 0 sections are raised
    // to 1.
    ASSERT_TRUE (BiquadBank::init (&bank, 12, 0));
    EXPECT_EQ (bank.channels, BiquadBank::maxChannels);
    EXPECT_EQ (bank.maxSections, 1);
    EXPECT_NE (bank.state[7], nullptr);
    BiquadBank::freeArrays (&bank);
    // The pointers are nulled after freeing, so the record does not keep dangling arrays.
    EXPECT_EQ (bank.coeffs, nullptr);
    EXPECT_EQ (bank.state[0], nullptr);
    // Null is accepted by both calls, which then have nothing to release.
    BiquadBank::freeArrays (nullptr);
    BiquadBank::destroy (nullptr);
}
} // namespace

namespace
{
TEST (BiquadBank, CopyCoeffsTakesTheSetUpToItsRoomAndStartsFromRest)
{
    // A copy filters like its source from a fresh start: the same impulse response, whatever
    // the copy carried before; a source with more sections than the copy holds is cut.
    std::mt19937 rng (5);
    const TestCascade c = randomCascade (2, rng);
    const BiquadCascade view = c.view();
    BankPtr source (BiquadBank::create (2, 2)), copy (BiquadBank::create (2, 2)), small (BiquadBank::create (1, 1));
    source->loadCascade (&view);
    // Gives the copy a past: samples already run, then a state value set by hand and a ramp under
    // way. copyCoeffs has to wipe all of this, or the responses below would differ.
    runBank (*copy, { noise (50, 3), noise (50, 4) }, {});
    copy->state[1][3] = 0.5;
    copy->rampLength = 8;
    copy->startRamp (&view);

    copy->copyCoeffs (*source);
    EXPECT_EQ (copy->rampRemaining, 0);
    EXPECT_EQ (copy->activeSections, 2);
    const Channels impulses { impulse (400), impulse (400) };
    // The source has processed nothing since it was loaded, so both banks start from rest and can
    // be compared exactly.
    EXPECT_EQ (runBank (*copy, impulses, {}), runBank (*source, impulses, {}));

    // The target has one channel and one section against two of each in the source. It keeps the
    // first section's four values and the full gain.
    small->copyCoeffs (*source);
    EXPECT_EQ (small->activeSections, 1);
    EXPECT_EQ (small->gain, source->gain);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (small->coeffs[i], source->coeffs[i]);
}
} // namespace

namespace
{
TEST (BiquadBank, ProcessPairEqualsTwoProcessCalls)
{
    // Two banks over one input give bit for bit what each gives alone, for every pairing of
    // one and two sections, mono and stereo, in odd splits; a bank with more sections takes
    // the separate path and still agrees.
    std::mt19937 rng (11);
    for (int channels : { 1, 2 })
        for (int sa : { 1, 2, 3 })
            for (int sb : { 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << channels << " channels, " << sa << " + " << sb << " sections");
                const TestCascade ca = randomCascade (sa, rng), cb = randomCascade (sb, rng);
                const BiquadCascade va = ca.view(), vb = cb.view();
                BankPtr a (BiquadBank::create (channels, 3)), b (BiquadBank::create (channels, 3));
                // The second pair carries the same filters but separate state, so the single runs
                // cannot affect the paired ones.
                BankPtr a2 (BiquadBank::create (channels, 3)), b2 (BiquadBank::create (channels, 3));
                for (BiquadBank* bank : { a.get(), a2.get() })
                    bank->loadCascade (&va);
                for (BiquadBank* bank : { b.get(), b2.get() })
                    bank->loadCascade (&vb);

                Channels input;
                for (int c = 0; c < channels; ++c)
                    input.push_back (noise (1000, (unsigned) (20 + c)));
                // These splits differ from the paired run's, so the comparison also rests on the
                // output not depending on block sizes.
                const Channels expectedA = runBank (*a2, input, { 7, 100, 1 });
                const Channels expectedB = runBank (*b2, input, { 7, 100, 1 });

                Channels outA (input.size(), Floats (1000)), outB (input.size(), Floats (1000));
                size_t pos = 0;
                // The sizes add up to the 1000 samples of the buffers, with an empty block in
                // between.
                for (size_t n : { 7, 100, 1, 0, 892 })
                {
                    std::vector<float*> in, oa, ob;
                    for (int c = 0; c < channels; ++c)
                    {
                        in.push_back (input[(size_t) c].data() + pos);
                        oa.push_back (outA[(size_t) c].data() + pos);
                        ob.push_back (outB[(size_t) c].data() + pos);
                    }
                    BiquadBank::processPair (*a, *b, in.data(), oa.data(), ob.data(), n);
                    pos += n;
                }
                EXPECT_EQ (outA, expectedA);
                EXPECT_EQ (outB, expectedB);
            }
}
} // namespace

namespace
{
TEST (BiquadBank, ProcessJobsRunsInListOrderSideBySide)
{
    // Four jobs: bank 0 on buffer X in place, bank 1 from X into Y (reading what bank 0 wrote
    // in the same sample), banks 2 and 3 in place on Z one after the other. The result is bit
    // for bit that of process calls in list order; five jobs, too many to run together, agree too.
    std::mt19937 rng (12);
    for (int channels : { 1, 2 })
    {
        std::vector<TestCascade> cascades;
        std::vector<BankPtr> banks, reference;
        for (int j = 0; j < 5; ++j)
        {
            // Section counts alternate 1, 2, 1, 2, 1, so the job list mixes both sizes.
            cascades.push_back (randomCascade (1 + j % 2, rng));
            // The view points into the newest cascade and is used before the next push_back can
            // move the elements.
            const BiquadCascade view = cascades.back().view();
            banks.emplace_back (BiquadBank::create (channels, 2));
            reference.emplace_back (BiquadBank::create (channels, 2));
            banks.back()->loadCascade (&view);
            reference.back()->loadCascade (&view);
        }
        auto buffers = [&] (unsigned seed) {
            Channels c;
            for (int ch = 0; ch < channels; ++ch)
                c.push_back (noise (700, seed + (unsigned) ch));
            return c;
        };
        // Pointers to one position in each channel; they hold only as long as the buffers are not
        // resized.
        auto pointers = [] (Channels& c, size_t pos) {
            std::vector<float*> p;
            for (auto& ch : c)
                p.push_back (ch.data() + pos);
            return p;
        };
        // The banks are not reloaded between the two counts. State from the four-job run carries
        // into the five-job run, in step with the reference banks, so skipping a call on one side
        // would break the second round.
        for (int count : { 4, 5 })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, " << count << " jobs");
            Channels x = buffers (1), y (channels, Floats (700)), z = buffers (9);
            // Copied before any processing, because the jobs overwrite their input buffers.
            Channels rx = x, ry = y, rz = z;
            size_t pos = 0;
            // The blocks sum to the buffer length of 700, one of them empty.
            for (size_t n : { 100, 1, 0, 333, 266 })
            {
                auto px = pointers (x, pos), py = pointers (y, pos), pz = pointers (z, pos);
                // The order is part of the result: job 1 reads X after job 0 has changed it, job 3
                // works on what job 2 left in Z, and job 4 takes Y from job 1. The list has five
                // entries, and count decides how many run.
                const BiquadBank::Job jobs[5] = { { banks[0].get(), px.data(), px.data() },
                                                  { banks[1].get(), px.data(), py.data() },
                                                  { banks[2].get(), pz.data(), pz.data() },
                                                  { banks[3].get(), pz.data(), pz.data() },
                                                  { banks[4].get(), py.data(), py.data() } };
                BiquadBank::processJobs (jobs, count, n);
                auto qx = pointers (rx, pos), qy = pointers (ry, pos), qz = pointers (rz, pos);
                // The reference calls follow the list order, as the separate calls depend on it in
                // the same way.
                reference[0]->process (qx.data(), qx.data(), n);
                reference[1]->process (qx.data(), qy.data(), n);
                reference[2]->process (qz.data(), qz.data(), n);
                reference[3]->process (qz.data(), qz.data(), n);
                if (count == 5)
                    reference[4]->process (qy.data(), qy.data(), n);
                pos += n;
            }
            EXPECT_EQ (x, rx);
            EXPECT_EQ (y, ry);
            EXPECT_EQ (z, rz);
        }
    }
}
} // namespace
// A stereo pair runs its sections (groups of four, then the rest) for both channels at once
// (one vector, the sections pipelined by a sample): bit for bit what a bank over each channel
// alone gives, for one to nine sections.
TEST (BiquadBank, StereoPairEqualsEachChannelAloneBitForBit)
{
    std::mt19937 rng (77);
    for (int sections : { 1, 2, 3, 4, 5, 6, 7, 8, 9 })
    {
        SCOPED_TRACE (testing::Message() << sections << " sections");
        // Draws at most five sections; larger counts reuse them in the loop below.
        const TestCascade c = randomCascade (std::min (sections, 5), rng);
        const BiquadCascade view = c.view();
        BankPtr pair (BiquadBank::create (2, 9)), left (BiquadBank::create (1, 9)), right (BiquadBank::create (1, 9));
        ASSERT_TRUE (pair && left && right);
        // Up to nine sections: the cascade, then its first sections once more.
        std::vector<double> b, a;
        for (int k = 0; k < sections; ++k)
        {
            // Wraps round the drawn sections: for nine sections, k = 5 to 8 repeat sections 0 to
            // 3. Up to five sections nothing repeats.
            const int from = k % view.sections;
            b.insert (b.end(), { view.b[2 * from], view.b[2 * from + 1] });
            a.insert (a.end(), { view.a[2 * from], view.a[2 * from + 1] });
        }
        for (BiquadBank* bank : { pair.get(), left.get(), right.get() })
        {
            // The count goes first, since setCoeffs reads as many sections as are active.
            bank->setActiveSections (sections);
            bank->setCoeffs (b.data(), a.data(), 0.8);
        }
        const Channels input { noise (signalLength, 91), noise (signalLength, 92) };
        // Block sizes of one sample and just below, at and above 64.
        const std::vector<size_t> splits { 1, 63, 64, 65, 300 };
        const Channels both = runBank (*pair, input, splits);
        const Channels l = runBank (*left, { input[0] }, splits);
        const Channels r = runBank (*right, { input[1] }, splits);
        // Compares bytes, which is stricter than comparing floats: 0.0 and -0.0 would count as
        // different.
        ASSERT_EQ (std::memcmp (both[0].data(), l[0].data(), sizeof (float) * signalLength), 0);
        ASSERT_EQ (std::memcmp (both[1].data(), r[0].data(), sizeof (float) * signalLength), 0);
    }
}
