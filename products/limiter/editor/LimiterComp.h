#pragma once
// The limiter section of the limiter window (380 x 528, always shown): input and output meters
// (peak or true peak, per the effect's mode) with peak indicators and maximum readouts, the
// attenuation meter and its readout, the Threshold and Ceiling pointers beside the meters, the
// Input Gain and Release knobs, the value boxes, and the View, Limiter, TruePeak, Auto,
// oversampling and meter-range buttons. It reads the effect's meters on its own timer.

#include "KvEditor.h"
#include "KvMeters.h"
#include "KvPeakText.h"
#include "KvPlotScale.h"
#include "KvTextEditor.h"
#include "KvWidgets.h"
#include "LmEditorLayout.h"

#include <memory>

class LmEditor;
class LmProcessor;

class LimiterComp : public juce::Component,
                    public KvEditor::Listener,
                    public juce::Slider::Listener,
                    public KvImageSlider::Listener,
                    public juce::Button::Listener,
                    private juce::Timer
{
public:
    enum Button
    {
        viewButton,
        limiterButton,
        truePeakButton,
        autoButton,
        offButton,
        x2Button,
        x4Button,
        x8Button,
        rangeButton,
        numButtons
    };
    enum Meter
    {
        inL,
        inR,
        outL,
        outR,
        atten,
        numMeters
    };
    enum Box
    {
        inputGainBox,
        releaseBox,
        thresholdBox,
        ceilingBox,
        numBoxes
    };
    /** Pointer sliders: Threshold left and right of the input meters, Ceiling of the outputs. */
    enum Pointer
    {
        thresholdLeft,
        thresholdRight,
        ceilingLeft,
        ceilingRight,
        numPointers
    };

    explicit LimiterComp (LmEditor& editor);
    ~LimiterComp() override;

    void editorSettingChanged (juce::String key) override;
    /** Shows the current value of one parameter. */
    void updateControl (int index);
    /** Resets readouts by group: -1 all, 0 input, 1 output, 2 attenuation. */
    void resetPeaks (int which);
    void applyValueColour();
    /** One meter read and the repaint of the bars that changed (the timer's tick). */
    void readMeters();
    void applyIoMeterRange();
    void applyAttenMeterRange();
    /** Shows a menu under its button and returns; its choice goes to the handler unless the
        panel is gone by then. */
    void showMenuAt (juce::PopupMenu menu, juce::Component& button, void (LimiterComp::*handler) (int));
    /** The menus' actions by item id (tests call these). */
    void onViewMenu (int result);
    void onRangeMenu (int result);
    juce::PopupMenu buildViewMenu();
    juce::PopupMenu buildRangeMenu();

    // juce::Slider::Listener
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    // KvImageSlider::Listener
    void imageSliderValueChanged (KvImageSlider* slider) override;
    void imageSliderDragStarted (KvImageSlider* slider) override;
    void imageSliderDragEnded (KvImageSlider* slider) override;
    // juce::Button::Listener
    void buttonClicked (juce::Button* button) override;

    KvImageKnob& getKnob (int i) { return *knobs[i]; }
    KvTextEditor& getBox (int i) { return *boxes[i]; }
    KvImageButton& getButton (int i) { return *buttons[i]; }
    KvImageSlider& getPointer (int i) { return *pointers[i]; }
    KvImageMeterBar& getBar (int i) { return *bars[i]; }
    KvValidMeterVal& getMeterValue (int i) { return *values[i]; }
    KvPeakIndMeterVal& getPeakIndicator (int i) { return *peaks[i]; }
    KvPeakText& getReadout (int i) { return *readouts[i]; }
    AxisView& getScale (int i) { return *scales[i]; }
    int getTimerPeriod() const { return getTimerInterval(); }

private:
    void timerCallback() override { readMeters(); }
    void beginGesture (int index);
    void endGesture();
    void writeNormalised (int index, float value);

    LmEditor& editor;
    LmProcessor& processor;
    std::unique_ptr<KvImageSlider> pointers[numPointers];
    std::unique_ptr<KvValidMeterVal> values[numMeters];
    std::unique_ptr<KvPeakIndMeterVal> peaks[4];
    std::unique_ptr<KvImageMeterBar> bars[numMeters];
    std::unique_ptr<KvPeakText> readouts[numMeters];
    std::unique_ptr<KvPeakResetCtl> resetAreas[3];
    std::unique_ptr<AxisView> scales[4];
    juce::OwnedArray<KvImageKnob> knobs;
    juce::OwnedArray<KvTextEditor> boxes;
    juce::OwnedArray<KvImageButton> buttons;
    int ioRange = 36;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterComp)
};
