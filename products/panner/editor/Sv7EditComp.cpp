/*
 * Carries clicks and drags to the processor and brings the results back to the widgets by a
 * separate path. A mode button writes a view setting inside an undoable edit and sends a key;
 * editorSettingChanged then reads the processor again and sets toggle states and visibility. The
 * switches and the format box write a parameter and call the window's parameterChanged, which
 * leads back to the one here. The timer picks up what arrives without such a message: meter levels
 * and an exchanged HRTF path. The children must exist before the listener is registered, because
 * the callbacks use them unchecked.
 */
#include "Sv7EditComp.h"

#include "DirectComp.h"
#include "HrtfChooser.h"
#include "MenuBarComp.h"
#include "OutFmtComp.h"
#include "PanView.h"
#include "ReflectionsComp.h"
#include "ReverbComp.h"
#include "RoomView.h"
#include "SeqComp.h"
#include "SpatialComp.h"
#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"
#include "Sv7ParamTable.h"
#include "ViewControls.h"

namespace
{
// A row's position in the table is also its button's index, so buttonClicked can look up the
// parameter of the button it was called for.
struct SwitchRow
{
    // A param of -1 marks a mode button: it has no parameter, and a click does not flip its toggle
    // state, which follows the view setting instead.
    int strip, param;
    int x, y, w, h, placement;
    const char* info;
};
// The order is fixed: rows 0 to 3 are the modes that buttonClicked and editorSettingChanged
// address by number, and the parameter switches follow. The two buttons of a mode pair overlap by
// one pixel: the first spans x 27 to 109, the second starts at 108.
const SwitchRow switchRows[] = {
    { 22, -1, 27, 639, 82, 26, 0, "Show the spatialization interface." },
    { 19, -1, 108, 639, 82, 26, 0, "Show the sequencer interface." },
    { 4, -1, 27, 763, 82, 26, 0, "Use cartesian (x, y, z) coordinates." },
    { 14, -1, 108, 763, 82, 26, 0, "Use polar (azim, elev, dist) coordinates." },
    { Sv7Layout::stripToggle, Sv7Params::seqEnable, 389, 640, 78, 14, 2,
      "Enable/disable the position sequencer, i.e. start/stop playback." },
    { Sv7Layout::stripToggle, Sv7Params::dopplerEnable, 389, 676, 64, 14, 2,
      "Enable/disable the Doppler motion effect. Best to leave enabled unless you want zero latency. When disabled, "
      "direct sound has no delay, but virtual reflection positions are calculated assuming source is fixed at "
      "origin." },
    { Sv7Layout::stripToggle, Sv7Params::nhmEnable, 389, 713, 108, 14, 2,
      "Enable/disable the Near Head Model. This enables extra head shadowing for sources very close to head." },
};
// Row numbers in switchRows. seqEnableButton is also the boundary in buttonClicked: from this
// index on a button writes a parameter, below it a button changes a view setting. A new mode row
// must therefore go before it and shift all three.
constexpr int seqEnableButton = 4, dopplerButton = 5, nhmButton = 6;

const char* const gainInfo = "Set the output gain.";

// The menu bar across the top: strip, x, y, width, height per control.
const int menuLayout[MenuBarComp::numControls][5] = {
    { 15, 26, 13, 26, 26 },   // power
    { 11, 58, 4, 150, 44 },   // maker's logo
    { 23, 223, 8, 130, 34 },  // interface size (the product's name)
    { 27, 430, 13, 44, 26 },  // undo
    { 18, 476, 13, 44, 26 },  // redo
    { 1, 540, 13, 18, 26 },   // previous preset
    { 2, 752, 13, 18, 26 },   // next preset
    { -1, 558, 13, 194, 26 }, // preset name
    { 3, 800, 13, 36, 26 },   // A/B
    { 5, 838, 13, 44, 26 },   // copy to the other buffer
    { 20, 1018, 13, 50, 26 }, // tools
};
// Runs parallel to menuLayout, one text per control in the same order. The array takes its size
// from numControls, so a forgotten entry would compile and leave a null pointer at the end; a
// control without a tooltip needs an empty string, as the second one has.
const char* const menuTooltips[MenuBarComp::numControls] = {
    "Enables/bypasses the plug-in.",
    "",
    "Click to alternate between last two interface sizes.",
    "Undo the last edit in the current A/B buffer.",
    "Redo the last undo in the current A/B buffer.",
    "Select the previous preset.",
    "Select the next preset.",
    "Click to show menu with preset options.",
    "Alternate between A/B buffers.",
    "Switch to the other A/B buffer while copying settings.",
    "Show the Tools/Settings menu: interface size, About and the other settings.",
};

// Takes the address of the scale table defined further down; the 9 is its number of rows and must
// change together with it.
const KvMeterScaleSpec meterSpec { false, false, &Sv7EditComp::meterScale[0][0], 9, true, 2, 2 };

/** One undoable edit around a view change. */
struct ViewEdit
{
    // The edit interface may be null, in which case the view change still happens, only without an
    // undo step. The pointer is kept so that begin and end reach the same object.
    explicit ViewEdit (KvProcessor& p) : edit (p.getParamEditIFace())
    {
        if (edit != nullptr)
            edit->beginEdit (true);
    }
    // Closes the edit when the scope is left, so in setIsPolar and setShowSeq the setting message
    // is sent while the edit is still open.
    ~ViewEdit()
    {
        if (edit != nullptr)
            edit->endEdit();
    }
    ParamEditIFace* edit;
};
} // namespace

