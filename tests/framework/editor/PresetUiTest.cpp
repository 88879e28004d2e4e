/*
 * Exercises the preset and menu-bar interface without a user: tests build a menu and pass a chosen
 * id to its result handler, or call a dialog's button and text handlers directly. The text box in
 * the menu bar, the previous and next buttons and the preset dialogs work on preset lists, and the
 * tests read those lists back to see the effect. Most displayed states are not updated by the
 * change itself; a poll, tick or update call has to come between a change and its check. Dialogs
 * report through onResult, where 1 confirms and 0 closes without confirming.
 */
#include "AboutDialog.h"
#include "EditorTestSupport.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetMgr.h"
#include "KvProcessor.h"
#include "MenuBarComp.h"
#include "PresetDialogs.h"
#include "SecPresetText.h"
#include "TpfxC.h"

namespace
{
// Collects the ids of a menu, submenus included (the iterator's second argument). Id 0 is skipped
// because JUCE gives it to entries that cannot be chosen, such as separators.
juce::Array<int> itemIds (const juce::PopupMenu& menu, bool enabledOnly = false)
{
    juce::Array<int> ids;
    juce::PopupMenu::MenuItemIterator it (menu, true);
    while (it.next())
        if (it.getItem().itemID != 0 && (! enabledOnly || it.getItem().isEnabled))
            ids.add (it.getItem().itemID);
    return ids;
}

// Gives each preset one parameter with its own value (1, 2, 3 and so on), so that presets differ
// in content as well as in name.
KvPresetArray presetsNamed (std::initializer_list<const char*> names)
{
    KvPresetArray a;
    float v = 0.0f;
    for (const char* n : names)
    {
        KvPreset p (n, 1);
        p.params[0] = v += 1.0f;
        a.add (p);
    }
    return a;
}

// Names are stored as UTF-8 bytes, so they are decoded explicitly; otherwise accented names would
// not compare equal.
juce::StringArray namesOf (const KvPresetArray& a)
{
    juce::StringArray names;
    for (const auto& p : a)
        names.add (juce::String::fromUTF8 (p.name.c_str()));
    return names;
}
} // namespace

TEST (SecPresetText, InformationTextAndDisplayName)
{
    SecPresetText box (nullptr);
    // The information is trimmed at the end and gets a full stop only where it lacks one; without
    // information only the prompt remains.
    struct Case
    {
        const char* info;
        const char* text;
    } cases[] = {
        { "Warm and wide", "Warm and wide. Click to show preset menu." },
        { "Warm.", "Warm. Click to show preset menu." },
        { "Warm.  \n", "Warm. Click to show preset menu." },
        { "", "Click to show preset menu." },
    };
    for (const auto& c : cases)
    {
        box.setPresetInfoText (c.info);
        EXPECT_EQ (box.getInfoText(), c.text);
    }

    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto* text = editor->getMenuBar().getPresetText();
    editor->getMainList().putPresetByIndex (2); // Presence, with info
    text->updateText();
    EXPECT_EQ (text->getText(), "Presence");
    EXPECT_EQ (text->getInfoText(), "A gentle lift at 3 kHz. Click to show preset menu.");
    processor->setParamValueNotifyingHost (TpfxC::eqGainIndex, 5.0f);
    // The poll lets the editor notice the parameter change, and only then can updateText show it.
    // Without it the star would not be expected yet.
    editor->pollParameters();
    text->updateText();
    EXPECT_EQ (text->getText(), "Presence*");
    // Setting the preset's own value again removes the star: modified means different from the
    // preset, not touched since loading.
    processor->setParamValueNotifyingHost (TpfxC::eqGainIndex, 4.0f);
    editor->pollParameters();
    text->updateText();
    EXPECT_EQ (text->getText(), "Presence");
}

