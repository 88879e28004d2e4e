// The editor's timer: the parameter poll, the meters, the peak read-outs and learning.

#include "BandViewComp.h"
#include "DynViewComp.h"
#include "KvLog.h"
#include "KvParameter.h"
#include "QxEditor.h"
#include "QxEngineAccess.h"
#include "QxProcessor.h"

#include <cmath>

using namespace QxLayout;

namespace
{
const char* const tag = "QxEditor";

// Tells whether a changed parameter alters the drawing in the band view, to spare repaints for the
// others.
bool affectsBandView (int index)
{
    // The slope is a whole parameter index and not a band offset, so it is tested before the index
    // is reduced to one.
    if (index == QxParams::xoverSlope)
        return true;
    if (index >= QxParams::numBands * QxParams::paramsPerBand)
        return false;
    // The remainder is the parameter's offset within its band. The comparison relies on the
    // offsets up to hiGain being the ones the view draws.
    const int o = index % QxParams::paramsPerBand;
    return o <= QxParams::hiGain || o == QxParams::sideChain;
}

bool affectsDynView (int index)
{
    if (index >= QxParams::numBands * QxParams::paramsPerBand)
        return false;
    const int o = index % QxParams::paramsPerBand;
    // Relies on thresh to knee being consecutive offsets.
    return o == QxParams::enable || (o >= QxParams::thresh && o <= QxParams::knee);
}

// Averages in power and not in dB: 0 and -10 dB give (1 + 0.1) / 2 = 0.55, about -2.6 dB, where a
// plain mean would say -5.
float powerMean (float aDb, float bDb)
{
    return 10.0f * std::log10 ((std::pow (10.0f, aDb / 10.0f) + std::pow (10.0f, bDb / 10.0f)) / 2.0f);
}
} // namespace

// Each tick first brings the controls in line with the parameters, then collects meter values,
// then repaints from them. The interval comes from the MeterUpdateMsec setting.
void QxEditor::timerCallback()
{
    for (int i = 0; i < (int) paramCache.size(); ++i)
    {
        const float v = qxProcessor.getParamNormalized (i);
        if (! (v == paramCache[(size_t) i])) // a NaN differs from everything
            parameterChanged (i);
    }
    // At every tick rather than on an enable's change alone: the host's values reach the
    // processor on more than one path, and a check made while one of them lagged would stand.
    keepCurrentBandActive();
    // Runs before the refreshes below, so that they draw this tick's values.
    updateMeters();
    if (bandViewComp != nullptr)
        bandViewComp->followSampleRate();
    for (auto& m : levelMeters)
        m->refresh();
    // Both limiter bars show one value: each finds what it moved by itself.
    limiterMeterL.refresh();
    limiterMeterR.refresh();
    // Live band values: levels are drawn in the threshold lane, gains as the curve above it.
    // Each view compares what it would draw with what it drew (a hold starting or running out
    // moves the curve without a new value), and repaints only the pixels that moved.
    for (int b = 0; b < 6; ++b)
    {
        // The results are dropped on purpose, as the views below decide for themselves what has
        // moved.
        bandLevel[(size_t) b].takeChanged();
        bandGain[(size_t) b].takeChanged();
    }
    if (dynViewComp != nullptr)
        dynViewComp->refreshLevel();
    if (bandViewComp != nullptr)
    {
        bandViewComp->repaintLevels();
        bandViewComp->repaintGains();
    }
    if (learning)
        learnStep();
}

