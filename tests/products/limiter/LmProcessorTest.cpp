// The limiter's container and processor in process: contexts, the descriptor table with its
// displays, latency, transport, loudness queries, the raw host state, preferences, legacy
// preset files and a reset that clears a graph full of NaN and infinities.

#include "LmProcessor.h"

#include "FxUIParam.h"
#include "KvLmC.h"
#include "KvProductIdentity.h"
#include "LimiterTestSupport.h"
#include "LmFactoryPresets.h"
#include "LmParams.h"
#include "NoiseShapeTable.h"
#include "ProcessorTestSupport.h"
#include "UpsampledFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// Instantiates the shared helper for this processor, so a plain makeLm() call gives a test its own
// started instance and parameter changes made in one test or loop pass don't reach another.
constexpr auto makeLm = &kvtest::startedProcessor<LmProcessor>;

// Gives the tests access to the container behind the processor's effect pointer, for calls such as
// getLatency and getLoudnessData. The result is a reference into the processor, so use it while
// that processor is alive.
KvLmC& containerOf (LmProcessor& p)
{
    auto* c = dynamic_cast<KvLmC*> (p.getEffect());
    EXPECT_NE (c, nullptr);
    return *c;
}

using kvtest::process;

using LmProcessorTest = kvtest::ProcessorTest<LmProcessor>;
} // namespace

TEST_F (LmProcessorTest, ContextsUpTo192kMonoOrStereo)
{
    struct Case
    {
        int in, out;
        float rate;
        bool ok;
    };
    // The accepted cases have equal input and output counts of one or two. 192000 passes and
    // 192001 fails, and a float holds both numbers exactly, so the pair pins the limit itself as
    // still allowed.
    const std::vector<Case> cases {
        { 2, 2, 48000.0f, true }, { 1, 1, 44100.0f, true }, { 2, 2, 192000.0f, true },
        { 3, 3, 48000.0f, false }, { 2, 2, 192001.0f, false }, { 2, 3, 48000.0f, false }, { 0, 0, 48000.0f, false },
    };
    for (const auto& c : cases)
    {
        KvLmC container;
        // Ownership depends on the result: after a successful createEffect the container has taken
        // the context over, while after a refusal it still belongs to the caller, which deletes it
        // below. Deleting it in both cases would free it twice.
        auto* ctx = new KvfxContext();
        ctx->numIn = c.in;
        ctx->numOut = c.out;
        ctx->sampleRate = c.rate;
        const bool created = container.createEffect (ctx);
        EXPECT_EQ (created, c.ok) << c.in << " in, " << c.out << " out, " << c.rate;
        // A refused context must also leave the container without an effect, so callers can test
        // the pointer as well as the return value.
        EXPECT_EQ (container.getEffect() != nullptr, c.ok);
        if (! created)
            delete ctx;
    }
}