TEST (SecPresetText, MenuItemsFollowTheListAndTheDuplicateOption)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto* text = editor->getMenuBar().getPresetText();
    auto& list = editor->getMainList();
    list.putPresetByIndex (0);
    auto enabled = itemIds (text->buildMenu(), true);
    EXPECT_TRUE (enabled.contains (SecPresetText::saveAsId));
    // A factory preset can be saved only under a new name, so Save is disabled while Save As stays
    // available.
    EXPECT_FALSE (enabled.contains (SecPresetText::saveId));    // a factory preset
    EXPECT_FALSE (enabled.contains (SecPresetText::managerId)); // no user presets
    EXPECT_TRUE (enabled.contains (SecPresetText::importId));
    EXPECT_TRUE (enabled.contains (SecPresetText::exportId));
    EXPECT_FALSE (itemIds (text->buildMenu()).contains (SecPresetText::legacyBaseId)); // no legacy banks

    text->saveAsName ("Mine", "");
    // Makes the user preset differ from its saved state, and updateModified makes the list notice
    // it before the menu is built again.
    processor->setParamValueNotifyingHost (TpfxC::outGainIndex, -3.0f);
    list.updateModified();
    enabled = itemIds (text->buildMenu(), true);
    EXPECT_TRUE (enabled.contains (SecPresetText::saveId));
    EXPECT_TRUE (enabled.contains (SecPresetText::managerId));
    // The three factory presets take entries 0 to 2. Ids are the entry plus 1, since a menu result
    // of 0 means nothing was chosen.
    EXPECT_TRUE (enabled.contains (4)); // Mine is entry 3, item id 4

    EXPECT_FALSE (processor->getOverwritePresets());
    // Choosing the option switches the processor's setting; it is not a preset, although it comes
    // through the same handler.
    text->onPresetMenuResult (SecPresetText::overwriteId);
    EXPECT_TRUE (processor->getOverwritePresets());
    // The reverse of the id rule: 2 - 1 = entry 1.
    text->onPresetMenuResult (2); // Quiet
    EXPECT_EQ (list.getCurrentIndex(), 1);

    // A section list has no import, export or duplicate option.
    KvPresetMgr section (processor.get(), "Gain", { { "Unity", { 0.0f }, {}, {}, "" } }, 1, TpfxC::outGainIndex);
    editor->getPresetMgr().addPresetMgr (&section);
    SecPresetText sectionBox (&section);
    const auto ids = itemIds (sectionBox.buildMenu());
    for (int id : { (int) SecPresetText::importId, (int) SecPresetText::exportId, (int) SecPresetText::overwriteId })
        EXPECT_FALSE (ids.contains (id));
    // The section's name is appended to the product's, which keeps its name apart from that of the
    // main list.
    EXPECT_EQ (section.getPlugName(), "Kv Test Gain");
}

TEST (PresetDialogs, NamesWithQuotesAmpersandsAnglesAndAccentsSurviveSaveAsAndRename)
{
    // Two processors stand for two plug-in instances. The second editor is opened only after the
    // first one has saved all the names.
    auto pa = edtest::makeProcessor();
    auto pb = edtest::makeProcessor();
    edtest::OpenEditor a (*pa);
    const juce::String names[] = { "Say \"hi\"", "Rock & Roll", "a < b > c", juce::String::fromUTF8 ("Ñandú Größe") };
    for (const auto& n : names)
        ASSERT_TRUE (a->getMenuBar().getPresetText()->saveAsName (n, {}));
    // Through the bank into a second instance.
    edtest::OpenEditor b (*pb);
    // Compares the whole list, so the order of saving must survive along with the characters.
    EXPECT_EQ (b->getMainList().getUserPresetNames(), juce::StringArray (names, 4));

    PresetListEditor list;
    list.setPresets (b->getMainList().getUserPresetList());
    // The new name mixes accents, angle brackets, an ampersand and quotes, and must come back
    // unchanged from the row.
    EXPECT_TRUE (list.renameRow (0, juce::String::fromUTF8 ("Ünïcode & <tags> \"q\"")));
    EXPECT_EQ (namesOf (list.getPresets())[0], juce::String::fromUTF8 ("Ünïcode & <tags> \"q\""));
}

TEST (PresetDialogs, EmptyAndDuplicateNames)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto* text = editor->getMenuBar().getPresetText();
    // A name of spaces alone counts as empty. The user hears of it through the info bar, so the
    // check reads the text there.
    EXPECT_FALSE (text->saveAsName ("   ", {})); // refused with a message, nothing saved
    EXPECT_EQ (editor->getMainList().getNumUserPresets(), 0);
    EXPECT_TRUE (editor->getInfoBar()->getText().contains ("needs a name"));
    text->saveAsName ("Twin", {});
    text->saveAsName ("Twin", {});
    // Saving under a name in use adds " - Copy" to the new preset, whereas renaming a row in the
    // list editor adds a number, as "A (1)" below.
    EXPECT_EQ (editor->getMainList().getUserPresetNames(), juce::StringArray ("Twin", "Twin - Copy"));

    PresetListEditor list;
    list.setPresets (presetsNamed ({ "A", "B", "C" }));
    EXPECT_FALSE (list.renameRow (1, ""));            // empty: nothing changes
    EXPECT_TRUE (list.renameRow (1, "A"));            // another row's name: numbered
    // The search for a duplicate has to leave out the row being renamed, or confirming an
    // unchanged name would number it.
    EXPECT_TRUE (list.renameRow (2, "C"));            // its own name: kept
    EXPECT_EQ (namesOf (list.getPresets()), juce::StringArray ("A", "A (1)", "C"));
}

