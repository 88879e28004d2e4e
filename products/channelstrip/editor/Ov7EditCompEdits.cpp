// What the main panel's controls do: every user action becomes parameter writes inside one
// host gesture and one undo step (an edit of several EQ bands collects all their parameters
// into that one gesture), the EQ section below the display is configured for the main EQ, a
// side-chain EQ or EQ matching, EQ-matching mode is entered and left with a snapshot of the
// EQ, and the panel follows the parameters the editor's poll reports.

#include "KvOv7C.h"
#include "KvParameter.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"

#include <cmath>

namespace
{
// Matching forces this parameter to 1 on entry, and cancelling puts back the value from the
// snapshot.
constexpr int eqEnableParam = 3;
// The three values of a band's parameter 0. A bypassed band still counts as in use: the searches
// for the highest remaining band pass over bandOff only.
constexpr int bandOff = 0;
constexpr int bandBypassed = 1;
constexpr int bandOn = 2;

// In this code k is 0 for the enable state, 1 for the type, 2 for the route, 3 for the value on
// knob 6, 4 for the value on knob 8 and 5 for the gain.
int bandParam (int band, int k)
{
    return Ov7Params::eqBandParam (band, k);
}

/** Module code of a route-module enable parameter, -1 for any other. */
int moduleOfEnable (int param)
{
    // Searches the editor's code-to-parameter mapping backwards, so that mapping remains the
    // single place where the two are tied together.
    for (int code = 0; code < Ov7RoutePanelBase::numModules; ++code)
        if (Ov7Editor::moduleEnableParam (code) == param)
            return code;
    return -1;
}
} // namespace

//==============================================================================
void Ov7EditComp::mouseDown (const juce::MouseEvent& e)
{
    owner.backgroundClicked (e);
}

