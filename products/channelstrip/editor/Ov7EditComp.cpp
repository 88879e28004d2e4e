/*
 * Builds the channel strip's editing panel, places its widgets and answers lookups between
 * widgets, parameters and displays. Construction runs in order of dependency: the meter values
 * come first because meter bars and dynamics views read them, then the controls, then the EQ
 * views, and last the worker and the timer. Widgets are addressed by their index in parallel
 * tables, so the order in which they are added has to match the tables and index constants. The
 * strip, not the panel, remembers the last EQ display, and from it the panel derives which view
 * and band the EQ controls belong to.
 */
#include "Ov7EditComp.h"

#include "KvOv7C.h"
#include "Ov7Editor.h"
#include "Ov7EditorLayout.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"

namespace
{
using namespace Ov7Layout;

// The starting value of level meters and readouts, far below the -72 dB bottom of the gate and
// compressor input scales.
constexpr float noLevel = -144.0f;
constexpr float peakFallDbPerSec = 24.0f;

// Gate and compressor input meters: -72 dB at the bottom, 0 dB at the top.
const float inputLevelRows[] = { 0.0f, -72.0f, 1.0f, 0.0f };
const KvMeterScaleSpec inputLevelSpec { false, false, inputLevelRows, 2, true, 1, 3 };
// Gain-reduction meters grow down from 0 dB at the top; the range rows are set by the settings.
const float gainRange24Rows[] = { 0.0f, -24.0f, 1.0f, 0.0f };
const KvMeterScaleSpec gainReductionSpec { false, true, gainRange24Rows, 2, true, 1, 3 };

// Describes a tick scale from min to max. The 113 equals the height of the gate, compressor and
// transient meters; placeSectionControls sets the span again for each scale, with 220 for the
// taller input/output one.
AxisViewLayout meterScaleLayout (float min, float max, int ticks, int side, float fontHeight)
{
    KvPlotScale s;
    s.set (min, max, false, 113, false);
    return { side,       KvTickScale (s, ticks, nullptr),
             2,          1,
             2,          fontHeight,
             "%g",       nullptr,
             0xFF535558, 0xFF9AA3AB,
             false,      false,
             false,      false,
             nullptr };
}
} // namespace

//==============================================================================
void NotifyComp::mouseDown (const juce::MouseEvent& e)
{
    // The editor's listeners hear the key first, then the click is treated as one on the
    // background. The key is what tells the gate area's click from the compressor area's.
    editor.sendSettingChanged (key);
    editor.backgroundClicked (e);
}

DynColorComp::DynColorComp (KvEditor& e) : editor (e)
{
    // The frame is only drawn: clicks on it go to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
    editor.addListener (this);
}

DynColorComp::~DynColorComp()
{
    editor.removeListener (this);
}

juce::Colour DynColorComp::getFrameColour() const
{
    // With no stored "DynTab" the default of 1 applies, which gives the compressor's colour; only
    // 0 gives the gate's.
    return juce::Colour (editor.getProcessor()->getIntPref ("DynTab", 1) == 0 ? Ov7EqColours::gateSideChain
                                                                              : Ov7EqColours::compSideChain);
}

void DynColorComp::paint (juce::Graphics& g)
{
    g.setColour (getFrameColour().withMultipliedAlpha (0.6f));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void DynColorComp::editorSettingChanged (juce::String key)
{
    if (key == "DynTab")
        repaint();
}

void MeterBorderComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF000000));
    g.setColour (juce::Colour (0xFF757B81));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 1.0f, 1.0f);
}

