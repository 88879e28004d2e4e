/*
 * Builds the plug-in's window and keeps its layout in step with the stored view options. The
 * constructor creates the controls from the layout tables, binds them to processor parameters
 * (band controls start on band 0), then applies the layout, the scale and the stored settings, and
 * ends with one direct poll. Later layout changes run through applyViewLayout and setPanel, which
 * both leave the choice between the crossover and side-chain EQ groups to showPanelControls. Table
 * order matters throughout, because the methods address controls by their index in the arrays. The
 * destructor takes things down in a fixed order, since many children hold pointers to each other
 * or to the editor.
 */
#include "QxEditor.h"

#include "BandViewComp.h"
#include "DynViewComp.h"
#include "KvFonts.h"
#include "KvLog.h"
#include "KvParameter.h"
#include "QxProcessor.h"

#include <cmath>

using namespace QxLayout;

namespace
{
constexpr juce::uint32 meterLow = 0xFF5BBB5A, meterMid = 0xFFF3AF25, meterHigh = 0xFFEE2C24;
constexpr juce::uint32 peakOverColour = 0xFFFFA500;

/** An image drawn at artwork scale 2, at its on-screen size (meter bars draw pixel for pixel). */
juce::Image atScreenSize (const juce::Image& image)
{
    // Halves both sides, so artwork of 28 x 346 becomes the 14 x 173 of a meter. The integer
    // division would turn a side of 1 into 0, hence the floor of 1. An invalid image is returned
    // unchanged, so a failed load passes through here without being rescaled.
    return image.isValid()
               ? image.rescaled (juce::jmax (1, image.getWidth() / 2), juce::jmax (1, image.getHeight() / 2))
               : image;
}
} // namespace

juce::AudioProcessorEditor* QxEditor::createFor (KvProcessor& processor)
{
    // A processor of another type gives a null editor rather than a bad cast. Otherwise the caller
    // receives a new editor and owns it.
    auto* p = dynamic_cast<QxProcessor*> (&processor);
    return p != nullptr ? new QxEditor (*p) : nullptr;
}

