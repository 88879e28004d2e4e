// The panner's processor in process: host parameters, bus layouts, the HRTF set name's road
// through presets, state and container, the view preferences and their snapshot keys, the
// legacy banks, the HRTF folders, the start-up preset, state and presets, and the sequencer's
// own clock when the host gives no transport, and a reset that clears a graph full of NaN
// and infinities.

#include "BuiltinHrtf.h"
#include "DPanFx.h"
#include "HrtfTestFiles.h"
#include "KvDPanC.h"
#include "KvProductIdentity.h"
#include "Sv7FactoryPresets.h"
#include "Sv7ParamTable.h"
#include "Sv7PresetConverter.h"
#include "Sv7Processor.h"
#include "ProcessorTestSupport.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace
{
// Also the name kvtest::readLog takes, so the log checks below read this product's own log.
const char* const product = Sv7Processor::productInfo.productName;

// A pointer to the template's instance for this processor, so makeSv7() hands the calling test a
// processor of its own, already started.
constexpr auto makeSv7 = &kvtest::startedProcessor<Sv7Processor>;
using kvtest::layoutOf;
using kvtest::noise;
using kvtest::process;

/** Counts the processor's requests to the host to refresh its view. */
struct DisplayCounter : public juce::AudioProcessorListener
{
    // Empty on purpose for the count: parameter changes must not be mistaken for a request to
    // refresh the view.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++count; }
    int count = 0;
};

/** Processes silence until the engine's set is the named one (the worker loads off the audio thread). */
bool waitForSet (Sv7Processor& p, const std::string& path)
{
    // Counts the polls and is handed to noise, so successive polls ask for different blocks.
    int i = 0;
    return kvtest::eventually (
        [&]
        {
            // Polling alone would not do: a block is processed before each look at the engine, so
            // audio keeps running while the set is loaded and taken over.
            auto b = noise (2, 64, i++);
            process (p, b);
            // A built-in set has its bare name as path, such as "Kemar"; a set from a user's file
            // has the full file name. Callers must pass the matching form.
            return p.getContainer()->getEngine()->getHrtf()->path == path;
        },
        std::chrono::milliseconds (5));
}

using Sv7ProcessorTest = kvtest::ProcessorTest<Sv7Processor>;
} // namespace

TEST_F (Sv7ProcessorTest, ProductConstantsAndHostParameters)
{
    const KvProductInfo& info = Sv7Processor::productInfo;
    EXPECT_STREQ (info.productName, "Selvane 7");
    // The loops below run over indices 0 to 86 and the KvPreset constructions pass 87, so a change
    // of the parameter count touches this whole test file.
    EXPECT_EQ (info.numEffectParams, 87);
    EXPECT_EQ (info.bypassParamIndex, 41);
    EXPECT_EQ (info.bypassParamIsBypass, 1);
    EXPECT_EQ (info.productVersion, 708);
    // Compares addresses, not contents: the product must point at this very table, and below at
    // this very converter.
    EXPECT_EQ (info.factoryPresets, &Sv7FactoryPresets::mainPresets);
    EXPECT_EQ (info.presetConverter, &convertSv7Preset);
    EXPECT_EQ (info.defaultFactoryPreset, 0);

    auto p = makeSv7();
    EXPECT_EQ (p->getName(), "Selvane 7");
    EXPECT_EQ (p->getAlternateDisplayNames(), juce::StringArray ("SV7", "Slvn7"));
    // ASSERT rather than EXPECT, because the loop below indexes up to 86 and must not run on a
    // shorter list.
    ASSERT_EQ (p->getParameters().size(), 87);
    for (int i = 0; i < 87; ++i)
    {
        char name[64];
        Sv7Params::formatName (i, name, sizeof (name));
        EXPECT_EQ (p->getParameters()[i]->getName (64), juce::String (name)) << i;
    }
    // The loop above compares the host's names with the parameter table and would still pass if
    // both were reordered together. These literals pin two positions: bypass at 41, as in the
    // product info, and the last index, 86.
    EXPECT_EQ (p->getHostParameter (41)->getName (64), "Bypass");
    EXPECT_EQ (p->getHostParameter (86)->getName (64), "Slot8 Z");
    EXPECT_EQ (p->getBusCount (true), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p->getConfig()->getManualFile(),
               getCommonAppDataFolder().getChildFile ("Korvane").getChildFile ("Selvane 7").getChildFile ("Selvane 7 Manual.pdf"));
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 0);
}

