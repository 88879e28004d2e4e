// The interpolating EQ section against a plain per-sample model of its two glides: a small
// change ramps the five coefficients, a large one cross-fades the outputs of the old filter
// and of a new one started from rest. Also: changes without ramp keep the state, changes
// during a glide wait and only the last is taken, bypass, reset, channels, block splits.

#include "EqObjInterp.h"

#include "FilterTestSupport.h"
#include "RefBiquadSection.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace filtertest;

constexpr float rate = 48000.0f;
constexpr uint64_t glideLength = 480;

BiquadDesign request (float freq, float width = 1.0f, float gainDb = 0.0f)
{
    return { rate, freq, width, gainDb, 1.0f };
}

enum class Glide
{
    ramp,
    crossfade
};

/** The section's behaviour written out sample by sample: steady on `from` until `at`, then
    a glide of glideLength samples, then steady on `to` (with the state the glide leaves). */
Floats referenceGlide (const Floats& x, const BiquadCoeffs& from, const BiquadCoeffs& to, size_t at, Glide kind)
{
    Floats y (x.size());
    RefSection a, b;
    const double inv = 1.0 / (double) glideLength;
    const float step = 1.0f / (float) glideLength;
    float p = 0.0f; // accumulated in float, as the kernel does
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (i < at)
            y[i] = a.run (from, x[i]);
        else if (i < at + glideLength)
        {
            const double j = (double) (i - at);
            if (kind == Glide::ramp)
            {
                const double t = (j + 1.0) * inv; // coefficients step before each sample
                const BiquadCoeffs c { from.b0 + t * (to.b0 - from.b0), from.b1 + t * (to.b1 - from.b1),
                                       from.b2 + t * (to.b2 - from.b2), from.a1 + t * (to.a1 - from.a1),
                                       from.a2 + t * (to.a2 - from.a2) };
                y[i] = a.run (c, x[i]);
            }
            else
            {
                const float yo = a.run (from, x[i]);
                const float yn = b.run (to, x[i]);
                y[i] = (1.0f - p) * yo + p * yn;
                p += step;
            }
        }
        else
            y[i] = (kind == Glide::ramp ? a : b).run (to, x[i]);
    }
    return y;
}

/** Runs the section over x in the given block lengths (the last repeated), calling hook
    with the position before each block. */
Floats runSection (EqObjInterp& s, const Floats& x, const std::vector<size_t>& blocks,
                   const std::function<void (size_t)>& hook = nullptr)
{
    Floats y (x.size());
    size_t pos = 0, k = 0;
    while (pos < x.size())
    {
        const size_t n = std::min (blocks[std::min (k++, blocks.size() - 1)], x.size() - pos);
        if (hook)
            hook (pos);
        const float* in[1] = { x.data() + pos };
        float* out[1] = { y.data() + pos };
        s.process (in, out, n);
        pos += n;
    }
    return y;
}

struct Section
{
    EqObjInterp s {};

    Section (int channels, int32_t type, const BiquadDesign& design)
    {
        EXPECT_TRUE (s.init (channels, type));
        s.setTarget (design, type, false);
        s.interpLength = glideLength;
    }
    ~Section() { s.freeStates(); }
};

TEST (EqObjInterp, SmallChangesRampCoefficientsLargeOnesCrossFade)
{
    struct Case
    {
        const char* what;
        int32_t fromType, toType;
        BiquadDesign from, to;
        Glide kind;
    };
    const std::vector<Case> cases = {
        { "1000 to 1900 Hz", EqBandPass, EqBandPass, request (1000.0f), request (1900.0f), Glide::ramp },
        { "1000 to 2100 Hz", EqBandPass, EqBandPass, request (1000.0f), request (2100.0f), Glide::crossfade },
        { "2000 to 1000 Hz (exactly an octave)", EqNotch, EqNotch, request (2000.0f), request (1000.0f), Glide::ramp },
        { "1000 to 400 Hz", EqNotch, EqNotch, request (1000.0f), request (400.0f), Glide::crossfade },
        { "width 1 to 1.4 oct", EqBandPass, EqBandPass, request (1000.0f, 1.0f), request (1000.0f, 1.4f), Glide::ramp },
        { "width 1 to 1.6 oct", EqBandPass, EqBandPass, request (1000.0f, 1.0f), request (1000.0f, 1.6f),
          Glide::crossfade },
        { "gain 0 to 11 dB", EqParametric, EqParametric, request (1000.0f, 1.0f, 0.0f), request (1000.0f, 1.0f, 11.0f),
          Glide::ramp },
        { "gain 0 to 13 dB", EqParametric, EqParametric, request (1000.0f, 1.0f, 0.0f), request (1000.0f, 1.0f, 13.0f),
          Glide::crossfade },
        { "low-pass to high-pass, same corner", Eq2P2ZLowPass, Eq2P2ZHighPass, request (1000.0f), request (1000.0f),
          Glide::crossfade },
        { "band-pass to notch, same centre", EqBandPass, EqNotch, request (1000.0f), request (1000.0f), Glide::crossfade },
    };
    const Floats x = noise (4000, 11);
    const size_t at = 1024;

    for (const auto& tc : cases)
        for (const auto& blocks : { std::vector<size_t> { 256 }, std::vector<size_t> { 1024, 1, 7, 100, 333 } })
        {
            SCOPED_TRACE (testing::Message() << tc.what << ", blocks of " << blocks.back());
            Section sec (1, tc.fromType, tc.from);
            const Floats y = runSection (sec.s, x, blocks, [&] (size_t pos) {
                if (pos == at)
                    sec.s.setTarget (tc.to, tc.toType, true);
            });
            const Floats expected = referenceGlide (x, designBiquad (tc.fromType, tc.from),
                                                    designBiquad (tc.toType, tc.to), at, tc.kind);
            EXPECT_LT (maxDiff (y, expected), 2e-6f);
            EXPECT_EQ (sec.s.currentType, tc.toType);
            EXPECT_EQ (sec.s.remaining, 0u);
        }
}