//==============================================================================
Ov7EditComp::Ov7EditComp (Ov7Editor& e)
    : KvLayoutPanel (&e, e.getProcessor()),
      owner (e),
      strip (e.getOv7Processor()),
      limiterReadout (&e, noLevel),
      gateTabClick (e, "GateTabClick"),
      compTabClick (e, "CompTabClick"),
      preFetcher (strip),
      postFetcher (strip),
      eqBands (strip),
      gateScBand (strip, true),
      compScBand (strip, false),
      dynColor (e)
{
    setName ("Ov7EditComp");
    // Has to come before the dynamics views below, which are handed entries of meterValues.
    buildMeters();

    gatePresetBox = std::make_unique<SecPresetText> (&owner.getGatePresetMgr());
    compPresetBox = std::make_unique<SecPresetText> (&owner.getCompPresetMgr());
    eqPresetBox = std::make_unique<SecPresetText> (&owner.getEqPresetMgr());
    routePanel = Ov7PanelViews::makeRoutePanel (owner);

    transView = Ov7PanelViews::makeTransientView (owner);
    gateDynView = Ov7PanelViews::makeDynView (owner, true, meterValues[gateIn], stripFirstBandDot + 2, stripSliderBlue);
    compDynView =
        Ov7PanelViews::makeDynView (owner, false, meterValues[compIn], stripFirstBandDot + 4, stripSliderOrange);
    eqBandPanel = std::make_unique<EqBandComponent> (owner, *this);
    eqReference = Ov7PanelViews::makeEqReference (owner, *this);
    eqNumBands = Ov7PanelViews::makeEqNumBands (owner);

    // Only an EQ display is stored as the last one. If the strip opens on a dynamics or transient
    // display, the earlier EQ display stays remembered and the band controls keep belonging to it.
    const int shown = strip.getDispTab();
    if (isEqDisplay (shown))
        strip.setLastEqDispTab (shown);

    meters[gateInMeter]->juce::Component::setName ("gateInMeter");
    meters[compInMeter]->juce::Component::setName ("compInMeter");
    meterValues[gateIn]->setName ("gateInMeterVal");
    meterValues[compIn]->setName ("compInMeterVal");

    // These two click areas are added before the sliders, meters and readouts that lie within
    // them. JUCE puts later children in front, so adding the areas last would make them cover
    // those widgets and take their clicks.
    gateTabClick.setBounds (15, 51, 119, 194);
    compTabClick.setBounds (135, 51, 119, 194);
    addAndMakeVisible (gateTabClick);
    addAndMakeVisible (compTabClick);
    menuBar = std::make_unique<MenuBarComp> (&owner, menuLayout, &owner.getPluginPresetMgr());
    menuBar->setName ("menuBarComp");
    menuBar->setBounds (0, 0, windowWidth, 50);
    menuBar->setFont (owner.getWidgetFont());
    menuBar->setTooltips (menuHints);
    addAndMakeVisible (*menuBar);

    buildKnobs();
    addButtonsFromLayout (*this, buttonLayout, numButtons);
    // buttonHints is read with the same index as buttonLayout, so a button added to one needs its
    // entry at the same place in the other.
    for (int i = 0; i < numButtons; ++i)
    {
        buttons[i]->setName (juce::String::formatted ("button %d", i));
        buttons[i]->setInfoText (buttonHints[i]);
        buttons[i]->KvClickWidget::addListener (this);
    }
    buildCombos();
    placeSectionControls();
    // Comes after the knobs, buttons and combo boxes, because it ends by configuring the EQ
    // section for a band.
    buildEqViews();

    for (auto* view : { getDisplayView (0), getDisplayView (1), getDisplayView (2), getDisplayView (3),
                        getDisplayView (4), getDisplayView (5) })
    {
        // The view is used without a null test, so 0 to 5 have to be the six display constants and
        // all six views must exist by now. They share one area and start hidden.
        view->setBounds (displayArea);
        addChildComponent (view);
    }
    eqBandPanel->setBounds (382, 487, 24, 24);
    addAndMakeVisible (*eqBandPanel);

    owner.addListener (this);
    setSize (windowWidth, windowHeight);

    // The match flag is kept by the strip, so a panel opened while it is set goes straight into
    // match mode.
    if (strip.getEqMatchFlag())
        enterEqMatchMode (false);
    // Started once the widgets are in place; the destructor stops both before it takes anything
    // apart.
    fitWorker.start();
    startTimer (strip.getMeterUpdateMsec());
}