void Ov7EditComp::buttonClicked (juce::Button* button)
{
    // The cast only gives the pointer the list's element type for the search. Nothing is read
    // through it, and a button that is not in the list gives -1.
    const int i = buttons.indexOf (static_cast<KvImageButton*> (button));
    if (i < 0)
        return;
    const bool t = button->getToggleState();
    const int lastEq = strip.getLastEqDispTab();
    switch (i)
    {
        case 1:
        case 2:
        case 3:
        case 11:
        case 30:
        case 31:
        case 37:
            // These buttons each carry their own parameter, so one branch writes 1 or 0 to
            // whichever index the button is bound to. For button 3 that index changes with the
            // dynamics tab.
            kvWriteParamWithGesture (&strip, buttons[i]->getParamIndex(), t ? 1.0f : 0.0f);
            break;
        case 0:
            showViewMenu();
            break;
        case 4:
            showRangeMenu();
            break;
        case 5:
            setDynTab (0);
            setDispTab (gateDynDisplay);
            break;
        case 6:
            // The tab goes first because, with automatic switching on, setDynTab itself moves to
            // the gate's dynamics display. The explicit call after it then has the last word and
            // leaves the side-chain display showing.
            setDynTab (0);
            setDispTab (gateScDisplay);
            break;
        case 7:
            setDispTab (eqDisplay);
            break;
        case 8:
            setDynTab (1);
            setDispTab (compDynDisplay);
            break;
        case 9:
            // Same order as for the gate: setDispTab has to follow setDynTab, or an automatic
            // switch would replace the side-chain display.
            setDynTab (1);
            setDispTab (compScDisplay);
            break;
        case 10:
            setDispTab (transientDisplay);
            break;
        case 12:
            strip.setSpectEnable (t);
            owner.sendSettingChanged ("SpectEnable");
            break;
        case 13:
            showSpectrumMenu();
            break;
        case 14:
            // The flag is set before the mode is entered or left and the broadcast goes out last,
            // because its handler configures the controls from the flag and from the fit state
            // that entering resets.
            strip.setEqMatchFlag (t);
            if (t)
                enterEqMatchMode (true);
            else
                exitEqMatchMode (false);
            owner.sendSettingChanged ("EqMatchMode");
            break;
        case 15:
        {
            // Band bypass exists for the main EQ only; with a side-chain EQ in the section the
            // click changes nothing.
            if (lastEq != eqDisplay)
                break;
            const int v = t ? bandBypassed : bandOn;
            const int current = eqView->getBandView().getCurBand();
            if (! multiSelect && current < 0)
                break;
            // With several bands selected the click applies to them all, otherwise to the current
            // band alone. Either way the parameters are collected before the gesture begins, so
            // the change is a single step.
            const juce::Array<int> bands = multiSelect ? selectedBands : juce::Array<int> { current };
            if (multiSelect)
                beginSelectedBandsGesture (0);
            else
            {
                strip.addGestureParam (bandParam (current, 0));
                strip.beginGestures();
            }
            for (int b : bands)
                eqBands.setEnable (b, v);
            strip.endGestures();
            break;
        }
        case 16:
        {
            if (lastEq != eqDisplay)
                break;
            const auto selection = eqView->getBandView().getSelectedBands();
            if (selection.isEmpty())
                break;
            // Each band's enable parameter has to be registered before beginGestures, which is why
            // the selection is walked twice.
            for (int b : selection)
                strip.addGestureParam (bandParam (juce::jlimit (0, 11, b), 0));
            strip.beginGestures();
            for (int b : selection)
                eqBands.setEnable (b, bandOff);
            strip.endGestures();
            // The removed bands can no longer be current, so the highest band still in use takes
            // over. With bands 0, 2 and 5 in use, removing 5 selects 2; with none left the result
            // is -1, no band.
            int highest = -1;
            for (int b = Ov7Params::numEqBands - 1; b >= 0 && highest < 0; --b)
                if (eqBands.getEnable (b) != bandOff)
                    highest = b;
            eqView->getBandView().setCurBand (highest, true);
            break;
        }
        case 17:
            setFilterBandEnable (*buttons[17], Ov7Params::hpfBand);
            break;
        case 18:
            setFilterBandEnable (*buttons[18], Ov7Params::lpfBand);
            break;
        case 19:
            eqPresetBox->selectPreviousPreset();
            break;
        case 20:
            eqPresetBox->selectNextPreset();
            break;
        case 21:
            toggleLargeEq();
            break;
        case 22:
            eqView->setLearnEnabled (t);
            if (! t)
            {
                finishLearn();
                break;
            }
            // The spectrum setting is saved before learning turns the spectrum on, otherwise the
            // user's own choice would be lost. The spectrum button is locked meanwhile so that it
            // cannot be switched off halfway.
            strip.getEqMatchSnapshot().spectEnableBefore = strip.getSpectEnable();
            buttons[12]->setEnabled (false);
            strip.setSpectEnable (true);
            owner.sendSettingChanged ("SpectEnable");
            eqView->updateRange (eqView->getSourceView());
            learnProgress.setProgress (0.0f);
            learnProgress.setVisible (true);
            break;
        case 23:
            // Button 23 accepts the match and 24 cancels it. They differ only in the argument to
            // exitEqMatchMode, which decides whether the old EQ is written back.
            strip.setEqMatchFlag (false);
            exitEqMatchMode (true);
            owner.sendSettingChanged ("EqMatchMode");
            break;
        case 24:
            strip.setEqMatchFlag (false);
            exitEqMatchMode (false);
            owner.sendSettingChanged ("EqMatchMode");
            break;
        case 25:
        {
            // Without a finished fit there is nothing to compare, so the click is dropped.
            if (! fitResultReady)
                break;
            const int n = juce::jlimit (0, Ov7Params::numEqBands, strip.getEqFitNumBands());
            for (int b = 0; b < n; ++b)
                strip.addGestureParam (bandParam (b, 0));
            strip.beginGestures();
            // The fitted bands occupy the first n places. They are bypassed rather than turned
            // off, so releasing the button brings the match back without a new fit.
            for (int b = 0; b < n; ++b)
                strip.setParamValueNotifyingHost (bandParam (b, 0), (float) (t ? bandBypassed : bandOn));
            strip.endGestures();
            break;
        }
        case 26:
        case 27:
        {
            // Before the menu listed the folders the list is empty: both clear the selection.
            const int n = eqReference->getNumReferences();
            int index = eqReference->getSelectedIndex() + (i == 26 ? -1 : 1);
            // The choice wraps at both ends: among five references, going back from 0 gives -1 and
            // so 4, and going on from 4 gives 5 and so 0.
            if (index < 0)
                index = n - 1;
            else if (index >= n)
                index = 0;
            eqReference->selectReference (index);
            break;
        }
        case 28:
        case 29:
            // The fit may use 1 to 10 bands. The upper limit leaves out the two filter bands,
            // which follow the ten ordinary ones.
            strip.setEqFitNumBands (juce::jlimit (1, 10, strip.getEqFitNumBands() + (i == 28 ? -1 : 1)));
            eqNumBands->update();
            break;
        case 32:
        case 33:
            // Buttons 32 and 33 form a pair over one parameter. onParameterChanged is called at
            // once so that both toggles agree with the value, even after a click on the half that
            // was already active.
            owner.writeParamPlainWithGesture (114, i == 32 ? 1.0f : 0.0f);
            onParameterChanged (114);
            break;
        case 34:
        case 35:
            // Here the first button of the pair stands for 0 and the second for 1, the reverse of
            // buttons 32 and 33.
            owner.writeParamPlainWithGesture (Ov7Params::tubeUpsamp, i == 34 ? 0.0f : 1.0f);
            onParameterChanged (Ov7Params::tubeUpsamp);
            break;
        case 36:
            showMeterMenu();
            break;
        case 38:
        case 39:
        {
            // Buttons 38 and 39 are shared by both dynamics sections, so the tab decides at the
            // moment of the click which preset list they step through.
            auto& box = isGateDynTab() ? *gatePresetBox : *compPresetBox;
            if (i == 38)
                box.selectPreviousPreset();
            else
                box.selectNextPreset();
            break;
        }
        case 40:
            // A mono input has one polarity for both buttons, so the other one is set to match
            // before writePolarity reads the pair.
            if (isMonoInput())
                buttons[41]->setToggleState (buttons[40]->getToggleState(), juce::dontSendNotification);
            writePolarity();
            break;
        case 41:
            if (isMonoInput())
                buttons[40]->setToggleState (buttons[41]->getToggleState(), juce::dontSendNotification);
            writePolarity();
            break;
        case 42:
            // Flips each button on its own, so one inverted channel becomes the other one. In mono
            // the two start out equal and therefore stay equal.
            for (int b : { 40, 41 })
                buttons[b]->setToggleState (! buttons[b]->getToggleState(), juce::dontSendNotification);
            writePolarity();
            break;
        default:
            break;
    }
}