QxEditor::QxEditor (QxProcessor& p)
    : KvEditor (p),
      qxProcessor (p),
      peakVals (4, KvValidMeterVal (-144.0f)),
      rmsVals (4, KvValidMeterVal (-144.0f)),
      peakHolds (4, KvPeakIndMeterVal (-144.0f, 24.0f)),
      rmsHolds (4, KvPeakIndMeterVal (-144.0f, 24.0f)),
      bandGain (6, KvValidMeterVal (0.0f)),
      bandLevel (6, KvValidMeterVal (-144.0f)),
      limiterMeterL (limiterMeterSpec, &limiterReduction, nullptr),
      limiterMeterR (limiterMeterSpec, &limiterReduction, nullptr),
      inAxis (meterAxisLayout),
      outAxis (meterAxisLayout),
      inOutAxis (meterAxisLayout),
      limiterAxis (meterAxisLayout),
      background (this),
      infoBarBackground (this),
      scEqBackground (this),
      scEqBand (*this, p)
{
    // 1. Strips, preset lists and the menu bar.
    loadImageStrips (imageTable, numStrips);
    // Each object here is given a plain pointer to the one before it: the plug-in list to
    // presetMgr, the menu bar to the plug-in list. They must therefore be made in this order and
    // destroyed in the reverse one.
    presetMgr = std::make_unique<KvPresetMgr> (&p, QxProcessor::productInfo);
    pluginPresetMgr = std::make_unique<KvPluginPresetMgr> (p, this);
    pluginPresetMgr->addPresetMgr (presetMgr.get());
    menuBar = std::make_unique<MenuBarComp> (this, menuBarLayout, pluginPresetMgr.get());

    // 2. Meters, axes, read-outs and the rest of the fixed children.
    // Output left, output right, input left, input right; value pairs are (peak, hold, RMS, hold).
    for (int m = 0; m < 4; ++m)
    {
        // The values are stored input first, the bars output first. So m = 0, 1 (output) take
        // values 2, 3 and m = 2, 3 (input) take values 0, 1.
        const int v = m < 2 ? 2 + m : m - 2;
        // The bar is handed the addresses of elements, so the four value arrays must keep their
        // size while the bars live; a reallocation would leave those addresses dangling.
        levelMeters.push_back (std::make_unique<KvMultiMeterBar> (&peakVals[(size_t) v], &peakHolds[(size_t) v],
                                                                  &rmsVals[(size_t) v], &rmsHolds[(size_t) v]));
    }
    for (int i = 0; i < 6; ++i)
        peakTexts.push_back (std::make_unique<KvPeakText> (-144.0f, false, false, false));
    for (int type = 0; type < 3; ++type)
        peakResets.push_back (std::make_unique<KvPeakResetCtl> (this, type));
    infoBar = std::make_unique<KvInfoBar> (this, juce::Colour (textColour));
    // The start value of -1 lies outside the 0 to 1 range the knobs work in, so no entry begins
    // equal to a normalised value. The floor of 0 matters because a negative count cast to size_t
    // would ask for a huge array.
    paramCache.assign ((size_t) juce::jmax (0, p.getNumPresetParams()), -1.0f);

    // 3. Typefaces from the fonts the module carries.
    widgetTypeface = kvMontserratMedium();
    labelTypeface = kvBebasNeue();
    widgetFont = juce::Font (widgetTypeface).withHeight (18.0f);
    smallFont = juce::Font (widgetTypeface).withHeight (16.0f);
    setWantsKeyboardFocus (false);
    menuBar->setTooltips (MenuBarComp::standardTooltips);
    menuBar->setFont (smallFont);

    // 4. Section labels.
    for (int i = 0; i < numLabels; ++i)
    {
        const auto& row = QxLayout::labels[i];
        auto* label = labels.add (new juce::Label (row.text, row.text));
        label->setTitle (row.text);
        addAndMakeVisible (label);
        label->setJustificationType (juce::Justification (row.justification));
        label->setBounds (row.x, row.y, row.w, row.h);
        label->setFont (makeLabelFont());
        label->setEditable (false);
        label->setBorderSize ({ 0, 0, 0, 0 });
        label->setColour (juce::Label::textColourId, juce::Colour (labelColour));
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label->setInterceptsMouseClicks (false, false);
    }

    // 5. Knobs: 0..5 edit the current band, 6 and 7 the side-chain EQ.
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto& row = QxLayout::knobs[i];
        auto* knob = knobs.add (new KvImageKnob (juce::String::formatted ("knob %d", i)));
        addAndMakeVisible (knob);
        knob->addListener (this);
        knob->setRange (0.0, 1.0);
        // The final false keeps modifier keys from switching the drag mode; the tooltip gives
        // Option/Alt a meaning of its own on the band knobs.
        knob->setVelocityModeParameters (1.0, 1, 0.0, false);
        // For the first six rows the table holds an offset within a band, which bandParam turns
        // into an index for band 0; for the side-chain EQ knobs it already holds the full
        // parameter index. The text boxes and combo boxes below follow the same split.
        knob->setParameter (&p, i < 6 ? bandParam (0, row.param) : row.param);
        auto* strip = getImageStrip (i < 6 ? knobStrip : smallKnobStrip);
        knob->setStripImage (strip);
        // The strip can be null, so it is tested before its column count is read. Only a strip
        // with two columns has the frames for the highlighted state.
        if (strip != nullptr && strip->columns == 2)
            knob->enableHighlightFrames();
        knob->setBounds (row.x, row.y, row.w, row.h);
        // The knob does not own the look-and-feel. It has to be detached before lookAndFeel is
        // destroyed, which the destructor does for knobs, text boxes and combo boxes together.
        knob->setLookAndFeel (&lookAndFeel);
        juce::String tip = juce::String (row.tooltip) + " Hold Shift for fine tune.";
        if (i < 6)
            tip << " Hold Option/Alt to set all bands.";
        knob->setTooltip (tip);
        knob->setInfoText (tip);
    }

    // 6. Value boxes: 0..7 beside the knobs, 8 and 9 the gains.
    for (int i = 0; i < numTextBoxes; ++i)
    {
        const auto& row = QxLayout::textBoxes[i];
        auto* box = textBoxes.add (new KvTextEditor (juce::String::formatted ("text %d", i), this));
        box->setBounds (row.x, row.y, row.w, row.h);
        box->setIndents (0, 0);
        box->setLookAndFeel (&lookAndFeel);
        box->setJustification (juce::Justification::centred);
        box->setColour (juce::TextEditor::textColourId, juce::Colour (textColour));
        box->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        box->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        box->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x6095FF9C));
        box->setFont (i < 8 ? widgetFont : smallFont);
        // Box i shares the tooltip of knob i for 0 to 7, so the knobs must already exist. Boxes 8
        // and 9 have no knob and take the texts of the gain sliders.
        const juce::String tip =
            i < 8 ? knobs[i]->getTooltip() : juce::String (i == 8 ? inputGainTooltip : outputGainTooltip);
        box->setTooltip (tip);
        box->setInfoText (tip);
        box->setParameter (&p, i < 6 ? bandParam (0, row.param) : row.param);
        // setFont only affects text added after it, so text the box already shows is restyled
        // here.
        box->applyFontToAllText (box->getFont());
        // The order starts at 1 because JUCE reads 0 as "no explicit order".
        box->setExplicitFocusOrder (i + 1);
        box->setDisabledText ("n.a.");
        addAndMakeVisible (box);
    }

    // 7. Thumbwheels under the band knobs.
    for (int i = 0; i < numWheels; ++i)
    {
        const auto& row = QxLayout::wheels[i];
        auto* wheel = wheels.add (new KvThumbwheel (&p));
        addAndMakeVisible (wheel);
        wheel->addListener (this);
        wheel->setBounds (row.x, row.y, row.w, row.h);
        wheel->setStripImage (getImageStrip (wheelStrip));
        wheel->setPixelsPerTurn (28);
        wheel->setSensitivity (100, 0.05f);
        wheel->setRotationScale (1.0f);
        juce::String tip = juce::String (row.tooltip) + " Hold Shift for fine tune.";
        if (row.offset == QxParams::loGain || row.offset == QxParams::hiGain)
            tip << " Hold Option/Alt to adjust Hi & Lo gains.";
        wheel->setInfoText (tip);
    }

    // 8. Image buttons; none is bound to a parameter (the poll sets their states).
    for (int i = 0; i < numButtons; ++i)
    {
        const auto& row = QxLayout::buttons[i];
        auto* button = buttons.add (new KvImageButton (juce::String::formatted ("button %d", i)));
        button->setBounds (row.x, row.y, row.w, row.h);
        if (row.toggle)
            button->useToggleLayout();
        button->setStripImage (getImageStrip (row.strip));
        addAndMakeVisible (button);
        button->addListener (this);
        button->setClickingTogglesState (row.toggle);
        button->setTooltip (row.tooltip);
        button->setInfoText (row.tooltip);
    }

    // 9. Combo boxes: 0 and 1 edit the current band.
    for (int i = 0; i < numCombos; ++i)
    {
        const auto& row = QxLayout::combos[i];
        auto* box = comboBoxes.add (new KvImageComboBox());
        box->setStripImage (getImageStrip (dropDownStrip));
        box->setInset();
        box->setComboBounds (row.x, row.y, row.w, row.h);
        box->setFont (widgetFont);
        box->setColour (juce::ComboBox::textColourId, juce::Colour (textColour));
        box->setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (box);
        box->setEditableText (false);
        box->setJustificationType (juce::Justification::centredLeft);
        box->setTextWhenNothingSelected ({});
        box->setTextWhenNoChoicesAvailable ("(no choices)");
        box->addListener (this);
        box->setParameter (&p, i < 2 ? bandParam (0, row.param) : row.param);
        box->setTooltip (row.tooltip);
        box->setInfoText (row.tooltip);
    }

    // 10. Gain sliders (the top is 1).
    for (auto* s : { &inputSlider, &outputSlider })
    {
        const bool in = s == &inputSlider;
        s->setStripImage (getImageStrip (sliderStrip));
        s->setBounds (in ? 820 : 922, 562, 30, 170);
        s->setReversed();
        s->setDoubleClickValue (0.5f);
        s->setParameter (&p, in ? QxParams::inputGain : QxParams::outputGain);
        // The slider takes the parameter's present value before the editor becomes its listener,
        // so this first refresh does not come back to the editor as a change.
        s->refreshFromParameter();
        s->setInfoText (in ? inputGainTooltip : outputGainTooltip);
        s->addListener (this);
        addAndMakeVisible (*s);
    }

    // 11. The side-chain EQ group waits for its panel.
    for (int i : { 6, 7 })
    {
        knobs[i]->setVisible (false);
        textBoxes[i]->setVisible (false);
    }
    comboBoxes[5]->setVisible (false);

    // 12. Meters, axes and read-outs.
    loadNamedImage ("vu_meter.png", vuMeterImage);
    loadNamedImage ("vu_meter_limiter.png", limiterMeterImage);
    // Same order as levelMeters: the output pair, then the input pair. Each pair encloses its gain
    // slider with gaps of 2 pixels; for the input, the bars cover 804 to 818 and 852 to 866, and
    // the slider 820 to 850.
    const juce::Rectangle<int> meterBounds[4] = {
        { 906, 561, 14, 173 }, { 954, 561, 14, 173 }, { 804, 561, 14, 173 }, { 852, 561, 14, 173 }
    };
    for (int m = 0; m < 4; ++m)
    {
        auto& meter = *levelMeters[(size_t) m];
        meter.setBounds (meterBounds[m]);
        meter.setColours (juce::Colour (meterLow), juce::Colour (meterMid), juce::Colour (meterHigh));
        meter.setAltImage (atScreenSize (vuMeterImage));
        meter.setMarkerColour (juce::Colour (0xFFFFFFFF));
        meter.loadModeScales();
        meter.setScale (levelMeterSpec.rows, levelMeterSpec.rowCount, levelMeterSpec.rowsArePosValue);
        meter.setInterceptsMouseClicks (false, false);
        meter.setRepaintChangedSpans (true); // a tick repaints the few pixels the levels moved
        addAndMakeVisible (meter);
    }
    for (auto* bar : { &limiterMeterL, &limiterMeterR })
    {
        bar->setBarImage (atScreenSize (limiterMeterImage));
        bar->setScale (limiterMeterSpec.rows, limiterMeterSpec.rowCount, limiterMeterSpec.rowsArePosValue);
        bar->setBounds (bar == &limiterMeterL ? 704 : 752, 562, 14, 173);
        bar->setInterceptsMouseClicks (false, false);
        bar->setRepaintChangedSpans (true);
        addAndMakeVisible (bar);
    }
    struct AxisPlace
    {
        AxisView* axis;
        int x, w;
        bool labelled;
    };
    for (const AxisPlace& a : { AxisPlace { &limiterAxis, 720, 30, true }, AxisPlace { &inAxis, 820, 30, false },
                                AxisPlace { &inOutAxis, 868, 36, true }, AxisPlace { &outAxis, 922, 30, false } })
    {
        a.axis->setBounds (a.x, 552, a.w, 190);
        // The axis starts at 552, so a plot offset of 10 puts its span at 562 with a length of
        // 170, level with the gain sliders. The remaining 10 pixels at either end leave room
        // beyond the outermost ticks.
        a.axis->setPlotSpan (10, 170);
        a.axis->showLabels = a.labelled;
        a.axis->setFont (smallFont);
        addAndMakeVisible (a.axis);
    }
    limiterAxis.setTicks (limiterTickPositions, limiterTickLabels, 5);
    // The read-outs run input pair, output pair, limiter pair, unlike levelMeters, which starts
    // with the output. Each begins 8 pixels left of its bar: 796 for the bar at 804, 696 for the
    // one at 704.
    const int peakX[6] = { 796, 844, 898, 946, 696, 744 };
    for (int i = 0; i < 6; ++i)
    {
        auto& text = *peakTexts[(size_t) i];
        text.setBounds (peakX[i], 537, 32, 24);
        text.setFont (widgetFont);
        text.setJustificationType (juce::Justification::centred);
        text.setTextColour (juce::Colour (textColour));
        if (i >= 4)
            text.setOverColour (juce::Colour (peakOverColour));
        text.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (text);
    }
    const char* const resetTips[3] = {
        "Shows peak input levels. Click to reset, shift-click resets all.",
        "Shows peak output levels. Click to reset, shift-click resets all. Option-click auto-adjusts output gain.",
        "Shows peak limiter attenuation. Click to reset, shift-click resets all.",
    };
    // One reset area serves a pair of read-outs: the first runs from 796 to 874, over the input
    // read-outs that start at 796 and 844. The index is also the type given to the control: 0
    // input, 1 output, 2 limiter.
    const int resetX[3] = { 796, 898, 696 };
    for (int t = 0; t < 3; ++t)
    {
        auto& ctl = *peakResets[(size_t) t];
        ctl.setBounds (resetX[t], 537, 78, 24);
        ctl.setInfoText (resetTips[t]);
        addAndMakeVisible (ctl);
    }

    // 13. The preset lists as the bank on disk is now (another instance may have saved).
    pluginPresetMgr->reloadUserPresets();
    pluginPresetMgr->selectMatchingPresets (false);
    menuBar->setBounds (0, 0, windowWidth, 50);
    addAndMakeVisible (*menuBar);

    // 14. The two product views.
    bandViewComp = new BandViewComp (*this);
    // Both views are plain owning pointers, deleted and nulled by the destructor; the layout
    // methods test them for null before use.
    addAndMakeVisible (bandViewComp);
    dynViewComp = new DynViewComp (*this);
    addAndMakeVisible (dynViewComp);

    // 15. Whole images; the background lies behind everything.
    for (int i = 0; i < 4; ++i)
        loadNamedImage (juce::String::formatted ("background_%d.png", i + 1), backgroundImages[i]);
    loadNamedImage ("info_bar.png", infoBarImage);
    loadNamedImage ("eq_background.png", scEqBackgroundImage);
    infoBarBackground.setImage (infoBarImage);
    infoBarBackground.setBounds (0, 807, windowWidth, 63);
    addAndMakeVisible (infoBarBackground);
    scEqBackground.setImage (scEqBackgroundImage);
    scEqBackground.setBounds (15, 740, 321, 65);
    // Added hidden; showPanelControls shows it when the side-chain EQ group is due.
    addChildComponent (scEqBackground);
    background.setImage (backgroundImages[0]);
    background.setBounds (0, 0, windowWidth, windowHeight);
    background.setOpaque (true); // the artwork covers it; nothing behind it is drawn
    addAndMakeVisible (background);
    // Each call puts its component beneath all others, so the last one sent ends up lowest. The
    // opaque background must stay last in this list, or it would cover the other two images.
    for (auto* c : { &infoBarBackground, &scEqBackground, &background })
        c->toBack();

    // 16. The information bar.
    infoBar->setBounds (32, 807, 972, 48);
    infoBar->setFont (makeInfoFont());
    infoBar->setJustificationType (juce::Justification::centredLeft);
    infoBar->setColour (juce::Label::textColourId, juce::Colour (textColour));
    infoBar->setMinimumHorizontalScale (0.8f);
    addAndMakeVisible (*infoBar);

    // 17. Layout, scale, then every listener starts from the stored preferences.
    applyViewLayout();
    setGlobalScaleFactor (interfaceScaleChoice());
    // Registered before the loop so that the editor itself also hears the settings sent there.
    addListener (this);
    for (const char* key :
         { "MeterUpdateMsec", "KnobDragMode", "SpectEnable", "SpectSource", "SpectRange", "GainRange", "InputRange",
           "FFTLen", "SpectSmooth", "SpectDecay", "MeterMode", "MeterPeakHold", "MeterRmsNorm" })
        sendSettingChanged (key);
    selectBand (0);
    setPanel (scEqPanel);
    // One direct call, so the controls are brought up to date without waiting for the first tick.
    timerCallback();
}