Ov7EditComp::~Ov7EditComp()
{
    // No timer tick or fit job should meet a panel that is being taken down, so these two come
    // before every other step.
    stopTimer();
    fitWorker.stop (200);
    // A learn cut short by the closing gives the analysis back as it was before the learn (a
    // preference every instance reads); the window's listeners are going, so the effect is
    // told directly.
    if (buttons[22]->getToggleState())
    {
        strip.setSpectEnable (strip.getEqMatchSnapshot().spectEnableBefore);
        // The container is given the value read back from the strip. When the effect is not a
        // KvOv7C the cast gives null and only the strip is updated.
        if (auto* c = getContainer())
            c->setSpectEnable (strip.getSpectEnable());
    }
    // The editor outlives this call, so it must not keep a pointer to the panel.
    owner.removeListener (this);
    // A drag the window's closing cut short still ends its gesture for the host.
    if (strip.isGestureOpen())
        strip.endGestures();
    menuBar = nullptr;
    // The combo boxes were given the editor's look-and-feel in buildCombos. JUCE requires that no
    // component still refers to a look-and-feel when that object is deleted, so the widgets let go
    // of it here.
    kvReleaseLookAndFeels (comboBoxes, knobs, valueBoxes);
}

//==============================================================================
void Ov7EditComp::buildMeters()
{
    // Makes one value holder per index, so meterValues can be read by constant. Peak and RMS hold
    // values get the falling-peak kind. Gain and transient values start at 0, levels at -144:
    // gateIn starts at -144, gateGain at 0 with the gain flag set, and transAttack at 0 without
    // it.
    for (int i = 0; i < numMeterValues; ++i)
    {
        const bool peakHold = i == inPeakHoldL || i == inPeakHoldR || i == inRmsHoldL || i == inRmsHoldR
                              || i == outPeakHoldL || i == outPeakHoldR || i == outRmsHoldL || i == outRmsHoldR;
        const bool gain = i == gateGain || i == compGain;
        const float reset = (gain || i == transAttack || i == transSustain) ? 0.0f : noLevel;
        meterValues.add (peakHold ? new KvPeakIndMeterVal (reset, peakFallDbPerSec, false)
                                  : new KvMeterVal (reset, gain));
    }
    // The order here fixes the meter indices: gate in and gain, compressor in and gain, two
    // transient meters, then input left, output left, output right, input right. The bounds and
    // image tables in placeSectionControls follow the same order.
    meters.add (new KvImageMeterBar (inputLevelSpec, meterValues[gateIn], nullptr));
    meters.add (new KvImageMeterBar (gainReductionSpec, meterValues[gateGain], nullptr));
    meters.add (new KvImageMeterBar (inputLevelSpec, meterValues[compIn], nullptr));
    meters.add (new KvImageMeterBar (gainReductionSpec, meterValues[compGain], nullptr));
    meters.add (new KvCenteredMeterBar (meterValues[transAttack]));
    meters.add (new KvCenteredMeterBar (meterValues[transSustain]));
    auto multi = [this] (int peak, int peakHold, int rms, int rmsHold)
    { return new KvMultiMeterBar (meterValues[peak], meterValues[peakHold], meterValues[rms], meterValues[rmsHold]); };
    meters.add (multi (inPeakL, inPeakHoldL, inRmsL, inRmsHoldL));
    meters.add (multi (outPeakL, outPeakHoldL, outRmsL, outRmsHoldL));
    meters.add (multi (outPeakR, outPeakHoldR, outRmsR, outRmsHoldR));
    meters.add (multi (inPeakR, inPeakHoldR, inRmsR, inRmsHoldR));

    // Same order as the readoutMeter table: gate in and gain, compressor in and gain, output left
    // and right. Gain readouts start from 0 dB, the level ones from -144 dB.
    readouts.add (new KvPeakText (noLevel, false, false, false));
    readouts.add (new KvPeakText (0.0f, false, true, false));
    readouts.add (new KvPeakText (noLevel, false, false, false));
    readouts.add (new KvPeakText (0.0f, false, true, false));
    readouts.add (new KvPeakText (noLevel, false, false, false));
    readouts.add (new KvPeakText (noLevel, false, false, false));
    for (int group = 0; group < 3; ++group)
        peakResetAreas.add (new KvPeakResetCtl (&owner, group));

    // One scale each for the first four meters, one for the transient meters, and a last one with
    // larger text that stands between the two output meters.
    scales.add (new AxisView (meterScaleLayout (-72.0f, 0.0f, 7, 2, 14.0f)));
    scales.add (new AxisView (meterScaleLayout (-24.0f, 0.0f, 7, 2, 14.0f)));
    scales.add (new AxisView (meterScaleLayout (-72.0f, 0.0f, 7, 2, 14.0f)));
    scales.add (new AxisView (meterScaleLayout (-24.0f, 0.0f, 7, 2, 14.0f)));
    scales.add (new AxisView (meterScaleLayout (0.0f, 1.0f, 7, 2, 14.0f)));
    scales.add (new AxisView (meterScaleLayout (0.0f, 1.0f, 8, 4, 16.0f)));
}