//==============================================================================
void Ov7EditComp::sliderValueChanged (juce::Slider* slider)
{
    const int k = knobIndexOf (slider);
    if (k < 0)
        return;
    const float v = (float) slider->getValue();
    // Knobs 6 to 8 are bound to one band's parameters, but with several bands selected the value
    // is an offset for the whole selection and must not go to that one parameter alone.
    if (strip.getLastEqDispTab() == eqDisplay && multiSelect && k >= 6 && k <= 8)
    {
        applyMultiBandEdit (k, v);
        return;
    }
    // Knob 9 sets the match amount, which is kept in the strip and not in a parameter. The value
    // is stored first because applyEqMatch runs after it, and outside matching only the number is
    // kept.
    if (k == 9)
    {
        strip.setEqMatchAmount (v);
        showEqMatchAmount();
        if (strip.getEqMatchFlag())
            applyEqMatch();
        return;
    }
    const int p = knobs[k]->getParamIndex();
    if (p < 0)
        return;
    kvWriteParamWithGesture (&strip, p, v);
    // Updates everything that shows this parameter right away instead of waiting for the editor's
    // poll.
    onParameterChanged (p);
}

void Ov7EditComp::sliderDragStarted (juce::Slider* slider)
{
    const int k = knobIndexOf (slider);
    if (k < 0)
        return;
    // One gesture at a time: one left open by an edit cut short ends before the next begins.
    if (strip.isGestureOpen())
        strip.endGestures();
    if (k == 9)
    {
        // The whole drag rewrites the fitted bands in one gesture, ended with the drag.
        amountDragging = true;
        // Only a finished fit has bands to rewrite. Without one the drag changes just the stored
        // amount, and no gesture is opened.
        if (strip.getEqMatchFlag() && fitResultReady)
            beginEqMatchGesture();
        return;
    }
    if (strip.getLastEqDispTab() == eqDisplay && multiSelect && k >= 6 && k <= 8)
    {
        // The start values must be taken here, before the first change arrives, because
        // applyMultiBandEdit computes each new value from them.
        beginMultiBandEdit (k, (float) slider->getValue());
        return;
    }
    const int p = knobs[k]->getParamIndex();
    if (p < 0)
        return;
    strip.addGestureParam (p);
    strip.beginGestures();
}

void Ov7EditComp::sliderDragEnded (juce::Slider*)
{
    // The slider is not needed: one gesture at most is open, whether it covers a single parameter,
    // a selection or the fitted bands. A drag that opened none passes through without effect.
    amountDragging = false;
    if (strip.isGestureOpen())
        strip.endGestures();
}

void Ov7EditComp::imageSliderValueChanged (KvImageSlider* slider)
{
    const int p = slider->getParamIndex();
    if (p < 0)
        return;
    kvWriteParamWithGesture (&strip, p, slider->getValue());
    onParameterChanged (p);
}

void Ov7EditComp::imageSliderDragStarted (KvImageSlider* slider)
{
    if (slider == &gateThreshSlider)
    {
        // Touching a threshold slider shows its section even if the other tab was active. The
        // display is requested separately because setDynTab does nothing when its tab is already
        // set.
        autoSwitchDisplay (gateDynDisplay);
        setDynTab (0);
    }
    else if (slider == &compThreshSlider)
    {
        autoSwitchDisplay (compDynDisplay);
        setDynTab (1);
    }
    // A gesture left over from an interrupted edit is closed before this slider's parameter is
    // added, so the two do not end up in one step.
    if (strip.isGestureOpen())
        strip.endGestures();
    const int p = slider->getParamIndex();
    if (p < 0)
        return;
    strip.addGestureParam (p);
    strip.beginGestures();
}

void Ov7EditComp::imageSliderDragEnded (KvImageSlider*)
{
    if (strip.isGestureOpen())
        strip.endGestures();
}

//==============================================================================
void Ov7EditComp::comboBoxChanged (juce::ComboBox* comboBox)
{
    const int i = comboBoxes.indexOf (static_cast<KvImageComboBox*> (comboBox));
    if (i < 0)
        return;
    auto* box = comboBoxes[i];
    // The value belonging to the chosen entry, which is what the parameter stores; it need not
    // equal the entry's position in the list.
    const float x = box->getSelectedValue();
    const int lastEq = strip.getLastEqDispTab();
    const int current = eqView != nullptr ? eqView->getBandView().getCurBand() : -1;

    // One band's parameter, or every selected band's, in one gesture.
    auto writeBands = [this, current] (int k, bool multi, auto&& write)
    {
        if (multi)
            beginSelectedBandsGesture (k);
        else if (current >= 0)
        {
            strip.addGestureParam (bandParam (current, k));
            strip.beginGestures();
        }
        else
            return;
        // Both branches give a temporary array, so the loop runs over a copy and is not disturbed
        // if a write leads to a change of the selection.
        for (int b : multi ? selectedBands : juce::Array<int> { current })
            write (b);
        strip.endGestures();
    };

    if (i == 5 && lastEq == eqDisplay)
    {
        writeBands (2, multiSelect, [this, x] (int b) { eqBands.setRoute (b, (int) x); });
        return;
    }
    if (i != 4)
    {
        // Boxes other than the two EQ boxes write straight to their bound parameter; a box without
        // one ignores the choice.
        if (box->getParamIndex() >= 0)
            owner.writeParamPlainWithGesture (box->getParamIndex(), x);
        return;
    }
    if (lastEq == compScDisplay || lastEq == gateScDisplay)
    {
        // A side-chain EQ is edited through its band 0 only, so the selection of the main EQ plays
        // no part here.
        auto& band = lastEq == compScDisplay ? compScBand : gateScBand;
        strip.addGestureParam (band.typeParam());
        strip.beginGestures();
        band.setType (0, (int) x);
        strip.endGestures();
    }
    else if (lastEq == eqDisplay)
    {
        writeBands (1, multiSelect,
                    [this, x] (int b)
                    {
                        // The filter bands keep their type.
                        if (b >= 0 && b < 10)
                            eqBands.setType (b, (int) x);
                    });
    }
}

