/*
 * Builds and runs the test product's editor window. The tables place the artwork, knobs, button
 * and menu controls; the initialiser list's comma expressions load the image strips before the
 * panel is built and add the preset list before the menu bar is. User edits go from a widget
 * through the panel or the EQ section to the processor, with the host notified. Values come back
 * the other way through pollParameters, which compares the processor with cachedValues and
 * refreshes whatever differs. Meters and analysers live in the effect's graph, which may be absent
 * and is reached here under the effect's lock.
 */
#include "TpEditor.h"

#include "BiquadDesign.h"
#include "KvFonts.h"
#include "KvParameter.h"
#include "KvTimedCritSec.h"
#include "TpFx.h"
#include "TpProcessor.h"
#include "TpfxC.h"

// The array is sized by tpNumStrips: a surplus row fails to compile, but a missing one leaves an
// empty row at the end without any error.
const KvImageTableRow tpImageTable[tpNumStrips] = {
    { "knob_2col.png", 2, 128, 2 },      { "bypass_button.png", 1, 8, 2 },  { "drop_down_button.png", 1, 4, 2 },
    { "power_button.png", 1, 8, 2 },     { "KvTest_logo.png", 1, 4, 2 },    { "undo_button.png", 1, 8, 2 },
    { "redo_button.png", 1, 8, 2 },      { "arrow_left.png", 1, 4, 2 },     { "arrow_right.png", 1, 4, 2 },
    { "a_b_button.png", 1, 8, 2 },       { "copy_bank_button.png", 1, 8, 2 }, { "setting_button.png", 1, 8, 2 },
    { "logo.png", 1, 1, 2 },             { "band_handle.png", 1, 3, 2 },    { "meter_bar.png", 1, 1, 2 },
    { "meter_back.png", 1, 1, 2 },
};

// The row count is given again as a plain 3 where the panel's constructor passes this table, so a
// new row needs both numbers changed.
const KvKnobRow tpKnobTable[3] = {
    { TpfxC::outGainIndex, 100, 90, 48, 48 },
    { TpfxC::toneFreqIndex, 220, 90, 48, 48 },
    { TpfxC::keyMixIndex, 340, 90, 48, 48 },
};

// Centres an 80 wide box under a 48 wide knob: for the knob at x 100 the box runs from 84 to 164,
// with its middle at 124, the same as 100 + 24. Its top at 52 leaves 4 below the knob.
const KvValueBoxPlacement tpValueBoxPlacement { -16, 52, 80, 24 };

const KvButtonRow tpButtonTable[1] = {
    { tpBypassStrip, TpfxC::bypassIndex, true, 460, 84, 60, 26, 0 },
};

// One row per MenuBarComp control, in that class's order. The row with -1 has no image strip; it
// fills the gap between the arrows, from 402 to 546, where the left arrow ends at 400 and the
// right one starts at 548.
const int tpMenuLayout[MenuBarComp::numControls][5] = {
    { tpPowerStrip, 12, 12, 26, 26 },       { tpMakerLogoStrip, 44, 5, 120, 40 }, { tpLogoSizeStrip, 168, 8, 110, 34 },
    { tpUndoStrip, 284, 12, 44, 26 },       { tpRedoStrip, 330, 12, 44, 26 },     { tpArrowLeftStrip, 382, 12, 18, 26 },
    { tpArrowRightStrip, 548, 12, 18, 26 }, { -1, 402, 12, 144, 26 },             { tpABStrip, 574, 12, 36, 26 },
    { tpCopyStrip, 612, 12, 44, 26 },       { tpToolsStrip, 662, 12, 50, 26 },
};

