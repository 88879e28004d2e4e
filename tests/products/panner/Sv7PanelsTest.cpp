// Selvane 7's window in process, the right-hand column and the main component: the reflections,
// reverb and sequencer panels against their parameters and the engine, the slot strip, the
// interpolation curve, and the main component's layout, switches, output-format picture and
// meters.

#include "KvMeters.h"
#include "MenuBarComp.h"
#include "OutFmtComp.h"
#include "ReflectionsComp.h"
#include "ReverbComp.h"
#include "SeqComp.h"
#include "Sv7EditorTestSupport.h"

using namespace sv7test;

namespace
{
/** A host parameter's text for its current value, as the value boxes show it. */
juce::String textOf (Sv7Processor& p, int index)
{
    // The parameter formats its own normalized value, so comparing a box with this text proves
    // that the box shows the current value, not that the format itself is right.
    auto& k = param (p, index);
    return k.getTextWithUnit (k.getValue());
}

/** Blocks until the engine's direct source sits at its target (the engine glides there) and
    a few control blocks have placed the sources with the newest parameters. */
void settle (Sv7Processor& p)
{
    // These blocks carry freshly written parameters to the engine before its position is first
    // compared. Without them an engine still resting at an old target could be read too early.
    processBlocks (p, 16);
    DPanFx* engine = p.getContainer()->getEngine();
    const float x = p.getParamValue (Sv7Params::x), y = p.getParamValue (Sv7Params::y),
                z = p.getParamValue (Sv7Params::z);
    // At most 4000 blocks of 256 samples, about 21 seconds of audio at 48 kHz. If the source has
    // not arrived by then the function simply returns, and the caller's own expectations report
    // the difference.
    for (int i = 0; i < 4000; ++i)
    {
        processBlocks (p, 1);
        float ex, ey, ez;
        engine->getSourcePosition (ex, ey, ez);
        if (std::fabs (ex - x) + std::fabs (ey - y) + std::fabs (ez - z) < 1e-3f)
            return;
    }
}

/** The thumb centre of a horizontal image slider, in its own coordinates. */
juce::Point<float> thumbOf (KvImageSlider& s)
{
    // The thumb's centre lies 8 pixels from the left edge when its offset is 0. The track click
    // further down turns a pixel into a value with the same 8.
    return { (float) (8 + s.getThumbOffset()), (float) s.getHeight() / 2.0f };
}

/** Picks a combo box item by its text, as a click in its list does. */
bool choose (juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == text)
        {
            // The item is found by its position but selected by its id, which may differ. The
            // synchronous notification runs the listeners before this returns, so callers can read
            // the host log and the parameters straight away.
            box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
            return true;
        }
    // No such text: nothing was selected and nothing was sent. Callers assert on the result, so a
    // renamed item stops the test here instead of failing later checks.
    return false;
}

/** A click as the button makes it: a toggling button flips first, then its listener hears it. */
void press (juce::Button& b, juce::Button::Listener& listener)
{
    // The flip is silent because the listener is called by hand below; a notification here would
    // make it hear the same click twice.
    if (b.getClickingTogglesState())
        b.setToggleState (! b.getToggleState(), juce::dontSendNotification);
    listener.buttonClicked (&b);
}

// Replaces the meters' clock while it lives, so a test moves time by adding to `seconds` instead
// of sleeping. Declare it before the processor and the window: locals are destroyed in reverse
// order, so the clock then outlives the meters that read it.
struct ManualClock
{
    ManualClock() { kvSetMeterClock (&now); }
    ~ManualClock() { kvSetMeterClock (nullptr); }
    static double now() { return seconds; }
    // Static because the clock is handed over as a plain function without an object. The value
    // therefore carries on from one instance to the next, and tests should only add to it.
    static inline double seconds = 1000.0;
};
} // namespace

//==============================================================================
TEST (Sv7ReflectionsPanel, EachWallsWidgetsShowItsParametersAndFollowTheHost)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    ReflectionsComp& refl = e.comp().getReflectionsComp();
    for (int w = 0; w < ReflectionsComp::numWalls; ++w)
    {
        const int dist = Sv7Params::firstWallDist + w, material = Sv7Params::firstWallMaterial + w,
                  enable = Sv7Params::firstWallEnable + w;
        // Values differ from wall to wall (distances 20, 25 up to 45, materials 0, 3 up to 15,
        // switches alternating), so a widget wired to a neighbouring wall's distance or material
        // shows up.
        setPlain (*p, dist, 20.0f + 5.0f * (float) w);
        setPlain (*p, material, (float) (3 * w));
        setPlain (*p, enable, (float) (w % 2));
        // The widgets follow the host on the window's timer. No message loop runs between these
        // lines, so the tick is given by hand; without it they would still show the old values.
        e->timerCallback();
        EXPECT_NEAR (refl.getSlider (w)->getValue(), param (*p, dist).getValue(), 1e-6) << w;
        EXPECT_EQ (refl.getValueBox (w)->getText(), textOf (*p, dist)) << w;
        EXPECT_EQ (refl.getValueBox (w)->getName(), "refl text " + juce::String (w));
        EXPECT_EQ (refl.getMaterialBox (w)->getText(), sv7MaterialNames[3 * w]) << w;
        EXPECT_EQ (refl.getButton (w)->getToggleState(), w % 2 == 1) << w;
        // Rows are 25 pixels apart but 26 high, so neighbouring sliders share one pixel line. Wall
        // 5 starts at 67 + 125 = 192.
        EXPECT_EQ (refl.getSlider (w)->getBounds(), juce::Rectangle<int> (99, 67 + 25 * w, 131, 26));
    }
    // Every material is listed, by name in value order.
    ASSERT_EQ (refl.getMaterialBox (0)->getNumItems(), 19);
    // The position in the list is the parameter's value, so reordering the names would change what
    // a stored value means.
    for (int m = 0; m < 19; ++m)
        EXPECT_EQ (refl.getMaterialBox (0)->getItemText (m), sv7MaterialNames[m]);
    setPlain (*p, Sv7Params::reflectEnable, 1.0f);
    e->timerCallback();
    // Button 6 comes after the six wall switches and shows the switch for all reflections. The
    // spatial panel has a second button on the same parameter, and one tick must update both.
    EXPECT_TRUE (refl.getButton (6)->getToggleState());
    EXPECT_TRUE (e.comp().getSpatialComp().buttons[1]->getToggleState());

    // Metres instead of feet: the boxes change their unit, the parameters stay.
    const float before = param (*p, Sv7Params::firstWallDist).getValue();
    const juce::String feet = refl.getValueBox (0)->getText();
    p->setIsMetric (true);
    // Storing the preference and announcing it are separate steps; the boxes are expected to
    // change once both are done.
    e->sendSettingChanged ("isMetric");
    EXPECT_NE (refl.getValueBox (0)->getText(), feet);
    EXPECT_TRUE (refl.getValueBox (0)->getText().endsWith ("m")) << refl.getValueBox (0)->getText();
    // Compared exactly, without a tolerance: the unit affects the text alone, and the stored value
    // must not pass through a conversion and back.
    EXPECT_EQ (param (*p, Sv7Params::firstWallDist).getValue(), before);
}