//==============================================================================
void Ov7EditComp::textValueWillChange (KvTextEditor* box)
{
    const int k = valueBoxes.indexOf (box);
    if (multiSelect && k >= 6 && k <= 8)
    {
        if (strip.isGestureOpen())
            strip.endGestures();
        // Called before the typed value is taken over. The knob still holds the old value, which
        // becomes the starting point, so the typed number can be applied to the other bands as a
        // difference.
        beginMultiBandEdit (k, (float) knobs[k]->getValue());
    }
}

void Ov7EditComp::textValueChanged (KvTextEditor* box)
{
    const int k = valueBoxes.indexOf (box);
    if (multiSelect && k >= 6 && k <= 8)
    {
        // The typed value is read back from the box's parameter in the host's 0 to 1 range, the
        // same form a knob delivers, so typing and dragging share one calculation.
        applyMultiBandEdit (k, strip.getParamNormalized (box->getParamIndex()));
        if (strip.isGestureOpen())
            strip.endGestures();
    }
    else if (k == 9)
    {
        const auto text = box->getText();
        const auto number = text.containsChar ('%') ? text.upToFirstOccurrenceOf ("%", false, false) : text;
        // The knob's 0 to 1 stands for 0 to 200 percent, so "50 %" gives 0.25. The synchronous
        // notification runs sliderValueChanged, which stores the amount; text that is not a number
        // counts as 0.
        knobs[9]->setValue (number.trim().getDoubleValue() / 200.0, juce::sendNotificationSync);
        // Rewrites the text even if the knob's value did not change, in which case the slider
        // sends no notification and the typed characters would stay as they are.
        showEqMatchAmount();
    }
}

//==============================================================================
void Ov7EditComp::beginSelectedBandsGesture (int k)
{
    // Indices outside the EQ's bands are skipped so that no unrelated parameter joins the gesture.
    for (int b : selectedBands)
        if (b >= 0 && b < Ov7Params::numEqBands)
            strip.addGestureParam (bandParam (b, k));
    strip.beginGestures();
}

void Ov7EditComp::beginMultiBandEdit (int knob, float x)
{
    if (knob < 6 || knob > 8)
        return;
    // dragStartValues runs parallel to selectedBands, one entry per band in the same order.
    // applyMultiBandEdit pairs them by index, so the selection has to stay the same until the edit
    // ends.
    dragStartValues.clear();
    const int current = getCurrentBand();
    if (knob == 6 || knob == 8)
    {
        const int k = knob == 6 ? 3 : 4;
        if (knob == 8)
            widthFollowsKnob.clear();
        for (int b : selectedBands)
        {
            strip.addGestureParam (bandParam (b, k));
            // The current band starts from the knob's own position, the others from their
            // parameters, so the knob and the band it shows move together without a jump.
            dragStartValues.push_back (b == current ? x : strip.getParamNormalized (bandParam (b, k)));
            if (knob == 8)
                widthFollowsKnob.push_back (eqBands.isBandwidth (b));
        }
    }
    else
    {
        // Gains are edited as plain values because ratios between them mean nothing in the host's
        // 0 to 1 range. The reference band's parameter does the conversion; if it is not a
        // KvParameter, zero is used.
        auto* gain =
            dynamic_cast<KvParameter*> (strip.getHostParameter (bandParam (juce::jlimit (0, 11, referenceBand), 5)));
        x = gain != nullptr ? gain->fromNormalized (x) : 0.0f;
        for (int b : selectedBands)
        {
            strip.addGestureParam (bandParam (b, 5));
            dragStartValues.push_back (b == referenceBand ? x : strip.getParamValue (bandParam (b, 5)));
        }
        // A reference gain above 0.1 in size scales the selection: starting at 6 and moved to 4,
        // it takes a band at -3 to -2. Closer to zero the ratio would divide by almost nothing, so
        // the change is added to each band instead.
        gainProportional = std::abs (x) > 0.1f;
    }
    // Holds a 0 to 1 value for knobs 6 and 8 but a plain gain for knob 7; applyMultiBandEdit has
    // to compare it with the same kind of value.
    dragStart = x;
    strip.beginGestures();
}

