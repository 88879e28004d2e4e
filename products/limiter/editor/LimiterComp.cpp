/*
 * Builds the limiter panel from tables of positions and info texts, then keeps it in step with the
 * processor in both directions. A user's move goes from a widget callback through writeNormalised
 * to the parameter, with one gesture around a whole drag. Changes from elsewhere come back through
 * updateControl, which the window calls by parameter index. Meter levels take their own path: the
 * timer runs readMeters, which fills the value objects the bars draw from. Menu choices are stored
 * in the processor and then announced as a setting change, which leads back to the range methods
 * here.
 */
#include "LimiterComp.h"

#include "KvLmC.h"
#include "KvParameter.h"
#include "LmEditor.h"
#include "LmPanelParts.h"
#include "LmParams.h"
#include "LmProcessor.h"
#include "LoudnessComp.h"

#include <cmath>

namespace
{
using namespace LmLayout;

const char* const fineTune = " Hold Shift for fine tune.";

struct KnobRow
{
    int param, x, y, w, h;
    const char* info;
};
// Row 0 becomes knobs[0] and boxes[inputGainBox], row 1 knobs[1] and boxes[releaseBox].
// updateControl uses these indices directly, so the rows can't be reordered on their own.
const KnobRow knobRows[] = {
    { LmParams::inputGain, 98, 404, 55, 55, "Sets the limiter input gain applied before input meter." },
    { LmParams::release, 309, 404, 55, 55, "Sets the limiter release time." },
};
// A knob's value box, relative to the knob.
constexpr int boxDx = -70, boxDy = 27, boxW = 68, boxH = 22;

struct BoxRow
{
    int param, x, y, w, h;
    const char* info;
};
// These boxes are added after the two knob boxes, so row 0 lands at thresholdBox (2) and row 1 at
// ceilingBox (3).
const BoxRow boxRows[] = {
    { LmParams::threshold, 48, 340, 64, 24,
      "Sets the input threshold. Input levels exceeding the threshold will be limited." },
    { LmParams::ceiling, 164, 340, 64, 24, "Sets the output ceiling, i.e., the peak output level of limited signals." },
};

// Rows must stay in the order of LimiterComp::Button, because buttonClicked switches on a button's
// index in the list. A parameter of -1 marks a button that writes no on/off parameter of its own:
// the menus, and the four oversampling buttons, which share one.
const ButtonRow buttonRows[LimiterComp::numButtons] = {
    { viewButton, -1, false, 27, 14, 54, 24, "viewButton", "View menu: configure which plug-in options are visible." },
    { limiterButton, LmParams::limiterEnable, true, 105, 14, 65, 24, "limiterButton",
      "Enable/disable the peak limiter." },
    { truePeakButton, LmParams::truePeakEnable, true, 302, 14, 65, 24, "truePeakButton",
      "Sets true peak limiting and metering mode." },
    { autoButton, LmParams::autoRelease, true, 238, 457, 81, 24, "autoButton", "Sets auto-release time mode." },
    { offButton, -1, false, 27, 478, 30, 24, "offButton", "Disables limiter oversampling." },
    { x2Button, -1, false, 61, 478, 30, 24, "x2Button", "Sets limiter oversampling to 2x rate." },
    { x4Button, -1, false, 95, 478, 30, 24, "x4Button", "Sets limiter oversampling to 4x rate." },
    { x8Button, -1, false, 129, 478, 30, 24, "x8Button", "Sets limiter oversampling to 8x rate." },
    { menuButton, -1, false, 303, 349, 26, 26, "rangeButton", "Show popup menu of meter range options." },
};

const char* const thresholdInfo = "Sets the input threshold. Input levels exceeding the threshold will be limited.";
const char* const ceilingInfo = "Sets the output ceiling, i.e., the peak output level of limited signals.";
struct PointerRow
{
    int strip, param, x;
    const char* info;
};
// In the order of LimiterComp::Pointer. The pointer on the left of a meter pair takes the
// sliderRight strip and the one on the right takes sliderLeft, so the strip's name is not the
// pointer's side.
const PointerRow pointerRows[LimiterComp::numPointers] = {
    { sliderRight, LmParams::threshold, 30, thresholdInfo },
    { sliderLeft, LmParams::threshold, 110, thresholdInfo },
    { sliderRight, LmParams::ceiling, 147, ceilingInfo },
    { sliderLeft, LmParams::ceiling, 227, ceilingInfo },
};
constexpr int pointerY = 91, pointerW = 15;

struct BarRow
{
    const char* name;
    int x;
    const char* info;
};
// Indexed by LimiterComp::Meter, as is readoutX below; both must follow any change of that enum.
const BarRow barRows[LimiterComp::numMeters] = {
    { "inL", 48, "Left channel input meter, peak or true peak level." },
    { "inR", 96, "Right channel input meter, peak or true peak level." },
    { "outL", 165, "Left channel output meter, peak or true peak level." },
    { "outR", 213, "Right channel output meter, peak or true peak level." },
    { "gain", 309, "Limiter attenuation meter." },
};
constexpr int barY = 98, barW = 14, barH = 238;

const int readoutX[LimiterComp::numMeters] = { 39, 87, 156, 205, 302 };
constexpr int readoutY = 75, readoutW = 32, readoutH = 20;

struct ResetRow
{
    juce::Rectangle<int> bounds;
    const char* info;
};
// The row index is the group number resetPeaks takes: 0 input, 1 output, 2 attenuation. A stereo
// area spans both readouts: the input one runs from 39 to 119, where the right readout (87 + 32)
// ends.
const ResetRow resetRows[3] = {
    { { 39, 75, 80, 20 }, "Shows maximum peak or true-peak input level. Click to reset, shift-click resets all." },
    { { 156, 75, 80, 20 }, "Shows maximum peak or true-peak output level. Click to reset, shift-click resets all." },
    { { 302, 75, 32, 20 }, "Shows maximum attenuation. Click to reset, shift-click resets all." },
};

const int scaleX[4] = { 64, 181, 277, 325 };
// The scales start above the bars to leave room for the top label: 88 + 10 = 98 is barY. The
// length is barH less one, so the span runs from the bar's first pixel row, 98, to its last, 335.
constexpr int scaleY = 88, scaleW = 30, scaleH = 257, plotStart = 10, plotLength = 237;

} // namespace

