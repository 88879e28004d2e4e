// Parameter access by index, edit and gesture groups, the separate bypass parameter and
// latency reporting, driven through the test product.

#include "KvParameter.h"
#include "KvfxC.h"
#include "TestSupport.h"
#include "TpProcessor.h"
#include "TpTestSupport.h"
#include "TpfxC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// The fixture writes preferences under the same name that the processors in these tests carry, so
// both ends meet in one file.
const char* const product = TpProcessor::productInfo.productName;

/** Records edits as the editor's preset manager would see them. */
struct RecordingEditIFace : ParamEditIFace
{
    void beginEdit (bool pushUndo) override
    {
        editing = true;
        // Counts the edits that ask for an undo step, not every edit, so a whole gesture can be
        // told from single writes.
        if (pushUndo)
            ++undoSnapshots;
    }
    void endEdit() override { editing = false; }
    bool isEditing() override { return editing; }

    bool editing = false;
    int undoSnapshots = 0;
};

/** Counts what the host would be told. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.add ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other kinds of processor change arrive through the same call, so the latency flag has to
        // be looked at first.
        if (details.latencyChanged)
            ++latencyReports;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.add (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.add (index); }

    // Index and normalised value in order of arrival; a write of 3 dB to the output gain shows up
    // here as 27/48.
    juce::Array<std::pair<int, float>> changes;
    juce::Array<int> begins, ends;
    int latencyReports = 0;
};

/** Reads the host parameters as a host on another thread could in the middle of a rebuild:
    once the graph and its descriptors are made anew, before the saved values return. */
struct MidRebuildReader : TpProcessor
{
    // Built directly because the override below must belong to the object under test. The test
    // therefore has to call init() itself.
    MidRebuildReader() : TpProcessor (new TpProcessorConfig(), TpProcessor::productInfo) {}

    void onEffectCreated() override
    {
        // The base class goes first, so the values read afterwards are those a host would meet
        // once its part of the creation is done.
        TpProcessor::onEffectCreated();
        // This runs again at every rebuild, so old values are dropped; otherwise the vector would
        // grow and no longer compare with one set of parameters.
        seen.clear();
        for (auto* parameter : getParameters())
            seen.push_back (parameter->getValue());
    }

    std::vector<float> seen;
};

using kvtest::makeProcessor;

class KvParamAccessTest : public testing::Test
{
protected:
    // Preferences outlive a processor. Without the empty file, a DynamicLatencyUpdate of 0 saved
    // by one test would change how the latency tests after it behave.
    void SetUp() override { kvtest::writePrefs (product, {}); }
};
} // namespace

TEST_F (KvParamAccessTest, PlainAndNormalisedAccessByIndex)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getNumEffectParams(), TpfxC::numParams);
    EXPECT_EQ (p->getNumPresetParams(), TpfxC::numParams);
    // Valid indices run from 0 to numParams - 1. One step outside on either side answers null, so
    // callers have to check the pointer.
    EXPECT_EQ (p->getEffectParam (-1), nullptr);
    EXPECT_EQ (p->getEffectParam (TpfxC::numParams), nullptr);
    EXPECT_EQ (p->getHostParameter (TpfxC::numParams), nullptr);

    // The gain runs linearly from -24 to 24 dB, so 12 dB is (12 + 24) / 48 = 0.75.
    p->setParamValue (TpfxC::outGainIndex, 12.0f);
    EXPECT_FLOAT_EQ (p->getParamNormalized (TpfxC::outGainIndex), 0.75f);
    p->setParamNormalized (TpfxC::toneFreqIndex, 0.5f); // logarithmic 20..20000
    // Halfway on a logarithmic scale is the geometric mean: 20 * 1000^0.5 = 632.456. A linear
    // mapping would give 10010.
    EXPECT_NEAR (p->getParamValue (TpfxC::toneFreqIndex), 632.456f, 0.01f);
    // The four modes are 0 to 3, so 7 is limited to 3, the last one, and the text is then that of
    // mode 3.
    p->setParamValue (TpfxC::modeIndex, 7.0f);
    EXPECT_EQ (p->getParamValue (TpfxC::modeIndex), 3.0f);
    EXPECT_EQ (p->getParamText (TpfxC::modeIndex), "Right");
    EXPECT_EQ (p->getParamName (TpfxC::toneFreqIndex), "Tone");
    EXPECT_EQ (p->getParamDefault (TpfxC::toneFreqIndex), 20000.0f);
    EXPECT_EQ (p->getParamDefaultNormalized (TpfxC::toneFreqIndex), 1.0f);
}

