/*
 * Runs the loudness panel: three level bars with their maxima, the integrated and true peak
 * readouts, the two targets and the match button. tick() calls update(), which fetches one set of
 * measurements from the processor's effect and passes it to the bars, the readouts and the
 * automation output. The last measured levels are kept in measuredIL and measuredTP, which the
 * over-target colours and the match button also depend on. match() turns those levels and the
 * targets into limiter settings, based on the settings in force when it first ran; a restart of
 * the measurement clears that base.
 */
#include "LoudnessComp.h"

#include "KvLmC.h"
#include "KvLog.h"
#include "KvParameter.h"
#include "KvTimedCritSec.h"
#include "LimiterComp.h"
#include "LmEditor.h"
#include "LmEditorLayout.h"
#include "LmPanelParts.h"
#include "LmParams.h"
#include "LmProcessor.h"

#include <cmath>

namespace
{
using namespace LmLayout;

const char* const tag = "LoudnessComp";
constexpr juce::uint32 overColour = 0xFFFFA500;

/** A target box: an emptied text means "no target". */
class TargetBox : public KvTextEditor
{
public:
    using KvTextEditor::KvTextEditor;

    // Only a blank text is handled here, by writing the noTarget value in a host gesture and then
    // showing the parameter's own wording for it. Any other text, or a box without a KvParameter,
    // takes the normal route of the base class.
    void commitText() override
    {
        auto* p = dynamic_cast<KvParameter*> (getParameter());
        if (p == nullptr || getText().trim().isNotEmpty())
        {
            KvTextEditor::commitText();
            return;
        }
        const float none = p->toNormalized (LmParams::noTarget);
        kvWriteParamWithGesture (processor, paramIndex, none);
        setText (p->getTextWithUnit (none), true);
    }
};

// The row order is the index that buttonClicked and updateControl use, so it must match the
// class's button names. Rows with parameter -1 have nothing bound and act only through
// buttonClicked.
const ButtonRow buttonRows[LoudnessComp::numButtons] = {
    { loudnessButton, LmParams::loudEnable, true, 14, 14, 67, 26, "loudnessButton",
      "Enable/disable loudness metering." },
    { syncButton, LmParams::loudSync, true, 83, 14, 67, 26, "syncButton",
      "Automatically reset loudness meters when DAW transport rewinds or fast-forwards." },
    { resetButton, -1, false, 174, 14, 26, 26, "resetButton", "Reset all meters." },
    { LmLayout::matchButton, -1, false, 26, 397, 162, 26, "matchButton",
      "Set the limiter parameters to match the target loudness and true peak values. Do this after playing a first "
      "analysis pass to get levels." },
    { arrowLeft, -1, false, 24, 349, 18, 26, "previousTarget", "Select previous target preset." },
    { arrowRight, -1, false, 168, 349, 18, 26, "nextTarget", "Select next target preset." },
};

struct BoxRow
{
    int param, x, y, w, h;
    const char* info;
};
// updateControl relies on this order: box 0 is the loudness target and box 1 the true peak target.
const BoxRow boxRows[2] = {
    { LmParams::loudTarget, 26, 431, 81, 24, "The target Integrated Loudness level, in LUFS." },
    { LmParams::truePeakTarget, 26, 478, 81, 24, "The target True Peak level, in dBTP." },
};

struct BarRow
{
    const char* name;
    int x;
    const char* info;
    // Shared by the maximum's text and the click area laid over it.
    int readoutX;
    const char* maxInfo;
};
// The order must match the levels array in update(): integrated, short-term, momentary. The reset
// numbers 3, 4 and 5 follow from it too.
const BarRow barRows[LoudnessComp::numMeters] = {
    { "il", 51, "Integrated Loudness meter level in LUFS.", 45,
      "Maximum Integrated Loudness level in LUFS. Click to reset, shift-click to reset all." },
    { "st", 99, "Short-Term Loudness meter level in LUFS.", 92,
      "Maximum Short-Term Loudness level in LUFS. Click to reset, shift-click to reset all." },
    { "mom", 147, "Momentary Loudness meter level in LUFS.", 140,
      "Maximum Momentary Loudness level in LUFS. Click to reset, shift-click to reset all." },
};
// The scales are placed to fit these numbers: they start at y 88 with a plot offset of 10, which
// is 98, the bars' top, and their plot length of 237 is the distance from the first to the last of
// the 238 pixel rows.
constexpr int barY = 98, barW = 14, barH = 238;
const int scaleX[2] = { 68, 115 };

KvParameter* hostParam (LmProcessor& p, int index)
{
    return dynamic_cast<KvParameter*> (p.getHostParameter (index));
}

// A target equal to noTarget counts as not set, and so does NaN or infinity. Callers test this
// before comparing a level with the target.
bool isTarget (float target)
{
    return std::isfinite (target) && target > LmParams::noTarget;
}
} // namespace