QxEditor::~QxEditor()
{
    // Stopped first, before anything its callback could use is taken down.
    stopTimer();
    if (learning)
        doLearning (false);
    // A gesture still open, for instance when the window closes in the middle of a drag, is ended
    // here; the host would otherwise go on waiting for its end.
    if (qxProcessor.isGestureOpen())
        qxProcessor.endGestures();
    removeListener (this);
    kvReleaseLookAndFeels (knobs, textBoxes, comboBoxes);
    paramCache.clear();
    // The views hold references to this editor, so they go while its members still exist.
    delete bandViewComp;
    bandViewComp = nullptr;
    delete dynViewComp;
    dynViewComp = nullptr;
    infoBar = nullptr;
    // Children from the last to the first, then the menu bar before the lists it shows.
    for (auto* array : { &comboBoxes })
        while (array->size() > 0)
            array->removeLast();
    while (wheels.size() > 0)
        wheels.removeLast();
    while (textBoxes.size() > 0)
        textBoxes.removeLast();
    while (knobs.size() > 0)
        knobs.removeLast();
    while (buttons.size() > 0)
        buttons.removeLast();
    while (labels.size() > 0)
        labels.removeLast();
    menuBar = nullptr;
    pluginPresetMgr = nullptr;
    presetMgr = nullptr;
}

