// Band editing: the band model (active and current band), rebinding the band widgets, adding
// and deleting bands, bypass, solo, mute and side-chain monitoring, and the writes of knobs,
// combo boxes, gain sliders and thumbwheels. Every user edit is one host gesture per touched
// parameter and one undo step.

#include "BandViewComp.h"
#include "DynViewComp.h"
#include "KvParameter.h"
#include "QxEditor.h"
#include "QxProcessor.h"

#include <cmath>

using namespace QxLayout;

namespace
{
constexpr int bandOff = 0, bandMute = 1, bandOn = 2, bandSolo = 3;
} // namespace

bool QxEditor::altDown() const
{
    return juce::ModifierKeys::currentModifiers.isAltDown();
}

bool QxEditor::shiftDown() const
{
    return juce::ModifierKeys::currentModifiers.isShiftDown();
}

void QxEditor::writePlain (int index, float value)
{
    if (auto* p = dynamic_cast<KvParameter*> (qxProcessor.getHostParameter (index)))
        p->setPlainValueNotifyingHost (value);
}

bool QxEditor::beginGroup (std::initializer_list<int> params)
{
    return beginGroup (std::vector<int> (params));
}

bool QxEditor::beginGroup (const std::vector<int>& params)
{
    // Inside a gesture already open (a drag), the writes simply join it. An edit that touches
    // nothing (no band to act on) is no undo step.
    if (params.empty() || qxProcessor.isGestureOpen())
        return false;
    for (int p : params)
        qxProcessor.addGestureParam (p);
    qxProcessor.beginGestures();
    return true;
}

void QxEditor::endGroup (bool opened)
{
    if (opened && qxProcessor.isGestureOpen())
        qxProcessor.endGestures();
}

int QxEditor::activeBandCount()
{
    int n = 0;
    while (n < QxParams::numBands && (int) plain (bandParam (n, QxParams::enable)) != bandOff)
        ++n;
    return n;
}

bool QxEditor::isBandOff (int band)
{
    return (int) plain (bandParam (band, QxParams::enable)) == bandOff;
}

bool QxEditor::monitorFollows (int band)
{
    const int b = juce::jlimit (0, QxParams::numBands - 1, band);
    return buttons[scMonitorButton]->getToggleState() && (int) plain (QxParams::scMonitor) != b + 1;
}

void QxEditor::selectBand (int b)
{
    // Alone, the monitor's move is an edit of its own; an edit that selects a band inside its
    // gesture took "SC Monitor" into it when monitorFollows said so.
    const bool follow = monitorFollows (b);
    const bool group = follow && beginGroup ({ QxParams::scMonitor });
    showBand (b);
    if (follow)
        writePlain (QxParams::scMonitor, (float) (currentBand + 1));
    endGroup (group);
    if (buttons[scMonitorButton]->getToggleState())
        buttons[learnButton]->setEnabled (false);
}

void QxEditor::showBand (int b)
{
    currentBand = juce::jlimit (0, QxParams::numBands - 1, b);
    for (int i = 0; i < 6; ++i)
    {
        const int index = bandParam (currentBand, bandOffsets[i]);
        knobs[i]->setParameter (&qxProcessor, index);
        textBoxes[i]->setParameter (&qxProcessor, index);
    }
    comboBoxes[0]->setParameter (&qxProcessor, bandParam (currentBand, QxParams::knee));
    showBandButtons();
    if (bandViewComp != nullptr)
        bandViewComp->repaintBands();
    if (dynViewComp != nullptr)
    {
        dynViewComp->setLevelValue (&bandLevel[(size_t) currentBand]);
        dynViewComp->repaintCurves();
    }
    comboBoxes[1]->setParameter (&qxProcessor, bandParam (currentBand, QxParams::sideChain));
    sendSettingChanged ("SpectSource");
    sendSettingChanged ("CurBand");
}

void QxEditor::showBandButtons()
{
    const float enable = plain (bandParam (currentBand, QxParams::enable));
    buttons[bypassButton]->setToggleState (plain (bandParam (currentBand, QxParams::dynEnable)) == 0.0f,
                                           juce::dontSendNotification);
    buttons[muteButton]->setToggleState ((int) enable == bandMute, juce::dontSendNotification);
    buttons[soloButton]->setToggleState ((int) enable == bandSolo, juce::dontSendNotification);
}