LoudnessComp::LoudnessComp (LmEditor& e) : editor (e), processor (e.getLmProcessor())
{
    // Clicks on the bare panel fall through to what lies behind it, while its child controls still
    // receive theirs.
    setInterceptsMouseClicks (false, true);

    targetText = std::make_unique<SecPresetText> (&editor.getTargetPresetMgr());
    targetText->setName ("targetPresetText");
    targetText->setBounds (44, 350, 124, 24);
    targetText->setFont (editor.getWidgetFont());
    targetText->setJustificationType (juce::Justification::centred);
    targetText->setMinimumHorizontalScale (0.7f);
    targetText->setColour (juce::Label::textColourId, editor.getWidgetTextColour());
    targetText->updateText();
    targetText->setInfoText ("Menu of target presets for different delivery standards.");
    addAndMakeVisible (*targetText);

    const struct
    {
        KvLabel* label;
        juce::Rectangle<int> bounds;
        const char* name;
        const char* info;
    } readouts[] = {
        { &ilReadout,
          { 109, 431, 80, 24 },
          "ilReadout",
          "Shows Integrated Loudness level in LUFS, colored orange if it exceeds the target." },
        { &tpReadout,
          { 109, 478, 80, 24 },
          "tpReadout",
          "Shows True Peak level in dBTP, colored orange if it exceeds the target." },
    };
    for (const auto& r : readouts)
    {
        r.label->setName (r.name);
        r.label->setFont (editor.getLargeFont());
        r.label->setColour (juce::Label::textColourId, editor.getWidgetTextColour());
        r.label->setJustificationType (juce::Justification::centred);
        r.label->setMinimumHorizontalScale (0.7f);
        r.label->setBounds (r.bounds);
        r.label->setInfoText (r.info);
        r.label->setText (levelText (LmParams::noTarget), juce::dontSendNotification);
        addAndMakeVisible (*r.label);
    }

    for (const auto& row : buttonRows)
        addButton (*this, buttons, editor, row, this);

    for (int i = 0; i < 2; ++i)
    {
        const auto& row = boxRows[i];
        auto* box = targetBoxes.add (new TargetBox (i == 0 ? "loudTarget" : "truePeakTarget", &editor));
        box->setBounds (row.x, row.y, row.w, row.h);
        styleValueBox (*box, editor, row.param);
        // JUCE reads a focus order of 0 as "not set", so the numbers start at 1 and Tab goes from
        // the loudness target to the true peak target.
        box->setExplicitFocusOrder (i + 1);
        box->setInfoText (row.info);
        addAndMakeVisible (box);
    }

    const juce::Image picture = barPicture (editor.getImageStrip (inOutMeter), barW, barH);
    for (int i = 0; i < numMeters; ++i)
    {
        const auto& row = barRows[i];
        values[i] = std::make_unique<KvValidMeterVal> (-144.0f);
        values[i]->setName (row.name);
        // The bar gets a bare pointer to the value, which this panel owns, so the value must stay
        // alive as long as the bar uses it.
        bars[i] = std::make_unique<KvImageMeterBar> (levelBarSpec, values[i].get(), nullptr);
        bars[i]->setName (row.name);
        bars[i]->setBarImage (picture);
        bars[i]->setInfoText (row.info);
        bars[i]->setBounds (row.x, barY, barW, barH);
        addAndMakeVisible (*bars[i]);

        maxReadouts[i] = std::make_unique<KvPeakText> (-144.0f, false, false, false);
        maxReadouts[i]->setBounds (row.readoutX, 76, 32, 20);
        maxReadouts[i]->setFont (editor.getInfoFont().withHeight (15.0f));
        maxReadouts[i]->setJustificationType (juce::Justification::centred);
        maxReadouts[i]->setMinimumHorizontalScale (0.7f);
        maxReadouts[i]->setInterceptsMouseClicks (false, false);
        maxReadouts[i]->setTextColour (editor.getWidgetTextColour());
        addAndMakeVisible (*maxReadouts[i]);

        // The click area covers the same rectangle as the readout, which ignores the mouse, so the
        // clicks land here. Numbers 3 to 5 stand for integrated, short-term and momentary, as
        // resetPeaks expects.
        resetAreas[i] = std::make_unique<KvPeakResetCtl> (&editor, 3 + i);
        resetAreas[i]->setBounds (row.readoutX, 76, 32, 20);
        resetAreas[i]->setInfoText (row.maxInfo);
        addAndMakeVisible (*resetAreas[i]);
    }
    for (int i = 0; i < 2; ++i)
    {
        scales[i] = std::make_unique<AxisView> (levelScaleLayout (237));
        scales[i]->setFont (editor.getInfoFont().withHeight (13.0f));
        scales[i]->setBounds (scaleX[i], 88, 30, 257);
        scales[i]->setPlotSpan (10, 237);
        addAndMakeVisible (*scales[i]);
    }

    // The measurement running now counts as seen: only a later restart resets the readouts.
    if (auto* container = dynamic_cast<KvLmC*> (processor.getEffect()))
    {
        // The graph pointer is fetched and used only while the container's lock is held. Without a
        // graph lastResetCount keeps its initial value.
        KvTimedLock hold (container->getLock());
        if (LmFx* graph = container->getGraph())
            lastResetCount = graph->getResetCount();
    }

    // From here on the bars, scales, buttons and boxes must exist, because these calls use them
    // without a null test. The listener and the timer come last, so a callback finds the panel
    // complete.
    applyMeterRange();
    for (int i : { LmParams::loudEnable, LmParams::loudSync, LmParams::loudTarget, LmParams::truePeakTarget })
        updateControl (i);
    updateMatchEnable();
    editor.addListener (this);
    startTimer (processor.getMeterUpdateMsec());
}