// Creates the widgets, places them from the tables, then loads ranges and parameter values.
// Listening to the editor and starting the timer come last, when everything those callbacks touch
// exists.
LimiterComp::LimiterComp (LmEditor& e) : editor (e), processor (e.getLmProcessor())
{
    // Clicks on the panel's empty areas pass to what lies behind it, while its child widgets still
    // get theirs.
    setInterceptsMouseClicks (false, true);
    auto& lf = editor.getWidgetLookAndFeel();

    for (int i = 0; i < numPointers; ++i)
        pointers[i] = std::make_unique<KvImageSlider>();
    for (int i = 0; i < 4; ++i)
    {
        // Only the four level meters have a peak indicator, so peaks shares the first four Meter
        // indices and has no entry for atten.
        values[i] = std::make_unique<KvValidMeterVal> (-144.0f);
        peaks[i] = std::make_unique<KvPeakIndMeterVal> (-144.0f, 24.0f);
    }
    values[atten] = std::make_unique<KvValidMeterVal> (0.0f, true);
    for (int i = 0; i < numMeters; ++i)
    {
        // A bar keeps plain pointers to its value and peak objects, so these are made first. The
        // class declares them before the bars too, which makes them outlive the bars on
        // destruction.
        bars[i] = std::make_unique<KvImageMeterBar> (i == atten ? attenBarSpec : levelBarSpec, values[i].get(),
                                                     i == atten ? nullptr : peaks[i].get());
        readouts[i] = i == atten ? std::make_unique<KvPeakText> (0.0f, false, true, false)
                                 : std::make_unique<KvPeakText> (-144.0f, false, false, false);
    }
    for (int i = 0; i < 3; ++i)
        resetAreas[i] = std::make_unique<KvPeakResetCtl> (&editor, i);
    for (int i = 0; i < 4; ++i)
        scales[i] = std::make_unique<AxisView> (levelScaleLayout (plotLength));

    for (int n = 0; n < (int) std::size (knobRows); ++n)
    {
        const auto& row = knobRows[n];
        const juce::String name = juce::String::formatted ("knob %d", n);
        auto* knob = knobs.add (new KvImageKnob (name));
        knob->setRange (0.0, 1.0, 0.0);
        if (auto* strip = editor.getImageStrip (LmLayout::knob))
        {
            // A strip with two columns holds a second set of frames for the highlighted knob; the
            // knob is told so before it gets the picture.
            if (strip->columns == 2)
                knob->enableHighlightFrames();
            knob->setStripImage (strip);
        }
        knob->setLookAndFeel (&lf);
        // The knob works in the parameter's normalised 0 to 1 range, set above with no step, so
        // its value can be written to the parameter unconverted.
        knob->setParameter (&processor, row.param);
        knob->addListener (this);
        knob->setBounds (row.x, row.y, row.w, row.h);
        editor.applyKnobDragMode (*knob);
        knob->setInfoText (juce::String (row.info) + fineTune);
        addAndMakeVisible (knob);

        auto* box = boxes.add (new KvTextEditor (name, &editor));
        // For Input Gain at (98, 404) this gives a box at (28, 431), left of the knob and ending 2
        // pixels short of it.
        box->setBounds (row.x + boxDx, row.y + boxDy, boxW, boxH);
        box->setInfoText (row.info);
    }
    for (const auto& row : buttonRows)
        addButton (*this, buttons, editor, row, this);
    for (const auto& row : boxRows)
    {
        // The size is read before the add, so these two are named "box 2" and "box 3", matching
        // their indices.
        auto* box = boxes.add (new KvTextEditor (juce::String::formatted ("box %d", boxes.size()), &editor));
        box->setBounds (row.x, row.y, row.w, row.h);
        box->setInfoText (row.info);
    }
    for (int i = 0; i < numBoxes; ++i)
    {
        auto* box = boxes[i];
        // Undoes the order of adding: boxes 0 and 1 belong to the knob rows, boxes 2 and 3 to rows
        // 0 and 1 of boxRows.
        const int param = i < 2 ? knobRows[i].param : boxRows[i - 2].param;
        styleValueBox (*box, editor, param);
        // The numbers run 1, 2, 1, 2: Input Gain shares 1 with Threshold, and Release shares 2
        // with Ceiling.
        box->setExplicitFocusOrder (i < 2 ? i + 1 : i - 1);
        addAndMakeVisible (box);
    }

    for (int i = 0; i < numMeters; ++i)
    {
        values[i]->setName (barRows[i].name);
        bars[i]->setName (barRows[i].name);
        bars[i]->setBarImage (barPicture (editor.getImageStrip (i == atten ? attenMeter : inOutMeter), barW, barH));
        bars[i]->setInfoText (barRows[i].info);
        bars[i]->setBounds (barRows[i].x, barY, barW, barH);
        readouts[i]->setBounds (readoutX[i], readoutY, readoutW, readoutH);
        readouts[i]->setFont (editor.getInfoFont().withHeight (15.0f));
        readouts[i]->setJustificationType (juce::Justification::centred);
        readouts[i]->setMinimumHorizontalScale (0.7f);
        // A readout lets the mouse through, so the click reaches the reset area that shares its
        // place.
        readouts[i]->setInterceptsMouseClicks (false, false);
    }
    for (int i = 0; i < 3; ++i)
    {
        resetAreas[i]->setBounds (resetRows[i].bounds);
        resetAreas[i]->setInfoText (resetRows[i].info);
    }
    // Output first, then input, then attenuation; each reset area over its readouts.
    for (int i : { outL, outR })
    {
        addAndMakeVisible (*bars[i]);
        addAndMakeVisible (*readouts[i]);
    }
    addAndMakeVisible (*resetAreas[1]);
    for (int i : { inL, inR })
    {
        addAndMakeVisible (*bars[i]);
        addAndMakeVisible (*readouts[i]);
    }
    addAndMakeVisible (*resetAreas[0]);
    addAndMakeVisible (*bars[atten]);
    addAndMakeVisible (*readouts[atten]);
    addAndMakeVisible (*resetAreas[2]);

    for (int i = 0; i < 4; ++i)
    {
        auto& s = *scales[i];
        s.setFont (editor.getInfoFont().withHeight (13.0f));
        s.setBounds (scaleX[i], scaleY, scaleW, scaleH);
        s.setPlotSpan (plotStart, plotLength);
        // The last two scales stand on either side of the single attenuation bar, and their labels
        // are shifted one pixel in opposite directions. The first two sit between the bars of a
        // stereo pair.
        if (i >= 2)
        {
            s.customJustification = true;
            s.justification = juce::Justification (36);
            s.labelOffsetX = i == 2 ? -1 : 1;
        }
        addAndMakeVisible (s);
    }

    for (int i = 0; i < numPointers; ++i)
    {
        const auto& row = pointerRows[i];
        auto& s = *pointers[i];
        s.setStripImage (editor.getImageStrip (row.strip));
        s.addListener (this);
        s.KvParamWidget::setParameter (&processor, row.param);
        s.setReversed();
        s.jumpToClick = true;
        // The default is given in normalised form because the pointer's value is normalised, like
        // the knobs'.
        s.setDoubleClickValue (processor.getParamDefaultNormalized (row.param));
        s.setInfoText (row.info);
        s.setName (i < 2 ? "thresholdPointer" : "ceilingPointer");
        s.setBounds (row.x, pointerY, pointerW, 256);
        s.refreshFromParameter();
        addAndMakeVisible (s);
    }

    // Needs the bars, scales and pointers made above. It also replaces the pointer height of 256
    // with the one for the stored range.
    applyIoMeterRange();
    applyAttenMeterRange();
    // Runs through all parameters, since updateControl ignores those this panel doesn't show.
    for (int i = 0; i < LmParams::numParams; ++i)
        updateControl (i);
    editor.addListener (this);
    startTimer (processor.getMeterUpdateMsec());
}