void QxEditor::keepCurrentBandActive()
{
    // As after a delete, the last active band becomes current (band 1 when none is). The
    // side-chain monitor stays where it is: the host's automation is not the user's edit, and
    // the host hears nothing back from it.
    const int n = activeBandCount();
    const int c = juce::jmax (0, juce::jmin (currentBand, n - 1));
    if (c != currentBand)
        showBand (c);
}

bool QxEditor::currentBandShown()
{
    if (currentBand < activeBandCount())
        return true;
    // The host switched the current band off since the last poll, or every band: the click
    // changes nothing and the buttons show the current band again.
    keepCurrentBandActive();
    showBandButtons();
    return false;
}

void QxEditor::checkCurrentBand()
{
    if (currentBand >= activeBandCount())
        selectBand (0);
}

void QxEditor::copyBand (int from, int to)
{
    float values[QxParams::paramsPerBand];
    for (int o = 0; o < QxParams::paramsPerBand; ++o)
        values[o] = qxProcessor.getParamNormalized (bandParam (from, o));
    for (int o = 0; o < QxParams::paramsPerBand; ++o)
        qxProcessor.setParamNormalizedNotifyingHost (bandParam (to, o), values[o]);
}

void QxEditor::addBand()
{
    const int n = activeBandCount();
    if (n >= QxParams::numBands)
        return;
    // The host may have switched the current band off: then the last active band is split, so
    // that the band switched on is the first one that is off, never one past it (nor what would
    // follow band 6: the plug-in's "Bypass"). With no band active, band 1 comes back alone.
    // A band made current moves the side-chain monitor inside the same edit.
    if (n == 0)
    {
        const int index = bandParam (0, QxParams::enable);
        std::vector<int> params { index };
        const bool select = currentBand != 0;
        if (select && monitorFollows (0))
            params.push_back (QxParams::scMonitor);
        const bool group = beginGroup (params);
        writePlain (index, (float) bandOn);
        if (select)
            selectBand (0);
        endGroup (group);
        return;
    }
    const int c = juce::jmin (currentBand, n - 1);
    const bool select = c != currentBand;
    std::vector<int> params;
    for (int b = c + 1; b <= n; ++b)
        for (int o = 0; o < QxParams::paramsPerBand; ++o)
            params.push_back (bandParam (b, o));
    params.push_back (bandParam (c, QxParams::hi));
    if (select && monitorFollows (c))
        params.push_back (QxParams::scMonitor);
    const bool group = beginGroup (params);
    for (int i = n; i > c; --i)
        copyBand (i - 1, i);
    const float lower = c == 0 ? 20.0f : plain (bandParam (c - 1, QxParams::hi));
    const float upper = plain (bandParam (c, QxParams::hi));
    writePlain (bandParam (c, QxParams::hi), std::sqrt (upper * lower));
    writePlain (bandParam (c + 1, QxParams::enable), (float) bandOn);
    if (select)
        selectBand (c);
    endGroup (group);
}

void QxEditor::deleteBand()
{
    const int n = activeBandCount();
    if (n < 2)
        return;
    const int c = juce::jmin (currentBand, n - 1);
    std::vector<int> params;
    for (int b = c; b <= n - 2; ++b)
        for (int o = 0; o < QxParams::paramsPerBand; ++o)
            params.push_back (bandParam (b, o));
    params.push_back (bandParam (n - 1, QxParams::enable));
    if (c > n - 2)
        params.push_back (bandParam (n - 2, QxParams::hi));
    // The last band deleted, the one below becomes current and the monitor follows it.
    const bool lastDeleted = n == c + 1;
    if (lastDeleted && monitorFollows (c - 1))
        params.push_back (QxParams::scMonitor);
    const bool group = beginGroup (params);
    for (int i = c; i <= n - 2; ++i)
        copyBand (i + 1, i);
    writePlain (bandParam (n - 1, QxParams::enable), (float) bandOff);
    writePlain (bandParam (n - 2, QxParams::hi), 20000.0f);
    if (lastDeleted)
        selectBand (c - 1);
    endGroup (group);
}