TEST (EqObjInterp, ChangeWithoutRampOrWithoutLengthAppliesAtOnceAndKeepsTheState)
{
    const Floats x = noise (3000, 12);
    const BiquadCoeffs from = designBiquad (EqBandPass, request (1000.0f));
    const BiquadCoeffs to = designBiquad (EqBandPass, request (3000.0f));
    Floats expected (x.size());
    RefSection ref;
    for (size_t i = 0; i < x.size(); ++i)
        expected[i] = ref.run (i < 1000 ? from : to, x[i]);

    for (bool withRamp : { false, true })
    {
        SCOPED_TRACE (withRamp);
        Section sec (1, EqBandPass, request (1000.0f));
        if (withRamp)
            sec.s.interpLength = 0; // a ramp of no length is a jump
        const Floats y = runSection (sec.s, x, { 200 }, [&] (size_t pos) {
            if (pos == 1000)
                sec.s.setTarget (request (3000.0f), EqBandPass, withRamp);
        });
        EXPECT_LT (maxDiff (y, expected), 1e-6f);
    }
}

TEST (EqObjInterp, RequestsDuringAGlideWaitAndOnlyTheLastIsTaken)
{
    // Glide 1000 -> 1500 Hz from 1024; two more requests arrive during it (1700, then
    // 2800 Hz). The glide ends at 1504, inside the block 1472..1536; the waiting request
    // starts the next glide at the next block, 1536, from 1500 Hz straight to 2800 Hz.
    const Floats x = noise (5000, 13);
    EqObjInterpCascade* cascade = EqObjInterpCascade::create (1, 1);
    ASSERT_NE (cascade, nullptr);
    cascade->setType (EqBandPass, false);
    cascade->setDesign (request (1000.0f), false);
    cascade->setInterpLength (glideLength);

    Floats y (x.size());
    for (size_t pos = 0; pos < x.size(); pos += 64)
    {
        if (pos == 1024)
            cascade->setDesign (request (1500.0f), true);
        if (pos == 1152)
            cascade->setDesign (request (1700.0f), true);
        if (pos == 1216)
            cascade->setDesign (request (2800.0f), true);
        const float* in[1] = { x.data() + pos };
        float* out[1] = { y.data() + pos };
        cascade->process (in, out, std::min<size_t> (64, x.size() - pos));
    }

    const BiquadCoeffs c1000 = designBiquad (EqBandPass, request (1000.0f));
    const BiquadCoeffs c1500 = designBiquad (EqBandPass, request (1500.0f));
    const BiquadCoeffs c2800 = designBiquad (EqBandPass, request (2800.0f));
    const Floats first = referenceGlide (x, c1000, c1500, 1024, Glide::ramp);
    EXPECT_LT (maxDiff (y, first, 0, 1536), 2e-6f);

    // From 1536 on: the state the first glide left, then a ramp 1500 -> 2800 Hz.
    RefSection a;
    const double inv = 1.0 / (double) glideLength;
    Floats expected (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        BiquadCoeffs c = c1000;
        if (i >= 1024 && i < 1024 + glideLength)
        {
            const double t = (double) (i - 1024 + 1) * inv;
            c = { c1000.b0 + t * (c1500.b0 - c1000.b0), c1000.b1 + t * (c1500.b1 - c1000.b1),
                  c1000.b2 + t * (c1500.b2 - c1000.b2), c1000.a1 + t * (c1500.a1 - c1000.a1),
                  c1000.a2 + t * (c1500.a2 - c1000.a2) };
        }
        else if (i >= 1024 + glideLength && i < 1536)
            c = c1500;
        else if (i >= 1536 && i < 1536 + glideLength)
        {
            const double t = (double) (i - 1536 + 1) * inv;
            c = { c1500.b0 + t * (c2800.b0 - c1500.b0), c1500.b1 + t * (c2800.b1 - c1500.b1),
                  c1500.b2 + t * (c2800.b2 - c1500.b2), c1500.a1 + t * (c2800.a1 - c1500.a1),
                  c1500.a2 + t * (c2800.a2 - c1500.a2) };
        }
        else if (i >= 1536 + glideLength)
            c = c2800;
        expected[i] = a.run (c, x[i]);
    }
    EXPECT_LT (maxDiff (y, expected), 2e-6f);
    EXPECT_EQ (cascade->sections[0].currentDesign.freq, 2800.0f);
    EqObjInterpCascade::destroy (cascade);
}

