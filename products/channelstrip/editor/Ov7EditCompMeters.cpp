// The main panel's meters: where every meter value comes from and when it is read, the meter
// modes and ranges, the peak readouts and their reset, the output-gain match, the "Atten Meter"
// output while the window is open, and the panel timer that drives them with the section
// preset boxes and the EQ-matching progress. Each DSP meter is read through the container, one
// short locked read per meter.

#include "KvOv7C.h"
#include "Ov7EditComp.h"
#include "Ov7Editor.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"

#include <cmath>

namespace
{
// Two-point scales (position, dB): gain reduction 0..-r, transient -r..+r.
const float gainRows[4][4] = { { 0.0f, -6.0f, 1.0f, 0.0f },
                               { 0.0f, -12.0f, 1.0f, 0.0f },
                               { 0.0f, -24.0f, 1.0f, 0.0f },
                               { 0.0f, -36.0f, 1.0f, 0.0f } };
// The ends are symmetrical, so 0 dB falls at position 0.5: in the 12 dB row, -12 + 0.5 * 24 = 0.
const float transRows[4][4] = { { 0.0f, -6.0f, 1.0f, 6.0f },
                                { 0.0f, -12.0f, 1.0f, 12.0f },
                                { 0.0f, -24.0f, 1.0f, 24.0f },
                                { 0.0f, -36.0f, 1.0f, 36.0f } };

/** Row of a range in the tables (6, 12, 24, 36 dB); the 6 dB row for any other range. */
int rangeRow (int r)
{
    switch (r)
    {
        case 12:
            return 1;
        case 24:
            return 2;
        case 36:
            return 3;
        default:
            return 0;
    }
}

// Seven even steps across the travel. The label texts must agree with transRows: at 24 dB,
// position 1/6 is -24 + 48 / 6 = -16, the second label.
const float transPositions[7] = { 0.0f, 1.0f / 6, 2.0f / 6, 3.0f / 6, 4.0f / 6, 5.0f / 6, 1.0f };
const char* const transLabels6[7] = { "-6", "-4", "-2", "0", "2", "4", "6" };
const char* const transLabels12[7] = { "-12", "-8", "-4", "0", "4", "8", "12" };
const char* const transLabels24[7] = { "-24", "-16", "-8", "0", "8", "16", "24" };
const char* const transLabels36[7] = { "-36", "-24", "-12", "0", "12", "24", "36" };

// The I/O scale per meter mode: positions on the meter and their labels.
const float ioPositions[8] = { 0.0f, 1.0f / 7, 2.0f / 7, 3.0f / 7, 4.0f / 7, 5.0f / 7, 6.0f / 7, 1.0f };
const char* const ioLabels[8] = { "-96", "-48", "-24", "-12", "-6", "-3", "0", "3" };
// In the K tables 0 sits below the top, and the last label is the headroom above it: 12, 14 or 20.
// These match the amounts updateMeters adds to the output readouts in modes 3 to 5.
const float k12Positions[7] = { 0.0f, 2.0f / 13, 4.0f / 13, 7.0f / 13, 10.0f / 13, 11.0f / 13, 1.0f };
const char* const k12Labels[7] = { "-96", "-48", "-24", "-12", "0", "4", "12" };
const float k14Positions[7] = { 0.0f, 4.0f / 27, 8.0f / 27, 14.0f / 27, 20.0f / 27, 22.0f / 27, 1.0f };
const char* const k14Labels[7] = { "-96", "-48", "-24", "-12", "0", "4", "14" };
const float k20Positions[8] = { 0.0f, 2.0f / 15, 4.0f / 15, 7.0f / 15, 2.0f / 3, 11.0f / 15, 13.0f / 15, 1.0f };
const char* const k20Labels[8] = { "-96", "-48", "-24", "-12", "0", "4", "12", "20" };

// About 3.01 dB, the gap between a sine's peak and its RMS. Adding it makes a full-scale sine read
// 0 dB on an RMS meter.
const float rmsNormDb = 20.0f * std::log10 (std::sqrt (2.0f));

// Averages two levels as powers, not as decibels: -10 and -20 dB give (0.1 + 0.01) / 2 = 0.055,
// about -12.6 dB. If both are minus infinity, the result is too, which matchOutputGain checks for.
float powerMeanDb (float aDb, float bDb)
{
    return 10.0f * std::log10 ((std::pow (10.0f, aDb / 10.0f) + std::pow (10.0f, bDb / 10.0f)) / 2.0f);
}
} // namespace

