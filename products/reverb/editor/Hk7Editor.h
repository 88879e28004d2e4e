#pragma once
// Halvesk 7's window: what its panels share (the typefaces and fonts, named colours, image
// strips, backgrounds, information bar and preset managers), the main edit component, the
// parameter poll on the window's timer, and the view settings (normal or detailed view,
// information bar) with the reverb's two meter-range preferences.

#include "Hk7EditComp.h"
#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvLookAndFeel.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetMgr.h"

#include <memory>
#include <vector>

class Hk7Processor;

class Hk7Editor : public KvEditor, public KvEditor::Listener, private juce::Timer
{
public:
    explicit Hk7Editor (Hk7Processor& processor);
    ~Hk7Editor() override;

    /** The processor's window maker (KvProcessor::setEditorFactory). */
    static juce::AudioProcessorEditor* createFor (KvProcessor& processor);

    // KvEditor
    const juce::Font& getWidgetFont() override { return widgetFont; }
    KvInfoBar* getInfoBar() override { return infoBar.get(); }
    juce::LookAndFeel& getWidgetLookAndFeel() override { return widgetLookAndFeel; }
    void resetPeakHold (int which) override;
    void applyPreferences() override;
    void addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                            bool showLogging) override;
    void applyPreferenceRows (juce::OwnedArray<juce::Value>& values) override;
    void editorSettingChanged (juce::String key) override;
    void resized() override;

    /** Compares every parameter with the cached value and passes each change on. */
    void pollParameters();

    Hk7Processor& getHkProcessor() const { return hkProcessor; }
    const juce::Font& getTitleFont() const { return titleFont; }
    const juce::Font& getSmallFont() const { return smallFont; }
    /** A named colour; opaque white when the name is unknown. */
    juce::Colour getNamedColour (const char* key);
    Hk7EditComp& getEditComp() { return *editComp; }
    KvPluginPresetMgr& getPresetMgr() { return *presetMgr; }
    KvPresetMgr& getMainList() { return *mainList; }
    KvBackgroundImageComponent& getBackground() { return background; }
    KvBackgroundImageComponent& getInfoBackground() { return infoBackground; }
    /** The main background shows the detailed view's image. */
    bool showsDetailedBackground() const { return detailedBackground; }
    int getPollPeriod() const { return getTimerInterval(); }

private:
    void timerCallback() override { pollParameters(); }
    void loadImages();

    KvLookAndFeelv7 widgetLookAndFeel;
    Hk7Processor& hkProcessor;
    KvLookAndFeelv7 windowLookAndFeel;
    std::unique_ptr<KvPluginPresetMgr> presetMgr;
    std::unique_ptr<KvPresetMgr> mainList;
    std::unique_ptr<Hk7EditComp> editComp;
    std::vector<float> cache;
    juce::Image backgroundImage, detailedImage, infoImage;
    KvBackgroundImageComponent background { this }, infoBackground { this };
    std::unique_ptr<KvInfoBar> infoBar;
    juce::Typeface::Ptr headingTypeface, textTypeface;
    juce::Font titleFont, widgetFont, smallFont;
    bool detailedBackground = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Hk7Editor)
};