void Ov7EditComp::buildKnobs()
{
    KvKnobRow rows[numKnobs];
    for (int i = 0; i < numKnobs; ++i)
        rows[i] = { knobTable[i].param, knobTable[i].x, knobTable[i].y, knobSize, knobSize };
    // Creates the knobs and their value boxes in table order, so index i means the same control in
    // knobTable, knobs and valueBoxes from here on.
    addKnobsFromLayout (*this, rows, numKnobs, stripKnob, valueBoxPlacement);
    for (int i = 0; i < numKnobs; ++i)
    {
        auto* knob = knobs[i];
        auto* box = valueBoxes[i];
        knob->KvClickWidget::addListener (this);
        // Each knob was created with the plain strip; those marked bipolar in the table get their
        // own images instead.
        if (knobTable[i].strip == stripKnobBipolar)
        {
            knob->setStripImage (owner.getImageStrip (stripKnobBipolar));
            knob->skipFirstFrame();
        }
        owner.applyKnobDragMode (*knob);
        setKnobHints (i, knobTable[i].hint);
        box->KvClickWidget::addListener (this);
        // Boxes 6 to 9 belong to the three EQ knobs and the match amount, and also report their
        // text editing to the panel. The cast picks the one listener base that this addListener
        // overload expects.
        if (i >= 6 && i <= 9)
            box->addListener (static_cast<KvTextEditor::Listener*> (this));
    }
    applyFontToTextEditors (owner, valueBoxes);

    auto* amount = knobs[9];
    // A double-click, or a single click with Alt held, returns the match amount to 0.5.
    amount->setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
    // The value comes from the strip's match amount. Asynchronous notification puts any listener
    // call off until the message loop runs again, after construction; the text is therefore
    // brought up to date directly on the next line.
    amount->setValue (strip.getEqMatchAmount(), juce::sendNotificationAsync);
    showEqMatchAmount();
}

void Ov7EditComp::setKnobHints (int knob, const juce::String& text)
{
    // Only the knob's hint mentions fine tuning; its value box shows the plain text.
    knobs[knob]->setInfoText (text + fineTuneSuffix);
    valueBoxes[knob]->setInfoText (text);
}

void Ov7EditComp::setButtonHint (int button, const juce::String& text)
{
    buttons[button]->setInfoText (text);
}

