// The main panel's two tab states (which display is shown, whether the shared dynamics controls
// serve the gate or the compressor), the automatic display switching that follows the user's
// clicks, the large EQ layout and the panel's answers to the editor's settings broadcast. The
// states live in the preferences and the processor, never here: every change ends in a
// broadcast that the panel itself follows.

#include "KvOv7C.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7EditorLayout.h"
#include "Ov7Processor.h"
#include "SpectParams.h"

#include <cmath>

namespace
{
// Pairs a control with the two parameters it can serve. applyDynTab walks the tables and picks one
// side by tab, so a new shared control needs only a row here.
struct DynTabRow
{
    int control; // knob, combo box or button index
    int gateParam, compParam;
    const char* hint; // %s: "gate" or "compressor"
};

// In each row of both tables the compressor parameter lies 15 above its gate twin, for example 80
// and 95 for the threshold.
const DynTabRow dynKnobRows[] = {
    { 0, 80, 95, "Set the %s threshold." },   { 1, 81, 96, "Set the %s ratio." },
    { 2, 84, 99, "Set the %s attack time." }, { 3, 85, 100, "Set the %s release time." },
    { 4, 82, 97, "Set the %s gain." },        { 5, 83, 98, "Set the %s wet/dry mix." },
};
// The rows are out of index order (0, 1, 3, 2), which does no harm because applyDynTab addresses
// the box by row.control and not by its place in the table.
const DynTabRow dynComboRows[] = {
    { 0, 87, 102, "Set the %s lookahead time." },
    { 1, 79, 94, "Set the %s knee shape." },
    { 3, 86, 101, "Set the %s dynamics mode." },
    { 2, 88, 103,
      "Set the %s side-chain source, either internal or external. Select EQ to process through the corresponding "
      "side-chain EQ." },
};
// Added to the knob's hint only; the value box next to it gets the same text without this ending.
constexpr const char* dynKnobSuffix = " Hold SHIFT for fine tune.";

// This is a plain text replacement, not printf formatting, so a hint may hold other percent signs
// without escaping.
juce::String withSection (const char* format, bool gate)
{
    return juce::String (format).replace ("%s", gate ? "gate" : "compressor");
}

struct Placement
{
    int x, y, w, h;
    juce::Rectangle<int> rect() const { return { x, y, w, h }; }
};

// Buttons 11..29 in the large EQ layout.
const Placement largeButtons[19] = {
    { 25, 545, 14, 14 },  { 79, 545, 14, 14 },  { 140, 541, 26, 26 }, { 176, 541, 77, 26 }, { 831, 597, 47, 26 },
    { 886, 597, 47, 26 }, { 194, 598, 24, 24 }, { 227, 598, 24, 24 }, { 716, 540, 18, 26 }, { 913, 540, 18, 26 },
    { 261, 541, 26, 26 }, { 25, 598, 101, 26 }, { 771, 598, 75, 26 }, { 856, 598, 75, 26 }, { 706, 598, 47, 26 },
    { 176, 598, 18, 26 }, { 384, 598, 18, 26 }, { 591, 598, 18, 26 }, { 677, 598, 18, 26 },
};
// Indexed by knob number minus 6, so knob 7 takes the second entry at 494, 593.
const Placement largeKnobs[4] = {
    { 379, 593, 36, 36 }, { 494, 593, 36, 36 }, { 609, 593, 36, 36 }, { 512, 592, 36, 36 }
};
} // namespace

//==============================================================================
void Ov7EditComp::setDispTab (int display)
{
    // The last EQ display is remembered apart from the one shown, because the EQ section goes on
    // serving it while a dynamics or transient display is visible. Both values are stored before
    // the broadcast, since the panel's handler reads them back from the strip.
    if (isEqDisplay (display))
        strip.setLastEqDispTab (display);
    strip.setDispTab (display);
    owner.sendSettingChanged ("DispTab");
}

void Ov7EditComp::setDynTab (int tab)
{
    // A click on the tab that is already active ends here with no broadcast and no display switch.
    // Callers that want the display to follow in that case too must ask for it themselves, as
    // editorSettingChanged does.
    if (strip.getDynTab() == tab)
        return;
    strip.setDynTab (tab);
    owner.sendSettingChanged ("DynTab");
    // The tab is read back from the strip rather than taken from the argument, so the display
    // matches what was really stored.
    if (strip.getAutoDisp())
        setDispTab (strip.getDynTab() != 0 ? compDynDisplay : gateDynDisplay);
}