TEST_F (KvParamAccessTest, HostParametersReportStepsNamesAndTexts)
{
    auto p = makeProcessor();
    const auto& params = p->getParameters();
    struct Case
    {
        int index;
        int steps;
        bool discrete;
    };
    // The stepped parameters report how many states they have. The continuous ones report the
    // largest 32-bit signed integer, so a caller must not size a list by the step count without
    // asking isDiscrete.
    for (const Case& c : { Case { TpfxC::bypassIndex, 2, true }, Case { TpfxC::modeIndex, 4, true },
                           Case { TpfxC::outGainIndex, 2147483647, false }, Case { TpfxC::toneFreqIndex, 2147483647, false } })
    {
        EXPECT_EQ (params[c.index]->getNumSteps(), c.steps) << c.index;
        EXPECT_EQ (params[c.index]->isDiscrete(), c.discrete) << c.index;
    }
    // A limit of 5 leaves four characters of the name, while a limit of 3 leaves three characters
    // of the text below. The two limits are not counted alike.
    EXPECT_EQ (params[TpfxC::outGainIndex]->getName (5), "Outp");
    EXPECT_EQ (params[TpfxC::outGainIndex]->getLabel(), "dB");
    EXPECT_EQ (params[TpfxC::outGainIndex]->getText (0.75f, 3), "12.");
    // A limit of 0 means the text is not cut, rather than that it comes back empty.
    EXPECT_EQ (params[TpfxC::outGainIndex]->getText (0.75f, 0), "12.0");
    EXPECT_TRUE (params[TpfxC::bypassIndex]->isAutomatable());
}

TEST_F (KvParamAccessTest, NotifyingWritesOpenOneEditEachUnlessAGestureIsOpen)
{
    auto p = makeProcessor();
    RecordingEditIFace edits;
    HostListener host;
    p->setParamEditIFace (&edits);
    p->addListener (&host);

    p->setParamValueNotifyingHost (TpfxC::outGainIndex, 3.0f);
    p->setParamNormalizedNotifyingHost (TpfxC::keyMixIndex, 0.5f);
    // No gesture is open yet, so each of the two writes opens an edit with its own undo snapshot
    // and closes it again before returning.
    EXPECT_EQ (edits.undoSnapshots, 2);
    EXPECT_FALSE (edits.editing);
    ASSERT_EQ (host.changes.size(), 2);
    EXPECT_EQ (host.changes[0].first, TpfxC::outGainIndex);
    EXPECT_FLOAT_EQ (host.changes[0].second, 27.0f / 48.0f);

    // The parameters are gathered first; beginGestures then opens them as one group and
    // endGestures closes that group.
    p->addGestureParam (TpfxC::outGainIndex);
    p->addGestureParam (TpfxC::toneFreqIndex);
    p->beginGestures();
    EXPECT_TRUE (p->isGestureOpen());
    for (float v : { 1.0f, 2.0f, 3.5f })
        p->setParamValueNotifyingHost (TpfxC::outGainIndex, v);
    p->setParamValueNotifyingHost (TpfxC::toneFreqIndex, 500.0f);
    p->endGestures();
    EXPECT_FALSE (p->isGestureOpen());
    EXPECT_EQ (edits.undoSnapshots, 3); // one for the whole gesture
    // The lists hold these two entries and nothing else, so the single writes at the top sent no
    // gesture messages. Begin and end both follow the order in which the parameters were added.
    EXPECT_EQ (host.begins, juce::Array<int> ({ TpfxC::outGainIndex, TpfxC::toneFreqIndex }));
    EXPECT_EQ (host.ends, juce::Array<int> ({ TpfxC::outGainIndex, TpfxC::toneFreqIndex }));

    // Plain writes tell neither the host nor the undo.
    const int changesBefore = host.changes.size();
    p->setParamValue (TpfxC::outGainIndex, -3.0f);
    p->setParamNormalized (TpfxC::outGainIndex, 0.1f);
    EXPECT_EQ (host.changes.size(), changesBefore);
    EXPECT_EQ (edits.undoSnapshots, 3);

    // The listener and the edit interface were declared after the processor and are destroyed
    // before it, so both are detached while they still exist.
    p->removeListener (&host);
    p->setParamEditIFace (nullptr);
}

