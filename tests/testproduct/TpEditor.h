/*
 * Declares the test product's window, the panel that holds its controls, and the adapter through
 * which the shared EQ view reaches the processor's one band. User input arrives in the panel's
 * listener callbacks or in the adapter's gesture and set methods, while a timer brings changes
 * back: each tick polls the parameters and then reads the meters. Spectra take their own path,
 * through two fetchers that differ only in a pre or post flag. The editor holds all these parts by
 * value, so the order of its members sets the order in which they are built and torn down.
 */
#pragma once
// The test product's editor, built only from the editor framework so that the framework runs
// through a real host before any product editor exists: knobs with value boxes from a layout
// table, a bypass button, a combo box, a label popup, the information bar and the background.

#include "EqView.h"
#include "KvComboBox.h"
#include "KvEditor.h"
#include "KvMeters.h"
#include "KvPeakText.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetMgr.h"
#include "MenuBarComp.h"
#include "KvInfoBar.h"
#include "KvLabelPopupCtl.h"
#include "KvLayoutHelpers.h"

// A forward declaration is enough here because this header holds the processor only by reference;
// code that calls into it must include TpProcessor.h.
class TpProcessor;

/** The test product's image table, in strip order. */
enum TpStrip
{
    tpKnobStrip,
    tpBypassStrip,
    tpDropDownStrip,
    tpPowerStrip,
    tpLogoSizeStrip,
    tpUndoStrip,
    tpRedoStrip,
    tpArrowLeftStrip,
    tpArrowRightStrip,
    tpABStrip,
    tpCopyStrip,
    tpToolsStrip,
    tpMakerLogoStrip,
    tpBandHandleStrip,
    tpMeterBarStrip,
    tpMeterBackStrip,
    // Sizes tpImageTable, so it must stay last. A new strip goes above it and needs its row at the
    // same position in the table.
    tpNumStrips
};

extern const KvImageTableRow tpImageTable[tpNumStrips];
extern const KvKnobRow tpKnobTable[3];
extern const KvValueBoxPlacement tpValueBoxPlacement;
extern const KvButtonRow tpButtonTable[1];
// The row count follows MenuBarComp::numControls, so a control added to the menu bar adds a row to
// this table as well.
extern const int tpMenuLayout[MenuBarComp::numControls][5];

// The slider and button callbacks come through KvLayoutPanel, but combo box changes need the extra
// listener base. parameterChanged covers the opposite direction, from a parameter to its widgets.
class TpMainPanel : public KvLayoutPanel, public juce::ComboBox::Listener
{
public:
    TpMainPanel (KvEditor* editor, KvProcessor* processor);
    ~TpMainPanel() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Brings every widget bound to the parameter up to its value. */
    void parameterChanged (int index);

    KvImageComboBox modeBox;
    KvDropDownLabelPopupCtl lookAheadCtl;
};

/** The test product's EQ band and its spectra as the shared EQ view wants them. */
class TpEqSection : public EqEditor, public EqBandIFace
{
public:
    TpEqSection (KvEditor& editor, TpProcessor& processor);
    ~TpEqSection() override;

    // EqEditor
    void beginBandGesture (int type, int band) override;
    void beginBandsGesture (int type, juce::Array<int> bands) override;
    void endBandGesture() override;
    KvImageStrip* getBandHandleStrip (int type, int band) override;
    KvImageStrip* getRouteBadgeStrip (int, int) override { return nullptr; }
    juce::Colour getBandColour (int, int) override { return juce::Colour (0xFF3FB7C9); }
    juce::Colour getCurveColour (int, int) override { return juce::Colour (0xFFE8ECEF); }
    bool isBandParameter (int type, int paramIndex) override;
    void setSpectSource (int) override {}
    bool getSpectEnable() override;
    void getSpectParams (SpectParams& out) override;
    int getSpectRange() override { return 96; }
    int getSpectSmooth() override { return 12; }
    int getSpectDecay() override { return 60; }
    int getEqGainRange() override { return 24; }
    // Equal to getEqGainRange, so the plot and the gain parameter both span 24.
    int getEqGainParamRange() override { return 24; }
    bool getPlotEqMatchOnEqAxis() override { return true; }
    int getLearnTime() override { return 2; }
    int getLearnThreshDb() override { return -72; }
    bool getDrawEqBandFills() override { return true; }
    bool getDrawEqBandFillsDuringEqMatch() override { return false; }
    bool getEqMatchMode() override { return false; }

