#pragma once
// Quorvex 7's window. It owns every widget, places them from the tables of QxEditorLayout,
// binds them to the 78 host parameters and shows the band display (BandViewComp) and the
// current band's dynamics curve (DynViewComp). The processor sends no parameter
// notifications: a timer polls every parameter against a cache and brings the controls of
// each moved one up to date, reads the meters, band gains and levels, and, while learn is
// held, the learn levels. Band widgets edit the current band (kept among the active bands
// when the host switches bands off), or with Option/Alt every active band; the thumbwheels
// move one parameter of all active bands together. A drag over all bands writes the bands it
// began with. Each user edit is one host gesture per parameter it touches and one undo step.

#include "EqBandView.h"
#include "EqInterfaces.h"
#include "KvComboBox.h"
#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvLookAndFeel.h"
#include "KvMeters.h"
#include "KvPeakText.h"
#include "KvPlotScale.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetMgr.h"
#include "KvScaledImage.h"
#include "KvTextEditor.h"
#include "KvThumbwheel.h"
#include "KvWidgets.h"
#include "MenuBarComp.h"
#include "QxEditorLayout.h"
#include "QxParamTable.h"

#include <memory>
#include <vector>

class QxProcessor;
class QxEditor;
class BandViewComp;
class DynViewComp;

/** The side-chain EQ's one band as the shared EQ views see it. */
class QxScEqBandIFace : public EqBandIFace
{
public:
    QxScEqBandIFace (QxEditor& editor, QxProcessor& processor) : editor (editor), processor (processor) {}
    virtual ~QxScEqBandIFace() = default;

    float getFreq (int band, bool normalised) override;
    float getGain (int band, bool normalised) override;
    float getWidth (int band, bool normalised) override;
    int getEnable (int) override { return 2; }
    int getType (int band) override;
    int getRoute (int) override { return 0; }
    void setFreq (int band, bool normalised, float value) override;
    void setGain (int, bool, float) override {}
    void setWidth (int band, bool normalised, float value) override;
    void setEnable (int, int) override {}
    void setType (int band, int value) override;
    void setRoute (int, int) override {}
    void createBand (int, int, float) override {}
    bool isBandwidth (int band) override;
    int getDefaultType (float) override { return 0; }
    juce::String getTypeName (int type) override;
    bool hasGain (int) override { return false; }
    void getResponse (int band, const EqFreqGrid& grid, const UnitCirclePoint points[], float out[]) override;

    void setBandValue (int index, bool normalised, float value);

private:
    QxEditor& editor;
    QxProcessor& processor;
};