void Ov7EditComp::buildCombos()
{
    auto& lf = owner.getWidgetLookAndFeel();
    for (int i = 0; i < numCombos; ++i)
    {
        // The box's index is its row in comboTable. The parameter it is given below is what
        // findComboByParam and comboParamIndex compare later.
        const auto& row = comboTable[i];
        auto* box = comboBoxes.add (new KvImageComboBox());
        box->setName (juce::String::formatted ("combo %d", i));
        box->setStripImage (owner.getImageStrip (stripDropDown));
        box->setEditableText (false);
        box->setJustificationType (juce::Justification::centredLeft);
        box->setTextWhenNothingSelected ({});
        box->setTextWhenNoChoicesAvailable ("(no choices)");
        box->setFont (owner.getWidgetFont());
        box->setColour (juce::ComboBox::textColourId, owner.getWidgetTextColour());
        box->setLookAndFeel (&lf);
        box->setParameter (processor, row.param);
        // The addListener calls are qualified because the box inherits one from each of two bases:
        // the first reports selection changes, the second the widget's own click events.
        box->juce::ComboBox::addListener (this);
        box->KvClickWidget::addListener (this);
        box->setInset();
        box->setComboBounds (row.x, row.y, row.width, row.height);
        box->setInfoText (row.hint);
        addAndMakeVisible (box);
    }
}