// Returns a percentage. A stored value below 1 counts as 100, and a stored value that fits the
// display is used as it is. Otherwise the largest listed choice that fits wins: with 200 stored,
// choices of 75, 100 and 150, and 150 still too large, the result is 100. If nothing fits, 100 is
// returned all the same. The stored preference is not changed.
int QxEditor::interfaceScaleChoice()
{
    int preferred = qxProcessor.getInterfaceScale();
    if (preferred < 1)
        preferred = 100;
    if (fitsDisplay (preferred))
        return preferred;
    int best = 0;
    for (int choice : qxProcessor.getInterfaceScaleChoices())
        if (choice > best && fitsDisplay (choice))
            best = choice;
    return best > 0 ? best : 100;
}

//==============================================================================
// View layout

void QxEditor::applyViewLayout()
{
    const bool controls = qxProcessor.getViewControls();
    const bool dyn = qxProcessor.getViewDynResp();
    const bool info = qxProcessor.getViewInfo();
    setControlsVisible (controls);
    // Must follow setControlsVisible, which shows the labels, knobs and text boxes of both panel
    // groups at once; this call hides the group that is not selected.
    showPanelControls (scEqPanel, controls);
    if (dynViewComp != nullptr)
        dynViewComp->setVisible (dyn);

    // Background 0 is for controls with the dynamics view, 1 for controls alone, 2 for neither and
    // 3 for the dynamics view alone.
    const int image = controls ? (dyn ? 0 : 1) : (dyn ? 3 : 2);
    background.setImage (backgroundImages[image]);
    const int viewHeight = controls ? 411 : 702;
    // With the dynamics view shown, the band view ends at 664, 6 pixels before its neighbour at
    // 670; without it, the band view takes the full width up to 1005.
    if (bandViewComp != nullptr)
        bandViewComp->setBounds (17, 54, dyn ? 647 : 988, viewHeight);
    if (dynViewComp != nullptr && dyn)
        dynViewComp->setBounds (670, 54, 330, viewHeight);

    infoBarBackground.setVisible (info);
    if (infoBar != nullptr)
        infoBar->setVisible (info);
    // These buttons sit below the views and move down 290 pixels when the controls are hidden and
    // the views grow. The position is worked out from the table each time, so repeated calls do
    // not add up.
    for (int i = 0; i <= viewButton; ++i)
    {
        const auto& row = QxLayout::buttons[i];
        buttons[i]->setBounds (row.x, row.y + (controls ? 0 : 290), row.w, row.h);
    }
    setUnscaledSize (windowWidth, info ? windowHeightWithInfo : windowHeight);
    repaint();
}