LoudnessComp::~LoudnessComp()
{
    // Both sources of callbacks are cut off before any child goes away.
    stopTimer();
    editor.removeListener (this);
    for (auto* box : targetBoxes)
        box->setLookAndFeel (nullptr);
    targetBoxes.clear();
}

//==============================================================================
juce::String LoudnessComp::levelText (float dB)
{
    // A level that isn't finite, or that is at or below noTarget, reads "-inf"; a real one is
    // rounded to one decimal, so -14.26 reads "-14.3".
    if (! std::isfinite (dB) || dB <= LmParams::noTarget)
        return "-inf";
    return juce::String::formatted ("%.1f", (double) dB);
}

LoudnessComp::MatchResult LoudnessComp::computeMatch (float baseInputGain, float baseCeiling, float baseThreshold,
                                                      float ilTarget, float measuredIL, float ilMargin, float tpTarget,
                                                      float tpMargin)
{
    // The measurement came from the signal at the base settings: their total gain (input gain
    // plus the limiter's make-up, ceiling less threshold) is carried over, and threshold equal
    // to ceiling leaves the limiter no make-up of its own.
    const float gain = ((baseInputGain + baseCeiling) - baseThreshold) + ((ilTarget - measuredIL) - ilMargin);
    const float ceiling = tpTarget - tpMargin;
    return { ceiling, ceiling, gain };
}

void LoudnessComp::editorSettingChanged (juce::String key)
{
    // Starting a JUCE timer that is already running just changes its interval.
    if (key == "MeterUpdateMsec")
        startTimer (processor.getMeterUpdateMsec());
    else if (key == "MeterRange")
        applyMeterRange();
    else if (key == "PresetLoad" || key == "PresetLoadTargets")
    {
        // The same name may now stand for another preset: show it and its description anew.
        targetText->setText ({}, juce::dontSendNotification);
        targetText->updateText();
    }
}

