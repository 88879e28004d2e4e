#pragma once
// The channel strip's main panel: every knob, switch, combo box and threshold slider, the
// meters with their scales and peak readouts, the section preset boxes, the processing-order
// panel, the EQ band and EQ-matching controls and six displays sharing one display area, one
// shown at a time. It turns the user's actions into parameter writes (one host gesture and one
// undo step each), follows the editor's settings broadcast and the parameter poll, and reads
// the DSP meters on its own timer. Message thread only.
//
// Files: Ov7EditComp.cpp (construction and look-ups), Ov7EditCompDisplay.cpp (display and
// dynamics tabs, large EQ layout, settings keys), Ov7EditCompEdits.cpp (control actions, EQ
// section, EQ-matching mode, parameter refresh), Ov7EditCompMeters.cpp (meters, readouts and
// the timer), Ov7EditCompEq.cpp (the EQ views' editor interface), Ov7EditCompEqMatch.cpp (EQ
// matching) and Ov7EditCompMenus.cpp (the option menus).

#include "EqBandComponent.h"
#include "EqFit.h"
#include "EqFitWorker.h"
#include "EqMatchView.h"
#include "KvComboBox.h"
#include "KvEditor.h"
#include "KvLayoutHelpers.h"
#include "KvMeters.h"
#include "KvPeakText.h"
#include "KvPlotScale.h"
#include "MenuBarComp.h"
#include "Ov7EqAdapters.h"
#include "Ov7PanelViews.h"
#include "SecPresetText.h"

#include <memory>
#include <utility>
#include <vector>

class Ov7Editor;
class Ov7Processor;
class KvOv7C;

/** A click area that broadcasts its key, then hands the press to the window's background click. */
class NotifyComp : public juce::Component
{
public:
    NotifyComp (KvEditor& editor, const juce::String& key) : editor (editor), key (key) {}
    void mouseDown (const juce::MouseEvent& e) override;

private:
    KvEditor& editor;
    juce::String key;
};

/** The frame behind the dynamics preset box, in the colour of the dynamics tab. */
class DynColorComp : public juce::Component, public KvEditor::Listener
{
public:
    explicit DynColorComp (KvEditor& editor);
    ~DynColorComp() override;
    void paint (juce::Graphics& g) override;
    void editorSettingChanged (juce::String key) override;
    juce::Colour getFrameColour() const;

private:
    KvEditor& editor;
};

/** The black frame around a thin input meter. */
class MeterBorderComp : public juce::Component
{
public:
    MeterBorderComp() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override;
};

