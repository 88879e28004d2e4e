#include "TpEditor.h"

#include "KvFonts.h"
#include "KvParameter.h"
#include "TpProcessor.h"
#include "TpfxC.h"

const KvImageTableRow tpImageTable[tpNumStrips] = {
    { "knob_2col.png", 2, 128, 2 },      { "bypass_button.png", 1, 8, 2 },  { "drop_down_button.png", 1, 4, 2 },
    { "power_button.png", 1, 8, 2 },     { "KvTest_logo.png", 1, 4, 2 },    { "undo_button.png", 1, 8, 2 },
    { "redo_button.png", 1, 8, 2 },      { "arrow_left.png", 1, 4, 2 },     { "arrow_right.png", 1, 4, 2 },
    { "a_b_button.png", 1, 8, 2 },       { "copy_bank_button.png", 1, 8, 2 }, { "setting_button.png", 1, 8, 2 },
    { "logo.png", 1, 1, 2 },             { "band_handle.png", 1, 3, 2 },    { "meter_bar.png", 1, 1, 2 },
    { "meter_back.png", 1, 1, 2 },
};

const KvKnobRow tpKnobTable[3] = {
    { TpfxC::outGainIndex, 100, 90, 48, 48 },
    { TpfxC::toneFreqIndex, 220, 90, 48, 48 },
    { TpfxC::keyMixIndex, 340, 90, 48, 48 },
};

const KvValueBoxPlacement tpValueBoxPlacement { -16, 52, 80, 24 };

const KvButtonRow tpButtonTable[1] = {
    { tpBypassStrip, TpfxC::bypassIndex, true, 460, 84, 60, 26, 0 },
};

//==============================================================================
TpMainPanel::TpMainPanel (KvEditor* e, KvProcessor* p) : KvLayoutPanel (e, p)
{
    setInterceptsMouseClicks (false, true);
    addKnobsFromLayout (*this, tpKnobTable, 3, tpKnobStrip, tpValueBoxPlacement);
    addButtonsFromLayout (*this, tpButtonTable, 1);

    modeBox.setLookAndFeel (&editor->getWidgetLookAndFeel());
    modeBox.setStripImage (editor->getImageStrip (tpDropDownStrip));
    modeBox.setFont (editor->getWidgetFont());
    modeBox.setParameter (processor, TpfxC::modeIndex);
    modeBox.setComboBounds (560, 122, 120, 24);
    modeBox.addListener (this);
    addAndMakeVisible (modeBox);

    lookAheadCtl.arrowStrip = editor->getImageStrip (tpDropDownStrip);
    lookAheadCtl.KvParamWidget::setParameter (processor, TpfxC::lookAheadIndex);
    lookAheadCtl.enableAllValues();
    lookAheadCtl.setFont (editor->getWidgetFont());
    lookAheadCtl.setColour (juce::Label::textColourId, editor->getWidgetTextColour());
    lookAheadCtl.setBounds (560, 152, 120, 24);
    lookAheadCtl.updateText();
    addAndMakeVisible (lookAheadCtl);

    for (auto* box : valueBoxes)
        box->setFont (editor->getWidgetFont().withHeight (15.0f));
    for (int i = 0; i < processor->getNumPresetParams(); ++i)
        parameterChanged (i);
}

TpMainPanel::~TpMainPanel()
{
    modeBox.setLookAndFeel (nullptr);
    for (auto* knob : knobs)
        knob->setLookAndFeel (nullptr);
    for (auto* box : valueBoxes)
        box->setLookAndFeel (nullptr);
}

void TpMainPanel::sliderDragStarted (juce::Slider* slider)
{
    if (auto* knob = dynamic_cast<KvImageKnob*> (slider))
        if (knob->getParameter() != nullptr)
        {
            processor->addGestureParam (knob->getParamIndex());
            processor->beginGestures();
        }
}

