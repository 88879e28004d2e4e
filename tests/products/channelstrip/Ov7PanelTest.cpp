// The channel strip's main panel in process: display and dynamics tabs with automatic
// switching and the large EQ layout, control edits with their gestures and undo steps, edits of
// several EQ bands, the EQ section for each display, EQ-match mode's snapshot, the parameter
// refresh, and the meters, readouts and scales against known signals.

#include "KvOv7C.h"
#include "Ov7EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace ov7test;

namespace
{
// Parameters of a main-EQ band, as used below: k 0 is the state (0 off, 1 bypassed, 2 in use), 1
// the type, 2 the channel mode, 3 the frequency, 4 the width and 5 the gain. Bands lie six apart
// from parameter 6, so band 3's type is 6 + 3 * 6 + 1 = 25.
int bandParam (int band, int k)
{
    return Ov7Params::eqBandParam (band, k);
}

/** A click on a panel button as the button reports it (its own toggle first). */
void click (Ov7EditComp& panel, int i)
{
    auto* b = panel.buttons[i];
    // The toggle is flipped without a notification, so the handler runs once, from the call below,
    // and sees the state the click leaves behind.
    if (b->getClickingTogglesState())
        b->setToggleState (! b->getToggleState(), juce::dontSendNotification);
    panel.buttonClicked (b);
}

/** A knob dragged to a normalised value. */
void dragKnob (Ov7EditComp& panel, int k, float to)
{
    // The change is delivered synchronously, so it reaches the panel between the start and the end
    // of the drag. JUCE sends none when the value is the one already set, so a target equal to the
    // current value would log no change.
    auto* knob = panel.knobs[k];
    panel.sliderDragStarted (knob);
    knob->setValue (to, juce::sendNotificationSync);
    panel.sliderDragEnded (knob);
}

// Converts a plain value such as dB or Hz to the 0 to 1 range the knobs work in. The index has to
// name a KvParameter.
float normalisedOf (Ov7Processor& p, int index, float plain)
{
    return dynamic_cast<KvParameter*> (p.getHostParameter (index))->toNormalized (plain);
}

// Turns six switches off, the EQ's (3) among them, so that the test sine leaves at the level it
// came in. Tests that need a section switch it on after this call, as it would undo an earlier
// switch.
void isolate (Ov7Processor& p)
{
    for (int enable : { 78, 93, 108, 112, 1, 3 })
        setPlain (p, enable, 0.0f);
}

/** Two main-EQ bands in use and both selected on the EQ display, the first current. */
void selectTwoBands (OpenEditor& editor, int a, float gainA, int b, float gainB, int typeB = 0)
{
    auto& p = editor.processor;
    for (int band = 0; band < Ov7Params::numEqBands; ++band)
        setPlain (p, bandParam (band, 0), band == a || band == b ? 2.0f : 0.0f);
    setPlain (p, bandParam (a, 1), 0.0f);
    setPlain (p, bandParam (b, 1), (float) typeB);
    setPlain (p, bandParam (a, 5), gainA);
    setPlain (p, bandParam (b, 5), gainB);
    setPlain (p, bandParam (a, 3), 1000.0f);
    setPlain (p, bandParam (b, 3), 300.0f);
    // The window takes the new values in before the bands are selected, so that the choice of the
    // reference band and the knob bindings can rest on them.
    editor->pollParameters();
    editor.panel().setDispTab (2);
    auto& view = editor.panel().getMainEqView()->getBandView();
    view.setCurBand (a, true);
    view.setSelectedBands ({ a, b });
}
} // namespace

//==============================================================================
TEST (Ov7Panel, DisplayButtonsChooseTheirDisplayAndDynamicsTab)
{
    // Button 5 + t belongs to display t. The rows run in order: buttons 7 and 10 expect the same
    // dynamics tab as the row before them.
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    const struct
    {
        int button, display, dynTab;
    } cases[] = { { 5, 0, 0 }, { 8, 3, 1 }, { 6, 1, 0 }, { 7, 2, 0 }, { 9, 4, 1 }, { 10, 5, 1 } };
    for (bool autoDisp : { true, false })
    {
        p->setAutoDisp (autoDisp);
        for (const auto& c : cases)
        {
            click (panel, c.button);
            EXPECT_EQ (p->getDispTab(), c.display) << c.button;
            EXPECT_EQ (p->getDynTab(), c.dynTab) << c.button;
            for (int t = 0; t < 6; ++t)
            {
                EXPECT_EQ (panel.getDisplayView (t)->isVisible(), t == c.display) << c.button << " view " << t;
                EXPECT_EQ (panel.buttons[5 + t]->getToggleState(), t == c.display) << c.button << " button " << t;
            }
            // Checked just for the EQ displays, because the stored one is where the panel goes
            // when an EQ control is touched while another display is shown.
            if (Ov7EditComp::isEqDisplay (c.display))
            {
                EXPECT_EQ (p->getLastEqDispTab(), c.display);
            }
        }
    }
}

TEST (Ov7Panel, TheDynamicsTabRebindsTheSharedControls)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    // The gate and compressor parameters lie 15 apart in the same order, so the gate's 80 pairs
    // with the compressor's 95 and its 89 with 104.
    const struct
    {
        int knob, gate, comp;
    } knobs[] = { { 0, 80, 95 }, { 1, 81, 96 }, { 2, 84, 99 }, { 3, 85, 100 }, { 4, 82, 97 }, { 5, 83, 98 } };
    const struct
    {
        int combo, gate, comp;
    } combos[] = { { 0, 87, 102 }, { 1, 79, 94 }, { 2, 88, 103 }, { 3, 86, 101 } };
    setPlain (*p, 89, 1.0f); // the gate's side-chain monitor on, the compressor's off
    editor->pollParameters();
    for (int tab : { 0, 1, 0 })
    {
        panel.setDynTab (tab);
        const bool gate = tab == 0;
        for (const auto& k : knobs)
        {
            EXPECT_EQ (panel.knobs[k.knob]->getParamIndex(), gate ? k.gate : k.comp);
            EXPECT_EQ (panel.valueBoxes[k.knob]->getParamIndex(), gate ? k.gate : k.comp);
            EXPECT_TRUE (panel.knobs[k.knob]->getInfoText().contains (gate ? "gate" : "compressor"));
        }
        for (const auto& c : combos)
            EXPECT_EQ (panel.getCombo (c.combo).getParamIndex(), gate ? c.gate : c.comp);
        EXPECT_EQ (panel.buttons[3]->getParamIndex(), gate ? 89 : 104);
        // With just the gate's monitor switched on, the button's state tells which parameter it
        // shows, beyond the index it reports.
        EXPECT_EQ (panel.buttons[3]->getToggleState(), gate);
        EXPECT_EQ (panel.getGatePresetBox().isVisible(), gate);
        EXPECT_EQ (panel.getCompPresetBox().isVisible(), ! gate);
        EXPECT_EQ (panel.getDynColor().getFrameColour(), juce::Colour (gate ? 0xFF00C5FD : 0xFFF58B11));
    }
}

