#include "Sv7EditComp.h"

#include "DirectComp.h"
#include "HrtfChooser.h"
#include "PanView.h"
#include "RoomView.h"
#include "SpatialComp.h"
#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"
#include "Sv7ParamTable.h"
#include "ViewControls.h"

namespace
{
struct ModeRow
{
    int strip;
    int x, y, w, h;
    const char* info;
};
const ModeRow modeRows[] = {
    { 22, 27, 639, 82, 26, "Show the spatialization interface." },
    { 19, 108, 639, 82, 26, "Show the sequencer interface." },
    { 4, 27, 763, 82, 26, "Use cartesian (x, y, z) coordinates." },
    { 14, 108, 763, 82, 26, "Use polar (azim, elev, dist) coordinates." },
};

/** One undoable edit around a view change. */
struct ViewEdit
{
    explicit ViewEdit (KvProcessor& p) : edit (p.getParamEditIFace())
    {
        if (edit != nullptr)
            edit->beginEdit (true);
    }
    ~ViewEdit()
    {
        if (edit != nullptr)
            edit->endEdit();
    }
    ParamEditIFace* edit;
};
} // namespace

Sv7EditComp::Sv7EditComp (Sv7Editor& e) : editor (e), processor (e.getSv7Processor())
{
    // Second stage: the gain knob and its value box (parameter 39), the output-format box
    // (parameter 38) and the meter values and bars.

    for (const ModeRow& row : modeRows)
    {
        auto* b = buttons.add (new KvImageButton ({}));
        b->setStripImage (editor.getImageStrip (row.strip));
        b->setBounds (row.x, row.y, row.w, row.h);
        b->setClickingTogglesState (false);
        b->addListener (this);
        b->setInfoText (row.info);
        addAndMakeVisible (b);
    }
    // Second stage: the Seq Enable, Doppler Enable and NHM Enable switches (rows 4 to 6).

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

    // Second stage: the reflections panel (588, 205, 506, 228).
    spatialComp = std::make_unique<SpatialComp> (editor);
    spatialComp->setName ("spatComp");
    spatialComp->setBounds (588, 590, 506, 226);
    addAndMakeVisible (*spatialComp);
    // Second stage: the reverb panel (588, 433, 506, 157).
    directComp = std::make_unique<DirectComp> (editor);
    directComp->setBounds (588, 50, 506, 155);
    addAndMakeVisible (*directComp);

    // Second stage: the menu bar (0, 0, 1094, 50), the output-format picture (215, 640, 148,
    // 148) and the sequencer panel (588, 205, 506, 611, shown while "showSeq" is on).
    roomView = std::make_unique<RoomView> (editor);
    addChildComponent (*roomView);

    viewControl = std::make_unique<ViewControl> (editor);
    viewControl->setBounds (26, 64, 166, 26);
    addAndMakeVisible (*viewControl);
    zoomControl = std::make_unique<ZoomControl> (editor);
    zoomControl->setBounds (411, 64, 165, 26);
    addAndMakeVisible (*zoomControl);

    panView->setDrawFlags();
    editor.addListener (this);
    // Second stage: the output meters (543, 641, 10, 146 and 563, 641, 10, 146).

    shownHrtfPath = processor.getHrtfPath();
    startTimer (processor.getMeterUpdateMsec());
    setSize (Sv7Layout::width, Sv7Layout::height);
}

Sv7EditComp::~Sv7EditComp()
{
    stopTimer();
    editor.removeListener (this);
    zoomControl = nullptr;
    viewControl = nullptr;
    hrtfChooser = nullptr;
    spatialComp = nullptr;
    directComp = nullptr;
    panView = nullptr;
    roomView = nullptr;
    buttons.clear();
}

void Sv7EditComp::resized()
{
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
    const int k = buttons.indexOf (static_cast<KvImageButton*> (button));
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

void Sv7EditComp::setIsPolar (bool polar)
{
    const ViewEdit edit (processor);
    processor.setIsPolar (polar);
    editor.sendSettingChanged ("isPolar");
}

void Sv7EditComp::setShowSeq (bool show)
{
    const ViewEdit edit (processor);
    processor.setShowSeq (show);
    editor.sendSettingChanged ("showSeq");
}

void Sv7EditComp::updateSeqDisplay()
{
    const bool seqEnabled = editor.isSeqEnabled();
    if (! seqEnabled)
        editor.setSelectedSlot (-1, false);
    const bool flag = processor.getShowSeq() || seqEnabled;
    panView->setSeqMode (flag);
    roomView->setShowSeq (flag);
}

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
        const bool room = processor.getViewTab() == 3;
        roomView->setVisible (room);
        panView->setVisible (! room);
    }
    else if (key == "showSeq")
    {
        const bool seq = processor.getShowSeq();
        buttons[0]->setToggleState (! seq, juce::dontSendNotification);
        buttons[1]->setToggleState (seq, juce::dontSendNotification);
        spatialComp->setVisible (! seq);
        // Second stage: the reflections and reverb panels follow the spatialization panel,
        // the sequencer panel the other way.
        updateSeqDisplay();
    }
    else if (key == "PresetLoad")
    {
        shownHrtfPath = processor.getHrtfPath();
        hrtfChooser->refreshFromProcessor();
    }
}

void Sv7EditComp::parameterChanged (int index)
{
    if (roomView->isVisible() && roomView->isParameterShown (index))
        roomView->repaint();
    if (panView->isVisible() && panView->isParameterShown (index))
        panView->repaint();
    if (index == Sv7Params::seqEnable)
        updateSeqDisplay();
    directComp->parameterChanged (index);
    // Second stage: the reverb and reflections panels.
    spatialComp->parameterChanged (index);
    // Second stage: the sequencer panel.
}

void Sv7EditComp::timerCallback()
{
    // Second stage: the output meters.
    directComp->refreshPresetName();
    // An undo, a redo or an A/B switch may bring back another HRTF set.
    const auto path = processor.getHrtfPath();
    if (path != shownHrtfPath)
    {
        shownHrtfPath = path;
        hrtfChooser->refreshFromProcessor();
    }
}