void Ov7EditComp::autoSwitchDisplay (int display)
{
    // Only switches that follow from touching a control pass this preference. The display buttons
    // call setDispTab directly and work with it off.
    if (strip.getAutoDisp())
        setDispTab (display);
}

void Ov7EditComp::autoSwitchToStoredDisplay()
{
    if (strip.getAutoDisp())
        setDispTab (strip.getLastEqDispTab());
}

bool Ov7EditComp::isGateDynTab() const
{
    // Zero means the gate and every other value the compressor; setDynTab uses the same split when
    // it picks the display.
    return strip.getDynTab() == 0;
}

bool Ov7EditComp::isSideChainDisplay() const
{
    // Asks for the display on screen, not the last EQ display, which may still be a side chain
    // while something else is shown.
    const int d = strip.getDispTab();
    return d == gateScDisplay || d == compScDisplay;
}

//==============================================================================
void Ov7EditComp::applyDynTab()
{
    const bool gate = isGateDynTab();
    for (const auto& row : dynKnobRows)
    {
        // Binding comes first, so that the control already belongs to the new tab's parameter when
        // its hint names that tab.
        bindKnob (row.control, gate ? row.gateParam : row.compParam);
        const auto text = withSection (row.hint, gate);
        valueBoxes[row.control]->setInfoText (text);
        knobs[row.control]->setInfoText (text + dynKnobSuffix);
    }
    for (const auto& row : dynComboRows)
    {
        auto* box = comboBoxes[row.control];
        box->setParameter (processor, gate ? row.gateParam : row.compParam);
        // The new parameter usually holds another value than the old one, so the box is refreshed
        // right after the rebinding.
        box->refreshFromParameter();
        box->setInfoText (withSection (row.hint, gate));
    }
    auto* monitor = buttons[3];
    // The qualified name picks the base class's setParameter. The toggle state below is then read
    // through the button's new index, so the binding has to come first, and it is set without
    // notification so that changing tabs does not count as a click and write the parameter.
    monitor->KvParamWidget::setParameter (processor, gate ? 89 : 104);
    monitor->setInfoText (withSection ("Monitor the %s side-chain source, after EQ processing.", gate));
    monitor->setToggleState (strip.getParamValue (monitor->getParamIndex()) != 0.0f, juce::dontSendNotification);
    setButtonHint (38, withSection ("Select the previous %s preset.", gate));
    setButtonHint (39, withSection ("Select the next %s preset.", gate));
    // Both preset boxes stay hidden in the large layout whatever the tab. applyLargeEq applies the
    // same rule, and the two must stay in step because either can run last.
    const bool large = strip.getLargeEQ();
    gatePresetBox->setVisible (gate && ! large);
    compPresetBox->setVisible (! gate && ! large);
}

