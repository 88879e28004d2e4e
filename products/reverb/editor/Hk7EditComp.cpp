/*
 * Builds the reverb editor's main panel from layout tables and keeps its widgets, displays and
 * meters in step with the processor. An edit runs from a widget callback through writeNormalized
 * or writePlain to the processor, and parameterChanged then spreads the stored value to the
 * displays and to the widget bound to it. View, lock and range settings take another path: they
 * are stored in the processor, announced by the editor and applied in editorSettingChanged. Knobs,
 * value boxes and knob labels share one row number, so the table order and the row numbers written
 * in the code must change together. Meter values are polled by readMeters rather than sent.
 */
#include "Hk7EditComp.h"

#include "Hk7Editor.h"
#include "Hk7Processor.h"
#include "HkParamTable.h"
#include "KvHKC.h"
#include "KvParameter.h"

#include <algorithm>

using namespace Hk7Layout;

namespace
{
const char* const fineTuneHint = " Hold Shift for fine tune.";
// Tick texts for the output axis, lowest first. The dB steps shrink from 48 at the bottom to 3 at
// the top, so the texts are listed here instead of being printed from the axis values.
const char* const outputAxisLabels[8] = { "-96", "-48", "-24", "-12", "-6", "-3", "0", "3" };

const KvMeterScaleSpec outputSpec { false, false, outputScale, 8, true, 2, 0 };
const KvMeterScaleSpec inputSpec { false, false, inputScale, 7, true, 0, 0 };
const KvMeterScaleSpec envGainSpec { false, false, initialGainScale, 7, true, 0, 0 };
// The ducker's gain grows downwards from 0 dB.
const KvMeterScaleSpec duckGainSpec { false, true, initialGainScale, 7, true, 0, 0 };

// The scale runs from 0 to 1 and stands for a position along the bar, not for dB; the eight ticks
// take their text from outputAxisLabels, which must keep the same count.
AxisViewLayout outputAxisLayout()
{
    KvPlotScale s;
    s.set (0.0f, 1.0f, false, 100, false);
    return { 4,          KvTickScale (s, 8, nullptr),
             3,          1,
             1,          16.0f,
             nullptr,    outputAxisLabels,
             0xFF5C6064, 0xFF878C94,
             false,      false,
             false,      false,
             nullptr };
}

// Here the axis values are dB and are printed with "%g". Seven evenly spaced ticks fall every 12
// dB over -72..0 and every 6 dB over -36..0, which gives whole numbers.
AxisViewLayout meterAxisLayout (float minDb)
{
    KvPlotScale s;
    s.set (minDb, 0.0f, false, 100, false);
    return { 2,          KvTickScale (s, 7, nullptr),
             3,          1,
             2,          14.0f,
             "%g",       nullptr,
             0xFF757B81, 0xFF878C94,
             false,      false,
             false,      false,
             nullptr };
}

juce::Rectangle<int> knobBounds (juce::Point<int> p)
{
    return { p.x, p.y, knobSize, knobSize };
}

/** The four detailed-view bars that carry an axis, in axis order. */
const int axisMeters[4] = { envIn, envGain, duckIn, duckGain };
} // namespace

