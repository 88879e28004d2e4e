// The channel strip as Pro Tools runs it: created through the product factory the way the AAX
// wrapper creates it, in a host program that Pro Tools' host detection recognises (the build
// names this test program so). The AAX wrapper's readings through the processor base, and the
// meter thread that publishes the compressor's gain reduction while no editor is open.

#include "KvHostType.h"
#include "KvProductDescription.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"
#include "TestSupport.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The product factory, called the way every JUCE wrapper calls it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

namespace
{
const char* const product = Ov7Processor::productInfo.productName;
const bool tubeTablesNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

class Ov7ProToolsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (tubeTablesNamed);
        ASSERT_TRUE (KvHostType::isProTools()) << "host program: " << juce::PluginHostType::getHostPath();
        kvtest::writePrefsForAFreshLog (product);
    }

    void TearDown() override
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        kvtest::restoreLoggerSettings();
    }

    static std::unique_ptr<KvProcessor> createAsAax()
    {
        std::unique_ptr<juce::AudioProcessor> p =
            juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);
        return std::unique_ptr<KvProcessor> (dynamic_cast<KvProcessor*> (p.release()));
    }
};
} // namespace

TEST_F (Ov7ProToolsTest, TheAaxWrapperReadsItsFileNamesAndStepsThroughTheBase)
{
    auto p = createAsAax();
    ASSERT_NE (p, nullptr);
    const KvProcessor& base = *p;
    EXPECT_EQ (base.wrapperType, juce::AudioProcessor::wrapperType_AAX);
    EXPECT_EQ (base.getPageFileName(), "Ostavel7.xml");
    EXPECT_EQ (base.getAlternateDisplayNames(), juce::StringArray ("OV7", "Ostvel7"));
    EXPECT_EQ (getProductDescription (base), "Ostavel 7 v7.10 AAX 64-bit x86");
    const auto& params = base.getParameters();
    EXPECT_EQ (params[Ov7Params::firstComp + 2]->getNumSteps(), 2048); // threshold: continuous
    EXPECT_EQ (params[Ov7Params::compEnable]->getNumSteps(), 2);
}

TEST_F (Ov7ProToolsTest, TheMeterThreadPublishesTheGainReductionWhileNoEditorIsOpen)
{
    auto p = createAsAax();
    auto* ov7 = dynamic_cast<Ov7Processor*> (p.get());
    ASSERT_NE (ov7, nullptr);
    EXPECT_TRUE (ov7->isMeterThreadRunning());

    // The compressor pulls noise about -10 dBFS down by some 25 dB.
    p->setParamValue (Ov7Params::compEnable, 1.0f);
    p->setParamValue (Ov7Params::firstComp + 2, -40.0f); // threshold, dB
    p->setParamValue (Ov7Params::firstComp + 3, 10.0f);  // ratio
    p->prepareToPlay (48000.0, 512);
    p->prepareToPlay (96000.0, 512); // the graph's re-creation starts no second thread

    juce::Random random (4);
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    float atten = 0.0f;
    kvtest::eventually (
        [&]
        {
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
            p->processBlock (buffer, midi);
            atten = ov7->getAttenMeterParam()->get();
            return atten >= 0.9f;
        },
        std::chrono::milliseconds (5));
    // -20 dB of reduction or more reads 0.9 or more.
    EXPECT_GE (atten, 0.9f);

    p.reset();
    EXPECT_EQ (kvtest::countOf (kvtest::readLog (product), "meter thread exiting"), 1);
}