TEST_F (Sv7ProcessorTest, MonoOrStereoInStereoOut)
{
    using S = juce::AudioChannelSet;
    struct Case
    {
        S in, out;
        bool accepted;
    };
    // Together the rows say that the output must be stereo and the input mono or stereo. A
    // disabled input is refused too, so the processor cannot be used as a generator without input.
    const std::vector<Case> cases = {
        { S::mono(), S::stereo(), true },   { S::stereo(), S::stereo(), true }, { S::stereo(), S::mono(), false },
        { S::mono(), S::mono(), false },    { S::createLCR(), S::stereo(), false },
        { S::disabled(), S::stereo(), false }, { S::stereo(), S::createLCR(), false },
    };
    auto p = makeSv7();
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.in.getDescription() << " / " << k.out.getDescription());
        EXPECT_EQ (p->isBusesLayoutSupported (layoutOf (k.in, k.out)), k.accepted);
    }

    // Accepted layouts are logged, refused ones are not.
    const juce::String line = "Sv7Processor isBusesLayoutSupported: numIn 1 (Mono) numOut 2 (Stereo), returning 1";
    // The first row above has already logged this same line, so the test compares counts before
    // and after one call; merely finding the line would prove nothing.
    const int before = kvtest::countOf (kvtest::readLog (product), line);
    EXPECT_TRUE (p->isBusesLayoutSupported (layoutOf (S::mono(), S::stereo())));
    const juce::String log = kvtest::readLog (product);
    EXPECT_EQ (kvtest::countOf (log, line), before + 1);
    // Counts by the method's name instead of the full line, so a refusal logged with any other
    // channel numbers or result would show up as well.
    const int lines = kvtest::countOf (log, "isBusesLayoutSupported");
    EXPECT_FALSE (p->isBusesLayoutSupported (layoutOf (S::mono(), S::mono())));
    EXPECT_EQ (kvtest::countOf (kvtest::readLog (product), "isBusesLayoutSupported"), lines);
}

TEST_F (Sv7ProcessorTest, MonoInputRendersBothEars)
{
    using S = juce::AudioChannelSet;
    auto p = makeSv7();
    // The layout has to be set before prepareToPlay, which is where the context checked below gets
    // its channel counts.
    ASSERT_TRUE (p->setBusesLayout (layoutOf (S::mono(), S::stereo())));
    p->prepareToPlay (48000.0, 480);
    EXPECT_EQ (p->getContainer()->getContext()->numIn, 1);
    EXPECT_EQ (p->getContainer()->getContext()->numOut, 2);
    p->setParamValue (Sv7Params::x, -8.0f);
    double left = 0.0, right = 0.0;
    for (int b = 0; b < 20; ++b)
    {
        // Two channels although the input is mono, because the stereo result is written to the
        // same buffer. Channel 1 is cleared before processing, so what it holds afterwards was
        // rendered from channel 0.
        juce::AudioBuffer<float> buffer (2, 480);
        auto in = noise (1, 480, b);
        buffer.copyFrom (0, 0, in, 0, 0, 480);
        buffer.clear (1, 0, 480);
        process (*p, buffer);
        // Blocks 0 to 9, 4800 samples or 0.1 s at 48 kHz, are left out so that the start and the
        // move to X = -8 weigh less; the sums cover blocks 10 to 19.
        if (b >= 10)
        {
            left += buffer.getRMSLevel (0, 0, 480);
            right += buffer.getRMSLevel (1, 0, 480);
        }
    }
    EXPECT_GT (left, 2.0 * right); // a source at the left, rendered for two ears
    EXPECT_GT (right, 0.0);
}