// Creates the widgets once and gives them starting places; updateLayout, which is not called here,
// later sets bounds and visibility for the chosen view. Listening to the editor and starting the
// timer come last, so neither can call into a half-built panel.
Hk7EditComp::Hk7EditComp (Hk7Editor& e)
    : KvLayoutPanel (&e, &e.getHkProcessor()),
      hkEditor (e),
      hk (e.getHkProcessor()),
      peakReset (&e, 2)
{
    // 1. Meter values and bars.
    outValL.setName ("outMeterValL");
    outValR.setName ("outMeterValR");
    envInVal.setName ("envInMeterVal");
    duckInVal.setName ("duckInMeterVal");
    // The bars receive the addresses of the value objects, so what readMeters stores is what they
    // show. The full-size and small gain bars share one value object, and just the two output bars
    // also get a peak value.
    meterBars[outLeft] = std::make_unique<KvImageMeterBar> (outputSpec, &outValL, &outPeakL);
    meterBars[outRight] = std::make_unique<KvImageMeterBar> (outputSpec, &outValR, &outPeakR);
    meterBars[envIn] = std::make_unique<KvImageMeterBar> (inputSpec, &envInVal, nullptr);
    meterBars[envGain] = std::make_unique<KvImageMeterBar> (envGainSpec, &envGainVal, nullptr);
    meterBars[envGainSmall] = std::make_unique<KvImageMeterBar> (envGainSpec, &envGainVal, nullptr);
    meterBars[duckIn] = std::make_unique<KvImageMeterBar> (inputSpec, &duckInVal, nullptr);
    meterBars[duckGain] = std::make_unique<KvImageMeterBar> (duckGainSpec, &duckGainVal, nullptr);
    meterBars[duckGainSmall] = std::make_unique<KvImageMeterBar> (duckGainSpec, &duckGainVal, nullptr);
    meterBars[envIn]->juce::Component::setName ("envInMeter");
    meterBars[duckIn]->juce::Component::setName ("duckInMeter");
    // Indexed by meter number, so the order of these texts must follow the meter constants.
    static const char* const meterInfo[numMeters] = {
        "Output level, left.", "Output level, right.", "Envelope input level.", "Envelope gain.",
        "Envelope gain.",      "Ducker key level.",    "Ducker gain.",          "Ducker gain.",
    };
    for (int m = 0; m < numMeters; ++m)
        meterBars[m]->setInfoText (meterInfo[m]);

    // 2. Menu bar.
    menuBar = std::make_unique<MenuBarComp> (&hkEditor, hk7MenuLayout, &hkEditor.getPresetMgr());
    addAndMakeVisible (*menuBar);
    menuBar->setName ("menuBarComp");
    menuBar->setBounds (0, 0, width, 50);
    menuBar->setFont (hkEditor.getWidgetFont());
    menuBar->setTooltips (MenuBarComp::standardTooltips);

    // 3.-4. Knobs, value boxes and their labels.
    KvKnobRow knobRows[numKnobs];
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& r = Hk7Layout::knobs[i];
        // A negative x marks a row that has no place in the normal view; such a knob starts at its
        // detailed place.
        const auto p = r.normal.x >= 0 ? r.normal : r.detailed;
        knobRows[i] = { r.param, p.x, p.y, knobSize, knobSize };
    }
    // The loop below relies on this call having filled knobs and valueBoxes in table order, one of
    // each per row.
    addKnobsFromLayout (*this, knobRows, numKnobs, hkStripKnob, valueBox);
    const juce::Font labelFont = hkEditor.getTitleFont();
    for (int i = 0; i < numKnobs; ++i)
    {
        auto* knob = knobs[i];
        knob->setTooltip (juce::String (Hk7Layout::knobs[i].tooltip) + fineTuneHint);
        knob->setInfoText (knob->getTooltip());
        // The qualified call and the cast pick the click listener, because a knob is also a
        // juce::Slider with an addListener of its own. Clicks choose the visible panel in
        // widgetClicked; value changes go to sliderValueChanged.
        knob->KvClickWidget::addListener (static_cast<KvClickWidget::Listener*> (this));
        // These two rows replace the strip given to addKnobsFromLayout with the bipolar one. The
        // test is on the row and not on the parameter, so reordering the knob table would hand the
        // bipolar look to other knobs.
        if (i == 8 || i == 9)
        {
            knob->setStripImage (hkEditor.getImageStrip (hkStripKnobBipolar));
            knob->skipFirstFrame();
        }
        auto* label = knobLabels.add (new KvCapsLabel (Hk7Layout::knobs[i].label));
        label->setFont (labelFont);
        label->setColour (juce::Label::textColourId, hkEditor.getNamedColour ("panelFont"));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);

        auto* box = valueBoxes[i];
        box->setTooltip (Hk7Layout::knobs[i].tooltip);
        box->setInfoText (Hk7Layout::knobs[i].tooltip);
        box->KvClickWidget::addListener (static_cast<KvClickWidget::Listener*> (this));
        box->setFont (hkEditor.getWidgetFont());
        box->refreshFromParameter();
    }

    // 5. Buttons.
    KvButtonRow buttonRows[numButtons];
    for (int i = 0; i < numButtons; ++i)
    {
        const auto& r = Hk7Layout::buttons[i];
        // An empty normal rectangle marks a button that appears in the detailed view alone;
        // updateLayout applies the same test to hide it.
        const auto b = r.normal.isEmpty() ? r.detailed : r.normal;
        buttonRows[i] = { r.strip, r.param, r.toggles, b.getX(), b.getY(), b.getWidth(), b.getHeight(), 0 };
    }
    addButtonsFromLayout (*this, buttonRows, numButtons);
    for (int i = 0; i < numButtons; ++i)
    {
        buttons[i]->setTooltip (Hk7Layout::buttons[i].tooltip);
        buttons[i]->setInfoText (Hk7Layout::buttons[i].tooltip);
        buttons[i]->KvClickWidget::addListener (static_cast<KvClickWidget::Listener*> (this));
    }

    // 6. Combo boxes.
    for (const auto& row : Hk7Layout::combos)
    {
        auto* box = combos.add (new KvImageComboBox());
        box->setLookAndFeel (&hkEditor.getWidgetLookAndFeel());
        box->setStripImage (hkEditor.getImageStrip (hkStripDropDown));
        box->setFont (hkEditor.getWidgetFont());
        box->setColour (juce::ComboBox::textColourId, hkEditor.getWidgetTextColour());
        box->setEditableText (false);
        box->setJustificationType (juce::Justification::centredLeft);
        box->setTextWhenNothingSelected ({});
        box->setTextWhenNoChoicesAvailable ("(no choices)");
        box->setParameter (&hk, row.param);
        box->setTooltip (row.tooltip);
        box->setInfoText (row.tooltip);
        box->juce::ComboBox::addListener (this);
        box->KvClickWidget::addListener (static_cast<KvClickWidget::Listener*> (this));
        box->setComboBounds (row.normal.getX(), row.normal.getY(), row.normal.getWidth(), row.normal.getHeight());
        addAndMakeVisible (box);
    }

    // 7. Section labels.
    for (const auto& row : Hk7Layout::sectionLabels)
    {
        auto* label = sectionLabels.add (new KvCapsLabel (row.text));
        label->setFont (labelFont);
        label->setColour (juce::Label::textColourId, hkEditor.getNamedColour ("panelFont"));
        label->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (label);
    }

    // 8. Meter images, bars, read-outs, the peak-reset area and the scales.
    for (int m = 0; m < numMeters; ++m)
    {
        hkEditor.loadNamedImage (meters[m].image, meterImages[m]);
        const auto& b = meters[m].normal.isEmpty() ? meters[m].detailed : meters[m].normal;
        meterBars[m]->setBounds (b);
        if (meterImages[m].isValid())
            meterBars[m]->setBarImage (meterImages[m].rescaled (b.getWidth(), b.getHeight()));
        // The output bars are added after the loop, which in JUCE places them in front of the bars
        // added here.
        if (m != outLeft && m != outRight)
            addAndMakeVisible (*meterBars[m]);
    }
    addAndMakeVisible (*meterBars[outLeft]);
    addAndMakeVisible (*meterBars[outRight]);
    for (auto* text : { &peakL, &peakR })
    {
        text->setFont (hkEditor.getSmallFont().withHeight (14.0f));
        text->setJustificationType (juce::Justification::centred);
        text->setBorderSize ({});
        // The read-outs let clicks through, leaving them to the peakReset area that
        // placeOutputMeters stretches across both.
        text->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (text);
    }
    peakReset.setInfoText ("Output peak levels. Click to reset.");
    addAndMakeVisible (peakReset);
    for (int k = 0; k < 4; ++k)
    {
        // Even positions in axisMeters are the input bars, with a 72 dB range, and odd ones are
        // the gain bars, with 36 dB. setGainRange later changes the range of axes 1 and 3.
        meterAxes[k] = std::make_unique<AxisView> (meterAxisLayout (k % 2 == 0 ? -72.0f : -36.0f));
        meterAxes[k]->setFont (hkEditor.getSmallFont().withHeight (14.0f));
        const auto& b = meters[axisMeters[k]].detailed;
        // The axis sticks out 6 pixels above and below its bar, leaving room for the end labels.
        // Starting the plot span at offset 6 puts it level with the bar's top row again.
        meterAxes[k]->setBounds (b.getRight() + 2, b.getY() - 6, 26, b.getHeight() + 12);
        meterAxes[k]->setPlotSpan (6, b.getHeight() - 1);
        addAndMakeVisible (*meterAxes[k]);
    }
    outputAxis = std::make_unique<AxisView> (outputAxisLayout());
    outputAxis->setFont (hkEditor.getSmallFont());
    addAndMakeVisible (*outputAxis);

    // 9. Threshold sliders beside the two input bars.
    struct
    {
        KvImageSlider* slider;
        int param;
        int meter;
        const char* tip;
    } const sliders[] = { { &envThreshSlider, HkParams::envThresh, envIn, "Adjust envelope threshold level." },
                          { &duckThreshSlider, HkParams::duckThresh, duckIn, "Adjust ducker threshold level." } };
    for (const auto& s : sliders)
    {
        KvImageStrip* thumb = hkEditor.getImageStrip (hkStripSliderThumb);
        s.slider->setStripImage (thumb);
        s.slider->addListener (this);
        s.slider->setReversed();
        s.slider->setParameter (&hk, s.param);
        s.slider->setDoubleClickValue (hk.getParamDefaultNormalized (s.param));
        s.slider->setInfoText (s.tip);
        const auto& b = meters[s.meter].detailed;
        // Without a thumb image both sizes are 0, so the slider ends up with no width instead of a
        // null pointer being read.
        const int tw = thumb != nullptr ? thumb->getWidth() : 0, th = thumb != nullptr ? thumb->getHeight() : 0;
        // The slider is longer than its bar so that the centre of the thumb can reach both ends.
        // With a bar 100 high and a thumb 11 high, the slider starts 5 pixels above the bar and is
        // 110 high; the thumb then travels 99 pixels, and its centre runs from the bar's first row
        // to its last.
        s.slider->setBounds (b.getX() - tw - 3, b.getY() - th / 2, tw, b.getHeight() + th - 1);
        s.slider->refreshFromParameter();
        addAndMakeVisible (s.slider);
    }

    // 10. The displays.
    earlyDamping = std::make_unique<HkEqEarlyResp> (hkEditor);
    lateDamping = std::make_unique<HkEqLateResp> (hkEditor);
    timeResponse = std::make_unique<Hk7TimeComp> (hkEditor);
    decayRelief = std::make_unique<EdrComp> (hkEditor);
    character = std::make_unique<RvbCtlComp> (hkEditor);
    addAndMakeVisible (*earlyDamping);
    addAndMakeVisible (*lateDamping);
    // addChildComponent leaves this display hidden until updateLayout decides whether the view
    // shows it; the same goes for character below.
    addChildComponent (*timeResponse);
    addAndMakeVisible (*decayRelief);
    addChildComponent (*character);

    // 11.
    hkEditor.addListener (this);
    setBounds (getX(), getY(), width, height);
    startTimer (hk.getMeterUpdateMsec());
}

