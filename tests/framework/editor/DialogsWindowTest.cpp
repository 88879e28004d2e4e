// The editor's dialogs, file choosers and menus in a real window (run under Xvfb): each returns
// at once and answers its owner later; when the host closes the window while one is open (a
// message the host runs from inside the loop deletes the editor), it closes with the window and
// nothing reaches the deleted editor (the sanitizer stage would see it).

#include "DialogTestSupport.h"
#include "EditorKeyLog.h"
#include "EditorTestSupport.h"
#include "KvPrefsDialog.h"
#include "KvProcessor.h"
#include "PresetDialogs.h"
#include "SecPresetText.h"
#include "TestSupport.h"
#include "TpfxC.h"

using namespace kvtest;

namespace
{
juce::File userBank()
{
    return prefsFileOf ("Kv Test").getSiblingFile ("Kv Test Presets.xml");
}

std::unique_ptr<TpProcessor> withoutUserPresets()
{
    userBank().deleteFile();
    return edtest::makeProcessor();
}

/** The test product's window, with no user presets at first. */
struct HostWindow : ProcessorWindow<TpProcessor, TpEditor>
{
    HostWindow() : ProcessorWindow (withoutUserPresets()) {}

    SecPresetText& box() { return *(**this).getMenuBar().getPresetText(); }
    MenuBarComp& bar() { return (**this).getMenuBar(); }
};

} // namespace