TEST_F (KvParamAccessTest, EnableSwitchProductGetsAnInvertedBypassParameter)
{
    // A copy is changed, because productInfo is shared by the other tests.
    KvProductInfo info = TpProcessor::productInfo;
    info.bypassParamIsBypass = 0; // parameter 0 is an enable switch (1 = on)
    auto p = makeProcessor (info);
    auto* bypass = dynamic_cast<KvBypassParameter*> (p->getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    // The bypass parameter stands outside the indexed list, so the indices of the effect's
    // parameters do not shift. Parameter 0 keeps its place but can no longer be automated.
    EXPECT_FALSE (p->getParameters().contains (bypass));
    EXPECT_FALSE (p->getParameters()[0]->isAutomatable());
    EXPECT_EQ (bypass->getName (100), "Bypass");

    p->setParamValue (0, 0.0f); // switched off: the host sees "bypassed"
    // The bypass value is one minus the switch: switch 0 reads as bypass 1, and its text "On"
    // speaks of the bypass, not of the effect.
    EXPECT_EQ (bypass->getValue(), 1.0f);
    EXPECT_EQ (bypass->getText (1.0f, 10), "On");

    struct BypassListener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { values.add (v); }
        void parameterGestureChanged (int, bool) override {}
        juce::Array<float> values;
    } listener;
    bypass->addListener (&listener);
    p->setParamValueNotifyingHost (0, 1.0f); // the editor switches it on
    // The listener gets the inverted value as well, switch 1 arriving as 0, and gets it once.
    EXPECT_EQ (listener.values, juce::Array<float> ({ 0.0f }));
    p->setParamValue (0, 0.0f); // a plain write does not tell the host
    EXPECT_EQ (listener.values.size(), 1);

    // The inversion also holds in the other direction: bypass 0 from the host is stored as switch
    // 1.
    bypass->setValue (0.0f); // the host un-bypasses: the enable switch goes on
    EXPECT_EQ (p->getParamValue (0), 1.0f);
    bypass->removeListener (&listener);
}

TEST_F (KvParamAccessTest, LatencyFollowsEditorChangesAndStateLoadsNotHostAutomation)
{
    auto p = makeProcessor();
    HostListener host;
    p->addListener (&host);
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_FALSE (p->hasFixedLatency());

    // The look-ahead choices 0, 1, 2 and 3 stand for 0, 64, 256 and 1024 samples, as the checks in
    // this and the following tests show.
    p->setParamValueNotifyingHost (TpfxC::lookAheadIndex, 2.0f); // editor side
    EXPECT_EQ (p->getLatencySamples(), 256);

    // The host writes normalised values, so 1.0 is the last choice, 3. The parameter changes at
    // once, but the latency stays at 256 until prepareToPlay brings it up to date.
    p->getParameters()[TpfxC::lookAheadIndex]->setValue (1.0f); // host automation: 1024 later
    EXPECT_EQ (p->getLatencySamples(), 256);
    p->prepareToPlay (48000.0, 128);
    EXPECT_EQ (p->getLatencySamples(), 1024);

    juce::MemoryBlock state;
    p->setParamValue (TpfxC::lookAheadIndex, 1.0f);
    // The state is taken while choice 1 is set. The latency is then moved to 0, so the 64 read
    // after loading can come only from the state.
    p->getStateInformation (state);
    p->setParamValueNotifyingHost (TpfxC::lookAheadIndex, 0.0f);
    EXPECT_EQ (p->getLatencySamples(), 0);
    p->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p->getLatencySamples(), 64);
    EXPECT_EQ (host.latencyReports, 5); // 256, 1024, 64 (plain write), 0, 64
    p->removeListener (&host);
}

