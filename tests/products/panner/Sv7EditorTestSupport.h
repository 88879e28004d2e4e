#pragma once
// In-process tests of the panner's window: the processor started as the plug-in factory starts
// it (with its window maker), the window made and released as a host does, blocks through the
// processor, the host's view of parameter edits, and mouse events made by hand.

#include "DirectComp.h"
#include "EditorFixtureSupport.h"
#include "HrtfChooser.h"
#include "KvParameter.h"
#include "KvPluginPresetMgr.h"
#include "PanView.h"
#include "RoomView.h"
#include "SpatialComp.h"
#include "Sv7EditComp.h"
#include "Sv7Editor.h"
#include "Sv7ParamTable.h"
#include "Sv7Processor.h"
#include "TestSupport.h"
#include "ViewControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sv7test
{
/** The artwork the build drew. */
inline const bool dataNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

/** Every view preference back to its default: the preferences file outlives a test. */
inline void clearViewPrefs (Sv7Processor& p)
{
    for (const char* key : { "isMetric", "isPolar", "showSeq", "panZoom", "viewTab", "seqView", "drawRefl", "drawVSpkr",
                             "viewInfo", "InterfaceScale", "MeterUpdateMsec", "CorvelinPath", "LogLevel" })
        p.getPrefs()->removeValue (key);
}

/** Started as the module's factory starts it, prepared for stereo at the given rate. */
template <typename Processor = Sv7Processor>
std::unique_ptr<Processor> makeProcessor (double rate = 48000.0, int blockSize = 256)
{
    auto p = std::make_unique<Processor>();
    p->setEditorFactory (&Sv7Editor::createFor);
    p->init();
    clearViewPrefs (*p);
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** The window as a host makes it and releases it. */
struct OpenEditor : kvtest::OpenEditorOf<Sv7Processor, Sv7Editor>
{
    using OpenEditorOf::OpenEditorOf;
    Sv7EditComp& comp() const { return *editor->getEditComp(); }
    int undoDepth() const { return editor->getPresetManager().getUndoDepth(); }
};

inline KvParameter& param (Sv7Processor& p, int index)
{
    return *dynamic_cast<KvParameter*> (p.getHostParameter (index));
}

/** Plain value through the host parameter, as automation writes it. */
inline void setPlain (Sv7Processor& p, int index, float plain)
{
    auto& k = param (p, index);
    k.setValueNotifyingHost (k.toNormalized (plain));
}

/** Blocks of a tone through the processor. */
inline void processBlocks (Sv7Processor& p, int blocks, int blockSize = 256)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float s = 0.1f * (float) std::sin (0.05 * (b * blockSize + i));
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        p.processBlock (buffer, midi);
    }
}

using kvtest::HostLog;

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    return kvtest::mouseEvent (c, position, down, mods, clicks);
}

/** Press at `from`, drag through `to` in steps, release: the component's own handlers. */
inline void dragOn (juce::Component& c, juce::Point<float> from, juce::Point<float> to, int steps = 6)
{
    c.mouseDown (mouseAt (c, from, from));
    for (int s = 1; s <= steps; ++s)
        c.mouseDrag (mouseAt (c, from + (to - from) * ((float) s / (float) steps), from));
    c.mouseUp (mouseAt (c, to, from));
}

inline void clickOn (juce::Component& c, juce::Point<float> at, int clicks = 1)
{
    c.mouseDown (mouseAt (c, at, at, juce::ModifierKeys::leftButtonModifier, clicks));
    c.mouseUp (mouseAt (c, at, at, juce::ModifierKeys::leftButtonModifier, clicks));
}

/** The pan view's own mapping, from its definition: scale m * zoom / 200, centre at the integer
    halves, top (x, y), side (y, z) or rear (x, z). */
inline juce::Point<float> expectedPixel (int view, int w, int h, float zoom, float x, float y, float z)
{
    const float scale = (float) std::min (w, h) * zoom / 200.0f;
    const float horizontal = view == 1 ? y : x;
    const float vertical = view == 0 ? y : z;
    return { (float) (w / 2) + horizontal * scale, (float) (h / 2) - vertical * scale };
}

/** Items of a menu with their ids, texts, ticks and submenus, depth first ("Factory/CIPIC/x"). */
struct MenuEntry
{
    std::string path;
    int id;
    bool ticked;
    bool enabled;
};

inline void listMenu (const juce::PopupMenu& menu, const std::string& prefix, std::vector<MenuEntry>& out)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        const std::string path = prefix + item.text.toStdString();
        if (item.subMenu != nullptr)
        {
            out.push_back ({ path + "/", 0, false, true });
            listMenu (*item.subMenu, path + "/", out);
        }
        else
            out.push_back ({ path, item.itemID, item.isTicked, item.isEnabled });
    }
}

inline std::vector<MenuEntry> hrtfMenu (Sv7Editor& e)
{
    juce::PopupMenu menu;
    e.buildHrtfMenu (menu);
    std::vector<MenuEntry> out;
    listMenu (menu, "", out);
    return out;
}

inline const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, const std::string& path)
{
    for (const auto& e : entries)
        if (e.path == path)
            return &e;
    return nullptr;
}

/** Writes a dummy user set (its info text and coefficient file) at folder/relative. */
inline void writeDummySet (const juce::File& folder, const juce::String& relative, bool withCoefficients = true)
{
    const juce::File coefficients = folder.getChildFile (relative);
    coefficients.getParentDirectory().createDirectory();
    coefficients.withFileExtension ("txt").replaceWithText ("% a set\n");
    if (withCoefficients)
        coefficients.replaceWithText ("x");
}
} // namespace sv7test