void Ov7EditComp::placeSectionControls()
{
    const struct
    {
        KvImageSlider* slider;
        int param, x;
        const char* hint;
    } thresholds[] = { { &gateThreshSlider, 80, 25, "Adjust gate threshold level." },
                       { &compThreshSlider, 95, 145, "Adjust compressor threshold level." } };
    // Both sliders share one size and differ only in column, parameter and hint. They are added
    // hidden, so something else has to show them.
    for (const auto& t : thresholds)
    {
        t.slider->setStripImage (owner.getImageStrip (stripSlider));
        t.slider->setReversed();
        t.slider->addListener (this);
        t.slider->setBounds (t.x, 113, 15, 131);
        t.slider->setParameter (processor, t.param);
        // Reads the parameter attached on the line above, so the two calls have to stay in this
        // order.
        t.slider->refreshFromParameter();
        t.slider->setInfoText (t.hint);
        addChildComponent (*t.slider);
    }

    // Frames the gate and compressor preset boxes: y 256 to 282 around their 257 to 281, and 19
    // pixels to spare on either side. It is added before them, so they lie in front.
    dynColor.setBounds (25, 256, 222, 26);
    addChildComponent (dynColor);
    const struct
    {
        SecPresetText* box;
        juce::Rectangle<int> bounds;
        const char* hint;
    } presetBoxes[] = {
        { gatePresetBox.get(), { 44, 257, 184, 24 }, "Show popup menu of gate presets." },
        { compPresetBox.get(), { 44, 257, 184, 24 }, "Show popup menu of compressor presets." },
        { eqPresetBox.get(), { 613, 422, 184, 24 }, nullptr },
    };
    // The gate and compressor boxes occupy the same place, so both are added hidden; showing both
    // at once would stack them. A null hint leaves the box's info text untouched.
    for (const auto& p : presetBoxes)
    {
        p.box->setFont (owner.getWidgetFont());
        p.box->setColour (juce::Label::textColourId, owner.getWidgetTextColour());
        p.box->setBounds (p.bounds);
        if (p.hint != nullptr)
            p.box->setInfoText (p.hint);
        p.box->KvClickWidget::addListener (this);
        addChildComponent (*p.box);
    }
    // The EQ preset box has a place of its own and can be visible from the start.
    eqPresetBox->setVisible (true);

    const struct
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
        const char* hint;
    } matchControls[] = {
        { eqReference.get(),
          { 602, 487, 191, 26 },
          "Select the reference spectrum from factory or user presets. Click to show menu with various EQ matching "
          "options." },
        { eqNumBands.get(), { 285, 552, 68, 26 }, "Select the number of bands to fit the ideal correction curve." },
        { &learnProgress, { 377, 488, 24, 24 }, nullptr },
    };
    // These controls stay hidden until shown elsewhere. The table holds them as plain components,
    // so the cast finds those that can carry a hint; the progress display has none.
    for (const auto& m : matchControls)
    {
        m.component->setBounds (m.bounds);
        if (auto* info = dynamic_cast<KvSettableInfoClient*> (m.component); info != nullptr && m.hint != nullptr)
            info->setInfoText (m.hint);
        addChildComponent (*m.component);
    }
    routePanel->setBounds (330, 588, 490, 44);
    routePanel->layout (false);
    addAndMakeVisible (*routePanel);

    // Meters, their borders, scales and readouts.
    const juce::Rectangle<int> meterBounds[numMeters] = { { 45, 120, 14, 113 },   { 92, 120, 14, 113 },
                                                          { 165, 120, 14, 113 },  { 212, 120, 14, 113 },
                                                          { 851, 120, 14, 113 },  { 898, 120, 14, 113 },
                                                          { 959, 113, 4, 222 },   { 970, 113, 14, 222 },
                                                          { 1018, 113, 14, 222 }, { 1039, 113, 4, 222 } };
    const char* const imageNames[7] = { meterInImage,     meterOutImage,        meterGreenImage,    meterBlueImage,
                                        meterOrangeImage, meterTransGreenImage, meterTransBlueImage };
    for (int i = 0; i < 7; ++i)
        owner.loadNamedImage (imageNames[i], meterImages[i]);
    // Indexes imageNames by meter: the gate and compressor inputs share image 2, green, while
    // their gain meters take 3, blue, and 4, orange. The outer input bars use 0 and the output
    // bars 1.
    const int imageOfMeter[numMeters] = { 2, 3, 2, 4, 5, 6, 0, 1, 1, 0 };
    for (int i = 0; i < numMeters; ++i)
    {
        meters[i]->setBounds (meterBounds[i]);
        auto image = meterImages[imageOfMeter[i]];
        // Scaling makes a new image, so the loaded one in meterImages keeps its size for other
        // meters. An image that failed to load is passed on as it is, without scaling.
        if (image.isValid())
            image = image.rescaled (meterBounds[i].getWidth(), meterBounds[i].getHeight());
        if (auto* multi = dynamic_cast<KvMultiMeterBar*> (meters[i]))
        {
            multi->loadModeScales();
            multi->setColours (juce::Colour (0xFF5BBB5A), juce::Colour (0xFFF3AF25), juce::Colour (0xFFEE2C24));
            multi->setMarkerColour (juce::Colour (0xFFFFFFFF));
            multi->setAltImage (image);
            if (i == inMeterL || i == outMeterL)
                multi->setMode (1);
            // The four input/output meters are not added yet: their black borders have to go in
            // first.
            continue;
        }
        // This cast is unchecked, so a meter that is not a KvMultiMeterBar has to derive from
        // KvImageMeterBar, the centred transient meters included.
        static_cast<KvImageMeterBar*> (meters[i])->setBarImage (image);
        addAndMakeVisible (meters[i]);
    }
    // Each border reaches two pixels beyond its input meter on every side: 957, 111, 8 by 226
    // around 959, 113, 4 by 222.
    inBorderL.setBounds (957, 111, 8, 226);
    inBorderR.setBounds (1037, 111, 8, 226);
    addChildComponent (inBorderL);
    addChildComponent (inBorderR);
    // Added after the borders so that they lie in front; a border fills its whole area with black
    // and would hide a meter behind it.
    for (int i : { (int) inMeterL, (int) outMeterL, (int) outMeterR, (int) inMeterR })
        addAndMakeVisible (meters[i]);

    const int readoutMeter[numPeakReadouts] = { gateInMeter,   gateGainMeter, compInMeter,
                                                compGainMeter, outMeterL,     outMeterR };
    const auto readoutFont = juce::Font (owner.getTextTypeface()).withHeight (14.0f);
    for (int i = 0; i < numPeakReadouts; ++i)
    {
        // Each readout sits just above its meter. The gate input meter at 45, 120 gives a readout
        // at 35, 91 that is 24 high, so it ends at 115, five pixels above the bar.
        const auto m = meterBounds[readoutMeter[i]];
        readouts[i]->setBounds (m.getX() - 10, m.getY() - 29, 32, 24);
        readouts[i]->setFont (readoutFont);
        readouts[i]->setJustificationType (juce::Justification::centred);
        // Long numbers are squeezed to as little as 60% of their width before the text is cut off.
        readouts[i]->setMinimumHorizontalScale (0.6f);
        addAndMakeVisible (readouts[i]);
    }
    limiterReadout.setBounds (953, 533, 99, 24);
    limiterReadout.setFont (readoutFont.withHeight (16.0f));
    limiterReadout.setJustificationType (juce::Justification (36));
    limiterReadout.setOverColour (juce::Colour (0xFFFF0000));
    addAndMakeVisible (limiterReadout);
    const int pairs[3][2] = { { gateInReadout, gateGainReadout },
                              { compInReadout, compGainReadout },
                              { outReadoutL, outReadoutR } };
    for (int group = 0; group < 3; ++group)
    {
        // The area is derived from its two readouts, so they must have their bounds already. Being
        // added later, it lies in front of them and takes the clicks.
        setBoundsBetween (*peakResetAreas[group], *readouts[pairs[group][0]], *readouts[pairs[group][1]]);
        peakResetAreas[group]->setInfoText ("Click to reset the peak readouts. Shift-click resets all of them.");
        addAndMakeVisible (peakResetAreas[group]);
    }

    const juce::Rectangle<int> scaleBounds[numScales] = { { 61, 110, 29, 133 },  { 108, 110, 29, 133 },
                                                          { 181, 110, 29, 133 }, { 228, 110, 29, 133 },
                                                          { 867, 110, 29, 133 }, { 986, 104, 30, 240 } };
    for (int i = 0; i < numScales; ++i)
    {
        scales[i]->setBounds (scaleBounds[i]);
        // Lines the ticks up with the bars. A scale at y 110 with an offset of 10 starts at 120
        // and runs 113 pixels to 233, exactly the meter's extent. The tall scale runs from 114 to
        // 334, one pixel inside the 113 to 335 of its meters.
        scales[i]->setPlotSpan (10, i == ioScale ? 220 : 113);
        scales[i]->setFont (juce::Font (owner.getTextTypeface()).withHeight (i == ioScale ? 16.0f : 14.0f));
        addAndMakeVisible (scales[i]);
    }
}