//==============================================================================
void Ov7EditComp::timerCallback()
{
    refreshSectionPresetBoxes();
    // The new values must be stored before the meters are refreshed, or the display would lag one
    // tick behind.
    updateMeters();
    for (auto* meter : meters)
        meter->refresh();
    if (eqView->isLearning())
        learnProgress.setProgress (eqView->getLearnProgress());
    else if (buttons[22]->getToggleState())
    {
        // The view has stopped learning while the button is still down, so the learning ran to its
        // end. Clearing the button keeps finishLearn from running again on the next tick.
        // abandonLearn clears it itself and so never leads here.
        finishLearn();
        buttons[22]->setToggleState (false, juce::dontSendNotification);
    }
    takeEqFitResult();
}

void Ov7EditComp::refreshSectionPresetBoxes()
{
    for (auto* box : { gatePresetBox.get(), compPresetBox.get(), eqPresetBox.get() })
        box->updateText();
}

// Runs on each timer tick. A false result from a read means there is no new value, and that flag
// travels with the number into setValue. The locals are reused from one read to the next, so a
// number without its flag may belong to another meter.
void Ov7EditComp::updateMeters()
{
    auto* c = getContainer();
    if (c == nullptr)
        return;
    // A section switched off reads nothing new; its meters fall idle rather than hold the last
    // reduction (which "Atten Meter" would report to the host as still going on).
    auto idleWhenOff = [this] (int enable, bool& valid, float& a, float& b, float idleA, float idleB)
    {
        // Idle values are used only when there is no reading and the section is off. Setting valid
        // then sends them on to the meters and readouts as if they had been read. With the section
        // on, a missed read stays invalid.
        if (! valid && strip.getParamValue (enable) == 0.0f)
        {
            valid = true;
            a = idleA;
            b = idleB;
        }
    };
    float level = 0.0f, gain = 0.0f;
    bool valid = c->readGateMeters (level, gain);
    idleWhenOff (Ov7Params::gateEnable, valid, level, gain, -144.0f, 0.0f);
    meterValues[gateIn]->setValue (level, valid);
    meterValues[gateGain]->setValue (gain, valid);
    if (valid)
    {
        readouts[gateInReadout]->update (level);
        readouts[gateGainReadout]->update (gain);
    }
    valid = c->readCompMeters (level, gain);
    idleWhenOff (Ov7Params::compEnable, valid, level, gain, -144.0f, 0.0f);
    meterValues[compIn]->setValue (level, valid);
    meterValues[compGain]->setValue (gain, valid);
    if (valid)
    {
        readouts[compInReadout]->update (level);
        readouts[compGainReadout]->update (gain);
    }
    // The window owns the compressor's readings while it is open, so it feeds "Atten Meter".
    if (auto* atten = strip.getAttenMeterParam())
    {
        const float a = Ov7Processor::attenFromGainDb (meterValues[compGain]->getValue());
        // The host is notified only when the value differs, not on every tick.
        if (a != atten->get())
            atten->setValueNotifyingHost (a);
    }

    float a = 0.0f, s = 0.0f;
    valid = c->readTransientGains (a, s);
    idleWhenOff (Ov7Params::transEnable, valid, a, s, 0.0f, 0.0f);
    meterValues[transAttack]->setValue (a, valid);
    meterValues[transSustain]->setValue (s, valid);

    float left = 0.0f, right = 0.0f;
    valid = c->readInPeak (left, right);
    for (int i : { (int) inPeakL, (int) inPeakHoldL })
        meterValues[i]->setValue (left, valid);
    for (int i : { (int) inPeakR, (int) inPeakHoldR })
        meterValues[i]->setValue (right, valid);
    valid = c->readInRms (left, right);
    // The offset is rmsNormDb or 0, as last set by applyMeterMode or by a change of the
    // normalising preference.
    for (int i : { (int) inRmsL, (int) inRmsHoldL })
        meterValues[i]->setValue (left + rmsNormOffset, valid);
    for (int i : { (int) inRmsR, (int) inRmsHoldR })
        meterValues[i]->setValue (right + rmsNormOffset, valid);

    const int mode = strip.getMeterMode();
    valid = c->readOutPeak (left, right);
    for (int i : { (int) outPeakL, (int) outPeakHoldL })
        meterValues[i]->setValue (left, valid);
    for (int i : { (int) outPeakR, (int) outPeakHoldR })
        meterValues[i]->setValue (right, valid);
    // Modes 0 and 1 show peak in the output readouts and modes above 1 show RMS, so just one of
    // the two blocks writes them on a tick.
    if (valid && ! readoutHoldoff && mode < 2)
    {
        readouts[outReadoutL]->update (left);
        readouts[outReadoutR]->update (right);
    }
    valid = c->readOutRms (left, right);
    for (int i : { (int) outRmsL, (int) outRmsHoldL })
        meterValues[i]->setValue (left + rmsNormOffset, valid);
    for (int i : { (int) outRmsR, (int) outRmsHoldR })
        meterValues[i]->setValue (right + rmsNormOffset, valid);
    if (valid && ! readoutHoldoff && mode > 1)
    {
        // Only the readout text gets the K amount; the meter values go without it. In mode 4 an
        // RMS of -20 dB reads -20 + 3.01 + 14, about -3.
        const float k = mode == 3 ? 12.0f : mode == 4 ? 14.0f : mode == 5 ? 20.0f : 0.0f;
        readouts[outReadoutL]->update (left + rmsNormOffset + k);
        readouts[outReadoutR]->update (right + rmsNormOffset + k);
    }
    // The output readouts skip the three ticks after the limiter was switched on.
    if (readoutHoldoff)
    {
        // The test uses the count before it is raised. Counting from 0, the ticks see 0, 1 and 2,
        // and the flag falls on the third, after that tick's readouts were already passed over.
        // The fourth tick updates them again.
        const bool done = holdoffTicks >= 2;
        ++holdoffTicks;
        if (done)
            readoutHoldoff = false;
    }

    float peak = 0.0f, limitLeft = 0.0f, limitRight = 0.0f, limitGain = 0.0f;
    // Only the peak is used here, and only while button 37 is on; the other three results are
    // dropped.
    valid = c->readLimiterMeters (peak, limitLeft, limitRight, limitGain);
    if (valid && buttons[37]->getToggleState())
        limiterReadout.update (peak);
}