std::vector<int> QxEditor::otherBandsBypassParams()
{
    std::vector<int> params;
    for (int b = 0; b < activeBandCount(); ++b)
        if (b != currentBand)
            params.push_back (bandParam (b, QxParams::dynEnable));
    return params;
}

void QxEditor::toggleOtherBandsBypass()
{
    const std::vector<int> params = otherBandsBypassParams();
    if (params.empty())
        return;
    bool anyBypassed = false;
    for (int p : params)
        anyBypassed = anyBypassed || plain (p) == 0.0f;
    const bool group = beginGroup (params);
    for (int p : params)
        qxProcessor.setParamValueNotifyingHost (p, anyBypassed ? 1.0f : 0.0f);
    endGroup (group);
}

void QxEditor::pressBypass (juce::ModifierKeys mods)
{
    if (mods.isShiftDown() || mods.isCtrlDown())
    {
        toggleOtherBandsBypass();
        return;
    }
    if (mods.isAltDown())
    {
        const float v = buttons[bypassButton]->getToggleState() ? 1.0f : 0.0f;
        std::vector<int> params;
        for (int b = 0; b < activeBandCount(); ++b)
            params.push_back (bandParam (b, QxParams::dynEnable));
        const bool group = beginGroup (params);
        for (int p : params)
            qxProcessor.setParamValueNotifyingHost (p, v);
        endGroup (group);
        return;
    }
    const int index = bandParam (currentBand, QxParams::dynEnable);
    const bool group = beginGroup ({ index });
    writePlain (index, plain (index) == 0.0f ? 1.0f : 0.0f);
    endGroup (group);
}

void QxEditor::pressSolo (bool on)
{
    std::vector<int> params;
    for (int b = 0; b < QxParams::numBands && (int) plain (bandParam (b, QxParams::enable)) != bandOff; ++b)
        params.push_back (bandParam (b, QxParams::enable));
    const bool group = beginGroup (params);
    for (int p : params)
    {
        const bool current = p == bandParam (currentBand, QxParams::enable);
        writePlain (p, (float) (on ? (current ? bandSolo : bandMute) : bandOn));
    }
    endGroup (group);
}

std::vector<int> QxEditor::soloBandParams (int band)
{
    const int n = activeBandCount();
    std::vector<int> params;
    if (band >= 0 && band < n)
        for (int b = 0; b < n; ++b)
            params.push_back (bandParam (b, QxParams::enable));
    return params;
}

void QxEditor::soloBand (int band)
{
    const std::vector<int> params = soloBandParams (band);
    if (params.empty())
        return;
    const int n = (int) params.size();
    const bool soloed = (int) plain (bandParam (band, QxParams::enable)) == bandSolo;
    const bool group = beginGroup (params);
    for (int b = 0; b < n; ++b)
        writePlain (bandParam (b, QxParams::enable), (float) (soloed ? bandOn : (b == band ? bandSolo : bandMute)));
    endGroup (group);
}

void QxEditor::writeEveryActiveBand (int offset, float value)
{
    for (int b = 0; b < activeBandCount(); ++b)
        qxProcessor.setParamValueNotifyingHost (bandParam (b, offset), value);
}

//==============================================================================
// Buttons