// Brings everything that shows a parameter up to date, where a is the normalised value for knobs
// and sliders and p the plain value used for comparisons. Buttons and knobs are set without
// notification, so that a value coming from the host is not sent back as a user's edit.
void QxEditor::parameterChanged (int index)
{
    if (index < 0 || index >= (int) paramCache.size())
        return;
    ++parameterChangedCount;
    const float a = qxProcessor.getParamNormalized (index);
    const float p = plain (index);
    // Storing the value here is what stops the timer from reporting the same change again at the
    // next tick.
    paramCache[(size_t) index] = a;
    if (logGetLevel() >= 4)
        logDebug (tag, "parameterChanged: %d paramVal %f", index, (double) p);

    if (bandViewComp != nullptr && affectsBandView (index))
        bandViewComp->repaintBands();
    if (scEqPanel && bandViewComp != nullptr && index >= QxParams::scEqType && index <= QxParams::scEqWidth)
        bandViewComp->refreshScEqView();
    if (index == bandParam (currentBand, QxParams::thresh) && dynViewComp != nullptr)
        dynViewComp->updateThresholdSlider();
    if (dynViewComp != nullptr && affectsDynView (index))
        dynViewComp->repaintCurves();
    // A preset list covers a run of parameters starting at getFirstParam, and only lists that
    // contain this index recheck whether they are modified.
    for (int n = 0; n < pluginPresetMgr->getNumLists(); ++n)
    {
        auto* list = pluginPresetMgr->getList (n);
        if (index >= list->getFirstParam() && index < list->getFirstParam() + list->getNumParams())
            list->updateModifiedForParam (index);
    }

    // Value box i belongs to knob i. A box that has the keyboard focus is left alone, so that
    // automation does not overwrite what the user is typing.
    for (int i = 0; i < knobs.size(); ++i)
        if (knobs[i]->getParamIndex() == index)
        {
            knobs[i]->setValue (a, juce::dontSendNotification);
            if (! textBoxes[i]->hasKeyboardFocus (true))
                textBoxes[i]->refreshFromParameter();
        }
    for (auto* box : comboBoxes)
        if (box->getParamIndex() == index)
            box->refreshFromParameter();

    // These buttons show the current band only. The quotient names the band and the remainder the
    // parameter within it, so the same change in another band leaves them as they are.
    if (index < QxParams::numBands * QxParams::paramsPerBand && index / QxParams::paramsPerBand == currentBand)
    {
        const int o = index % QxParams::paramsPerBand;
        if (o == QxParams::enable)
        {
            // One enable parameter drives both buttons: plain value 1 lights mute and 3 lights
            // solo, so at most one of them is on.
            buttons[muteButton]->setToggleState ((int) p == 1, juce::dontSendNotification);
            buttons[soloButton]->setToggleState ((int) p == 3, juce::dontSendNotification);
        }
        else if (o == QxParams::dynEnable)
            buttons[bypassButton]->setToggleState (p == 0.0f, juce::dontSendNotification);
        else if (o == QxParams::sideChain)
            comboBoxes[1]->refreshFromParameter();
    }

    switch (index)
    {
        case QxParams::inputGain:
            inputSlider.setValue (a);
            textBoxes[8]->refreshFromParameter();
            break;
        case QxParams::outputGain:
            outputSlider.setValue (a);
            textBoxes[9]->refreshFromParameter();
            break;
        case QxParams::scMonitor:
            buttons[scMonitorButton]->setToggleState (p != 0.0f, juce::dontSendNotification);
            // Learning cannot be started while the side-chain is being monitored.
            buttons[learnButton]->setEnabled (p == 0.0f);
            break;
        case QxParams::scEqType:
            comboBoxes[5]->refreshFromParameter();
            updateScEqWidthEnable();
            break;
        case QxParams::scEqFreq:
        case QxParams::scEqWidth:
            knobs[index == QxParams::scEqFreq ? 6 : 7]->setValue (a, juce::dontSendNotification);
            break;
        case QxParams::limiterEnable:
            buttons[limiterButton]->setToggleState (a != 0.0f, juce::dontSendNotification);
            break;
        default:
            break;
    }
}

// Fetches the newest levels and gains. Each value is passed on together with a flag saying whether
// the engine had one, so a meter can tell a missing reading from a low one.
void QxEditor::updateMeters()
{
    auto& p = qxProcessor;
    const int active = activeBandCount();
    for (int b = 0; b < active; ++b)
    {
        float dB = 0.0f;
        const bool gainValid = QxEngineAccess::bandGainRange (p, b, dB);
        bandGain[(size_t) b].setValue (dB, gainValid);
        // Reset so that the gain just read cannot pass for a level.
        dB = -144.0f;
        const bool levelValid = QxEngineAccess::bandLevel (p, b, dB);
        bandLevel[(size_t) b].setValue (dB, levelValid);
    }
    // Bands past the active ones only run out their hold time.
    for (int b = active; b < 6; ++b)
    {
        bandGain[(size_t) b].checkTimeout();
        bandLevel[(size_t) b].checkTimeout();
    }

    // The meter arrays are ordered input left, input right, output left, output right: index 2 *
    // side + ch makes the right output 3.
    for (int side = 0; side < 2; ++side) // input, output
    {
        float l = -144.0f, r = -144.0f;
        const bool peakValid = side == 0 ? QxEngineAccess::inputPeak (p, l, r) : QxEngineAccess::outputPeak (p, l, r);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float v = ch == 0 ? l : r;
            peakVals[(size_t) (2 * side + ch)].setValue (v, peakValid);
            peakHolds[(size_t) (2 * side + ch)].setValue (v, peakValid);
            if (peakValid)
                peakTexts[(size_t) (2 * side + ch)]->update (v);
        }
        l = r = -144.0f;
        const bool rmsValid = side == 0 ? QxEngineAccess::inputRms (p, l, r) : QxEngineAccess::outputRms (p, l, r);
        for (int ch = 0; ch < 2; ++ch)
        {
            // The offset is part of the stored RMS values, so code that needs the real level has
            // to subtract it again, as autoAdjustOutputGain does.
            const float v = (ch == 0 ? l : r) + rmsNormOffset;
            rmsVals[(size_t) (2 * side + ch)].setValue (v, rmsValid);
            rmsHolds[(size_t) (2 * side + ch)].setValue (v, rmsValid);
        }
    }

    float peak = 0.0f, l = 0.0f, r = 0.0f, minGain = 0.0f;
    if (QxEngineAccess::limiterReduction (p, peak, l, r, minGain))
    {
        // Held at -144 dB or above, the same floor the levels start from. Without a reading the
        // bar goes back to 0, no reduction.
        limiterReduction.setValue (std::max (minGain, -144.0f), true);
        peakTexts[4]->update (l);
        peakTexts[5]->update (r);
    }
    else
        limiterReduction.setValue (0.0f, false);
}