TEST_F (Sv7ProcessorTest, TheSetNameTravelsAsHrir)
{
    auto p = makeSv7();
    EXPECT_EQ (p->getInfoKeys(), juce::StringArray ("HRIR"));
    // A new instance names its set: factory preset 0's "Human".
    EXPECT_EQ (p->getInfoValue ("HRIR"), "Human");
    // Keys are matched without regard to case when reading, and further down when writing. An
    // unknown key reads as an empty string.
    EXPECT_EQ (p->getInfoValue ("hrir"), "Human");
    EXPECT_EQ (p->getInfoValue ("Other"), "");
    std::string hrir;
    EXPECT_TRUE (p->getPreset().getInfoValue ("HRIR", hrir));
    EXPECT_EQ (hrir, "Human");

    DisplayCounter display;
    p->addListener (&display);
    // Reads the log afresh at every call, so comparing two results tells how many commands were
    // sent in between.
    const auto settings = [&] { return kvtest::countOf (kvtest::readLog (product), "Setting HRTF path to"); };
    const int before = settings();

    // The same name: nothing sent, no refresh.
    KvPreset same (Sv7FactoryPresets::mainPresets[0], 87);
    p->applyPreset (same, true, 0);
    EXPECT_EQ (settings(), before);
    EXPECT_EQ (display.count, 0);

    // Another name (key in lower case): one command, one refresh, and the engine takes it.
    p->setInfoValue ("hrir", "Kemar", true);
    EXPECT_EQ (settings(), before + 1);
    EXPECT_TRUE (kvtest::readLog (product).contains ("Sv7Processor Setting HRTF path to Kemar"));
    EXPECT_EQ (display.count, 1);
    // The processor stores the new name at once, while the engine's set arrives later. That is why
    // this line checks directly and the next one has to wait.
    EXPECT_EQ (*p->getHrtfPath(), "Kemar");
    EXPECT_TRUE (waitForSet (*p, "Kemar"));

    // Without notify no refresh; other keys are ignored.
    p->setHrtfPath ("Human2", false);
    EXPECT_EQ (display.count, 1);
    // "HRIRX" begins with the real key, so a comparison by prefix would wrongly take it. The name
    // must still be "Human2", not "Human".
    p->setInfoValue ("HRIRX", "Human", true);
    EXPECT_EQ (p->getInfoValue ("HRIR"), "Human2");
    EXPECT_TRUE (waitForSet (*p, "Human2"));
    // Locals are destroyed in reverse order, so display goes before p. Without this call the
    // processor would keep a pointer to a dead listener.
    p->removeListener (&display);
}

TEST_F (Sv7ProcessorTest, ANewEngineGetsTheStoredName)
{
    auto p = makeSv7();
    p->prepareToPlay (48000.0, 256);
    p->setHrtfPath ("Kemar", false);
    // Waits until the first engine really has the set, so that the check after the rebuild starts
    // from a known state.
    ASSERT_TRUE (waitForSet (*p, "Kemar"));
    // The block size stays at 256; the changed sample rate alone forces the new engine. Nobody
    // calls setHrtfPath again, so the name must come from the processor.
    p->prepareToPlay (96000.0, 256); // a new context: the engine is built again
    EXPECT_EQ (p->getContainer()->getEngine()->getSampleRate(), 96000.0f);
    EXPECT_TRUE (waitForSet (*p, "Kemar"));
    EXPECT_EQ (p->getInfoValue ("HRIR"), "Kemar");
}

TEST_F (Sv7ProcessorTest, TheHrtfFolders)
{
    auto p = makeSv7();
    // The vector starts with an entry to show that getHrtfFolders replaces the contents: two
    // entries must come back, not three.
    std::vector<std::string> folders = { "stale" };
    p->getHrtfFolders (folders);
    ASSERT_EQ (folders.size(), 2u);
    // The order matters: the folder common to all users comes first and the user's own second. The
    // test after this one writes its file into folders[1].
    EXPECT_EQ (folders[0], getCommonProductFolder ("Selvane 7").getChildFile ("SelvaneHRTFs").getFullPathName().toStdString());
    EXPECT_EQ (folders[1], juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                               .getChildFile ("Korvane")
                               .getChildFile ("SelvaneHRTFs")
                               .getFullPathName()
                               .toStdString());
    // The container has them from the context.
    EXPECT_EQ (p->getContainer()->getHrtfFolders(), folders);
}

TEST_F (Sv7ProcessorTest, UserSetFromTheFoldersThroughAPreset)
{
    auto p = makeSv7();
    std::vector<std::string> folders;
    p->getHrtfFolders (folders);
    const juce::File folder (folders[1]);
    // createDirectory also makes missing parents, so the user's HRTF folder need not exist
    // beforehand.
    ASSERT_TRUE (folder.getChildFile ("Mine").createDirectory().wasOk());
    // A copy of the built-in Kemar set at 44.1 kHz, written as a user file pair.
    std::unique_ptr<HrtfSet> kemar (makeBuiltinHrtf ("Kemar", 44100));
    ASSERT_NE (kemar, nullptr);
    const juce::File file = folder.getChildFile ("Mine").getChildFile ("set.dat");
    sv7test::writePair (*kemar, file.getFullPathName().toStdString());

    KvPreset preset (Sv7FactoryPresets::mainPresets[0], 87);
    // The preset names the file relative to an HRTF folder, with a forward slash. The engine
    // reports the resolved full path, which is what the wait below compares.
    preset.setInfoValue ("HRIR", "Mine/set.dat");
    p->applyPreset (preset, false, 0);
    EXPECT_TRUE (waitForSet (*p, file.getFullPathName().toStdString()));
    // Removes the whole user folder, not just "Mine", so the set written here is not found by
    // later tests.
    folder.deleteRecursively();
}