void LoudnessComp::applyMeterRange()
{
    // Bars and scales take the same range in one go, so a bar's height keeps matching the numbers
    // beside it. Preference 2 gives -60 to 0 dB with a tick every 10 dB.
    const auto& r = levelRangeForIndex (processor.getLoudMeterRange());
    for (auto& b : bars)
        b->setScale (r.rows, 7, true);
    for (auto& s : scales)
    {
        s->setValueRange ((float) -r.dB, 0.0f);
        s->setTicks (r.ticks, r.labels, 7);
    }
}

void LoudnessComp::updateControl (int index)
{
    if (index == LmParams::loudTarget || index == LmParams::truePeakTarget)
    {
        auto& box = *targetBoxes[index == LmParams::loudTarget ? 0 : 1];
        // While the user is typing in the box its text is left alone; a refresh would overwrite
        // the unfinished entry. The colours and the match button still follow the new value.
        if (! box.hasKeyboardFocus (true))
            box.refreshFromParameter();
        updateOverColours();
        updateMatchEnable();
    }
    else if (index == LmParams::loudEnable || index == LmParams::loudSync)
    {
        auto& b = *buttons[index == LmParams::loudEnable ? loudnessButton : syncButton];
        // The button only mirrors the parameter here. With a notification, buttonClicked would run
        // and write the same value back to the host.
        b.setToggleState (processor.getParamNormalized (index) != 0.0f, juce::dontSendNotification);
    }
}

// Takes -1 for all maxima or 3 to 5 for a single one. Any other number, such as the -2 that
// match() hands to the editor, clears nothing here.
void LoudnessComp::resetPeaks (int which)
{
    for (int i = 0; i < numMeters; ++i)
        if (which == -1 || which == 3 + i)
            maxReadouts[i]->reset();
}

void LoudnessComp::applyValueColour()
{
    const juce::Colour c = editor.getWidgetTextColour();
    for (auto* box : targetBoxes)
    {
        box->setColour (juce::TextEditor::textColourId, c);
        box->applyColourToAllText (c);
    }
    // The two readouts are coloured through the over-target test, so one that is orange stays
    // orange when the normal colour changes.
    updateOverColours();
    targetText->setColour (juce::Label::textColourId, c);
    for (auto& r : maxReadouts)
        r->setTextColour (c);
}

//==============================================================================
void LoudnessComp::tick()
{
    // New values go in before the bars refresh, so they draw this tick's levels.
    update();
    for (auto& b : bars)
        b->refresh();
    if (targetText->getText() != editor.getTargetPresetMgr().getDisplayName())
        targetText->updateText();
}

void LoudnessComp::update()
{
    LoudnessData d;
    auto* container = dynamic_cast<KvLmC*> (processor.getEffect());
    // Without a loudness container, or when it has no data, the bars are marked invalid, and the
    // readouts and measured levels keep their last values.
    const bool valid = container != nullptr && container->getLoudnessData (d);
    const float levels[numMeters] = { d.integrated, d.shortTerm, d.momentary };
    if (valid)
    {
        // A changed count means the measurement has restarted. The maxima are cleared before this
        // tick's levels are fed in; done afterwards, the clearing would wipe out the new levels.
        if (d.resetCount != lastResetCount)
        {
            lastResetCount = d.resetCount;
            transportReset();
        }
        for (int i = 0; i < numMeters; ++i)
        {
            values[i]->setValue (levels[i], true);
            maxReadouts[i]->update (levels[i]);
        }
        measuredIL = d.integrated;
        measuredTP = d.truePeakDb;
        ilReadout.setText (levelText (measuredIL), juce::dontSendNotification);
        tpReadout.setText (levelText (measuredTP), juce::dontSendNotification);
        writeAutomation();
    }
    else
    {
        for (int i = 0; i < numMeters; ++i)
            values[i]->setValue (levels[i], false);
    }
    updateMatchEnable();
    updateOverColours();
}

