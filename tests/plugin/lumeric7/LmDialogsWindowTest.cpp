// Lumeric 7's menus and preset dialogs in process, in a real window: each returns at once and
// acts on the choice later; closed by the host while one is open, it closes with the window and
// nothing reaches the deleted editor (the sanitizer stage would see it). The preset info text
// the user writes: "Edit info..." in both preset menus, the info field of "Save As...", the info
// stored into the shared bank and heard by a second instance, the information bar, a factory
// preset's info, and the bank exported and imported elsewhere.

#include "LimiterComp.h"
#include "LmEditor.h"
#include "LmParams.h"
#include "LmProcessor.h"
#include "LoudnessComp.h"
#include "PresetInfoTestSupport.h"

#include <gtest/gtest.h>

using namespace kvtest;

namespace
{
const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

std::unique_ptr<LmProcessor> makeLimiter()
{
    auto p = std::make_unique<LmProcessor>();
    p->setEditorFactory (&LmEditor::createFor);
    p->init();
    p->prepareToPlay (48000.0, 256);
    return p;
}

struct Window : ProcessorWindow<LmProcessor, LmEditor>
{
    Window() : ProcessorWindow (makeLimiter()) {}
    LimiterComp& limiter() { return (**this).getLimiterComp(); }
    void click (int button) { limiter().buttonClicked (&limiter().getButton (button)); }
};

/** Keys to the menu on top, as the user presses them: the menu takes each at once. */
void pressInMenu (std::initializer_list<int> keys)
{
    for (int key : keys)
    {
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (menu, nullptr);
        menu->keyPressed (juce::KeyPress (key));
    }
}
} // namespace

TEST (LmDialogsWindow, ViewAndRangeMenusActOnTheChoiceAndCloseWithTheWindow)
{
    // A choice made with the keyboard reaches the panel once the menu is gone.
    {
        Window w;
        const bool loudness = w.processor->getViewLoudness();
        w.click (LimiterComp::viewButton);
        ASSERT_EQ (topModalName(), "menu");
        pressInMenu ({ juce::KeyPress::downKey, juce::KeyPress::returnKey }); // "View loudness"
        EXPECT_TRUE (waitForMessages ([&] { return w.processor->getViewLoudness() != loudness; }));
        // Escape dismisses the range menu without a choice.
        const int range = w.processor->getIOMeterRange();
        w.click (LimiterComp::rangeButton);
        ASSERT_EQ (topModalName(), "menu");
        pressInMenu ({ juce::KeyPress::escapeKey });
        EXPECT_TRUE (waitForMessages ([&] { return numModal() == 0; }));
        EXPECT_EQ (w.processor->getIOMeterRange(), range);
    }
    for (int button : { (int) LimiterComp::viewButton, (int) LimiterComp::rangeButton })
    {
        SCOPED_TRACE (button);
        Window w;
        const bool loudness = w.processor->getViewLoudness();
        const int range = w.processor->getIOMeterRange();
        const auto closed = closeWhileOpen (w, [&] { w.click (button); });
        ASSERT_TRUE (closed.settled);
        EXPECT_EQ (closed.shown, "menu");
        EXPECT_EQ (closed.modal, 1);
        EXPECT_FALSE (onDesktop ("menu"));
        EXPECT_EQ (w.processor->getViewLoudness(), loudness);
        EXPECT_EQ (w.processor->getIOMeterRange(), range);
    }
}

TEST (LmDialogsWindow, TheUserWritesAPresetsInfoAndItTravelsWithThePreset)
{
    expectUserWrittenPresetInfo<LmProcessor, LmEditor> (&makeLimiter, LmParams::threshold, -12.0f);
}

TEST (LmDialogsWindow, TheTargetMenuOffersEditInfoAndItsSaveAsTheInfoField)
{
    Window w;
    auto& targets = (*w).getLoudnessComp().getTargetPresetText();
    targets.getList()->putPresetByIndex (1); // EBU R128
    expectEditInfoItem (targets, false);
    targets.onPresetMenuResult (SecPresetText::saveAsId);
    auto* saveAs = topContent<SaveAsPresetInfoComponent>();
    ASSERT_NE (saveAs, nullptr);
    saveAs->presetName.setText ("Broadcast -24", false);
    saveAs->infoText.setText ("Our own broadcast target.", false);
    saveAs->buttonClicked (&saveAs->okButton);
    ASSERT_TRUE (waitForMessages ([&] { return targets.getList()->getSelectedName() == "Broadcast -24"; }));
    EXPECT_EQ (targets.getList()->getSelectedInfo(), "Our own broadcast target.");
    expectEditInfoItem (targets, true);
}