TEST (Sv7ReflectionsPanel, ADistanceDragIsOneGestureAndMovesThatWallsImageSource)
{
    auto p = makeProcessor();
    // Three coordinates of different size and sign, so an image mirrored along the wrong axis
    // cannot match by chance. They are set before the window opens, which keeps them out of the
    // log and the undo count.
    setPlain (*p, Sv7Params::x, 6.0f);
    setPlain (*p, Sv7Params::y, 9.0f);
    setPlain (*p, Sv7Params::z, -2.0f);
    OpenEditor e (*p);
    HostLog log (*p);
    ReflectionsComp& refl = e.comp().getReflectionsComp();
    DPanFx* engine = p->getContainer()->getEngine();
    for (int w = 0; w < ReflectionsComp::numWalls; ++w)
    {
        const int index = Sv7Params::firstWallDist + w;
        KvImageSlider& slider = *refl.getSlider (w);
        log.clear();
        const int depth = e.undoDepth();
        // Read before the drag, since the thumb moves with it. The drag length grows with the wall
        // number, from 30 to 55 pixels.
        const auto from = thumbOf (slider);
        dragOn (slider, from, from + juce::Point<float> (30.0f + 5.0f * (float) w, 0.0f));
        // The log reads b for the begin of a gesture, v for a value and e for its end. The six
        // drag steps still give a single v.
        EXPECT_EQ (log.of (index), "bve") << w;
        // No other parameter may be written along the way, which also rules out a slider that
        // moves its neighbour.
        EXPECT_EQ (log.touched(), std::vector<int> { index }) << w;
        EXPECT_EQ (e.undoDepth(), depth + 1) << w;
        EXPECT_NEAR (param (*p, index).getValue(), slider.getValue(), 1e-6);
        EXPECT_EQ (refl.getValueBox (w)->getText(), textOf (*p, index));

        // The wall's image source: the source mirrored in that wall.
        settle (*p);
        const float d = p->getParamValue (index);
        float x, y, z;
        engine->getSourcePosition (x, y, z);
        // Walls 0 and 1 stand at x = -d and x = d, walls 2 and 3 at y = d and y = -d, walls 4 and
        // 5 at z = d and z = -d. Mirroring in a plane at c turns a coordinate v into 2c - v: with
        // d = 20 and x = 6, wall 0 puts the image at -40 - 6 = -46 and leaves y and z alone.
        const float image[6][3] = { { -2 * d - x, y, z }, { 2 * d - x, y, z }, { x, 2 * d - y, z },
                                    { x, -2 * d - y, z }, { x, y, 2 * d - z }, { x, y, -2 * d - z } };
        const float* im = image[w];
        // The squares are summed in double so that rounding in the expected value stays far below
        // the tolerance used next.
        const double r = std::sqrt ((double) im[0] * im[0] + (double) im[1] * im[1] + (double) im[2] * im[2]);
        const VirtualSourceFx& source = *engine->getReflection (w);
        // The tolerance grows with the distance: for an image 46 away it is 0.002 * 47, about
        // 0.09.
        EXPECT_NEAR (source.dist.pendingValue.load(), r, 2e-3 * (1.0 + r)) << w;
        // Azimuth is 0 along positive y and grows towards positive x, hence x as the first
        // argument of atan2 and y as the second.
        EXPECT_NEAR (source.azim.pendingValue.load(), std::atan2 (im[0], im[1]) * 180.0 / M_PI, 0.01) << w;
    }

    // A press on the track away from the thumb brings the thumb under the pointer at once.
    KvImageSlider& slider = *refl.getSlider (2);
    log.clear();
    // Press and release without a drag between them: the press alone has to move the thumb, and it
    // still makes a complete gesture.
    clickOn (slider, { 100.0f, 13.0f });
    // Pixel 100 less the 8 of the thumb's centre, over the track's length, is the normalized
    // value. One hundredth of slack covers whole-pixel positions.
    EXPECT_NEAR (slider.getValue(), (100.0f - 8.0f) / (float) slider.getTrackLength(), 1.0f / 100.0f);
    EXPECT_EQ (log.of (Sv7Params::firstWallDist + 2), "bve");
    // A double click brings back the parameter's default.
    slider.mouseDoubleClick (
        mouseAt (slider, { 40.0f, 13.0f }, { 40.0f, 13.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR (param (*p, Sv7Params::firstWallDist + 2).getValue(),
                 p->getParamDefaultNormalized (Sv7Params::firstWallDist + 2), 1e-6);
}

TEST (Sv7ReflectionsPanel, MaterialsAndSwitchesReachTheEngineWithOneUndoStepEach)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    HostLog log (*p);
    ReflectionsComp& refl = e.comp().getReflectionsComp();
    DPanFx* engine = p->getContainer()->getEngine();
    for (int w = 0; w < ReflectionsComp::numWalls; ++w)
    {
        const int index = Sv7Params::firstWallMaterial + w;
        const int depth = e.undoDepth();
        log.clear();
        ASSERT_TRUE (choose (*refl.getMaterialBox (w), "Audience"));
        // A pick from a list is a single value with no begin or end around it, unlike the slider's
        // drag.
        EXPECT_EQ (log.of (index), "v") << w;
        EXPECT_EQ (e.undoDepth(), depth + 1) << w;
        // "Audience" is the last of the 19 materials, value 18. The parameter stores it
        // normalized, while the engine below receives the plain 18.
        EXPECT_FLOAT_EQ (param (*p, index).getValue(), param (*p, index).toNormalized (18.0f));
        // Parameters reach the engine while blocks are processed, so the material cannot be read
        // there right after the choice.
        processBlocks (*p, 2);
        EXPECT_EQ (engine->getReflection (w)->material.pendingValue.load(), 18.0f) << w;

        // A wall's switch: on and off as 1 and 0, without a gesture.
        const int enable = Sv7Params::firstWallEnable + w;
        KvImageButton& b = *refl.getButton (w);
        // The state before the press decides the expected value, so the check holds whether the
        // wall's switch starts on or off.
        const bool was = b.getToggleState();
        log.clear();
        press (b, refl);
        EXPECT_EQ (log.of (enable), "v") << w;
        EXPECT_EQ (p->getParamValue (enable), was ? 0.0f : 1.0f) << w;
    }
    // The preset arrows walk the "Reflection" list.
    KvPresetMgr& list = *e->getReflectionPresetMgr();
    const int first = list.getCurrentIndex();
    // Button 8 steps forward and button 7 steps back, so the pair must end on the entry it started
    // from.
    press (*refl.getButton (8), refl);
    EXPECT_NE (list.getCurrentIndex(), first);
    press (*refl.getButton (7), refl);
    EXPECT_EQ (list.getCurrentIndex(), first);
    // The preset box's text is refreshed by the main component's own timer, not by the window's
    // timer that the parameter widgets wait for.
    e.comp().timerCallback();
    EXPECT_EQ (refl.getPresetBox().getText(), list.getDisplayName());
}

TEST (Sv7ReflectionsPanel, TabWalksTheDistanceBoxesInWallOrder)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    ReflectionsComp& refl = e.comp().getReflectionsComp();
    // Numbering starts at 1 because JUCE reads an explicit focus order of 0 as none given.
    for (int w = 0; w < ReflectionsComp::numWalls; ++w)
        EXPECT_EQ (refl.getValueBox (w)->getExplicitFocusOrder(), w + 1);
}

//==============================================================================
TEST (Sv7ReverbPanel, EachKnobWritesItsOwnParameterAndTheHostMovesThatKnob)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    HostLog log (*p);
    ReverbComp& rvb = e.comp().getReverbComp();
    // Row order: time, size, delay, then the two dampings.
    const int rows[] = { Sv7Params::rvbTime, Sv7Params::rvbSize, Sv7Params::rvbDelay, Sv7Params::rvbEDamp,
                         Sv7Params::rvbLDamp };
    // The hall belongs to the engine, so these pointers stay good only while the processor lives.
    LargeHall* hall = p->getContainer()->getEngine()->getHall();
    // Same order as `rows`: entry r is the engine value that knob r must reach. A row added to one
    // array needs its partner in the other, and the loop count of 5 has to follow.
    const FxParam* records[] = { &hall->reverbTime, &hall->scaleCtl, &hall->predelay, &hall->bandwidthFreq,
                                 &hall->dampingFreq };
    for (int r = 0; r < 5; ++r)
    {
        KvImageKnob& knob = *rvb.knobs[r];
        EXPECT_EQ (knob.getParamIndex(), rows[r]);
        EXPECT_EQ (rvb.valueBoxes[r]->getExplicitFocusOrder(), r + 1);
        log.clear();
        const int depth = e.undoDepth();
        // The drag is played through the listener's callbacks with no mouse involved. The start
        // and end calls must enclose the values, as they are what joins both changes into one
        // gesture and one undo step.
        rvb.sliderDragStarted (&knob);
        // Each knob gets its own pair of values, 0.3 then 0.35 for the first and 0.7 then 0.75 for
        // the last. The second one must win.
        knob.setValue (0.3 + 0.1 * r, juce::sendNotificationSync);
        knob.setValue (0.35 + 0.1 * r, juce::sendNotificationSync);
        rvb.sliderDragEnded (&knob);
        EXPECT_EQ (log.of (rows[r]), "bve") << r;
        EXPECT_EQ (log.touched(), std::vector<int> { rows[r] }) << r;
        EXPECT_EQ (e.undoDepth(), depth + 1) << r;
        EXPECT_NEAR (param (*p, rows[r]).getValue(), 0.35 + 0.1 * r, 1e-6);
        processBlocks (*p, 2);
        // The engine holds the plain value, not the knob's position between 0 and 1.
        EXPECT_FLOAT_EQ (records[r]->pendingValue.load(), p->getParamValue (rows[r])) << r;

        // The host's change moves this knob and its box, and no other.
        setPlain (*p, rows[r], param (*p, rows[r]).fromNormalized (0.8f));
        // The host's 0.8 lies above every value dragged here (the largest is 0.75), so the knob
        // has to move on this tick to pass.
        e->timerCallback();
        // The other knobs are compared with their own parameters, so a host change that leaked
        // into a neighbouring row would be caught.
        for (int k = 0; k < 5; ++k)
            if (k == r)
            {
                EXPECT_NEAR (rvb.knobs[k]->getValue(), param (*p, rows[k]).getValue(), 1e-6);
                EXPECT_EQ (rvb.valueBoxes[k]->getText(), textOf (*p, rows[k]));
            }
            else
                EXPECT_NEAR (rvb.knobs[k]->getValue(), param (*p, rows[k]).getValue(), 1e-6) << "row " << k;
    }
    // The switch writes 1 and 0 without a gesture.
    const bool on = rvb.buttons[0]->getToggleState();
    log.clear();
    press (*rvb.buttons[0], rvb);
    EXPECT_EQ (log.of (Sv7Params::reverbEnable), "v");
    EXPECT_EQ (p->getParamValue (Sv7Params::reverbEnable), on ? 0.0f : 1.0f);
}