TEST (Ov7Panel, TheStoredDynamicsTabIsNoChange)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    // This differs from the compressor's own display, so an unwanted switch to display 3 would
    // show.
    p->setDispTab (2);
    int broadcasts = 0;
    // Counts setting broadcasts into a variable of the test. It is destroyed before the editor, so
    // it has to be removed from the listeners at the end.
    struct Counter : KvEditor::Listener
    {
        int& n;
        explicit Counter (int& count) : n (count) {}
        void editorSettingChanged (juce::String) override { ++n; }
    } counter (broadcasts);
    editor->addListener (&counter);
    panel.setDynTab (1); // already stored
    EXPECT_EQ (broadcasts, 0);
    EXPECT_EQ (p->getDispTab(), 2);
    editor->removeListener (&counter);
}

TEST (Ov7Panel, ClicksOnControlsSwitchToTheirDisplay)
{
    enum Kind
    {
        button,
        knob,
        box,
        combo,
        presetBox
    };
    // The index counts within its kind. Shared dynamics controls lead to display 3, except that
    // button 3 and combo 2 stay on a side-chain display that is already shown; EQ controls go to
    // the last EQ display when another section is shown.
    const struct
    {
        Kind kind;
        int index;
        int shownBefore; // display shown when the click comes
        int display;     // expected afterwards (last EQ display 4, dynamics tab compressor)
    } cases[] = {
        { button, 1, 2, 2 },    { button, 11, 2, 2 },   { button, 30, 2, 2 }, { button, 3, 2, 3 },
        { button, 3, 4, 4 },    { button, 3, 1, 1 },    { button, 12, 0, 4 }, { button, 29, 0, 4 },
        { button, 36, 0, 0 },   { knob, 0, 2, 3 },      { box, 5, 2, 3 },     { knob, 7, 0, 4 },
        { box, 8, 0, 4 },       { knob, 9, 0, 0 },      { knob, 11, 0, 5 },   { box, 12, 0, 5 },
        { knob, 14, 0, 0 },     { combo, 0, 2, 3 },     { combo, 3, 2, 3 },   { combo, 2, 2, 3 },
        { combo, 2, 1, 1 },     { combo, 4, 0, 4 },     { combo, 5, 3, 4 },   { presetBox, 0, 2, 0 },
        { presetBox, 1, 2, 3 }, { presetBox, 2, 0, 4 },
    };
    for (bool autoDisp : { true, false })
    {
        // A new processor for each setting, so the second round starts with the compressor tab
        // again and not with what the clicks of the first left.
        auto p = makeProcessor();
        OpenEditor editor (*p);
        auto& panel = editor.panel();
        p->setAutoDisp (autoDisp);
        for (const auto& c : cases)
        {
            // Both tabs are stored again for each row, since the click before may have moved them.
            // They are written to the processor alone, without a call to the panel.
            p->setLastEqDispTab (4);
            p->setDispTab (c.shownBefore);
            juce::Component* target = nullptr;
            switch (c.kind)
            {
                case button:
                    target = panel.buttons[c.index];
                    break;
                case knob:
                    target = panel.knobs[c.index];
                    break;
                case box:
                    target = panel.valueBoxes[c.index];
                    break;
                case combo:
                    target = &panel.getCombo (c.index);
                    break;
                case presetBox:
                    target = c.index == 0 ? &panel.getGatePresetBox()
                                          : (c.index == 1 ? &panel.getCompPresetBox() : &panel.getEqPresetBox());
                    break;
            }
            panel.widgetClicked (target);
            EXPECT_EQ (p->getDispTab(), autoDisp ? c.display : c.shownBefore)
                << "kind " << c.kind << " index " << c.index << " auto " << autoDisp;
        }
    }
}

TEST (Ov7Panel, AThresholdDragShowsItsSection)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    HostLog log (*p);
    panel.imageSliderDragStarted (&panel.getGateThreshSlider());
    EXPECT_EQ (p->getDispTab(), 0);
    EXPECT_EQ (p->getDynTab(), 0);
    // The image slider's listener calls are made by hand in the order of a real drag; the value
    // has to be set before the change is reported.
    panel.getGateThreshSlider().setValue (0.25f);
    panel.imageSliderValueChanged (&panel.getGateThreshSlider());
    panel.imageSliderDragEnded (&panel.getGateThreshSlider());
    EXPECT_EQ (log.of (80), "bve");
    EXPECT_NEAR (p->getParamNormalized (80), 0.25f, 1e-6f);
    // The knob bound to it follows at once.
    EXPECT_NEAR (panel.knobs[0]->getValue(), 0.25, 1e-6);

    // With automatic display off, a drag leaves the display at 0 but still moves the dynamics tab
    // to the compressor.
    p->setAutoDisp (false);
    panel.imageSliderDragStarted (&panel.getCompThreshSlider());
    panel.imageSliderDragEnded (&panel.getCompThreshSlider());
    EXPECT_EQ (p->getDispTab(), 0);
    EXPECT_EQ (p->getDynTab(), 1);
}

