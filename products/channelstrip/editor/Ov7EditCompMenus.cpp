// The main panel's option menus (view, spectrum, display ranges, meters): each shows the stored
// display preferences ticked, stores the one chosen in the preferences file shared by all
// instances and broadcasts its key (the meter menu also sets the limiter's ceiling). The menus
// open under their buttons and act when they close.

#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"
#include "SecPresetText.h"

#include <cmath>

namespace
{
const int spectRanges[] = { 48, 72, 96, 120, 144 };
const int fftLengths[] = { 2048, 4096, 8192, 16384, 32768, 65536 };
const int overlaps[] = { 1, 2, 4, 8 };
const int smoothings[] = { 0, 24, 12, 6, 3, 2 };
const char* const smoothingNames[] = { "Off", "1/24 oct", "1/12 oct", "1/6 oct", "1/3 oct", "1/2 oct" };
const int decays[] = { 0, 15, 30, 45, 60, 75, 90 };
const int eqGainRanges[] = { 6, 12, 24 };
const int dynGainRanges[] = { 6, 12, 24, 36 };
const int timeRanges[] = { 1, 2, 4, 8 };
const char* const meterModes[] = { "Peak", "Peak & RMS", "RMS", "K-12", "K-14", "K-20" };
const float ceilings[] = { -0.1f, -0.5f, -1.0f, -3.0f, -6.0f };
const char* const ceilingNames[] = { "-0.1 dB", "-0.5 dB", "-1 dB", "-3 dB", "-6 dB" };

bool isKMode (int mode)
{
    return mode >= 3 && mode <= 5;
}

/** Items firstId.. for the values, each ticked when it is the current one. */
template <size_t n>
juce::PopupMenu valueMenu (int firstId, const int (&values)[n], int current, const juce::String& suffix,
                           const char* const* names = nullptr)
{
    juce::PopupMenu menu;
    for (size_t i = 0; i < n; ++i)
        menu.addItem (firstId + (int) i, names != nullptr ? juce::String (names[i]) : juce::String (values[i]) + suffix,
                      true, current == values[i]);
    return menu;
}

template <typename Target>
void showUnder (juce::PopupMenu menu, juce::Component* button, Target* target, void (Target::*handler) (int))
{
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (button),
                        new PopUpCallback<Target> (target, handler));
}
} // namespace

void Ov7EditComp::toggleLargeEq()
{
    strip.setLargeEQ (! strip.getLargeEQ());
    owner.sendSettingChanged ("LargeEQ");
}

bool Ov7EditComp::isRmsNormOn() const
{
    return isRmsNormalised();
}

//==============================================================================
juce::PopupMenu Ov7EditComp::buildViewMenu()
{
    shownToggles.largeEq = strip.getLargeEQ();
    shownToggles.viewInfo = strip.getViewInfo();
    shownToggles.autoDisp = strip.getAutoDisp();
    juce::PopupMenu menu;
    menu.addItem (1, "Large EQ", true, shownToggles.largeEq);
    menu.addItem (2, "Information bar", true, shownToggles.viewInfo);
    menu.addItem (3, "Automatically switch display", true, shownToggles.autoDisp);
    return menu;
}

void Ov7EditComp::onViewMenuResult (int id)
{
    switch (id)
    {
        case 1:
            strip.setLargeEQ (! shownToggles.largeEq);
            owner.sendSettingChanged ("LargeEQ");
            break;
        case 2:
            strip.setViewInfo (! shownToggles.viewInfo);
            owner.sendSettingChanged ("ViewInfo");
            break;
        case 3:
            // Read at the next click; nothing to tell.
            strip.setAutoDisp (! shownToggles.autoDisp);
            break;
        default:
            break;
    }
}

void Ov7EditComp::showViewMenu()
{
    showUnder (buildViewMenu(), buttons[0], this, &Ov7EditComp::onViewMenuResult);
}

//==============================================================================
juce::PopupMenu Ov7EditComp::buildSpectrumMenu()
{
    // While matching, the analysis must stay as the learned spectra were made.
    const bool free = ! strip.getEqMatchFlag();
    juce::PopupMenu menu;
    menu.addSubMenu ("Range", valueMenu (4, spectRanges, strip.getSpectRange(), " dB"), true);
    menu.addSubMenu ("FFT Length", valueMenu (9, fftLengths, strip.getFFTLen(), {}), free);
    menu.addSubMenu ("Overlap", valueMenu (15, overlaps, strip.getFFTStepDiv(), {}), free);
    menu.addSubMenu ("Smoothing", valueMenu (19, smoothings, strip.getSpectSmooth(), {}, smoothingNames), free);
    juce::PopupMenu decay;
    const int current = strip.getSpectDecay();
    for (int i = 0; i < 7; ++i)
        decay.addItem (25 + i, i == 0 ? juce::String ("Off") : juce::String (decays[i]) + " dB/sec", true,
                       current == decays[i]);
    menu.addSubMenu ("Decay Limit", decay, free);
    return menu;
}