TEST (Sv7ReverbPanel, TheNextArrowWrapsFromTheLastPresetToTheFirst)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    ReverbComp& rvb = e.comp().getReverbComp();
    KvPresetMgr& list = *e->getReverbPresetMgr();
    // With a single entry the first and the last would be the same, and wrapping could not be told
    // from standing still.
    ASSERT_GT (list.getNumEntries(), 1);
    list.setCurrentIndex (list.getNumEntries() - 1);
    rvb.getPresetBox().selectNextPreset();
    EXPECT_EQ (list.getCurrentIndex(), 0);
    // From entry 0 the previous arrow wraps the other way, to the last entry.
    press (*rvb.buttons[1], rvb);
    EXPECT_EQ (list.getCurrentIndex(), list.getNumEntries() - 1);
}

//==============================================================================
TEST (Sv7SequencerPanel, RadioButtonsWriteOnlyWhenTheyChangeSomething)
{
    auto p = makeProcessor();
    // A known start, written before the window opens so that the panel picks it up while it is
    // built: sync 0 lights the beats button, beatMod 0 the quarter button.
    setPlain (*p, Sv7Params::sync, 0.0f);
    setPlain (*p, Sv7Params::beatMod, 0.0f);
    OpenEditor e (*p);
    HostLog log (*p);
    SeqComp& seq = e.comp().getSeqComp();
    EXPECT_TRUE (seq.buttons[SeqComp::beats]->getToggleState());
    EXPECT_FALSE (seq.buttons[SeqComp::lfo]->getToggleState());
    EXPECT_TRUE (seq.buttons[SeqComp::quarter]->getToggleState());

    // A press followed by a tick, so the button states checked afterwards come from the parameters
    // and not merely from the click.
    const auto click = [&] (int row)
    {
        press (*seq.buttons[row], seq);
        e->timerCallback();
    };
    const int depth = e.undoDepth();
    click (SeqComp::beats);
    // Beats is already the active choice. Writing the same value again would put a needless event
    // into the host's automation and an empty step into the undo history.
    EXPECT_TRUE (log.touched().empty());
    EXPECT_EQ (e.undoDepth(), depth);

    // The order of the rows matters: each one starts from the state the previous rows left, and it
    // must change something to be logged. Sync goes to 1 and back to 0, beatMod through 2, 1 and
    // 0; the last three switches are expected to start off.
    const struct
    {
        int row, param;
        float value;
    } cases[] = {
        { SeqComp::lfo, Sv7Params::sync, 1.0f },
        { SeqComp::beats, Sv7Params::sync, 0.0f },
        { SeqComp::triplet, Sv7Params::beatMod, 2.0f },
        { SeqComp::dotted, Sv7Params::beatMod, 1.0f },
        { SeqComp::quarter, Sv7Params::beatMod, 0.0f },
        { SeqComp::muteFlyback, Sv7Params::muteFlyback, 1.0f },
        { SeqComp::spherical, Sv7Params::spherical, 1.0f },
        { SeqComp::onOff, Sv7Params::seqEnable, 1.0f },
    };
    for (const auto& c : cases)
    {
        log.clear();
        const int before = e.undoDepth();
        click (c.row);
        EXPECT_EQ (log.of (c.param), "v") << c.row;
        EXPECT_EQ (p->getParamValue (c.param), c.value) << c.row;
        EXPECT_EQ (e.undoDepth(), before + 1) << c.row;
        EXPECT_TRUE (seq.buttons[c.row]->getToggleState()) << c.row;
    }
    // The note modifier shows exactly one choice, also when the host sets it.
    setPlain (*p, Sv7Params::beatMod, 2.0f);
    // The host sets the value this time, so the tick has to clear the old choice as well as light
    // the new one.
    e->timerCallback();
    EXPECT_TRUE (seq.buttons[SeqComp::triplet]->getToggleState());
    EXPECT_FALSE (seq.buttons[SeqComp::quarter]->getToggleState());
    EXPECT_FALSE (seq.buttons[SeqComp::dotted]->getToggleState());
    setPlain (*p, Sv7Params::sync, 1.0f);
    e->timerCallback();
    EXPECT_TRUE (seq.buttons[SeqComp::lfo]->getToggleState());
    EXPECT_FALSE (seq.buttons[SeqComp::beats]->getToggleState());
}