TEST_F (LmProcessorTest, DescriptorTable)
{
    auto p = makeLm();
    struct Row
    {
        const char* name;
        float min, max, def;
        bool integer, log, latency;
        const char* defaultText;
    };
    // Defaults are the "Default" factory preset's values.
    const std::vector<Row> rows {
        { "Bypass", 0, 1, 0, true, false, false, "Off" },
        { "Limiter Enable", 0, 1, 1, true, false, true, "On" },
        { "Threshold", -36, 0, -6, false, false, false, "-6.0 dB" },
        { "Release", 1, 1000, 100, false, true, false, "100 ms" },
        { "Ceiling", -36, -0.01f, -0.1f, false, false, false, "-0.1 dB" },
        { "Dither Enable", 0, 1, 0, true, false, false, "Off" },
        { "Bits", 4, 24, 16, true, false, false, "16" },
        { "Noise Shape", 0, 11, 3, true, false, false, "44.1 kHz Shape2" },
        { "Mute Dither", 0, 1, 0, true, false, false, "Off" },
        { "Auto Release", 0, 1, 1, true, false, false, "On" },
        { "TruePeak Enable", 0, 1, 0, true, false, true, "Off" },
        { "Loud Enable", 0, 1, 1, true, false, false, "On" },
        { "Loud Sync", 0, 1, 1, true, false, false, "On" },
        { "Loud Target", -200, 0, -200, false, false, false, "" },
        { "TruePeak Target", -200, 0, -200, false, false, false, "" },
        { "Input Gain", -30, 30, 0, false, false, false, "0.0 dB" },
        { "Upsample Factor", 0, 3, 0, true, false, true, "Off" },
        { "Integrated Loudness", -72, 0, 0, false, false, false, "0.0 dB" },
        { "Overflow", 0, 1, 0, true, false, false, "Off" },
    };
    // These two are assertions that stop the test, because the loop that follows uses numParams as
    // its bound when it indexes the parameters.
    ASSERT_EQ (p->getParameters().size(), LmParams::numParams);
    ASSERT_EQ (p->getNumPresetParams(), LmParams::numParams);
    for (int i = 0; i < LmParams::numParams; ++i)
    {
        const Row& r = rows[(size_t) i];
        SCOPED_TRACE (r.name);
        FxUIParam* d = p->getEffectParam (i);
        EXPECT_EQ (juce::String (d->getName()), juce::String (r.name));
        EXPECT_EQ (p->getParamName (i), juce::String (r.name));
        EXPECT_FLOAT_EQ (d->getMin(), r.min);
        EXPECT_FLOAT_EQ (d->getMax(), r.max);
        EXPECT_FLOAT_EQ (d->getDefault(), r.def);
        EXPECT_FLOAT_EQ (d->getValue(), r.def) << "the start-up preset is \"Default\"";
        EXPECT_EQ (d->isInteger(), r.integer);
        EXPECT_EQ ((d->flags & FxUIParam::logarithmic) != 0, r.log);
        // The flag is expected on Limiter Enable, TruePeak Enable and Upsample Factor, the same
        // three parameters that the latency test below switches to move the reported delay.
        EXPECT_EQ (d->affectsLatency(), r.latency);
        char text[FxUIParam::textSize];
        d->getCurrentTextWithUnit (text);
        EXPECT_STREQ (text, r.defaultText);
    }
}

TEST_F (LmProcessorTest, DisplaysOfFactorTargetsAndShapes)
{
    auto p = makeLm();
    FxUIParam* factor = p->getEffectParam (LmParams::upsampleFactor);
    // The parameter stores a step from 0 to 3 and displays two to that power: step 3 shows as
    // "8x", while step 0 shows as "Off" instead of "1x".
    const std::vector<std::pair<float, const char*>> factors { { 0, "Off" }, { 1, "2x" }, { 2, "4x" }, { 3, "8x" } };
    char text[FxUIParam::textSize];
    for (const auto& [v, expected] : factors)
    {
        factor->getValueTextWithUnit (v, text);
        EXPECT_STREQ (text, expected);
    }
    factor->getValueText (2.0f, text);
    EXPECT_STREQ (text, "4");
    char unit[FxUIParam::textSize];
    // getUnitText takes no value argument and goes by the parameter's current value, so the value
    // has to be set before the unit is asked for. The formatting calls above take the value as an
    // argument.
    p->setParamValue (LmParams::upsampleFactor, 0.0f);
    factor->getUnitText (unit);
    EXPECT_STREQ (unit, "") << "\"Off\" has no unit";
    p->setParamValue (LmParams::upsampleFactor, 3.0f);
    factor->getUnitText (unit);
    EXPECT_STREQ (unit, "x");
    // Parsing goes back from the displayed factor to the stored step, so "8" gives 3 and not 8,
    // which would lie outside the range.
    EXPECT_EQ (factor->textToValue ("8"), 3.0f);
    EXPECT_EQ (factor->textToValue ("4"), 2.0f);
    EXPECT_EQ (factor->textToValue ("Off"), 0.0f);

    FxUIParam* target = p->getEffectParam (LmParams::loudTarget);
    // The lower end of the range, -200, stands for "no target". It displays as empty text, and
    // empty or blank text parses back to it, so clearing the field removes the target.
    target->getValueTextWithUnit (-200.0f, text);
    EXPECT_STREQ (text, "");
    target->getValueTextWithUnit (-14.0f, text);
    EXPECT_STREQ (text, "-14.0 LUFS");
    EXPECT_EQ (target->textToValue (""), -200.0f);
    EXPECT_EQ (target->textToValue ("  "), -200.0f);
    EXPECT_EQ (target->textToValue ("-16"), -16.0f);
    // The target itself is still at its default of -200 here: the calls above formatted and parsed
    // other values without setting them.
    target->getUnitText (unit);
    EXPECT_STREQ (unit, "") << "no target, no unit";
    p->setParamValue (LmParams::loudTarget, -23.0f);
    target->getUnitText (unit);
    EXPECT_STREQ (unit, "LUFS");
    p->getEffectParam (LmParams::truePeakTarget)->getValueTextWithUnit (-1.0f, text);
    EXPECT_STREQ (text, "-1.0 dBTP");

    FxUIParam* shape = p->getEffectParam (LmParams::noiseShape);
    // A shape's parameter value is its index in noiseShapeTables. Names must be unique there, or
    // the text of a later shape would parse back to an earlier index and break the round trip.
    for (int i = 0; i < numNoiseShapes; ++i)
    {
        shape->getValueText ((float) i, text);
        EXPECT_STREQ (text, noiseShapeTables[i].name);
        EXPECT_EQ (shape->textToValue (noiseShapeTables[i].name), (float) i);
    }
}

