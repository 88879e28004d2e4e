// Display choices: the three pop-up menus, the product's rows of the preferences dialog, the
// editor's own reactions to setting keys and the spectrum source. Every choice is a
// preference (shared by all instances) announced by its key.

#include "BandViewComp.h"
#include "DynViewComp.h"
#include "KvSliderPropertyComponent.h"
#include "QxEditor.h"
#include "QxEngineAccess.h"
#include "QxProcessor.h"

using namespace QxLayout;

// Returns at once; the handler runs later, when the menu closes. Closing it without a choice
// yields 0, which is why item ids start at 1 and the handlers ignore other values.
void QxEditor::showMenuAt (juce::PopupMenu menu, juce::Component& target, void (QxEditor::*handler) (int))
{
    juce::Component::SafePointer<QxEditor> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [self, handler] (int result)
                        {
                            // The editor can be deleted while its menu is still open, and the safe
                            // pointer then reads as null.
                            if (self != nullptr)
                                (self.getComponent()->*handler) (result);
                        });
}

// Ids run from 1 to 36 across the submenus without overlap, since one handler receives them all.
// Each submenu's formula from id to value is repeated in onDisplayOptionsResult, and the two must
// change together or the tick would show something other than what a click stores.
juce::PopupMenu QxEditor::buildDisplayOptionsMenu()
{
    auto& p = qxProcessor;
    juce::PopupMenu menu;
    // Builds a submenu and ticks the item whose id maps to the stored value. A stored value that
    // matches none leaves the submenu without a tick.
    auto sub = [] (std::initializer_list<std::pair<int, const char*>> items, int stored, int (*valueOf) (int id))
    {
        juce::PopupMenu m;
        for (const auto& item : items)
            m.addItem (item.first, item.second, true, valueOf (item.first) == stored);
        return m;
    };
    menu.addSectionHeader ("Display Options");
    menu.addSubMenu ("Gain Range", sub ({ { 1, "6 dB" }, { 2, "12 dB" }, { 3, "18 dB" }, { 4, "24 dB" } },
                                        p.getGainRange(), [] (int id) { return 6 * id; }));
    // Ids 5, 6 and 7 give 48, 72 and 96: 24 * 5 - 72 = 48.
    menu.addSubMenu ("Input Range", sub ({ { 5, "48 dB" }, { 6, "72 dB" }, { 7, "96 dB" } }, p.getInputRange(),
                                         [] (int id) { return 24 * id - 72; }));
    menu.addSectionHeader ("Spectrum Options");
    // Id 11 stores 3, which is not a tap of its own; applySpectSource turns it into input or
    // external.
    menu.addSubMenu ("Source",
                     sub ({ { 8, "Input" }, { 9, "Output" }, { 10, "External Side-Chain" }, { 11, "Side-Chain" } },
                          p.getSpectSource(), [] (int id) { return id - 8; }));
    // Same steps as the input range with another base: 24 * 12 - 240 = 48.
    menu.addSubMenu ("Range", sub ({ { 12, "48 dB" }, { 13, "72 dB" }, { 14, "96 dB" } }, p.getSpectRange(),
                                   [] (int id) { return 24 * id - 240; }));
    // Each id doubles the length, from 2048 << 0 at id 15 to 2048 << 5 = 65536 at id 20.
    menu.addSubMenu (
        "FFT Length",
        sub ({ { 15, "2048" }, { 16, "4096" }, { 17, "8192" }, { 18, "16384" }, { 19, "32768" }, { 20, "65536" } },
             p.getFFTLen(), [] (int id) { return 2048 << (id - 15); }));
    menu.addSubMenu ("Overlap", sub ({ { 21, "1" }, { 22, "2" }, { 23, "4" }, { 24, "8" } }, p.getFFTStepDiv(),
                                     [] (int id) { return 1 << (id - 21); }));
    // The value is the denominator of the octave fraction: id 26 gives 24, id 27 gives 12, id 29
    // gives 24 >> 3 = 3. Off needs its own case because id 25 would shift by a negative count.
    menu.addSubMenu (
        "Smoothing",
        sub ({ { 25, "Off" }, { 26, "1/24 oct" }, { 27, "1/12 oct" }, { 28, "1/6 oct" }, { 29, "1/3 oct" } },
             p.getSpectSmooth(), [] (int id) { return id == 25 ? 0 : 24 >> (id - 26); }));
    // Id 30 works out to 0, which stands for no limit, and id 36 to 15 * 36 - 450 = 90.
    menu.addSubMenu ("Decay Limit", sub ({ { 30, "Off" },
                                           { 31, "15 dB/sec" },
                                           { 32, "30 dB/sec" },
                                           { 33, "45 dB/sec" },
                                           { 34, "60 dB/sec" },
                                           { 35, "75 dB/sec" },
                                           { 36, "90 dB/sec" } },
                                         p.getSpectDecay(), [] (int id) { return 15 * id - 450; }));
    return menu;
}