TEST (Sv7SequencerPanel, KnobsAndBoxesWriteTheirParametersOnceEach)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    HostLog log (*p);
    SeqComp& seq = e.comp().getSeqComp();
    for (int k = 0; k < 2; ++k)
    {
        KvImageKnob& knob = *seq.knobs[k];
        const int index = k == 0 ? Sv7Params::lfoRate : Sv7Params::shapeWarp;
        log.clear();
        const int depth = e.undoDepth();
        seq.sliderDragStarted (&knob);
        // Two values inside one drag must still end as one gesture and one undo step. The box is
        // compared right after the drag, with no timer tick between.
        knob.setValue (0.25, juce::sendNotificationSync);
        knob.setValue (0.75, juce::sendNotificationSync);
        seq.sliderDragEnded (&knob);
        EXPECT_EQ (log.of (index), "bve");
        EXPECT_EQ (e.undoDepth(), depth + 1);
        EXPECT_EQ (seq.valueBoxes[k]->getText(), textOf (*p, index));
    }
    const struct
    {
        int box, param;
        const char* item;
    } cases[] = { { 1, Sv7Params::beatMul, nullptr },
                  { 2, Sv7Params::seqDir, nullptr },
                  { 3, Sv7Params::interpShape, nullptr } };
    // Box 0 is left out because choosing a slot count writes several parameters; the next test
    // covers it.
    for (const auto& c : cases)
    {
        KvImageComboBox& box = *seq.getComboBox (c.box);
        // The third entry is picked below, so a list shorter than that stops the test here.
        ASSERT_GT (box.getNumItems(), 2);
        log.clear();
        const int depth = e.undoDepth();
        const juce::String text = box.getItemText (2);
        ASSERT_TRUE (choose (box, text));
        EXPECT_EQ (log.of (c.param), "v");
        EXPECT_EQ (log.touched(), std::vector<int> { c.param });
        EXPECT_EQ (e.undoDepth(), depth + 1);
        EXPECT_EQ (textOf (*p, c.param), param (*p, c.param).getTextWithUnit (param (*p, c.param).getValue()));
        // The list's text and the parameter's own text must agree, which ties each entry to the
        // value it writes.
        EXPECT_EQ (param (*p, c.param).getCurrentValueAsText(), text) << c.box;
    }
}