TEST_F (LmProcessorTest, LatencyFollowsLimiterFactorAndTruePeak)
{
    struct Case
    {
        double rate;
        int plain, oversampled, truePeak;
    };
    // The plain figure matches 3 ms of samples: 48000 * 0.003 = 144, and 132.3 at 44.1 kHz becomes
    // 132. Oversampling adds 63 (144 + 63 = 207) and true peak adds 69 (144 + 69 = 213), both the
    // same at either rate.
    const std::vector<Case> cases { { 44100.0, 132, 195, 201 }, { 48000.0, 144, 207, 213 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto p = makeLm();
        p->prepareToPlay (c.rate, 512);
        KvLmC& container = containerOf (*p);
        EXPECT_EQ (container.getLatency(), c.plain);
        EXPECT_EQ (p->getLatencySamples(), c.plain);
        for (float factor : { 1.0f, 2.0f, 3.0f })
        {
            p->setParamValue (LmParams::upsampleFactor, factor);
            EXPECT_EQ (container.getLatency(), c.oversampled) << "63 added once, whatever the factor";
            EXPECT_EQ (p->getLatencySamples(), c.oversampled);
        }
        // With the limiter off the delay must fall to 0 even at factor 3, so the 63 samples of
        // oversampling go together with the limiter's own.
        p->setParamValue (LmParams::limiterEnable, 0.0f);
        for (float factor : { 0.0f, 3.0f })
        {
            p->setParamValue (LmParams::upsampleFactor, factor);
            EXPECT_EQ (container.getLatency(), 0);
            EXPECT_EQ (p->getLatencySamples(), 0);
        }
        p->setParamValue (LmParams::limiterEnable, 1.0f);
        // The loop above left the factor at 3. It goes back to Off before true peak is enabled, so
        // that the figure holds the 69 samples of true peak without the 63 of oversampling.
        p->setParamValue (LmParams::upsampleFactor, 0.0f);
        p->setParamValue (LmParams::truePeakEnable, 1.0f);
        EXPECT_EQ (container.getLatency(), c.truePeak);
        EXPECT_EQ (p->getLatencySamples(), c.truePeak);
    }
}

TEST_F (LmProcessorTest, TransportRestartsLoudnessOnALoopWhilePlaying)
{
    auto p = makeLm();
    p->prepareToPlay (48000.0, 256);
    KvLmC& c = containerOf (*p);
    LmFx* graph = c.getGraph();
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    for (int i = 0; i < 4; ++i)
        process (*p, buffer); // no host play head: the processor counts on, playing
    // The count is taken after the four warm-up blocks and compared as a difference, so resets
    // during start-up don't matter.
    const int32_t resets = graph->getResetCount();

    KvfxPlayPosition pos = c.getPlayPosition();
    // The reset flag is cleared so that the position alone has to trigger the restart. Four blocks
    // of 256 samples make 1024 the expected next position, and a samplePos of 0 contradicts it,
    // which reads as a jump.
    pos.isReset = 0;
    pos.isPlaying = 1;
    pos.nextSamplePos = 1024;
    pos.samplePos = 0; // back to the start
    c.setPlayPosition (pos);
    EXPECT_TRUE (graph->isPlaying());
    EXPECT_EQ (graph->getResetCount(), resets + 1);

    process (*p, buffer);
    pos.isPlaying = 0; // the same jump while stopped
    // samplePos is still 0 against an expected 2048, so this is again a jump. With isPlaying at 0
    // the count must stay where the first jump left it.
    pos.nextSamplePos = 2048;
    c.setPlayPosition (pos);
    EXPECT_FALSE (graph->isPlaying());
    EXPECT_EQ (graph->getResetCount(), resets + 1);
}

TEST_F (LmProcessorTest, LoudnessValuesByNameUnderTheLock)
{
    auto p = makeLm();
    p->prepareToPlay (48000.0, 512);
    // With the limiter off and the input gain at its default of 0 dB, the tone reaches the output
    // at its own level, so input and output can be held to the same -20 dB.
    p->setParamValue (LmParams::limiterEnable, 0.0f);
    p->setParamValue (LmParams::loudSync, 0.0f);
    KvLmC& c = containerOf (*p);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int b = 0; b < 200; ++b)
    {
        // The phase runs on from block to block through b * 512 + i. Restarting it with each block
        // would put a step into the tone and disturb the peak reading. The 200 blocks make 102400
        // samples, a little over two seconds at 48 kHz.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.1f * (float) std::sin (2.0 * lmtest::pi * 1000.0 * (b * 512 + i) / 48000.0));
        process (*p, buffer);
    }
    double v = 0.0;
    // The mixed spellings show that the lookup ignores case.
    for (const char* name : { "lufs_IL", "LUFS_IL", "lufs_LRA", "lufs_TP", "lufs_MAX_LM", "Lufs_Max_St" })
        EXPECT_TRUE (c.getLoudnessValue (name, &v)) << name;
    EXPECT_TRUE (c.getNamedValue ("lufs_TP", &v));
    // The tone's amplitude is 0.1, and 20 * log10 (0.1) = -20 dB. This value came through
    // getNamedValue, which must answer for the loudness names too.
    EXPECT_NEAR (v, -20.0, 0.1);
    double untouched = 7.0;
    // An unknown name returns false and leaves the caller's variable as it was. "lufs" is a prefix
    // of the valid names, so a partial match must not be accepted.
    EXPECT_FALSE (c.getLoudnessValue ("lufs", &untouched));
    EXPECT_EQ (untouched, 7.0);

    LoudnessData data;
    EXPECT_TRUE (c.getLoudnessData (data));
    // Under BS.1770 a 1 kHz sine in one channel reads about 3 dB below its peak level, and the
    // same tone in the second channel doubles the power and adds 3 dB back. The integrated value
    // therefore lands near the peak level of -20.
    EXPECT_NEAR (data.integrated, -20.0 + 0.0, 0.2); // a 1 kHz stereo tone at -20 dBFS
    const int32_t resets = data.resetCount;
    c.resetLoudness();
    // Another block runs between the reset request and the reading, so the test does not require
    // the new count to show before processing has gone on.
    process (*p, buffer);
    EXPECT_TRUE (c.getLoudnessData (data));
    EXPECT_EQ (data.resetCount, resets + 1);
    MeterReading r;
    EXPECT_TRUE (c.readInputMeter (r));
    EXPECT_TRUE (c.readOutputMeter (r));
    // Both meter calls fill the same r, so this checks the output meter, which was read last.
    EXPECT_NEAR (r.leftDb, -20.0, 0.05);
    c.readGainReduction (r);
}

