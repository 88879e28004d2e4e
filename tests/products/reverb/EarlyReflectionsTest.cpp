// Early reflections: tap placement, the multi-tap delay against a plain reference, and the
// two-half cross-fade of a pattern or size change.

#include "EarlyReflections.h"
#include "HkTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace hktest;

namespace
{
struct Destroy
{
    void operator() (EarlyReflections* e) const { EarlyReflections::destroy (e); }
};
using ErPtr = std::unique_ptr<EarlyReflections, Destroy>;

ErPtr make (float rate, int pattern, float size = 1.0f, float maxSeconds = 0.5f)
{
    ErPtr er (EarlyReflections::create (rate, maxSeconds));
    er->loadPattern (reflectionPatterns[pattern]);
    er->setSizeNow (size);
    return er;
}

/** Runs the early reflections in blocks of the given sizes (cycled). */
Stereo runEr (EarlyReflections& er, const Stereo& in, std::vector<size_t> sizes, bool crossfade = false,
              size_t changeAt = (size_t) -1, const ReflectionPattern* next = nullptr)
{
    Stereo out (in.size());
    size_t pos = 0, k = 0;
    while (pos < in.size())
    {
        if (pos == changeAt && next != nullptr)
            er.setPattern (*next);
        size_t n = std::min (sizes[k++ % sizes.size()], in.size() - pos);
        if (pos < changeAt && pos + n > changeAt)
            n = changeAt - pos;
        const float* i2[2] { in.l.data() + pos, in.r.data() + pos };
        float* o2[2] { out.l.data() + pos, out.r.data() + pos };
        if (crossfade)
            er.processCrossfade (i2, o2, (int64_t) n);
        else
            er.process (i2, o2, (int64_t) n);
        pos += n;
    }
    return out;
}

/** The plain multi-tap delay: y[i] = sum of g x[i - d] over the pattern's taps at this size. */
Floats reference (const Floats& x, const ReflectionChannel& ch, float rate, float size)
{
    Floats y (x.size(), 0.0f);
    for (int k = 0; k < ch.count; ++k)
    {
        const auto d = (size_t) ((double) (ch.times[k] * rate * size) + 0.5);
        for (size_t i = d; i < x.size(); ++i)
            y[i] += ch.gains[k] * x[i - d];
    }
    return y;
}

TEST (EarlyReflectionsTest, TapsLandOnTheScaledTimes)
{
    struct Case
    {
        float rate;
        int pattern;
        float size;
        int channel, tap;
        int32_t delay;
        float gain;
    };
    const std::vector<Case> cases {
        { 48000.0f, 11, 1.0f, 0, 0, 7200, 1.0f },     // "Echo": 0.15 s
        { 48000.0f, 11, 1.5f, 1, 0, 10800, 1.0f },
        { 44100.0f, 12, 1.5f, 0, 2, 19845, 0.177f },  // "Ping-pong" last left tap, below 22050
        { 44100.0f, 1, 1.0f, 0, 0, 627, 0.218506f },   // "Hall1" first left tap
        { 48000.0f, 0, 0.5f, 0, 0, 0, 1.0f },          // "Anechoic" at any size
    };
    for (const Case& c : cases)
    {
        ErPtr er = make (c.rate, c.pattern, c.size);
        EXPECT_EQ (er->tapDelays[c.channel][c.tap], c.delay) << c.pattern << " " << c.size;
        EXPECT_EQ (er->tapGains[c.channel][c.tap], c.gain) << c.pattern << " " << c.size;
    }

    // A tap that reaches the end of the line is muted rather than wrapped: 0.15 s x 1.5 of a
    // 0.2 s line.
    ErPtr shortLine = make (48000.0f, 11, 1.5f, 0.2f);
    EXPECT_EQ (shortLine->maxDelay, 9600);
    EXPECT_EQ (shortLine->tapDelays[0][0], 9599);
    EXPECT_EQ (shortLine->tapGains[0][0], 0.0f);
}

TEST (EarlyReflectionsTest, MultiTapDelayMatchesThePlainSum)
{
    const float rate = 48000.0f;
    const Stereo in = noise (20000, 0.5f, 11);
    // Short blocks take the block-wise path, one long block the sample-by-sample one.
    for (std::vector<size_t> sizes : { std::vector<size_t> { 256, 17, 1, 100 }, std::vector<size_t> { 20000 } })
        for (int pattern : { 0, 2, 4, 12 })
        {
            ErPtr er = make (rate, pattern, 1.2f);
            const Stereo out = runEr (*er, in, sizes);
            const Floats refL = reference (in.l, reflectionPatterns[pattern].channels[0], rate, 1.2f);
            const Floats refR = reference (in.r, reflectionPatterns[pattern].channels[1], rate, 1.2f);
            for (size_t i = 0; i < in.size(); ++i)
            {
                ASSERT_NEAR (out.l[i], refL[i], 1e-5f) << pattern << " " << i;
                ASSERT_NEAR (out.r[i], refR[i], 1e-5f) << pattern << " " << i;
            }
        }

    // "Anechoic" passes the input sample for sample.
    ErPtr anechoic = make (rate, 0, 1.5f);
    const Stereo out = runEr (*anechoic, in, { 64 });
    EXPECT_EQ (out.l, in.l);
    EXPECT_EQ (out.r, in.r);
}

TEST (EarlyReflectionsTest, PatternChangeFadesToThePlainInputThenToTheNewPattern)
{
    const float rate = 48000.0f;
    const int64_t c = 192;
    ErPtr er = make (rate, 2);
    er->setCrossfadeLength (c);
    const Stereo in = noise (30000, 0.5f, 5);
    const size_t at = 10000;
    const Stereo out = runEr (*er, in, { 256 }, true, at, &reflectionPatterns[6]);

    const Floats oldRef = reference (in.l, reflectionPatterns[2].channels[0], rate, 1.0f);
    const Floats newRef = reference (in.l, reflectionPatterns[6].channels[0], rate, 1.0f);
    for (size_t i = 0; i < at; ++i)
        ASSERT_NEAR (out.l[i], oldRef[i], 1e-5f) << i;
    // First half: old reflections fall, the plain input rises; at its end the plain input.
    EXPECT_NEAR (out.l[at + (size_t) c - 1], in.l[at + (size_t) c - 1], 0.02f);
    EXPECT_NEAR (out.l[at + (size_t) c], in.l[at + (size_t) c], 0.02f);
    // Second half ends on the new pattern, which holds from then on.
    for (size_t i = at + 2 * (size_t) c; i < in.size(); ++i)
        ASSERT_NEAR (out.l[i], newRef[i], 1e-5f) << i;
    // In between it is a linear blend of the two ends of each half.
    for (int64_t k = 1; k < c - 1; ++k)
    {
        const size_t i = at + (size_t) k;
        const float t = (float) k / (float) c;
        EXPECT_NEAR (out.l[i], (1.0f - t) * oldRef[i] + t * in.l[i], 0.01f) << k;
        const size_t j = at + (size_t) (c + k);
        EXPECT_NEAR (out.l[j], (1.0f - t) * in.l[j] + t * newRef[j], 0.01f) << k;
    }
}

TEST (EarlyReflectionsTest, ChangeDuringACrossfadeWaitsForItsEnd)
{
    const float rate = 48000.0f;
    const int64_t c = 192;
    ErPtr er = make (rate, 2);
    er->setCrossfadeLength (c);
    Stereo in = noise (2000, 0.5f);
    Stereo out (in.size());
    auto step = [&] (size_t from, size_t n) {
        const float* i2[2] { in.l.data() + from, in.r.data() + from };
        float* o2[2] { out.l.data() + from, out.r.data() + from };
        er->processCrossfade (i2, o2, (int64_t) n);
    };
    er->setPattern (reflectionPatterns[6]);
    step (0, 100);
    EXPECT_EQ (er->phase, 1);
    er->setPattern (reflectionPatterns[11]); // during the first cross-fade
    step (100, 2 * (size_t) c - 100);
    EXPECT_EQ (er->phase, 0) << "the first cross-fade runs to its end";
    EXPECT_EQ (er->current.channels[0].count, reflectionPatterns[6].channels[0].count);
    step (2 * (size_t) c, 10);
    EXPECT_EQ (er->phase, 1) << "the waiting change starts its own cross-fade at the next call";
    EXPECT_EQ (er->current.channels[0].times[0], 0.15f);

    // Without a cross-fade length a change applies at the next sample.
    ErPtr plain = make (rate, 2);
    plain->setCrossfadeLength (0);
    plain->setPattern (reflectionPatterns[11]);
    EXPECT_EQ (plain->tapDelays[0][0], 7200);
}
} // namespace