void Ov7EditComp::buildEqViews()
{
    // One setup serves all three views and is altered between constructions. Whatever is not set
    // again carries over, such as the fetchers, handle size and hit tolerance.
    EqViewSetup setup;
    setup.editor = this;
    setup.preFetcher = &preFetcher;
    setup.postFetcher = &postFetcher;
    setup.handleSize = 18;
    setup.curveHitTolerance = 12;

    // The type numbers 1, 2 and 3 have to agree with getEqView and getEqViewType, which use them
    // to find the view again.
    setup.type = 1;
    setup.numBands = Ov7Params::numEqBands;
    setup.numCreatableBands = 10;
    setup.bands = &eqBands;
    setup.singleCurve = false;
    eqView = std::make_unique<EqMatchView> (&owner, setup);
    eqView->setName ("eqView");

    // Each side-chain view has a single band drawn as a single curve, with its own band source.
    setup.numBands = 1;
    setup.numCreatableBands = 1;
    setup.singleCurve = true;
    setup.type = 2;
    setup.bands = &gateScBand;
    gateScView = std::make_unique<EqView> (&owner, setup);
    gateScView->setName ("gateScView");
    setup.type = 3;
    setup.bands = &compScBand;
    compScView = std::make_unique<EqView> (&owner, setup);
    compScView->setName ("compScView");

    // Selects the first enabled band: with bands 0 and 1 off and 2 on, the result is 2. With none
    // enabled it stays -1, and that is passed on as "no band".
    int first = -1;
    for (int b = 0; b < Ov7Params::numEqBands && first < 0; ++b)
        if (eqBands.getEnable (b) != 0)
            first = b;
    eqView->getBandView().setCurBand (first, true);
    configureEqSection (1, first);
}