void QxEditor::buttonClicked (juce::Button* button)
{
    const int i = buttons.indexOf (dynamic_cast<KvImageButton*> (button));
    if (i < 0)
        return;
    const bool on = button->getToggleState();
    switch (i)
    {
        case menuButton:
            showMenuAt (buildDisplayOptionsMenu(), *button, &QxEditor::onDisplayOptionsResult);
            break;
        case spectButton:
            qxProcessor.setSpectEnable (on);
            sendSettingChanged ("SpectEnable");
            break;
        case dynPanelButton:
            setPanel (false);
            break;
        case scEqPanelButton:
            setPanel (true);
            break;
        case bypassButton:
            if (currentBandShown())
                pressBypass (buttons[bypassButton]->getLastModifiers());
            break;
        case soloButton:
            if (currentBandShown())
                pressSolo (on);
            break;
        case muteButton:
        {
            if (! currentBandShown())
                break;
            const int index = bandParam (currentBand, QxParams::enable);
            const bool group = beginGroup ({ index });
            writePlain (index, (float) (on ? bandMute : bandOn));
            endGroup (group);
            break;
        }
        case addButton:
            addBand();
            break;
        case deleteButton:
            deleteBand();
            break;
        case viewButton:
            showMenuAt (buildViewMenu(), *button, &QxEditor::onViewMenuResult);
            break;
        case learnButton:
            break; // learning follows the press and the release
        case scMonitorButton:
        {
            const bool group = beginGroup ({ QxParams::scMonitor });
            writePlain (QxParams::scMonitor, on ? (float) (currentBand + 1) : 0.0f);
            endGroup (group);
            buttons[learnButton]->setEnabled (! on);
            break;
        }
        case limiterButton:
        {
            // One host gesture like every other switch: the host hears of it (the latency and
            // its automation depend on it) and it is one undo step.
            const bool group = beginGroup ({ QxParams::limiterEnable });
            writePlain (QxParams::limiterEnable, on ? 1.0f : 0.0f);
            endGroup (group);
            break;
        }
        case meterMenuButton:
            showMenuAt (buildMeterMenu(), *button, &QxEditor::onMeterMenuResult);
            break;
        default:
            break;
    }
}

//==============================================================================
// Knobs, combo boxes and gain sliders

void QxEditor::sliderDragStarted (juce::Slider* slider)
{
    auto* knob = dynamic_cast<KvImageKnob*> (slider);
    if (knob == nullptr || knob->getParamIndex() < 0)
        return;
    if (qxProcessor.isGestureOpen())
        qxProcessor.endGestures();
    const int index = knob->getParamIndex();
    std::vector<int> params;
    if (index < QxParams::numBands * QxParams::paramsPerBand && altDown())
    {
        allBandsDrag = true;
        allBandsOffset = index % QxParams::paramsPerBand;
        allBandsCount = activeBandCount();
        for (int b = 0; b < allBandsCount; ++b)
            params.push_back (bandParam (b, allBandsOffset));
    }
    else
        params.push_back (index);
    dragGroup = beginGroup (params);
}

void QxEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* knob = dynamic_cast<KvImageKnob*> (slider);
    if (knob == nullptr || knob->getParamIndex() < 0)
        return;
    const float v = (float) knob->getValue();
    if (allBandsDrag)
    {
        // The bands the gesture began with, whatever the host switches on meanwhile; one it
        // switches off is left alone, its gesture ending with the drag.
        for (int b = 0; b < allBandsCount; ++b)
            if (! isBandOff (b))
                qxProcessor.setParamNormalizedNotifyingHost (bandParam (b, allBandsOffset), v);
        return;
    }
    // A change without a drag (a key, a wheel step) is an edit of its own.
    const bool group = beginGroup ({ knob->getParamIndex() });
    qxProcessor.setParamNormalizedNotifyingHost (knob->getParamIndex(), v);
    parameterChanged (knob->getParamIndex());
    endGroup (group);
}

void QxEditor::sliderDragEnded (juce::Slider*)
{
    endGroup (dragGroup);
    dragGroup = false;
    allBandsDrag = false;
    allBandsCount = 0;
}

void QxEditor::comboBoxChanged (juce::ComboBox* box)
{
    const int i = comboBoxes.indexOf (dynamic_cast<KvImageComboBox*> (box));
    if (i < 0 || box->getSelectedId() < 1)
        return;
    const float value = (float) (box->getSelectedId() - 1);
    if (i <= 1)
    {
        const int offset = i == 0 ? QxParams::knee : QxParams::sideChain;
        std::vector<int> params;
        if (altDown())
            for (int b = 0; b < activeBandCount(); ++b)
                params.push_back (bandParam (b, offset));
        else
            params.push_back (bandParam (currentBand, offset));
        const bool group = beginGroup (params);
        for (int p : params)
            qxProcessor.setParamValueNotifyingHost (p, value);
        endGroup (group);
        if (i == 1)
            sendSettingChanged ("SpectSource");
        return;
    }
    const int index = comboBoxes[i]->getParamIndex();
    const bool group = beginGroup ({ index });
    qxProcessor.setParamValueNotifyingHost (index, value);
    endGroup (group);
}