// Positions are fractions of the bar's 146 pixels, so the fourth row puts -12 dB at 87 pixels from
// the bottom. The steps are uneven on purpose of reading: 14 pixels cover 3 dB near the top, while
// 42 pixels cover 48 dB between -96 and -48. Both columns must rise from row to row.
const float Sv7EditComp::meterScale[9][2] = {
    { 0.0f, -100.0f },          { 4.0f / 146.0f, -96.0f },  { 46.0f / 146.0f, -48.0f },
    { 87.0f / 146.0f, -12.0f }, { 101.0f / 146.0f, -9.0f }, { 115.0f / 146.0f, -6.0f },
    { 129.0f / 146.0f, -3.0f }, { 143.0f / 146.0f, 0.0f },  { 1.0f, 1.0f },
};

// Runs inside the window's own constructor, so the window must already have its image strips,
// fonts and preset manager, all of which are used here. The order of creation is also the stacking
// order: the view and zoom controls come after the two views because they lie on top of them.
Sv7EditComp::Sv7EditComp (Sv7Editor& e) : editor (e), processor (e.getSv7Processor())
{
    // The meters receive pointers to the level and peak members, which must outlive them;
    // timerCallback writes the members and then refreshes the bars.
    leftMeter = std::make_unique<KvImageMeterBar> (meterSpec, &leftLevel, &leftPeak);
    rightMeter = std::make_unique<KvImageMeterBar> (meterSpec, &rightLevel, &rightPeak);

    addKnob();
    for (const SwitchRow& row : switchRows)
    {
        auto* b = buttons.add (new KvImageButton ({}));
        b->setStripImage (editor.getImageStrip (row.strip));
        b->setBounds (row.x, row.y, row.w, row.h);
        // Parameter switches flip on a click before buttonClicked reads them. Mode buttons keep
        // their old state, so there a set state means that the mode was already active.
        b->setClickingTogglesState (row.param >= 0);
        b->setImageAlignment (row.placement);
        b->KvParamWidget::setParameter (&processor, row.param);
        b->addListener (this);
        b->setInfoText (row.info);
        addAndMakeVisible (b);
    }
    addOutputFormatBox();

    hrtfChooser = std::make_unique<KvHrtfPopupCtl> (editor);
    hrtfChooser->setFont (editor.getWidgetFont());
    hrtfChooser->setColour (juce::Label::textColourId, editor.getWidgetTextColour());
    hrtfChooser->arrowStrip = editor.getImageStrip (Sv7Layout::stripDropDown);
    hrtfChooser->setBorderSize ({ 1, 6, 1, 1 });
    hrtfChooser->setBounds (28, 730, 162, 27);
    hrtfChooser->setInfoText ("Sets the HRIR (head-related impulse response) used for spatialization.");
    addAndMakeVisible (*hrtfChooser);

    panView = std::make_unique<PanView> (editor);
    panView->setName ("panView");
    panView->setBounds (15, 52, 572, 572);
    panView->setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (*panView);

    reflectionsComp = std::make_unique<ReflectionsComp> (editor);
    reflectionsComp->setBounds (588, 205, 506, 228);
    addAndMakeVisible (*reflectionsComp);
    spatialComp = std::make_unique<SpatialComp> (editor);
    spatialComp->setName ("spatComp");
    spatialComp->setBounds (588, 590, 506, 226);
    addAndMakeVisible (*spatialComp);
    reverbComp = std::make_unique<ReverbComp> (editor);
    reverbComp->setBounds (588, 433, 506, 157);
    addAndMakeVisible (*reverbComp);
    directComp = std::make_unique<DirectComp> (editor);
    directComp->setBounds (588, 50, 506, 155);
    addAndMakeVisible (*directComp);

    menuBar = std::make_unique<MenuBarComp> (&editor, menuLayout, &editor.getPresetManager());
    menuBar->setName ("menuBarComp");
    menuBar->setBounds (0, 0, Sv7Layout::width, 50);
    menuBar->setFont (editor.getWidgetFont());
    menuBar->setTooltips (menuTooltips);
    addAndMakeVisible (*menuBar);

    outFmtComp = std::make_unique<OutFmtComp> (editor);
    outFmtComp->setName ("outFmtComponent");
    outFmtComp->setBounds (215, 640, 148, 148);
    outFmtComp->setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (*outFmtComp);

    // Covers exactly the column of the three panels it replaces: their heights 228, 157 and 226
    // add up to 611, from y 205 to 816. It starts hidden, and the "showSeq" message sent by the
    // window decides which side is shown.
    seqComp = std::make_unique<SeqComp> (editor);
    seqComp->setBounds (588, 205, 506, 611);
    addChildComponent (*seqComp);
    // No bounds are set here: resized() copies them from the pan view, so setSize at the end of
    // the constructor must come after both views exist.
    roomView = std::make_unique<RoomView> (editor);
    addChildComponent (*roomView);

    viewControl = std::make_unique<ViewControl> (editor);
    viewControl->setBounds (26, 64, 166, 26);
    addAndMakeVisible (*viewControl);
    zoomControl = std::make_unique<ZoomControl> (editor);
    zoomControl->setBounds (411, 64, 165, 26);
    addAndMakeVisible (*zoomControl);

    panView->setDrawFlags();
    // From here on setting messages arrive, and editorSettingChanged dereferences the panels,
    // views and buttons without a check, so this must not move above their creation.
    editor.addListener (this);
    editor.loadNamedImage ("vu_meter_fill.png", meterImage);
    // The bar draws its picture pixel for pixel: one screen-sized copy.
    const juce::Image bar =
        meterImage.isValid() ? meterImage.rescaled (10, 146, juce::Graphics::highResamplingQuality) : juce::Image();
    for (auto* m : { leftMeter.get(), rightMeter.get() })
    {
        m->setBarImage (bar);
        m->setShowPeak (true);
        // The meters let the mouse through, so a click on them lands on this component and leaves
        // the focus mode like a click on the empty area.
        m->setInterceptsMouseClicks (false, false);
    }
    leftMeter->setBounds (543, 641, 10, 146);
    rightMeter->setBounds (563, 641, 10, 146);
    addAndMakeVisible (*leftMeter);
    addAndMakeVisible (*rightMeter);

    // Remembered so that the first timer tick does not take the path already in use for a change.
    shownHrtfPath = processor.getHrtfPath();
    startTimer (processor.getMeterUpdateMsec());
    setSize (Sv7Layout::width, Sv7Layout::height);
}