//==============================================================================
TpMainPanel::TpMainPanel (KvEditor* e, KvProcessor* p) : KvLayoutPanel (e, p)
{
    // The panel covers the whole window, so its empty areas must let the mouse through while its
    // child widgets still receive it.
    setInterceptsMouseClicks (false, true);
    addKnobsFromLayout (*this, tpKnobTable, 3, tpKnobStrip, tpValueBoxPlacement);
    addButtonsFromLayout (*this, tpButtonTable, 1);

    modeBox.setLookAndFeel (&editor->getWidgetLookAndFeel());
    modeBox.setStripImage (editor->getImageStrip (tpDropDownStrip));
    modeBox.setFont (editor->getWidgetFont());
    modeBox.setParameter (processor, TpfxC::modeIndex);
    modeBox.setComboBounds (560, 122, 120, 24);
    // Added after the box has been given its parameter, so that this setup cannot arrive in
    // comboBoxChanged and be written as a user's edit.
    modeBox.addListener (this);
    addAndMakeVisible (modeBox);

    lookAheadCtl.arrowStrip = editor->getImageStrip (tpDropDownStrip);
    // The qualified name picks KvParamWidget's own version, whatever the control's class declares
    // under the same name.
    lookAheadCtl.KvParamWidget::setParameter (processor, TpfxC::lookAheadIndex);
    lookAheadCtl.enableAllValues();
    lookAheadCtl.setFont (editor->getWidgetFont());
    lookAheadCtl.setColour (juce::Label::textColourId, editor->getWidgetTextColour());
    lookAheadCtl.setBounds (560, 152, 120, 24);
    lookAheadCtl.updateText();
    addAndMakeVisible (lookAheadCtl);

    for (auto* box : valueBoxes)
        box->setFont (editor->getWidgetFont().withHeight (15.0f));
    // Fills in the first values and info texts. pollParameters reports differences alone, so
    // without this pass a parameter that never moves would keep its info text unset.
    for (int i = 0; i < processor->getNumPresetParams(); ++i)
        parameterChanged (i);
}

TpMainPanel::~TpMainPanel()
{
    // Detached while the box still exists: the look-and-feel belongs to the editor, and JUCE
    // expects no component to be using one when it is destroyed.
    modeBox.setLookAndFeel (nullptr);
    kvReleaseLookAndFeels (knobs, valueBoxes);
}

