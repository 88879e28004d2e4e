// The processing-order panel in process: where the tiles sit, every order of the five modules
// reached by dragging tiles (each swap one gesture over the five slot parameters, the order in
// the graph and back from a saved state), drags that change nothing, and the tiles' switches.

#include "Ov7RoutePanel.h"
#include "KvOv7C.h"
#include "Ov7EditorTestSupport.h"
#include "Ov7Fx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace ov7test;
using Ov7PanelViews::RouteComponent;
using Ov7PanelViews::RouteItem;

namespace
{
using Order = std::array<int, 5>;

RouteComponent& routeOf (OpenEditor& editor)
{
    return dynamic_cast<RouteComponent&> (editor.panel().getRoutePanel());
}

Order shown (RouteComponent& route)
{
    Order o {};
    for (int k = 0; k < 5; ++k)
        o[(size_t) k] = route.getItem (k)->getModuleCode();
    return o;
}

Order slots (Ov7Processor& p)
{
    Order o {};
    for (int k = 0; k < 5; ++k)
        o[(size_t) k] = (int) p.getParamValue (Ov7Params::firstSlot + k);
    return o;
}

/** The order the graph runs, once blocks have taken the parameters in (a new order fades in). */
Order graphOrder (Ov7Processor& p)
{
    processBlocks (p, 40, 0.0f);
    Order o {};
    auto* c = dynamic_cast<KvOv7C*> (p.getEffect());
    for (int k = 0; k < 5; ++k)
        o[(size_t) k] = c != nullptr && c->getGraph() != nullptr ? c->getGraph()->getResolvedRoute (k) : -1;
    return o;
}

void landAnimations()
{
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
}

/** A drag of a component by a point of it, moved in steps as a mouse moves it (the events
    relative to where it is at each step, as the mouse gives them). */
const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

void dragBy (juce::Component& c, juce::Point<float> grab, int dx, int dy = 0, int steps = 12)
{
    const auto start = c.getPosition().toFloat() + grab;
    c.mouseDown (mouseAt (c, grab, grab, leftButton));
    for (int i = 1; i <= steps; ++i)
    {
        const auto mouse = start + juce::Point<float> ((float) dx, (float) dy) * ((float) i / (float) steps);
        c.mouseDrag (mouseAt (c, mouse - c.getPosition().toFloat(), grab, leftButton));
    }
    const auto end = start + juce::Point<float> ((float) dx, (float) dy);
    c.mouseUp (mouseAt (c, end - c.getPosition().toFloat(), grab));
}

void dragTile (RouteItem& tile, int dx, int dy = 0)
{
    dragBy (tile, { 43.0f, 12.0f }, dx, dy);
    landAnimations();
}

std::string text (const Order& o)
{
    std::string s;
    for (int c : o)
        s += (char) ('0' + c);
    return s;
}
} // namespace

//==============================================================================
TEST (Ov7RoutePanel, TilesSitInARowInTheOrderOfTheSlots)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& route = routeOf (editor);
    EXPECT_EQ (route.getBounds(), juce::Rectangle<int> (330, 588, 490, 44));
    EXPECT_EQ (shown (route), slots (*p));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (route.getItem (k)->getBounds(), juce::Rectangle<int> (10 + 96 * k, 10, 86, 24)) << k;
    EXPECT_EQ (route.getItem (4)->getRight(), 480);

    const struct
    {
        int code;
        const char* name;
        int enable;
    } modules[] = { { 0, "Gate", 78 },
                    { 1, "Tube Saturator", 112 },
                    { 2, "EQ", 3 },
                    { 3, "Transient", 108 },
                    { 4, "Compressor", 93 } };
    for (const auto& m : modules)
    {
        auto* tile = route.findItem (m.code);
        ASSERT_NE (tile, nullptr);
        EXPECT_EQ (tile->getModuleName(), m.name);
        EXPECT_EQ (RouteComponent::enableParam (m.code), m.enable);
        EXPECT_EQ (tile->getInfoText(),
                   juce::String ("Click and drag to change the order of ") + m.name + " processing");
        EXPECT_EQ (tile->getEnableButton().getInfoText(), juce::String ("Click to enable/disable the ") + m.name);
        EXPECT_EQ (tile->getEnableButton().getBounds(), juce::Rectangle<int> (5, 5, 14, 14));
        EXPECT_EQ (tile->getEnableButton().getToggleState(), p->getParamValue (m.enable) != 0.0f) << m.name;
    }
    EXPECT_STREQ (RouteComponent::moduleName (7), "Unknown");

    // The slots set from outside reorder the tiles at once.
    const int order[] = { 4, 2, 0, 3, 1 };
    for (int k = 0; k < 5; ++k)
        setPlain (*p, Ov7Params::firstSlot + k, (float) order[k]);
    editor->pollParameters();
    EXPECT_EQ (text (shown (route)), "42031");
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (route.getItem (k)->getX(), 10 + 96 * k);
}