// Stores the value first and announces the key second, because whoever reacts to a key reads the
// value back from the processor. An id outside the ranges, such as 0 for a dismissed menu, changes
// nothing.
void QxEditor::onDisplayOptionsResult (int id)
{
    auto& p = qxProcessor;
    if (id >= 1 && id <= 4)
    {
        p.setGainRange (6 * id);
        sendSettingChanged ("GainRange");
    }
    else if (id >= 5 && id <= 7)
    {
        p.setInputRange (24 * id - 72);
        sendSettingChanged ("InputRange");
    }
    else if (id >= 8 && id <= 11)
    {
        p.setSpectSource (id - 8);
        sendSettingChanged ("SpectSource");
    }
    else if (id >= 12 && id <= 14)
    {
        p.setSpectRange (24 * id - 240);
        sendSettingChanged ("SpectRange");
    }
    else if (id >= 15 && id <= 20)
    {
        p.setFFTLen (2048 << (id - 15));
        // The FFT length and the overlap have no branch in editorSettingChanged, so the analyser
        // is given them here, before the key goes out.
        applySpectParams();
        sendSettingChanged ("FFTLen");
    }
    else if (id >= 21 && id <= 24)
    {
        p.setFFTStepDiv (1 << (id - 21));
        applySpectParams();
        sendSettingChanged ("FFTStepDiv");
    }
    else if (id >= 25 && id <= 29)
    {
        p.setSpectSmooth (id == 25 ? 0 : 24 >> (id - 26));
        sendSettingChanged ("SpectSmooth");
    }
    else if (id >= 30 && id <= 36)
    {
        p.setSpectDecay (15 * id - 450);
        sendSettingChanged ("SpectDecay");
    }
}

// The first three items are switches that show their state. The last two are commands that set
// several switches at once and so carry no tick.
juce::PopupMenu QxEditor::buildViewMenu()
{
    auto& p = qxProcessor;
    juce::PopupMenu menu;
    menu.addItem (1, "View controls", true, p.getViewControls());
    menu.addItem (2, "View dynamics response plot", true, p.getViewDynResp());
    menu.addItem (3, "View info bar", true, p.getViewInfo());
    menu.addSeparator();
    menu.addItem (4, "Set full view");
    menu.addItem (5, "Set default view");
    return menu;
}

void QxEditor::onViewMenuResult (int id)
{
    auto& p = qxProcessor;
    switch (id)
    {
        case 1:
            p.setViewControls (! p.getViewControls());
            break;
        case 2:
            p.setViewDynResp (! p.getViewDynResp());
            break;
        case 3:
            p.setViewInfo (! p.getViewInfo());
            break;
        // Full view hides the controls and the response plot; the info bar keeps its state here
        // and in the default view.
        case 4:
            p.setViewControls (false);
            p.setViewDynResp (false);
            break;
        case 5:
            p.setViewControls (true);
            p.setViewDynResp (true);
            break;
        // A dismissed menu leaves early, so no layout is redone for nothing.
        default:
            return;
    }
    // One key covers all the view switches, and editorSettingChanged answers it with a single
    // applyViewLayout.
    sendSettingChanged ("View");
}

juce::PopupMenu QxEditor::buildMeterMenu()
{
    auto& p = qxProcessor;
    const int mode = p.getMeterMode();
    const bool kMode = mode >= 3 && mode <= 5;
    const char* const names[6] = { "Peak", "Peak & RMS", "RMS", "K-12", "K-14", "K-20" };
    juce::PopupMenu menu;
    for (int i = 0; i < 6; ++i)
        menu.addItem (i + 1, names[i], true, mode == i);
    menu.addSeparator();
    // In the K modes the RMS item is greyed but still ticked, because isRmsNormActive counts those
    // modes as normalised whatever the stored switch says.
    menu.addItem (7, "Peak Hold", ! levelMeters[0]->isKMode(), p.getMeterPeakHold());
    menu.addItem (8, "RMS norm +3 dB", ! kMode, isRmsNormActive());
    return menu;
}