TEST_F (LmProcessorTest, RawStateRoundTripsByteForByte)
{
    auto a = makeLm();
    const std::vector<std::pair<int, float>> values {
        { LmParams::threshold, -11.5f }, { LmParams::release, 333.0f }, { LmParams::ceiling, -1.25f }, { LmParams::bits, 20.0f },
        { LmParams::noiseShape, 9.0f }, { LmParams::loudTarget, -14.0f }, { LmParams::upsampleFactor, 2.0f },
        { LmParams::inputGain, 4.5f }, { LmParams::integratedLoudness, -17.5f },
    };
    for (const auto& [index, v] : values)
        a->setParamValue (index, v);
    juce::MemoryBlock first;
    a->getStateInformation (first);
    // The block is bare values with no header: 19 parameters at 4 bytes make 76 bytes. The check
    // stops the test on a mismatch, because the loop below copies from offsets up to that size.
    ASSERT_EQ (first.getSize(), 4u * LmParams::numParams);
    for (int i = 0; i < LmParams::numParams; ++i)
    {
        float stored;
        std::memcpy (&stored, static_cast<const char*> (first.getData()) + 4 * i, 4);
        EXPECT_EQ (stored, a->getParamNormalized (i)) << "one normalised float per parameter, little-endian, " << i;
    }

    // The second processor starts from the default preset, so the values it shows afterwards must
    // have come from the block. Saving it again must give identical bytes, which means repeated
    // saving and loading does not drift.
    auto b = makeLm();
    b->setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    b->getStateInformation (second);
    EXPECT_EQ (first, second);
    // Plain values pass through a normalised float and back, so they are compared with a tolerance
    // that grows with the value: about 0.003 for a release of 333, about 0.0001 for a threshold of
    // -11.5.
    for (const auto& [index, v] : values)
        EXPECT_NEAR (b->getParamValue (index), v, std::abs (v) * 1e-5f + 1e-5f) << index;
}