class Ov7EditComp : public KvLayoutPanel,
                    public KvEditor::Listener,
                    public juce::ComboBox::Listener,
                    public KvClickWidget::Listener,
                    public KvTextEditor::Listener,
                    public KvImageSlider::Listener,
                    private juce::Timer,
                    public EqEditor
{
public:
    explicit Ov7EditComp (Ov7Editor& editor);
    ~Ov7EditComp() override;

    // Display numbers ("DispTab").
    enum Display
    {
        gateDynDisplay = 0,
        gateScDisplay = 1,
        eqDisplay = 2,
        compDynDisplay = 3,
        compScDisplay = 4,
        transientDisplay = 5,
        numDisplays = 6
    };

    //==============================================================================
    // Look-ups.
    EqView* getEqView (int type) const;
    EqMatchView* getMainEqView() const { return eqView.get(); }
    /** The view type of the processor's last EQ-type display (0 when none). */
    int getEqViewType() const;
    /** The current band of the EQ view of the last EQ-type display, -1 when none. */
    int getCurrentBand() const;
    int knobIndexOf (const juce::Slider* slider) const;
    bool isEqKnob (const juce::Slider* slider) const;
    int comboParamIndex (const juce::Component* widget) const;
    int sliderParamIndex (const juce::Component* widget) const;
    int findComboByParam (int param) const;
    int findKnobByParam (int param) const;
    static void placeFromRow (juce::Component& c, const int* row);

    juce::Component* getDisplayView (int display) const;
    KvImageComboBox& getCombo (int i) const { return *comboBoxes[i]; }
    KvImageSlider& getGateThreshSlider() { return gateThreshSlider; }
    KvImageSlider& getCompThreshSlider() { return compThreshSlider; }
    MenuBarComp& getMenuBar() { return *menuBar; }
    SecPresetText& getGatePresetBox() { return *gatePresetBox; }
    SecPresetText& getCompPresetBox() { return *compPresetBox; }
    SecPresetText& getEqPresetBox() { return *eqPresetBox; }
    EqBandComponent& getEqBandPanel() { return *eqBandPanel; }
    Ov7RoutePanelBase& getRoutePanel() { return *routePanel; }
    juce::Component& getEqReference() { return *eqReference; }
    juce::Component& getEqNumBands() { return *eqNumBands; }
    KvProgressIndicator& getLearnProgress() { return learnProgress; }
    DynColorComp& getDynColor() { return dynColor; }
    NotifyComp& getGateTabClick() { return gateTabClick; }
    NotifyComp& getCompTabClick() { return compTabClick; }

    //==============================================================================
    // Display and dynamics tabs (Ov7EditCompDisplay.cpp).
    void setDispTab (int display);
    void setDynTab (int tab);
    void autoSwitchDisplay (int display);
    void autoSwitchToStoredDisplay();
    bool isGateDynTab() const;
    bool isSideChainDisplay() const;
    static bool isEqDisplay (int display) { return display == 1 || display == 2 || display == 4; }
    void applyDynTab();
    void applyLargeEq();
    void editorSettingChanged (juce::String key) override;
    void widgetClicked (juce::Component* component) override;

    //==============================================================================
    // Edits (Ov7EditCompEdits.cpp).
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void imageSliderValueChanged (KvImageSlider* slider) override;
    void imageSliderDragStarted (KvImageSlider* slider) override;
    void imageSliderDragEnded (KvImageSlider* slider) override;
    void textValueWillChange (KvTextEditor* box) override;
    void textValueChanged (KvTextEditor* box) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** The poll's per-parameter step (and the panel's own, after its writes). */
    void onParameterChanged (int index);
    void bindKnob (int knob, int param);
    void configureEqSection (int viewType, int band);
    void refreshEqSection();
    void updateMatchButtons();
    void enterEqMatchMode (bool takeSnapshot);
    void exitEqMatchMode (bool accept);
    /** Loading presets from the window: the menu bar's, the section boxes' and their arrows
        (the EQ section's arrows follow the mode in configureEqSection). */
    void setPresetLoadingEnabled (bool on);
    /** Plain values set exactly and reported to the host in one gesture (EQ matching's own
        writes, outside undo). */
    void writeEqParams (const std::vector<std::pair<int, float>>& writes);
    void setFilterBandEnable (KvImageButton& button, int band);
    void updateFilterButtons();
    void beginSelectedBandsGesture (int offset);
    void beginMultiBandEdit (int knob, float value);
    void applyMultiBandEdit (int knob, float value);
    void updateRouteDisplay();
    /** The module order the slot parameters give: repeats and codes out of range are replaced
        by the lowest codes not yet used. */
    static void routeOrderFromSlots (const float (&slots)[5], int (&order)[5]);
    void updatePolarityButtons();
    void writePolarity();
    bool isMonoInput() const;

    bool isMultiSelect() const { return multiSelect; }
    const juce::Array<int>& getSelectedBands() const { return selectedBands; }
    int getReferenceBand() const { return referenceBand; }

    //==============================================================================
    // Meters (Ov7EditCompMeters.cpp).
    void updateMeters();
    void resetPeakHold (int group);
    void applyMeterMode (int mode);
    void matchOutputGain();
    bool isRmsNormalised() const;
    float getRmsNormOffset() const { return rmsNormOffset; }
    /** One timer tick (tests and the benchmark call it directly). */
    void tick() { timerCallback(); }
    int getTickPeriod() const { return getTimerInterval(); }

    enum MeterValue
    {
        inPeakL,
        inPeakR,
        inPeakHoldL,
        inPeakHoldR,
        inRmsL,
        inRmsR,
        inRmsHoldL,
        inRmsHoldR,
        outPeakL,
        outPeakR,
        outPeakHoldL,
        outPeakHoldR,
        outRmsL,
        outRmsR,
        outRmsHoldL,
        outRmsHoldR,
        gateIn,
        gateGain,
        compIn,
        compGain,
        transAttack,
        transSustain,
        numMeterValues
    };
    enum Meter
    {
        gateInMeter,
        gateGainMeter,
        compInMeter,
        compGainMeter,
        transAttackMeter,
        transSustainMeter,
        inMeterL,
        outMeterL,
        outMeterR,
        inMeterR,
        numMeters
    };
    enum Readout
    {
        gateInReadout,
        gateGainReadout,
        compInReadout,
        compGainReadout,
        outReadoutL,
        outReadoutR,
        numPeakReadouts
    };
    enum Scale
    {
        gateInScale,
        gateGainScale,
        compInScale,
        compGainScale,
        transScale,
        ioScale,
        numScales
    };
    KvMeterVal& getMeterValue (int i) const { return *meterValues[i]; }
    KvMeterBar& getMeter (int i) const { return *meters[i]; }
    KvPeakText& getReadout (int i) const { return *readouts[i]; }
    KvResetPeakText& getLimiterReadout() { return limiterReadout; }
    KvPeakResetCtl& getPeakResetArea (int group) const { return *peakResetAreas[group]; }
    AxisView& getScale (int i) const { return *scales[i]; }
    MeterBorderComp& getInputBorder (int side) { return side == 0 ? inBorderL : inBorderR; }
    bool isReadoutHoldoff() const { return readoutHoldoff; }

    //==============================================================================
    // EQ matching (Ov7EditCompEqMatch.cpp).
    void startEqMatch();
    void updateEqMatchTarget();
    void takeEqFitResult();
    /** Writes the fitted bands scaled by the amount: inside the gesture open (an amount drag),
        else in one of its own. */
    void applyEqMatch();
    /** Opens one gesture over every parameter applyEqMatch writes for the present band count. */
    void beginEqMatchGesture();
    void finishLearn();
    /** The end of every live learn: progress hidden, the spectrum setting as it was before. */
    void endLearn();
    /** Stops a live learn without taking in what it heard and without matching (leaving the
        mode); nothing when no learn runs. */
    void abandonLearn();
    void showEqMatchAmount();
    bool isFitResultReady() const { return fitResultReady; }
    const EqFitSet& getFitResult() const { return fitResult; }
    EqFitWorker& getFitWorker() { return fitWorker; }

    //==============================================================================
    // Option menus (Ov7EditCompMenus.cpp): each is built with the current values ticked,
    // shown under its button, and its choice carried out when the menu closes.
    void showViewMenu();
    void toggleLargeEq();
    void showSpectrumMenu();
    void showRangeMenu();
    void showMeterMenu();
    bool isRmsNormOn() const;
    juce::PopupMenu buildViewMenu();
    juce::PopupMenu buildSpectrumMenu();
    juce::PopupMenu buildRangeMenu();
    juce::PopupMenu buildMeterMenu();
    void onViewMenuResult (int id);
    void onSpectrumMenuResult (int id);
    void onRangeMenuResult (int id);
    void onMeterMenuResult (int id);

    //==============================================================================
    // EqEditor (Ov7EditCompEq.cpp): view types 1 main EQ, 2 gate and 3 compressor side chain.
    void beginBandGesture (int type, int band) override;
    void beginBandsGesture (int type, juce::Array<int> bands) override;
    void endBandGesture() override;
    KvImageStrip* getBandHandleStrip (int type, int band) override;
    KvImageStrip* getRouteBadgeStrip (int type, int route) override;
    juce::Colour getBandColour (int type, int band) override;
    juce::Colour getCurveColour (int type, int curve) override;
    bool isBandParameter (int type, int paramIndex) override;
    void setSpectSource (int type) override;
    bool getSpectEnable() override;
    void getSpectParams (SpectParams& out) override;
    int getSpectRange() override;
    int getSpectSmooth() override;
    int getSpectDecay() override;
    int getEqGainRange() override;
    int getEqGainParamRange() override { return 24; }
    bool getPlotEqMatchOnEqAxis() override;
    int getLearnTime() override;
    int getLearnThreshDb() override;
    bool getDrawEqBandFills() override;
    bool getDrawEqBandFillsDuringEqMatch() override;
    bool getEqMatchMode() override;

    Ov7Editor& getEditor() const { return owner; }
    Ov7Processor& getProcessor() const { return strip; }