TEST (EditorDialogsWindow, EachClosesWithTheWindowAndReachesNothingOfTheDeletedEditor)
{
    const bool juceChooser = ! juce::FileChooser::isPlatformDialogAvailable();
    struct Case
    {
        const char* name;
        const char* shown; // the window on top when the host closes ("" for the desktop's own chooser)
        int modal;
        std::function<void (HostWindow&)> open;
    };
    const Case cases[] = {
        { "preset menu", "menu", 1, [] (HostWindow& h) { h.box().mouseDown (edtest::mouseAt (h.box(), 5, 5)); } },
        { "tools menu", "menu", 1,
          [] (HostWindow& h) { h.bar().buttonClicked (&h.bar().getButton (MenuBarComp::tools)); } },
        { "save as", "Save As", 1, [] (HostWindow& h) { h.box().onPresetMenuResult (SecPresetText::saveAsId); } },
        { "edit info", "Edit Info", 1, [] (HostWindow& h) { h.box().onPresetMenuResult (SecPresetText::editInfoId); } },
        { "preset manager", "Preset Manager", 1,
          [] (HostWindow& h) { h.box().onPresetMenuResult (SecPresetText::managerId); } },
        { "rename in the preset manager", "Rename", 2,
          [] (HostWindow& h)
          {
              h.box().onPresetMenuResult (SecPresetText::managerId);
              auto* manager = topContent<PresetMgrComponent>();
              ASSERT_NE (manager, nullptr);
              manager->getListEditor().getListBox().selectRow (0);
              manager->buttonClicked (&manager->renameButton);
          } },
        { "import", juceChooser ? "Select file to open" : "", juceChooser ? 1 : 0,
          [] (HostWindow& h) { h.box().onPresetMenuResult (SecPresetText::importId); } },
        { "export", juceChooser ? "Save file as" : "", juceChooser ? 1 : 0,
          [] (HostWindow& h) { h.box().onPresetMenuResult (SecPresetText::exportId); } },
        { "preferences", "Preferences", 1,
          [] (HostWindow& h) { h.bar().onToolsMenuResult (MenuBarComp::prefsId, true); } },
        { "about", "About", 1, [] (HostWindow& h) { h.bar().onToolsMenuResult (MenuBarComp::aboutId, false); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostWindow host;
        host.box().saveAsName ("Mine", "mine"); // a user preset, selected
        const auto bank = userBank().loadFileAsString();

        const auto closed = closeWhileOpen (host, [&] { c.open (host); });
        ASSERT_TRUE (closed.settled);
        EXPECT_EQ (closed.shown, c.shown);
        EXPECT_EQ (closed.modal, c.modal);
        for (const char* name : { "menu", "Save As", "Edit Info", "Preset Manager", "Rename", "Select file to open",
                                  "Save file as", "Preferences", "About" })
            EXPECT_FALSE (onDesktop (name)) << name;
        // Nothing was answered: the bank is as it was.
        EXPECT_EQ (userBank().loadFileAsString(), bank);
    }
}

TEST (EditorDialogsWindow, EachAnswersItsOwnerOnceConfirmed)
{
    HostWindow host;
    auto& list = (*host).getMainList();
    host.processor->setParamValueNotifyingHost (TpfxC::outGainIndex, -7.0f); // no factory preset's values

    // Save As: nothing happens until OK; Cancel saves nothing.
    host.box().onPresetMenuResult (SecPresetText::saveAsId);
    auto* saveAs = topContent<SaveAsPresetComponent>();
    ASSERT_NE (saveAs, nullptr);
    saveAs->presetName.setText ("Mine", false);
    EXPECT_EQ (list.getNumUserPresets(), 0);
    saveAs->buttonClicked (&saveAs->okButton);
    ASSERT_TRUE (waitForMessages ([&] { return list.getNumUserPresets() == 1 && numModal() == 0; }));
    EXPECT_EQ (list.getSelectedName(), "Mine");
    host.box().updateText(); // as the menu bar's timer does
    host.box().onPresetMenuResult (SecPresetText::saveAsId);
    saveAs = topContent<SaveAsPresetComponent>();
    ASSERT_NE (saveAs, nullptr);
    saveAs->presetName.setText ("Other", false);
    saveAs->buttonClicked (&saveAs->cancelButton);
    ASSERT_TRUE (waitForMessages ([&] { return numModal() == 0; }));
    ASSERT_TRUE (deliverPendingMessages()); // an answer comes by a message
    EXPECT_EQ (list.getNumUserPresets(), 1);

    // Edit info on the selected user preset: stored, and the bar shows it.
    host.box().onPresetMenuResult (SecPresetText::editInfoId);
    auto* info = topContent<EditInfoComponent>();
    ASSERT_NE (info, nullptr);
    info->infoText.setText ("Warm", false);
    info->textEditorReturnKeyPressed (info->infoText);
    ASSERT_TRUE (waitForMessages ([&] { return list.getSelectedInfo() == "Warm"; }));
    EXPECT_EQ (host.box().getInfoText(), "Warm");

    // The preset manager: a row renamed in its rename dialog, kept by OK.
    host.box().onPresetMenuResult (SecPresetText::managerId);
    auto* manager = topContent<PresetMgrComponent>();
    ASSERT_NE (manager, nullptr);
    manager->getListEditor().getListBox().selectRow (0);
    manager->buttonClicked (&manager->renameButton);
    auto* rename = topContent<SaveAsPresetComponent>();
    ASSERT_NE (rename, nullptr);
    EXPECT_EQ (rename->getPresetName(), "Mine");
    rename->presetName.setText ("Renamed", false);
    rename->buttonClicked (&rename->okButton);
    ASSERT_TRUE (waitForMessages ([&] { return manager->getPresets()[0].name == "Renamed"; }));
    EXPECT_EQ (list.getSelectedName(), "Mine"); // not yet: the manager is still open
    manager->buttonClicked (&manager->okButton);
    ASSERT_TRUE (waitForMessages ([&] { return list.getSelectedName() == "Renamed"; }));
    EXPECT_EQ (list.getSelectedInfo(), "Warm");

    // Preferences: OK applies (the editor announces the keys), Cancel does not.
    for (bool ok : { false, true })
    {
        KeyLog keys (*host);
        host.bar().onToolsMenuResult (MenuBarComp::prefsId, false);
        auto* prefs = topContent<KvPrefsComponent>();
        ASSERT_NE (prefs, nullptr);
        prefs->buttonClicked (ok ? &prefs->okButton : &prefs->cancelButton);
        ASSERT_TRUE (waitForMessages ([&] { return numModal() == 0; }));
        if (ok)
        {
            EXPECT_TRUE (waitForMessages ([&] { return keys.keys.contains ("KnobDragMode"); }));
        }
        else
        {
            ASSERT_TRUE (deliverPendingMessages()); // an answer comes by a message
            EXPECT_FALSE (keys.keys.contains ("KnobDragMode"));
        }
    }

    // Export and import through JUCE's own chooser (where the desktop offers none of its own).
    if (juce::FileChooser::isPlatformDialogAvailable())
        return;
    const auto exported = scratchDir ("export").getChildFile ("mine.xml");
    for (bool exporting : { true, false })
    {
        if (! exporting)
            list.clearUserPresets();
        host.box().onPresetMenuResult (exporting ? SecPresetText::exportId : SecPresetText::importId);
        chooseInDialog (exported);
        if (HasFatalFailure())
            return;
        if (exporting)
            ASSERT_TRUE (waitForMessages ([&] { return exported.existsAsFile(); }));
        else
            ASSERT_TRUE (waitForMessages ([&] { return list.getNumUserPresets() == 1; }));
    }
    EXPECT_EQ (list.getUserPresetList()[0].name, "Renamed");
    EXPECT_EQ (list.getUserPresetList()[0].info, "Warm");
}