TEST_F (Sv7ProcessorTest, ViewPreferencesAndSnapshotKeys)
{
    auto p = makeSv7();
    // The comparison covers the order as well as the names. "selectedSlot" is listed though it has
    // no value while no editor is open.
    EXPECT_EQ (p->getViewStateKeys(), juce::StringArray ({ "viewTab", "seqView", "isPolar", "showSeq", "panZoom", "selectedSlot" }));
    // Defaults.
    EXPECT_EQ (p->getViewTab(), 0);
    EXPECT_EQ (p->getSeqView(), 0);
    EXPECT_TRUE (p->getIsPolar());
    EXPECT_FALSE (p->getShowSeq());
    EXPECT_EQ (p->getPanZoom(), 0);
    // These four are preferences too, but they have no key in the list above, so a view snapshot
    // does not carry them.
    EXPECT_TRUE (p->getViewInfo());
    EXPECT_FALSE (p->getDrawVSpkr());
    EXPECT_TRUE (p->getDrawRefl());
    EXPECT_FALSE (p->getIsMetric());
    EXPECT_EQ (p->getViewStateValue ("isPolar"), "1");
    EXPECT_EQ (p->getViewStateValue ("selectedSlot"), ""); // no editor open

    // One write and the complete expected view after it. The steps run on one processor, so a
    // row's values carry over to the next, and checking all five catches a write that disturbs a
    // neighbour.
    struct Step
    {
        const char* key;
        const char* text;
        // What setViewStateValue must return, which is not the same as whether a stored value
        // moved: see the refused "seqView" rows.
        bool changed;
        int viewTab, seqView, panZoom;
        bool isPolar, showSeq;
    };
    // Writing viewTab also writes seqView when the number fits: "2" moves both to 2, while "3"
    // moves viewTab and leaves seqView at 2. Flags take any number other than 0 as on, so "7"
    // turns showSeq on and a following "1" is no change.
    const std::vector<Step> steps = {
        { "viewTab", "2", true, 2, 2, 0, true, false },
        { "viewTab", "2", false, 2, 2, 0, true, false },
        { "viewTab", "3", true, 3, 2, 0, true, false },   // seqView only takes 0..2
        { "seqView", "3", true, 3, 2, 0, true, false },   // refused, yet reported as a change
        { "seqView", "1", true, 3, 1, 0, true, false },
        { "seqView", "-1", true, 3, 1, 0, true, false },  // taken unsigned: far above 2
        { "ViewTab", "0", false, 3, 1, 0, true, false },  // keys are case-sensitive
        { "isPolar", "0", true, 3, 1, 0, false, false },
        { "isPolar", "abc", false, 3, 1, 0, false, false }, // no number reads 0
        { "showSeq", "7", true, 3, 1, 0, false, true },
        { "showSeq", "1", false, 3, 1, 0, false, true },
        { "panZoom", "4", true, 3, 1, 4, false, true },
        { "panZoom", "4", false, 3, 1, 4, false, true },
        { "selectedSlot", "3", false, 3, 1, 4, false, true },
        { "other", "1", false, 3, 1, 4, false, true },
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE (testing::Message() << s.key << " = " << s.text);
        EXPECT_EQ (p->setViewStateValue (s.key, s.text), s.changed);
        EXPECT_EQ (p->getViewTab(), s.viewTab);
        EXPECT_EQ (p->getSeqView(), s.seqView);
        EXPECT_EQ (p->getPanZoom(), s.panZoom);
        EXPECT_EQ (p->getIsPolar(), s.isPolar);
        EXPECT_EQ (p->getShowSeq(), s.showSeq);
    }
    EXPECT_EQ (p->getViewStateValue ("viewTab"), "3");
    // The flag was written as "7" but reads back in its normal form, "1".
    EXPECT_EQ (p->getViewStateValue ("showSeq"), "1");
    EXPECT_EQ (p->getViewStateValue ("panZoom"), "4");
    EXPECT_EQ (p->getViewStateValue ("PanZoom"), "");

    // Preferences are shared by every instance of the product through the file, and stay out of
    // the state.
    p->getPrefs()->saveIfNeeded();
    auto q = makeSv7();
    EXPECT_EQ (q->getViewTab(), 3);
    juce::MemoryBlock a, b;
    p->getStateInformation (a);
    // Two preferences change between the two saves; equal bytes show that neither went into the
    // state.
    p->setViewTab (1);
    p->setShowSeq (false);
    p->getStateInformation (b);
    EXPECT_EQ (a, b);
}

