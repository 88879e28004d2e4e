#pragma once
// The limiter's window: a menu bar over the limiter panel (always shown), the loudness panel
// and the dither panel, with the information bar at the bottom. Three preferences choose which
// of the loudness panel, the dither panel and the information bar show; each of the eight
// combinations has its own background, window size and menu-bar layout. The window owns the
// main preset list and the "Targets" list of loudness delivery targets, the fonts, the
// value-text colour, and a timer that polls the parameters and hands each change to the panels
// and the preset lists. The two output parameters (the measured loudness) are never polled.

#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvLookAndFeel.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetMgr.h"
#include "LmEditorLayout.h"
#include "MenuBarComp.h"

#include <memory>
#include <vector>

class LmProcessor;
class LimiterComp;
class LoudnessComp;
class DitherComp;

class LmEditor : public KvEditor, public KvEditor::Listener, private juce::Timer
{
public:
    explicit LmEditor (LmProcessor& processor);
    ~LmEditor() override;

    /** The processor's window maker (KvProcessor::setEditorFactory). */
    static juce::AudioProcessorEditor* createFor (KvProcessor& processor);

    // KvEditor
    const juce::Font& getWidgetFont() override { return valueFont; }
    const juce::Colour& getWidgetTextColour() override;
    KvInfoBar* getInfoBar() override { return infoBar.get(); }
    void resetPeakHold (int which) override;
    void applyPreferences() override;
    bool editsPresetInfo() const override { return true; }
    void addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                            bool showLogging) override;
    void applyPreferenceRows (juce::OwnedArray<juce::Value>& values) override;
    juce::LookAndFeel& getWidgetLookAndFeel() override { return lookAndFeel; }

    void editorSettingChanged (juce::String key) override;

    /** Hands one parameter change to the panels and the preset lists. */
    void parameterChanged (int index);
    /** The poll on its own (the timer's tick). */
    void pollParameters();
    /** Shows the panels, background, menu layout and information bar of the view preferences. */
    void layoutView();
    /** Shows a background and takes half its pixel size (the view's size when it is missing). */
    void setBackground (const juce::Image& image, const LmLayout::View& view);
    /** A view's background picture (empty when missing). */
    const juce::Image& backgroundImage (int slot);

    /** The value-text colour of a ValueColor preference: 0 soft, 2 bright, else normal. */
    static juce::Colour valueColourFor (int valueColor);

    const juce::Font& getLargeFont() const { return largeFont; }
    const juce::Font& getInfoFont() const { return infoFont; }
    juce::Typeface::Ptr getTypeface() const { return typeface; }
    KvPresetMgr& getMainPresetMgr() { return *mainList; }
    KvPresetMgr& getTargetPresetMgr() { return *targetList; }
    KvPluginPresetMgr& getPluginPresetMgr() { return *presetMgr; }
    LmProcessor& getLmProcessor() const { return limiter; }
    MenuBarComp& getMenuBar() { return *menuBar; }
    LimiterComp& getLimiterComp() { return *limiterComp; }
    LoudnessComp& getLoudnessComp() { return *loudnessComp; }
    DitherComp& getDitherComp() { return *ditherComp; }
    KvBackgroundImageComponent& getBackground() { return *background; }
    /** The view combination shown (its table row) and the menu layout applied. */
    const LmLayout::View& getView() const { return *view; }
    int getMenuLayout() const { return menuLayout; }
    int getPollPeriod() const { return getTimerInterval(); }

private:
    void timerCallback() override { pollParameters(); }
    void applyValueColour();

    LmProcessor& limiter;
    std::unique_ptr<KvPresetMgr> mainList, targetList;
    std::unique_ptr<KvPluginPresetMgr> presetMgr;
    std::unique_ptr<MenuBarComp> menuBar;
    juce::Typeface::Ptr typeface;
    juce::Font valueFont, largeFont, infoFont;
    juce::Colour valueColour;
    KvLookAndFeelv7 lookAndFeel;
    std::unique_ptr<KvBackgroundImageComponent> background;
    juce::Image backgrounds[LmLayout::numViews];
    bool backgroundsLoaded[LmLayout::numViews] = {};
    std::unique_ptr<KvInfoBar> infoBar;
    std::vector<float> parameterCache;
    std::unique_ptr<LimiterComp> limiterComp;
    std::unique_ptr<LoudnessComp> loudnessComp;
    std::unique_ptr<DitherComp> ditherComp;
    const LmLayout::View* view = &LmLayout::views[LmLayout::numViews - 1];
    int menuLayout = 1;
    int shownBackground = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LmEditor)
};
