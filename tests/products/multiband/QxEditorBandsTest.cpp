// Band editing in Quorvex 7's window: adding and deleting bands, selection, bypass, solo and
// mute with their modifiers, knobs and combo boxes on one band or with Option/Alt on every
// active band, the gain sliders and the switches; each user edit one host gesture per touched
// parameter and one undo step.

#include "QxEditorTestSupport.h"

using namespace qxed;
using namespace QxLayout;

namespace
{
// Presses the editor's buttons and works its knobs, combo boxes and sliders, then compares the
// band parameters, the current band, the host gestures and the undo depth with what the edit
// should give. A test sets the bands up on the processor, opens an editor, selects a band and only
// then starts its HostLog, so the setup is not counted as an edit. The later tests also switch
// bands off as the host would, and look at the editor before and after its next poll. Bands count
// from 0 in the code and from 1 in the messages and the monitor parameter.
struct QxEditorBandsTest : ::testing::Test
{
    std::unique_ptr<QxProcessor> processor = makeProcessor();
    QxProcessor& p = *processor;

    float plain (int band, int offset) { return p.getParamValue (bandParam (band, offset)); }
    int active()
    {
        int n = 0;
        // Active bands form one run from the first band: counting ends at the first band with
        // enable 0, whatever stands above it. The test for 6 comes first so that no parameter past
        // the last band is read.
        while (n < 6 && plain (n, QxParams::enable) != 0.0f)
            ++n;
        return n;
    }
    /** Distinct dynamics per band, so copies can be told apart. */
    void markBands()
    {
        // Gives -10, -15, -20 and so on down to -35 dB, so a threshold tells which band it came
        // from.
        for (int b = 0; b < 6; ++b)
            setPlain (p, bandParam (b, QxParams::thresh), -10.0f - 5.0f * (float) b);
    }
};

/** A click as the button reports it: the press (which keeps the modifiers), the toggle, the click. */
void pressButton (QxEditor& e, int button, juce::ModifierKeys mods = {})
{
    // Counts the clicks JUCE reports by itself, which decides below whether the click still has to
    // be made by hand.
    struct Clicks : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++count; }
        int count = 0;
    } clicks;
    auto* b = e.getButton (button);
    // The qualified name picks juce::Button's own listener list even if the button's class has a
    // member of the same name.
    b->juce::Button::addListener (&clicks);
    // Going through the base class is needed because the mouse handlers are public in Component
    // but protected in Button.
    juce::Component& c = *b;
    c.mouseDown (mouseAt (c, { 5, 5 }, { 5, 5 }, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
    c.mouseUp (mouseAt (c, { 5, 5 }, { 5, 5 }, mods));
    // The listener is a local object, so it has to be taken off before this function returns and
    // leaves the button with a dangling pointer.
    b->juce::Button::removeListener (&clicks);
    if (clicks.count == 0) // JUCE saw no pointer over the button: click as it would
    {
        // JUCE flips a toggling button before it reports the click, so the state is flipped first
        // here too. Sending no notification keeps the editor's handler to the one call below.
        if (b->getClickingTogglesState())
            b->setToggleState (! b->getToggleState(), juce::dontSendNotification);
        e.buttonClicked (b);
    }
}
} // namespace