void LoudnessComp::writeAutomation()
{
    // update() calls this only with valid data, and the preference can switch the writing off.
    if (! processor.getWriteAutomation())
        return;
    bool hasGraph = false;
    if (auto* container = processor.getEffect())
    {
        // The lock is held just for the look at the pointer and is released before the host is
        // notified.
        KvTimedLock hold (container->getLock());
        hasGraph = container->getEffect() != nullptr;
    }
    if (! hasGraph)
    {
        lastWrittenIL = LmParams::noTarget;
        // -1 means "not written yet", so the next call that gets past this point writes the
        // overflow flag whatever its state.
        lastWrittenOver = -1;
        return;
    }
    // The host's value is the measurement, limited to the parameter's range; a measurement
    // that is no level (none yet, silence) is the range's floor.
    float v = measuredIL;
    if (! std::isfinite (v))
        v = v > 0.0f ? 0.0f : -72.0f;
    v = juce::jlimit (-72.0f, 0.0f, v);
    // The host is told only about a change. A steady level, or one that stays beyond the same
    // limit, is written once.
    if (v != lastWrittenIL)
    {
        if (logGetLevel() > 4)
            logDetail (tag, "writing automation IL %g", (double) v);
        if (auto* p = hostParam (processor, LmParams::integratedLoudness))
            p->setPlainValueNotifyingHost (v);
        lastWrittenIL = v;
    }
    const float ilTarget = processor.getParamValue (LmParams::loudTarget);
    const float tpTarget = processor.getParamValue (LmParams::truePeakTarget);
    // Uses the raw levels, not the limited v, and the test is strict: with a target of -14, a
    // level of -14 is not over but -13.9 is. True peak counts only when the preference includes
    // it.
    const bool over = (isTarget (ilTarget) && ilTarget < measuredIL)
                      || (processor.getOverIncludesTruePeak() && isTarget (tpTarget) && tpTarget < measuredTP);
    if (lastWrittenOver < 0 || (int) over != lastWrittenOver)
    {
        if (logGetLevel() > 4)
            logDetail (tag, "writing automation isOver %d", (int) over);
        if (auto* p = hostParam (processor, LmParams::overflow))
            p->setPlainValueNotifyingHost (over ? 1.0f : 0.0f);
        lastWrittenOver = (int) over;
    }
}

void LoudnessComp::setReadoutColour (KvLabel& label, bool over)
{
    const juce::Colour c = over ? juce::Colour (overColour) : editor.getWidgetTextColour();
    // update() gets here every time, so the label is touched only when its colour really changes.
    if (label.findColour (juce::Label::textColourId) != c)
        label.setColour (juce::Label::textColourId, c);
}

void LoudnessComp::updateOverColours()
{
    const float ilTarget = processor.getParamValue (LmParams::loudTarget);
    const float tpTarget = processor.getParamValue (LmParams::truePeakTarget);
    // Each readout is judged against its own target. The preference that can leave true peak out
    // of the written overflow flag has no effect on these colours.
    setReadoutColour (ilReadout, isTarget (ilTarget) && ilTarget < measuredIL);
    setReadoutColour (tpReadout, isTarget (tpTarget) && tpTarget < measuredTP);
}

void LoudnessComp::updateMatchEnable()
{
    // Needs both targets and both measured levels. It also stays off once a base is captured,
    // because the measurement belongs to the settings from before the match; transportReset()
    // makes it available again.
    const bool enable = ! baseCaptured && isTarget (processor.getParamValue (LmParams::loudTarget))
                        && isTarget (processor.getParamValue (LmParams::truePeakTarget))
                        && measuredIL > LmParams::noTarget && measuredTP > LmParams::noTarget;
    if (buttons[matchButton]->isEnabled() != enable)
        buttons[matchButton]->setEnabled (enable);
}