// Covers the labels, knobs and text boxes of both panel groups, but not combo boxes 2 to 5 or the
// side-chain EQ background. A call with true must be followed by showPanelControls, or both groups
// show on top of each other.
void QxEditor::setControlsVisible (bool v)
{
    for (auto* c : labels)
        c->setVisible (v);
    for (auto* c : knobs)
        c->setVisible (v);
    for (auto* c : textBoxes)
        c->setVisible (v);
    for (auto* c : wheels)
        c->setVisible (v);
    // Relies on the button indices from learnButton to meterMenuButton being contiguous and all
    // belonging to the controls.
    for (int i = learnButton; i <= meterMenuButton; ++i)
        buttons[i]->setVisible (v);
    comboBoxes[0]->setVisible (v);
    comboBoxes[1]->setVisible (v);
    for (auto& m : levelMeters)
        m->setVisible (v);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &limiterMeterL, &limiterMeterR, &inAxis, &outAxis, &inOutAxis, &limiterAxis, &inputSlider, &outputSlider })
        c->setVisible (v);
    for (auto& t : peakTexts)
        t->setVisible (v);
    for (auto& r : peakResets)
        r->setVisible (v);
}

// The two panel buttons act as a pair of which exactly one is on. Their states are set without
// notification, so this does not come back as a click. The view option is read again at the end,
// so choosing a panel while the controls are hidden shows nothing.
void QxEditor::setPanel (bool scEq)
{
    scEqPanel = scEq;
    buttons[scEqPanelButton]->setToggleState (scEq, juce::dontSendNotification);
    buttons[dynPanelButton]->setToggleState (! scEq, juce::dontSendNotification);
    if (bandViewComp != nullptr)
    {
        bandViewComp->setShowDynamics (! scEq);
        bandViewComp->repaint();
    }
    showPanelControls (scEq, qxProcessor.getViewControls());
}