LimiterComp::~LimiterComp()
{
    // The callbacks are cut off first, so that neither a tick nor a setting message finds the
    // panel half taken down.
    stopTimer();
    editor.removeListener (this);
    // Knobs and boxes borrow the window's look and feel, so they let go of it while it still
    // exists.
    kvReleaseLookAndFeels (knobs, boxes);
    // Value boxes leave the editor's focus list before the rest goes.
    boxes.clear();
}

//==============================================================================
void LimiterComp::editorSettingChanged (juce::String key)
{
    // Other keys are ignored here. A value colour change doesn't come this way: the window calls
    // applyValueColour directly.
    if (key == "KnobDragMode")
    {
        for (auto* k : knobs)
            editor.applyKnobDragMode (*k);
    }
    else if (key == "MeterUpdateMsec")
        startTimer (processor.getMeterUpdateMsec());
    else if (key == "MeterRange")
    {
        applyIoMeterRange();
        applyAttenMeterRange();
    }
}

// Sets the bars, the two scales and the pointers together from one range entry; if one were left
// behind, a pointer would no longer stand beside the level it sets.
void LimiterComp::applyIoMeterRange()
{
    const auto& r = levelRangeForIndex (processor.getIOMeterRange());
    ioRange = r.dB;
    for (int i : { inL, inR, outL, outR })
        bars[i]->setScale (r.rows, 7, true);
    for (int i : { 0, 1 })
    {
        scales[i]->setValueRange ((float) -r.dB, 0.0f);
        scales[i]->setTicks (r.ticks, r.labels, 7);
    }
    // The pointers' travel (their height less the pointer) covers the top 36 dB of the meter.
    const int h = (int) std::round (36.0f / (float) r.dB * (float) barH) + 18;
    // With bars 238 high, a 36 dB range gives 238 + 18 = 256, 48 dB gives 179 + 18 = 197 and 60 dB
    // gives 143 + 18 = 161. The top stays fixed, so 0 dB keeps its place and only the lower end
    // moves.
    for (int i = 0; i < numPointers; ++i)
        pointers[i]->setBounds (pointerRows[i].x, pointerY, pointerW, h);
}