TEST (Sv7SequencerPanel, RaisingTheSlotCountEmptiesTheNewSlotsInOneUndoStep)
{
    auto p = makeProcessor();
    setPlain (*p, Sv7Params::numSlots, 3.0f);
    // All eight slots are switched on although three are in use, so slots 4 and 5 hold old "on"
    // values that would come to life when the count rises.
    for (int s = 1; s <= 8; ++s)
        setPlain (*p, Sv7Params::slotParam (s, 0), 1.0f);
    OpenEditor e (*p);
    SeqComp& seq = e.comp().getSeqComp();
    SeqSlotComp& strip = seq.getSlotStrip();
    EXPECT_EQ (strip.getNumViews(), 3);
    const int depth = e.undoDepth();
    // From 3 to 5 slots: 4 and 5 are new and get emptied, 3 was already in use and keeps its
    // state, and 6 lies beyond the new count and is left alone.
    ASSERT_TRUE (choose (*seq.getComboBox (0), "5"));
    EXPECT_EQ (p->getParamValue (Sv7Params::numSlots), 5.0f);
    EXPECT_EQ (p->getParamValue (Sv7Params::slotParam (4, 0)), 0.0f);
    EXPECT_EQ (p->getParamValue (Sv7Params::slotParam (5, 0)), 0.0f);
    EXPECT_EQ (p->getParamValue (Sv7Params::slotParam (3, 0)), 1.0f);
    EXPECT_EQ (p->getParamValue (Sv7Params::slotParam (6, 0)), 1.0f);
    // The count and the two slot switches are three writes, but the user made one choice, so a
    // single undo step has to hold them all.
    EXPECT_EQ (e.undoDepth(), depth + 1);
    // The parameters changed at once, but the strip builds its views on the window's tick.
    e->timerCallback();
    EXPECT_EQ (strip.getNumViews(), 5);
    for (int j = 0; j < 5; ++j)
    {
        EXPECT_EQ (strip.getView (j)->getBounds(), SeqSlotComp::viewBounds (j));
        // Views and the selection count slots from 0, while `slotParam` counts them from 1: view 3
        // belongs to `slotParam (4, ...)`.
        EXPECT_EQ (strip.getView (j)->getSlot(), j);
    }
    EXPECT_EQ (SeqSlotComp::viewBounds (5), juce::Rectangle<int> (120, 120, 111, 111));
    // One undo brings back the count and the slots' switches together.
    e->getPresetManager().undo();
    EXPECT_EQ (p->getParamValue (Sv7Params::numSlots), 3.0f);
    EXPECT_EQ (p->getParamValue (Sv7Params::slotParam (4, 0)), 1.0f);

    // Lowering the count below the selected slot clears the selection without an undo step.
    setPlain (*p, Sv7Params::numSlots, 6.0f);
    // The tick brings the strip up to six views before the sixth is selected; index 5 is the last
    // of them.
    e->timerCallback();
    e->setSelectedSlot (5, false);
    const int before = e.undoDepth();
    ASSERT_TRUE (choose (*seq.getComboBox (0), "4"));
    e->timerCallback();
    EXPECT_EQ (strip.getNumViews(), 4);
    // -1 stands for no selection. Index 5 does not exist among four slots, so keeping it would
    // leave later edits pointing at a hidden slot.
    EXPECT_EQ (e->getSelectedSlot(), -1);
    EXPECT_EQ (e.undoDepth(), before + 1); // the count's own step only
    // Outside the parameter's range the strip still shows two to eight views.
    strip.setNumSlots (1);
    EXPECT_EQ (strip.getNumViews(), 2);
    strip.setNumSlots (12);
    EXPECT_EQ (strip.getNumViews(), 8);
}

TEST (Sv7SequencerPanel, DeleteEmptiesTheSelectedSlotAndFramesShowTheSlotsState)
{
    auto p = makeProcessor();
    setPlain (*p, Sv7Params::numSlots, 4.0f);
    // Slot 3 alone is off, so the strip has both states to draw.
    for (int s = 1; s <= 4; ++s)
        setPlain (*p, Sv7Params::slotParam (s, 0), s == 3 ? 0.0f : 1.0f);
    OpenEditor e (*p);
    HostLog log (*p);
    SeqSlotComp& strip = e.comp().getSeqComp().getSlotStrip();
    // With nothing selected the key is reported as not used, which lets JUCE offer it to the
    // parent component.
    EXPECT_FALSE (strip.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    // Index 0 is a slot that is on, and index 2 is slot 3, which is off. The loop below adds the
    // third colour, for the selected slot.
    EXPECT_EQ (strip.frameColour (0), juce::Colour (0xFF000000));
    EXPECT_EQ (strip.frameColour (2), juce::Colour (0xFF57616A));
    // The first slot is tried with Delete and the last with Backspace, so both keys are covered.
    // The indices count from 0, hence the + 1 wherever a parameter is addressed.
    for (int slot : { 0, 3 })
    {
        e->setSelectedSlot (slot, false);
        EXPECT_EQ (strip.frameColour (slot), juce::Colour (0xFF90EE90));
        log.clear();
        // Parameter 0 of a slot is its switch and parameter 1 its x position. The position must
        // survive, so a slot switched on again returns to its old place.
        const float x = p->getParamValue (Sv7Params::slotParam (slot + 1, 1));
        EXPECT_TRUE (
            strip.keyPressed (juce::KeyPress (slot == 0 ? juce::KeyPress::deleteKey : juce::KeyPress::backspaceKey)));
        // Slot 1 is written too, although its value is not checked here.
        EXPECT_EQ (log.of (Sv7Params::slotParam (slot + 1, 0)), "v");
        // Slot 1 stays on in the engine's rule; every other slot empties.
        if (slot != 0)
        {
            EXPECT_EQ (p->getParamValue (Sv7Params::slotParam (slot + 1, 0)), 0.0f);
        }
        EXPECT_EQ (p->getParamValue (Sv7Params::slotParam (slot + 1, 1)), x);
    }
    // Other keys are passed on even while a slot is selected.
    EXPECT_FALSE (strip.keyPressed (juce::KeyPress ('a')));
}

TEST (Sv7SequencerPanel, TheCurveIsTheEnginesShape)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    ShapeComp& shape = e.comp().getSeqComp().getShapeDisplay();
    EXPECT_EQ (shape.getBounds(), juce::Rectangle<int> (14, 423, 338, 162));
    // Linear at warp 0.5: the diagonal.
    setPlain (*p, Sv7Params::interpShape, 0.0f);
    setPlain (*p, Sv7Params::shapeWarp, 0.5f);
    // 338 is the display's width, one point per pixel. Point i stands for i / 338, so the last one
    // is 337 / 338 and the curve stops just short of 1.
    const auto line = shape.curve (338);
    for (int i = 0; i < 338; i += 37)
        EXPECT_NEAR (line[(size_t) i], (float) i / 338.0f, 1e-5f) << i;
    for (int s = 0; s < 3; ++s)
        for (float warp : { 0.1f, 0.5f, 0.9f })
        {
            // The curve is asked for right after the parameters are written, with no tick between,
            // so it has to read them at the time of the call.
            setPlain (*p, Sv7Params::interpShape, (float) s);
            setPlain (*p, Sv7Params::shapeWarp, warp);
            const auto c = shape.curve (100);
            // The expected values come from the engine's own function, so a change to the shapes
            // there must carry over to the picture.
            for (int i = 0; i < 100; i += 9)
                EXPECT_FLOAT_EQ (c[(size_t) i], AutoPan::shapeValue ((float) i / 100.0f, s, warp)) << s << " " << warp;
        }
}

