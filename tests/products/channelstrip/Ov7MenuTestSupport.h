#pragma once
// Reading the channel strip window's pop-up menus and settings broadcast in process: a menu
// level as rows, a submenu reached by its texts, and the keys the window broadcasts.

#include "EditorKeyLog.h"
#include "KvEditor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace ov7test
{
using kvtest::KeyLog;

/** One menu item: text, id, enabled, ticked, submenu. */
struct MenuRow
{
    juce::String text;
    int id;
    bool enabled, ticked;
    const juce::PopupMenu* sub;
};

/** The items of one menu level, separators left out. */
inline std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            rows.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.subMenu.get() });
    }
    return rows;
}

inline const MenuRow* findRow (const std::vector<MenuRow>& rows, const juce::String& text)
{
    for (const auto& r : rows)
        if (r.text == text)
            return &r;
    return nullptr;
}

/** The rows of a submenu reached by its texts. */
inline std::vector<MenuRow> submenu (const juce::PopupMenu& menu, std::initializer_list<const char*> path)
{
    const juce::PopupMenu* level = &menu;
    for (const char* text : path)
    {
        const auto rows = rowsOf (*level);
        const MenuRow* r = findRow (rows, text);
        if (r == nullptr || r->sub == nullptr)
        {
            ADD_FAILURE() << "no submenu " << text;
            return {};
        }
        level = r->sub;
    }
    return rowsOf (*level);
}

/** The one item with this id at any depth of the menu (a failure when there is none). */
inline MenuRow itemWithId (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID == id && item.subMenu == nullptr)
            return { item.text, id, item.isEnabled, item.isTicked, nullptr };
    }
    ADD_FAILURE() << "no item " << id;
    return { {}, 0, false, false, nullptr };
}
} // namespace ov7test