// Changes the attenuation bar and its two scales. No pointer stands beside this meter, so there is
// nothing else to resize.
void LimiterComp::applyAttenMeterRange()
{
    const auto& r = attenRangeForIndex (processor.getGainMeterRange());
    bars[atten]->setScale (r.rows, 7, true);
    for (int i : { 2, 3 })
    {
        scales[i]->setValueRange ((float) -r.dB, 0.0f);
        scales[i]->setTicks (r.ticks, r.labels, 7);
    }
}

//==============================================================================
void LimiterComp::updateControl (int index)
{
    // An index without a KvParameter behind it is skipped, so callers may pass one without
    // checking.
    auto* p = dynamic_cast<KvParameter*> (processor.getHostParameter (index));
    if (p == nullptr)
        return;
    const float v = p->getValue();
    const auto refreshBox = [] (KvTextEditor& box)
    {
        // A box with the keyboard focus is left alone, otherwise an update from automation would
        // wipe out what the user is typing.
        if (! box.hasKeyboardFocus (true))
            box.refreshFromParameter();
    };
    switch (index)
    {
        case LmParams::threshold:
            // Both pointers of a pair show the same parameter, so moving one makes the other
            // follow through here.
            pointers[thresholdLeft]->setValue (v);
            pointers[thresholdRight]->setValue (v);
            refreshBox (*boxes[thresholdBox]);
            break;
        case LmParams::ceiling:
            pointers[ceilingLeft]->setValue (v);
            pointers[ceilingRight]->setValue (v);
            refreshBox (*boxes[ceilingBox]);
            break;
        case LmParams::release:
            knobs[1]->setValue (v, juce::dontSendNotification);
            refreshBox (*boxes[releaseBox]);
            break;
        case LmParams::inputGain:
            knobs[0]->setValue (v, juce::dontSendNotification);
            refreshBox (*boxes[inputGainBox]);
            break;
        case LmParams::upsampleFactor:
        {
            // The plain value counts the buttons from Off: 2 lights x4Button and clears the other
            // three. This needs the four to stay adjacent and in this order in the enum.
            const int factor = (int) p->getPlainValue();
            for (int i = 0; i < 4; ++i)
                buttons[offButton + i]->setToggleState (factor == i, juce::dontSendNotification);
            break;
        }
        default:
            break;
    }
    // Covers the buttons tied to an on/off parameter: limiter, true peak and auto. Any value other
    // than zero shows as on.
    for (auto* b : buttons)
        if (b->getParamIndex() == index)
            b->setToggleState (v != 0.0f, juce::dontSendNotification);
    if (index == LmParams::autoRelease)
    {
        // Automatic release replaces the knob's time.
        const bool automatic = v != 0.0f;
        // The knob stays visible but disabled, while its box is hidden. When manual release
        // returns, the box reads the parameter again before it is used.
        knobs[1]->setEnabled (! automatic);
        boxes[releaseBox]->setVisible (! automatic);
        if (! automatic)
            refreshBox (*boxes[releaseBox]);
    }
}