// At most one group is visible: crossover or side-chain EQ while the controls are shown, neither
// while they are hidden.
void QxEditor::showPanelControls (bool scEq, bool controls)
{
    const bool crossover = controls && ! scEq;
    const bool eq = controls && scEq;
    for (int i : { 8, 9, 10 })
        labels[i]->setVisible (crossover);
    for (int i : { 2, 3, 4 })
        comboBoxes[i]->setVisible (crossover);
    for (int i : { 13, 14, 15 })
        labels[i]->setVisible (eq);
    for (int i : { 6, 7 })
    {
        knobs[i]->setVisible (eq);
        textBoxes[i]->setVisible (eq);
    }
    comboBoxes[5]->setVisible (eq);
    scEqBackground.setVisible (eq);
    updateScEqWidthEnable();
}

void QxEditor::updateScEqWidthEnable()
{
    // Knob and box 7 work only for types 2 and 3. showPanelControls calls this too, so the enabled
    // state is right whenever the panel changes.
    const int type = (int) plain (QxParams::scEqType);
    const bool enabled = type == 2 || type == 3;
    knobs[7]->setEnabled (enabled);
    textBoxes[7]->setEnabled (enabled);
    textBoxes[7]->refreshFromParameter(); // "n.a." while disabled
    textBoxes[7]->repaint();
}

float QxEditor::plain (int index)
{
    const float v = qxProcessor.getParamValue (index);
    // NaN and infinity become 0, because callers cast the result to int, which is undefined for
    // such values.
    return std::isfinite (v) ? v : 0.0f;
}