// The timer and the editor's notices are cut off first, so that no callback can reach a display
// that is already gone. The displays are then destroyed in the reverse of the order in which they
// were made.
Hk7EditComp::~Hk7EditComp()
{
    stopTimer();
    hkEditor.removeListener (this);
    character = nullptr;
    decayRelief = nullptr;
    timeResponse = nullptr;
    lateDamping = nullptr;
    earlyDamping = nullptr;
    // The widgets use look-and-feel objects that the editor hands out, so they must let go of them
    // before they are destroyed.
    kvReleaseLookAndFeels (combos, knobs, valueBoxes);
}

juce::Component& Hk7EditComp::getPanel (int panel)
{
    switch (panel)
    {
        case panelEarly:
            return *earlyDamping;
        case panelLate:
            return *lateDamping;
        case panelTime:
            return *timeResponse;
        case panelRelief:
            return *decayRelief;
        // Serves the character panel, and also answers an index outside the list with it, so the
        // function can return a reference in every case.
        default:
            return *character;
    }
}

int Hk7EditComp::syncParamOf (SyncPair pair)
{
    // A pair that is neither dry nor wet is taken as the envelope pair.
    return pair == dryPair ? HkParams::dryDelaySync : (pair == wetPair ? HkParams::wetDelaySync : HkParams::envSync);
}

