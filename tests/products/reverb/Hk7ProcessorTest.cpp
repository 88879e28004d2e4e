// The reverb's processor in process: start-up preset and defaults, bus layouts with a mono
// input, preferences, the mix lock against presets, legacy preset files, conversion and a
// reset that clears a graph full of NaN and infinities.

#include "FxUIParam.h"
#include "Hk7FactoryPresets.h"
#include "Hk7Processor.h"
#include "HkParamTable.h"
#include "KvHKC.h"
#include "KvProductIdentity.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Runs the processor without a window and checks start-up values, bus layouts, preferences, preset
// loading and recovery after a reset. Each test makes its own through makeHk7, which takes
// ownership of the pointer that create returns, so parameter values do not pass from one test to
// the next. Many expected numbers belong to factory presets addressed by index: 0 holds the
// defaults, 1 is the start-up preset, and 28 has a Mod Rate of its own. Where audio is processed
// here, the layout is set first, then prepareToPlay is called, then the blocks follow.
std::unique_ptr<Hk7Processor> makeHk7()
{
    return std::unique_ptr<Hk7Processor> (Hk7Processor::create());
}

using kvtest::layoutOf;

using Hk7ProcessorTest = kvtest::ProcessorTest<Hk7Processor>;
} // namespace

TEST_F (Hk7ProcessorTest, StartsOnConcertHallWithDefaultsFromDefault)
{
    auto p = makeHk7();
    ASSERT_NE (dynamic_cast<KvHKC*> (p->getEffect()), nullptr);
    EXPECT_EQ (p->getName(), "Halvesk 7");
    EXPECT_EQ (p->getParameters().size(), HkParams::numParams);
    EXPECT_EQ (p->getNumPresetParams(), HkParams::numParams);
    EXPECT_EQ (p->getBypassParameter(), p->getParameters()[HkParams::bypass]);

    const KvPresetData& concert = Hk7FactoryPresets::presets[1];
    const KvPresetData& def = Hk7FactoryPresets::presets[0];
    // Value and default come from different presets. Env Release tells them apart, since Concert
    // Hall sets 5 and Default does not.
    for (int i = 0; i < HkParams::numParams; ++i)
    {
        EXPECT_FLOAT_EQ (p->getParamValue (i), concert.params[(size_t) i]) << i;
        EXPECT_FLOAT_EQ (p->getParamDefault (i), def.params[(size_t) i]) << i;
    }
    EXPECT_EQ (p->getParamDefault (HkParams::envThresh), -12.0f) << "the preset's, not the record's -36";
    EXPECT_EQ (p->getLatencySamples(), 0);
}

TEST_F (Hk7ProcessorTest, MonoOrStereoInStereoOut)
{
    auto p = makeHk7();
    using S = juce::AudioChannelSet;
    EXPECT_TRUE (p->checkBusesLayoutSupported (layoutOf (S::stereo(), S::stereo())));
    EXPECT_TRUE (p->checkBusesLayoutSupported (layoutOf (S::mono(), S::stereo())));
    EXPECT_FALSE (p->checkBusesLayoutSupported (layoutOf (S::mono(), S::mono())));
    EXPECT_FALSE (p->checkBusesLayoutSupported (layoutOf (S::stereo(), S::mono())));
    EXPECT_FALSE (p->checkBusesLayoutSupported (layoutOf (S::createLCR(), S::stereo())));

    // An ASSERT, since the channel counts and the sound below depend on this layout. It comes
    // before prepareToPlay, after which the context reports one input and two outputs.
    ASSERT_TRUE (p->setBusesLayout (layoutOf (S::mono(), S::stereo())));
    p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (p->getContextNumInputs(), 1);
    EXPECT_EQ (p->getEffect()->getContext()->numOut, 2);
    // 5 is Concert Hall's value and differs from the default, so a graph rebuilt with defaults
    // would show here.
    EXPECT_FLOAT_EQ (p->getParamValue (HkParams::envRelease), 5.0f) << "values survive the new graph";

    // A mono input comes out on both sides: the reverb spreads it.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Forty blocks are 10240 samples, about 232 ms at 44.1 kHz. The checks after the loop read the
    // last block, long after the single impulse, so what they find is the reverb's tail.
    for (int block = 0; block < 40; ++block)
    {
        // processBlock leaves its output in this same buffer, so without the clear it would be fed
        // back in as input.
        buffer.clear();
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, block == 0 && i == 0 ? 1.0f : 0.0f);
        p->processBlock (buffer, midi);
    }
    EXPECT_GT (buffer.getRMSLevel (1, 0, 256), 0.0f);
    EXPECT_NE (buffer.getSample (0, 100), buffer.getSample (1, 100));
}