private:
    void timerCallback() override;
    KvOv7C* getContainer() const;
    void buildMeters();
    void buildKnobs();
    void buildCombos();
    void buildEqViews();
    void placeSectionControls();
    void setKnobHints (int knob, const juce::String& text);
    void setButtonHint (int button, const juce::String& text);
    void refreshSectionPresetBoxes();
    void setGainRangeScale (int meter, int scale, int range);
    /** The meter keys of the settings broadcast; false for any other key. */
    bool meterSettingChanged (const juce::String& key);
    /** The processor's stored source or reference spectrum as the main view's curve; without
        one the curve is cleared when asked, else left. */
    void showStoredSpectrum (bool source, bool clearWhenMissing = false);
    void setTransRange (int range);

    Ov7Editor& owner;
    Ov7Processor& strip;

    // knobs, valueBoxes (knobTexts) and buttons live in KvLayoutPanel.
    juce::OwnedArray<KvImageComboBox> comboBoxes;
    KvImageSlider gateThreshSlider, compThreshSlider;
    std::unique_ptr<MenuBarComp> menuBar;

    juce::OwnedArray<KvMeterVal> meterValues;
    juce::OwnedArray<KvMeterBar> meters;
    juce::Image meterImages[7];
    juce::OwnedArray<KvPeakText> readouts;
    KvResetPeakText limiterReadout;
    juce::OwnedArray<KvPeakResetCtl> peakResetAreas;
    juce::OwnedArray<AxisView> scales;

    NotifyComp gateTabClick, compTabClick;
    std::unique_ptr<SecPresetText> gatePresetBox, compPresetBox, eqPresetBox;
    std::unique_ptr<Ov7RoutePanelBase> routePanel;
    float rmsNormOffset = 0.0f;
    PreSpectFetcher preFetcher;
    PostSpectFetcher postFetcher;
    NormEqBandIFace eqBands;
    ScEqBandIFace gateScBand, compScBand;
    std::unique_ptr<Ov7TransientViewBase> transView;
    std::unique_ptr<Ov7DynViewBase> gateDynView;
    std::unique_ptr<EqView> gateScView;
    std::unique_ptr<EqMatchView> eqView;
    std::unique_ptr<Ov7DynViewBase> compDynView;
    std::unique_ptr<EqView> compScView;
    std::unique_ptr<EqBandComponent> eqBandPanel;
    std::unique_ptr<Ov7EqReferenceBase> eqReference;
    std::unique_ptr<Ov7EqNumBandsBase> eqNumBands;
    DynColorComp dynColor;
    MeterBorderComp inBorderL, inBorderR;
    KvProgressIndicator learnProgress;
    bool multiSelect = false;
    juce::Array<int> selectedBands;
    std::vector<float> dragStartValues;
    std::vector<bool> widthFollowsKnob;
    float dragStart = 0.0f;
    int referenceBand = -1;
    bool gainProportional = false;
    EqFitWorker fitWorker;
    EqFitSet fitResult;
    bool fitResultReady = false;
    // The processor's spectra generation when the fit now asked for was asked for.
    uint32_t fitSpectraGeneration = 0;
    bool amountDragging = false;
    bool readoutHoldoff = false;
    int holdoffTicks = 0;
    // The toggles' values as the last menu showed them: a choice stores their inverse.
    struct ShownToggles
    {
        bool largeEq = false, viewInfo = true, autoDisp = true, showInput = true, peakHold = true, rmsNorm = false;
    } shownToggles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ov7EditComp)
};