//==============================================================================
KvOv7C* Ov7EditComp::getContainer() const
{
    // Null when the effect is of another type, so callers have to test the result.
    return dynamic_cast<KvOv7C*> (strip.getEffect());
}

juce::Component* Ov7EditComp::getDisplayView (int display) const
{
    // The views stay owned by the panel; an unknown display number gives null.
    switch (display)
    {
        case gateDynDisplay:
            return gateDynView.get();
        case gateScDisplay:
            return gateScView.get();
        case eqDisplay:
            return eqView.get();
        case compDynDisplay:
            return compDynView.get();
        case compScDisplay:
            return compScView.get();
        case transientDisplay:
            return transView.get();
        default:
            return nullptr;
    }
}

EqView* Ov7EditComp::getEqView (int type) const
{
    // Type 0, which getEqViewType returns when no EQ display is remembered, gives null here.
    switch (type)
    {
        case 1:
            return eqView.get();
        case 2:
            return gateScView.get();
        case 3:
            return compScView.get();
        default:
            return nullptr;
    }
}

int Ov7EditComp::getEqViewType() const
{
    // Uses the remembered EQ display and not the one on show, so the band controls keep their
    // target while a dynamics or transient display is open.
    switch (strip.getLastEqDispTab())
    {
        case compScDisplay:
            return 3;
        case gateScDisplay:
            return 2;
        case eqDisplay:
            return 1;
        default:
            return 0;
    }
}

int Ov7EditComp::getCurrentBand() const
{
    // A result of -1 means there is no view for the remembered display or, as at start-up with
    // every band off, no current band. Test for it before using the result as an index.
    auto* view = getEqView (getEqViewType());
    return view != nullptr ? view->getBandView().getCurBand() : -1;
}

int Ov7EditComp::knobIndexOf (const juce::Slider* slider) const
{
    // Compares addresses, so a slider that is not one of the knobs, or null, gives -1.
    for (int i = 0; i < knobs.size(); ++i)
        if (knobs[i] == slider)
            return i;
    return -1;
}

bool Ov7EditComp::isEqKnob (const juce::Slider* slider) const
{
    const int i = knobIndexOf (slider);
    // Knob 9, the match amount, is left out on purpose of the range, and the -1 of an unknown
    // slider falls outside it too.
    return i >= 6 && i <= 8;
}

int Ov7EditComp::comboParamIndex (const juce::Component* widget) const
{
    // The cast lets callers pass whatever component an event came from: a null pointer or another
    // kind of widget gives -1.
    auto* box = dynamic_cast<const KvComboBox*> (widget);
    return box != nullptr ? box->getParamIndex() : -1;
}

int Ov7EditComp::sliderParamIndex (const juce::Component* widget) const
{
    // Works like comboParamIndex, for sliders and knobs.
    auto* slider = dynamic_cast<const KvSlider*> (widget);
    return slider != nullptr ? slider->getParamIndex() : -1;
}

int Ov7EditComp::findComboByParam (int param) const
{
    // Compares the parameter each box holds at the time of the call, not the one in comboTable.
    // The first match wins, and -1 means that no box shows the parameter.
    for (int i = 0; i < comboBoxes.size(); ++i)
        if (comboBoxes[i]->getParamIndex() == param)
            return i;
    return -1;
}

int Ov7EditComp::findKnobByParam (int param) const
{
    // Also goes by the parameter currently attached. Since -1 is a possible result, it must be
    // tested before it is used to index knobs or valueBoxes.
    for (int i = 0; i < knobs.size(); ++i)
        if (knobs[i]->getParamIndex() == param)
            return i;
    return -1;
}

void Ov7EditComp::placeFromRow (juce::Component& c, const int* row)
{
    // The row needs at least five entries: x, y, width and height are read from 1 to 4, and entry
    // 0 is not used here.
    c.setBounds (row[1], row[2], row[3], row[4]);
}