void Ov7EditComp::applyLargeEq()
{
    using namespace Ov7Layout;
    const bool large = strip.getLargeEQ();
    buttons[21]->setToggleState (large, juce::dontSendNotification);

    // Knobs 6 to 9 belong to the EQ section and are moved further down; whether they show is
    // decided by configureEqSection. Knobs 14 to 16 are left as they are in both layouts.
    for (int i = 0; i < numKnobs; ++i)
        if (! ((i >= 6 && i <= 9) || (i >= 14 && i <= 16)))
        {
            knobs[i]->setVisible (! large);
            valueBoxes[i]->setVisible (! large);
        }
    // Buttons 11 to 29 are repositioned below instead of hidden, and 0, 36 and 37 keep both place
    // and visibility.
    for (int i = 0; i < numButtons; ++i)
        if (! (i == 0 || (i >= 11 && i <= 29) || i == 36 || i == 37))
            buttons[i]->setVisible (! large);
    // Boxes 0 to 3 are the shared dynamics boxes from dynComboRows; 4 and 5 serve the EQ and move
    // with it.
    for (int i = 0; i < 4; ++i)
        comboBoxes[i]->setVisible (! large);
    routePanel->setVisible (! large);
    gatePresetBox->setVisible (! large && isGateDynTab());
    compPresetBox->setVisible (! large && ! isGateDynTab());

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             meters[gateInMeter],       &gateThreshSlider,         meters[gateGainMeter],
             readouts[gateInReadout],   readouts[gateGainReadout], scales[gateInScale],
             scales[gateGainScale],     meters[compInMeter],       &compThreshSlider,
             meters[compGainMeter],     readouts[compInReadout],   readouts[compGainReadout],
             scales[compInScale],       scales[compGainScale],     meters[transAttackMeter],
             meters[transSustainMeter], scales[transScale],        &dynColor,
             peakResetAreas[0],         peakResetAreas[1] })
        c->setVisible (! large);

    for (int k = 6; k <= 9; ++k)
    {
        const auto r = large ? largeKnobs[k - 6].rect()
                             : juce::Rectangle<int> (knobTable[k].x, knobTable[k].y, knobSize, knobSize);
        knobs[k]->setBounds (r);
        // The value box hangs at a fixed offset from its knob, so both layouts need only the
        // knob's position.
        valueBoxes[k]->setBounds (r.getX() + valueBoxPlacement.dx, r.getY() + valueBoxPlacement.dy,
                                  valueBoxPlacement.width, valueBoxPlacement.height);
    }
    for (int b = 11; b <= 29; ++b)
    {
        const auto& row = buttonLayout[b];
        // The large table starts at button 11: button 21 reads entry 10 and lands at 261, 541.
        // Changing the loop's range means changing the table's 19 entries as well.
        buttons[b]->setBounds (large ? largeButtons[b - 11].rect()
                                     : juce::Rectangle<int> (row.x, row.y, row.width, row.height));
    }
    const auto comboRect = [] (int i, Placement largeRect, bool isLarge)
    {
        const auto& row = comboTable[i];
        return isLarge ? largeRect.rect() : juce::Rectangle<int> (row.x, row.y, row.width, row.height);
    };
    for (int i : { 4, 5 })
    {
        const auto r = comboRect (i, i == 4 ? Placement { 25, 598, 105, 24 } : Placement { 716, 598, 105, 24 }, large);
        comboBoxes[i]->setComboBounds (r.getX(), r.getY(), r.getWidth(), r.getHeight());
    }
    eqPresetBox->setBounds (large ? juce::Rectangle<int> (734, 541, 184, 24)
                                  : juce::Rectangle<int> (613, 422, 184, 24));
    eqBandPanel->setBounds (large ? juce::Rectangle<int> (148, 598, 24, 24) : juce::Rectangle<int> (382, 487, 24, 24));
    eqReference->setBounds (large ? juce::Rectangle<int> (194, 598, 191, 26)
                                  : juce::Rectangle<int> (602, 487, 191, 26));
    eqNumBands->setBounds (large ? juce::Rectangle<int> (609, 598, 68, 26) : juce::Rectangle<int> (285, 552, 68, 26));
    learnProgress.setBounds (large ? juce::Rectangle<int> (135, 599, 24, 24) : juce::Rectangle<int> (377, 488, 24, 24));
    for (auto* view : std::initializer_list<juce::Component*> { eqView.get(), gateScView.get(), compScView.get() })
        view->setBounds (large ? largeDisplayArea : displayArea);
}