void Sv7EditComp::addKnob()
{
    const juce::String name = juce::String::formatted ("knob %d", 0);
    auto* knob = knobs.add (new KvImageKnob (name));
    knob->setRange (0.0, 1.0, 0.0);
    knob->setParameter (&processor, Sv7Params::gain);
    if (auto* strip = editor.getImageStrip (Sv7Layout::stripKnob))
    {
        // Two columns in the strip mean that it carries a second set of frames for the highlighted
        // knob; with a single column the highlight stays off.
        if (strip->columns == 2)
            knob->enableHighlightFrames();
        knob->setStripImage (strip);
    }
    knob->setBounds (461, 749, 45, 45);
    knob->setLookAndFeel (&editor.getWidgetLookAndFeel());
    knob->addListener (this);
    knob->setInfoText (juce::String (gainInfo) + " Hold Shift for fine tune.");
    editor.applyKnobDragMode (*knob);
    addAndMakeVisible (knob);

    auto* box = valueBoxes.add (new KvTextEditor (name, &editor));
    // Placed relative to the knob at 461, 749: the box starts at 389, 764 and ends at x 463, two
    // pixels over the knob's left edge.
    box->setBounds (461 - 72, 749 + 15, 74, 26);
    box->setLookAndFeel (&editor.getWidgetLookAndFeel());
    box->setIndents (4, 0);
    box->setJustification (juce::Justification::centredLeft);
    box->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    box->setColour (juce::TextEditor::textColourId, editor.getWidgetTextColour());
    box->applyColourToAllText (editor.getWidgetTextColour());
    // The box and the knob share one parameter. Neither updates the other directly;
    // parameterChanged refreshes both.
    box->setParameter (&processor, Sv7Params::gain);
    box->setExplicitFocusOrder (1);
    box->setInfoText (gainInfo);
    addAndMakeVisible (box);
    editor.applyTextEditorFont (valueBoxes);
}