//==============================================================================
// Layout

void Hk7EditComp::updateLayout()
{
    // The first flag picks which set of coordinates is used. The second chooses between the
    // damping displays and the time display, and matters in the detailed view alone, because the
    // normal view shows all the panels at once.
    const bool d = hk.getDetailedView();
    const bool dampingView = hk.getViewFlag();

    for (int i = 0; i < numKnobs; ++i)
    {
        // The table must list the knobs of the normal view first: rows from numNormalKnobs on are
        // hidden there and keep their old bounds until the detailed view returns.
        const bool shown = i < numNormalKnobs || d;
        auto* knob = knobs[i];
        auto* box = valueBoxes[i];
        auto* label = knobLabels[i];
        knob->setVisible (shown);
        box->setVisible (shown);
        label->setVisible (shown);
        if (! shown)
            continue;
        const auto k = knobBounds (d ? Hk7Layout::knobs[i].detailed : Hk7Layout::knobs[i].normal);
        knob->setBounds (k);
        const juce::Rectangle<int> b (k.getX() + valueBox.dx, k.getY() + valueBox.dy, valueBox.width, valueBox.height);
        box->setBounds (b);
        // The label fills the strip directly above the value box, so it follows the box and not
        // the knob.
        label->setTextBox ({ b.getX(), b.getY() - labelHeight, b.getWidth(), labelHeight });
    }
    for (int i = 0; i < numButtons; ++i)
    {
        const auto& r = Hk7Layout::buttons[i];
        const bool shown = d || ! r.normal.isEmpty();
        buttons[i]->setVisible (shown);
        if (shown)
            buttons[i]->setBounds (d ? r.detailed : r.normal);
    }
    for (int i = 0; i < numCombos; ++i)
    {
        const auto& b = d ? Hk7Layout::combos[i].detailed : Hk7Layout::combos[i].normal;
        combos[i]->setComboBounds (b.getX(), b.getY(), b.getWidth(), b.getHeight());
    }

    // In the detailed view either the two damping displays or the time display is visible, the
    // relief stays visible, and the character panel is hidden.
    if (d)
    {
        earlyDamping->setBounds (panelDetailed[panelEarly]);
        lateDamping->setBounds (panelDetailed[panelLate]);
        timeResponse->setBounds (panelDetailed[panelTime]);
        decayRelief->setBounds (panelDetailed[panelRelief]);
        earlyDamping->setVisible (dampingView);
        lateDamping->setVisible (dampingView);
        timeResponse->setVisible (! dampingView);
        decayRelief->setVisible (true);
        character->setVisible (false);
    }
    else
    {
        for (int p = 0; p < numPanels; ++p)
        {
            getPanel (p).setBounds (panelNormal[p]);
            getPanel (p).setVisible (true);
        }
    }

    placeOutputMeters (d);
    // The small gain bars belong to the normal view and the other bars to the detailed one. In the
    // detailed view envGain gives false != true and is shown, while envGainSmall gives true !=
    // true and is hidden. Starting at envIn leaves out the output bars, which both views show, so
    // these must keep the lowest meter numbers.
    for (int m = envIn; m < numMeters; ++m)
        meterBars[m]->setVisible ((m == envGainSmall || m == duckGainSmall) != d);
    for (auto& axis : meterAxes)
        axis->setVisible (d);
    envThreshSlider.setVisible (d);
    duckThreshSlider.setVisible (d);

    for (int i = 0; i < numSectionLabels; ++i)
    {
        const auto& r = Hk7Layout::sectionLabels[i];
        const auto& b = d ? r.detailed : r.normal;
        sectionLabels[i]->setVisible (! b.isEmpty());
        // An empty rectangle means that the label has no place in this view, so it is hidden and
        // its old position is left alone.
        if (! b.isEmpty())
            sectionLabels[i]->setTextBox (b);
    }
}