// Each group test also accepts -1, so one call can clear everything. Any other number resets
// nothing.
void LimiterComp::resetPeaks (int which)
{
    if (which == -1 || which == 0)
        for (int i : { inL, inR })
            readouts[i]->reset();
    if (which == -1 || which == 1)
        for (int i : { outL, outR })
            readouts[i]->reset();
    if (which == -1 || which == 2)
        readouts[atten]->reset();
}

void LimiterComp::applyValueColour()
{
    const juce::Colour c = editor.getWidgetTextColour();
    for (auto* box : boxes)
    {
        // The colour id applies to text entered later; text already in the box keeps its old
        // colour until it is recoloured by the next call.
        box->setColour (juce::TextEditor::textColourId, c);
        box->applyColourToAllText (c);
    }
    for (auto& r : readouts)
        r->setTextColour (c);
}

// Runs on each timer tick. Without a KvLmC effect, or when a read fails, the flag stays false and
// the meter values are marked as having no valid reading, rather than the tick being skipped.
void LimiterComp::readMeters()
{
    auto* container = dynamic_cast<KvLmC*> (processor.getEffect());
    MeterReading in, out, gain;
    bool gotIn = false, gotOut = false, gotGain = false;
    if (container != nullptr)
    {
        gotIn = container->readInputMeter (in);
        gotOut = container->readOutputMeter (out);
        gotGain = container->readGainReduction (gain);
    }
    const MeterReading* readings[2] = { &in, &out };
    const bool got[2] = { gotIn, gotOut };
    for (int side = 0; side < 2; ++side)
    {
        // Relies on each right channel following its left one in the Meter enum: inL gives inR,
        // outL gives outR.
        const int l = side == 0 ? inL : outL, r = l + 1;
        const MeterReading& m = *readings[side];
        values[l]->setValue (m.leftDb, got[side]);
        values[r]->setValue (m.rightDb, got[side]);
        peaks[l]->setValue (m.leftDb, got[side]);
        peaks[r]->setValue (m.rightDb, got[side]);
        // The readouts hold maxima, so they take only real readings; a failed read leaves the
        // shown maximum as it was.
        if (got[side])
        {
            readouts[l]->update (m.leftDb);
            readouts[r]->update (m.rightDb);
        }
    }
    // Attenuation is a single figure for both channels, taken from the left field of the reading.
    values[atten]->setValue (gain.leftDb, gotGain);
    if (gotGain)
        readouts[atten]->update (gain.leftDb);
    // Comes after all values are set, since the bars draw from those objects.
    for (auto& b : bars)
        b->refresh();
}

