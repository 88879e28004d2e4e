// Format-dependent behaviour as the plug-in wrappers set it up: the wrapper type that reaches
// the processor before the product factory runs (parameter steps, the format in the log and
// the description line), and AAX AudioSuite as JUCE's AAX wrapper reports it (the format
// name, a bypass that ignores the host, time counted by the processor itself).

#include "KvHostType.h"
#include "KvParameter.h"
#include "KvProductDescription.h"
#include "TestSupport.h"
#include "TpProcessor.h"
#include "TpTestSupport.h"
#include "TpfxC.h"

#include <gtest/gtest.h>

// The test product's factory, called the way every JUCE wrapper calls a product's.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

namespace
{
const char* const product = TpProcessor::productInfo.productName;
using W = juce::AudioProcessor;

class KvWrapperTypeTest : public testing::Test
{
protected:
    void SetUp() override { kvtest::writePrefsForAFreshLog (product); }

    void TearDown() override
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = W::wrapperType_Undefined;
        juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn = nullptr;
        kvtest::restoreLoggerSettings();
    }

    /** What JUCE's AAX wrapper installs with its first instance: its answer for an instance. */
    static void setAudioSuiteAnswer (bool inAudioSuite)
    {
        juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn = [inAudioSuite] (W&) { return inAudioSuite; };
    }

    static std::unique_ptr<KvProcessor> createAs (W::WrapperType type)
    {
        std::unique_ptr<W> p = juce::createPluginFilterOfType (type);
        return std::unique_ptr<KvProcessor> (dynamic_cast<KvProcessor*> (p.release()));
    }

    /** A processor made as a wrapper of that type makes it: the type set for the instance
        being created and, as JUCE's wrappers leave it, as the module's. */
    template <typename Make>
    static auto makeAs (W::WrapperType type, Make make)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
        W::setTypeOfNextNewPlugin (type);
        auto p = make();
        W::setTypeOfNextNewPlugin (W::wrapperType_Undefined);
        return p;
    }
};

/** A test-product container whose graph follows the play position, as the panner's, the
    reverb's and the limiter's do. */
class TransportTpfxC : public TpfxC
{
public:
    bool usesPlayPosition() override { return true; }
};

class TransportTpConfig : public TpProcessorConfig
{
public:
    KvfxC* createEffect() override { return new TransportTpfxC(); }
};

class FixedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (96000);
        info.setTimeInSeconds (2.0);
        info.setBpm (100.0);
        info.setPpqPosition (3.25);
        info.setIsPlaying (false);
        return info;
    }
};
} // namespace

TEST_F (KvWrapperTypeTest, EachWrapperTypeReachesTheProcessorBeforeTheFactoryRuns)
{
    struct Case
    {
        W::WrapperType type;
        const char* format;
        int continuousSteps;
    };
    for (const Case& k : { Case { W::wrapperType_VST, "VST", 2147483647 }, Case { W::wrapperType_VST3, "VST3", 2147483647 },
                           Case { W::wrapperType_AAX, "AAX", 2048 } })
    {
        SCOPED_TRACE (k.format);
        auto p = createAs (k.type);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->wrapperType, k.type);
        EXPECT_EQ (juce::PluginHostType::getPluginLoadedAs(), k.type);
        const juce::String description = "Kv Test v7.01 " + juce::String (k.format) + " 64-bit x86";
        EXPECT_EQ (getProductDescription (*p), description);
        // The start-up line, written while the factory ran, already names the format.
        EXPECT_TRUE (kvtest::readLog (product).contains ("product: " + description)) << kvtest::readLog (product);

        const auto& params = p->getParameters();
        EXPECT_EQ (params[TpfxC::outGainIndex]->getNumSteps(), k.continuousSteps);
        EXPECT_EQ (params[TpfxC::toneFreqIndex]->getNumSteps(), k.continuousSteps);
        EXPECT_EQ (params[TpfxC::modeIndex]->getNumSteps(), 4); // integer parameters count their values
    }
}