TEST_F (QxEditorBandsTest, AddingSplitsTheCurrentBandAtTheGeometricMeanOfItsEdges)
{
    const struct
    {
        // The outermost bands use the ends of the range as their missing edge: the first row gives
        // sqrt (250 x 20) = 70.7 Hz and the last sqrt (20000 x 5000) = 10 kHz.
        std::vector<float> edges;
        int current;
        float newEdge; // the current band's upper edge after the split
    } cases[] = {
        { { 250.0f, 2000.0f }, 0, std::sqrt (250.0f * 20.0f) },
        { { 200.0f, 2000.0f }, 1, std::sqrt (2000.0f * 200.0f) },
        { { 200.0f, 2000.0f, 5000.0f }, 3, std::sqrt (20000.0f * 5000.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.current);
        setBands (p, c.edges);
        markBands();
        OpenEditor e (p);
        e->selectBand (c.current);
        const int n = active();
        std::vector<float> threshBefore;
        // Thresholds are kept for all six bands, because the split overwrites the ones above the
        // current band.
        for (int b = 0; b < 6; ++b)
            threshBefore.push_back (plain (b, QxParams::thresh));
        const float oldUpper = plain (c.current, QxParams::hi);
        HostLog log (p);
        const int undo = e.undoDepth();
        pressButton (*e, addButton);
        EXPECT_EQ (active(), n + 1);
        EXPECT_EQ (e->getCurrentBand(), c.current);
        EXPECT_NEAR (plain (c.current, QxParams::hi), c.newEdge, c.newEdge * 1e-4f);
        // The new band is a copy of the current one with the old upper edge; the rest moved up.
        EXPECT_NEAR (plain (c.current + 1, QxParams::hi), oldUpper, oldUpper * 1e-4f);
        EXPECT_EQ (plain (c.current + 1, QxParams::thresh), threshBefore[(size_t) c.current]);
        // There are n + 1 bands now, so the loop includes index n. In the second case thresholds
        // of -10, -15, -20 become -10, -15, -15, -20: the copy sits at index 2 and the old third
        // band at index 3.
        for (int b = c.current + 2; b <= n; ++b)
            EXPECT_EQ (plain (b, QxParams::thresh), threshBefore[(size_t) b - 1]) << b;
        EXPECT_TRUE (log.eachOneGesture());
        EXPECT_EQ (e.undoDepth(), undo + 1);
    }
}

TEST_F (QxEditorBandsTest, DeletingRemovesTheCurrentBandAndNothingHappensAtTheLimits)
{
    const struct
    {
        int bands, current;
        // The index stays where it is, so the next band up becomes current. Only when the last
        // band goes does it step down by one, from 2 to 1 in the first row.
        int currentAfter;
        float lastEdge; // upper edge of the new last band
    } cases[] = { { 3, 2, 1, 20000.0f }, { 3, 1, 1, 20000.0f }, { 4, 0, 0, 20000.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bands) + " bands, current " + juce::String (c.current));
        std::vector<float> edges { 150.0f, 1500.0f, 6000.0f, 12000.0f, 16000.0f };
        // One edge fewer than bands: three bands use 150 and 1500 Hz and the rest of the list is
        // dropped.
        edges.resize ((size_t) c.bands - 1);
        setBands (p, edges);
        markBands();
        OpenEditor e (p);
        e->selectBand (c.current);
        const float nextThresh = plain (c.current + 1, QxParams::thresh);
        HostLog log (p);
        const int undo = e.undoDepth();
        pressButton (*e, deleteButton);
        EXPECT_EQ (active(), c.bands - 1);
        EXPECT_EQ (e->getCurrentBand(), c.currentAfter);
        // The top band has to reach 20 kHz whichever band went. When the last one is deleted, the
        // band below must take over its upper edge.
        EXPECT_EQ (plain (c.bands - 2, QxParams::hi), c.lastEdge);
        // With the last band deleted nothing lies above to move down, and nextThresh then belongs
        // to an inactive band.
        if (c.current < c.bands - 1)
        {
            EXPECT_EQ (plain (c.current, QxParams::thresh), nextThresh) << "the bands above moved down";
        }
        EXPECT_TRUE (log.eachOneGesture());
        EXPECT_EQ (e.undoDepth(), undo + 1);
    }

    // Six bands take no more; one band is never deleted.
    for (const auto& limit : { std::vector<float> { 100, 200, 400, 800, 1600 }, std::vector<float> {} })
    {
        setBands (p, limit);
        OpenEditor e (p);
        const int n = active();
        HostLog log (p);
        pressButton (*e, limit.empty() ? deleteButton : addButton);
        EXPECT_EQ (active(), n);
        // At a limit the button must not even open a gesture or write an unchanged value.
        EXPECT_TRUE (log.touched().empty());
    }
}