//==============================================================================
void LoudnessComp::buttonClicked (juce::Button* button)
{
    // A button that isn't in the list gives -1 and ends in the default case.
    const int i = buttons.indexOf (dynamic_cast<KvImageButton*> (button));
    switch (i)
    {
        case loudnessButton:
        case syncButton:
            // JUCE has already flipped the toggle when the click arrives, so its state is the new
            // value to write.
            kvWriteParamWithGesture (&processor, buttons[i]->getParamIndex(),
                                     buttons[i]->getToggleState() ? 1.0f : 0.0f);
            break;
        case resetButton:
            reset();
            break;
        case matchButton:
            match();
            break;
        case previousTarget:
        case nextTarget:
        {
            // Both targets in one host gesture; the list's own edit is the one undo step.
            const int params[] = { LmParams::loudTarget, LmParams::truePeakTarget };
            for (int p : params)
                if (auto* param = processor.getHostParameter (p))
                    param->beginChangeGesture();
            if (i == nextTarget)
                targetText->selectNextPreset();
            else
                targetText->selectPreviousPreset();
            // Closes the gestures opened above, with the same null test, so that each begin has
            // its end.
            for (int p : params)
                if (auto* param = processor.getHostParameter (p))
                    param->endChangeGesture();
            break;
        }
        default:
            break;
    }
}

void LoudnessComp::reset()
{
    if (auto* container = dynamic_cast<KvLmC*> (processor.getEffect()))
        container->resetLoudness();
    // The display is cleared at once, without waiting for the next data. The measured levels must
    // be set before the two update calls, which read them: at noTarget the match button goes off
    // and neither readout counts as over.
    ilReadout.setText (levelText (LmParams::noTarget), juce::dontSendNotification);
    tpReadout.setText (levelText (LmParams::noTarget), juce::dontSendNotification);
    measuredIL = LmParams::noTarget;
    measuredTP = LmParams::noTarget;
    updateMatchEnable();
    updateOverColours();
    transportReset();
}

// Shared by the reset button and by a restart noticed in update(). It clears the maxima and the
// match base but leaves the measured levels alone; both callers set those themselves.
void LoudnessComp::transportReset()
{
    if (logGetLevel() > 3)
        logDebug (tag, "transportReset()");
    if (processor.getResetLimiter())
        editor.getLimiterComp().resetPeaks (-1);
    resetPeaks (-1);
    // The next match takes its base from the settings in force at that time.
    baseCaptured = false;
    updateMatchEnable();
}

void LoudnessComp::match()
{
    using namespace LmParams;
    if (! baseCaptured)
    {
        // With the limiter off its settings count as 0, so the base gain is 0 and the new input
        // gain is just target less measured level less margin: -14 - (-20) - 1 = 5.
        const bool limiting = processor.getParamValue (limiterEnable) != 0.0f;
        baseCeiling = limiting ? processor.getParamValue (ceiling) : 0.0f;
        baseThreshold = limiting ? processor.getParamValue (threshold) : 0.0f;
        baseInputGain = limiting ? processor.getParamValue (inputGain) : 0.0f;
        baseCaptured = true;
    }
    const float ilTarget = processor.getParamValue (loudTarget);
    const float tpTarget = processor.getParamValue (truePeakTarget);
    // Written as "not greater" so that a NaN level is turned away too.
    if (! isTarget (ilTarget) || ! isTarget (tpTarget) || ! (measuredIL > noTarget) || ! (measuredTP > noTarget))
    {
        updateMatchEnable();
        return;
    }
    const auto m = computeMatch (baseInputGain, baseCeiling, baseThreshold, ilTarget, measuredIL,
                                 (float) processor.getILMargin(), tpTarget, (float) processor.getTruePeakMargin());
    // The gesture list must name the same five parameters that are set below, and it must be
    // complete before beginGestures().
    for (int p : { (int) ceiling, (int) threshold, (int) inputGain, (int) truePeakEnable, (int) limiterEnable })
        processor.addGestureParam (p);
    processor.beginGestures();
    processor.setParamValueNotifyingHost (ceiling, m.ceiling);
    processor.setParamValueNotifyingHost (threshold, m.threshold);
    processor.setParamValueNotifyingHost (inputGain, m.inputGain);
    // The limiter is switched on together with its new values, which the base above treats as
    // having no effect while it is off.
    processor.setParamValueNotifyingHost (truePeakEnable, 1.0f);
    processor.setParamValueNotifyingHost (limiterEnable, 1.0f);
    processor.endGestures();
    editor.resetPeakHold (-2);
    // The base is captured by now, so this greys out the match button until the measurement
    // restarts.
    updateMatchEnable();
}