TEST_F (Sv7ProcessorTest, MetricSwitchesTheDistanceDisplay)
{
    auto p = makeSv7();
    EXPECT_EQ (p->getHostParameter (0)->getText (0.5f, 64), "0.00");
    EXPECT_EQ (p->getHostParameter (1)->getLabel(), "ft");
    p->setIsMetric (true);
    EXPECT_TRUE (p->getIsMetric());
    EXPECT_TRUE (p->getContainer()->isMetric());
    EXPECT_EQ (p->getHostParameter (1)->getLabel(), "m");
    // Only the display is converted: y stays at 9.999992 feet inside, and 9.999992 * 0.3048 =
    // 3.048, shown as "3.05". The next check confirms that the stored value did not move.
    EXPECT_EQ (p->getHostParameter (1)->getText (p->getHostParameter (1)->getValue(), 64), "3.05");
    EXPECT_FLOAT_EQ (p->getParamValue (Sv7Params::y), 9.999992f);

    // A new instance starts in feet whatever the preference says.
    p->getPrefs()->saveIfNeeded();
    auto q = makeSv7();
    EXPECT_TRUE (q->getIsMetric());
    EXPECT_FALSE (q->getContainer()->isMetric());
    // The preference lives in the file shared by all instances, so it is put back to feet.
    p->setIsMetric (false);
}

TEST_F (Sv7ProcessorTest, LegacyBanksListOnlyExistingFiles)
{
    auto p = makeSv7();
    kvtest::expectLegacyBanksListOnlyExistingFiles (*p, "Selvane");
}

TEST_F (Sv7ProcessorTest, StartsAtPresetZeroWhichGivesEveryDefault)
{
    const KvPresetData& def = Sv7FactoryPresets::mainPresets.front();
    auto p = makeSv7();
    for (int i = 0; i < 87; ++i)
    {
        // Exact comparison on purpose: preset 0 must reach the parameters and their defaults
        // without any rounding on the way.
        EXPECT_EQ (p->getParamValue (i), def.params[(size_t) i]) << i;
        EXPECT_EQ (p->getParamDefault (i), def.params[(size_t) i]) << i;
    }
}

TEST_F (Sv7ProcessorTest, StateRoundTripIsExactAndDamagedStateChangesNothing)
{
    auto a = makeSv7();
    // A fixed seed, so a failure comes back with the same 87 values on the next run.
    juce::Random r (11);
    for (int i = 0; i < 87; ++i)
        a->setParamNormalized (i, r.nextFloat());
    a->setHrtfPath ("Human2", false);
    juce::MemoryBlock state;
    a->getStateInformation (state);

    auto b = makeSv7();
    b->setStateInformation (state.getData(), (int) state.getSize());
    juce::MemoryBlock again;
    b->getStateInformation (again);
    // Saving again must give the same bytes, which also catches a value that is stored correctly
    // but comes back slightly changed, such as by rounding through the normalized range.
    EXPECT_EQ (again, state);
    EXPECT_EQ (b->getInfoValue ("HRIR"), "Human2");
    for (int i = 0; i < 87; ++i)
        EXPECT_EQ (b->getParamValue (i), a->getParamValue (i)) << i;

    // Damaged chunks: cut, flipped, empty, foreign.
    auto c = makeSv7();
    // The state of c before any damage. Every bad chunk goes to the same processor and is compared
    // with this, so a chunk that was applied in part would be noticed.
    juce::MemoryBlock reference;
    c->getStateInformation (reference);
    std::vector<juce::MemoryBlock> damaged;
    damaged.emplace_back (state.getData(), state.getSize() / 2);
    damaged.emplace_back (state.getData(), 3);
    juce::MemoryBlock flipped (state);
    // Changes bytes 0, 7, 14 and so on. The mask is not zero, so each byte it touches really
    // differs, while the size stays right.
    for (size_t i = 0; i < flipped.getSize(); i += 7)
        flipped[i] = (char) (flipped[i] ^ 0x5A);
    damaged.push_back (flipped);
    // 18 is the length of the text without its closing zero.
    damaged.emplace_back ("not a state at all", 18);
    for (const auto& d : damaged)
    {
        c->setStateInformation (d.getData(), (int) d.getSize());
        juce::MemoryBlock now;
        c->getStateInformation (now);
        EXPECT_EQ (now, reference) << d.getSize();
    }
    c->setStateInformation (nullptr, 0);
    juce::MemoryBlock now;
    c->getStateInformation (now);
    EXPECT_EQ (now, reference);
}