TEST (Ov7Panel, TheLargeEqLayoutShowsAnEqDisplayAndMovesTheEqSection)
{
    // Displays 0, 3 and 5 have no EQ and give way to the main EQ, 2; display 4 is an EQ display
    // and stays.
    for (int stored : { 0, 3, 5, 4 })
    {
        kvtest::writePrefs (product, { { "DispTab", juce::String (stored) } });
        auto p = makeProcessor();
        OpenEditor editor (*p);
        auto& panel = editor.panel();
        EXPECT_TRUE (panel.getDisplayView (stored)->isVisible());
        click (panel, 21);
        EXPECT_TRUE (p->getLargeEQ());
        const int shown = stored == 4 ? 4 : 2;
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ (panel.getDisplayView (t)->isVisible(), t == shown) << stored << " " << t;
        // These bounds are the layout's fixed coordinates for the view and for one control of each
        // sort; a change of the layout has to be carried over here.
        EXPECT_EQ (panel.getDisplayView (shown)->getBounds(), juce::Rectangle<int> (19, 55, 918, 469));
        EXPECT_TRUE (panel.buttons[21]->getToggleState());
        EXPECT_EQ (panel.knobs[6]->getBounds(), juce::Rectangle<int> (379, 593, 36, 36));
        EXPECT_EQ (panel.valueBoxes[6]->getBounds(), juce::Rectangle<int> (313, 598, 64, 26));
        EXPECT_EQ (panel.buttons[14]->getBounds(), juce::Rectangle<int> (176, 541, 77, 26));
        EXPECT_EQ (panel.getEqPresetBox().getBounds(), juce::Rectangle<int> (734, 541, 184, 24));
        EXPECT_EQ (panel.getEqBandPanel().getBounds(), juce::Rectangle<int> (148, 598, 24, 24));
        for (int k : { 0, 5, 10, 13 })
            EXPECT_FALSE (panel.knobs[k]->isVisible()) << k;
        for (int k : { 14, 15, 16 })
            EXPECT_TRUE (panel.knobs[k]->isVisible()) << k;
        for (int b : { 1, 5, 30, 40 })
            EXPECT_FALSE (panel.buttons[b]->isVisible()) << b;
        EXPECT_TRUE (panel.buttons[37]->isVisible());
        EXPECT_FALSE (panel.getGateThreshSlider().isVisible());
        EXPECT_FALSE (panel.getMeter (Ov7EditComp::gateInMeter).isVisible());
        EXPECT_TRUE (panel.getMeter (Ov7EditComp::outMeterL).isVisible());
        EXPECT_FALSE (panel.getRoutePanel().isVisible());

        // The same button leads back, and both sides of the switch are checked: knob 6 returns
        // from (379, 593) to (545, 482).
        click (panel, 21); // back
        EXPECT_FALSE (p->getLargeEQ());
        EXPECT_EQ (panel.knobs[6]->getBounds(), juce::Rectangle<int> (545, 482, 36, 36));
        EXPECT_EQ (panel.getEqView (1)->getBounds(), juce::Rectangle<int> (260, 55, 556, 306));
        EXPECT_EQ (panel.getCombo (4).getBounds(), juce::Rectangle<int> (267, 486, 108, 26));
        EXPECT_TRUE (panel.knobs[0]->isVisible());
        EXPECT_TRUE (panel.getGateThreshSlider().isVisible());
        EXPECT_TRUE (panel.getRoutePanel().isVisible());
    }
}

TEST (Ov7Panel, TheSelectedBandWithTheLargestGainIsTheReference)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    // The magnitude decides, not the sign: -6 beats 3 and -5 beats 2. Equal magnitudes give band
    // 1, which is both the lower band and the current one.
    const struct
    {
        float gainA, gainB;
        int reference;
    } cases[] = { { -6.0f, 3.0f, 1 }, { 2.0f, -5.0f, 4 }, { 3.0f, -3.0f, 1 }, { 0.0f, 0.0f, 1 } };
    for (const auto& c : cases)
    {
        selectTwoBands (editor, 1, c.gainA, 4, c.gainB);
        EXPECT_TRUE (panel.isMultiSelect());
        EXPECT_EQ (panel.getReferenceBand(), c.reference) << c.gainA << " " << c.gainB;
        // The gain knob follows the reference band.
        EXPECT_EQ (panel.knobs[7]->getParamIndex(), bandParam (c.reference, 5));
    }
}

TEST (Ov7Panel, UnknownKeysLeaveThePanelAsItWas)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    // Puts names, bounds, visibility, enabling, toggles, bindings and knob values in one string,
    // so a single comparison finds a change in them.
    auto snapshot = [&panel]
    {
        juce::String s;
        for (auto* c : panel.getChildren())
            s << c->getName() << c->getBounds().toString() << (int) c->isVisible() << (int) c->isEnabled() << ";";
        for (auto* b : panel.buttons)
            s << (int) b->getToggleState();
        for (auto* k : panel.knobs)
            s << k->getParamIndex() << k->getValue();
        return s;
    };
    const auto before = snapshot();
    editor->sendSettingChanged ("NoSuchKey");
    editor->sendSettingChanged ("PresetLoadGate");
    EXPECT_EQ (snapshot(), before);
}

//==============================================================================
TEST (Ov7Panel, AGainDragOverSeveralBandsScalesOrOffsetsThemInOneGesture)
{
    const struct
    {
        // Gains before the drag, the target of the drag and the expected results. In the first row
        // -6 to -9 dB is a factor of 1.5, which takes the other band from 3 to 4.5 dB.
        float reference, other, to;
        float expectedReference, expectedOther;
    } cases[] = {
        { -6.0f, 3.0f, -9.0f, -9.0f, 4.5f }, // proportional
        { 0.05f, 3.0f, 2.0f, 2.0f, 4.95f },  // a reference near 0 dB moves them all by the same step
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        OpenEditor editor (*p);
        auto& panel = editor.panel();
        selectTwoBands (editor, 2, c.reference, 6, c.other);
        ASSERT_EQ (panel.getReferenceBand(), std::abs (c.reference) >= std::abs (c.other) ? 2 : 6);
        if (panel.getReferenceBand() != 2)
            continue;
        auto& presets = editor->getPluginPresetMgr();
        const int undo = presets.getUndoDepth();
        HostLog log (*p);
        dragKnob (panel, 7, normalisedOf (*p, bandParam (2, 5), c.to));
        EXPECT_NEAR (p->getParamValue (bandParam (2, 5)), c.expectedReference, 0.01f);
        EXPECT_NEAR (p->getParamValue (bandParam (6, 5)), c.expectedOther, 0.01f);
        // Each band's parameter gets a gesture of its own for the host, while the undo history
        // takes a single step for the whole drag.
        EXPECT_EQ (log.of (bandParam (2, 5)), "bve");
        EXPECT_EQ (log.of (bandParam (6, 5)), "bve");
        EXPECT_EQ (presets.getUndoDepth(), undo + 1);
        EXPECT_FALSE (p->isGestureOpen());
    }
}

TEST (Ov7Panel, AWidthDragWidensBandwidthsAndSteepensShelves)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    selectTwoBands (editor, 1, 3.0f, 5, 1.0f, 1); // parametric and low shelf
    const float a = p->getParamNormalized (bandParam (1, 4)), b = p->getParamNormalized (bandParam (5, 4));
    // Band 1 has the larger gain, 3 against 1 dB, so the knob shows its width and the drag is
    // measured from it.
    ASSERT_EQ (panel.knobs[8]->getParamIndex(), bandParam (1, 4));
    dragKnob (panel, 8, a + 0.1f);
    EXPECT_NEAR (p->getParamNormalized (bandParam (1, 4)), a + 0.1f, 1e-4f);
    // The shelf gets the step with its sign turned: +0.1 for the parametric band is -0.1 for the
    // shelf, clamped to the 0 to 1 range.
    EXPECT_NEAR (p->getParamNormalized (bandParam (5, 4)), juce::jlimit (0.0f, 1.0f, b - 0.1f), 1e-4f);

    // Frequencies move together by the same normalised step.
    const float fa = p->getParamNormalized (bandParam (1, 3)), fb = p->getParamNormalized (bandParam (5, 3));
    dragKnob (panel, 6, fa - 0.05f);
    EXPECT_NEAR (p->getParamNormalized (bandParam (1, 3)), fa - 0.05f, 1e-4f);
    EXPECT_NEAR (p->getParamNormalized (bandParam (5, 3)), fb - 0.05f, 1e-4f);
}