void Sv7EditComp::addOutputFormatBox()
{
    auto* box = comboBoxes.add (new KvImageComboBox());
    box->setStripImage (editor.getImageStrip (Sv7Layout::stripDropDown));
    box->setInset();
    box->setComboBounds (28, 686, 161, 25); // grown by the inset to 28, 685, 162, 27
    box->setFont (editor.getWidgetFont());
    box->setColour (juce::ComboBox::textColourId, editor.getWidgetTextColour());
    box->setLookAndFeel (&editor.getWidgetLookAndFeel());
    box->setEditableText (false);
    box->setJustificationType (juce::Justification::centredLeft);
    box->setTextWhenNothingSelected ({});
    box->setTextWhenNoChoicesAvailable ("(no choices)");
    box->setParameter (&processor, Sv7Params::outputConfig);
    box->setInfoText ("Set the output listening format, either headphones or stereo loudspeakers.");
    box->addListener (this);
    addAndMakeVisible (box);
}

Sv7EditComp::~Sv7EditComp()
{
    // The timer and the listener go first, since both callbacks use the children that are deleted
    // next.
    stopTimer();
    editor.removeListener (this);
    leftMeter = nullptr;
    rightMeter = nullptr;
    meterImage = {};
    zoomControl = nullptr;
    viewControl = nullptr;
    hrtfChooser = nullptr;
    menuBar = nullptr;
    outFmtComp = nullptr;
    seqComp = nullptr;
    spatialComp = nullptr;
    reverbComp = nullptr;
    reflectionsComp = nullptr;
    directComp = nullptr;
    panView = nullptr;
    roomView = nullptr;
    // The knobs, boxes and combo boxes draw with a look-and-feel owned by the window, so they are
    // detached from it before they are deleted.
    kvReleaseLookAndFeels (knobs, valueBoxes, comboBoxes);
    valueBoxes.clear();
    knobs.clear();
    comboBoxes.clear();
    buttons.clear();
}

void Sv7EditComp::resized()
{
    // The room view shares the pan view's rectangle, as only one of them is visible at a time. The
    // null checks cover a resize that comes before both have been created.
    if (roomView != nullptr && panView != nullptr)
        roomView->setBounds (panView->getBounds());
}

void Sv7EditComp::mouseDown (const juce::MouseEvent&)
{
    editor.exitFocusMode();
}

//==============================================================================
void Sv7EditComp::buttonClicked (juce::Button* button)
{
    // The cast pointer is only compared, never followed: a button that is not in the list gives -1
    // and is turned away further down.
    const int k = buttons.indexOf (static_cast<KvImageButton*> (button));
    if (k >= seqEnableButton)
    {
        processor.setParamValueNotifyingHost (switchRows[k].param, button->getToggleState() ? 1.0f : 0.0f);
        // The poll's cache learns of the write at once, so a host change back before the next
        // tick still shows.
        editor.parameterChanged (switchRows[k].param);
        return;
    }
    if (k < 0 || button->getToggleState())
        return; // an active mode button does nothing
    if (k == 0)
        setShowSeq (false);
    else if (k == 1)
        setShowSeq (true);
    else if (k == 2)
        setIsPolar (false);
    else if (k == 3)
        setIsPolar (true);
}