// Type 0 resets the input read-outs, 1 the output and 2 the limiter. Shift resets all three
// whatever the type, and Alt on the output also matches the output gain to the input.
void QxEditor::resetPeakHold (int type)
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    const bool all = mods.isShiftDown();
    if (all || type == 0)
        for (int i : { 0, 1 })
            peakTexts[(size_t) i]->reset();
    if (all || type == 1)
        for (int i : { 2, 3 })
            peakTexts[(size_t) i]->reset();
    if (all || type == 2)
        for (int i : { 4, 5 })
            peakTexts[(size_t) i]->reset();
    if (type == 1 && mods.isAltDown())
        autoAdjustOutputGain();
}

void QxEditor::autoAdjustOutputGain()
{
    // Raises the output by what the processing took away (mean power in against out).
    const float in = powerMean (rmsVals[0].getValue() - rmsNormOffset, rmsVals[1].getValue() - rmsNormOffset);
    const float out = powerMean (rmsVals[2].getValue() - rmsNormOffset, rmsVals[3].getValue() - rmsNormOffset);
    // An infinite or undefined level on either side would otherwise reach the host as a gain.
    if (! std::isfinite (in - out))
        return;
    const bool group = beginGroup ({ QxParams::outputGain });
    // With -20 dB in and -23 dB out, the present gain is raised by 3 dB.
    qxProcessor.setParamValueNotifyingHost (QxParams::outputGain, plain (QxParams::outputGain) + in - out);
    endGroup (group);
}

// The K modes switch the offset on by themselves, without touching the stored switch.
bool QxEditor::isRmsNormActive()
{
    const int mode = qxProcessor.getMeterMode();
    return qxProcessor.getMeterRmsNorm() || (mode >= 3 && mode <= 5);
}

// Sets the bars' scale and the axis ticks together, so they always describe the same mode.
void QxEditor::setMeterMode (int mode)
{
    mode = juce::jlimit (0, 5, mode);
    for (auto& m : levelMeters)
        m->setMode (mode);
    const auto ticks = meterModeTicks (mode);
    for (auto* axis : { &inAxis, &inOutAxis, &outAxis })
        axis->setTicks (ticks.positions, ticks.labels, ticks.count);
    // Reads the stored mode through isRmsNormActive, so the caller stores the mode before calling.
    rmsNormOffset = isRmsNormActive() ? rmsNormDb : 0.0f;
}

void QxEditor::setMeterPeakHold (bool on)
{
    for (auto& m : levelMeters)
    {
        m->setShowPeak (on);
        m->repaint();
    }
}

//==============================================================================
// Learning

void QxEditor::buttonStateChanged (juce::Button* button)
{
    if (button != buttons[learnButton])
        return;
    // A button also changes state when the mouse merely passes over it. Comparing with the
    // learning flag makes learning start once per press and end once on release.
    const bool down = button->getState() == juce::Button::buttonDown;
    if (down && ! learning)
    {
        // Shift is read only at the moment of the press; letting go of it later does not change
        // the kind of level learned.
        learnRms = juce::ModifierKeys::currentModifiers.isShiftDown();
        doLearning (true);
    }
    else if (! down && learning)
        doLearning (false);
}

// Wraps the whole hold of the button in one gesture over the thresholds of the active bands, so
// the host sees a single edit instead of one per tick.
void QxEditor::doLearning (bool on)
{
    if (logGetLevel() >= 3)
        logInfo (tag, "doLearning %d", (int) on);
    if (on)
    {
        // Fixed for the whole run, so that learnStep writes only to bands whose threshold is part
        // of the gesture, even if the number of active bands changes meanwhile.
        learnBandCount = activeBandCount();
        std::vector<int> params;
        for (int b = 0; b < learnBandCount; ++b)
            params.push_back (bandParam (b, QxParams::thresh));
        // A gesture still open from another control is closed first, so the two do not overlap.
        if (qxProcessor.isGestureOpen())
            qxProcessor.endGestures();
        beginGroup (params);
    }
    else if (qxProcessor.isGestureOpen())
        qxProcessor.endGestures();
    QxEngineAccess::setLearning (qxProcessor, on);
    learning = on;
}

// Called from the timer while the button is held. Without new levels from the engine the
// thresholds stay put.
void QxEditor::learnStep()
{
    float peakDb[6] = {}, rmsDb[6] = {};
    if (! QxEngineAccess::readLearnLevels (qxProcessor, peakDb, rmsDb))
        return;
    const float bias = qxProcessor.getLearnBias();
    // The bands the held gesture began with, as a knob's drag over all bands writes them.
    for (int b = 0; b < learnBandCount; ++b)
        if (! isBandOff (b))
            qxProcessor.setParamValueNotifyingHost (bandParam (b, QxParams::thresh),
                                                    (learnRms ? rmsDb[b] : peakDb[b]) + bias);
}