TEST (PresetListEditor, DeleteAndMoveWithTheSelectionFollowing)
{
    PresetListEditor list;
    list.setSize (320, 288);
    list.setPresets (presetsNamed ({ "A", "B", "C", "D", "E" }));
    auto& box = list.getListBox();
    juce::SparseSet<int> rows;
    // Ranges exclude their end: { 1, 2 } is row 1 only, and { 3, 4 } is row 3 only.
    rows.addRange ({ 1, 2 });
    rows.addRange ({ 3, 4 });
    box.setSelectedRows (rows); // B and D
    list.moveSelectedDown();
    // Each selected row changes places with its lower neighbour: B with C, D with E. The selection
    // moves along to rows 2 and 4, so a repeated press would go on moving the same presets.
    EXPECT_EQ (namesOf (list.getPresets()), juce::StringArray ("A", "C", "B", "E", "D"));
    EXPECT_TRUE (box.isRowSelected (2) && box.isRowSelected (4));
    list.moveSelectedDown(); // the last row is selected: nothing moves
    EXPECT_EQ (namesOf (list.getPresets()), juce::StringArray ("A", "C", "B", "E", "D"));
    // Undoes the first move: B and D go up from rows 2 and 4 and the original order is back.
    list.moveSelectedUp();
    EXPECT_EQ (namesOf (list.getPresets()), juce::StringArray ("A", "B", "C", "D", "E"));

    box.setSelectedRows (juce::SparseSet<int>());
    juce::SparseSet<int> last;
    // Rows 3 and 4, that is D and E. With both gone, the selection goes to row 2, so a further
    // delete still has a target.
    last.addRange ({ 3, 5 });
    box.setSelectedRows (last);
    list.deleteSelected();
    EXPECT_EQ (namesOf (list.getPresets()), juce::StringArray ("A", "B", "C"));
    EXPECT_TRUE (box.isRowSelected (2)); // the new last row
    juce::SparseSet<int> all;
    all.addRange ({ 0, 3 });
    box.setSelectedRows (all);
    list.deleteSelected();
    // Deleting everything must leave no selected row behind, since there is none it could point
    // to.
    EXPECT_TRUE (list.getPresets().isEmpty());
    EXPECT_EQ (box.getNumSelectedRows(), 0);
}