TEST_F (Sv7ProcessorTest, EveryPresetAndSectionAppliesAndPlaysFiniteAudio)
{
    auto p = makeSv7();
    p->prepareToPlay (48000.0, 480);
    for (int t = 0; t < Sv7FactoryPresets::numTables; ++t)
    {
        // A table covers numValues parameters from firstParam on. Table 0 holds the main presets;
        // the others hold sections that replace part of the parameters.
        const Sv7FactoryTable& table = Sv7FactoryPresets::tables[t];
        for (const KvPresetData& d : *table.presets)
        {
            SCOPED_TRACE (std::string (table.sectionName) + " " + d.name);
            // Starts from preset 0 each time, so nothing is left from the preset tried before and
            // the set's name is "Human" again.
            p->applyPreset (KvPreset (Sv7FactoryPresets::mainPresets.front(), 87), false, 0);
            // Taken from the processor, not from the table, so the expected values outside the
            // section are those really in force.
            const KvPreset before = p->getPreset();
            p->applyPreset (KvPreset (d, table.numValues), false, table.firstParam);
            for (int i = 0; i < 87; ++i)
            {
                // Position within the section. If a section began at 10, parameter 12 would take
                // its value 2, and parameter 9 would give -1 and keep its earlier value.
                const int k = i - table.firstParam;
                // Table values may lie outside a parameter's range and are limited on the way in,
                // so the expected value is limited the same way.
                const float want = k >= 0 && k < table.numValues ? p->getEffectParam (i)->clamp (d.params[(size_t) k])
                                                                : before.params[(size_t) i];
                // Slot 1 stays on.
                EXPECT_EQ (p->getParamValue (i), i == 55 ? 1.0f : want) << i;
            }
            std::string hrir;
            EXPECT_EQ (p->getPreset().getInfoValue ("HRIR", hrir), true);
            // Just the main presets name a set. A section must leave the name alone, so "Human"
            // from preset 0 remains.
            EXPECT_EQ (hrir, t == 0 ? d.infoValues[0] : "Human");
            float peak = 0.0f;
            // 30 blocks of 480 samples are 0.3 s, giving reflections and reverb time to build up
            // before the peak is judged.
            for (int b = 0; b < 30; ++b)
            {
                auto buffer = noise (2, 480, b);
                process (*p, buffer);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 480; ++i)
                    {
                        // Needed beside the peak: a comparison with NaN is false, so std::max
                        // would keep the old peak and hide it.
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
                        peak = std::max (peak, std::fabs (buffer.getSample (c, i)));
                    }
            }
            EXPECT_LT (peak, 8.0f);
        }
    }
    // "Spkrs - stereo anechoic" clamps Rvb Time 0 to 0.5 and switches the bypass on.
    p->loadPreset (KvPreset (Sv7FactoryPresets::mainPresets[7], 87));
    EXPECT_EQ (p->getParamValue (Sv7Params::rvbTime), 0.5f);
    EXPECT_EQ (p->getParamValue (Sv7Params::bypass), 1.0f);
}

