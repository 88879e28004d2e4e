#pragma once
// The loudness section of the limiter window (212 x 528): integrated, short-term and momentary
// loudness as meters with maximum readouts, the measured integrated loudness and true peak as
// large readouts (orange above their targets), the two targets as value boxes with the list of
// delivery targets, and the Loudness, Sync, Reset and MATCH buttons. MATCH sets the limiter
// from the measurement and the targets. Its timer runs while the panel is hidden too: it keeps
// writing the measured loudness and an over-target flag to the host as two output parameters.

#include "KvEditor.h"
#include "KvMeters.h"
#include "KvPeakText.h"
#include "KvPlotScale.h"
#include "KvTextEditor.h"
#include "KvWidgets.h"
#include "SecPresetText.h"

#include <memory>

class LmEditor;
class LmProcessor;

class LoudnessComp : public juce::Component,
                     public KvEditor::Listener,
                     public juce::Button::Listener,
                     private juce::Timer
{
public:
    enum Button
    {
        loudnessButton,
        syncButton,
        resetButton,
        matchButton,
        previousTarget,
        nextTarget,
        numButtons
    };
    enum Meter
    {
        integrated,
        shortTerm,
        momentary,
        numMeters
    };

    explicit LoudnessComp (LmEditor& editor);
    ~LoudnessComp() override;

    void editorSettingChanged (juce::String key) override;
    void updateControl (int index);
    /** -1 all, 3 maximum integrated, 4 short-term, 5 momentary. */
    void resetPeaks (int which);
    void applyValueColour();
    void applyMeterRange();

    /** The timer's work: the loudness read, the bars that changed, the target preset's name. */
    void tick();
    /** One read of the effect's loudness (the timer's first step). */
    void update();
    /** Restarts the measurement (the Reset button). */
    void reset();
    /** The effect restarted its measurement (or Reset did): readouts and the MATCH base go. */
    void transportReset();
    /** Sets the limiter from the measurement and the targets (the MATCH button). */
    void match();

    void buttonClicked (juce::Button* button) override;

    /** MATCH's limiter settings: ceiling and threshold at the true-peak target less its margin,
        input gain carrying the base's total gain plus the distance to the loudness target. */
    struct MatchResult
    {
        float ceiling, threshold, inputGain;
    };
    static MatchResult computeMatch (float baseInputGain, float baseCeiling, float baseThreshold, float ilTarget,
                                     float measuredIL, float ilMargin, float tpTarget, float tpMargin);
    /** "-inf" for no level, else one decimal. */
    static juce::String levelText (float dB);

    float getMeasuredIL() const { return measuredIL; }
    float getMeasuredTP() const { return measuredTP; }
    bool isMatchBaseCaptured() const { return baseCaptured; }
    float getLastWrittenIL() const { return lastWrittenIL; }
    int getLastWrittenOver() const { return lastWrittenOver; }
    KvImageButton& getButton (int i) { return *buttons[i]; }
    KvTextEditor& getTargetBox (int i) { return *targetBoxes[i]; }
    SecPresetText& getTargetPresetText() { return *targetText; }
    KvLabel& getLevelReadout (int i) { return i == 0 ? ilReadout : tpReadout; }
    KvPeakText& getMaxReadout (int i) { return *maxReadouts[i]; }
    KvImageMeterBar& getBar (int i) { return *bars[i]; }
    KvValidMeterVal& getMeterValue (int i) { return *values[i]; }
    AxisView& getScale (int i) { return *scales[i]; }

private:
    void timerCallback() override { tick(); }
    void writeAutomation();
    void updateMatchEnable();
    void updateOverColours();
    void setReadoutColour (KvLabel& label, bool over);

    LmEditor& editor;
    LmProcessor& processor;
    std::unique_ptr<SecPresetText> targetText;
    KvLabel ilReadout, tpReadout;
    juce::OwnedArray<KvImageButton> buttons;
    juce::OwnedArray<KvTextEditor> targetBoxes;
    std::unique_ptr<KvValidMeterVal> values[numMeters];
    std::unique_ptr<KvImageMeterBar> bars[numMeters];
    std::unique_ptr<KvPeakText> maxReadouts[numMeters];
    std::unique_ptr<KvPeakResetCtl> resetAreas[numMeters];
    std::unique_ptr<AxisView> scales[2];

    float measuredIL = -200.0f, measuredTP = -200.0f;
    float lastWrittenIL = -200.0f;
    int lastWrittenOver = -1;
    int lastResetCount = 0;
    bool baseCaptured = false;
    float baseInputGain = 0.0f, baseCeiling = 0.0f, baseThreshold = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessComp)
};