TEST (Ov7Panel, ATypedGainMovesTheSelectedBandsLikeADrag)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    selectTwoBands (editor, 2, -6.0f, 6, 3.0f);
    auto& presets = editor->getPluginPresetMgr();
    const int undo = presets.getUndoDepth();
    HostLog log (*p);
    auto* box = panel.valueBoxes[7];
    // The text carries its unit, as a user would type it, and takes effect with commitText. The
    // other band is scaled by the same factor as in a drag, 1.5.
    box->setText ("-9 dB", false);
    box->commitText();
    EXPECT_NEAR (p->getParamValue (bandParam (2, 5)), -9.0f, 0.01f);
    EXPECT_NEAR (p->getParamValue (bandParam (6, 5)), 4.5f, 0.01f);
    EXPECT_EQ (log.of (bandParam (6, 5)), "bve");
    EXPECT_EQ (presets.getUndoDepth(), undo + 1);
    EXPECT_FALSE (p->isGestureOpen());
}

TEST (Ov7Panel, BandButtonsAndBoxesActOnEverySelectedBand)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    auto& presets = editor->getPluginPresetMgr();
    selectTwoBands (editor, 1, 2.0f, 4, -2.0f);

    // Raised with each expectation, so an edit has to add exactly one step although it changes two
    // bands.
    int undo = presets.getUndoDepth();
    click (panel, 15); // bypass
    EXPECT_EQ (p->getParamValue (bandParam (1, 0)), 1.0f);
    EXPECT_EQ (p->getParamValue (bandParam (4, 0)), 1.0f);
    EXPECT_EQ (presets.getUndoDepth(), ++undo);
    // The second click brings state 2 back, so bypassing is a switch between 1 and 2 and does not
    // turn a band off.
    click (panel, 15);
    EXPECT_EQ (p->getParamValue (bandParam (4, 0)), 2.0f);
    EXPECT_EQ (presets.getUndoDepth(), ++undo);

    auto& type = panel.getCombo (4);
    // Item ids are the parameter value plus one, as JUCE keeps id 0 for no selection: id 3 writes
    // type 2.
    type.setSelectedId (3, juce::dontSendNotification); // High Shelf
    panel.comboBoxChanged (&type);
    EXPECT_EQ (p->getParamValue (bandParam (1, 1)), 2.0f);
    EXPECT_EQ (p->getParamValue (bandParam (4, 1)), 2.0f);
    EXPECT_EQ (presets.getUndoDepth(), ++undo);
    auto& mode = panel.getCombo (5);
    mode.setSelectedId (4, juce::dontSendNotification); // the third channel mode
    panel.comboBoxChanged (&mode);
    EXPECT_EQ (p->getParamValue (bandParam (1, 2)), 3.0f);
    EXPECT_EQ (p->getParamValue (bandParam (4, 2)), 3.0f);
    EXPECT_EQ (presets.getUndoDepth(), ++undo);

    // Delete switches them off and makes the highest band left current.
    setPlain (*p, bandParam (7, 0), 2.0f);
    // The window has to know that band 7 is in use before the delete, as it is the band that
    // becomes current.
    editor->pollParameters();
    click (panel, 16);
    EXPECT_EQ (p->getParamValue (bandParam (1, 0)), 0.0f);
    EXPECT_EQ (p->getParamValue (bandParam (4, 0)), 0.0f);
    EXPECT_EQ (presets.getUndoDepth(), ++undo);
    EXPECT_EQ (panel.getMainEqView()->getBandView().getCurBand(), 7);
}

TEST (Ov7Panel, TheFilterBandSwitchesEnableTheirBands)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    // Band 3 alone is in use, so it is the one left to become current when a filter band is
    // switched off again.
    for (int b = 0; b < 12; ++b)
        setPlain (*p, bandParam (b, 0), b == 3 ? 2.0f : 0.0f);
    editor->pollParameters();
    const struct
    {
        int button, band;
    } cases[] = { { 17, 10 }, { 18, 11 } };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (panel.buttons[c.button]->getToggleState());
        HostLog log (*p);
        // On writes state 2 and off writes 0. State 1 is not written by these switches but has to
        // show as on when it comes from automation.
        click (panel, c.button);
        EXPECT_EQ (p->getParamValue (bandParam (c.band, 0)), 2.0f);
        EXPECT_EQ (log.of (bandParam (c.band, 0)), "bve");
        click (panel, c.button);
        EXPECT_EQ (p->getParamValue (bandParam (c.band, 0)), 0.0f);
        EXPECT_EQ (panel.getMainEqView()->getBandView().getCurBand(), 3);
        // Automation moves the switch; a bypassed band counts as in use.
        setPlain (*p, bandParam (c.band, 0), 1.0f);
        editor->pollParameters();
        EXPECT_TRUE (panel.buttons[c.button]->getToggleState());
        setPlain (*p, bandParam (c.band, 0), 0.0f);
        editor->pollParameters();
        EXPECT_FALSE (panel.buttons[c.button]->getToggleState());
    }
}

TEST (Ov7Panel, TheEqSectionFollowsTheDisplayAndTheBand)
{
    enum
    {
        main,
        gateSc,
        compSc,
        matching
    };
    const struct
    {
        int view, band, type; // band of the main EQ (-1 none) and its type
        int typeParam;        // the type box's binding afterwards
        bool typeEnabled, gain, bandControls;
        // The row without a band keeps the bindings of band 10 from the row before it, so the two
        // have to stay in this order: 67, 69 and 70 are 6 + 10 * 6 plus 1, 3 and 4.
        int freqParam, widthParam;
    } cases[] = {
        { main, 0, 0, 7, true, true, true, 9, 10 },       { main, 3, 5, 25, true, false, true, 27, 28 },
        { main, 10, 1, 67, false, false, true, 69, 70 },  { main, -1, 0, 67, false, false, true, 69, 70 },
        { gateSc, 0, 0, 90, true, false, false, 91, 92 }, { compSc, 0, 0, 105, true, false, false, 106, 107 },
    };
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    for (int b = 0; b < 12; ++b)
        setPlain (*p, bandParam (b, 0), 2.0f);
    editor->pollParameters();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view * 100 + c.band);
        if (c.view == main)
        {
            // Band 10 gets no type written; its row expects the type box to be disabled.
            if (c.band >= 0 && c.band < 10)
                setPlain (*p, bandParam (c.band, 1), (float) c.type);
            editor->pollParameters();
            panel.setDispTab (2);
            panel.getMainEqView()->getBandView().setCurBand (c.band, true);
        }
        else
            panel.setDispTab (c.view == gateSc ? 1 : 4);
        const bool none = c.band < 0;
        const bool sideChain = c.view != main;
        EXPECT_EQ (panel.getCombo (4).getParamIndex(), c.typeParam);
        EXPECT_EQ (panel.getCombo (4).isEnabled(), c.typeEnabled);
        EXPECT_EQ (panel.knobs[6]->getParamIndex(), c.freqParam);
        EXPECT_EQ (panel.knobs[8]->getParamIndex(), c.widthParam);
        EXPECT_EQ (panel.knobs[6]->isEnabled(), ! none);
        EXPECT_EQ (panel.valueBoxes[6]->isVisible(), ! none);
        EXPECT_EQ (panel.knobs[7]->isEnabled(), c.gain);
        EXPECT_EQ (panel.valueBoxes[7]->isVisible(), c.gain);
        EXPECT_EQ (panel.getCombo (5).isEnabled(), ! (sideChain || none));
        for (int b : { 15, 16, 17, 18 })
            EXPECT_EQ (panel.buttons[b]->isVisible(), c.bandControls) << b;
        EXPECT_EQ (panel.buttons[14]->isVisible(), ! sideChain);
        EXPECT_EQ (panel.getEqPresetBox().isVisible(), ! sideChain);
        EXPECT_EQ (panel.getEqPresetBox().isEnabled(), ! sideChain);
        // Buttons 22 to 29 and knob 9 belong to EQ matching, which is off throughout this test.
        for (int b : { 22, 23, 24, 25, 26, 27, 28, 29 })
            EXPECT_FALSE (panel.buttons[b]->isVisible()) << b;
        EXPECT_FALSE (panel.knobs[9]->isVisible());
        EXPECT_TRUE (panel.getEqBandPanel().isVisible());
    }
}