    // EqBandIFace (one band, the EQ parameters of the test product)
    float getFreq (int band, bool normalised) override;
    float getGain (int band, bool normalised) override;
    float getWidth (int band, bool normalised) override;
    int getEnable (int band) override;
    int getType (int band) override;
    int getRoute (int) override { return 0; }
    void setFreq (int band, bool normalised, float value) override;
    void setGain (int band, bool normalised, float value) override;
    void setWidth (int band, bool normalised, float value) override;
    void setEnable (int band, int value) override;
    void setType (int band, int value) override;
    void setRoute (int, int) override {}
    void createBand (int band, int route, float freqHz) override;
    bool isBandwidth (int band) override;
    int getDefaultType (float freqHz) override;
    juce::String getTypeName (int type) override;
    bool hasGain (int band) override;
    void getResponse (int band, const EqFreqGrid& grid, const UnitCirclePoint points[], float out[]) override;

    /** The pre (EQ input) or post (EQ output) spectrum, read under the container lock. */
    struct Fetcher : SpectFetcher
    {
        // In the initialiser, the outer post is the member and the inner one the argument. The
        // processor is kept by reference and must outlive the fetcher.
        Fetcher (TpProcessor& p, bool post) : processor (p), post (post) {}
        bool fetch (SpectKey key, float* const* dst) override;
        TpProcessor& processor;
        bool post;
    };

    EqViewSetup makeSetup();
    // Public because TpProcessor::onEffectCreated calls it with true when a new graph is made
    // while this editor is open.
    void enableAnalysers (bool on);

private:
    float get (int index, bool normalised);
    void set (int index, bool normalised, float value);

    KvEditor& editor;
    // Must stay above pre and post: members are initialised in declaration order, and both
    // fetchers bind to this reference in their default initialisers.
    TpProcessor& processor;
    Fetcher pre { processor, false }, post { processor, true };
};

// The timer base is private, so outside code cannot start or stop the polling through the editor.
// JUCE runs timer callbacks on the message thread, where widgets may be touched.
class TpEditor : public KvEditor, public KvEditor::Listener, private juce::Timer
{
public:
    static constexpr int width = 720;
    static constexpr int height = 470;

    explicit TpEditor (TpProcessor& processor);
    ~TpEditor() override;

    KvInfoBar* getInfoBar() override { return &infoBar; }
    const juce::Font& getWidgetFont() override { return font; }
    juce::LookAndFeel& getWidgetLookAndFeel() override { return lookAndFeel; }
    void editorSettingChanged (juce::String key) override;
    void resized() override;

    /** One parameter poll (the timer's tick). */
    void pollParameters();

    TpMainPanel& getPanel() { return panel; }
    EqView& getEqView() { return eqView; }
    TpEqSection& getEqSection() { return eqSection; }
    // Channel 0 gives the left meter and every other number the right one, so there is no failing
    // index.
    KvImageMeterBar& getMeter (int channel) { return channel == 0 ? meterL : meterR; }
    KvPeakText& getPeakText() { return peakText; }
    KvPluginPresetMgr& getPresetMgr() { return presetMgr; }
    KvPresetMgr& getMainList() { return mainList; }
    MenuBarComp& getMenuBar() { return menuBar; }
    void resetPeakHold (int which) override;
    /** One meter read (part of the timer's tick). */
    void readMeters();
    KvBackgroundImageComponent& getBackground() { return background; }

private:
    void timerCallback() override
    {
        pollParameters();
        readMeters();
    }

    // Declared first so that it is destroyed last: the widgets below may still refer to the look
    // and feel that getWidgetLookAndFeel hands out by reference.
    KvLookAndFeelv7 lookAndFeel;
    juce::Font font;
    KvBackgroundImageComponent background;
    TpMainPanel panel;
    KvInfoBar infoBar;
    TpEqSection eqSection;
    EqView eqView;
    // The level and hold values stand above the meters and the peak text, so they exist before
    // those are built and outlive them.
    KvMeterVal levelL { -144.0f }, levelR { -144.0f };
    KvPeakIndMeterVal holdL { -144.0f, 24.0f }, holdR { -144.0f, 24.0f };
    KvImageMeterBar meterL, meterR;
    KvResetPeakText peakText;
    KvPresetMgr mainList;
    KvPluginPresetMgr presetMgr;
    MenuBarComp menuBar;
    juce::Array<float> cachedValues;
};