//==============================================================================
void LimiterComp::beginGesture (int index)
{
    // A gesture already open is kept rather than nested, and a widget with no parameter opens
    // none. The parameter has to be added before the gesture begins.
    if (index < 0 || processor.isGestureOpen())
        return;
    processor.addGestureParam (index);
    processor.beginGestures();
}

void LimiterComp::endGesture()
{
    // The check makes this harmless after a drag whose start opened nothing.
    if (processor.isGestureOpen())
        processor.endGestures();
}

void LimiterComp::writeNormalised (int index, float value)
{
    // Inside a drag's gesture the write joins it; alone (a double click) it is one of its own.
    kvWriteParamWithGesture (&processor, index, value);
}

void LimiterComp::sliderDragStarted (juce::Slider* slider)
{
    if (auto* knob = dynamic_cast<KvImageKnob*> (slider))
        beginGesture (knob->getParamIndex());
}

void LimiterComp::sliderValueChanged (juce::Slider* slider)
{
    auto* knob = dynamic_cast<KvImageKnob*> (slider);
    if (knob == nullptr || knob->getParamIndex() < 0)
        return;
    // The write comes first, because the update that follows reads the value back from the
    // parameter. Going through the window refreshes all panels and the preset's modified mark at
    // once.
    writeNormalised (knob->getParamIndex(), (float) knob->getValue());
    editor.parameterChanged (knob->getParamIndex());
}

void LimiterComp::sliderDragEnded (juce::Slider*)
{
    endGesture();
}

void LimiterComp::imageSliderDragStarted (KvImageSlider* slider)
{
    beginGesture (slider->getParamIndex());
}

void LimiterComp::imageSliderValueChanged (KvImageSlider* slider)
{
    const int index = slider->getParamIndex();
    if (index < 0)
        return;
    // Only this panel is updated here. The window's next poll finds the value different from its
    // cache and informs the other panels and the preset list.
    writeNormalised (index, slider->getValue());
    updateControl (index);
}

void LimiterComp::imageSliderDragEnded (KvImageSlider*)
{
    endGesture();
}