void Ov7EditComp::applyMultiBandEdit (int knob, float v)
{
    if (knob < 6 || knob > 8)
        return;
    auto* gain =
        dynamic_cast<KvParameter*> (strip.getHostParameter (bandParam (juce::jlimit (0, 11, referenceBand), 5)));
    const float g = knob == 7 && gain != nullptr ? gain->fromNormalized (v) : 0.0f;
    for (int i = 0; i < selectedBands.size(); ++i)
    {
        const int b = selectedBands[i];
        if (b < 0 || b >= Ov7Params::numEqBands)
            continue;
        // Each value is worked out from where the band stood at the start, not from where it is
        // now. Steps therefore do not add up, and moving the knob back restores the original
        // spacing.
        const float s = (size_t) i < dragStartValues.size() ? dragStartValues[(size_t) i] : 0.0f;
        // The result is held within 0 to 1 for each band on its own. With starts of 0.3 and 0.95,
        // a move of 0.1 gives 0.4 and 1.0, and returning the knob brings back 0.95.
        if (knob == 6)
            strip.setParamNormalizedNotifyingHost (bandParam (b, 3), juce::jlimit (0.0f, 1.0f, s + (v - dragStart)));
        else if (knob == 8)
        {
            const bool follows = (size_t) i < widthFollowsKnob.size() && widthFollowsKnob[(size_t) i];
            const float d = v - dragStart;
            strip.setParamNormalizedNotifyingHost (bandParam (b, 4),
                                                   juce::jlimit (0.0f, 1.0f, follows ? s + d : s - d));
        }
        else
            strip.setParamValueNotifyingHost (bandParam (b, 5),
                                              gainProportional ? s * (g / dragStart) : s + (g - dragStart));
    }
}

//==============================================================================
void Ov7EditComp::bindKnob (int k, int p)
{
    knobs[k]->setParameter (processor, p);
    // A box the user is typing in keeps its old parameter, so the text is not replaced and the
    // entry still goes to the value it was begun for.
    if (! valueBoxes[k]->hasKeyboardFocus (true))
        valueBoxes[k]->setParameter (processor, p);
}

void Ov7EditComp::refreshEqSection()
{
    // Follows the last EQ display and not the one on screen, so the section keeps its controls
    // while a dynamics display is shown. The first argument below is 1 for the main EQ, 2 for the
    // gate's side chain and 3 for the compressor's.
    switch (strip.getLastEqDispTab())
    {
        case compScDisplay:
            if (compScView != nullptr)
                configureEqSection (3, compScView->getBandView().getCurBand());
            break;
        case gateScDisplay:
            if (gateScView != nullptr)
                configureEqSection (2, gateScView->getBandView().getCurBand());
            break;
        case eqDisplay:
            if (eqView != nullptr)
                configureEqSection (1, eqView->getBandView().getCurBand());
            break;
        default:
            break;
    }
}

void Ov7EditComp::configureEqSection (int a, int h)
{
    const bool flag = strip.getEqMatchFlag();
    // Matching concerns the main EQ only. With the flag set and a side chain in the section, the
    // side chain's ordinary controls are shown.
    const bool matching = flag && a == 1;
    const bool sideChain = ! matching && (a == 2 || a == 3);
    // An index outside the bands, including the -1 of an empty selection, means no band. The tests
    // on none below keep it from reaching bandParam or eqBands.
    const bool none = h < 0 || h >= Ov7Params::numEqBands;
    if (none)
        h = -1;

    buttons[14]->setVisible (! sideChain);
    buttons[14]->setToggleState (flag, juce::dontSendNotification);

    eqPresetBox->setEnabled (! sideChain);
    // While matching no preset loads (setPresetLoadingEnabled).
    buttons[19]->setEnabled (! sideChain && ! flag);
    buttons[20]->setEnabled (! sideChain && ! flag);
    // The box disappears for a side chain while buttons 19 and 20 stay visible but disabled; in
    // matching all three are hidden.
    eqPresetBox->setVisible (! (matching || sideChain));
    buttons[19]->setVisible (! matching);
    buttons[20]->setVisible (! matching);

    auto* typeBox = comboBoxes[4];
    typeBox->setVisible (! matching);
    auto rebind = [this] (KvComboBox& box, int p)
    {
        // The binding is renewed only if the parameter differs, but the box is refreshed each
        // time, since the value may have changed under the same index.
        if (box.getParamIndex() != p)
            box.setParameter (processor, p);
        box.refreshFromParameter();
    };
    if (sideChain)
    {
        // The side-chain type parameters are 90 for the gate and 105 for the compressor; knobs 6
        // and 8 use the two numbers that follow each.
        rebind (*typeBox, a == 2 ? 90 : 105);
        typeBox->setEnabled (true);
    }
    else
    {
        if (! none)
            rebind (*typeBox, bandParam (h, 1));
        // Bands 10 and 11 are the filter bands with a fixed type, so the box can be used for bands
        // 0 to 9 only. Without a band it keeps its last binding but cannot be changed.
        typeBox->setEnabled (! none && h < 10);
    }

    eqBandPanel->setVisible (! matching);

    knobs[6]->setVisible (! matching);
    // Without a band the knob stays in view, disabled, while its value box is hidden because there
    // is no value to show.
    valueBoxes[6]->setVisible (! (matching || none));
    knobs[6]->setEnabled (! none);
    valueBoxes[6]->setEnabled (! none);
    if (! none)
        bindKnob (6, sideChain ? (a == 2 ? 91 : 106) : bandParam (h, 3));

    // Gain applies only to bands 0 to 9 of the main EQ whose type is neither 5 nor 6. Otherwise
    // the knob is disabled and keeps its earlier binding, which is harmless as it cannot be moved.
    const bool gain = ! sideChain && ! none && h < 10 && eqBands.getType (h) != 5 && eqBands.getType (h) != 6;
    knobs[7]->setVisible (! matching);
    valueBoxes[7]->setVisible (! matching && gain);
    knobs[7]->setEnabled (gain);
    valueBoxes[7]->setEnabled (gain);
    // With several bands selected the knob shows the reference band instead of the current one,
    // because beginMultiBandEdit and applyMultiBandEdit convert and scale the gain relative to
    // that band.
    if (gain)
        bindKnob (7, bandParam (multiSelect && referenceBand >= 0 ? referenceBand : h, 5));

    knobs[8]->setVisible (! matching);
    valueBoxes[8]->setVisible (! (matching || none));
    knobs[8]->setEnabled (! none);
    valueBoxes[8]->setEnabled (! none);
    knobs[8]->refreshFromParameter();
    if (! valueBoxes[8]->hasKeyboardFocus (true))
        valueBoxes[8]->refreshFromParameter();
    if (! none)
        bindKnob (8, sideChain ? (a == 2 ? 92 : 107) : bandParam (h, 4));

    auto* modeBox = comboBoxes[5];
    modeBox->setVisible (! matching);
    modeBox->setEnabled (! (sideChain || none));
    // With no route to choose, the box shows its first entry. It is set without notification so
    // that this display value is not written to the parameter the box is still bound to.
    if (sideChain || none)
        modeBox->setSelectedId (1, juce::dontSendNotification);
    else
        rebind (*modeBox, bandParam (h, 2));

    const bool bandButtons = ! (matching || sideChain);
    buttons[15]->setVisible (bandButtons);
    if (bandButtons && ! none)
        buttons[15]->setToggleState (eqBands.getEnable (h) == bandBypassed, juce::dontSendNotification);
    // Buttons 16 to 18 remove bands and switch the two filter bands, which only the main EQ
    // outside matching offers.
    for (int b : { 16, 17, 18 })
        buttons[b]->setVisible (bandButtons);
    updateFilterButtons();

    // The matching controls take the place of the band controls hidden above, several of them at
    // the same spots, so the two groups must not be visible together.
    for (int b : { 22, 23, 24, 25, 26, 27, 28, 29 })
        buttons[b]->setVisible (matching);
    eqReference->setVisible (matching);
    eqNumBands->setVisible (matching);
    knobs[9]->setVisible (matching);
    valueBoxes[9]->setVisible (matching);
}