TEST (EqObjInterp, DesignAndTypeTogetherMakeOneGlide)
{
    // Both set while no glide runs: the second request finds the glide set up but not yet
    // processed and folds into it, so one cross-fade goes straight to the new type and design.
    const Floats x = noise (3000, 14);
    EqObjInterpCascade* cascade = EqObjInterpCascade::create (1, 1);
    ASSERT_NE (cascade, nullptr);
    cascade->setType (EqBandPass, false);
    cascade->setDesign (request (1000.0f), false);
    cascade->setInterpLength (glideLength);

    Floats y (x.size());
    for (size_t pos = 0; pos < x.size(); pos += 128)
    {
        if (pos == 1024)
        {
            cascade->setDesign (request (1200.0f), true);
            cascade->setType (EqNotch, true);
        }
        const float* in[1] = { x.data() + pos };
        float* out[1] = { y.data() + pos };
        cascade->process (in, out, std::min<size_t> (128, x.size() - pos));
    }
    const Floats expected = referenceGlide (x, designBiquad (EqBandPass, request (1000.0f)),
                                            designBiquad (EqNotch, request (1200.0f)), 1024, Glide::crossfade);
    EXPECT_LT (maxDiff (y, expected), 2e-6f);
    EqObjInterpCascade::destroy (cascade);
}

TEST (EqObjInterp, BypassCrossFadesToPassThroughAndRampsBack)
{
    const Floats x = noise (5000, 15);
    Section sec (1, EqNotch, request (1000.0f));
    const Floats y = runSection (sec.s, x, { 256 }, [&] (size_t pos) {
        if (pos == 1024)
            sec.s.setBypass (true, true);
        if (pos == 2560)
            sec.s.setBypass (false, true);
    });

    const BiquadCoeffs notch = designBiquad (EqNotch, request (1000.0f));
    const Floats on = referenceGlide (x, notch, biquadPassThrough, 1024, Glide::crossfade);
    EXPECT_LT (maxDiff (y, on, 0, 2560), 2e-6f);
    EXPECT_EQ (maxDiff (y, x, 1024 + glideLength, 2560), 0.0f); // exactly the input once bypassed

    // Switching off: the same type and design, so the coefficients ramp back from
    // pass-through, on the state the pass-through filter built up.
    Floats tail (x.begin() + 2560, x.end());
    RefSection a;
    for (size_t i = 1024 + glideLength - 2; i < 2560; ++i) // pass-through: w equals the input
        a.run (biquadPassThrough, x[i]);
    Floats expected (tail.size());
    const double inv = 1.0 / (double) glideLength;
    for (size_t i = 0; i < tail.size(); ++i)
    {
        const double t = std::min (1.0, (double) (i + 1) * inv);
        const BiquadCoeffs& p = biquadPassThrough;
        const BiquadCoeffs c { p.b0 + t * (notch.b0 - p.b0), p.b1 + t * (notch.b1 - p.b1), p.b2 + t * (notch.b2 - p.b2),
                               p.a1 + t * (notch.a1 - p.a1), p.a2 + t * (notch.a2 - p.a2) };
        expected[i] = a.run (i < glideLength ? c : notch, tail[i]);
    }
    EXPECT_LT (maxDiff (Floats (y.begin() + 2560, y.end()), expected), 2e-6f);
    EXPECT_EQ (sec.s.mode & EqObjInterp::bypassInEffect, 0);
}

