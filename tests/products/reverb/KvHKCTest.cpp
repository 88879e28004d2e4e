// The reverb's container: which contexts it takes, the parameter mapping and texts, the mono
// input fed to both graph inputs, the tempo hand-over, and the editor reads.

#include "DynVFx.h"
#include "FxUIParam.h"
#include "HkFx.h"
#include "HkLateFx.h"
#include "HkParamTable.h"
#include "HkTestSupport.h"
#include "KvHKC.h"
#include "MultiChannelDelay.h"
#include "ReflectionPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace hktest;

namespace
{
// Builds a container with a live effect for the other tests. The context is allocated with new
// because a successful createEffect takes it over, so nothing here deletes it. EXPECT_TRUE is used
// since the ASSERT macros return void and cannot stand in a function that returns a value.
std::unique_ptr<KvHKC> makeContainer (float rate = 48000.0f, int numIn = 2)
{
    auto c = std::make_unique<KvHKC>();
    auto* ctx = new KvfxContext();
    ctx->sampleRate = rate;
    ctx->numIn = numIn;
    ctx->numOut = 2;
    EXPECT_TRUE (c->createEffect (ctx));
    return c;
}

// Takes a plain value, not a normalized one. The text is written into a local buffer of the size
// the descriptor asks for and copied into the returned string before that buffer goes away.
std::string text (KvHKC& c, int index, float plain)
{
    char buffer[FxUIParam::textSize];
    c.getParam (index)->getValueTextWithUnit (plain, buffer);
    return buffer;
}

TEST (KvHKCTest, ContextsItTakesAndRefuses)
{
    struct Case
    {
        float rate;
        int in, out;
        bool ok;
    };
    // One or two inputs, exactly two outputs and rates up to and including 192000 are accepted.
    // NaN has its own case because every ordered comparison with it is false, so a test for "rate
    // above the limit" alone would let it through.
    const std::vector<Case> cases {
        { 48000.0f, 2, 2, true },   { 44100.0f, 1, 2, true },   { 192000.0f, 2, 2, true },
        { 192001.0f, 2, 2, false }, { 48000.0f, 2, 1, false },  { 48000.0f, 3, 2, false },
        { 48000.0f, 0, 2, false },  { std::numeric_limits<float>::quiet_NaN(), 2, 2, false },
    };
    for (const Case& k : cases)
    {
        KvHKC c;
        KvfxContext ctx;
        ctx.sampleRate = k.rate;
        ctx.numIn = k.in;
        ctx.numOut = k.out;
        EXPECT_EQ (c.isContextSupported (&ctx), k.ok) << k.rate << " " << k.in << " " << k.out;
        // A heap copy, since ownership depends on the result: on success the container keeps the
        // context, on refusal it stays with the caller and is deleted below. The stack context
        // serves only the query.
        auto* owned = new KvfxContext (ctx);
        EXPECT_EQ (c.createEffect (owned), k.ok);
        if (! k.ok)
        {
            EXPECT_EQ (c.getEffect(), nullptr);
            delete owned;
        }
    }
}

TEST (KvHKCTest, DescriptorsBindTheRecordsOfTheTable)
{
    auto c = makeContainer();
    HkFx* g = c->getGraph();
    ASSERT_NE (g, nullptr);
    for (int i = 0; i < HkParams::numParams; ++i)
    {
        const FxUIParam* d = c->getParam (i);
        // Stops the test here, because the name comparison below reads through this pointer.
        ASSERT_NE (d->fxParam, nullptr) << i;
        EXPECT_STREQ (d->getName(), HkParams::row (i).name);
        EXPECT_STREQ (d->fxParam->name, HkParams::row (i).dspName) << i;
    }
    // Addresses are compared, not names: records in different objects can share a name, as the two
    // diffusion records do, and a name check would pass with the wrong one bound.
    EXPECT_EQ (c->getParam (HkParams::lateAlg)->fxParam, &g->getLateFx()->type);
    EXPECT_EQ (c->getParam (HkParams::duckEnable)->fxParam, &g->getDucker()->enable);
    EXPECT_EQ (c->getParam (HkParams::diffusion)->fxParam, &g->diffusion) << "the chain's, not the late reverb's";
    // Record ranges come along: Env Thresh -72 .. 0, record default -36.
    EXPECT_EQ (c->getParam (HkParams::envThresh)->getMin(), -72.0f);
    EXPECT_EQ (c->getParam (HkParams::envThresh)->getDefault(), -36.0f);
}

TEST (KvHKCTest, LateDecayPutsTwoAndAHalfSecondsAtTheMiddle)
{
    auto c = makeContainer();
    FxUIParam* d = c->getParam (HkParams::lateDecay);
    // The mapping is strongly skewed: a linear one from 0.5 to 60 would give 30.25 at the middle,
    // a logarithmic one about 5.48.
    EXPECT_NEAR (d->fromNormalized (0.5f), 2.5f, 1e-3f);
    EXPECT_NEAR (d->fromNormalized (0.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (d->fromNormalized (1.0f), 60.0f, 1e-3f);
    EXPECT_NEAR (d->toNormalized (2.5f), 0.5f, 1e-4f);
}

TEST (KvHKCTest, ValueTexts)
{
    auto c = makeContainer();
    using namespace HkParams;
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Width is shown relative to plain stereo at 0.5, so 0.25 reads as 50%, while 0, 0.5 and 1
    // have words of their own. Frequencies keep three significant digits and change to kHz: 12345
    // gives 12.3 kHz, 2000 gives 2.00 kHz.
    const std::vector<Case> cases {
        { reflSize, 1.0f, "x1.00" },      { reflSize, 0.5f, "x0.50" },   { width, 0.5f, "stereo" },
        { width, 1.0f, "max" },           { width, 0.0f, "mono" },       { width, 0.25f, "50%" },
        { reflType, 2.0f, "Hall2" },      { reflType, 12.0f, "Ping-pong" }, { lateAlg, 1.0f, "Plate" },
        { envSync, 3.0f, "1/4 note" },    { envSync, 0.0f, "Time" },     { edHiFreq, 12345.0f, "12.3 kHz" },
        { edLoFreq, 200.0f, "200 Hz" },   { ldHiFreq, 2000.0f, "2.00 kHz" }, { modRate, 1.0f, "1.00 Hz" },
        { modRate, 10.0f, "10.0 Hz" },      { lateDecay, 2.5f, "2.5 sec" }, { wetMix, 0.5f, "50 %" },
        { duckRatio, 2.0f, "2.0:1" },     { bypass, 1.0f, "On" },        { outputGain, -3.0f, "-3.0 dB" },
        { envAttack, 100.0f, "100 ms" },
    };
    for (const Case& k : cases)
        EXPECT_EQ (text (*c, k.index, k.value), k.text) << k.index;
    // The way back from text to value: a lower-case pattern name must give its exact list index.
    EXPECT_NEAR (c->getParam (reflType)->textToValue ("cathedral"), 3.0f, 0.0f);
}

TEST (KvHKCTest, MonoInputFeedsBothChannelsOfTheGraph)
{
    auto mono = makeContainer (48000.0f, 1);
    auto stereo = makeContainer (48000.0f, 2);
    const Stereo in = noise (8192, 0.5f);
    Stereo a (in.size()), b (in.size());
    // 8192 is 16 blocks of 512, so the fixed-length copies never run past the end.
    for (size_t pos = 0; pos < in.size(); pos += 512)
    {
        // Mono: the host buffer's first channel is input and left output at once.
        std::copy (in.l.begin() + (long) pos, in.l.begin() + (long) pos + 512, a.l.begin() + (long) pos);
        float* monoIn[1] { a.l.data() + pos };
        float* monoOut[2] { a.l.data() + pos, a.r.data() + pos };
        mono->process (monoIn, monoOut, 512);

        // The stereo container gets the same signal twice in buffers apart from its outputs, as
        // the reference for the mono case that works in place.
        std::vector<float> l (in.l.begin() + (long) pos, in.l.begin() + (long) pos + 512), r = l;
        float* stIn[2] { l.data(), r.data() };
        float* stOut[2] { b.l.data() + pos, b.r.data() + pos };
        stereo->process (stIn, stOut, 512);
    }
    // Exact equality holds only if the mono input is read before the left output overwrites it.
    EXPECT_EQ (a.l, b.l);
    EXPECT_EQ (a.r, b.r);
}

TEST (KvHKCTest, TempoReachesTheGraphOnlyWhenItChanges)
{
    auto c = makeContainer();
    HkFx* g = c->getGraph();
    KvfxPlayPosition pos;
    pos.tempo = 120.0;
    c->setPlayPosition (pos);
    EXPECT_TRUE (g->isTempoChanged()) << "the first tempo other than 0";
    float l[8] {}, r[8] {};
    float* io[2] { l, r };
    // Processing a block consumes the change flag; without this call the next check could not tell
    // an unchanged tempo from a change still waiting.
    c->process (io, io, 8);
    EXPECT_FALSE (g->isTempoChanged());
    c->setPlayPosition (pos);
    EXPECT_FALSE (g->isTempoChanged()) << "unchanged";
    pos.tempo = 97.5;
    c->setPlayPosition (pos);
    EXPECT_TRUE (g->isTempoChanged());
    EXPECT_EQ (g->getTempo(), 97.5);
}

TEST (KvHKCTest, ARebuiltGraphStartsAtTheHostsTempo)
{
    // The host plays 90 BPM; a rate change rebuilds the graph while the tempo stays the same,
    // so only the hand-over at creation can bring it to the new graph.
    auto c = makeContainer (48000.0f);
    KvfxPlayPosition pos;
    pos.tempo = 90.0;
    c->setPlayPosition (pos);
    float l[8] {}, r[8] {};
    float* io[2] { l, r };
    c->process (io, io, 8);

    auto* ctx = new KvfxContext();
    ctx->sampleRate = 96000.0f;
    ctx->numIn = 2;
    ctx->numOut = 2;
    ASSERT_TRUE (c->recreateEffect (ctx));
    // Fetched after the rebuild, as a pointer taken earlier would refer to the old graph.
    HkFx* g = c->getGraph();
    EXPECT_EQ (g->getTempo(), 90.0);
    g->wetDelaySync.setPending (4.0f); // 1/8 note
    c->setPlayPosition (pos);
    c->process (io, io, 8);

    EXPECT_FLOAT_EQ (g->getEnvelope().attackMs, 60000.0f / 90.0f) << "a 1/4 note at 90 BPM";
    // 333.33 ms at 96 kHz is about 32000 samples. The cast truncates, so the order of the float
    // operations matters this close to a whole number.
    EXPECT_EQ (g->getWetDelay()->lines[0]->delay, (uint64_t) (0.5f * 60000.0f / 90.0f * 96000.0f / 1000.0f));
}

TEST (KvHKCTest, EditorReads)
{
    auto c = makeContainer();
    c->getParam (HkParams::reflType)->setValue (4.0f); // "Nightclub": 63 + 56 taps
    c->getParam (HkParams::reflSize)->setValue (1.5f);
    std::vector<float> times (128), gains (128);
    // The reads follow the values set above without a processed block. The arrays hold 128
    // entries, enough for the 119 taps.
    const int n = c->getReflectionTaps (times.data(), gains.data());
    EXPECT_EQ (n, 119);
    // Tap positions are samples at 44.1 kHz whatever the running rate, and size stretches them: 59
    // samples are 1.34 ms, times 1.5 about 2.01 ms.
    EXPECT_NEAR (times[0], 1.5f * 59.0f / 44100.0f, 1e-6f) << "1.34 ms at size 1.5";
    EXPECT_EQ (gains[63], reflectionPatterns[4].channels[1].gains[0]) << "right channel after the left";

    float a = 0, b = 0;
    // No block has run yet, so each meter read reports nothing new, yet the level still changes
    // from 0 to the -144 dB floor.
    EXPECT_FALSE (c->getOutputMeter (a, b));
    EXPECT_FALSE (c->getEnvelopeMeters (a, b));
    EXPECT_FALSE (c->getDuckerMeters (a, b));
    EXPECT_EQ (a, -144.0f);

    float early[5], late[7];
    c->getEarlyDampingParams (early);
    c->getLateDampingParams (late);
    EXPECT_EQ (early[0], 200.0f);
    EXPECT_EQ (late[5], 2.5f);
    EXPECT_EQ (late[6], 1.0f);

    // Flat late damping draws 1 everywhere; the decay-relief response is finite and follows
    // the decay table at the middle band: hall, 2.5 s, loop gain 0.403077 back to 2.5 s.
    const std::vector<HkUnitPoint> points { HkResponse::pointAt (100.0, 48000.0), HkResponse::pointAt (1000.0, 48000.0) };
    // Starts at -1 so that an entry left unwritten fails the check.
    std::vector<float> curve (2, -1.0f);
    c->getLateDecayCurve (curve.data(), points.data(), 2);
    EXPECT_NEAR (curve[0], 1.0f, 1e-4f);
    const float freqs[2] { 100.0f, 1000.0f };
    float levels[2], decays[2];
    c->getLateResponse (freqs, levels, decays, 2);
    EXPECT_TRUE (std::isfinite (levels[0]) && std::isfinite (levels[1]));
    EXPECT_NEAR (decays[1], 2.5f, 1e-3f);
}
} // namespace