//==============================================================================
void Ov7EditComp::resetPeakHold (int group)
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    // Shift, Ctrl or the right button widens the reset to all groups. The modifiers are those held
    // at the time of the call, so it has to run while the click is being handled.
    const bool all = mods.isShiftDown() || mods.isCtrlDown() || mods.isRightButtonDown();
    const int pairs[3][2] = { { gateInReadout, gateGainReadout },
                              { compInReadout, compGainReadout },
                              { outReadoutL, outReadoutR } };
    for (int g = 0; g < 3; ++g)
        if (all || g == group)
            for (int r : pairs[g])
                readouts[r]->reset();
    // Group 3 is the limiter, whose single readout is not part of the pairs above.
    if (all || group == 3)
        limiterReadout.reset();
    if (group == 1 && mods.isAltDown())
        matchOutputGain();
}

// Shifts parameter 2 by the difference between input and output RMS. With -18 dB in, -15 dB out
// and the parameter at 1, it becomes 1 - 18 + 15 = -2. Both sides carry the same normalising
// offset, so it cancels out.
void Ov7EditComp::matchOutputGain()
{
    const float in = powerMeanDb (meterValues[inRmsL]->getValue(), meterValues[inRmsR]->getValue());
    const float out = powerMeanDb (meterValues[outRmsL]->getValue(), meterValues[outRmsR]->getValue());
    // Silence can give minus infinity, and the difference would then be no usable gain, so the
    // parameter is left alone.
    if (! std::isfinite (in) || ! std::isfinite (out))
        return;
    owner.writeParamPlainWithGesture (2, strip.getParamValue (2) + in - out);
}