TEST_F (KvWrapperTypeTest, AudioSuiteIsWhatTheAaxWrapperReports)
{
    struct Case
    {
        W::WrapperType loadedAs;
        int answer; // the wrapper's hook: -1 none installed, else its answer
        const char* format;
    };
    for (const Case& k : { Case { W::wrapperType_AAX, 1, "AAX AS" }, Case { W::wrapperType_AAX, 0, "AAX" },
                           Case { W::wrapperType_AAX, -1, "AAX" }, Case { W::wrapperType_VST3, 1, "VST3" },
                           Case { W::wrapperType_VST, 1, "VST" } })
    {
        SCOPED_TRACE (juce::String (k.format) + " " + juce::String (k.answer));
        juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn = nullptr;
        if (k.answer >= 0)
            setAudioSuiteAnswer (k.answer == 1);
        auto p = createAs (k.loadedAs);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (KvHostType::isInAAXAudioSuite (*p), juce::String (k.format) == "AAX AS");
        EXPECT_EQ (getWrapperFormatName (*p), k.format);
        // JUCE's module-wide type is written again for the next instance a host makes, maybe
        // while this one's audio thread asks: the answer is the instance's own.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = W::wrapperType_Undefined;
        EXPECT_EQ (KvHostType::isInAAXAudioSuite (*p), juce::String (k.format) == "AAX AS");
    }
}

TEST_F (KvWrapperTypeTest, InAudioSuiteTheBypassIgnoresTheHost)
{
    KvProductInfo info = TpProcessor::productInfo;
    info.bypassParamIsBypass = 0; // parameter 0 is an enable switch, under a separate bypass
    setAudioSuiteAnswer (true);
    auto p = makeAs (W::wrapperType_AAX, [&] { return kvtest::makeProcessor (info); });
    auto* bypass = dynamic_cast<KvBypassParameter*> (p->getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    p->setParamValue (0, 1.0f);

    bypass->setValue (1.0f);
    EXPECT_EQ (p->getParamValue (0), 1.0f);
    EXPECT_TRUE (kvtest::readLog (product).contains ("ignoring KvBypassParameter::setValue 1.000000 in AAX AudioSuite"));

    juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn = nullptr; // back in real time
    bypass->setValue (1.0f);
    EXPECT_EQ (p->getParamValue (0), 0.0f);
}

TEST_F (KvWrapperTypeTest, InAudioSuiteTheProcessorCountsItsOwnTime)
{
    struct Case
    {
        const char* what;
        bool playHead;
        bool audioSuite;
        bool countsOwnTime;
    };
    FixedPlayHead host;
    for (const Case& k : { Case { "host transport", true, false, false }, Case { "no play head", false, false, true },
                           Case { "AudioSuite, whatever the play head says", true, true, true } })
    {
        SCOPED_TRACE (k.what);
        juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn = nullptr;
        if (k.audioSuite)
            setAudioSuiteAnswer (true);
        auto p = makeAs (k.audioSuite ? W::wrapperType_AAX : W::wrapperType_VST3, []
                         { return std::make_unique<TpProcessor> (new TransportTpConfig(), TpProcessor::productInfo); });
        p->init();
        p->setPlayHead (k.playHead ? &host : nullptr);
        p->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (4, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 3; ++block)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
        }

        // What the graph saw at the start of the third block.
        const KvfxPlayPosition& seen = p->getEffect()->getPlayPosition();
        if (k.countsOwnTime)
        {
            EXPECT_EQ (seen.samplePos, 512);
            EXPECT_DOUBLE_EQ (seen.seconds, 512.0 / 48000.0);
            EXPECT_DOUBLE_EQ (seen.tempo, 120.0); // no host tempo seen yet
            EXPECT_DOUBLE_EQ (seen.beats, 512.0 / 48000.0 * 2.0);
            EXPECT_EQ (seen.isPlaying, 1);
        }
        else
        {
            EXPECT_EQ (seen.samplePos, 96000);
            EXPECT_DOUBLE_EQ (seen.seconds, 2.0);
            EXPECT_DOUBLE_EQ (seen.tempo, 100.0);
            EXPECT_DOUBLE_EQ (seen.beats, 3.25);
            EXPECT_EQ (seen.isPlaying, 0);
        }
        EXPECT_DOUBLE_EQ (seen.sampleRate, 48000.0);
    }
}