// Moves the two output bars and then everything that hangs on them: the axis, the peak read-outs
// and the reset area.
void Hk7EditComp::placeOutputMeters (bool d)
{
    for (int m : { (int) outLeft, (int) outRight })
    {
        const auto& b = d ? meters[m].detailed : meters[m].normal;
        // A bar with the right bounds was also given an image of that size when they were set, so
        // the rescaling can be skipped.
        if (meterBars[m]->getBounds() == b)
            continue;
        meterBars[m]->setBounds (b);
        // The bar draws its lit span from an image of its own size.
        if (meterImages[m].isValid())
            meterBars[m]->setBarImage (meterImages[m].rescaled (b.getWidth(), b.getHeight()));
    }
    const auto left = meterBars[outLeft]->getBounds(), right = meterBars[outRight]->getBounds();
    // Height and top come from the left bar, but the x position is fixed, so moving the bars
    // sideways in the tables does not move this axis.
    outputAxis->setBounds (910, left.getY() - 6, 30, left.getHeight() + 12);
    outputAxis->setPlotSpan (6, left.getHeight() - 1);
    // Centres a read-out 30 pixels wide over its bar. A bar at x 880 with width 10 gives 880 - 15
    // + 5 = 870, so the read-out covers 870 to 900 around the bar's centre at 885.
    peakL.setBounds (left.getX() - 15 + left.getWidth() / 2, left.getY() - 23, 30, 17);
    peakR.setBounds (right.getX() - 15 + right.getWidth() / 2, right.getY() - 23, 30, 17);
    peakReset.setBounds (peakL.getX(), peakL.getY(), peakR.getRight() - peakL.getX(), peakL.getHeight());
}

// Stores the choice in both views but lays out again in the detailed view alone. A choice made in
// the normal view therefore shows up the next time the detailed view is laid out.
void Hk7EditComp::setDampingView (bool damping)
{
    hk.setViewFlag (damping);
    if (hk.getDetailedView())
        updateLayout();
}

// Applies a range in positive dB to one gain meter: 36 makes its axis run from -36 to 0. Both the
// full-size and the small bar get the new scale, so the views agree. Axis numbers 3 and 1 are the
// places of duckGain and envGain in axisMeters.
void Hk7EditComp::setGainRange (bool ducker, int range)
{
    const auto& scale = gainRangeScale (range);
    meterAxes[ducker ? 3 : 1]->setValueRange ((float) -range, 0.0f);
    const int bars[2] = { ducker ? duckGain : envGain, ducker ? duckGainSmall : envGainSmall };
    for (int m : bars)
        meterBars[m]->setScale (scale.rows, 2, true);
    repaint();
}

//==============================================================================
// Settings

void Hk7EditComp::editorSettingChanged (juce::String key)
{
    // The keys must match the strings passed to sendSettingChanged, such as "LockMix" in
    // buttonClicked and "DetailedView" in applyViewChoice. The new value is read from the
    // processor, since the notice carries just the key; an unknown key does nothing.
    if (key == "MeterUpdateMsec")
        startTimer (hk.getMeterUpdateMsec());
    else if (key == "LockMix")
        buttons[lockButton]->setToggleState (hk.getLockMix(), juce::dontSendNotification);
    else if (key == "DuckGainRange")
        setGainRange (true, hk.getDuckGainRange());
    else if (key == "EnvGainRange")
        setGainRange (false, hk.getEnvGainRange());
    else if (key == "DetailedView")
        updateLayout();
    else if (key == "KnobDragMode")
        for (auto* knob : knobs)
            hkEditor.applyKnobDragMode (*knob);
}

//==============================================================================
// Parameters

bool Hk7EditComp::isTimeResponseParam (int i) const
{
    // These are raw parameter indices, so the list must be revised when the parameter order
    // changes. For example, 24 redraws the time response and 25 does not.
    return i == 1 || i == 2 || i == 9 || i == 16 || (i >= 18 && i <= 24) || (i >= 30 && i <= 37);
}

// Shows a sync value on its two buttons: 0 lights the clock button, and a note value lights the
// note button. Sending no notification keeps this from coming back as a click.
void Hk7EditComp::setSyncButtons (SyncPair pair, float plain)
{
    static const int clock[numPairs] = { dryClock, wetClock, envClock };
    static const int note[numPairs] = { dryNote, wetNote, envNote };
    const bool synced = plain != 0.0f;
    buttons[clock[pair]]->setToggleState (! synced, juce::dontSendNotification);
    buttons[note[pair]]->setToggleState (synced, juce::dontSendNotification);
}

// Switches a knob between a time parameter and its note-scaled counterpart. Moving from one note
// value to another asks for the same parameter again, so the early return leaves knob and box
// untouched.
void Hk7EditComp::rebindKnob (int row, int param)
{
    if (knobs[row]->getBoundParamIndex() == param)
        return;
    // A knob being dragged keeps its parameter until the drag ends (sliderDragEnded rebinds
    // its box then).
    knobs[row]->setParameter (&hk, param);
    if (! knobs[row]->isDragUnderway())
        bindBoxToKnob (row);
}