void LimiterComp::buttonClicked (juce::Button* button)
{
    // A button that isn't in the list gives -1, which falls to the default case.
    const int i = buttons.indexOf (dynamic_cast<KvImageButton*> (button));
    switch (i)
    {
        case limiterButton:
        case truePeakButton:
        case autoButton:
            writeNormalised (buttons[i]->getParamIndex(), buttons[i]->getToggleState() ? 1.0f : 0.0f);
            break;
        case offButton:
        case x2Button:
        case x4Button:
        case x8Button:
            // The distance from offButton is the plain value: x4Button writes 2. The update
            // afterwards makes the four act as one choice, and keeps the current one lit when it
            // is clicked again.
            editor.writeParamPlainWithGesture (LmParams::upsampleFactor, (float) (i - offButton));
            updateControl (LmParams::upsampleFactor);
            break;
        case viewButton:
            showMenuAt (buildViewMenu(), *button, &LimiterComp::onViewMenu);
            break;
        case rangeButton:
            showMenuAt (buildRangeMenu(), *button, &LimiterComp::onRangeMenu);
            break;
        default:
            break;
    }
}

void LimiterComp::showMenuAt (juce::PopupMenu menu, juce::Component& button, void (LimiterComp::*handler) (int))
{
    // Without a nested loop: the host may close the window while the menu is open.
    juce::Component::SafePointer<LimiterComp> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                        [self, handler] (int result)
                        {
                            // Closing the menu without a choice gives 0, which both handlers treat
                            // as nothing to do.
                            if (self != nullptr)
                                (self.getComponent()->*handler) (result);
                        });
}

juce::PopupMenu LimiterComp::buildViewMenu()
{
    // The item ids are the case labels of onViewMenu, and the ticks show the state at the time of
    // opening.
    juce::PopupMenu menu;
    menu.addItem (1, "View loudness", true, processor.getViewLoudness());
    menu.addItem (2, "View dither", true, processor.getViewDither());
    menu.addItem (3, "View info bar", true, processor.getViewInfo());
    return menu;
}

void LimiterComp::onViewMenu (int result)
{
    switch (result)
    {
        case 1:
            processor.setViewLoudness (! processor.getViewLoudness());
            break;
        case 2:
            processor.setViewDither (! processor.getViewDither());
            break;
        case 3:
            processor.setViewInfo (! processor.getViewInfo());
            break;
        default:
            return;
    }
    // The window answers this key in layoutView, which shows or hides the panels and resizes
    // itself.
    editor.sendSettingChanged ("View");
}

juce::PopupMenu LimiterComp::buildRangeMenu()
{
    // One handler serves all three submenus, so their ids must not overlap: 1 to 3 for levels, 4
    // to 7 for attenuation, 8 to 10 for loudness.
    juce::PopupMenu io, gain, loud, menu;
    const int ioIndex = processor.getIOMeterRange(), gainIndex = processor.getGainMeterRange(),
              loudIndex = processor.getLoudMeterRange();
    const char* const levelNames[] = { "36 dB", "48 dB", "60 dB" };
    const char* const attenNames[] = { "6 dB", "12 dB", "24 dB", "36 dB" };
    for (int i = 0; i < 3; ++i)
        io.addItem (1 + i, levelNames[i], true, ioIndex == i);
    for (int i = 0; i < 4; ++i)
        gain.addItem (4 + i, attenNames[i], true, gainIndex == i);
    for (int i = 0; i < 3; ++i)
        loud.addItem (8 + i, levelNames[i], true, loudIndex == i);
    menu.addSubMenu ("I/O Meter Range", io);
    menu.addSubMenu ("Atten Meter Range", gain);
    menu.addSubMenu ("Loudness Meter Range", loud);
    return menu;
}

void LimiterComp::onRangeMenu (int result)
{
    // Each block's first id is subtracted to get the range index: 6 becomes attenuation index 2,
    // the "24 dB" entry.
    if (result >= 1 && result <= 3)
        processor.setIOMeterRange (result - 1);
    else if (result >= 4 && result <= 7)
        processor.setGainMeterRange (result - 4);
    else if (result >= 8 && result <= 10)
        processor.setLoudMeterRange (result - 8);
    else
        return;
    // One key covers all three ranges, so this panel reapplies its own two even when only the
    // loudness range changed.
    editor.sendSettingChanged ("MeterRange");
}