TEST (Ov7Panel, WithoutACurrentBandTheBypassSwitchKeepsItsState)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    setPlain (*p, bandParam (0, 0), 1.0f);
    editor->pollParameters();
    panel.setDispTab (2);
    panel.getMainEqView()->getBandView().setCurBand (0, true);
    EXPECT_TRUE (panel.buttons[15]->getToggleState());
    // Without a band there is no state to show, so the switch keeps the lit state band 0 gave it.
    panel.getMainEqView()->getBandView().setCurBand (-1, true);
    EXPECT_TRUE (panel.buttons[15]->getToggleState());
    // And a click without a band writes nothing.
    HostLog log (*p);
    click (panel, 15);
    EXPECT_TRUE (log.touched().empty());
}

//==============================================================================
TEST (Ov7Panel, CancellingEqMatchingRestoresTheEqTheSelectionAndTheSlot)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    auto& presets = editor->getPluginPresetMgr();
    selectTwoBands (editor, 1, 4.0f, 3, -2.0f);
    // Starts with the EQ off, so the test can see it switched on for matching and off again on
    // cancelling.
    setPlain (*p, 3, 0.0f); // EQ off
    editor->pollParameters();
    // Parameters 6 to 77 are the twelve bands of six parameters. They are copied for an exact
    // comparison, as cancelling has to restore the very same values.
    std::vector<float> before;
    for (int i = 6; i < 78; ++i)
        before.push_back (p->getParamValue (i));
    const int undo = presets.getUndoDepth();

    // Button 14 enters matching: the bands go off, one undo step is taken and editing of the bands
    // is locked.
    click (panel, 14);
    EXPECT_TRUE (p->getEqMatchFlag());
    EXPECT_EQ (presets.getUndoDepth(), undo + 1);
    for (int b = 0; b < 12; ++b)
        EXPECT_EQ (p->getParamValue (bandParam (b, 0)), 0.0f) << b;
    EXPECT_EQ (p->getParamValue (3), 1.0f);
    EXPECT_FALSE (panel.getMainEqView()->getBandView().editingEnabled);
    EXPECT_EQ (panel.getMainEqView()->getBandView().getCurBand(), -1);
    EXPECT_FALSE (panel.buttons[11]->isEnabled());
    // Matching swaps the EQ section's controls for its own: buttons 22 to 29 and knob 9 appear,
    // knob 6 and the preset box disappear.
    for (int b : { 22, 23, 24, 25, 26, 27, 28, 29 })
        EXPECT_TRUE (panel.buttons[b]->isVisible()) << b;
    EXPECT_FALSE (panel.buttons[23]->isEnabled()); // nothing fitted yet
    EXPECT_TRUE (panel.knobs[9]->isVisible());
    EXPECT_EQ (panel.valueBoxes[9]->getText(), "100%");
    EXPECT_FALSE (panel.knobs[6]->isVisible());
    EXPECT_FALSE (panel.getEqPresetBox().isVisible());

    // Edits during matching take no undo steps; a compare switch comes back on leaving.
    presets.toggleAB();
    // Written after the compare switch, so cancelling has to give up both the other slot and the
    // edit made in it.
    setPlain (*p, bandParam (0, 3), 5000.0f);
    click (panel, 24);
    EXPECT_FALSE (p->getEqMatchFlag());
    EXPECT_FALSE (presets.isBActive());
    for (int i = 6; i < 78; ++i)
        EXPECT_EQ (p->getParamValue (i), before[(size_t) (i - 6)]) << i;
    EXPECT_EQ (p->getParamValue (3), 0.0f);
    // The count is back at its value before matching: cancelling also takes away the step added on
    // entry.
    EXPECT_EQ (presets.getUndoDepth(), undo);
    EXPECT_EQ (panel.getMainEqView()->getBandView().getSelectedBands(), (juce::Array<int> { 1, 3 }));
    EXPECT_EQ (panel.getMainEqView()->getBandView().getCurBand(), 1);
    EXPECT_TRUE (panel.getMainEqView()->getBandView().editingEnabled);
    EXPECT_TRUE (panel.buttons[11]->isEnabled());
}

TEST (Ov7Panel, AcceptingEqMatchingKeepsTheBandsAndTheUndoStep)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    auto& presets = editor->getPluginPresetMgr();
    const int undo = presets.getUndoDepth();
    click (panel, 14);
    // Values written by hand take the place of a fitted curve. The helper calls the panel
    // directly, so the accept button, 23, is reached even if it is disabled.
    setPlain (*p, bandParam (0, 0), 2.0f);
    setPlain (*p, bandParam (0, 5), 3.5f);
    click (panel, 23);
    EXPECT_FALSE (p->getEqMatchFlag());
    EXPECT_EQ (p->getParamValue (bandParam (0, 5)), 3.5f);
    EXPECT_EQ (presets.getUndoDepth(), undo + 1);
    // The step taken on entry brings the EQ back.
    presets.undo();
    EXPECT_NE (p->getParamValue (bandParam (0, 5)), 3.5f);
}

