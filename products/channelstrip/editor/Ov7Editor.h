#pragma once
// The channel strip's editor window. It owns what the window shows and keeps between panels:
// the main preset list and the "Gate", "Comp" and "EQ" section lists with the instance's preset
// manager, the main panel, the background and overlay images, the text font, the information
// bar and two look-and-feels. It sizes and scales the window, broadcasts the stored view
// settings when it opens, polls the parameters on a timer to keep the panel and the lists'
// modified marks current, and switches the display when the background is clicked.

#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvLookAndFeel.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetMgr.h"
#include "KvTextEditor.h"

#include <memory>

class Ov7Processor;
class Ov7EditComp;

class Ov7Editor : public KvEditor, public KvEditor::Listener, private juce::Timer
{
public:
    explicit Ov7Editor (Ov7Processor& processor);
    ~Ov7Editor() override;

    /** The processor's window maker (KvProcessor::setEditorFactory). */
    static juce::AudioProcessorEditor* createFor (KvProcessor& processor);

    // KvEditor
    const juce::Font& getWidgetFont() override { return widgetFont; }
    KvInfoBar* getInfoBar() override { return infoBar.get(); }
    void resetPeakHold (int which) override;
    void backgroundClicked (const juce::MouseEvent& e) override;
    void applyPreferences() override;
    void addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                            bool showLogging) override;
    void applyPreferenceRows (juce::OwnedArray<juce::Value>& values) override;
    juce::LookAndFeel& getWidgetLookAndFeel() override { return widgetLookAndFeel; }

    void resized() override;
    void editorSettingChanged (juce::String key) override;

    /** One parameter poll (the timer's tick). */
    void pollParameters();
    int getPollPeriod() const { return getTimerInterval(); }
    /** The poll's step for one parameter. */
    void onParameterChanged (int index);
    void updateLargeEqLayout();

    void setModuleEnable (int moduleCode, bool on);
    /** The five route slots in one host gesture and one undo step. */
    void setProcessingOrder (const juce::Array<int>& codes);

    KvPluginPresetMgr& getPluginPresetMgr() { return *presetMgr; }
    KvPresetMgr& getMainPresetMgr() { return *mainList; }
    KvPresetMgr& getGatePresetMgr() { return *gateList; }
    KvPresetMgr& getCompPresetMgr() { return *compList; }
    KvPresetMgr& getEqPresetMgr() { return *eqList; }
    Ov7Processor& getOv7Processor() const { return strip; }
    juce::Typeface::Ptr getTextTypeface() const { return textTypeface; }
    Ov7EditComp& getPanel() { return *panel; }

    // The window's images, for tests and tools.
    KvBackgroundImageComponent& getBackground() { return *background; }
    KvBackgroundImageComponent& getEqMatchOverlay() { return *eqMatchOverlay; }
    KvBackgroundImageComponent& getLargeEqMatchOverlay() { return *largeEqMatchOverlay; }
    KvBackgroundImageComponent& getInfoBackdrop() { return *infoBackdrop; }
    KvBackgroundImageComponent& getCompTabLine() { return *compTabLine; }
    bool isShowingLargeEqBackground() const { return showingLargeBackground; }

    /** Module code (0 gate, 1 tube, 2 EQ, 3 transient, 4 compressor) to its enable parameter. */
    static int moduleEnableParam (int moduleCode);

private:
    void timerCallback() override { pollParameters(); }
    void restartPoll();

    KvLookAndFeelv7 widgetLookAndFeel;
    Ov7Processor& strip;
    KvLookAndFeelv7 windowLookAndFeel;
    std::unique_ptr<KvPluginPresetMgr> presetMgr;
    std::unique_ptr<KvPresetMgr> mainList, gateList, compList, eqList;
    std::unique_ptr<Ov7EditComp> panel;
    std::vector<float> parameterCache;
    juce::Image backgroundPicture, largeBackgroundPicture, eqMatchPicture, largeEqMatchPicture, infoPicture,
        compTabLinePicture;
    std::unique_ptr<KvBackgroundImageComponent> background, eqMatchOverlay, largeEqMatchOverlay, infoBackdrop,
        compTabLine;
    juce::Typeface::Ptr textTypeface;
    juce::Font widgetFont;
    std::unique_ptr<KvInfoBar> infoBar;
    bool showingLargeBackground = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ov7Editor)
};

/** For every text box: the editor's widget font, then its parameter's text. */
void applyFontToTextEditors (KvEditor& editor, const juce::OwnedArray<KvTextEditor>& boxes);