TEST (Sv7SequencerPanel, TheLitSlotIsTheEnginesCurrentSlotOnEveryTick)
{
    auto p = makeProcessor();
    setPlain (*p, Sv7Params::numSlots, 4.0f);
    for (int s = 1; s <= 4; ++s)
        setPlain (*p, Sv7Params::slotParam (s, 0), 1.0f);
    // Sync 1 lets the sequence run at its own rate rather than on beats, so it advances although
    // this test supplies no host tempo.
    setPlain (*p, Sv7Params::sync, 1.0f);
    setPlain (*p, Sv7Params::lfoRate, 200.0f);
    OpenEditor e (*p);
    SeqSlotComp& strip = e.comp().getSeqComp().getSlotStrip();
    strip.timerCallback();
    // -1 means no slot is lit, which is how the strip must look while the sequencer is off.
    EXPECT_EQ (strip.getLitSlot(), -1);
    setPlain (*p, Sv7Params::seqEnable, 1.0f);
    std::set<int> seen;
    // A tick covers 8 * 256 = 2048 samples, about 43 ms at 48 kHz. The loop ends once all four
    // slots have been seen and gives up after 200 ticks, roughly 8.5 seconds of audio.
    for (int tick = 0; tick < 200 && seen.size() < 4; ++tick)
    {
        processBlocks (*p, 8);
        strip.timerCallback();
        // Read after the strip's tick with no block between them, so both values describe the same
        // moment of the sequence.
        const int c = p->getContainer()->getCurrentSlot();
        EXPECT_EQ (strip.getLitSlot(), c);
        seen.insert (c);
    }
    EXPECT_EQ (seen.size(), 4u);
    setPlain (*p, Sv7Params::seqEnable, 0.0f);
    strip.timerCallback();
    EXPECT_EQ (strip.getLitSlot(), -1);
}

//==============================================================================
TEST (Sv7MainComponent, EveryViewCombinationShowsThePanelsAndViewItNames)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    Sv7EditComp& c = e.comp();
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 0, 1094, 816));
    EXPECT_EQ (c.getMenuBar().getBounds(), juce::Rectangle<int> (0, 0, 1094, 50));
    EXPECT_EQ (c.getMenuBar().getName(), "menuBarComp");
    EXPECT_EQ (c.getOutFmtComp().getBounds(), juce::Rectangle<int> (215, 640, 148, 148));
    EXPECT_EQ (c.getOutFmtComp().getName(), "outFmtComponent");
    EXPECT_EQ (c.getOutputFormatBox().getBounds(), juce::Rectangle<int> (28, 685, 162, 27));
    EXPECT_EQ (c.getGainKnob().getBounds(), juce::Rectangle<int> (461, 749, 45, 45));
    EXPECT_EQ (c.getGainBox().getBounds(), juce::Rectangle<int> (389, 764, 74, 26));
    EXPECT_EQ (c.getMeter (0).getBounds(), juce::Rectangle<int> (543, 641, 10, 146));
    EXPECT_EQ (c.getMeter (1).getBounds(), juce::Rectangle<int> (563, 641, 10, 146));
    // Reflections, reverb and spatial fill the right column without gaps: 205 + 228 = 433, 433 +
    // 157 = 590, 590 + 226 = 816. The sequencer covers the same area (205 + 611 = 816), so the two
    // sets can only be shown in turn.
    EXPECT_EQ (c.getReflectionsComp().getBounds(), juce::Rectangle<int> (588, 205, 506, 228));
    EXPECT_EQ (c.getReverbComp().getBounds(), juce::Rectangle<int> (588, 433, 506, 157));
    EXPECT_EQ (c.getSeqComp().getBounds(), juce::Rectangle<int> (588, 205, 506, 611));
    EXPECT_EQ (c.getSpatialComp().getBounds(), juce::Rectangle<int> (588, 590, 506, 226));
    // Four tabs, two right-hand modes and two coordinate modes make 16 combinations. They run on
    // one window, so each also has to undo what the one before it showed.
    for (int viewTab = 0; viewTab <= 3; ++viewTab)
        for (bool showSeq : { false, true })
            for (bool polar : { false, true })
            {
                p->setViewTab (viewTab);
                c.setShowSeq (showSeq);
                c.setIsPolar (polar);
                e->sendSettingChanged ("viewTab");
                const std::string at = std::to_string (viewTab) + (showSeq ? " seq" : "") + (polar ? " polar" : "");
                EXPECT_EQ (c.getRoomView().isVisible(), viewTab == 3) << at;
                EXPECT_EQ (c.getPanView().isVisible(), viewTab != 3) << at;
                // The two views occupy the same rectangle; tab 3 shows the room and the other tabs
                // show the pan view.
                EXPECT_EQ (c.getRoomView().getBounds(), c.getPanView().getBounds()) << at;
                EXPECT_EQ (c.getSeqComp().isVisible(), showSeq) << at;
                for (juce::Component* panel : std::initializer_list<juce::Component*> {
                         &c.getReflectionsComp(), &c.getReverbComp(), &c.getSpatialComp() })
                    EXPECT_EQ (panel->isVisible(), ! showSeq) << at;
                EXPECT_TRUE (c.getDirectComp().isVisible()) << at;
                // Buttons 0 and 1 form one pair and 2 and 3 another; in each pair exactly one is
                // lit.
                EXPECT_EQ (c.getModeButton (0)->getToggleState(), ! showSeq) << at;
                EXPECT_EQ (c.getModeButton (1)->getToggleState(), showSeq) << at;
                EXPECT_EQ (c.getModeButton (2)->getToggleState(), ! polar) << at;
                EXPECT_EQ (c.getModeButton (3)->getToggleState(), polar) << at;
                EXPECT_EQ (e->showsSequencerBackground(), showSeq) << at;
                EXPECT_EQ (c.getPanView().isSeqMode(), showSeq) << at;
                // The panels never overlap what is shown beside them.
                const juce::Rectangle<int> right (588, 50, 506, 766);
                for (auto* child : c.getChildren())
                {
                    // Hidden panels keep their bounds, so they are skipped. Starting at x = 588
                    // picks out the right column and leaves out the menu bar, which begins at 0.
                    if (child->isVisible() && child->getX() >= 588)
                    {
                        EXPECT_TRUE (right.contains (child->getBounds())) << at;
                    }
                }
            }
    // Pixel marks along the 146-pixel meter with the level at each. The scale is stretched at the
    // top: the 12 dB below 0 take 143 - 87 = 56 pixels, the 48 dB from -96 to -48 only 42.
    const int scale[] = { 0, 4, 46, 87, 101, 115, 129, 143, 146 };
    const float dB[] = { -100, -96, -48, -12, -9, -6, -3, 0, 1 };
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_FLOAT_EQ (Sv7EditComp::meterScale[i][0], (float) scale[i] / 146.0f);
        EXPECT_FLOAT_EQ (Sv7EditComp::meterScale[i][1], dB[i]);
    }
}