void Ov7EditComp::onSpectrumMenuResult (int id)
{
    const char* key = nullptr;
    if (id >= 4 && id <= 8)
    {
        strip.setSpectRange (24 * (id - 2));
        key = "SpectRange";
    }
    else if (id >= 9 && id <= 14)
    {
        strip.setFFTLen (2048 << (id - 9));
        key = "FFTLen";
    }
    else if (id >= 15 && id <= 18)
    {
        strip.setFFTStepDiv (1 << (id - 15));
        key = "FFTStepDiv";
    }
    else if (id >= 19 && id <= 24)
    {
        strip.setSpectSmooth (smoothings[id - 19]);
        key = "SpectSmooth";
    }
    else if (id >= 25 && id <= 31)
    {
        strip.setSpectDecay (15 * (id - 25));
        key = "SpectDecay";
    }
    if (key != nullptr)
        owner.sendSettingChanged (key);
}

void Ov7EditComp::showSpectrumMenu()
{
    showUnder (buildSpectrumMenu(), buttons[13], this, &Ov7EditComp::onSpectrumMenuResult);
}

//==============================================================================
juce::PopupMenu Ov7EditComp::buildRangeMenu()
{
    juce::PopupMenu menu;
    menu.addSubMenu ("EQ Gain Range", valueMenu (1, eqGainRanges, strip.getEqGainRange(), " dB"));
    menu.addSubMenu ("Gate Gain Range", valueMenu (4, dynGainRanges, strip.getGateGainRange(), " dB"));
    menu.addSubMenu ("Comp Gain Range", valueMenu (8, dynGainRanges, strip.getCompGainRange(), " dB"));
    menu.addSubMenu ("Transient Gain Range", valueMenu (12, dynGainRanges, strip.getTransGainRange(), " dB"));
    menu.addSubMenu ("Time Range", valueMenu (16, timeRanges, strip.getTimeRange(), " sec"));
    return menu;
}

void Ov7EditComp::onRangeMenuResult (int id)
{
    auto dynRange = [] (int offset) { return dynGainRanges[juce::jlimit (0, 3, offset)]; };
    const char* key = nullptr;
    if (id >= 1 && id <= 3)
    {
        strip.setEqGainRange (eqGainRanges[id - 1]);
        key = "EqGainRange";
    }
    else if (id >= 4 && id <= 7)
    {
        strip.setGateGainRange (dynRange (id - 4));
        key = "GateGainRange";
    }
    else if (id >= 8 && id <= 11)
    {
        strip.setCompGainRange (dynRange (id - 8));
        key = "CompGainRange";
    }
    else if (id >= 12 && id <= 15)
    {
        strip.setTransGainRange (dynRange (id - 12));
        key = "TransGainRange";
    }
    else if (id >= 16 && id <= 19)
    {
        strip.setTimeRange (1 << (id - 16));
        key = "TimeRange";
    }
    if (key != nullptr)
        owner.sendSettingChanged (key);
}

void Ov7EditComp::showRangeMenu()
{
    showUnder (buildRangeMenu(), buttons[4], this, &Ov7EditComp::onRangeMenuResult);
}

//==============================================================================
juce::PopupMenu Ov7EditComp::buildMeterMenu()
{
    const int mode = strip.getMeterMode();
    const int shownMode = static_cast<KvMultiMeterBar*> (meters[outMeterL])->getMode();
    shownToggles.showInput = strip.getMeterShowInput();
    shownToggles.peakHold = strip.getMeterPeakHold();
    shownToggles.rmsNorm = strip.getMeterRmsNorm();
    juce::PopupMenu menu;
    for (int m = 0; m < 6; ++m)
        menu.addItem (m + 1, meterModes[m], true, mode == m);
    menu.addSeparator();
    menu.addItem (7, "Show Input Meter", true, shownToggles.showInput);
    menu.addItem (8, "Peak Hold", ! isKMode (shownMode), shownToggles.peakHold);
    menu.addItem (9, "RMS norm +3 dB", ! isKMode (mode), isRmsNormOn());
    menu.addSeparator();
    juce::PopupMenu ceiling;
    const float now = strip.getParamValue (Ov7Params::limiterCeiling);
    for (int i = 0; i < 5; ++i)
        ceiling.addItem (10 + i, ceilingNames[i], true, std::abs (now - ceilings[i]) <= 0.001f);
    menu.addSubMenu ("Limiter Ceiling", ceiling);
    return menu;
}

void Ov7EditComp::onMeterMenuResult (int id)
{
    if (id >= 1 && id <= 6)
    {
        const int mode = id - 1;
        if (mode != strip.getMeterMode())
        {
            readouts[outReadoutL]->reset();
            readouts[outReadoutR]->reset();
        }
        strip.setMeterMode (mode);
        owner.sendSettingChanged ("MeterMode");
    }
    else if (id == 7)
    {
        strip.setMeterShowInput (! shownToggles.showInput);
        owner.sendSettingChanged ("MeterShowInput");
    }
    else if (id == 8)
    {
        strip.setMeterPeakHold (! shownToggles.peakHold);
        owner.sendSettingChanged ("MeterPeakHold");
    }
    else if (id == 9)
    {
        strip.setMeterRmsNorm (! shownToggles.rmsNorm);
        owner.sendSettingChanged ("MeterRmsNorm");
    }
    else if (id >= 10 && id <= 14)
        owner.writeParamPlainWithGesture (Ov7Params::limiterCeiling, ceilings[id - 10]);
}

void Ov7EditComp::showMeterMenu()
{
    showUnder (buildMeterMenu(), buttons[36], this, &Ov7EditComp::onMeterMenuResult);
}
