#pragma once
// The strip across the top of every product editor: power switch, size toggle, undo and redo
// of the active A/B buffer, previous and next preset around the main list's name box, A/B,
// copy to the other buffer, and the tools menu (interface size, about box, user manual,
// preferences). It follows the processor and the preset manager on its timer.

#include "KvImageStrip.h"
#include "KvWidgets.h"
#include "SecPresetText.h"

class KvEditor;
class KvPluginPresetMgr;

class MenuBarComp : public juce::Component, private juce::Timer, public juce::Button::Listener
{
public:
    enum Control
    {
        power,
        logo,
        size,
        undo,
        redo,
        prev,
        next,
        presetName,
        ab,
        copy,
        tools,
        numControls
    };
    enum ToolIds
    {
        aboutId = 1,
        manualId = 5,
        prefsId = 6,
        sizeBaseId = 7
    };

    /** layout: numControls rows of {strip index (-1 none), x, y, width, height}. */
    MenuBarComp (KvEditor* editor, const int (*layout)[5], KvPluginPresetMgr* presetMgr);
    ~MenuBarComp() override;

    /** Places every element from a layout table (rows as the constructor's; the strips stay
        those of the constructor's table) and repaints. */
    void setLayout (const int (*layout)[5]);
    /** Places one element from one row {strip, x, y, width, height}. */
    void placeFromRow (Control c, const int* row);
    /** Loading presets from the bar: previous and next (greyed while off) and the presets of
        the name box's menu. The rest of that menu stays. */
    void setPresetLoadingEnabled (bool on);
    void setFont (const juce::Font& font);
    void setTooltips (const char* const* tooltips);
    /** The tooltips every product's menu bar shows, in Control order. */
    static const char* const standardTooltips[numControls];
    void buttonClicked (juce::Button* b) override;

    juce::PopupMenu buildToolsMenu();
    void onToolsMenuResult (int result, bool altHeld);
    /** One timer tick (tests call it directly). */
    void tick() { timerCallback(); }

    KvImageButton& getButton (Control c);
    SecPresetText* getPresetText() { return presetText.get(); }
    KvImageStripComponent& getLogo() { return logoComp; }
    juce::Component* getComponent (Control c);

    /** Opens the about box (modal, asynchronous). */
    void doAbout();
    /** "Open User Manual": the configuration's manual file opened with the desktop's viewer;
        false when there is no such file (nothing is started then). */
    bool openManual();

private:
    void timerCallback() override;

    KvEditor* editor;
    KvProcessor* processor;
    KvPluginPresetMgr* presetMgr;
    KvImageButton powerButton { "powerButton" };
    KvImageStripComponent logoComp;
    KvImageButton sizeButton { "sizeButton" }, undoButton { "undoButton" }, redoButton { "redoButton" },
        prevButton { "prevButton" }, nextButton { "nextButton" };
    std::unique_ptr<SecPresetText> presetText;
    KvImageButton abButton { "abButton" }, copyButton { "copyButton" }, toolsButton { "toolsButton" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBarComp)
};