TEST_F (QxEditorBandsTest, BypassSoloAndMuteWithTheirModifiers)
{
    struct Case
    {
        const char* what;
        int button;
        juce::ModifierKeys mods;
        // One entry per band. Enable is 1 for muted, 2 for on and 3 for solo; dynamics are 0 for
        // bypassed and 1 for working.
        std::vector<int> enablesBefore, dynBefore;
        // In the rows below Shift leaves the current band alone: the others go off if they were
        // all on, otherwise they all come on. Alt flips the current band and gives its new state
        // to the whole row, so 1, 1, 0, 1 becomes all 0.
        std::vector<int> enablesAfter, dynAfter;
    };
    // Four active bands, the second current.
    const Case cases[] = {
        { "mute", muteButton, {}, { 2, 2, 2, 2 }, { 1, 1, 1, 1 }, { 2, 1, 2, 2 }, { 1, 1, 1, 1 } },
        { "unmute", muteButton, {}, { 2, 1, 2, 2 }, { 1, 1, 1, 1 }, { 2, 2, 2, 2 }, { 1, 1, 1, 1 } },
        { "solo", soloButton, {}, { 2, 2, 1, 2 }, { 1, 1, 1, 1 }, { 1, 3, 1, 1 }, { 1, 1, 1, 1 } },
        { "unsolo: every band on, muted ones too",
          soloButton,
          {},
          { 1, 3, 1, 1 },
          { 1, 1, 1, 1 },
          { 2, 2, 2, 2 },
          { 1, 1, 1, 1 } },
        { "bypass", bypassButton, {}, { 2, 2, 2, 2 }, { 1, 1, 1, 1 }, { 2, 2, 2, 2 }, { 1, 0, 1, 1 } },
        { "unbypass", bypassButton, {}, { 2, 2, 2, 2 }, { 1, 0, 1, 1 }, { 2, 2, 2, 2 }, { 1, 1, 1, 1 } },
        { "shift: the others off",
          bypassButton,
          shift,
          { 2, 2, 2, 2 },
          { 1, 1, 1, 1 },
          { 2, 2, 2, 2 },
          { 0, 1, 0, 0 } },
        { "shift: one other off, all on",
          bypassButton,
          shift,
          { 2, 2, 2, 2 },
          { 1, 0, 0, 1 },
          { 2, 2, 2, 2 },
          { 1, 0, 1, 1 } },
        { "alt: all as the current shows",
          bypassButton,
          alt,
          { 2, 2, 2, 2 },
          { 1, 1, 0, 1 },
          { 2, 2, 2, 2 },
          { 0, 0, 0, 0 } },
        { "alt: all on", bypassButton, alt, { 2, 2, 2, 2 }, { 0, 0, 1, 0 }, { 2, 2, 2, 2 }, { 1, 1, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setBands (p, { 100.0f, 1000.0f, 5000.0f });
        for (int b = 0; b < 4; ++b)
        {
            setPlain (p, bandParam (b, QxParams::enable), (float) c.enablesBefore[(size_t) b]);
            setPlain (p, bandParam (b, QxParams::dynEnable), (float) c.dynBefore[(size_t) b]);
        }
        OpenEditor e (p);
        // Selected before the log starts, so that only the button's writes are counted.
        e->selectBand (1);
        HostLog log (p);
        const int undo = e.undoDepth();
        pressButton (*e, c.button, c.mods);
        for (int b = 0; b < 4; ++b)
        {
            EXPECT_EQ (plain (b, QxParams::enable), (float) c.enablesAfter[(size_t) b]) << "band " << b + 1;
            EXPECT_EQ (plain (b, QxParams::dynEnable), (float) c.dynAfter[(size_t) b]) << "band " << b + 1;
        }
        EXPECT_TRUE (log.eachOneGesture());
        EXPECT_EQ (e.undoDepth(), undo + 1);
        // The buttons are compared after a poll, which brings them in line with the parameters.
        // Bypass is lit when the dynamics are off, so its state is the inverse of the parameter.
        e->tick();
        EXPECT_EQ (e->getButton (bypassButton)->getToggleState(), c.dynAfter[1] == 0);
        EXPECT_EQ (e->getButton (muteButton)->getToggleState(), c.enablesAfter[1] == 1);
        EXPECT_EQ (e->getButton (soloButton)->getToggleState(), c.enablesAfter[1] == 3);
    }
}

TEST_F (QxEditorBandsTest, AKnobEditsTheCurrentBandOrWithAltEveryActiveBandInOneGesture)
{
    setBands (p, { 100.0f, 1000.0f, 5000.0f });
    for (bool allBands : { false, true })
    {
        SCOPED_TRACE (allBands ? "alt" : "one band");
        OpenEditor e (p);
        e->selectBand (2);
        auto* knob = e->getKnob (0); // lo gain
        ASSERT_EQ (knob->getParamIndex(), bandParam (2, QxParams::loGain));
        // Band 6 is not active. Its value is kept to show that editing every active band stops at
        // the last active one.
        const float beyond = p.getParamNormalized (bandParam (5, QxParams::loGain));
        HostLog log (p);
        const int undo = e.undoDepth();
        // The two passes use different targets, so the second cannot succeed on values left over
        // from the first.
        const float target = allBands ? 0.8f : 0.3f;
        {
            // Alt is held only while the drag starts and is released before the value moves. The
            // choice between one band and all of them is made at the start and has to last until
            // the drag ends.
            ScopedModifiers m (allBands ? alt : juce::ModifierKeys());
            e->sliderDragStarted (knob);
        }
        // Two changes in a row are still expected as a single "bve" in the log: what counts is one
        // start, values, one end.
        knob->setValue (0.5, juce::sendNotificationSync);
        knob->setValue (target, juce::sendNotificationSync);
        e->sliderDragEnded (knob);
        for (int b = 0; b < 4; ++b)
        {
            const bool edited = allBands || b == 2;
            // Exact comparison on purpose: the target must arrive unrounded in the edited bands,
            // and the other bands must not hold it.
            EXPECT_EQ (p.getParamNormalized (bandParam (b, QxParams::loGain)) == target, edited) << b;
            EXPECT_EQ (log.of (bandParam (b, QxParams::loGain)), edited ? "bve" : "") << b;
        }
        EXPECT_EQ (p.getParamNormalized (bandParam (5, QxParams::loGain)), beyond) << "inactive bands stay";
        EXPECT_EQ (log.touched().size(), allBands ? 4u : 1u);
        EXPECT_EQ (e.undoDepth(), undo + 1);
        EXPECT_FALSE (p.isGestureOpen());
    }
}

TEST_F (QxEditorBandsTest, ComboBoxesWriteTheirChoiceAsOneEdit)
{
    setBands (p, { 100.0f, 1000.0f });
    const struct
    {
        int combo;
        bool altHeld;
        // Combo box ids start at 1, since JUCE keeps 0 for no selection. The parameter is expected
        // to hold the id less one, so item 3 writes 2.
        int item;
        std::vector<int> params;
    } cases[] = {
        { 0, false, 3, { bandParam (1, QxParams::knee) } },
        { 0, true, 1, { bandParam (0, QxParams::knee), bandParam (1, QxParams::knee), bandParam (2, QxParams::knee) } },
        { 1, false, 4, { bandParam (1, QxParams::sideChain) } },
        { 1,
          true,
          2,
          { bandParam (0, QxParams::sideChain), bandParam (1, QxParams::sideChain),
            bandParam (2, QxParams::sideChain) } },
        { 2, false, 3, { QxParams::xoverSlope } },
        { 3, false, 4, { QxParams::lookahead } },
        { 4, false, 1, { QxParams::dynMode } },
        { 5, false, 2, { QxParams::scEqType } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.combo) + (c.altHeld ? " alt" : ""));
        OpenEditor e (p);
        e->selectBand (1);
        HostLog log (p);
        const int undo = e.undoDepth();
        // Unlike the knob, a combo box has no drag start, so the modifier stays held while the
        // choice is made.
        ScopedModifiers m (c.altHeld ? alt : juce::ModifierKeys());
        e->getCombo (c.combo)->setSelectedId (c.item, juce::sendNotificationSync);
        for (int index : c.params)
            EXPECT_EQ (p.getParamValue (index), (float) (c.item - 1)) << index;
        // Compares the order as well as the set, so with Alt the bands are expected from the first
        // to the last. The combos from 2 on write one shared parameter and take no band.
        EXPECT_EQ (log.touched(), c.params);
        EXPECT_TRUE (log.eachOneGesture());
        EXPECT_EQ (e.undoDepth(), undo + 1);
    }
}

TEST_F (QxEditorBandsTest, SelectingABandRebindsTheBandWidgetsAndAPresetLoadKeepsTheSelectionValid)
{
    setBands (p, { 100.0f, 1000.0f, 5000.0f });
    OpenEditor e (p);
    e->selectBand (3);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (e->getKnob (i)->getParamIndex(), bandParam (3, bandOffsets[i]));
        EXPECT_EQ (e->getTextBox (i)->getParamIndex(), bandParam (3, bandOffsets[i]));
    }
    EXPECT_EQ (e->getCombo (0)->getParamIndex(), bandParam (3, QxParams::knee));
    EXPECT_EQ (e->getCombo (1)->getParamIndex(), bandParam (3, QxParams::sideChain));
    // The knob works on the normalized value, not on decibels.
    EXPECT_DOUBLE_EQ (e->getKnob (1)->getValue(), p.getParamNormalized (bandParam (3, QxParams::thresh)));

    // A state with two bands: band 4 is gone, band 1 becomes current.
    setBands (p, { 300.0f });
    // This goes through the editor's notice of a loaded state, not the poll. The selection returns
    // to the first band here, whereas bands switched off by the host leave the last active one
    // current.
    e->sendSettingChanged ("PresetLoad");
    EXPECT_EQ (e->getCurrentBand(), 0);
}