TEST (EqObjInterp, TypeChangeUnderASineHasNoClick)
{
    // Low-pass to high-pass at 1 kHz under a 200 Hz sine: the output falls from about 1 to
    // about 0.04. A jump would step by nearly the full amplitude; the cross-fade adds at most
    // 1/480 of it per sample to the sine's own step (2 pi 200 / 48000 = 0.026).
    const Floats x = sine (6000, 200.0, rate);
    Section sec (1, Eq2P2ZLowPass, request (1000.0f));
    const Floats y = runSection (sec.s, x, { 512 }, [&] (size_t pos) {
        if (pos == 2048)
            sec.s.setTarget (request (1000.0f), Eq2P2ZHighPass, true);
    });
    EXPECT_LT (maxStep (y, 1500), 0.0265f + 1.0f / 480.0f);
    EXPECT_GT (maxAbs (y, 1500, 2048), 0.95f);
    EXPECT_LT (maxAbs (y, 4000), 0.06f);
}

TEST (EqObjInterp, CascadeOfThreeHasTheCubedResponse)
{
    // Three band-pass sections at 1000 Hz: unity gain (inverted three times) at the centre,
    // and three times each section's dB elsewhere.
    EqObjInterpCascade* cascade = EqObjInterpCascade::create (1);
    ASSERT_NE (cascade, nullptr);
    EXPECT_EQ (cascade->numSections, 3);
    cascade->setDesign (request (1000.0f, 2.0f), false);
    cascade->setType (EqBandPass, false);

    Floats h = impulse (48000);
    const float* in[1] = { h.data() };
    float* out[1] = { h.data() };
    cascade->process (in, out, h.size());
    const BiquadCoeffs c = designBiquad (EqBandPass, request (1000.0f, 2.0f));
    EXPECT_NEAR (toDb (measuredMagnitude (h, 1000.0, rate)), 0.0, 0.01);
    for (double f : { 100.0, 400.0, 700.0, 2000.0, 5000.0 })
        EXPECT_NEAR (toDb (measuredMagnitude (h, f, rate)), 3.0 * toDb (coeffsMagnitude (c, f, rate)), 0.01) << f;
    EqObjInterpCascade::destroy (cascade);
}

TEST (EqObjInterp, ResetSettlesOnTheLatestRequestWithClearedState)
{
    // A reset in the middle of a glide with a request waiting ends on the waiting design, at
    // rest: the impulse response afterwards is that of a fresh filter of that design.
    EqObjInterpCascade* cascade = EqObjInterpCascade::create (2);
    ASSERT_NE (cascade, nullptr);
    cascade->setType (EqBandPass, false);
    cascade->setDesign (request (1000.0f), false);
    cascade->setInterpLength (glideLength);

    const Floats x = noise (300, 16);
    Floats l = x, r = x;
    float* io[2] = { l.data(), r.data() };
    cascade->process (io, io, 100);
    cascade->setDesign (request (1400.0f), true);
    cascade->process (io, io, 100);
    cascade->setDesign (request (5000.0f), true); // waits: the glide is under way
    cascade->reset();
    EXPECT_FALSE (cascade->isGliding());

    Floats hl = impulse (2000), hr (2000, 0.0f);
    float* h[2] = { hl.data(), hr.data() };
    cascade->process (h, h, hl.size());

    Floats expected = impulse (2000);
    const BiquadCoeffs c = designBiquad (EqBandPass, request (5000.0f));
    for (int k = 0; k < 3; ++k)
    {
        RefSection s;
        for (float& v : expected)
            v = s.run (c, v);
    }
    EXPECT_LT (maxDiff (hl, expected), 1e-6f);
    EXPECT_EQ (maxAbs (hr), 0.0f);
    EqObjInterpCascade::destroy (cascade);
}

TEST (EqObjInterp, ChannelsRunAlikeAndZeroChannelsDoNothing)
{
    // A stereo section equals two mono ones bit for bit, through a glide.
    const Floats left = noise (3000, 17), right = noise (3000, 18);
    auto runChannels = [] (std::vector<Floats> input) {
        Section sec ((int) input.size(), EqBandPass, request (800.0f));
        for (size_t pos = 0; pos < input[0].size(); pos += 100)
        {
            if (pos == 1000)
                sec.s.setTarget (request (3000.0f), EqNotch, true);
            std::vector<float*> io;
            for (auto& ch : input)
                io.push_back (ch.data() + pos);
            sec.s.process (io.data(), io.data(), 100);
        }
        return input;
    };
    const auto stereo = runChannels ({ left, right });
    EXPECT_EQ (stereo[0], runChannels ({ left })[0]);
    EXPECT_EQ (stereo[1], runChannels ({ right })[0]);

    EqObjInterpCascade* none = EqObjInterpCascade::create (0);
    ASSERT_NE (none, nullptr);
    EXPECT_EQ (none->getNumChannels(), 0);
    none->setDesign (request (1000.0f), false);
    none->process (nullptr, nullptr, 256);
    EqObjInterpCascade::destroy (none);
}
} // namespace