void QxEditor::onMeterMenuResult (int id)
{
    auto& p = qxProcessor;
    if (id >= 1 && id <= 6)
    {
        // The mode has to be stored before the editor's own setMeterMode runs, as that works out
        // the RMS offset from the processor's stored mode and not from its argument.
        p.setMeterMode (id - 1);
        setMeterMode (id - 1);
    }
    else if (id == 7)
    {
        p.setMeterPeakHold (! p.getMeterPeakHold());
        setMeterPeakHold (p.getMeterPeakHold());
    }
    else if (id == 8)
    {
        p.setMeterRmsNorm (! p.getMeterRmsNorm());
        sendSettingChanged ("MeterRmsNorm");
    }
}

//==============================================================================
// Preferences dialog

void QxEditor::addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                                  bool)
{
    // The order of the values is fixed: applyPreferenceRows reads the gain range from position 0
    // and the learn bias from position 1. The array owns the Value objects.
    auto* range = values.add (new juce::Value (qxProcessor.getGainRange()));
    juce::Array<juce::var> rangeValues;
    for (int v : QxProcessor::getGainRangeValues())
        rangeValues.add (v);
    // Choice n writes the nth entry of rangeValues, so both lists need the same length and order.
    rows.add (new juce::ChoicePropertyComponent (*range, "Gain display range", QxProcessor::getGainRangeChoices(),
                                                 rangeValues));
    auto* bias = values.add (new juce::Value ((double) qxProcessor.getLearnBias()));
    rows.add (
        new KvSliderPropertyComponent (*bias, "Learn bias, dB", -24.0, 24.0, 0.1));
}

void QxEditor::applyPreferenceRows (juce::OwnedArray<juce::Value>& values)
{
    // Without both rows there is nothing reliable to read by position, so neither setting is
    // touched.
    if (values.size() < 2)
        return;
    qxProcessor.setGainRange ((int) values[0]->getValue());
    qxProcessor.setLearnBias ((float) (double) values[1]->getValue());
}

void QxEditor::applyPreferences()
{
    // Only the gain range is announced here. The learn bias needs no key, because learnStep reads
    // it afresh on each step.
    sendSettingChanged ("GainRange");
    KvEditor::applyPreferences();
}

//==============================================================================
// Setting keys

void QxEditor::setKnobDragMode()
{
    for (auto* knob : knobs)
        applyKnobDragMode (*knob);
}

// The key says only what changed; the new value is read from the processor, so it must have been
// stored beforehand. The timer interval is held between 20 and 500 ms, so a stored 5 runs at 20.
// Keys without a branch are ignored.
void QxEditor::editorSettingChanged (juce::String key)
{
    auto& p = qxProcessor;
    if (key == "KnobDragMode")
        setKnobDragMode();
    else if (key == "MeterUpdateMsec")
        startTimer (juce::jlimit (20, 500, p.getMeterUpdateMsec()));
    else if (key == "SpectEnable")
    {
        // Shows the state without notifying, so the update is not taken for a click.
        buttons[spectButton]->setToggleState (p.getSpectEnable(), juce::dontSendNotification);
        QxEngineAccess::setSpectEnable (p, p.getSpectEnable());
    }
    else if (key == "SpectSource")
        applySpectSource();
    else if (key == "MeterMode")
        setMeterMode (p.getMeterMode());
    else if (key == "MeterPeakHold")
        setMeterPeakHold (p.getMeterPeakHold());
    else if (key == "MeterRmsNorm")
        rmsNormOffset = isRmsNormActive() ? rmsNormDb : 0.0f;
    else if (key == "View")
        applyViewLayout();
    else if (key == "PresetLoad")
        checkCurrentBand();
}

// Fills a struct from the stored settings and passes it straight back to the processor.
void QxEditor::applySpectParams()
{
    // The engine's analyser takes the new settings as the view's request does.
    SpectParams settings;
    qxProcessor.getSpectParams (settings);
    qxProcessor.setSpectParams (settings);
}

// Turns the stored choice into a real tap and captions the view with that tap.
void QxEditor::applySpectSource()
{
    int s = qxProcessor.getSpectSource();
    // The side-chain choice depends on the current band: a value below 3 means the tap is the
    // input (0), otherwise the external side-chain (2). Only the local copy changes, so the
    // preference remains 3 and can resolve differently for another band.
    if (s == 3) // follow the current band's key
        s = plain (bandParam (currentBand, QxParams::sideChain)) < 3.0f ? 0 : 2;
    qxProcessor.setSpectTapChoice (s);
    if (bandViewComp != nullptr)
        bandViewComp->setSpectCaption (s == 0 ? "Input" : s == 1 ? "Output" : s == 2 ? "ExtSC" : "?");
}