void TpMainPanel::sliderValueChanged (juce::Slider* slider)
{
    if (auto* knob = dynamic_cast<KvImageKnob*> (slider))
        kvWriteParamWithGesture (processor, knob->getParamIndex(), (float) knob->getValue());
}

void TpMainPanel::sliderDragEnded (juce::Slider* slider)
{
    if (processor->isGestureOpen())
        processor->endGestures();
}

void TpMainPanel::buttonClicked (juce::Button* button)
{
    if (auto* b = dynamic_cast<KvImageButton*> (button))
        if (b->getParamIndex() >= 0)
            kvWriteParamWithGesture (processor, b->getParamIndex(), b->getToggleState() ? 1.0f : 0.0f);
}

void TpMainPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &modeBox)
        if (auto* p = dynamic_cast<KvParameter*> (modeBox.getParameter()))
            kvWriteParamWithGesture (processor, TpfxC::modeIndex, p->toNormalized (modeBox.getSelectedValue()));
}

void TpMainPanel::parameterChanged (int index)
{
    auto* p = dynamic_cast<KvParameter*> (processor->getHostParameter (index));
    if (p == nullptr)
        return;
    const juce::String info = p->getName (64) + ": " + p->getTextWithUnit (p->getValue());
    for (int i = 0; i < knobs.size(); ++i)
        if (knobs[i]->getParamIndex() == index)
        {
            knobs[i]->refreshFromParameter();
            knobs[i]->setInfoText (info);
            valueBoxes[i]->setInfoText (info);
            if (! valueBoxes[i]->hasKeyboardFocus (true))
                valueBoxes[i]->refreshFromParameter();
        }
    for (auto* b : buttons)
        if (b->getParamIndex() == index)
        {
            b->setToggleState (p->getValue() >= 0.5f, juce::dontSendNotification);
            b->setInfoText (info);
        }
    if (index == modeBox.getParamIndex())
    {
        modeBox.refreshFromParameter();
        modeBox.setInfoText (info);
    }
    if (index == lookAheadCtl.getParamIndex())
        lookAheadCtl.updateText();
}

//==============================================================================
TpEditor::TpEditor (TpProcessor& p)
    : KvEditor (p), font (kvTextFont (18.0f)), background (this), panel ((loadImageStrips (tpImageTable, tpNumStrips), this), &p),
      infoBar (this, juce::Colour (0xFFD3D3D3))
{
    juce::Image image;
    if (loadNamedImage ("background.png", image))
        background.setImage (image);
    addAndMakeVisible (background);
    addAndMakeVisible (panel);
    infoBar.setFont (font.withHeight (16.0f));
    infoBar.setJustificationType (juce::Justification::centredLeft);
    infoBar.setMinimumHorizontalScale (0.8f);
    addAndMakeVisible (infoBar);
    for (int i = 0; i < p.getNumPresetParams(); ++i)
        cachedValues.add (p.getParamNormalized (i));
    setUnscaledSize (width, height);
    setGlobalScaleFactor (p.getInterfaceScale());
    addListener (this);
    startTimer (p.getMeterUpdateMsec());
}

TpEditor::~TpEditor()
{
    stopTimer();
    removeListener (this);
}

void TpEditor::resized()
{
    background.setBounds (getLocalBounds());
    panel.setBounds (getLocalBounds());
    infoBar.setBounds (16, 446, 688, 20);
}

void TpEditor::editorSettingChanged (juce::String key)
{
    if (key == "KnobDragMode")
        for (auto* knob : panel.knobs)
            applyKnobDragMode (*knob);
    else if (key == "MeterUpdateMsec")
        startTimer (processor->getMeterUpdateMsec());
    else if (key == "PresetLoad")
        pollParameters();
}

void TpEditor::pollParameters()
{
    for (int i = 0; i < cachedValues.size(); ++i)
    {
        const float v = processor->getParamNormalized (i);
        if (v != cachedValues[i])
        {
            cachedValues.set (i, v);
            panel.parameterChanged (i);
        }
    }
}