TEST_F (Sv7ProcessorTest, WithoutAHostTransportTheSequencerRunsOnItsOwnClock)
{
    auto p = makeSv7();
    p->prepareToPlay (48000.0, 480);
    p->setParamValue (Sv7Params::seqEnable, 1.0f);
    p->setParamValue (Sv7Params::sync, 0.0f);
    // The two slots differ in X by 20, from -10 to 10, so X shows directly how far the sequencer
    // has come between them.
    p->setParamValue (Sv7Params::slotParam (1, 1), -10.0f);
    p->setParamValue (Sv7Params::slotParam (1, 2), 0.0f);
    p->setParamValue (Sv7Params::slotParam (2, 0), 1.0f);
    p->setParamValue (Sv7Params::slotParam (2, 1), 10.0f);
    // No play head: the framework counts its own time at 120 beats per minute; a quarter of a
    // second is half a beat, halfway from slot 1 to slot 2.
    for (int b = 0; b < 25; ++b)
    {
        auto buffer = noise (2, 480, b);
        process (*p, buffer);
    }
    float x = 0.0f, y = 0.0f, z = 0.0f;
    p->getContainer()->getSourcePosition (x, y, z);
    // 0.48 and not 0.5, because the position belongs to the start of the last block: 24 * 480 =
    // 11520 samples are 0.24 s, or 0.48 beats, giving X = -0.4. One block is worth 0.4, so the
    // tolerance of 0.05 would reveal a clock one block off.
    EXPECT_NEAR (x, -10.0f + 20.0f * 0.48f, 0.05f);
}

TEST_F (Sv7ProcessorTest, EveryWriteOfAPositionPlacesTheSourceAlsoWithItsValueUnchanged)
{
    // Halfway through a glide the host stops (the engine is reset); then "X", "Y" or "Z" is
    // written with the value it holds, by each road a write takes. At the next block the source
    // stands at the three values, as after a new value, instead of gliding on.
    struct Road
    {
        const char* name;
        std::function<void (Sv7Processor&, int index)> write;
    };
    // The first road writes the plain value, the other two the normalized one. Each reads the
    // current value and writes it straight back, so code that skips unchanged values would fail
    // here.
    const std::vector<Road> roads = {
        { "state or preset", [] (Sv7Processor& p, int i) { p.setParamValue (i, p.getParamValue (i)); } },
        { "host", [] (Sv7Processor& p, int i) { p.getParameters()[i]->setValue (p.getParameters()[i]->getValue()); } },
        { "editor", [] (Sv7Processor& p, int i) { p.setParamNormalizedNotifyingHost (i, p.getParamNormalized (i)); } },
    };
    for (const Road& road : roads)
        for (int index : { Sv7Params::x, Sv7Params::y, Sv7Params::z })
        {
            SCOPED_TRACE (testing::Message() << road.name << ", parameter " << index);
            // A new processor for each road and coordinate, since a source already placed by an
            // earlier write would let the next check pass for nothing.
            auto p = makeSv7();
            p->prepareToPlay (48000.0, 960);
            auto b = noise (2, 960, 1);
            process (*p, b);
            // Sends the coordinate far from where it starts (Y starts near 10, hence -20), so the
            // glide is still under way after the three blocks below, 60 ms.
            p->setParamValue (index, index == Sv7Params::y ? -20.0f : 20.0f);
            for (int i = 0; i < 3; ++i)
                process (*p, b);
            // The order is the point of the test: stop first, then write, then process. The write
            // has to survive the reset until the next block.
            p->releaseResources();
            road.write (*p, index);
            process (*p, b);
            float where[3];
            p->getContainer()->getSourcePosition (where[0], where[1], where[2]);
            // All three coordinates must match exactly, not just the one written. The sum x + c
            // relies on X, Y and Z having consecutive indices.
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ (where[c], p->getParamValue (Sv7Params::x + c)) << c;
        }
}

namespace
{
// After an overflow the container resets the graph; that must clear the sources' delay
// lines and filters, the reflections, the late reverb and the crosstalk canceller.
TEST_F (Sv7ProcessorTest, AResetClearsAGraphFullOfNonFiniteValues)
{
    // Two output configurations, because the crosstalk canceller belongs to loudspeaker playback
    // and headphones alone would not exercise it.
    for (const char* config : { "Headphones", "Spkrs 20 deg" })
    {
        SCOPED_TRACE (config);
        auto p = makeSv7();
        p->prepareToPlay (48000.0, 256);
        // Reflections and reverb are switched on so that their delay lines take part and can hold
        // bad values. The parameters are set by their displayed names and texts, so renaming one
        // breaks this list.
        kvtest::setParamTexts (*p, { { "Reflect Enable", "On" }, { "Reverb Enable", "On" }, { "Reverb Gain", "-6" },
                                     { "Rvb Time", "2" }, { "X", "-4" }, { "Output Config", config } });
        kvtest::expectResetClearsAPoisonedGraph (*p);
    }
}
} // namespace