//==============================================================================
void Ov7EditComp::editorSettingChanged (juce::String key)
{
    if (key == "GateTabClick")
    {
        // setDynTab does nothing when the gate tab is already active, so the display is requested
        // separately. If the tab did change, the second request merely repeats the same display.
        setDynTab (0);
        autoSwitchDisplay (gateDynDisplay);
    }
    else if (key == "CompTabClick")
    {
        setDynTab (1);
        autoSwitchDisplay (compDynDisplay);
    }
    else if (meterSettingChanged (key))
    {
    }
    else if (key == "DispTab")
    {
        const int d = strip.getDispTab();
        // A display may have no view, in which case getDisplayView gives null and the display is
        // skipped.
        for (int t = 0; t < numDisplays; ++t)
            if (auto* view = getDisplayView (t))
                view->setVisible (t == d);
        refreshEqSection();
        // Button 5 + t stands for display t, so the display numbers have to keep the order of the
        // buttons from 5 upwards.
        for (int t = 0; t < numDisplays; ++t)
            buttons[5 + t]->setToggleState (t == d, juce::dontSendNotification);
    }
    else if (key == "DynTab")
        applyDynTab();
    else if (key == "EqCurBand")
        refreshEqSection();
    else if (key == "EqSelectedBands")
    {
        auto* view = getEqView (getEqViewType());
        if (view == nullptr)
            return;
        selectedBands = view->getBandView().getSelectedBands();
        multiSelect = selectedBands.size() > 1;
        if (multiSelect)
        {
            // The selected band with the largest absolute gain becomes the reference for gain
            // edits, which scale the others by its change. Starting from -1 lets a band at zero
            // gain win, and the strict comparison keeps the first of equals: gains of 2, -6 and 6
            // give the band at -6.
            int best = selectedBands[0];
            float bestGain = -1.0f;
            for (int b : selectedBands)
            {
                const float g = std::abs (strip.getParamValue (Ov7Params::eqBandParam (juce::jlimit (0, 11, b), 5)));
                if (g > bestGain)
                {
                    bestGain = g;
                    best = b;
                }
            }
            referenceBand = best;
        }
        refreshEqSection();
    }
    else if (key == "FFTLen" || key == "FFTStepDiv")
    {
        SpectParams p;
        strip.getSpectParams (p);
        if (auto* c = getContainer())
            c->setSpectParams (p);
    }
    else if (key == "SpectEnable")
    {
        const bool on = strip.getSpectEnable();
        buttons[12]->setToggleState (on, juce::dontSendNotification);
        if (auto* c = getContainer())
            c->setSpectEnable (on);
    }
    else if (key == "EqMatchMode")
    {
        refreshEqSection();
        updateMatchButtons();
    }
    else if (key == "LargeEQ")
    {
        // The views get their new bounds first. The repeated DispTab broadcast then brings view
        // visibility, EQ section and display buttons up to date, and with matching on the spectra
        // and the target are shown again at the new size.
        applyLargeEq();
        owner.sendSettingChanged ("DispTab");
        if (strip.getEqMatchFlag())
        {
            showStoredSpectrum (false);
            showStoredSpectrum (true);
            updateEqMatchTarget();
        }
    }
    else if (key == "SrcSpect" || key == "RefSpect")
    {
        // The first argument is true for the source spectrum and false for the reference. A new
        // spectrum of either kind makes the earlier fit stale, hence the restart.
        showStoredSpectrum (key == "SrcSpect", true);
        startEqMatch();
    }
    else if (key == "EqFitNumBands")
        applyEqMatch();
    else if (key == "PlotEqMatchOnEqAxis")
    {
        showStoredSpectrum (true);
        showStoredSpectrum (false);
    }
    else if (key == "TaperEdges")
        startEqMatch();
    else if (key == "KnobDragMode")
    {
        for (auto* knob : knobs)
            owner.applyKnobDragMode (*knob);
    }
}

//==============================================================================
void Ov7EditComp::widgetClicked (juce::Component* c)
{
    const int lastEq = strip.getLastEqDispTab();
    const int dynDisplay = isGateDynTab() ? gateDynDisplay : compDynDisplay;
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i] == c)
        {
            if (i == 3)
            {
                // Monitoring the side chain makes sense while looking at its EQ, so a side-chain
                // display stays; from any other display the click leads to the current tab's
                // dynamics.
                if (! isSideChainDisplay())
                    autoSwitchDisplay (dynDisplay);
            }
            else if (i >= 12 && i <= 29)
                autoSwitchDisplay (lastEq);
            return;
        }
    for (int i = 0; i < knobs.size(); ++i)
        if (knobs[i] == c || valueBoxes[i] == c)
        {
            // Knobs 0 to 5 are the shared dynamics knobs, 6 to 8 edit the EQ and 10 to 12 lead to
            // the transient display. Knob 9 and those above 12 leave the display alone.
            if (i <= 5)
                autoSwitchDisplay (dynDisplay);
            else if (i <= 8)
                autoSwitchDisplay (lastEq);
            else if (i >= 10 && i <= 12)
                autoSwitchDisplay (transientDisplay);
            return;
        }
    for (int i = 0; i < comboBoxes.size(); ++i)
        if (comboBoxes[i] == c)
        {
            // The side-chain source can be chosen while its EQ is on screen, so box 2 does not
            // pull the user away from there.
            if (i == 2 && isSideChainDisplay())
                return;
            autoSwitchDisplay (i <= 3 ? dynDisplay : lastEq);
            return;
        }
    if (c == gatePresetBox.get())
        autoSwitchDisplay (gateDynDisplay);
    else if (c == compPresetBox.get())
        autoSwitchDisplay (compDynDisplay);
    else if (c == eqPresetBox.get())
        autoSwitchDisplay (lastEq);
}