// Makes a value box follow the parameter its knob uses now. It does nothing when the two already
// agree, so sliderDragEnded can call it for all rows.
void Hk7EditComp::bindBoxToKnob (int row)
{
    const int param = knobs[row]->getParamIndex();
    if (valueBoxes[row]->getParamIndex() == param)
        return;
    valueBoxes[row]->setParameter (&hk, param);
    valueBoxes[row]->refreshFromParameter();
}

// Brings the panel in line with the stored value of one parameter. Displays are told first, then a
// sync parameter is handled on its own, and otherwise the first widget bound to the index is
// updated. The edit handlers for knobs, sliders and sync notes call it after writing, so their
// changes show at once.
void Hk7EditComp::parameterChanged (int index)
{
    using namespace HkParams;
    if (index < 0 || index >= hk.getNumPresetParams())
        return;
    const float n = hk.getParamNormalized (index);
    const float p = hk.getParamValue (index);

    if (RvbCtlComp::isControlParameter (index))
        character->updateFromParameters();

    // An index that is no sync parameter also gives envPair here, so pair means something only
    // where isSync is true.
    const SyncPair pair = index == dryDelaySync ? dryPair : (index == wetDelaySync ? wetPair : envPair);
    const bool isSync = index == dryDelaySync || index == wetDelaySync || index == envSync;
    if (isSync && p != 0.0f)
    {
        // Remembers the last note value so that a later click on the note button can bring it
        // back. A value of 0, sync off, does not get here and leaves the memory as it was. The
        // value also picks the button's picture: note 3 uses strip 6.
        noteMemory[pair] = std::clamp ((int) p, 1, 5);
        static const int note[numPairs] = { dryNote, wetNote, envNote };
        buttons[note[pair]]->setStripImage (hkEditor.getImageStrip (noteMemory[pair] + 3));
        buttons[note[pair]]->repaint();
    }

    // These tests are separate because one parameter can feed several displays: index 9 redraws
    // both the time response and the decay relief.
    if (isTimeResponseParam (index))
        timeResponse->getResp().requestRepaint();
    if (EdrComp::isResponseParameter (index))
        decayRelief->requestRepaint();
    if (earlyDamping->isBandParam (index))
        earlyDamping->getResp().requestRepaint();
    if (lateDamping->isBandParam (index))
        lateDamping->getResp().requestRepaint();

    if (index == envThresh)
        envThreshSlider.refreshFromParameter();
    if (index == duckThresh)
        duckThreshSlider.refreshFromParameter();
    if (isSync)
    {
        const bool synced = p != 0.0f;
        setSyncButtons (pair, p);
        if (pair == envPair)
        {
            // With sync on, the hold, attack and release knobs edit the scale parameters; with
            // sync off, they edit the times themselves. The row numbers are fixed positions in the
            // knob table.
            rebindKnob (21, synced ? envHoldScale : envHold);
            rebindKnob (22, synced ? envAttScale : envAttack);
            rebindKnob (23, synced ? envRelScale : envRelease);
        }
        else if (pair == dryPair)
            rebindKnob (2, synced ? dryDelayScale : dryDelay);
        else
            rebindKnob (5, synced ? wetDelayScale : wetDelay);
        // The button pair and the rebound knobs have already shown the change, so the search below
        // is skipped.
        return;
    }

    // The match is on the parameter a knob uses now. While the dry delay is synced its knob holds
    // dryDelayScale, so a change to dryDelay finds no knob here, and rebindKnob attaches it again
    // when sync ends.
    for (int i = 0; i < knobs.size(); ++i)
        if (knobs[i]->getParamIndex() == index)
        {
            // The value is set without notification, because a notification would bring
            // sliderValueChanged to write it back to the processor.
            knobs[i]->setValue (n, juce::dontSendNotification);
            valueBoxes[i]->refreshFromParameter();
            return;
        }
    for (auto* b : buttons)
        if (b->getParamIndex() == index)
        {
            b->setToggleState (n != 0.0f, juce::dontSendNotification);
            return;
        }
    for (auto* box : combos)
        if (box->getParamIndex() == index)
        {
            box->selectValue (n);
            return;
        }
}

//==============================================================================
// Edits

void Hk7EditComp::writePlain (int index, float plain)
{
    // Takes the value in the parameter's own units, such as a note number from 1 to 5, whereas
    // writeNormalized takes its normalized form.
    hkEditor.writeParamPlainWithGesture (index, plain);
}

void Hk7EditComp::writeNormalized (int index, float normalized)
{
    kvWriteParamWithGesture (&hk, index, normalized);
}

// Writes the knob's value and then calls parameterChanged, which reads the stored value back into
// the knob, its box and the displays. Sliders that are not knobs and knobs with no parameter are
// ignored.
void Hk7EditComp::sliderValueChanged (juce::Slider* slider)
{
    auto* knob = dynamic_cast<KvImageKnob*> (slider);
    if (knob == nullptr || knob->getParamIndex() < 0)
        return;
    const int index = knob->getParamIndex();
    writeNormalized (index, (float) knob->getValue());
    parameterChanged (index);
}

// Opens a single gesture for the whole drag. When one is already open, no parameter is added and
// no second one begins.
void Hk7EditComp::sliderDragStarted (juce::Slider* slider)
{
    auto* knob = dynamic_cast<KvImageKnob*> (slider);
    if (knob == nullptr || knob->getParamIndex() < 0 || hk.isGestureOpen())
        return;
    hk.addGestureParam (knob->getParamIndex());
    hk.beginGestures();
}