void Ov7EditComp::updateMatchButtons()
{
    // Comparing and accepting need a finished fit. Cancel, button 24, is left out here so that
    // matching can be left at any time.
    buttons[25]->setEnabled (fitResultReady);
    buttons[23]->setEnabled (fitResultReady);
}

void Ov7EditComp::setFilterBandEnable (KvImageButton& button, int band)
{
    const bool on = button.getToggleState();
    owner.writeParamPlainWithGesture (bandParam (band, 0), on ? (float) bandOn : (float) bandOff);
    // Switching a filter on leaves the current band as it is. Switching it off may remove that
    // band, so the highest one still in use is selected, or none with -1.
    if (on)
        return;
    int highest = -1;
    for (int b = Ov7Params::numEqBands - 1; b >= 0 && highest < 0; --b)
        if (eqBands.getEnable (b) != bandOff)
            highest = b;
    eqView->getBandView().setCurBand (highest, true);
}

void Ov7EditComp::updateFilterButtons()
{
    // A filter counts as on when it is merely bypassed, since only bandOff clears the button.
    buttons[17]->setToggleState (eqBands.getEnable (Ov7Params::hpfBand) != bandOff, juce::dontSendNotification);
    buttons[18]->setToggleState (eqBands.getEnable (Ov7Params::lpfBand) != bandOff, juce::dontSendNotification);
}