class QxEditor : public KvEditor,
                 public EqEditor,
                 public juce::Slider::Listener,
                 public juce::Button::Listener,
                 public juce::ComboBox::Listener,
                 public KvImageSlider::Listener,
                 public KvEditor::Listener,
                 public KvThumbwheel::Listener,
                 private juce::Timer
{
public:
    explicit QxEditor (QxProcessor& processor);
    ~QxEditor() override;

    /** The window maker handed to the processor (null for another product's processor). */
    static juce::AudioProcessorEditor* createFor (KvProcessor& processor);

    // KvEditor
    const juce::Font& getWidgetFont() override { return widgetFont; }
    const juce::Colour& getWidgetTextColour() override { return widgetTextColour; }
    KvInfoBar* getInfoBar() override { return infoBar.get(); }
    juce::LookAndFeel& getWidgetLookAndFeel() override { return lookAndFeel; }
    void resetPeakHold (int which) override;
    void applyPreferences() override;
    bool editsPresetInfo() const override { return true; }
    void addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                            bool showLogging) override;
    void applyPreferenceRows (juce::OwnedArray<juce::Value>& values) override;
    void resized() override {}

    // EqEditor (the side-chain EQ view)
    void beginBandGesture (int type, int band) override;
    void beginBandsGesture (int type, juce::Array<int> bands) override;
    void endBandGesture() override;
    KvImageStrip* getBandHandleStrip (int type, int band) override;
    KvImageStrip* getRouteBadgeStrip (int, int) override { return nullptr; }
    juce::Colour getBandColour (int, int) override { return juce::Colour (0xFF95FF9C); }
    juce::Colour getCurveColour (int, int) override { return juce::Colour (0xFF95FF9C); }
    bool isBandParameter (int type, int paramIndex) override;
    void setSpectSource (int) override {}
    bool getSpectEnable() override;
    void getSpectParams (SpectParams& out) override;
    int getSpectRange() override;
    int getSpectSmooth() override;
    int getSpectDecay() override;
    int getEqGainRange() override;
    int getEqGainParamRange() override { return 24; }
    bool getPlotEqMatchOnEqAxis() override { return false; }
    int getLearnTime() override { return 0; }
    int getLearnThreshDb() override { return 0; }
    bool getDrawEqBandFills() override { return true; }
    bool getDrawEqBandFillsDuringEqMatch() override { return false; }
    bool getEqMatchMode() override { return false; }

    // Widget listeners
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void imageSliderValueChanged (KvImageSlider* slider) override;
    void imageSliderDragStarted (KvImageSlider* slider) override;
    void imageSliderDragEnded (KvImageSlider* slider) override;
    void thumbwheelValueChanged (KvThumbwheel* wheel) override;
    void thumbwheelDragStarted (KvThumbwheel* wheel) override;
    void thumbwheelDragEnded (KvThumbwheel* wheel) override;
    void thumbwheelDoubleClicked (KvThumbwheel* wheel) override;
    void editorSettingChanged (juce::String key) override;

    // Polling, meters and learn.
    /** One tick of the editor's timer. */
    void tick() { timerCallback(); }
    void parameterChanged (int index);
    void updateMeters();
    void setMeterMode (int mode);
    bool isRmsNormActive();
    void doLearning (bool on);
    void autoAdjustOutputGain();

    // Bands.
    int activeBandCount();
    void selectBand (int band);
    void checkCurrentBand();
    /** After the host switched bands off: the current band stays among the active ones. */
    void keepCurrentBandActive();
    void addBand();
    void deleteBand();
    void toggleOtherBandsBypass();
    /** The band view's Alt-click: solo the band, or with it soloed, every active band On. */
    void soloBand (int band);
    /** What toggleOtherBandsBypass and soloBand write, for an edit that holds them in one gesture. */
    std::vector<int> otherBandsBypassParams();
    std::vector<int> soloBandParams (int band);
    /** True when selectBand (band) writes "SC Monitor": the monitor is on and on another band.
        An edit that selects the band inside its own gesture takes the monitor into it. */
    bool monitorFollows (int band);

    // View layout and panels.
    void applyViewLayout();
    void setControlsVisible (bool visible);
    void setPanel (bool scEq);
    void showPanelControls (bool scEq, bool controls);
    void updateScEqWidthEnable();
    void applySpectSource();
    void applySpectParams();

    // Pop-up menus: built, then handled by result id (0 changes nothing).
    juce::PopupMenu buildDisplayOptionsMenu();
    void onDisplayOptionsResult (int id);
    juce::PopupMenu buildViewMenu();
    void onViewMenuResult (int id);
    juce::PopupMenu buildMeterMenu();
    void onMeterMenuResult (int id);

    // Accessors (inline: window tests read them across the module boundary).
    int getCurrentBand() const { return currentBand; }
    KvValidMeterVal* getBandGainValue (int band) { return &bandGain[(size_t) juce::jlimit (0, 5, band)]; }
    KvValidMeterVal* getBandLevelValue (int band) { return &bandLevel[(size_t) juce::jlimit (0, 5, band)]; }
    QxScEqBandIFace& getScEqBandIFace() { return scEqBand; }
    QxProcessor& getQxProcessor() const { return qxProcessor; }
    const juce::Font& getSmallFont() const { return smallFont; }
    juce::Typeface::Ptr getWidgetTypeface() const { return widgetTypeface; }
    juce::Font makeInfoFont() const { return juce::Font (widgetTypeface).withHeight (18.0f); }
    juce::Font makeLabelFont() const
    {
        return juce::Font (labelTypeface).withHeight (18.0f).withHorizontalScale (1.2f);
    }
    BandViewComp* getBandViewComp() const { return bandViewComp; }
    DynViewComp* getDynViewComp() const { return dynViewComp; }
    KvPluginPresetMgr& getPluginPresetMgr() { return *pluginPresetMgr; }
    MenuBarComp& getMenuBar() { return *menuBar; }
    KvImageKnob* getKnob (int i) const { return knobs[i]; }
    KvTextEditor* getTextBox (int i) const { return textBoxes[i]; }
    KvThumbwheel* getWheel (int i) const { return wheels[i]; }
    KvImageButton* getButton (int i) const { return buttons[i]; }
    KvImageComboBox* getCombo (int i) const { return comboBoxes[i]; }
    juce::Label* getLabel (int i) const { return labels[i]; }
    KvImageSlider& getInputSlider() { return inputSlider; }
    KvImageSlider& getOutputSlider() { return outputSlider; }
    KvMultiMeterBar& getLevelMeter (int i) { return *levelMeters[(size_t) i]; }
    KvImageMeterBar& getLimiterMeter (int i) { return i == 0 ? limiterMeterL : limiterMeterR; }
    AxisView& getMeterAxis (int i) { return i == 0 ? inAxis : i == 1 ? inOutAxis : i == 2 ? outAxis : limiterAxis; }
    KvPeakText& getPeakText (int i) { return *peakTexts[(size_t) i]; }
    KvPeakResetCtl& getPeakResetCtl (int i) { return *peakResets[(size_t) i]; }
    KvBackgroundImageComponent& getBackground() { return background; }
    KvBackgroundImageComponent& getInfoBarBackground() { return infoBarBackground; }
    KvBackgroundImageComponent& getScEqBackground() { return scEqBackground; }
    const juce::Image& getBackgroundImage (int i) const { return backgroundImages[(size_t) i]; }
    bool isLearning() const { return learning; }
    bool isScEqPanel() const { return scEqPanel; }
    float getRmsNormOffset() const { return rmsNormOffset; }
    float getCachedParam (int i) const { return paramCache[(size_t) i]; }
    KvValidMeterVal& getLimiterReduction() { return limiterReduction; }
    int getParameterChangedCount() const { return parameterChangedCount; }

    static constexpr float rmsNormDb = 3.0103f;