TEST (Sv7MainComponent, AnActiveModeButtonWritesNothingAndTheSequencerSwitchClearsTheSelection)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    Sv7EditComp& c = e.comp();
    const int depth = e.undoDepth();
    // Buttons 0 and 3 are lit in a fresh window, so pressing them asks for what is already shown
    // and must leave no undo step.
    for (int b : { 0, 3 })
    {
        ASSERT_TRUE (c.getModeButton (b)->getToggleState());
        press (*c.getModeButton (b), c);
    }
    EXPECT_EQ (e.undoDepth(), depth);
    press (*c.getModeButton (1), c);
    EXPECT_TRUE (p->getShowSeq());
    // The switch is a view preference and not a parameter, yet it can be undone like an edit.
    EXPECT_EQ (e.undoDepth(), depth + 1);

    // showSeq on with the sequencer off: the views still show the waypoints.
    EXPECT_TRUE (c.getPanView().isSeqMode());
    EXPECT_TRUE (c.getRoomView().getShowSeq());
    // Waypoints appear when either the view switch or the sequencer itself is on. Clearing the
    // first leaves the second as the only reason for what is checked next.
    c.setShowSeq (false);
    setPlain (*p, Sv7Params::seqEnable, 1.0f);
    e->timerCallback();
    EXPECT_TRUE (c.getModeButton (4)->getToggleState());
    EXPECT_TRUE (c.getPanView().isSeqMode());
    e->setSelectedSlot (2, false);
    const int before = e.undoDepth();
    // Turning the sequencer off (here by automation) clears the selection without an undo step.
    setPlain (*p, Sv7Params::seqEnable, 0.0f);
    e->timerCallback();
    EXPECT_EQ (e->getSelectedSlot(), -1);
    // A change that comes from the host is not the user's edit. An undo step here would let undo
    // work against the automation.
    EXPECT_EQ (e.undoDepth(), before);
    EXPECT_FALSE (c.getModeButton (4)->getToggleState());
    EXPECT_FALSE (c.getPanView().isSeqMode());
    EXPECT_FALSE (c.getRoomView().getShowSeq());
}

TEST (Sv7MainComponent, SwitchesGainAndOutputFormatWriteOnceAndFollowTheHost)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    HostLog log (*p);
    Sv7EditComp& c = e.comp();
    const struct
    {
        int button, param;
    } switches[] = { { 4, Sv7Params::seqEnable }, { 5, Sv7Params::dopplerEnable }, { 6, Sv7Params::nhmEnable } };
    for (const auto& s : switches)
    {
        // The switches may start either way, so the expected value is the opposite of what is
        // found rather than a fixed 1.
        const float was = p->getParamValue (s.param);
        log.clear();
        const int depth = e.undoDepth();
        press (*c.getModeButton (s.button), c);
        EXPECT_EQ (log.of (s.param), "v") << s.button;
        EXPECT_EQ (p->getParamValue (s.param), was != 0.0f ? 0.0f : 1.0f) << s.button;
        EXPECT_EQ (e.undoDepth(), depth + 1) << s.button;
        // The host puts the old value back, which checks that the button follows it and leaves the
        // state unchanged for the next switch.
        setPlain (*p, s.param, was);
        e->timerCallback();
        EXPECT_EQ (c.getModeButton (s.button)->getToggleState(), was != 0.0f) << s.button;
    }

    KvImageKnob& gain = c.getGainKnob();
    EXPECT_EQ (gain.getName(), "knob 0");
    EXPECT_EQ (gain.getParamIndex(), Sv7Params::gain);
    log.clear();
    int depth = e.undoDepth();
    c.sliderDragStarted (&gain);
    gain.setValue (0.2, juce::sendNotificationSync);
    gain.setValue (0.6, juce::sendNotificationSync);
    c.sliderDragEnded (&gain);
    EXPECT_EQ (log.of (Sv7Params::gain), "bve");
    EXPECT_EQ (e.undoDepth(), depth + 1);
    EXPECT_EQ (c.getGainBox().getText(), textOf (*p, Sv7Params::gain));
    setPlain (*p, Sv7Params::gain, param (*p, Sv7Params::gain).fromNormalized (0.9f));
    e->timerCallback();
    // 0.9 differs from the 0.6 the drag ended on, so a knob that ignored the host would fail.
    EXPECT_NEAR (gain.getValue(), 0.9, 1e-6);

    KvImageComboBox& format = c.getOutputFormatBox();
    ASSERT_EQ (format.getNumItems(), 5);
    const char* names[] = { "Headphones", "Spkrs 10 deg", "Spkrs 20 deg", "Spkrs 30 deg", "Spkrs 40 deg" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (format.getItemText (i), names[i]);
    // Neighbouring choices differ, so each one is a real change that gets logged. The position in
    // the list is again the parameter's value.
    for (int f : { 3, 0, 4 })
    {
        log.clear();
        depth = e.undoDepth();
        ASSERT_TRUE (choose (format, names[f]));
        EXPECT_EQ (log.of (Sv7Params::outputConfig), "v");
        EXPECT_EQ (p->getParamValue (Sv7Params::outputConfig), (float) f);
        EXPECT_EQ (e.undoDepth(), depth + 1);
        // The picture takes its format from the parameter on the tick; the choice in the list
        // alone does not change it here.
        e->timerCallback();
        EXPECT_EQ (c.getOutFmtComp().getFormat(), f);
    }
    setPlain (*p, Sv7Params::outputConfig, 2.0f);
    e->timerCallback();
    EXPECT_EQ (format.getText(), "Spkrs 20 deg");
    EXPECT_EQ (c.getOutFmtComp().getFormat(), 2);
}