void Hk7EditComp::sliderDragEnded (juce::Slider*)
{
    if (hk.isGestureOpen())
        hk.endGestures();
    // If sync changed during the drag, rebindKnob left the value box on the old parameter.
    // Checking the rows here, once the drag is over, lets the box catch up.
    for (int row = 0; row < knobs.size() && row < valueBoxes.size(); ++row)
        bindBoxToKnob (row);
}

void Hk7EditComp::imageSliderValueChanged (KvImageSlider* slider)
{
    const int index = slider->getParamIndex();
    if (index < 0)
        return;
    writeNormalized (index, slider->getValue());
    parameterChanged (index);
}

void Hk7EditComp::imageSliderDragStarted (KvImageSlider* slider)
{
    // Grabbing the envelope threshold brings up the time display in the detailed view; the ducker
    // threshold leaves the view as it is. This happens even if no gesture can be opened below.
    if (slider == &envThreshSlider)
        setDampingView (false);
    if (slider->getParamIndex() < 0 || hk.isGestureOpen())
        return;
    hk.addGestureParam (slider->getParamIndex());
    hk.beginGestures();
}

void Hk7EditComp::imageSliderDragEnded (KvImageSlider*)
{
    if (hk.isGestureOpen())
        hk.endGestures();
}

void Hk7EditComp::comboBoxChanged (juce::ComboBox* box)
{
    auto* combo = dynamic_cast<KvImageComboBox*> (box);
    // JUCE reports id 0 when nothing is selected, and there is then no value to write.
    if (combo == nullptr || combo->getParamIndex() < 0 || combo->getSelectedId() <= 0)
        return;
    writePlain (combo->getParamIndex(), combo->getSelectedValue());
}

void Hk7EditComp::buttonClicked (juce::Button* button)
{
    const int row = buttonRowOf (button);
    if (row < 0)
        return;
    auto* b = buttons[row];
    switch (row)
    {
        case envSwitch:
        case duckSwitch:
            writeNormalized (b->getParamIndex(), b->getToggleState() ? 1.0f : 0.0f);
            return;
        case lockButton:
            // The button still shows the old state, so the new one is its opposite. The button
            // itself is set when the "LockMix" notice reaches editorSettingChanged.
            hk.setLockMix (! b->getToggleState());
            hkEditor.sendSettingChanged ("LockMix");
            return;
        case viewButton:
            showViewMenu();
            return;
        default:
            break;
    }
    // Rows not handled by the switch are taken as sync buttons, and whatever is neither dry nor
    // wet counts as envelope. A new button of another kind therefore needs its own case above.
    const SyncPair pair = (row == dryClock || row == dryNote)   ? dryPair
                          : (row == wetClock || row == wetNote) ? wetPair
                                                                : envPair;
    const int sync = syncParamOf (pair);
    if (row == dryClock || row == wetClock || row == envClock)
        writePlain (sync, 0.0f);
    else
    {
        // A plain click brings back the remembered note value, while Shift or the right button
        // offers the menu. That path returns early because nothing has been written yet;
        // applyNoteChoice writes and updates once a note is picked.
        const auto mods = b->getLastModifiers();
        if (mods.isShiftDown() || mods.isRightButtonDown())
        {
            showNoteMenu (pair);
            return;
        }
        writePlain (sync, (float) noteMemory[pair]);
    }
    parameterChanged (sync);
}

juce::PopupMenu Hk7EditComp::buildNoteMenu (SyncPair pair)
{
    static const char* const names[5] = { "Whole note", "Half note", "1/4 note", "1/8 note", "1/16 note" };
    // With sync off this is 0, which matches no item, so no note is ticked.
    const int current = (int) hk.getParamValue (syncParamOf (pair));
    juce::PopupMenu menu;
    for (int id = 1; id <= 5; ++id)
        menu.addItem (id, names[id - 1], true, id == current);
    return menu;
}

void Hk7EditComp::applyNoteChoice (SyncPair pair, int choice)
{
    // A menu closed without a choice gives 0, which must not be written because 0 would switch
    // sync off.
    if (choice < 1 || choice > 5)
        return;
    const int sync = syncParamOf (pair);
    writePlain (sync, (float) choice);
    parameterChanged (sync);
}

void Hk7EditComp::showNoteMenu (SyncPair pair)
{
    static const int note[numPairs] = { dryNote, wetNote, envNote };
    // The choice arrives later, when the panel may already be gone. The safe pointer turns null in
    // that case and the callback does nothing.
    juce::Component::SafePointer<Hk7EditComp> self (this);
    showMenu (buildNoteMenu (pair), *buttons[note[pair]],
              [self, pair] (int choice)
              {
                  if (self != nullptr)
                      self->applyNoteChoice (pair, choice);
              });
}

juce::PopupMenu Hk7EditComp::buildViewMenu()
{
    const bool detailed = hk.getDetailedView();
    juce::PopupMenu menu;
    // The item numbers are the choices that applyViewChoice tells apart, so the two must be
    // changed together.
    menu.addItem (1, "Normal View", true, ! detailed);
    menu.addItem (2, "Detailed view", true, detailed);
    menu.addItem (3, "Information bar", true, hk.getBoolPref ("ViewInfo", true));
    return menu;
}