//==============================================================================
void Ov7EditComp::enterEqMatchMode (bool takeSnapshot)
{
    auto& snapshot = strip.getEqMatchSnapshot();
    auto& presets = owner.getPluginPresetMgr();
    auto& bandView = eqView->getBandView();
    if (takeSnapshot)
    {
        // The snapshot has to be complete before the writes below turn the bands off, and it lives
        // in the strip, so it outlasts this window.
        snapshot.eqEnableBefore = strip.getParamValue (eqEnableParam) != 0.0f;
        snapshot.eqValues.clear();
        // Saves the 72 plain values of the EQ's bands in parameter order; exitEqMatchMode writes
        // them back by the same offset from firstEqBand.
        for (int p = Ov7Params::firstEqBand; p < Ov7Params::firstEqBand + 72; ++p)
            snapshot.eqValues.push_back (strip.getParamValue (p));
        snapshot.slotAActive = ! presets.isBActive();
        snapshot.selectedBands.clear();
        for (int b : bandView.getSelectedBands())
            snapshot.selectedBands.push_back (b);
        snapshot.currentBand = bandView.getCurBand();
        snapshot.entryState = presets.getCurrentState();
    }
    else
    {
        // The compare slots belong to each window's preset manager, and a new window starts on
        // A with B holding the first built-in preset: the session goes on in this window's slot,
        // so leaving it switches back only from a slot chosen in this window.
        snapshot.slotAActive = ! presets.isBActive();
    }
    // One undo step holds the state matching started from, also in a reopened window, whose
    // bands may hold an earlier match by now.
    if (snapshot.entryState.getNumParams() > 0)
        presets.pushUndoState (snapshot.entryState);
    else
        presets.pushUndoSnapshot();
    buttons[11]->setEnabled (false);
    // Undo stays locked for the whole session, so the step pushed just before remains the latest
    // one and exitEqMatchMode can drop exactly that step on Cancel.
    presets.setUndoEnabled (false);
    // A compare switch would carry the session into the other slot, whose state would then
    // change with no step and come back with the match in it.
    for (auto c : { MenuBarComp::ab, MenuBarComp::copy })
        menuBar->getButton (c).setEnabled (false);
    // A preset would change settings outside the EQ with no step, which Cancel, restoring the
    // EQ only, would not bring back either.
    setPresetLoadingEnabled (false);

    // The host hears of every write: one that a host still holds would otherwise come back
    // with its next block and undo what matching (or Cancel) set.
    std::vector<std::pair<int, float>> writes;
    for (int b = 0; b < Ov7Params::numEqBands; ++b)
        writes.emplace_back (bandParam (b, 0), (float) bandOff);
    // The match can be heard only through an active EQ, so it is switched on in the same gesture
    // that clears the bands.
    writes.emplace_back (eqEnableParam, 1.0f);
    writeEqParams (writes);
    bandView.setCurBand (-1, false);

    // Editing in the band view is blocked because the fit owns the bands until the mode is left.
    bandView.editingEnabled = false;
    bandView.setEditingDisabled();
    // A result from an earlier session no longer belongs to the cleared bands. It is reset before
    // updateMatchButtons, which would otherwise offer Accept at once.
    fitResultReady = false;
    buttons[25]->setToggleState (false, juce::dontSendNotification);
    eqReference->refresh();
    showStoredSpectrum (false);
    showStoredSpectrum (true);
    updateMatchButtons();
    // Goes last, once bands, spectra and buttons are in their starting state.
    startEqMatch();
}

void Ov7EditComp::writeEqParams (const std::vector<std::pair<int, float>>& writes)
{
    // An edit still open is ended first so that its parameters do not become part of this step.
    if (strip.isGestureOpen())
        strip.endGestures();
    for (const auto& w : writes)
        strip.addGestureParam (w.first);
    strip.beginGestures();
    for (const auto& w : writes)
    {
        // The plain value exactly as it was (a round trip through the host's 0..1 would not
        // be), then the host told of it.
        strip.setParamValue (w.first, w.second);
        if (auto* p = strip.getHostParameter (w.first))
            p->sendValueChangedMessageToListeners (p->getValue());
    }
    strip.endGestures();
}

void Ov7EditComp::exitEqMatchMode (bool accept)
{
    auto& snapshot = strip.getEqMatchSnapshot();
    auto& presets = owner.getPluginPresetMgr();
    auto& bandView = eqView->getBandView();
    // A learn or a fit still under way would otherwise end in a match after the mode is gone.
    abandonLearn();
    fitWorker.cancelRequests();
    // The two flags are opposites, so equality means that the active slot is not the one matching
    // began in. Started on A, slotAActive is true; if B is active now, both are true and the slots
    // are switched back.
    if (presets.isBActive() == snapshot.slotAActive)
        presets.toggleAB();
    if (! accept)
    {
        std::vector<std::pair<int, float>> writes;
        // Values missing from a short or empty snapshot are written as 0, which for a band's
        // enable state means off.
        for (int i = 0; i < 72; ++i)
            writes.emplace_back (Ov7Params::firstEqBand + i,
                                 (size_t) i < snapshot.eqValues.size() ? snapshot.eqValues[(size_t) i] : 0.0f);
        writes.emplace_back (eqEnableParam, snapshot.eqEnableBefore ? 1.0f : 0.0f);
        writeEqParams (writes);
        // After a cancel the EQ is back where it was, so the step pushed on entry would undo
        // nothing. After accepting it stays, and one undo returns to the state before matching.
        if (presets.canUndo())
            presets.dropLastUndo();
        juce::Array<int> selection;
        for (int b : snapshot.selectedBands)
            selection.add (b);
        // The selection is restored before the current band, and that band only if there was one.
        bandView.setSelectedBands (selection);
        if (snapshot.currentBand >= 0)
            bandView.setCurBand (snapshot.currentBand, false);
    }
    // From here on each lock set by enterEqMatchMode is released, whether the match was accepted
    // or not. A new lock there needs its counterpart here.
    bandView.editingEnabled = true;
    buttons[11]->setEnabled (true);
    presets.setUndoEnabled (true);
    for (auto c : { MenuBarComp::ab, MenuBarComp::copy })
        menuBar->getButton (c).setEnabled (true);
    setPresetLoadingEnabled (true);
}

void Ov7EditComp::setPresetLoadingEnabled (bool on)
{
    menuBar->setPresetLoadingEnabled (on);
    // Buttons 19 and 20, which step through the EQ presets, are missing here because
    // configureEqSection enables them from the matching flag.
    for (auto* box : { gatePresetBox.get(), compPresetBox.get(), eqPresetBox.get() })
        box->setLoadingEnabled (on);
    for (int b : { 38, 39 })
        buttons[b]->setEnabled (on);
}