TEST (Ov7Panel, AWindowOpenedInEqMatchingKeepsTheFirstSnapshot)
{
    // The processor outlives both windows. The first window closes at the end of the block with
    // matching still on.
    auto p = makeProcessor();
    setPlain (*p, bandParam (2, 0), 2.0f);
    setPlain (*p, bandParam (2, 5), 5.0f);
    {
        OpenEditor editor (*p);
        click (editor.panel(), 14);
    }
    // The band is off by now, so a snapshot taken by the second window would hold an empty EQ;
    // cancelling there has to use the values saved on entry.
    EXPECT_EQ (p->getParamValue (bandParam (2, 0)), 0.0f);
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    EXPECT_TRUE (panel.buttons[14]->getToggleState());
    EXPECT_FALSE (panel.getMainEqView()->getBandView().editingEnabled);
    EXPECT_TRUE (panel.buttons[24]->isVisible());
    click (panel, 24);
    EXPECT_EQ (p->getParamValue (bandParam (2, 0)), 2.0f);
    EXPECT_EQ (p->getParamValue (bandParam (2, 5)), 5.0f);
}

//==============================================================================
TEST (Ov7Panel, TheOrderRepairsRepeatsAndStrangers)
{
    // The first place of a valid number is kept; repeats and values outside 0 to 4 are replaced by
    // the missing numbers in rising order. In { 0, 0, 3, 1, 1 } slots 1 and 4 are repeats and get
    // 2 and 4. NaN counts as a stranger.
    const struct
    {
        float slots[5];
        int order[5];
    } cases[] = {
        { { 0, 0, 3, 1, 1 }, { 0, 2, 3, 1, 4 } },
        { { 4, 3, 2, 1, 0 }, { 4, 3, 2, 1, 0 } },
        { { 9, -1, 2, 2, 2 }, { 0, 1, 2, 3, 4 } },
        { { std::nanf (""), 4, 4, 0, 1 }, { 2, 4, 3, 0, 1 } },
    };
    for (const auto& c : cases)
    {
        int order[5];
        Ov7EditComp::routeOrderFromSlots (c.slots, order);
        EXPECT_EQ (std::vector<int> (order, order + 5), std::vector<int> (c.order, c.order + 5));
    }
}

TEST (Ov7Panel, PolaritySwitchesWriteTheirBits)
{
    for (bool mono : { false, true })
    {
        // The bus layout is set before prepareToPlay, so the processor is put together step by
        // step here instead of by makeProcessor.
        auto p = std::make_unique<Ov7Processor>();
        p->setEditorFactory (&Ov7Editor::createFor);
        p->init();
        if (mono)
        {
            // A mono main input with the second input bus disabled. A refused layout ends the
            // test, as the mono steps would mean nothing in stereo.
            ASSERT_TRUE (p->setBusesLayout ({ { juce::AudioChannelSet::mono(), juce::AudioChannelSet::disabled() },
                                              { juce::AudioChannelSet::mono() } }));
        }
        p->prepareToPlay (48000.0, 256);
        OpenEditor editor (*p);
        auto& panel = editor.panel();
        ASSERT_EQ (panel.isMonoInput(), mono);
        // In stereo button 40 flips bit 0, 41 flips bit 1 and 42 flips both: 0, 1, 3, 0, 2, 1. In
        // mono each of them flips the one bit: 0, 1, 0, 1, 0, 1.
        const struct
        {
            int button;
            float stereo, monoValue;
        } steps[] = { { 40, 1, 1 }, { 41, 3, 0 }, { 42, 0, 1 }, { 41, 2, 0 }, { 42, 1, 1 } };
        for (const auto& s : steps)
        {
            HostLog log (*p);
            click (panel, s.button);
            EXPECT_EQ (p->getParamValue (Ov7Params::polarity), mono ? s.monoValue : s.stereo) << s.button;
            EXPECT_EQ (log.of (Ov7Params::polarity), "bve");
            if (mono)
            {
                EXPECT_EQ (panel.buttons[40]->getToggleState(), panel.buttons[41]->getToggleState());
            }
        }
        // Now the value comes from outside the panel: in stereo 2 lights button 41 alone, in mono
        // 1 lights both.
        setPlain (*p, Ov7Params::polarity, mono ? 1.0f : 2.0f);
        editor->pollParameters();
        EXPECT_EQ (panel.buttons[40]->getToggleState(), mono);
        EXPECT_TRUE (panel.buttons[41]->getToggleState());
    }
}

TEST (Ov7Panel, TubeButtonsShowAndWriteTheirChoice)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    // Two pairs of buttons, each pair for one parameter with the values 0 and 1. The last row
    // clicks the choice already made: it has to stay lit, whatever the click did to the button's
    // own toggle.
    const struct
    {
        int button, param;
        float value;
        int lit, dark;
    } cases[] = { { 32, 114, 1, 32, 33 },
                  { 33, 114, 0, 33, 32 },
                  { 35, 115, 1, 35, 34 },
                  { 34, 115, 0, 34, 35 },
                  { 34, 115, 0, 34, 35 } };
    for (const auto& c : cases)
    {
        click (panel, c.button);
        EXPECT_EQ (p->getParamValue (c.param), c.value) << c.button;
        EXPECT_TRUE (panel.buttons[c.lit]->getToggleState()) << c.button;
        EXPECT_FALSE (panel.buttons[c.dark]->getToggleState()) << c.button;
    }
}

TEST (Ov7Panel, EveryBoundControlIsOneGestureAndFollowsAutomation)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    auto& presets = editor->getPluginPresetMgr();
    panel.setDispTab (2);
    // Knob 9 is left out, as it belongs to matching and is not shown here. The main EQ display is
    // chosen first so that knobs 6 to 8 are bound to a band.
    for (int k : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16 })
    {
        const int param = panel.knobs[k]->getParamIndex();
        ASSERT_GE (param, 0) << k;
        const int undo = presets.getUndoDepth();
        HostLog log (*p);
        dragKnob (panel, k, 0.3f);
        EXPECT_EQ (log.of (param), "bve") << k;
        EXPECT_EQ (log.touched(), std::vector<int> { param }) << k;
        EXPECT_EQ (presets.getUndoDepth(), undo + 1) << k;
        p->getHostParameter (param)->setValueNotifyingHost (0.7f);
        editor->pollParameters();
        // Compared with the value the parameter reports and not with 0.7, which a stepped
        // parameter could round.
        EXPECT_NEAR (panel.knobs[k]->getValue(), p->getParamNormalized (param), 1e-6) << k;
    }
    for (int b : { 1, 2, 3, 11, 30, 31, 37 })
    {
        const int param = panel.buttons[b]->getParamIndex();
        const int undo = presets.getUndoDepth();
        const bool was = panel.buttons[b]->getToggleState();
        HostLog log (*p);
        click (panel, b);
        EXPECT_EQ (p->getParamNormalized (param), was ? 0.0f : 1.0f) << b;
        EXPECT_EQ (log.of (param), "bve") << b;
        EXPECT_EQ (presets.getUndoDepth(), undo + 1) << b;
        // Polled once with the clicked value, so setting it back is a change of its own for the
        // next poll.
        editor->pollParameters();
        p->getHostParameter (param)->setValueNotifyingHost (was ? 1.0f : 0.0f);
        editor->pollParameters();
        EXPECT_EQ (panel.buttons[b]->getToggleState(), was) << b;
    }
    for (int c : { 0, 1, 2, 3, 4, 5 })
    {
        auto& box = panel.getCombo (c);
        const int param = box.getParamIndex();
        const int undo = presets.getUndoDepth();
        HostLog log (*p);
        const int id = box.getSelectedId() == 1 ? 2 : 1;
        box.setSelectedId (id, juce::dontSendNotification);
        panel.comboBoxChanged (&box);
        EXPECT_EQ (p->getParamValue (param), (float) (id - 1)) << c;
        EXPECT_EQ (log.of (param), "bve") << c;
        EXPECT_EQ (presets.getUndoDepth(), undo + 1) << c;
        editor->pollParameters();
        // Writes the other of the first two values: after id 1 (value 0) it writes 2 - 1 = 1 and
        // expects id 2; after id 2 it writes 0 and expects id 1.
        setPlain (*p, param, (float) (2 - id));
        editor->pollParameters();
        EXPECT_EQ (box.getSelectedId(), 3 - id) << c;
    }
}