void Sv7EditComp::comboBoxChanged (juce::ComboBox* box)
{
    // Only the output format box is handled here; any other box is ignored.
    if (box != comboBoxes[0])
        return;
    Sv7Panel::writeComboBox (processor, box);
    editor.parameterChanged (Sv7Params::outputConfig);
}

void Sv7EditComp::sliderValueChanged (juce::Slider* slider)
{
    Sv7Panel::knobValueChanged (editor, slider);
}

void Sv7EditComp::sliderDragStarted (juce::Slider* slider)
{
    Sv7Panel::knobDragStarted (processor, slider);
}

void Sv7EditComp::sliderDragEnded (juce::Slider*)
{
    // Closes the gesture that sliderDragStarted opened, so the whole drag reaches the host as one
    // gesture.
    processor.endGestures();
}

void Sv7EditComp::setIsPolar (bool polar)
{
    // Named, so that it lives until the end of the function; an unnamed temporary would end the
    // edit before the setting is written.
    const ViewEdit edit (processor);
    processor.setIsPolar (polar);
    editor.sendSettingChanged ("isPolar");
}

void Sv7EditComp::setShowSeq (bool show)
{
    // As in setIsPolar, the scope spans the write and the message. The panels are swapped in
    // editorSettingChanged, not here, so a change from elsewhere takes the same route.
    const ViewEdit edit (processor);
    processor.setShowSeq (show);
    editor.sendSettingChanged ("showSeq");
}

// The views show the sequence while its panel is open or while playback is enabled, so closing the
// panel during playback does not hide it. With playback off no slot stays selected; that is
// dropped without an undo step, as it merely follows from another change. Called for both
// "showSeq" and the enable parameter, because either can alter the result.
void Sv7EditComp::updateSeqDisplay()
{
    const bool seqEnabled = editor.isSeqEnabled();
    if (! seqEnabled)
        editor.setSelectedSlot (-1, false);
    const bool flag = processor.getShowSeq() || seqEnabled;
    panView->setSeqMode (flag);
    roomView->setShowSeq (flag);
}

// Picks the grid values for the zoom step, closer together as the view magnifies: at step 0 the
// metric grid is at 10 and 20, at step 3 (factor 8) at 2, at step 5 at 0.5. Depends on two
// settings, so a change of either unit or zoom must call it. Steps outside 1 to 5 get the widest
// grid.
void Sv7EditComp::updateGridValues()
{
    const int step = processor.getPanZoom();
    const bool metric = processor.getIsMetric();
    juce::Array<float> values;
    switch (step)
    {
        case 1:
            values = metric ? juce::Array<float> { 5.0f, 10.0f } : juce::Array<float> { 25.0f, 50.0f };
            break;
        case 2:
            values = metric ? juce::Array<float> { 5.0f } : juce::Array<float> { 10.0f, 20.0f };
            break;
        case 3:
            values = metric ? juce::Array<float> { 2.0f } : juce::Array<float> { 5.0f, 10.0f };
            break;
        case 4:
            values = metric ? juce::Array<float> { 1.0f } : juce::Array<float> { 5.0f };
            break;
        case 5:
            values = metric ? juce::Array<float> { 0.5f } : juce::Array<float> { 2.5f };
            break;
        default:
            values = metric ? juce::Array<float> { 10.0f, 20.0f } : juce::Array<float> { 50.0f, 100.0f };
            break;
    }
    panView->setMajorInterval (0.0f);
    panView->setGridValues (values);
}