//==============================================================================
void Ov7EditComp::onParameterChanged (int i)
{
    const float v = strip.getParamNormalized (i);
    const bool on = v != 0.0f;
    // The cast gives the three pointers one common type, which the braced list needs.
    for (auto* view : { static_cast<EqView*> (eqView.get()), gateScView.get(), compScView.get() })
        if (view != nullptr)
            view->parameterChanged (i);
    // No return follows: the same parameter may also be bound to a button, which is updated
    // further down.
    if (const int code = moduleOfEnable (i); code >= 0)
        routePanel->setItemEnabled (code, on);
    for (auto* view : { gateDynView.get(), compDynView.get() })
        if (view != nullptr && view->isCurveParam (i))
            view->repaint();
    if (i == 80)
        gateThreshSlider.refreshFromParameter();
    else if (i == 95)
        compThreshSlider.refreshFromParameter();
    else if (i == Ov7Params::limiterEnable)
    {
        // Switching the limiter on clears the output readouts and starts their hold-off from zero;
        // switching it off clears the limiter's own readout.
        if (on)
        {
            readouts[outReadoutL]->reset();
            readouts[outReadoutR]->reset();
            readoutHoldoff = true;
            holdoffTicks = 0;
        }
        else
            limiterReadout.reset();
    }

    if (const int k = findKnobByParam (i); k >= 0)
    {
        // Set without notification, because a callback would write the value back to the parameter
        // it came from. A value box being typed in is left alone for the same reason as in
        // bindKnob.
        knobs[k]->setValue (v, juce::dontSendNotification);
        if (! valueBoxes[k]->hasKeyboardFocus (true))
            valueBoxes[k]->refreshFromParameter();
        return;
    }
    for (auto* b : buttons)
        if (b->getParamIndex() == i)
        {
            b->setToggleState (on, juce::dontSendNotification);
            return;
        }
    if (const int c = findComboByParam (i); c >= 0)
    {
        comboBoxes[c]->refreshFromParameter();
        // A new band type can add or remove the gain control, so the whole section is configured
        // again.
        if (c == 4)
            refreshEqSection();
        return;
    }
    // Reached only by parameters that no knob, button or combo box is bound to at the moment;
    // these drive several controls or a display of their own.
    if (i == bandParam (Ov7Params::hpfBand, 0) || i == bandParam (Ov7Params::lpfBand, 0))
        updateFilterButtons();
    else if (i == 114)
    {
        buttons[32]->setToggleState (v == 1.0f, juce::dontSendNotification);
        buttons[33]->setToggleState (v != 1.0f, juce::dontSendNotification);
    }
    else if (i == Ov7Params::tubeUpsamp)
    {
        buttons[34]->setToggleState (v == 0.0f, juce::dontSendNotification);
        buttons[35]->setToggleState (v != 0.0f, juce::dontSendNotification);
    }
    else if (i >= Ov7Params::firstSlot && i < Ov7Params::firstSlot + Ov7Params::numSlots)
        updateRouteDisplay();
    else if (i == Ov7Params::polarity)
        updatePolarityButtons();
}

// Turns slot values into an order that holds each module exactly once. Valid first uses keep their
// place, and the rest is filled with the lowest unused codes: 2, 2, 0, 7 and a NaN become 2, 1, 0,
// 3, 4.
void Ov7EditComp::routeOrderFromSlots (const float (&slots)[5], int (&order)[5])
{
    constexpr int n = Ov7RoutePanelBase::numModules;
    bool used[n] = {};
    for (int i = 0; i < n; ++i)
    {
        const float s = slots[i];
        // A value that is not finite cannot be converted to int, so it is turned into -1 and
        // treated like an unknown code.
        const int code = std::isfinite (s) ? (int) s : -1;
        order[i] = (code >= 0 && code < n && ! used[code]) ? code : -1;
        if (order[i] >= 0)
            used[order[i]] = true;
    }
    // As many codes are unused as slots are empty, so every slot receives one.
    for (int i = 0; i < n; ++i)
        if (order[i] < 0)
            for (int code = 0; code < n; ++code)
                if (! used[code])
                {
                    order[i] = code;
                    used[code] = true;
                    break;
                }
}

void Ov7EditComp::updateRouteDisplay()
{
    float slots[Ov7RoutePanelBase::numModules];
    for (int i = 0; i < Ov7RoutePanelBase::numModules; ++i)
        slots[i] = strip.getParamValue (Ov7Params::firstSlot + i);
    int order[Ov7RoutePanelBase::numModules];
    routeOrderFromSlots (slots, order);
    routePanel->setOrder (order);
}

bool Ov7EditComp::isMonoInput() const
{
    return strip.getContextNumInputs() == 1;
}

void Ov7EditComp::updatePolarityButtons()
{
    const float plain = strip.getParamValue (Ov7Params::polarity);
    // Bit 0 stands for button 40 and bit 1 for button 41. In mono both buttons show bit 0, so a
    // stored 2 lights button 41 in stereo and neither of them in mono.
    const int bits = std::isfinite (plain) ? (int) plain : 0;
    buttons[40]->setToggleState ((bits & 1) != 0, juce::dontSendNotification);
    buttons[41]->setToggleState ((bits & (isMonoInput() ? 1 : 2)) != 0, juce::dontSendNotification);
}

void Ov7EditComp::writePolarity()
{
    // The inverse of updatePolarityButtons: both buttons on give 3 in stereo but 1 in mono, where
    // the second bit is left out.
    const int value =
        (buttons[40]->getToggleState() ? 1 : 0) + (buttons[41]->getToggleState() && ! isMonoInput() ? 2 : 0);
    owner.writeParamPlainWithGesture (Ov7Params::polarity, (float) value);
}