void QxEditor::imageSliderDragStarted (KvImageSlider* slider)
{
    if (qxProcessor.isGestureOpen())
        qxProcessor.endGestures();
    dragGroup = beginGroup ({ slider->getParamIndex() });
}

void QxEditor::imageSliderValueChanged (KvImageSlider* slider)
{
    const bool group = beginGroup ({ slider->getParamIndex() }); // a double click is an edit of its own
    qxProcessor.setParamNormalizedNotifyingHost (slider->getParamIndex(), slider->getValue());
    parameterChanged (slider->getParamIndex());
    endGroup (group);
}

void QxEditor::imageSliderDragEnded (KvImageSlider*)
{
    endGroup (dragGroup);
    dragGroup = false;
}

//==============================================================================
// Thumbwheels: one parameter of every active band moves by the same normalised amount.

void QxEditor::thumbwheelDragStarted (KvThumbwheel* wheel)
{
    const int w = wheels.indexOf (wheel);
    if (w < 0)
        return;
    if (qxProcessor.isGestureOpen())
        qxProcessor.endGestures();
    const int o = bandOffsets[w];
    const int n = activeBandCount();
    wheelBothGainsActive = false;
    wheelParamCount = n;
    std::vector<int> params;
    for (int i = 0; i < n; ++i)
    {
        wheelParams[i] = bandParam (i, o);
        wheelStartValues[i] = qxProcessor.getParamNormalized (wheelParams[i]);
        params.push_back (wheelParams[i]);
    }
    wheelBothGains = o == QxParams::loGain || o == QxParams::hiGain;
    if (wheelBothGains)
    {
        const int other = o == QxParams::loGain ? QxParams::hiGain : QxParams::loGain;
        for (int i = 0; i < n; ++i)
        {
            wheelParams[n + i] = bandParam (i, other);
            wheelStartValues[n + i] = qxProcessor.getParamNormalized (wheelParams[n + i]);
            params.push_back (wheelParams[n + i]);
        }
    }
    dragGroup = beginGroup (params);
}

void QxEditor::thumbwheelValueChanged (KvThumbwheel* wheel)
{
    const float d = wheel->getValue();
    const int n = wheelParamCount;
    int count = n;
    if (wheelBothGains)
    {
        const bool alt = altDown();
        if (alt != wheelBothGainsActive && alt)
            for (int i = 0; i < n; ++i) // the other gains move on from where they are now
                wheelStartValues[n + i] = qxProcessor.getParamNormalized (wheelParams[n + i]) - d;
        wheelBothGainsActive = alt;
        count = alt ? 2 * n : n;
    }
    for (int i = 0; i < count; ++i)
        if (! isBandOff (wheelParams[i] / QxParams::paramsPerBand)) // as a knob's drag over all bands
            qxProcessor.setParamNormalizedNotifyingHost (wheelParams[i],
                                                         juce::jlimit (0.0f, 1.0f, wheelStartValues[i] + d));
}

void QxEditor::thumbwheelDragEnded (KvThumbwheel*)
{
    endGroup (dragGroup);
    dragGroup = false;
}

void QxEditor::thumbwheelDoubleClicked (KvThumbwheel* wheel)
{
    const int w = wheels.indexOf (wheel);
    if (w < 0)
        return;
    const int o = bandOffsets[w];
    const float d = qxProcessor.getParamDefaultNormalized (bandParam (0, o));
    std::vector<int> params;
    for (int b = 0; b < activeBandCount(); ++b)
        params.push_back (bandParam (b, o));
    if (qxProcessor.isGestureOpen())
        qxProcessor.endGestures();
    const bool group = beginGroup (params);
    for (int p : params)
        qxProcessor.setParamNormalizedNotifyingHost (p, d);
    endGroup (group);
}