void TpMainPanel::sliderDragStarted (juce::Slider* slider)
{
    if (auto* knob = dynamic_cast<KvImageKnob*> (slider))
        if (knob->getParameter() != nullptr)
        {
            // beginGestures takes no argument, so the parameter has to be registered before it.
            // The gesture then stays open until sliderDragEnded, and the drag's writes fall inside
            // it.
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
    // A knob without a parameter opens no gesture in sliderDragStarted, so its drag may end with
    // nothing to close.
    if (processor->isGestureOpen())
        processor->endGestures();
}

void TpMainPanel::buttonClicked (juce::Button* button)
{
    // Buttons with a negative index have no parameter and are ignored. The written 1 or 0 matches
    // the 0.5 threshold with which parameterChanged reads it back.
    if (auto* b = dynamic_cast<KvImageButton*> (button))
        if (b->getParamIndex() >= 0)
            kvWriteParamWithGesture (processor, b->getParamIndex(), b->getToggleState() ? 1.0f : 0.0f);
}

void TpMainPanel::comboBoxChanged (juce::ComboBox* box)
{
    // The box holds a plain value while the write takes a normalised one, so the parameter does
    // the conversion; without a KvParameter nothing is written.
    if (box == &modeBox)
        if (auto* p = dynamic_cast<KvParameter*> (modeBox.getParameter()))
            kvWriteParamWithGesture (processor, TpfxC::modeIndex, p->toNormalized (modeBox.getSelectedValue()));
}

void TpMainPanel::parameterChanged (int index)
{
    // Brings every widget bound to this index up to date from the processor. An index that has no
    // KvParameter is skipped.
    auto* p = dynamic_cast<KvParameter*> (processor->getHostParameter (index));
    if (p == nullptr)
        return;
    const juce::String info = p->getName (64) + ": " + p->getTextWithUnit (p->getValue());
    for (int i = 0; i < knobs.size(); ++i)
        if (knobs[i]->getParamIndex() == index)
        {
            // A knob and its value box are paired by position, so both arrays must be filled in
            // step.
            knobs[i]->refreshFromParameter();
            knobs[i]->setInfoText (info);
            valueBoxes[i]->setInfoText (info);
            valueBoxes[i]->refreshFromParameter();
        }
    for (auto* b : buttons)
        if (b->getParamIndex() == index)
        {
            // Sent without notification, so that a change coming from the host is not taken for a
            // click and written back.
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
TpEqSection::TpEqSection (KvEditor& e, TpProcessor& p) : editor (e), processor (p)
{
    enableAnalysers (true);
}

TpEqSection::~TpEqSection()
{
    // The processor outlives its editor, so the analysers are switched off here rather than left
    // working with no view to show them.
    enableAnalysers (false);
}

void TpEqSection::enableAnalysers (bool on)
{
    auto* c = static_cast<TpfxC*> (processor.getEffect());
    if (c == nullptr)
        return;
    // The settings are fetched before the lock is taken, which keeps the time it is held short.
    SpectParams params;
    processor.getSpectParams (params);
    KvTimedLock hold (c->getLock());
    if (TpFx* graph = c->getGraph())
        for (Spect* s : { &graph->preSpect, &graph->postSpect })
        {
            // Settings go in before the analyser is enabled, so it starts with the current ones.
            // Switching off leaves them as they are, and the SpectEnable preference can keep an
            // analyser off even when on is true.
            if (on)
                s->setParams (params);
            s->setEnable (on && getSpectEnable());
        }
}

bool TpEqSection::Fetcher::fetch (SpectKey key, float* const* dst)
{
    // Returns false when there is no effect, no graph or no spectrum from getSpect; the lock is
    // held while the data is copied out, so the graph cannot be used after it is released. The
    // static_cast is unchecked: the processor's effect has to be a TpfxC.
    auto* c = static_cast<TpfxC*> (processor.getEffect());
    if (c == nullptr)
        return false;
    KvTimedLock hold (c->getLock());
    TpFx* graph = c->getGraph();
    return graph != nullptr && (post ? graph->postSpect : graph->preSpect).getSpect (key, dst);
}

EqViewSetup TpEqSection::makeSetup()
{
    // The setup points at this section and at its two fetchers, so the section must outlive the
    // view that receives it.
    EqViewSetup s;
    s.type = 1;
    s.numBands = 1;
    s.numCreatableBands = 1;
    s.editor = this;
    s.bands = this;
    s.preFetcher = &pre;
    s.postFetcher = &post;
    s.handleSize = 18;
    s.curveHitTolerance = 12;
    return s;
}

void TpEqSection::beginBandGesture (int, int)
{
    // Frequency, width and gain are all opened together, so whichever of them the drag changes is
    // covered. There is one band, hence the ignored arguments.
    for (int i : { (int) TpfxC::eqFreqIndex, (int) TpfxC::eqWidthIndex, (int) TpfxC::eqGainIndex })
        processor.addGestureParam (i);
    processor.beginGestures();
}

void TpEqSection::beginBandsGesture (int type, juce::Array<int>)
{
    beginBandGesture (type, 0);
}

void TpEqSection::endBandGesture()
{
    processor.endGestures();
}

KvImageStrip* TpEqSection::getBandHandleStrip (int, int)
{
    return editor.getImageStrip (tpBandHandleStrip);
}

bool TpEqSection::isBandParameter (int, int paramIndex)
{
    // Relies on the band's parameters being numbered in one run from eqEnableIndex to eqGainIndex;
    // an index inserted between them would count as the band's too.
    return paramIndex >= TpfxC::eqEnableIndex && paramIndex <= TpfxC::eqGainIndex;
}

bool TpEqSection::getSpectEnable()
{
    return processor.getBoolPref ("SpectEnable", true);
}

void TpEqSection::getSpectParams (SpectParams& out)
{
    processor.getSpectParams (out);
}

float TpEqSection::get (int index, bool normalised)
{
    return normalised ? processor.getParamNormalized (index) : processor.getParamValue (index);
}

void TpEqSection::set (int index, bool normalised, float value)
{
    if (normalised)
        processor.setParamNormalizedNotifyingHost (index, value);
    else
        processor.setParamValueNotifyingHost (index, value);
}

float TpEqSection::getFreq (int, bool n) { return get (TpfxC::eqFreqIndex, n); }
float TpEqSection::getGain (int b, bool n) { return hasGain (b) ? get (TpfxC::eqGainIndex, n) : 0.0f; }
float TpEqSection::getWidth (int, bool n) { return get (TpfxC::eqWidthIndex, n); }
int TpEqSection::getEnable (int) { return (int) processor.getParamValue (TpfxC::eqEnableIndex); }
int TpEqSection::getType (int) { return (int) processor.getParamValue (TpfxC::eqTypeIndex); }
void TpEqSection::setFreq (int, bool n, float v) { set (TpfxC::eqFreqIndex, n, v); }
void TpEqSection::setGain (int b, bool n, float v)
{
    // For a type without gain the call does nothing, so the stored gain survives and applies again
    // once the type has one.
    if (hasGain (b))
        set (TpfxC::eqGainIndex, n, v);
}
void TpEqSection::setWidth (int, bool n, float v) { set (TpfxC::eqWidthIndex, n, v); }
void TpEqSection::setEnable (int, int v) { set (TpfxC::eqEnableIndex, false, (float) v); }
void TpEqSection::setType (int, int v) { set (TpfxC::eqTypeIndex, false, (float) v); }

void TpEqSection::createBand (int band, int, float freqHz)
{
    // The type comes first because setGain asks the current type whether it has gain: with a notch
    // still set, the gain would not be reset. Enabling comes last, when the other values are in
    // place; 2 is the state getResponse draws.
    setType (band, getDefaultType (freqHz));
    setWidth (band, false, 1.0f);
    setGain (band, false, 0.0f);
    setFreq (band, false, freqHz);
    setEnable (band, 2);
}

bool TpEqSection::isBandwidth (int band)
{
    return isBandwidthDesign (LinkedEq2Fx::designTypeOfKind ((float) getType (band)));
}

int TpEqSection::getDefaultType (float freqHz)
{
    // Both limits are inclusive: 40 Hz gives 1, 10000 Hz gives 2, and 1000 Hz gives 0.
    return freqHz <= 40.0f ? 1 : (freqHz >= 10000.0f ? 2 : 0);
}

juce::String TpEqSection::getTypeName (int type)
{
    return LinkedEq2Fx::bandKindName (type);
}

bool TpEqSection::hasGain (int band)
{
    // The parameter's type number is not the design type, so it is converted before being compared
    // with the Eq constants.
    const int t = LinkedEq2Fx::designTypeOfKind ((float) getType (band));
    return t != EqNotch && t != EqBandPass;
}

void TpEqSection::getResponse (int band, const EqFreqGrid& grid, const UnitCirclePoint points[], float out[])
{
    // A squared magnitude of 1 is 0 dB, and the band's response is multiplied into it below. A
    // band whose enable value is not 2 therefore stays a flat line. The caller's out must hold
    // grid.count values.
    std::fill (out, out + grid.count, 1.0f);
    if (getEnable (band) != 2)
        return;
    // The same design the band's filter runs.
    const BiquadDesign design { grid.sampleRate, getFreq (band, false), getWidth (band, false),
                                processor.getParamValue (TpfxC::eqGainIndex), 1.0f };
    BiquadSection::multiplyMagSquared (designBiquad (LinkedEq2Fx::designTypeOfKind ((float) getType (band)), design),
                                       points, out, grid.count);
}

//==============================================================================
TpEditor::TpEditor (TpProcessor& p)
    : KvEditor (p), font (kvTextFont (18.0f)), background (this), panel ((loadImageStrips (tpImageTable, tpNumStrips), this), &p),
      infoBar (this, juce::Colour (0xFFD3D3D3)), eqSection (*this, p), eqView (this, eqSection.makeSetup()),
      meterL (kvDefaultMultiMeterSpec, &levelL, &holdL), meterR (kvDefaultMultiMeterSpec, &levelR, &holdR),
      peakText (this, -144.0f), mainList (&p, TpProcessor::productInfo), presetMgr (p, this),
      menuBar ((presetMgr.addPresetMgr (&mainList), this), tpMenuLayout, &presetMgr)
{
    // The bank as it is on disk now (another process may have changed it).
    presetMgr.reloadUserPresets();
    presetMgr.selectMatchingPresets (false);
    menuBar.setName ("menuBarComp");
    menuBar.setFont (font.withHeight (16.0f));
    menuBar.setTooltips (MenuBarComp::standardTooltips);
    menuBar.tick();
    juce::Image image;
    if (loadNamedImage ("background.png", image))
        background.setImage (image);
    // JUCE draws later children in front, so the background goes first and the window-wide panel
    // second, beneath everything added after them.
    addAndMakeVisible (background);
    addAndMakeVisible (panel);
    infoBar.setFont (font.withHeight (16.0f));
    infoBar.setJustificationType (juce::Justification::centredLeft);
    infoBar.setMinimumHorizontalScale (0.8f);
    addAndMakeVisible (infoBar);
    addAndMakeVisible (eqView);
    addAndMakeVisible (menuBar);
    if (auto* bar = getImageStrip (tpMeterBarStrip); bar != nullptr && bar->isValid())
        for (auto* m : { &meterL, &meterR })
            m->setBarImage (bar->image.rescaled (bar->getWidth(), bar->getHeight()));
    if (auto* back = getImageStrip (tpMeterBackStrip); back != nullptr && back->isValid())
        for (auto* m : { &meterL, &meterR })
            m->setBackgroundImage (back->image.rescaled (back->getWidth(), back->getHeight()));
    meterL.setInfoText ("Output level, left");
    meterR.setInfoText ("Output level, right");
    addAndMakeVisible (meterL);
    addAndMakeVisible (meterR);
    peakText.setFont (font.withHeight (15.0f));
    peakText.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (peakText);
    for (const char* key : { "SpectEnable", "FFTLen", "SpectRange", "SpectSmooth", "SpectDecay", "EqGainRange", "PresetLoadEQ" })
        sendSettingChanged (key);
    // The position in cachedValues is the parameter index. Starting from the current values keeps
    // the first poll from reporting every parameter as changed.
    for (int i = 0; i < p.getNumPresetParams(); ++i)
        cachedValues.add (p.getParamNormalized (i));
    setUnscaledSize (width, height);
    setGlobalScaleFactor (p.getInterfaceScale());
    addListener (this);
    // Started last, so that no timer callback meets a half-built editor; the destructor stops it
    // first for the same reason.
    startTimer (p.getMeterUpdateMsec());
}

TpEditor::~TpEditor()
{
    stopTimer();
    removeListener (this);
}

void TpEditor::resized()
{
    // All positions are in unscaled units and the global scale factor does the rest: at 200
    // percent a 720 x 470 window is shown as 1440 x 940.
    background.setBounds (getLocalBounds());
    panel.setBounds (getLocalBounds());
    infoBar.setBounds (16, 446, 688, 20);
    menuBar.setBounds (0, 0, width, 50);
    eqView.setBounds (20, 196, 552, 240);
    meterL.setBounds (616, 216, 14, 192);
    meterR.setBounds (640, 216, 14, 192);
    peakText.setBounds (600, 412, 70, 20);
}

void TpEditor::readMeters()
{
    float dB[2] = { -144.0f, -144.0f };
    bool got = false;
    if (auto* c = static_cast<TpfxC*> (processor->getEffect()))
    {
        // Held just for the reading; the meters are updated after it is released, so drawing work
        // does not hold up other users of the lock.
        KvTimedLock hold (c->getLock());
        if (TpFx* graph = c->getGraph())
            got = graph->outMeter.readDb (dB, true);
    }
    // No effect, no graph or no reading shows as the -144 dB floor, whatever the attempt left in
    // the array.
    if (! got)
        dB[0] = dB[1] = -144.0f;
    // With a single input the left reading serves both bars: -6 dB on the left gives -6 on both
    // and in the peak text.
    const bool mono = processor->getContextNumInputs() < 2;
    const float r = mono ? dB[0] : dB[1];
    levelL.setValue (dB[0], true);
    levelR.setValue (r, true);
    holdL.setValue (dB[0], true);
    holdR.setValue (r, true);
    peakText.update (std::max (dB[0], r));
    meterL.refresh();
    meterR.refresh();
}

void TpEditor::resetPeakHold (int)
{
    // The channel argument is ignored: both holds are cleared together, while the levels stay as
    // they are.
    holdL.reset();
    holdR.reset();
    meterL.refresh();
    meterR.refresh();
}

void TpEditor::editorSettingChanged (juce::String key)
{
    // Starting a running JUCE timer again just changes its interval, and a preset load is polled
    // at once so that the widgets follow it directly.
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
            // Stored before the widgets are told, so a poll reached from one of these calls would
            // not report the change again. If output gain goes from 0.5 to 0.25, this poll
            // refreshes the panel, the EQ view and the preset's modified mark, and the next finds
            // 0.25 on both sides and does nothing.
            cachedValues.set (i, v);
            panel.parameterChanged (i);
            eqView.parameterChanged (i);
            presetMgr.updateModifiedForParam (i);
        }
    }
}