TEST_F (LmProcessorTest, AnyStateBlockLoadsPaddedAndLimited)
{
    // What a host hands back loads as the raw form reads it: values missing from a short block
    // (a state of an earlier version) and values that are no number take plain 0.0 limited to
    // each range; values outside 0..1 are limited first; extra bytes are ignored.
    using namespace LmParams;
    auto p = makeLm();
    p->setParamValue (threshold, -9.0f);
    p->setParamValue (release, 250.0f);
    juce::MemoryBlock good;
    p->getStateInformation (good);
    // Copies the good state and overwrites one stored float. The value given is the normalised one
    // as it lies in the block, not a plain value such as -9 dB.
    const auto withValue = [&] (int index, float v)
    {
        juce::MemoryBlock b (good);
        std::memcpy (static_cast<char*> (b.getData()) + 4 * index, &v, 4);
        return b;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    juce::MemoryBlock longer = good;
    // Six bytes are one whole float and half of another, so the surplus is tested both as an extra
    // value and as an incomplete one.
    longer.append ("\0\0\0\0\0\0", 6);
    // Everything padded: the empty block, and text that is no state of this product (11 bytes:
    // two floats and a remainder; 'VC2!' reads as about 6e-19, 'garb' as about 1e21).
    const std::vector<std::pair<int, float>> padded {
        { bypass, 0.0f },      { limiterEnable, 0.0f }, { threshold, 0.0f },   { release, 1.0f },
        { ceiling, -0.01f },   { bits, 4.0f },          { noiseShape, 0.0f },  { loudTarget, 0.0f },
        { truePeakTarget, 0.0f }, { inputGain, 0.0f },  { upsampleFactor, 0.0f },
    };
    // Entry 1 is limiterEnable, which is also parameter 1 and so receives the second float of the
    // text. The first float is so close to 0 that bypass stays off, and the three bytes left over
    // count as missing. The order of the first two entries in padded therefore matters.
    auto text = padded;
    text[1].second = 1.0f; // 'garb', limited to 1
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        std::vector<std::pair<int, float>> expected; // plain values
    };
    // The NaN and the huge value both end at a threshold of 0, but by different routes: the NaN
    // becomes plain 0.0, while 1.5e16 is limited to normalised 1, the top of the range from -36 to
    // 0. A release of -0.25 is limited to 0 and gives the lower end, 1. The short block lacks its
    // last four bytes, which hold overflow, the last parameter.
    const std::vector<Case> cases {
        { "empty", juce::MemoryBlock(), padded },
        { "text", juce::MemoryBlock ("VC2!garbage", 11), text },
        { "short", juce::MemoryBlock (good.getData(), good.getSize() - 4), { { threshold, -9.0f }, { overflow, 0.0f } } },
        { "longer", longer, { { threshold, -9.0f }, { release, 250.0f } } },
        { "a NaN", withValue (threshold, nan), { { threshold, 0.0f }, { release, 250.0f } } },
        { "a value above 1", withValue (threshold, 1.5e16f), { { threshold, 0.0f }, { release, 250.0f } } },
        { "a value below 0", withValue (release, -0.25f), { { threshold, -9.0f }, { release, 1.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto q = makeLm();
        // The starting values match none of the expected ones, so a parameter that the load left
        // untouched would fail the comparison.
        q->setParamValue (threshold, -20.0f);
        q->setParamValue (release, 600.0f);
        q->setStateInformation (c.block.getData(), (int) c.block.getSize());
        for (const auto& [index, v] : c.expected)
            EXPECT_NEAR (q->getParamValue (index), v, std::abs (v) * 1e-4f + 1e-6f) << index;
    }
}

TEST_F (LmProcessorTest, PreferencesDefaultsAndSetters)
{
    auto p = makeLm();
    EXPECT_TRUE (p->getViewLoudness());
    EXPECT_FALSE (p->getViewDither());
    EXPECT_EQ (p->getGainMeterRange(), 1);
    EXPECT_EQ (p->getLoudMeterRange(), 0);
    EXPECT_EQ (p->getIOMeterRange(), 0);
    EXPECT_EQ (p->getValueColor(), 1);
    EXPECT_DOUBLE_EQ (p->getILMargin(), 0.05);
    EXPECT_DOUBLE_EQ (p->getTruePeakMargin(), 0.05);
    EXPECT_TRUE (p->getOverIncludesTruePeak());
    EXPECT_TRUE (p->getResetLimiter());
    EXPECT_TRUE (p->getWriteAutomation());
    EXPECT_TRUE (p->getViewInfo());

    // The new values differ from the defaults checked above, so a setter without effect would be
    // noticed.
    p->setILMargin (0.5);
    p->setViewDither (true);
    p->setGainMeterRange (3);
    EXPECT_DOUBLE_EQ (p->getILMargin(), 0.5);
    EXPECT_TRUE (p->getViewDither());
    EXPECT_EQ (p->getGainMeterRange(), 3);
    EXPECT_EQ (LmProcessor::getValueColorNames(), juce::StringArray ({ "soft", "normal", "bright" }));
    // There must be as many colour values as names, three of each.
    EXPECT_EQ (LmProcessor::getValueColorValues().size(), 3);
}

TEST_F (LmProcessorTest, IdentityAndLegacyPresetFiles)
{
    auto p = makeLm();
    EXPECT_EQ (p->getName(), juce::String ("Lumeric 7"));
    EXPECT_EQ (p->getPageFileName(), juce::String ("Lumeric7.xml"));
    EXPECT_EQ (p->getAlternateDisplayNames(), juce::StringArray ({ "LM7", "Lmeric7" }));
    EXPECT_EQ (LmProcessor::productInfo.productVersion, 704);
    // Bypass is tied to index 0 in three places: the product information, the descriptor table's
    // first row and the parameter object handed to the host. Moving it means changing them
    // together.
    EXPECT_EQ (LmProcessor::productInfo.bypassParamIndex, 0);
    EXPECT_EQ (p->getBypassParameter(), p->getParameters()[0]);

    kvtest::expectLegacyBanksListOnlyExistingFiles (*p, "Lumeric");
}

namespace
{
// After an overflow the container resets the graph; that must clear the limiter at every
// factor, the bypass delay, the meters' states and the dither's error feedback.
TEST_F (LmProcessorTest, AResetClearsAGraphFullOfNonFiniteValues)
{
    // Runs once without oversampling and once with it, with a fresh processor each time so that no
    // state carries over from the first pass.
    for (const char* factor : { "Off", "4" })
    {
        SCOPED_TRACE (factor);
        auto p = makeLm();
        p->prepareToPlay (48000.0, 256);
        // Settings are given as display text, so "4" selects stored step 2, shown as "4x". True
        // peak and dither are off by default and are switched on so that their states take part as
        // well.
        kvtest::setParamTexts (*p, { { "Threshold", "-8" }, { "TruePeak Enable", "On" }, { "Upsample Factor", factor },
                                     { "Dither Enable", "On" }, { "Noise Shape", "44.1 kHz Shape3" } });
        // Arithmetic on a NaN gives a NaN again, so a feedback path that has taken one in would
        // keep it however clean the later input is. That is why the states have to be cleared by
        // the reset and can't be left to decay.
        kvtest::expectResetClearsAPoisonedGraph (*p);
    }
}
} // namespace