TEST (Sv7MainComponent, TheOutputPictureDrawsTheLoudspeakersAtTheConfiguredAngle)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    OutFmtComp& pic = e.comp().getOutFmtComp();
    ASSERT_EQ (pic.getWidth(), 148);
    // Halfway across (148 / 2 = 74) and three quarters down (111), which leaves room above the
    // head for the loudspeakers.
    EXPECT_EQ (pic.headCentre(), juce::Point<int> (74, 111));
    const struct
    {
        // The drawn angle is a table of its own: format 1 is drawn at 12 degrees while its list
        // entry reads 10.
        int format, degrees;
    } cases[] = { { 1, 12 }, { 2, 20 }, { 3, 30 }, { 4, 40 } };
    for (const auto& c : cases)
    {
        pic.setFormat (c.format);
        EXPECT_EQ (OutFmtComp::drawnAngle (c.format), c.degrees);
        const auto [left, right] = pic.speakerCentres();
        // Mirror images about the head's axis, at half the height from the head, at the angle.
        EXPECT_EQ (left.y, right.y);
        // Centres are whole pixels, so the two sides may differ by one.
        EXPECT_NEAR ((float) (74 - left.x), (float) (right.x - 74), 1.0f);
        // The angle is measured from straight up, hence sideways over upwards. At 30 degrees and
        // radius 74 the right speaker lies 37 across and about 64 up, near (111, 47).
        const double angle =
            std::atan2 ((double) (right.x - 74), (double) (111 - right.y)) * 180.0 / juce::MathConstants<double>::pi;
        EXPECT_NEAR (angle, c.degrees, 1.0) << c.format;
        EXPECT_NEAR (std::hypot (right.x - 74.0, 111.0 - right.y), 74.0, 1.5) << c.format;
    }
    // The picture differs between headphones and each speaker angle.
    std::vector<juce::Image> shots;
    for (int f = 0; f <= 4; ++f)
    {
        pic.setFormat (f);
        shots.push_back (pic.createComponentSnapshot (pic.getLocalBounds(), false));
    }
    // Each pair is compared once: five pictures make ten pairs.
    for (size_t a = 0; a < shots.size(); ++a)
        for (size_t b = a + 1; b < shots.size(); ++b)
        {
            bool differ = false;
            // Every second pixel in both directions is enough to find a moved loudspeaker, and the
            // search stops at the first difference.
            for (int y = 0; y < 148 && ! differ; y += 2)
                for (int x = 0; x < 148 && ! differ; x += 2)
                    differ = shots[a].getPixelAt (x, y) != shots[b].getPixelAt (x, y);
            EXPECT_TRUE (differ) << a << " " << b;
        }
}

TEST (Sv7MainComponent, MetersHoldValidLevelsAndPeaksThenFall)
{
    ManualClock clock;
    auto p = makeProcessor();
    OpenEditor e (*p);
    Sv7EditComp& c = e.comp();
    // Four blocks give the meters something to show. No more audio follows, so later changes come
    // from the clock alone.
    processBlocks (*p, 4);
    c.timerCallback();
    const float level = c.getLevel (0).getValue();
    EXPECT_GT (level, -60.0f); // a -20 dB tone
    EXPECT_LT (level, 0.0f);
    // The first reading sets both values, so they match exactly; `level` is the reference for the
    // rest of the test.
    EXPECT_EQ (c.getPeak (0).getValue(), level);
    const int paints = c.getMeter (0).getRepaintRequests();
    // Nothing new within the hold: the bar keeps its level and asks for no repaint.
    ManualClock::seconds += 0.1;
    // 0.1 s without new audio is still inside the 200 ms for which the last level counts as valid.
    c.timerCallback();
    EXPECT_EQ (c.getLevel (0).getValue(), level);
    EXPECT_EQ (c.getMeter (0).getRepaintRequests(), paints);
    // No valid data for more than 200 ms drops the bar; the peak holds 2 s, then falls 24 dB/s.
    ManualClock::seconds += 0.15;
    // Now 0.1 + 0.15 = 0.25 s have passed since the audio. The bar drops straight to the bottom of
    // the scale without a slow fall, while the peak stays.
    c.timerCallback();
    EXPECT_EQ (c.getLevel (0).getValue(), -100.0f);
    EXPECT_EQ (c.getPeak (0).getValue(), level);
    EXPECT_GT (c.getMeter (0).getRepaintRequests(), paints);
    ManualClock::seconds += 1.8;
    c.timerCallback();
    // 0.25 + 1.8 = 2.05 s after the first reading the peak is just past its hold but has not
    // dropped yet: the fall is counted from this reading and not from the exact end of the hold.
    EXPECT_NEAR (c.getPeak (0).getValue(), level, 1e-4f);
    ManualClock::seconds += 0.5;
    // Half a second at 24 dB per second is 12 dB. No timer tick comes before this, so the peak
    // works out its fall from the clock when it is read.
    EXPECT_NEAR (c.getPeak (0).getValue(), level - 24.0f * 0.5f, 0.5f);
}