TEST (PresetDialogs, ReturnConfirmsAndTheLayoutsAreFixed)
{
    SaveAsPresetComponent saveAs ("Init");
    // -1 is a value no dialog reports, so it shows that no result has come yet.
    int result = -1;
    saveAs.onResult = [&result] (int r) { result = r; };
    EXPECT_EQ (saveAs.getWidth(), 408);
    EXPECT_EQ (saveAs.presetName.getBounds(), juce::Rectangle<int> (120, 16, 272, 24));
    EXPECT_EQ (saveAs.getPresetName(), "Init");
    // Calls the listener method directly, so the result is there at once; the dialog with the info
    // box below goes through real key presses and needs the message loop.
    saveAs.textEditorReturnKeyPressed (saveAs.presetName);
    EXPECT_EQ (result, 1);
    saveAs.buttonClicked (&saveAs.cancelButton);
    EXPECT_EQ (result, 0);

    EditInfoComponent info ("About it");
    info.onResult = [&result] (int r) { result = r; };
    EXPECT_TRUE (info.infoText.isMultiLine());
    EXPECT_FALSE (info.infoText.getReturnKeyStartsNewLine()); // Return confirms
    info.textEditorReturnKeyPressed (info.infoText);
    EXPECT_EQ (result, 1);

    // With the optional info: Return confirms in the name box only (the info box has no listener).
    SaveAsPresetInfoComponent withInfo;
    withInfo.onResult = [&result] (int r) { result = r; };
    // The boxes and the OK button share one right edge: 120 + 320, 16 + 424 and 336 + 104 are all
    // 440.
    EXPECT_EQ (withInfo.getBounds(), juce::Rectangle<int> (0, 0, 464, 216));
    EXPECT_EQ (withInfo.presetName.getBounds(), juce::Rectangle<int> (120, 16, 320, 24));
    EXPECT_EQ (withInfo.infoText.getBounds(), juce::Rectangle<int> (16, 80, 424, 72));
    EXPECT_EQ (withInfo.okButton.getBounds(), juce::Rectangle<int> (336, 168, 104, 24));
    EXPECT_EQ (withInfo.infoLabel.getText(), "Optional Info:");
    EXPECT_TRUE (withInfo.infoText.isMultiLine());
    EXPECT_FALSE (withInfo.infoText.getReturnKeyStartsNewLine());
    result = -1;
    // A text box tells its listeners by a message: one posted after it marks that it went by.
    bool passed = false;
    withInfo.infoText.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    juce::MessageManager::callAsync ([&passed] { passed = true; });
    // Runs the message loop in slices of 10 ms and gives up after 1000 of them, so a lost message
    // fails the test instead of hanging it.
    for (int i = 0; i < 1000 && ! passed; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    ASSERT_TRUE (passed);
    EXPECT_EQ (result, -1);
    // The same key in the name box must confirm. The loop below waits for the result itself, as it
    // also comes by message.
    withInfo.presetName.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    for (int i = 0; i < 1000 && result == -1; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (result, 1);

    PresetMgrComponent manager;
    EXPECT_EQ (manager.getWidth(), 352);
    // The list keeps a margin of 16 on both sides: 16 + 320 + 16 = 352, the width of the
    // component.
    EXPECT_EQ (manager.getListEditor().getBounds(), juce::Rectangle<int> (16, 16, 320, 288));
    EXPECT_EQ (manager.okButton.getBounds(), juce::Rectangle<int> (256, 368, 72, 24));
}

TEST (KvPresetMgr, PresetManagerOkKeepsTheRenamedSelection)
{
    auto processor = edtest::makeProcessor();
    // Built without an editor: the preset list needs only the processor, and the plug-in's manager
    // takes a null here.
    KvPresetMgr list (processor.get(), TpProcessor::productInfo);
    KvPluginPresetMgr mgr (*processor, nullptr);
    mgr.addPresetMgr (&list);
    processor->setParamValueNotifyingHost (TpfxC::outGainIndex, -5.0f);
    list.saveAsUserPreset ("Old", "");
    // A copy of the selection as it was before the edit. Its name is still "Old", so the selection
    // has to be found again although the edited list no longer holds that name.
    const KvPreset kept = list.getSelectedPreset();
    KvPresetArray edited = list.getUserPresetList();
    edited.getReference (0).name = "New";
    list.applyEditedUserPresets (edited, kept, list.getCurrentIndex());
    EXPECT_EQ (list.getSelectedName(), "New");
    // Removes the selected preset along with the rest of the user presets; with nothing left to
    // follow, the index becomes -1.
    edited.clear();
    list.applyEditedUserPresets (edited, kept, list.getCurrentIndex());
    EXPECT_EQ (list.getCurrentIndex(), -1);
}

TEST (MenuBar, ButtonsActOnTheProcessor)
{
    auto processor = edtest::makeProcessor();
    // A known starting size; the size button at the end of the test returns to it.
    processor->setInterfaceScale (100);
    edtest::OpenEditor editor (*processor);
    auto& bar = editor->getMenuBar();
    edtest::ParamRecorder rec (processor->getHostParameter (TpfxC::bypassIndex));

    // Power: shown on, a click bypasses in one gesture; the next tick shows it off.
    bar.tick();
    // The button shows the opposite of bypass: on means the parameter is 0.
    EXPECT_TRUE (bar.getButton (MenuBarComp::power).getToggleState());
    bar.buttonClicked (&bar.getButton (MenuBarComp::power));
    EXPECT_EQ (rec.folded(), "bve");
    EXPECT_EQ (processor->getParamValue (TpfxC::bypassIndex), 1.0f);
    bar.tick();
    EXPECT_FALSE (bar.getButton (MenuBarComp::power).getToggleState());
    processor->getHostParameter (TpfxC::bypassIndex)->setValueNotifyingHost (0.0f); // host automation
    bar.tick();
    EXPECT_TRUE (bar.getButton (MenuBarComp::power).getToggleState());

    // Undo and redo follow the active buffer's history.
    auto& undo = bar.getButton (MenuBarComp::undo);
    bar.tick();
    EXPECT_TRUE (undo.isEnabled()); // the power click
    bar.buttonClicked (&undo);
    bar.tick();
    // One undo empties the history although the host also moved the bypass after the click, so
    // host automation adds no undo step of its own.
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_TRUE (bar.getButton (MenuBarComp::redo).isEnabled());
    // Switches to the other buffer, which has a history of its own: the redo step just seen
    // belongs to A.
    bar.buttonClicked (&bar.getButton (MenuBarComp::ab));
    bar.tick();
    EXPECT_FALSE (bar.getButton (MenuBarComp::redo).isEnabled()); // B's own, empty
    EXPECT_TRUE (bar.getButton (MenuBarComp::ab).getToggleState());
    bar.buttonClicked (&bar.getButton (MenuBarComp::copy)); // B copied into A, A active
    EXPECT_FALSE (editor->getPresetMgr().isBActive());

    // Previous from the first preset wraps to the last; next from the last to the first.
    editor->getMainList().putPresetByIndex (0);
    bar.buttonClicked (&bar.getButton (MenuBarComp::prev));
    // There are three factory presets and no user presets here, so the last entry is 2.
    EXPECT_EQ (editor->getMainList().getCurrentIndex(), 2);
    bar.buttonClicked (&bar.getButton (MenuBarComp::next));
    EXPECT_EQ (editor->getMainList().getCurrentIndex(), 0);

    // Size toggles between the last two interface sizes.
    editor->setGlobalScaleFactor (150);
    bar.buttonClicked (&bar.getButton (MenuBarComp::size));
    EXPECT_EQ (processor->getInterfaceScale(), 100);
    bar.buttonClicked (&bar.getButton (MenuBarComp::size));
    EXPECT_EQ (processor->getInterfaceScale(), 150);
    editor->setGlobalScaleFactor (100);
}

TEST (MenuBar, ToolsMenuListsTheSizesAndChoosesOne)
{
    auto processor = edtest::makeProcessor();
    processor->setInterfaceScale (100);
    edtest::OpenEditor editor (*processor);
    auto& bar = editor->getMenuBar();
    juce::StringArray sizes;
    juce::Array<bool> ticked;
    const auto menu = bar.buildToolsMenu();
    // Goes into submenus too, and picks out the sizes by their ids, which start at sizeBaseId.
    juce::PopupMenu::MenuItemIterator it (menu, true);
    while (it.next())
        if (it.getItem().itemID >= MenuBarComp::sizeBaseId)
        {
            sizes.add (it.getItem().text);
            ticked.add (it.getItem().isTicked);
        }
    EXPECT_EQ (sizes, juce::StringArray ({ "50%", "67%", "75%", "80%", "90%", "100%", "110%", "125%", "150%", "200%" }));
    // Position 5, counted from 0, is "100%", the size set above.
    EXPECT_TRUE (ticked[5]);
    // The id is the base plus the position in the same list, so 7 is "125%".
    bar.onToolsMenuResult (MenuBarComp::sizeBaseId + 7, false);
    EXPECT_EQ (processor->getInterfaceScale(), 125);
    bar.onToolsMenuResult (MenuBarComp::manualId, false); // no manual installed: nothing happens
    editor->setGlobalScaleFactor (100);
}

TEST (AboutBox, ShowsTheProductLineAndClosesAsAsked)
{
    auto processor = edtest::makeProcessor();
    AboutComponent about (*processor);
    // Only the start and the end of the line are fixed; the text between them is left open.
    EXPECT_TRUE (about.productLabel.getText().startsWith ("Kv Test v7.01 "));
    EXPECT_TRUE (about.productLabel.getText().endsWith (" 64-bit x86"));
    EXPECT_TRUE (about.buildDateLabel.getText().startsWith ("Build date: "));
    EXPECT_EQ (about.logoImage.getWidth(), 254);
    EXPECT_EQ (about.logoImage.getHeight(), 114);
    int result = -1;
    about.onResult = [&result] (int r) { result = r; };
    about.buttonClicked (&about.okButton);
    // The button and the picture report differently: OK gives 1, while a click on the logo below
    // gives 0.
    EXPECT_EQ (result, 1);
    about.mouseDown (edtest::mouseAt (about, 100, 50)); // on the logo
    EXPECT_EQ (result, 0);
}