//==============================================================================
TEST (Ov7Panel, MetersReadASineAtItsLevelInAndOut)
{
    auto p = makeProcessor();
    isolate (*p);
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    // A sine of amplitude 0.1 peaks at 20 * log10 (0.1) = -20 dB and its RMS lies 3.01 dB lower,
    // at -23.01 dB. With the sections off, input and output have to agree.
    processBlocks (*p, 40, 0.1f); // -20 dBFS
    panel.tick();
    using E = Ov7EditComp;
    for (int v : { E::inPeakL, E::inPeakR, E::outPeakL, E::outPeakR, E::outPeakHoldL })
        EXPECT_NEAR (panel.getMeterValue (v).getValue(), -20.0f, 0.1f) << v;
    for (int v : { E::inRmsL, E::inRmsR, E::outRmsL, E::outRmsR })
        EXPECT_NEAR (panel.getMeterValue (v).getValue(), -23.01f, 0.1f) << v;
    EXPECT_EQ (panel.getReadout (E::outReadoutL).getText(), "-20");
    EXPECT_EQ (panel.getReadout (E::outReadoutR).getText(), "-20");
    EXPECT_EQ (panel.getLimiterReadout().getText(), "");

    // K-14 shows RMS normalised to a sine's peak, 14 dB up.
    p->setMeterMode (4);
    // The mode was stored on the processor alone, so the panel has to be told with the key the
    // menu would broadcast.
    editor->sendSettingChanged ("MeterMode");
    EXPECT_NEAR (panel.getRmsNormOffset(), 3.0103f, 1e-4f);
    // Clears the held peak, so the readout shows the new blocks on the K-14 scale: -20 + 14 =
    // -6.0. The RMS gains the 3.01 dB norm: -23.01 + 3.01 = -20.
    panel.resetPeakHold (2);
    processBlocks (*p, 10, 0.1f);
    panel.tick();
    EXPECT_EQ (panel.getReadout (E::outReadoutL).getText(), "-6.0");
    EXPECT_NEAR (panel.getMeterValue (E::outRmsL).getValue(), -20.0f, 0.1f);
}

TEST (Ov7Panel, PeakReadoutsResetByGroupOrAll)
{
    auto p = makeProcessor();
    isolate (*p);
    setPlain (*p, Ov7Params::gateEnable, 1.0f);
    setPlain (*p, Ov7Params::compEnable, 1.0f);
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    processBlocks (*p, 40, 0.1f);
    panel.tick();
    using E = Ov7EditComp;
    ASSERT_TRUE (panel.getReadout (E::gateInReadout).getText() != "-Inf");
    ASSERT_TRUE (panel.getReadout (E::outReadoutL).getText() != "-Inf");
    // Group 2 is the output; the dynamics readouts have to keep their peaks.
    panel.resetPeakHold (2);
    EXPECT_EQ (panel.getReadout (E::outReadoutL).getText(), "-Inf");
    EXPECT_EQ (panel.getReadout (E::outReadoutR).getText(), "-Inf");
    EXPECT_NE (panel.getReadout (E::gateInReadout).getText(), "-Inf");
    EXPECT_NE (panel.getReadout (E::compInReadout).getText(), "-Inf");
    {
        // With Shift held the reset reaches the gate, the compressor and the output together,
        // whatever group is passed. The modifier is limited to this block.
        ScopedModifiers shift (juce::ModifierKeys::shiftModifier);
        panel.resetPeakHold (0);
    }
    for (int r : { E::gateInReadout, E::compInReadout, E::outReadoutL })
        EXPECT_EQ (panel.getReadout (r).getText(), "-Inf") << r;
    // Gain readouts rest at 0.0, no change of gain, where level readouts rest at -Inf.
    for (int r : { E::gateGainReadout, E::compGainReadout })
        EXPECT_EQ (panel.getReadout (r).getText(), "0.0") << r;
}

TEST (Ov7Panel, AltClickOnTheCompressorReadoutsMatchesTheOutputGain)
{
    auto p = makeProcessor();
    isolate (*p);
    // The output gain makes the output 6 dB louder than the input; matching has to take it back to
    // 0, as nothing else changes the level here.
    setPlain (*p, 2, 6.0f);
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    processBlocks (*p, 40, 0.1f);
    panel.tick();
    HostLog log (*p);
    {
        ScopedModifiers alt (juce::ModifierKeys::altModifier);
        panel.resetPeakHold (1);
    }
    EXPECT_NEAR (p->getParamValue (2), 0.0f, 0.1f);
    EXPECT_EQ (log.of (2), "bve");
}

TEST (Ov7Panel, TheLimiterReadoutShowsOnlyOversWhileTheLimiterIsOn)
{
    auto p = makeProcessor();
    isolate (*p);
    setPlain (*p, 2, 24.0f); // a -20 dBFS sine reaches the limiter at +4 dB
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    processBlocks (*p, 40, 0.1f);
    panel.tick();
    EXPECT_EQ (panel.getLimiterReadout().getText(), "");

    setPlain (*p, Ov7Params::limiterEnable, 1.0f);
    editor->pollParameters();
    // Switching the limiter on clears the readouts and holds them back: three ticks with audio
    // still show -Inf, the fourth shows a peak.
    EXPECT_TRUE (panel.isReadoutHoldoff());
    EXPECT_EQ (panel.getReadout (Ov7EditComp::outReadoutL).getText(), "-Inf");
    for (int tick = 0; tick < 3; ++tick)
    {
        processBlocks (*p, 8, 0.1f);
        panel.tick();
        EXPECT_EQ (panel.getReadout (Ov7EditComp::outReadoutL).getText(), "-Inf") << tick;
    }
    processBlocks (*p, 8, 0.1f);
    panel.tick();
    EXPECT_NE (panel.getReadout (Ov7EditComp::outReadoutL).getText(), "-Inf");
    EXPECT_NEAR (panel.getLimiterReadout().getText().getFloatValue(), 4.0f, 0.2f);
    EXPECT_EQ (panel.getLimiterReadout().findColour (juce::Label::textColourId), juce::Colour (0xFFFF0000));

    // Off again: blank, and blank while off.
    setPlain (*p, Ov7Params::limiterEnable, 0.0f);
    editor->pollParameters();
    processBlocks (*p, 8, 0.1f);
    panel.tick();
    EXPECT_EQ (panel.getLimiterReadout().getText(), "");
}