TEST_F (Hk7ProcessorTest, PreferencesWithTheirDefaults)
{
    auto p = makeHk7();
    EXPECT_EQ (p->getMaxTimeMsec(), 250);
    EXPECT_EQ (p->getEnvGainRange(), 72);
    EXPECT_EQ (p->getDuckGainRange(), 24);
    EXPECT_FALSE (p->getDetailedView());
    EXPECT_FALSE (p->getLockMix());
    p->setDuckGainRange (48);
    p->setLockMix (true);
    EXPECT_EQ (p->getDuckGainRange(), 48);
    EXPECT_TRUE (p->getLockMix());
    EXPECT_EQ (Hk7Processor::getEnvGainRangeNames(), juce::StringArray ({ "24 dB", "48 dB", "72 dB" }));
    EXPECT_EQ (Hk7Processor::getDuckGainRangeValues().size(), 4);
    EXPECT_TRUE (p->getViewFlag());
    p->setViewFlag (false);
    EXPECT_FALSE (p->getViewFlag());
    EXPECT_EQ (p->getPageFileName(), "Halvesk7.xml");
    EXPECT_EQ (p->getAlternateDisplayNames(), juce::StringArray ({ "HK7", "Hlvesk7" }));
}

// The lock holds Wet Mix, Output Gain and Width, while Mod Rate and Late Mix follow the preset.
// The four values set first differ from Vocal Stage's, so each of their checks can tell a kept
// value from a loaded one.
TEST_F (Hk7ProcessorTest, LockMixKeepsMixOutputAndWidthAgainstPresets)
{
    for (bool locked : { true, false })
    {
        auto p = makeHk7();
        p->setLockMix (locked);
        p->setParamValue (HkParams::wetMix, 0.9f);
        p->setParamValue (HkParams::outputGain, -6.0f);
        p->setParamValue (HkParams::width, 0.8f);
        p->setParamValue (HkParams::modRate, 7.0f);
        const KvPreset vocalStage (Hk7FactoryPresets::presets[28], HkParams::numParams);
        p->applyPreset (vocalStage, false, 0);
        EXPECT_EQ (p->getParamValue (HkParams::wetMix), locked ? 0.9f : 0.5f);
        EXPECT_EQ (p->getParamValue (HkParams::outputGain), locked ? -6.0f : 0.0f);
        EXPECT_EQ (p->getParamValue (HkParams::width), locked ? 0.8f : 0.5f);
        EXPECT_EQ (p->getParamValue (HkParams::modRate), 2.0f) << "Mod Rate always follows";
        EXPECT_EQ (p->getParamValue (HkParams::lateMix), 0.396f);
    }
}

TEST_F (Hk7ProcessorTest, LegacyPresetFilesListOnlyExistingFiles)
{
    auto p = makeHk7();
    kvtest::expectLegacyBanksListOnlyExistingFiles (*p, "Halvesk");
}

TEST_F (Hk7ProcessorTest, StateOfAnOlderVersionIsConverted)
{
    auto p = makeHk7();
    KvPreset old ("Old", 27);
    old.setPlugName ("Halvesk 6");
    old.params[0] = 1.0f;  // on
    old.params[8] = 1.0f;  // plate
    old.params[9] = 4.0f;  // decay
    old.params[20] = 30.0f;
    // loadPreset has to convert the record itself: the slots above are old indices, and slot 8 at
    // 1 chooses the plate and with it Mod Depth 0.27272728.
    p->loadPreset (old);
    EXPECT_EQ (p->getParamValue (HkParams::lateAlg), 1.0f);
    EXPECT_EQ (p->getParamValue (HkParams::lateDecay), 4.0f);
    EXPECT_NEAR (p->getParamValue (HkParams::envRelease), 8.685889f * 30.0f / 60.0f, 1e-4f);
    EXPECT_NEAR (p->getParamValue (HkParams::modDepth), 0.27272728f, 1e-7f);

    // A record of another product changes nothing.
    const float before = p->getParamValue (HkParams::lateDecay);
    // The converter answers an unknown product with an empty preset; loading this record must
    // leave the 4.0 from the conversion above in place.
    KvPreset other ("Other", 43);
    other.setPlugName ("Lumeric 7");
    p->loadPreset (other);
    EXPECT_EQ (p->getParamValue (HkParams::lateDecay), before);
}

namespace
{
// After an overflow the container resets the graph; that must clear every delay line,
// filter, follower and the tank of either late algorithm.
TEST_F (Hk7ProcessorTest, AResetClearsAGraphFullOfNonFiniteValues)
{
    for (const char* alg : { "Hall", "Plate" })
    {
        SCOPED_TRACE (alg);
        auto p = makeHk7();
        p->prepareToPlay (48000.0, 256);
        // Envelope, ducker and both delays are switched on so that the reset is tested with those
        // stages in use, not just the late tank.
        kvtest::setParamTexts (*p, { { "Late Alg", alg }, { "Wet Mix", "70" }, { "Late Decay", "4" },
                                     { "Env Enable", "On" }, { "Duck Enable", "On" }, { "Wet Delay", "20" },
                                     { "Dry Delay", "5" } });
        kvtest::expectResetClearsAPoisonedGraph (*p);
    }
}
} // namespace