private:
    void timerCallback() override;
    void learnStep();
    void setMeterPeakHold (bool on);
    void setKnobDragMode();
    /** Brings the controls of the side-chain EQ group to the type's width rule. */
    void bindBandWidgets();
    /** Makes a band current in the band widgets, without a write to the host. */
    void showBand (int band);
    void showBandButtons();
    /** False when the current band is not an active one: its buttons have nothing to act on. */
    bool currentBandShown();
    bool isBandOff (int band);
    void copyBand (int from, int to);
    /** A direct write: the host parameter takes a plain value and tells the host. */
    void writePlain (int index, float plain);
    /** One host gesture per parameter and one undo step around writes the caller makes. */
    bool beginGroup (std::initializer_list<int> params);
    bool beginGroup (const std::vector<int>& params);
    /** Ends the group when beginGroup opened it (true). */
    void endGroup (bool opened);
    int bandParam (int band, int offset) const { return QxParams::bandParam (band, offset); }
    float plain (int index);
    bool altDown() const;
    bool shiftDown() const;
    void pressBypass (juce::ModifierKeys mods);
    void pressSolo (bool on);
    void writeEveryActiveBand (int offset, float plain);
    int interfaceScaleChoice();
    void showMenuAt (juce::PopupMenu menu, juce::Component& target, void (QxEditor::*handler) (int));

    QxProcessor& qxProcessor;
    KvLookAndFeelv7 lookAndFeel;
    std::unique_ptr<KvPresetMgr> presetMgr;
    std::unique_ptr<KvPluginPresetMgr> pluginPresetMgr;
    std::unique_ptr<MenuBarComp> menuBar;

    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<KvImageButton> buttons;
    juce::OwnedArray<KvImageKnob> knobs;
    juce::OwnedArray<KvTextEditor> textBoxes;
    juce::OwnedArray<KvThumbwheel> wheels;
    juce::OwnedArray<KvImageComboBox> comboBoxes;
    KvImageSlider inputSlider, outputSlider;

    // Meter values: input L, R then output L, R.
    std::vector<KvValidMeterVal> peakVals, rmsVals;
    std::vector<KvPeakIndMeterVal> peakHolds, rmsHolds;
    KvValidMeterVal limiterReduction { 0.0f };
    std::vector<KvValidMeterVal> bandGain, bandLevel;

    std::vector<std::unique_ptr<KvMultiMeterBar>> levelMeters; // out L, out R, in L, in R
    KvImageMeterBar limiterMeterL, limiterMeterR;
    juce::Image vuMeterImage, limiterMeterImage;
    AxisView inAxis, outAxis, inOutAxis, limiterAxis;
    std::vector<std::unique_ptr<KvPeakText>> peakTexts;      // input L, R, output L, R, limiter L, R
    std::vector<std::unique_ptr<KvPeakResetCtl>> peakResets; // input, output, limiter

    KvBackgroundImageComponent background, infoBarBackground, scEqBackground;
    juce::Image backgroundImages[4], infoBarImage, scEqBackgroundImage;
    QxScEqBandIFace scEqBand;

    int currentBand = 0;
    BandViewComp* bandViewComp = nullptr;
    DynViewComp* dynViewComp = nullptr;
    bool learning = false, learnRms = false, scEqPanel = false;
    float rmsNormOffset = 0.0f;

    juce::Typeface::Ptr widgetTypeface, labelTypeface;
    juce::Font widgetFont, smallFont;
    juce::Colour widgetTextColour { QxLayout::textColour };
    std::unique_ptr<KvInfoBar> infoBar;
    std::vector<float> paramCache;
    int parameterChangedCount = 0;

    // Edit state of the knobs and the thumbwheels.
    bool dragGroup = false; // a knob, slider or wheel drag opened its gestures
    bool allBandsDrag = false;
    int allBandsOffset = 0;
    int allBandsCount = 0;  // bands 1..n took part when the drag began
    int learnBandCount = 0; // likewise for the thresholds learn holds
    float wheelStartValues[12] = {};
    int wheelParams[12] = {};
    int wheelParamCount = 0;
    bool wheelBothGains = false, wheelBothGainsActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QxEditor)
};