TEST (Ov7Panel, TheAttenMeterFollowsTheCompressorWhileTheWindowIsOpen)
{
    auto p = makeProcessor();
    isolate (*p);
    setPlain (*p, Ov7Params::compEnable, 1.0f);
    // The sine peaks at -20 dB, 20 dB over this threshold; at 10:1 the static curve leaves 2 of
    // them, about 18 dB of reduction. The check asks for more than 6, which leaves room for how
    // the level is detected.
    setPlain (*p, Ov7Params::firstComp + 2, -40.0f); // threshold
    setPlain (*p, Ov7Params::firstComp + 3, 10.0f);  // ratio
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    processBlocks (*p, 60, 0.1f);
    panel.tick();
    const float gain = panel.getMeterValue (Ov7EditComp::compGain).getValue();
    EXPECT_LT (gain, -6.0f);
    // The host's attenuation meter has to carry the same reading the panel shows, converted, so
    // the two agree to float precision.
    EXPECT_FLOAT_EQ (p->getAttenMeterParam()->get(), Ov7Processor::attenFromGainDb (gain));
    // Switched off, the compressor reduces nothing: its meters fall idle, the output follows.
    setPlain (*p, Ov7Params::compEnable, 0.0f);
    processBlocks (*p, 60, 0.1f);
    // The idle state is checked after two ticks: no gain change, an input at the -144 dB floor,
    // and the host's meter back at 0.
    panel.tick();
    panel.tick();
    EXPECT_EQ (panel.getMeterValue (Ov7EditComp::compGain).getValue(), 0.0f);
    EXPECT_EQ (panel.getMeterValue (Ov7EditComp::compIn).getValue(), -144.0f);
    EXPECT_EQ (p->getAttenMeterParam()->get(), 0.0f);
}

TEST (Ov7Panel, RangesSetTheMetersAndTheirScales)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    using E = Ov7EditComp;
    // A range of 18 leaves the meters at 6 dB, while the gate scale is labelled from -18 and the
    // transient scale from -24.
    const struct
    {
        const char* key;
        int range;
        int meter, scale;
        float meterMin, meterMax;
        const char* firstLabel;
    } cases[] = {
        { "GateGainRange", 12, E::gateGainMeter, E::gateGainScale, -12, 0, "-12" },
        { "CompGainRange", 36, E::compGainMeter, E::compGainScale, -36, 0, "-36" },
        { "GateGainRange", 18, E::gateGainMeter, E::gateGainScale, -6, 0, "-18" },
        { "TransGainRange", 6, E::transAttackMeter, E::transScale, -6, 6, "-6" },
        { "TransGainRange", 12, E::transSustainMeter, E::transScale, -12, 12, "-12" },
        { "TransGainRange", 36, E::transAttackMeter, E::transScale, -36, 36, "-36" },
        { "TransGainRange", 18, E::transAttackMeter, E::transScale, -6, 6, "-24" },
    };
    for (const auto& c : cases)
    {
        p->setIntPref (c.key, c.range);
        editor->sendSettingChanged (c.key);
        EXPECT_EQ (panel.getMeter (c.meter).getMinValue(), c.meterMin) << c.key << c.range;
        EXPECT_EQ (panel.getMeter (c.meter).getMaxValue(), c.meterMax) << c.key << c.range;
        EXPECT_EQ (panel.getScale (c.scale).getLabelText (0), c.firstLabel) << c.key << c.range;
    }
    // Still the scale of the last row: it runs from -24 at label 0 to 24 at label 6.
    EXPECT_EQ (panel.getScale (E::transScale).getLabelText (6), "24");

    const struct
    {
        // The row for mode 9 has to follow the one for mode 5, since mode 9 leaves the scale as it
        // is.
        int mode;
        juce::StringArray labels;
    } modes[] = {
        { 0, { "-96", "-48", "-24", "-12", "-6", "-3", "0", "3" } },
        { 3, { "-96", "-48", "-24", "-12", "0", "4", "12" } },
        { 4, { "-96", "-48", "-24", "-12", "0", "4", "14" } },
        { 5, { "-96", "-48", "-24", "-12", "0", "4", "12", "20" } },
        { 9, { "-96", "-48", "-24", "-12", "0", "4", "12", "20" } }, // kept
        { 2, { "-96", "-48", "-24", "-12", "-6", "-3", "0", "3" } },
    };
    for (const auto& m : modes)
    {
        p->setMeterMode (m.mode);
        editor->sendSettingChanged ("MeterMode");
        auto& scale = panel.getScale (E::ioScale);
        ASSERT_EQ (scale.getScale().getTickCount(), m.labels.size()) << m.mode;
        for (int i = 0; i < m.labels.size(); ++i)
            EXPECT_EQ (scale.getLabelText (i), m.labels[i]) << m.mode;
    }
    p->setMeterShowInput (false);
    editor->sendSettingChanged ("MeterShowInput");
    EXPECT_FALSE (panel.getMeter (E::inMeterL).isVisible());
    EXPECT_FALSE (panel.getInputBorder (1).isVisible());
}

TEST (Ov7Panel, ATickThatFindsNothingNewRepaintsNoMeter)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    processBlocks (*p, 20, 0.1f);
    panel.tick();
    // The second tick, with no audio in between, lets the meters settle before their repaint
    // counts are taken.
    panel.tick();
    int before[Ov7EditComp::numMeters];
    // The counts keep running, so the check is that they do not grow, not that they are zero.
    for (int m = 0; m < Ov7EditComp::numMeters; ++m)
        before[m] = panel.getMeter (m).getRepaintRequests();
    // No audio since: the readings say nothing new (holds may still fall, so wait them out).
    for (int i = 0; i < 3; ++i)
    {
        editor->pollParameters();
        panel.tick();
    }
    for (int m = 0; m < Ov7EditComp::numMeters; ++m)
    {
        if (m == Ov7EditComp::inMeterL || m == Ov7EditComp::inMeterR || m == Ov7EditComp::outMeterL
            || m == Ov7EditComp::outMeterR)
            continue; // their peak holds fall on a clock
        EXPECT_EQ (panel.getMeter (m).getRepaintRequests(), before[m]) << m;
    }
}