// Reads the state from the processor rather than from the message, which carries only the key.
// Toggle states are set without notification, otherwise buttonClicked would run again and write
// the setting a second time. Unknown keys are ignored.
void Sv7EditComp::editorSettingChanged (juce::String key)
{
    if (key == "isMetric" || key == "panZoom")
        updateGridValues();
    else if (key == "isPolar")
    {
        const bool polar = processor.getIsPolar();
        buttons[2]->setToggleState (! polar, juce::dontSendNotification);
        buttons[3]->setToggleState (polar, juce::dontSendNotification);
    }
    else if (key == "viewTab")
    {
        // Tab 3 is the room view; every other value shows the pan view, so exactly one of the two
        // is visible.
        const bool room = processor.getViewTab() == 3;
        roomView->setVisible (room);
        panView->setVisible (! room);
    }
    else if (key == "showSeq")
    {
        const bool seq = processor.getShowSeq();
        buttons[0]->setToggleState (! seq, juce::dontSendNotification);
        buttons[1]->setToggleState (seq, juce::dontSendNotification);
        reflectionsComp->setVisible (! seq);
        reverbComp->setVisible (! seq);
        spatialComp->setVisible (! seq);
        seqComp->setVisible (seq);
        updateSeqDisplay();
    }
    else if (key == "PresetLoad")
    {
        // Storing the path here keeps the next timer tick from refreshing the chooser once more
        // for the same load.
        shownHrtfPath = processor.getHrtfPath();
        hrtfChooser->refreshFromProcessor();
    }
    else if (key == "KnobDragMode")
        for (auto* k : knobs)
            editor.applyKnobDragMode (*k);
    else if (key == "MeterUpdateMsec")
        startTimer (processor.getMeterUpdateMsec());
}

// The window calls this for its own writes and for changes found by its poll. A hidden view is not
// repainted. After the widgets owned here, every panel gets the index and decides for itself
// whether it shows that parameter.
void Sv7EditComp::parameterChanged (int index)
{
    if (roomView->isVisible() && roomView->isParameterShown (index))
        roomView->repaint();
    if (panView->isVisible() && panView->isParameterShown (index))
        panView->repaint();
    if (index == Sv7Params::outputConfig)
    {
        comboBoxes[0]->refreshFromParameter();
        outFmtComp->setFormat ((int) processor.getParamValue (index));
    }
    else if (index == Sv7Params::gain)
    {
        knobs[0]->refreshFromParameter();
        valueBoxes[0]->refreshFromParameter();
    }
    else if (index == Sv7Params::dopplerEnable || index == Sv7Params::nhmEnable || index == Sv7Params::seqEnable)
    {
        const int b = index == Sv7Params::dopplerEnable ? dopplerButton
                      : index == Sv7Params::nhmEnable   ? nhmButton
                                                        : seqEnableButton;
        // Set without notification: the value comes from the processor and must not be written
        // back to it.
        buttons[b]->setToggleState (processor.getParamValue (index) != 0.0f, juce::dontSendNotification);
        if (index == Sv7Params::seqEnable)
            updateSeqDisplay();
    }
    directComp->parameterChanged (index);
    reverbComp->parameterChanged (index);
    reflectionsComp->parameterChanged (index);
    spatialComp->parameterChanged (index);
    seqComp->parameterChanged (index);
}

void Sv7EditComp::timerCallback()
{
    // Without a container, or when it has no new levels, the meters still get a call with fresh
    // false, so they are updated on each tick either way.
    float left = -144.0f, right = -144.0f;
    bool fresh = false;
    if (KvDPanC* c = processor.getContainer())
        fresh = c->getMeterLevels (left, right);
    leftLevel.setValue (left, fresh);
    leftPeak.setValue (left, fresh);
    rightLevel.setValue (right, fresh);
    rightPeak.setValue (right, fresh);
    leftMeter->refresh();
    rightMeter->refresh();

    directComp->refreshPresetName();
    reflectionsComp->refreshPresetName();
    reverbComp->refreshPresetName();
    seqComp->refreshPresetName();
    // An undo, a redo or an A/B switch may bring back another HRTF set.
    const auto path = processor.getHrtfPath();
    // Compares the pointers, not the texts: a new string object counts as a change even with equal
    // contents. Holding the old one keeps its address from being reused, so a different path
    // cannot pass for the same.
    if (path != shownHrtfPath)
    {
        shownHrtfPath = path;
        hrtfChooser->refreshFromProcessor();
    }
}