TEST_F (KvParamAccessTest, WhileStreamingWithoutDynamicUpdatesTheReportWaits)
{
    auto p = makeProcessor();
    p->setDynamicLatencyUpdate (false);
    p->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (4, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // Processing a block is what marks the processor as streaming; prepareToPlay alone is not
    // relied on for that.
    p->processBlock (buffer, midi); // streaming from here

    p->setParamValueNotifyingHost (TpfxC::lookAheadIndex, 3.0f);
    // The parameter already holds choice 3, but the report is held back and the host still sees
    // the initial 0.
    EXPECT_EQ (p->getLatencySamples(), 0);
    p->releaseResources();
    // Once the resources are released the waiting change can be reported, and this call does it:
    // choice 3 gives 1024.
    p->updateLatency();
    EXPECT_EQ (p->getLatencySamples(), 1024);

    // With dynamic updates on, the same kind of write is reported in the middle of streaming,
    // without a release or a further call.
    p->setDynamicLatencyUpdate (true);
    p->processBlock (buffer, midi);
    p->setParamValueNotifyingHost (TpfxC::lookAheadIndex, 1.0f);
    EXPECT_EQ (p->getLatencySamples(), 64);
}

TEST_F (KvParamAccessTest, ReportedLatencyIsTheDelayOfTheSignal)
{
    for (int choice = 0; choice < 4; ++choice)
    {
        auto p = makeProcessor();
        p->setParamValueNotifyingHost (TpfxC::lookAheadIndex, (float) choice);
        p->prepareToPlay (48000.0, 512);
        // The buffer must be longer than the largest delay, 1024, or the impulse would not come
        // out within it. It is also four times the block size announced to prepareToPlay.
        juce::AudioBuffer<float> buffer (4, 2048);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        // Stays -1 if no sample is exactly 1.0, so an impulse that is lost or changed in level
        // fails for every choice, including the one without delay.
        int peak = -1;
        for (int i = 0; i < 2048; ++i)
            if (buffer.getSample (0, i) == 1.0f)
                peak = i;
        EXPECT_EQ (peak, p->getLatencySamples()) << "choice " << choice;
    }
}

TEST_F (KvParamAccessTest, EditorSideAccessEntersTheContainerLock)
{
    // A host may rebuild the graph (prepareToPlay) on another thread than the editor's: every
    // editor-side access to descriptors, context or graph enters the lock the rebuild holds.
    auto p = makeProcessor();
    auto* parameter = dynamic_cast<KvParameter*> (p->getHostParameter (TpfxC::outGainIndex));
    ASSERT_NE (parameter, nullptr);
    // The results are thrown away; what matters is whether the call entered the lock. A new
    // editor-side accessor needs an entry here to be covered.
    const std::pair<const char*, std::function<void()>> accesses[] = {
        { "getContextNumInputs", [&] { p->getContextNumInputs(); } },
        { "getContextSampleRate", [&] { p->getContextSampleRate(); } },
        { "getParamValue", [&] { p->getParamValue (TpfxC::outGainIndex); } },
        { "getParamNormalized", [&] { p->getParamNormalized (TpfxC::outGainIndex); } },
        { "getParamDefault", [&] { p->getParamDefault (TpfxC::outGainIndex); } },
        { "getParamText", [&] { p->getParamText (TpfxC::outGainIndex); } },
        { "setParamValue", [&] { p->setParamValue (TpfxC::outGainIndex, -3.0f); } },
        { "setParamNormalizedNotifyingHost", [&] { p->setParamNormalizedNotifyingHost (TpfxC::outGainIndex, 0.4f); } },
        { "setParamValueNotifyingHost", [&] { p->setParamValueNotifyingHost (TpfxC::outGainIndex, -6.0f); } },
        { "getName", [&] { parameter->getName (64); } },
        { "getTextWithUnit", [&] { parameter->getTextWithUnit (0.5f); } },
        { "getValueForText", [&] { parameter->getValueForText ("-2"); } },
        { "getMin", [&] { parameter->getMin(); } },
    };
    // A reference to the lock's live counter, so the count must be taken right before the access
    // and read again right after it.
    const KvStats& entries = p->getEffect()->getLock().getWaitStats();
    for (const auto& [name, access] : accesses)
    {
        const int before = entries.getCount();
        access();
        // An access may enter the lock more than once, so the count has to grow but not by an
        // exact amount.
        EXPECT_GT (entries.getCount(), before) << name;
    }
}

TEST_F (KvParamAccessTest, HostReadsDuringARebuildKeepTheValuesTheParametersHad)
{
    // Hosts read values on any thread without a lock, also while prepareToPlay rebuilds the
    // graph on another: such a read must not touch the descriptors being re-initialised, nor
    // see the new graph's defaults before the saved values return.
    MidRebuildReader p;
    p.init();
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<float> before;
    for (int i = 0; i < TpfxC::numParams; ++i)
    {
        p.setParamNormalized (i, 0.7f);
        parameters.push_back (p.getHostParameter (i));
        // What the parameter answers is recorded instead of 0.7, since a stepped parameter such as
        // the mode cannot hold 0.7 and settles on one of its steps.
        before.push_back (parameters.back()->getValue());
    }

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, changedReads { 0 };
    // Both vectors are filled before the thread starts and stay unchanged while it runs. The
    // thread only counts differences; the checks are made on the test's own thread after the join.
    std::thread host (
        [&]
        {
            while (! done.load())
            {
                for (size_t i = 0; i < parameters.size(); ++i)
                    if (parameters[i]->getValue() != before[i])
                        ++changedReads;
                ++reads;
            }
        });
    for (const double rate : { 44100.0, 96000.0, 48000.0, 88200.0, 44100.0 })
    {
        // Emptied so that a prepareToPlay that does not rebuild leaves nothing here and fails the
        // comparison, instead of passing on the values of the last round.
        p.seen.clear();
        p.prepareToPlay (rate, 256);
        // This must not become an ASSERT: returning early would destroy a thread that has not been
        // joined, which ends the whole program.
        EXPECT_EQ (p.seen, before) << "mid-rebuild at " << rate;
        EXPECT_EQ (p.getContextSampleRate(), (float) rate);
    }
    // However the threads were scheduled, the reader has made a whole pass since the rebuilds.
    const int readsBefore = reads.load();
    // Two more passes are needed, not one: the pass under way when the count was read may have
    // begun before the last rebuild, but the one after it began later.
    while (reads.load() < readsBefore + 2)
        std::this_thread::yield();
    done = true;
    host.join();
    EXPECT_EQ (changedReads.load(), 0);
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getValue(), before[i]) << i;
}