// Modes 3 to 5 are normalised whatever the preference says; in the other modes the preference
// decides.
bool Ov7EditComp::isRmsNormalised() const
{
    const int m = strip.getMeterMode();
    return strip.getMeterRmsNorm() || (m >= 3 && m <= 5);
}

// The range is a positive number of dB. For 24 the scale runs from -24 to 0 and the meter takes
// the row with the same ends. The two agree only for 6, 12, 24 and 36, the ranges with a row of
// their own.
void Ov7EditComp::setGainRangeScale (int meter, int scale, int range)
{
    scales[scale]->setValueRange ((float) -range, 0.0f);
    meters[meter]->setScale (gainRows[rangeRow (range)], 2, true);
    repaint();
}

void Ov7EditComp::setTransRange (int range)
{
    const char* const* labels = range == 6    ? transLabels6
                                : range == 12 ? transLabels12
                                : range == 36 ? transLabels36
                                              : transLabels24;
    auto& scale = *scales[transScale];
    // The scale is set to run from 0 to 1 because the ticks are given as positions along it, not
    // as dB.
    scale.getScale().set (0.0f, 1.0f, false, scale.getPlotLength(), true);
    scale.setTicks (transPositions, labels, 7);
    for (int m : { (int) transAttackMeter, (int) transSustainMeter })
        meters[m]->setScale (transRows[rangeRow (range)], 2, true);
}

// Modes outside 0 to 5 change nothing. Modes 0 to 2 share the plain dB scale and 3 to 5 each have
// their own. The offset is worked out from the stored mode, not from m, so the preference must be
// stored before this is called.
void Ov7EditComp::applyMeterMode (int m)
{
    if (m < 0 || m > 5)
        return;
    // The cast is unchecked, so these four entries must hold KvMultiMeterBar objects.
    for (int i : { (int) inMeterL, (int) outMeterL, (int) outMeterR, (int) inMeterR })
        static_cast<KvMultiMeterBar*> (meters[i])->setMode (m);
    auto& scale = *scales[ioScale];
    scale.getScale().set (0.0f, 1.0f, false, scale.getPlotLength(), true);
    if (m < 3)
        scale.setTicks (ioPositions, ioLabels, 8);
    else if (m == 3)
        scale.setTicks (k12Positions, k12Labels, 7);
    else if (m == 4)
        scale.setTicks (k14Positions, k14Labels, 7);
    else
        scale.setTicks (k20Positions, k20Labels, 8);
    // The K modes read RMS normalised to a sine's peak.
    rmsNormOffset = isRmsNormalised() ? rmsNormDb : 0.0f;
}

// Applies one changed preference and returns false for a key it does not handle. The new value is
// read back from the processor, so it must be stored before the key is sent.
bool Ov7EditComp::meterSettingChanged (const juce::String& key)
{
    // Starting a timer that is already running just gives it the new interval.
    if (key == "MeterUpdateMsec")
        startTimer (strip.getMeterUpdateMsec());
    else if (key == "GateGainRange")
        setGainRangeScale (gateGainMeter, gateGainScale, strip.getGateGainRange());
    else if (key == "CompGainRange")
        setGainRangeScale (compGainMeter, compGainScale, strip.getCompGainRange());
    else if (key == "TransGainRange")
        setTransRange (strip.getTransGainRange());
    else if (key == "MeterMode")
        applyMeterMode (strip.getMeterMode());
    else if (key == "MeterPeakHold")
    {
        const bool hold = strip.getMeterPeakHold();
        for (int i : { (int) inMeterL, (int) outMeterL, (int) outMeterR, (int) inMeterR })
            meters[i]->setShowPeak (hold);
    }
    else if (key == "MeterRmsNorm")
        rmsNormOffset = isRmsNormalised() ? rmsNormDb : 0.0f;
    else if (key == "MeterShowInput")
    {
        // This only hides the bars and their borders. updateMeters goes on filling the input
        // values, so matchOutputGain still has an input level to work from.
        const bool shown = strip.getMeterShowInput();
        for (juce::Component* c :
             { static_cast<juce::Component*> (meters[inMeterL]), static_cast<juce::Component*> (meters[inMeterR]),
               static_cast<juce::Component*> (&inBorderL), static_cast<juce::Component*> (&inBorderR) })
            c->setVisible (shown);
    }
    else
        return false;
    return true;
}