TEST (Ov7RoutePanel, EveryOrderIsReachedByDraggingAndReachesTheGraph)
{
    auto p = makeProcessor();
    Order target { 0, 1, 2, 3, 4 };
    int orders = 0;
    {
        OpenEditor editor (*p);
        auto& route = routeOf (editor);
        auto& presets = editor->getPluginPresetMgr();
        do
        {
            SCOPED_TRACE (text (target));
            ++orders;
            // Each tile in turn is dragged from where it is to its place.
            for (int k = 0; k < 5; ++k)
            {
                const auto now = shown (route);
                const int from = (int) (std::find (now.begin(), now.end(), target[(size_t) k]) - now.begin());
                if (from == k)
                    continue;
                HostLog log (*p);
                const int undo = presets.getUndoDepth();
                dragTile (*route.getItem (from), (k - from) * 96);
                // One gesture and one undo step for each tile passed.
                const int swaps = from - k;
                EXPECT_EQ (presets.getUndoDepth(), undo + swaps);
                for (int s = 0; s < 5; ++s)
                {
                    std::string expected;
                    for (int i = 0; i < swaps; ++i)
                        expected += "bve";
                    EXPECT_EQ (log.of (Ov7Params::firstSlot + s), expected) << "slot " << s;
                }
                EXPECT_FALSE (p->isGestureOpen());
            }
            EXPECT_EQ (shown (route), target);
            EXPECT_EQ (slots (*p), target);
            EXPECT_EQ (graphOrder (*p), target);
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ (route.getItem (k)->getBounds(), route.slotBounds (k)) << k;
        } while (std::next_permutation (target.begin(), target.end()));
    }
    EXPECT_EQ (orders, 120);

    // The last order comes back from the saved state, in a new instance and its window.
    const Order last { 4, 3, 2, 1, 0 };
    ASSERT_EQ (slots (*p), last);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    auto q = makeProcessor();
    q->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (slots (*q), last);
    EXPECT_EQ (graphOrder (*q), last);
    OpenEditor reopened (*q);
    EXPECT_EQ (shown (routeOf (reopened)), last);
}

TEST (Ov7RoutePanel, DragsThatCrossNoMiddleChangeNothing)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& route = routeOf (editor);
    const auto before = slots (*p);
    HostLog log (*p);
    const struct
    {
        int tile, dx, dy;
    } drags[] = {
        { 1, 0, 200 },   // straight down, far off the panel
        { 1, 0, -300 },  // straight up
        { 2, 40, 0 },    // short of the right neighbour's middle
        { 2, -40, 50 },  // short of the left neighbour's middle
        { 0, -200, 0 },  // the first tile further left
        { 4, 300, -80 }, // the last tile further right
    };
    for (const auto& d : drags)
    {
        auto& tile = *route.getItem (d.tile);
        const auto from = tile.getBounds();
        const juce::Point<float> grab (43.0f, 12.0f);
        const auto start = tile.getPosition().toFloat() + grab;
        tile.mouseDown (mouseAt (tile, grab, grab, leftButton));
        tile.mouseDrag (mouseAt (tile,
                                 start + juce::Point<float> ((float) d.dx, (float) d.dy) - tile.getPosition().toFloat(),
                                 grab, leftButton));
        // On the row, within the panel, while it is held.
        EXPECT_EQ (tile.getY(), 10) << d.tile;
        EXPECT_GE (tile.getX(), 0);
        EXPECT_LE (tile.getX(), 404);
        if (d.dx <= -200)
        {
            EXPECT_EQ (tile.getX(), 0);
        }
        if (d.dx >= 300)
        {
            EXPECT_EQ (tile.getX(), 404);
        }
        tile.mouseUp (mouseAt (tile, grab, grab));
        landAnimations();
        EXPECT_EQ (tile.getBounds(), from) << d.tile;
    }
    EXPECT_EQ (slots (*p), before);
    EXPECT_TRUE (log.touched().empty() || log.touched() == std::vector<int> { Ov7Params::numParams });

    // A drag on the panel between the tiles, or starting on a tile's switch, moves no tile.
    dragBy (route, { 100.0f, 40.0f }, 200);
    auto& tile = *route.getItem (2);
    const auto from = tile.getBounds();
    juce::Component& button = tile.getEnableButton();
    button.mouseDown (mouseAt (button, { 7.0f, 7.0f }, { 7.0f, 7.0f }, leftButton));
    button.mouseDrag (mouseAt (button, { 207.0f, 7.0f }, { 7.0f, 7.0f }, leftButton));
    button.mouseUp (mouseAt (button, { 207.0f, 7.0f }, { 7.0f, 7.0f }));
    EXPECT_EQ (tile.getBounds(), from);
    landAnimations();
    EXPECT_EQ (slots (*p), before);
}

TEST (Ov7RoutePanel, ASwitchSetsOnlyItsModulesEnable)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& route = routeOf (editor);
    auto& presets = editor->getPluginPresetMgr();
    for (int code = 0; code < 5; ++code)
    {
        const int enable = RouteComponent::enableParam (code);
        const bool was = p->getParamValue (enable) != 0.0f;
        HostLog log (*p);
        const int undo = presets.getUndoDepth();
        auto& button = route.findItem (code)->getEnableButton();
        button.setToggleState (! was, juce::sendNotificationSync);
        EXPECT_EQ (p->getParamValue (enable) != 0.0f, ! was) << code;
        EXPECT_EQ (log.of (enable), "bve") << code;
        EXPECT_EQ (presets.getUndoDepth(), undo + 1);
        auto touched = log.touched();
        touched.erase (std::remove (touched.begin(), touched.end(), Ov7Params::numParams), touched.end());
        EXPECT_EQ (touched, std::vector<int> { enable });
        editor->pollParameters();

        // The host switches it back: the tile follows without writing anything.
        const int undoAfter = presets.getUndoDepth();
        setPlain (*p, enable, was ? 1.0f : 0.0f);
        log.clear();
        editor->pollParameters();
        EXPECT_EQ (button.getToggleState(), was);
        EXPECT_EQ (log.of (enable), "");
        EXPECT_EQ (presets.getUndoDepth(), undoAfter);
    }
}
