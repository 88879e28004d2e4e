#pragma once
// The preset info text a user writes (the products whose preset menus offer "Edit info..."),
// through the window as a host shows it: the menu item, "Save As..." with the info, "Edit
// info..." stored into the user bank and heard by a second instance, the information bar, a
// factory preset's info (shown, never stored), and the bank exported and imported elsewhere.
// For window tests (kv_add_test(... WINDOW)).

#include "DialogTestSupport.h"
#include "KvInfoBar.h"
#include "KvParameter.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetBank.h"
#include "KvPresetMgr.h"
#include "PresetDialogs.h"
#include "SecPresetText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kvtest
{
/** The index of the item of that id in the menu's top level (-1 when absent). */
inline int rowOf (const std::vector<MenuRow>& rows, int id)
{
    const auto it = std::find_if (rows.begin(), rows.end(), [id] (const MenuRow& r) { return r.id == id; });
    return it == rows.end() ? -1 : (int) (it - rows.begin());
}

/** "Edit info..." directly after "Save", enabled as asked. */
inline void expectEditInfoItem (SecPresetText& box, bool enabled)
{
    const auto rows = menuRows (box.buildMenu());
    const int save = rowOf (rows, SecPresetText::saveId), item = rowOf (rows, SecPresetText::editInfoId);
    ASSERT_GE (save, 0);
    ASSERT_EQ (item, save + 1);
    EXPECT_EQ (rows[(size_t) item].text, "Edit info...");
    EXPECT_EQ (rows[(size_t) item].enabled, enabled);
}

/** The user preset of that name in a list's user presets (null when none). */
inline const KvPreset* userPresetNamed (KvPresetMgr& list, const juce::String& name)
{
    for (const auto& p : list.getUserPresetList())
        if (juce::String::fromUTF8 (p.name.c_str()) == name)
            return &p;
    return nullptr;
}

/** The whole user story of the info text, in one product: `make` starts an instance as its
    module does; `edited` is a parameter whose `value` (plain) moves the settings off a preset. */
template <typename Processor, typename Editor>
void expectUserWrittenPresetInfo (const std::function<std::unique_ptr<Processor>()>& make, int edited, float value)
{
    using Window = ProcessorWindow<Processor, Editor>;
    const juce::File bank = KvPresetFiles::getUserPresetFile (Processor::productInfo.productName, true);
    bank.deleteFile();
    auto boxOf = [] (Window& w) -> SecPresetText& { return *(*w).getMenuBar().getPresetText(); };

    auto a = std::make_unique<Window> (make());
    auto& box = boxOf (*a);
    auto& list = *box.getList();
    list.putPresetByIndex (0);
    box.updateText();
    expectEditInfoItem (box, false); // a factory preset

    // "Save As..." asks for the info too; Return confirms in the name box, not in the info box.
    box.onPresetMenuResult (SecPresetText::saveAsId);
    auto* saveAs = topContent<SaveAsPresetInfoComponent>();
    ASSERT_NE (saveAs, nullptr);
    saveAs->presetName.setText ("Warm Master", false);
    saveAs->infoText.setText ("Gentle and wide", false);
    saveAs->infoText.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    bool passed = false; // a text box tells its listeners by a message: one posted after it
    juce::MessageManager::callAsync ([&passed] { passed = true; });
    ASSERT_TRUE (waitForMessages ([&] { return passed; }));
    EXPECT_EQ (numModal(), 1);
    saveAs->presetName.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitForMessages ([&] { return list.getSelectedName() == "Warm Master" && numModal() == 0; }));
    EXPECT_EQ (list.getSelectedInfo(), "Gentle and wide");
    box.updateText();
    EXPECT_EQ (box.getInfoText(), "Gentle and wide. Click to show preset menu.");
    expectEditInfoItem (box, true);
    auto* param = dynamic_cast<KvParameter*> (a->processor->getHostParameter (edited));
    ASSERT_NE (param, nullptr);
    param->setValueNotifyingHost (param->toNormalized (value));
    ASSERT_TRUE (list.updateModified());
    expectEditInfoItem (box, true); // modified or not

    // A second instance has it from the shared bank.
    auto b = std::make_unique<Window> (make());
    auto& listB = *boxOf (*b).getList();
    ASSERT_NE (userPresetNamed (listB, "Warm Master"), nullptr);
    EXPECT_EQ (userPresetNamed (listB, "Warm Master")->info, "Gentle and wide");

    // "Edit info..." on the user preset: stored into the bank, heard by the second instance, and
    // the text itself in the first one's information bar.
    box.onPresetMenuResult (SecPresetText::editInfoId);
    auto* edit = topContent<EditInfoComponent>();
    ASSERT_NE (edit, nullptr);
    EXPECT_EQ (edit->getInfoText(), "Gentle and wide");
    const juce::String written = "Warmer & louder, for <the> \"last\" chorus";
    edit->infoText.setText (written, false);
    edit->buttonClicked (&edit->okButton);
    ASSERT_TRUE (waitForMessages ([&] { return list.getSelectedInfo() == written; }));
    EXPECT_EQ (box.getInfoText(), written);
    KvPresetStack onDisk;
    ASSERT_FALSE (readPresetFile (onDisk, bank.getFullPathName().toRawUTF8()).failed);
    ASSERT_EQ (onDisk.size(), 1u);
    EXPECT_EQ (onDisk[0].name, "Warm Master");
    EXPECT_EQ (juce::String::fromUTF8 (onDisk[0].info.c_str()), written);
    ASSERT_TRUE (waitForMessages (
        [&]
        {
            const auto* p = userPresetNamed (listB, "Warm Master");
            return p != nullptr && juce::String::fromUTF8 (p->info.c_str()) == written;
        }));
    // Chosen there, it shows in that window's information bar and on its name box.
    auto& boxB = boxOf (*b);
    listB.putPresetByIndex (listB.findPresetByName ("Warm Master"));
    boxB.updateText();
    EXPECT_EQ (boxB.getInfoText(), written + ". Click to show preset menu.");
    EXPECT_EQ ((**b).getInfoBar()->getText(), written);

    // On a factory preset the handler shows the text it is given and stores nothing.
    list.putPresetByIndex (1);
    box.updateText(); // as the menu's choice does
    const juce::String factoryInfo = list.getSelectedInfo();
    const auto bankBefore = bank.loadFileAsString();
    box.editInfo();
    edit = topContent<EditInfoComponent>();
    ASSERT_NE (edit, nullptr);
    EXPECT_EQ (edit->getInfoText(), factoryInfo);
    edit->infoText.setText ("Not stored", false);
    edit->buttonClicked (&edit->okButton);
    ASSERT_TRUE (waitForMessages ([&] { return box.getInfoText() == "Not stored" && numModal() == 0; }));
    EXPECT_EQ (list.getSelectedInfo(), factoryInfo);
    EXPECT_EQ (bank.loadFileAsString(), bankBefore);

    // Exported, and imported on a machine without the bank: the info comes along.
    const auto exported = scratchDir ("export").getChildFile ("presets.xml");
    ASSERT_TRUE (box.exportFile (exported));
    b = nullptr;
    a = nullptr;
    bank.deleteFile();
    Window c (make());
    auto& boxC = boxOf (c);
    ASSERT_EQ (boxC.getList()->getNumUserPresets(), 0);
    ASSERT_TRUE (boxC.importFile (exported));
    ASSERT_NE (userPresetNamed (*boxC.getList(), "Warm Master"), nullptr);
    EXPECT_EQ (juce::String::fromUTF8 (userPresetNamed (*boxC.getList(), "Warm Master")->info.c_str()), written);
    onDisk.clear();
    ASSERT_FALSE (readPresetFile (onDisk, bank.getFullPathName().toRawUTF8()).failed);
    ASSERT_EQ (onDisk.size(), 1u);
    EXPECT_EQ (juce::String::fromUTF8 (onDisk[0].info.c_str()), written);
}
} // namespace kvtest