TEST_F (QxEditorBandsTest, BandsTheHostSwitchesOffHandTheCurrentBandToTheLastActiveOneWithoutAWriteBack)
{
    // Band 4 of four current, its key monitored; the host switches bands 3 and 4 off. Band 2
    // becomes current at the next poll, its widgets bound; the host's automation is no edit, so
    // nothing goes back to it: the monitor stays on band 4 and no undo step is made.
    setBands (p, { 100.0f, 1000.0f, 5000.0f });
    OpenEditor e (p);
    e->selectBand (3);
    pressButton (*e, scMonitorButton);
    ASSERT_EQ (p.getParamValue (QxParams::scMonitor), 4.0f);
    setPlain (p, bandParam (3, QxParams::enable), 0.0f);
    setPlain (p, bandParam (2, QxParams::enable), 0.0f);
    // Read after the host's two writes, so the comparison at the end covers the poll alone.
    const int undo = e.undoDepth();
    HostLog log (p);
    e->tick();
    EXPECT_EQ (e->getCurrentBand(), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (e->getKnob (i)->getParamIndex(), bandParam (1, bandOffsets[i])) << i;
    EXPECT_EQ (e->getCombo (1)->getParamIndex(), bandParam (1, QxParams::sideChain));
    EXPECT_TRUE (log.touched().empty());
    EXPECT_EQ (p.getParamValue (QxParams::scMonitor), 4.0f);
    EXPECT_EQ (e.undoDepth(), undo);
}

TEST_F (QxEditorBandsTest, AddingOrDeletingBeforeThePollSawTheCurrentBandSwitchedOffMovesTheMonitorInTheSameEdit)
{
    // The current band's key is monitored; the host switches bands off and the click comes
    // before the poll. The band the edit makes current takes the monitor, inside the edit's
    // one gesture and undo step.
    const struct
    {
        const char* what;
        int bands, current; // active bands and the current one (0-based) before the host's switch
        // In the first row bands 1 and 2 remain, band 2 is split and stays current at index 1. In
        // the last row three remain, the third is deleted and the current index drops to 1. With
        // none left, adding brings band 1 back at index 0.
        int switchedOff;    // the host switches this band and the ones above it off
        int button;
        int currentAfter;
    } cases[] = {
        { "+ with the last active band split", 3, 2, 2, addButton, 1 },
        { "+ with no band left: band 1 back", 3, 2, 0, addButton, 0 },
        { "delete with the last active band deleted", 4, 3, 3, deleteButton, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> edges { 150.0f, 1500.0f, 6000.0f, 12000.0f, 16000.0f };
        edges.resize ((size_t) c.bands - 1);
        setBands (p, edges);
        // The case before leaves the monitor on, and the press below has to switch it on for this
        // case's band.
        setPlain (p, QxParams::scMonitor, 0.0f);
        OpenEditor e (p);
        e->selectBand (c.current);
        pressButton (*e, scMonitorButton);
        ASSERT_EQ (p.getParamValue (QxParams::scMonitor), (float) (c.current + 1));
        // No tick follows these writes: the editor still believes the old band is current when the
        // button is pressed.
        for (int b = c.switchedOff; b < c.bands; ++b)
            setPlain (p, bandParam (b, QxParams::enable), 0.0f);
        HostLog log (p);
        const int undo = e.undoDepth();
        pressButton (*e, c.button);
        EXPECT_EQ (e->getCurrentBand(), c.currentAfter);
        // The monitor counts from 1 and uses 0 for off, hence the added one.
        EXPECT_EQ (p.getParamValue (QxParams::scMonitor), (float) (c.currentAfter + 1));
        EXPECT_EQ (log.of (QxParams::scMonitor), "bve");
        EXPECT_TRUE (log.eachOneGesture());
        EXPECT_EQ (e.undoDepth(), undo + 1);
        EXPECT_FALSE (p.isGestureOpen());
    }
}

TEST_F (QxEditorBandsTest, ABandButtonClickedBeforeThePollSawTheCurrentBandSwitchedOffChangesNothing)
{
    // The host switched band 3 of three off after the last poll: Solo, Mute or Bypass, with or
    // without their modifiers, would act on a band no longer shown. The click writes nothing,
    // the buttons show the band then current, and that is band 2.
    const struct
    {
        const char* what;
        int button;
        juce::ModifierKeys mods;
    } cases[] = { { "solo", soloButton, {} },
                  { "mute", muteButton, {} },
                  { "bypass", bypassButton, {} },
                  { "shift: the others' bypass", bypassButton, shift },
                  { "alt: every band's bypass", bypassButton, alt } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setBands (p, { 100.0f, 1000.0f });
        setPlain (p, bandParam (1, QxParams::dynEnable), 0.0f); // band 2 bypassed
        OpenEditor e (p);
        e->selectBand (2);
        // Switched off without a poll, so the editor still shows band 3 as current when the click
        // arrives.
        setPlain (p, bandParam (2, QxParams::enable), 0.0f);
        const int undo = e.undoDepth();
        HostLog log (p);
        pressButton (*e, c.button, c.mods);
        EXPECT_TRUE (log.touched().empty());
        EXPECT_EQ (e.undoDepth(), undo);
        // The click itself has to bring the selection up to date, since no poll has run. The
        // ignored press may have flipped the button, so its state must be set again from band 2,
        // whose bypass makes it differ from the other two.
        EXPECT_EQ (e->getCurrentBand(), 1);
        EXPECT_TRUE (e->getButton (bypassButton)->getToggleState());
        EXPECT_FALSE (e->getButton (soloButton)->getToggleState());
        EXPECT_FALSE (e->getButton (muteButton)->getToggleState());
    }
}

TEST_F (QxEditorBandsTest, GainSlidersAndTheLimiterSwitchAreOneHostEditEach)
{
    OpenEditor e (p);
    {
        HostLog log (p);
        const int undo = e.undoDepth();
        auto& s = e->getInputSlider();
        // The editor is handed the slider's callbacks directly, in drag order. Without the start
        // and end calls the log would show no complete gesture.
        e->imageSliderDragStarted (&s);
        s.setValue (0.75f);
        e->imageSliderValueChanged (&s);
        e->imageSliderDragEnded (&s);
        EXPECT_FLOAT_EQ (p.getParamNormalized (QxParams::inputGain), 0.75f);
        EXPECT_EQ (log.of (QxParams::inputGain), "bve");
        EXPECT_EQ (e.undoDepth(), undo + 1);
    }
    {
        // A double click returns the slider to the middle: an edit of its own.
        HostLog log (p);
        auto& s = e->getOutputSlider();
        // No drag callbacks are called by hand here: the double click has to open and close the
        // gesture by itself.
        s.mouseDoubleClick (mouseAt (s, { 15, 80 }, { 15, 80 }));
        EXPECT_FLOAT_EQ (p.getParamNormalized (QxParams::outputGain), 0.5f);
        EXPECT_EQ (log.of (QxParams::outputGain), "bve");
    }
    {
        HostLog log (p);
        const int undo = e.undoDepth();
        // The old state is read first, so the test holds whichever way the limiter is set by
        // default.
        const bool was = p.getParamValue (QxParams::limiterEnable) != 0.0f;
        pressButton (*e, limiterButton);
        EXPECT_EQ (p.getParamValue (QxParams::limiterEnable) != 0.0f, ! was);
        EXPECT_EQ (log.of (QxParams::limiterEnable), "bve") << "the host hears the switch";
        EXPECT_EQ (e.undoDepth(), undo + 1);
    }
}