void Hk7EditComp::applyViewChoice (int choice)
{
    if (choice == 1 || choice == 2)
    {
        // The value is stored before the notice goes out, because editorSettingChanged makes
        // updateLayout read it back from the processor.
        hk.setDetailedView (choice == 2);
        hkEditor.sendSettingChanged ("DetailedView");
    }
    else if (choice == 3)
    {
        // The default of true must equal the one in buildViewMenu; otherwise the first toggle of
        // an unset preference would not match the tick shown.
        hk.setBoolPref ("ViewInfo", ! hk.getBoolPref ("ViewInfo", true));
        hkEditor.sendSettingChanged ("ViewInfo");
    }
}

void Hk7EditComp::showViewMenu()
{
    juce::Component::SafePointer<Hk7EditComp> self (this);
    showMenu (buildViewMenu(), *buttons[viewButton],
              [self] (int choice)
              {
                  if (self != nullptr)
                      self->applyViewChoice (choice);
              });
}

//==============================================================================
// Damping-view choice

int Hk7EditComp::knobRowOf (const juce::Component* c) const
{
    for (int i = 0; i < knobs.size(); ++i)
        if (knobs[i] == c)
            return i;
    return -1;
}

int Hk7EditComp::valueBoxRowOf (const juce::Component* c) const
{
    for (int i = 0; i < valueBoxes.size(); ++i)
        if (valueBoxes[i] == c)
            return i;
    return -1;
}

int Hk7EditComp::buttonRowOf (const juce::Component* c) const
{
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i] == c)
            return i;
    return -1;
}

// Picks the display that goes with the clicked control. Knob row 3 brings up the time display and
// knob row 12 the damping displays, while rows 6 to 9 leave the view alone. Value boxes switch to
// the time display for the same rows as the knobs but do not bring up the damping displays.
void Hk7EditComp::widgetClicked (juce::Component* widget)
{
    auto timeRows = [] (int row) { return (row >= 0 && row <= 5) || (row >= 20 && row <= 23); };
    if (const int b = buttonRowOf (widget); b >= 0)
    {
        if (b == dryClock || b == dryNote || b == wetClock || b == envSwitch || b == envClock || b == envNote)
            setDampingView (false);
        return;
    }
    if (const int k = knobRowOf (widget); k >= 0)
    {
        if (timeRows (k))
            setDampingView (false);
        else if (k >= 10 && k <= 19)
            setDampingView (true);
        return;
    }
    if (const int v = valueBoxRowOf (widget); v >= 0)
    {
        if (timeRows (v))
            setDampingView (false);
        return;
    }
    for (auto* box : combos)
        if (box == widget)
            setDampingView (false);
}

void Hk7EditComp::mouseDown (const juce::MouseEvent& e)
{
    // The areas describe the detailed layout, so they are tested in that view alone; leaving focus
    // mode happens in both.
    if (hk.getDetailedView())
    {
        const auto p = e.getPosition();
        for (const auto& v : viewAreas)
            if (v.area.contains (p))
                setDampingView (v.damping);
    }
    hkEditor.exitFocusMode();
}

//==============================================================================
// Meters

void Hk7EditComp::readMeters()
{
    // If the effect is missing or of another type the cast gives null; the values then stay as
    // they were, and only pending repaints are handled.
    if (auto* c = dynamic_cast<KvHKC*> (hk.getEffect()))
    {
        float l = -144.0f, r = -144.0f;
        const bool valid = c->getOutputMeter (l, r);
        outValL.setValue (l, valid);
        outValR.setValue (r, valid);
        outPeakL.setValue (l, valid);
        outPeakR.setValue (r, valid);
        // The numeric read-outs are fed valid readings alone, so the -144 start value does not
        // count as a level when the meter has nothing to report.
        if (valid)
        {
            peakL.update (l);
            peakR.update (r);
        }
        float in = -144.0f, gain = -144.0f;
        bool got = c->getEnvelopeMeters (in, gain);
        envInVal.setValue (in, got);
        envGainVal.setValue (gain, got);
        got = c->getDuckerMeters (in, gain);
        duckInVal.setValue (in, got);
        duckGainVal.setValue (gain, got);
    }
    // Two bars show each gain value: one changed mark repaints both.
    if (envGainVal.takeChanged())
    {
        meterBars[envGain]->repaint();
        meterBars[envGainSmall]->repaint();
    }
    if (duckGainVal.takeChanged())
    {
        meterBars[duckGain]->repaint();
        meterBars[duckGainSmall]->repaint();
    }
    // These four bars have a value object to themselves, so their refresh needs none of the shared
    // handling used for the gain bars above.
    for (int m : { (int) envIn, (int) duckIn, (int) outLeft, (int) outRight })
        meterBars[m]->refresh();
}

void Hk7EditComp::resetPeaks()
{
    // Clears the two numeric read-outs; the peak values given to the bars, outPeakL and outPeakR,
    // are not touched here.
    peakL.reset();
    peakR.reset();
}
