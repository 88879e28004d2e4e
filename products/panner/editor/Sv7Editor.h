#pragma once
// Selvane 7's window: what every panel shares (image strips, the preset lists of the whole
// state, the four sections and the eight sequencer slots, the two fonts, backgrounds and the
// information bar), the main edit component, the parameter poll on the window's timer (every
// panel refreshes only what a changed parameter shows), the HRTF chooser's items and the
// editor-only view state (selected sequencer slot, last sequencer position). Message thread.

#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvLookAndFeel.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetMgr.h"
#include "Sv7Processor.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Sv7EditComp;
class KvTextEditor;

class Sv7Editor : public KvEditor,
                  public juce::Slider::Listener,
                  public juce::ComboBox::Listener,
                  public juce::Button::Listener,
                  public KvEditor::Listener,
                  public Sv7SlotSelection,
                  private juce::Timer
{
public:
    explicit Sv7Editor (Sv7Processor& processor);
    ~Sv7Editor() override;

    /** The processor's window maker (KvProcessor::setEditorFactory). */
    static juce::AudioProcessorEditor* createFor (KvProcessor& processor);

    // KvEditor
    void resized() override;
    const juce::Font& getWidgetFont() override { return widgetFont; }
    KvInfoBar* getInfoBar() override { return infoBar.get(); }
    void applyPreferences() override;
    void addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows,
                            bool showLogging) override;
    void applyPreferenceRows (juce::OwnedArray<juce::Value>& values) override;
    juce::LookAndFeel& getWidgetLookAndFeel() override { return lookAndFeelForWidgets; }

    // Listeners for widgets bound by index.
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button*) override {}
    void editorSettingChanged (juce::String key) override;

    /** Refreshes the cache entry and every view that shows the parameter. */
    void parameterChanged (int index);
    /** One tick: parameter poll, HRTF load result, sequencer position. */
    void timerCallback() override;

    // Sv7SlotSelection
    int getSelectedSlot() const override { return selectedSlot; }
    void setSelectedSlot (int slot, bool undoable) override;

    struct Position
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };
    Position getActivePos() const { return activePos; }
    bool isSeqEnabled();
    float getZoomFactor();
    Sv7Processor& getSv7Processor() const { return sv7; }
    const juce::Font& getTitleFont() const { return titleFont; }
    KvPluginPresetMgr& getPresetManager() const { return *presetManager; }
    KvPresetMgr* getMainPresetMgr() const { return mainPresets.get(); }
    KvPresetMgr* getDirectPresetMgr() const { return directPresets.get(); }
    KvPresetMgr* getReflectionPresetMgr() const { return reflectionPresets.get(); }
    KvPresetMgr* getReverbPresetMgr() const { return reverbPresets.get(); }
    KvPresetMgr* getSequencerPresetMgr() const { return sequencerPresets.get(); }
    KvPresetMgr* getSlotPresetMgr (int slot) const;
    /** Waypoint marker image of a slot (0..7); invalid for other slots. */
    juce::Image getSlotImage (int slot, bool selected, bool mouseOver) const;
    juce::Image getStripImage (int index) const;
    void applyTextEditorFont (const juce::OwnedArray<KvTextEditor>& boxes);
    Sv7EditComp* getEditComp() const { return editComp.get(); }

    // HRTF chooser (the items of the last menu shown). The HRTF folders may hold anything a
    // downloaded set pack brings, links included, and the menu is built on the message thread:
    // each real folder is listed once (under the first name met), a folder link that leads out
    // of the HRTF folders is skipped, and depth and entries are bounded, so that no loop of
    // links or huge tree can hold up the host's window.
    static constexpr int hrtfMenuMaxDepth = 8;      // folder levels below an HRTF folder
    static constexpr int hrtfMenuMaxEntries = 2000; // sets and folders of all HRTF folders together
    /** What one menu building has walked. */
    struct HrtfFolderWalk
    {
        std::vector<std::string> roots; // the HRTF folders, links resolved
        std::set<std::string> visited;  // real folders listed so far
        int entries = 0;
    };
    void buildHrtfMenu (juce::PopupMenu& menu);
    void addHrtfFolderItems (juce::PopupMenu& menu, const juce::File& root, const juce::File& folder,
                             HrtfFolderWalk& walk, int depth = 0);
    void importSofaData();
    /** "Go to Downloads": the converter's page (Sv7Processor::getConverterPage) goes to the
        desktop's opener as its one argument, as the manual does. */
    bool openConverterPage();
    juce::StringArray hrtfItems;
    int hrtfSelected = -1;
    /** The last HRTF load's outcome: "OK" in white, or the message in red. */
    juce::Label hrtfStatusLabel;
    /** The set the status is about (the name or path the load was asked for). */
    const juce::String& getHrtfStatusName() const { return hrtfStatusName; }

    bool showsSequencerBackground() const { return sequencerBackground; }
    const juce::Component& getInfoBarBackground() const { return infoBarBackground; }
    const juce::Component& getXyzComponent() const { return xyzComponent; }
    int getPollPeriod() const { return getTimerInterval(); }

private:
    void updateBackground();
    void takeHrtfResult();

    KvLookAndFeelv7 lookAndFeelForWidgets;
    Sv7Processor& sv7;
    KvLookAndFeelv7 lookAndFeel;
    std::unique_ptr<KvPluginPresetMgr> presetManager;
    std::unique_ptr<KvPresetMgr> mainPresets, directPresets, reflectionPresets, reverbPresets, sequencerPresets;
    std::unique_ptr<Sv7EditComp> editComp;
    std::array<std::unique_ptr<KvPresetMgr>, 8> slotPresets;
    std::vector<float> paramCache;
    int selectedSlot = -1;
    Position activePos;
    juce::String hrtfStatusName;
    juce::Image infoBarImage, background1, background2, xyzImage;
    KvBackgroundImageComponent background { this }, infoBarBackground { this }, xyzComponent { this };
    bool sequencerBackground = false;
    juce::Typeface::Ptr titleTypeface, widgetTypeface;
    juce::Font titleFont, widgetFont;
    std::unique_ptr<KvInfoBar> infoBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sv7Editor)
};
