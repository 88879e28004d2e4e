// Selvane 7's window as a host shows it, with audio running: dragging the source and the
// waypoints in the pan view is one host gesture of X, Y and Z at any view and zoom (a drag keeps
// its target when the selection moves under it, in the pan view and the direct panel, and a
// direct-panel drag its polar or cartesian form when an undo or A/B switch changes it), automation
// moves the source on screen, the room view turns by dragging and edits nothing, typed
// positions agree in polar and cartesian form, and the window opens and closes many times
// while HRTF sets load on the worker thread.

#include "DirectComp.h"
#include "MenuBarComp.h"
#include "PanView.h"
#include "RoomView.h"
#include "Sv7EditComp.h"
#include "Sv7Editor.h"
#include "Sv7ParamTable.h"
#include "Sv7Processor.h"
#include "TestSupport.h"
#include "ViewControls.h"
#include "WindowSessionSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const bool artworkNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;
const kvtest::PluginLoader load { KV_SELVANE7_VST3, 256 };

struct Session : kvtest::WindowSession
{
    Session() : WindowSession (load()) {}

    Sv7Editor& editor() const { return *dynamic_cast<Sv7Editor*> (window->moduleEditor()); }
    Sv7EditComp& comp() const { return *editor().getEditComp(); }
    /** A position's plain value (-100..100) as the host sees it. */
    float plain (int index) const { return plugin->getParameters()[index]->getValue() * 200.0f - 100.0f; }
    /** Host automation of a plain value. */
    void automate (int index, float plainValue)
    {
        auto* p = plugin->getParameters()[index];
        p->setValue ((plainValue + 100.0f) / 200.0f);
    }
    /** Clicks a button of the window and waits until the window saw it. */
    void clickAndWait (juce::Component& c, const std::function<bool()>& done)
    {
        input.click (window->centreOf (c));
        ASSERT_TRUE (kvhost::waitFor (done));
    }
    juce::Point<int> screenOf (PanView& v, float x, float y, float z) const
    {
        const auto s = v.worldToScreen ({ x, y, z });
        return window->toScreen (v, { juce::roundToInt (s.x), juce::roundToInt (s.y) });
    }
};

bool near (float a, float b, float tolerance)
{
    return std::fabs (a - b) <= tolerance;
}
} // namespace

TEST (Selvane7EditorWindow, DraggingTheSourceIsOneGestureOfXyzInEveryViewAndZoom)
{
    Session s;
    ASSERT_TRUE (s.input.isOpen());
    ASSERT_TRUE (s.window->isOpen());
    PanView& view = s.comp().getPanView();
    ViewControl& views = s.comp().getViewControl();
    ZoomControl& zoom = s.comp().getZoomControl();
    for (int v = 0; v < 3; ++v)
    {
        s.clickAndWait (*views.getButton (v), [&] { return view.getView() == v; });
        for (int step : { 0, 2 })
        {
            while (view.getZoom() < std::pow (2.0f, (float) step))
            {
                const float before = view.getZoom();
                s.clickAndWait (*zoom.getButton (1), [&] { return view.getZoom() > before; });
            }
            // From a place near the centre, which every zoom shows.
            s.automate (0, 3.0f);
            s.automate (1, 4.0f);
            s.automate (2, 2.0f);
            const float x0 = s.plain (0), y0 = s.plain (1), z0 = s.plain (2);
            // Grab the icon 3 pixels off its centre: it keeps that offset from the pointer. The
            // window follows on its poll; the view's hover says the icon is under the pointer.
            const auto at = s.screenOf (view, x0, y0, z0) + juce::Point<int> (3, 2);
            ASSERT_TRUE (kvhost::waitFor (
                [&]
                {
                    s.input.moveTo (at);
                    kvhost::pump (20);
                    return view.getHover() == 0;
                }))
                << v << " " << step;
            s.log->clear();
            const int depth = s.undoDepth();
            s.input.drag (at, at + juce::Point<int> (30, -20));
            ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (2) == "bve"; }))
                << v << " " << step << " " << s.log->folded (0) << " " << s.log->folded (1) << " " << s.log->folded (2);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (s.log->folded (i), "bve") << v << " " << step << " " << i;
            EXPECT_EQ (s.log->touched().size(), 3u);
            EXPECT_EQ (s.undoDepth(), depth + 1);
            EXPECT_EQ (s.log->openGestures(), 0);
            const float scale = view.pixelsPerUnit();
            const float h0 = v == 1 ? y0 : x0, h1 = v == 1 ? s.plain (1) : s.plain (0);
            const float u0 = v == 0 ? y0 : z0, u1 = v == 0 ? s.plain (1) : s.plain (2);
            EXPECT_NEAR ((h1 - h0) * scale, 30.0f, 1.01f) << v << " " << step;
            EXPECT_NEAR ((u1 - u0) * scale, 20.0f, 1.01f) << v << " " << step;
        }
        zoom.setZoom (0);
        ASSERT_TRUE (kvhost::waitFor ([&] { return view.getZoom() == 1.0f; })) << view.getZoom();
    }
}

TEST (Selvane7EditorWindow, AutomationMovesTheSourceWhereADragFindsIt)
{
    Session s;
    PanView& view = s.comp().getPanView();
    const struct
    {
        float x, y, z;
    } places[] = { { 20.0f, 30.0f, 0.0f }, { -45.0f, -10.0f, 5.0f }, { 60.0f, -70.0f, -20.0f } };
    for (const auto& q : places)
    {
        s.automate (0, q.x);
        s.automate (1, q.y);
        s.automate (2, q.z);
        // The window follows on its poll; the view's hover text says the source is under the pointer.
        const auto at = s.screenOf (view, q.x, q.y, q.z) + juce::Point<int> (4, -3);
        ASSERT_TRUE (kvhost::waitFor (
            [&]
            {
                s.input.moveTo (at);
                kvhost::pump (20);
                return view.getHover() == 0;
            }))
            << q.x << " " << q.y;
        s.log->clear();
        s.input.drag (at, at + juce::Point<int> (-25, 15));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (0) == "bve"; }));
        // A hit keeps the grab offset: the source moved by the drag, not to the pointer.
        const float scale = view.pixelsPerUnit();
        EXPECT_NEAR ((s.plain (0) - q.x) * scale, -25.0f, 1.01f);
        EXPECT_NEAR ((s.plain (1) - q.y) * scale, -15.0f, 1.01f);
        EXPECT_NEAR (s.plain (2), q.z, 1e-4f);
    }
}

TEST (Selvane7EditorWindow, DraggingAWaypointMovesOnlyThatSlot)
{
    Session s;
    // The sequencer display, two waypoints apart.
    s.clickAndWait (*s.comp().getModeButton (1), [&] { return s.comp().getPanView().isSeqMode(); });
    auto* numSlots = s.plugin->getParameters()[Sv7Params::numSlots];
    auto* slot2Enable = s.plugin->getParameters()[Sv7Params::slotParam (2, 0)];
    slot2Enable->setValue (1.0f);
    numSlots->setValue (numSlots->getValueForText ("2"));
    s.automate (Sv7Params::slotParam (1, 1), -40.0f);
    s.automate (Sv7Params::slotParam (1, 2), 20.0f);
    s.automate (Sv7Params::slotParam (2, 1), 40.0f);
    s.automate (Sv7Params::slotParam (2, 2), -20.0f);
    PanView& view = s.comp().getPanView();
    const auto at = s.screenOf (view, 40.0f, -20.0f, 0.0f);
    ASSERT_TRUE (kvhost::waitFor (
        [&]
        {
            s.input.moveTo (at);
            kvhost::pump (20);
            return view.getHover() == 2;
        }));
    s.log->clear();
    s.input.drag (at, at + juce::Point<int> (0, -30));
    const int y2 = Sv7Params::slotParam (2, 2);
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (y2) == "bve"; }));
    EXPECT_EQ (s.log->folded (Sv7Params::slotParam (2, 1)), "bve");
    EXPECT_EQ (s.log->folded (Sv7Params::slotParam (1, 1)), "");
    EXPECT_EQ (s.log->folded (0), "");
    EXPECT_EQ (s.editor().getSelectedSlot(), 1);
    EXPECT_NEAR ((s.plain (y2) + 20.0f) * view.pixelsPerUnit(), 30.0f, 1.01f);
    EXPECT_EQ (s.log->openGestures(), 0);
}

TEST (Selvane7EditorWindow, ADragKeepsItsTargetAndGestureWhenTheSelectionMovesUnderIt)
{
    Session s;
    s.clickAndWait (*s.comp().getModeButton (1), [&] { return s.comp().getPanView().isSeqMode(); });
    auto* seqEnable = s.plugin->getParameters()[Sv7Params::seqEnable];
    auto* numSlots = s.plugin->getParameters()[Sv7Params::numSlots];
    s.plugin->getParameters()[Sv7Params::slotParam (2, 0)]->setValue (1.0f);
    numSlots->setValue (numSlots->getValueForText ("2"));
    const float places[2][2] = { { -40.0f, 20.0f }, { 40.0f, -20.0f } };
    for (int slot : { 1, 2 })
    {
        s.automate (Sv7Params::slotParam (slot, 1), places[slot - 1][0]);
        s.automate (Sv7Params::slotParam (slot, 2), places[slot - 1][1]);
    }
    const auto sequencerOn = [&] (bool on)
    {
        seqEnable->setValue (on ? 1.0f : 0.0f);
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.editor().isSeqEnabled() == on; }));
    };
    ASSERT_NO_FATAL_FAILURE (sequencerOn (true));
    PanView& view = s.comp().getPanView();
    DirectComp& direct = s.comp().getDirectComp();
    const auto waypoint = [&] (int slot) { return s.screenOf (view, places[slot - 1][0], places[slot - 1][1], 0.0f); };
    const auto pointAt = [&] (int slot)
    {
        ASSERT_TRUE (kvhost::waitFor (
            [&]
            {
                s.input.moveTo (waypoint (slot));
                kvhost::pump (20);
                return view.getHover() == slot;
            }))
            << slot;
    };
    const auto fields = [] (int first) { return std::vector<int> { first, first + 1, first + 2 }; };
    const std::vector<int> source = fields (0), slot1 = fields (Sv7Params::slotParam (1, 1)),
                           slot2 = fields (Sv7Params::slotParam (2, 1));
    // A click on waypoint 2 selects it; its gesture (of the place it stays at) has ended.
    const auto selectWaypoint2 = [&]
    {
        ASSERT_NO_FATAL_FAILURE (pointAt (2));
        s.log->clear();
        s.input.click (waypoint (2));
        ASSERT_TRUE (
            kvhost::waitFor ([&] { return s.editor().getSelectedSlot() == 1 && s.log->folded (slot2[0]) == "bve"; }))
            << s.log->folded (slot2[0]);
    };
    const auto expectEvents = [&] (const std::vector<int>& params, const std::string& events, const char* what)
    {
        for (int index : params)
            EXPECT_EQ (s.log->folded (index), events) << what << " " << index;
    };

    // The host switches the sequencer off while waypoint 2 is dragged: the selection goes back
    // to the source, the drag stays on the waypoint and ends its own gesture.
    ASSERT_NO_FATAL_FAILURE (pointAt (2));
    s.log->clear();
    s.input.press (waypoint (2));
    s.input.dragTo (waypoint (2) + juce::Point<int> (0, -10));
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (slot2[1]) == "bv"; })) << s.log->folded (slot2[1]);
    ASSERT_NO_FATAL_FAILURE (sequencerOn (false));
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.editor().getSelectedSlot() == -1; }));
    s.input.dragTo (waypoint (2) + juce::Point<int> (0, -40));
    const auto movedBy = [&] (int index, float plainFrom, float pixels)
    { return near ((s.plain (index) - plainFrom) * view.pixelsPerUnit(), pixels, 1.01f); };
    ASSERT_TRUE (kvhost::waitFor ([&] { return movedBy (slot2[1], places[1][1], 40.0f); })) << s.plain (slot2[1]);
    s.input.release();
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (slot2[1]) == "bve"; })) << s.log->folded (slot2[1]);
    expectEvents (slot2, "bve", "the dragged waypoint");
    expectEvents (source, "", "the source");
    EXPECT_EQ (s.log->touched(), slot2);
    EXPECT_EQ (s.log->openGestures(), 0);
    EXPECT_TRUE (movedBy (slot2[1], places[1][1], 40.0f)) << s.plain (slot2[1]);
    EXPECT_EQ (view.getEditBase(), 0) << "after the drag the view edits the source";
    s.automate (slot2[1], places[1][1]);

    // Undo moves the selection to waypoint 2 while waypoint 1 is dragged.
    ASSERT_NO_FATAL_FAILURE (sequencerOn (true));
    ASSERT_NO_FATAL_FAILURE (selectWaypoint2());
    ASSERT_NO_FATAL_FAILURE (pointAt (1));
    s.log->clear();
    s.input.press (waypoint (1));
    s.input.dragTo (waypoint (1) + juce::Point<int> (10, 0));
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (slot1[0]) == "bv"; })) << s.log->folded (slot1[0]);
    EXPECT_EQ (s.editor().getSelectedSlot(), 0);
    MenuBarComp& bar = s.comp().getMenuBar();
    for (int i = 0; i < 2 && s.editor().getSelectedSlot() != 1; ++i)
        bar.buttonClicked (&bar.getButton (MenuBarComp::undo));
    ASSERT_EQ (s.editor().getSelectedSlot(), 1);
    // What the undo wrote reached the host before it returned, and is the undo's; from here on
    // only the drag writes.
    s.log->clear();
    s.input.dragTo (waypoint (1) + juce::Point<int> (35, 0));
    ASSERT_TRUE (kvhost::waitFor ([&] { return movedBy (slot1[0], places[0][0], 35.0f); })) << s.plain (slot1[0]);
    s.input.release();
    ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (slot1[0]) == "ve"; })) << s.log->folded (slot1[0]);
    expectEvents (slot1, "ve", "the dragged waypoint");
    EXPECT_EQ (s.log->touched(), slot1);
    EXPECT_EQ (s.log->openGestures(), -3) << "the three gestures begun before the log was cleared ended";
    EXPECT_TRUE (movedBy (slot1[0], places[0][0], 35.0f)) << s.plain (slot1[0]);
    EXPECT_EQ (view.getEditBase(), slot2[0]) << "after the drag the view edits the selected waypoint";

    // The direct panel shows waypoint 2; the host switches the sequencer off while one of its
    // knobs is dragged, in cartesian form (one coordinate) and in polar form (all three).
    for (bool polar : { false, true })
    {
        SCOPED_TRACE (polar ? "polar" : "cartesian");
        ASSERT_NO_FATAL_FAILURE (sequencerOn (true));
        for (int i = 0; i < 3; ++i)
            s.automate (slot2[(size_t) i], i < 2 ? places[1][i] : 0.0f);
        ASSERT_NO_FATAL_FAILURE (selectWaypoint2());
        ASSERT_TRUE (kvhost::waitFor ([&] { return direct.getCoordinateBase() == slot2[0]; }));
        s.clickAndWait (*s.comp().getModeButton (polar ? 3 : 2), [&] { return direct.isPolar() == polar; });
        ASSERT_TRUE (kvhost::isShown (*direct.getCoordKnob (0)));
        const std::vector<int> written = polar ? slot2 : std::vector<int> { slot2[0] };
        s.log->clear();
        const auto knob = s.window->centreOf (*direct.getCoordKnob (0));
        s.input.press (knob);
        s.input.dragTo (knob + juce::Point<int> (0, -15));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (slot2[0]) == "bv"; })) << s.log->folded (slot2[0]);
        ASSERT_NO_FATAL_FAILURE (sequencerOn (false));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.editor().getSelectedSlot() == -1; }));
        // The press grabs the pointer: its moves and the release reach the knob in the order made.
        s.input.dragTo (knob + juce::Point<int> (0, -40));
        s.input.release();
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (slot2[0]) == "bve"; })) << s.log->folded (slot2[0]);
        // A coordinate the drag leaves as it was may reach the host as a gesture without values.
        for (int index : written)
            EXPECT_TRUE (s.log->folded (index) == "bve" || s.log->folded (index) == "be")
                << index << " " << s.log->folded (index);
        expectEvents (source, "", "the source");
        EXPECT_EQ (s.log->touched(), written);
        EXPECT_EQ (s.log->openGestures(), 0);
        EXPECT_TRUE (kvhost::waitFor ([&] { return direct.getCoordinateBase() == 0; }))
            << "after the drag the panel shows the source";
    }
}

TEST (Selvane7EditorWindow, ACoordinateDragKeepsItsFormWhenAnUndoOrABSwitchChangesItMidDrag)
{
    // The direct panel's first knob is X in cartesian form and the azimuth in polar form, which
    // writes X, Y and Z at the distance and elevation it has. An undo or an A/B switch brings
    // back the other form while the knob is dragged: the rest of the drag writes in the form it
    // began with, under the gestures it began, and the panel takes the other form afterwards.
    struct Case
    {
        bool abSwitch; // else undo
        bool polar;    // the drag's form
    };
    for (const Case& c : { Case { false, false }, Case { false, true }, Case { true, false }, Case { true, true } })
    {
        SCOPED_TRACE (testing::Message() << (c.abSwitch ? "A/B" : "undo") << (c.polar ? ", polar" : ", cartesian"));
        Session s;
        DirectComp& direct = s.comp().getDirectComp();
        MenuBarComp& bar = s.comp().getMenuBar();
        // The form the window holds (the editor shows the X-Y-Z image in cartesian form only).
        const auto windowPolar = [&] { return ! s.editor().getXyzComponent().isVisible(); };
        const auto chooseForm = [&] (bool polar)
        {
            if (direct.isPolar() != polar) // an active mode button does nothing
                s.clickAndWait (*s.comp().getModeButton (polar ? 3 : 2), [&] { return direct.isPolar() == polar; });
        };
        // One place in every state the switch may bring back, so that what the drag writes
        // after it starts from there.
        const float place[3] = { 20.0f, 30.0f, 10.0f };
        const auto automatePlace = [&]
        {
            for (int i = 0; i < 3; ++i)
                s.automate (i, place[i]);
        };
        automatePlace();
        // The other form where the switch finds it: in buffer A, or in the undo step that
        // choosing the drag's form makes.
        ASSERT_NO_FATAL_FAILURE (chooseForm (! c.polar));
        if (c.abSwitch)
        {
            bar.buttonClicked (&bar.getButton (MenuBarComp::ab));
            automatePlace();
        }
        ASSERT_NO_FATAL_FAILURE (chooseForm (c.polar));
        ASSERT_TRUE (kvhost::isShown (*direct.getCoordKnob (0)));

        s.log->clear();
        const auto knob = s.window->centreOf (*direct.getCoordKnob (0));
        s.input.press (knob);
        s.input.dragTo (knob + juce::Point<int> (0, -15));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->folded (0) == "bv"; })) << s.log->folded (0);
        if (c.abSwitch)
            bar.buttonClicked (&bar.getButton (MenuBarComp::ab));
        else // past the drag's own step
            for (int i = 0; i < 2 && windowPolar() == c.polar; ++i)
                bar.buttonClicked (&bar.getButton (MenuBarComp::undo));
        ASSERT_EQ (windowPolar(), ! c.polar);
        EXPECT_EQ (direct.isPolar(), c.polar);
        // What the switch wrote reached the host before it returned; from here on only the drag
        // writes.
        s.log->clear();
        for (int i = 0; i < 3; ++i)
            ASSERT_NEAR (s.plain (i), place[i], 0.01f) << i;
        const auto length = [] (float a, float b, float d) { return std::sqrt (a * a + b * b + d * d); };
        const float distance = length (place[0], place[1], place[2]);
        if (c.polar)
        {
            // The panel's distance and elevation follow the place on its poll.
            const float elevation = std::atan2 (place[2], std::hypot (place[0], place[1])) * 180.0f / 3.14159265f;
            ASSERT_TRUE (kvhost::waitFor (
                [&]
                {
                    return near (direct.getPolarParameter (1)->getValue(), (elevation + 90.0f) / 180.0f, 1e-4f)
                           && near (direct.getPolarParameter (2)->getValue(), distance / 100.0f, 1e-4f);
                }));
        }
        s.input.dragTo (knob + juce::Point<int> (0, -45));
        s.input.release();
        const std::vector<int> begun = c.polar ? std::vector<int> { 0, 1, 2 } : std::vector<int> { 0 };
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.log->openGestures() == -(int) begun.size(); }))
            << s.log->openGestures();
        EXPECT_EQ (s.log->touched(), begun);
        EXPECT_EQ (s.log->folded (0), "ve");
        if (c.polar)
        {
            // The azimuth moved X and Y; the distance and the elevation, hence Z, stayed.
            EXPECT_EQ (s.log->folded (1), "ve");
            EXPECT_TRUE (s.log->folded (2) == "ve" || s.log->folded (2) == "e") << s.log->folded (2);
            EXPECT_NEAR (length (s.plain (0), s.plain (1), s.plain (2)), distance, 0.01f);
            EXPECT_NEAR (s.plain (2), place[2], 0.01f);
        }
        EXPECT_TRUE (kvhost::waitFor ([&] { return direct.isPolar() == ! c.polar; }))
            << "after the drag the panel shows the window's form";
    }
}

TEST (Selvane7EditorWindow, TheRoomViewTurnsByDraggingAndEditsNothing)
{
    Session s;
    s.clickAndWait (*s.comp().getViewControl().getButton (3), [&] { return s.comp().getRoomView().isVisible(); });
    RoomView& room = s.comp().getRoomView();
    const kv3d::Vec3 before = room.getCamera().getEye();
    s.log->clear();
    const int depth = s.undoDepth();
    const auto c = s.window->centreOf (room);
    s.input.drag (c, c + juce::Point<int> (80, 40));
    ASSERT_TRUE (kvhost::waitFor ([&] { return ! room.isDragging(); }));
    const kv3d::Vec3 after = room.getCamera().getEye();
    EXPECT_GT (std::fabs (after.x - before.x) + std::fabs (after.y - before.y) + std::fabs (after.z - before.z), 10.0f);
    EXPECT_NEAR (std::sqrt (after.x * after.x + after.y * after.y + after.z * after.z), 600.0f, 0.1f);
    EXPECT_TRUE (s.log->touched().empty());
    EXPECT_EQ (s.undoDepth(), depth);
}

TEST (Selvane7EditorWindow, APositionTypedInPolarOrCartesianFormIsTheSame)
{
    Session s;
    DirectComp& direct = s.comp().getDirectComp();
    // Keys go where the keyboard focus is when the server takes them: typing waits until the
    // click has put the window into focus mode (the box took the focus), the next click until
    // Return has committed the text and left it.
    const auto typeInto = [&] (juce::Component& box, const char* text)
    {
        s.input.click (s.window->centreOf (box));
        ASSERT_TRUE (kvhost::waitFor ([&] { return s.editor().isFocusMode(); }));
        s.input.type (text);
        s.input.key ("Return");
        ASSERT_TRUE (kvhost::waitFor ([&] { return ! s.editor().isFocusMode(); }));
    };
    // Polar (the default): azimuth -90, elevation 30, distance 20.
    ASSERT_TRUE (kvhost::waitFor ([&] { return direct.isPolar(); }));
    ASSERT_NO_FATAL_FAILURE (typeInto (*direct.getCoordBox (0), "-90"));
    ASSERT_NO_FATAL_FAILURE (typeInto (*direct.getCoordBox (1), "30"));
    ASSERT_NO_FATAL_FAILURE (typeInto (*direct.getCoordBox (2), "20"));
    ASSERT_TRUE (
        kvhost::waitFor ([&] { return near (s.plain (0), -17.3205f, 0.01f) && near (s.plain (2), 10.0f, 0.01f); }))
        << s.plain (0) << " " << s.plain (1) << " " << s.plain (2);
    EXPECT_NEAR (s.plain (1), 0.0f, 0.01f);
    EXPECT_EQ (s.log->openGestures(), 0);

    // Cartesian shows the same place, and the same place typed there shows the angles again.
    s.clickAndWait (*s.comp().getModeButton (2), [&] { return ! direct.isPolar(); });
    ASSERT_NO_FATAL_FAILURE (typeInto (*direct.getCoordBox (0), "-17.3205"));
    ASSERT_NO_FATAL_FAILURE (typeInto (*direct.getCoordBox (1), "0"));
    ASSERT_NO_FATAL_FAILURE (typeInto (*direct.getCoordBox (2), "10"));
    s.clickAndWait (*s.comp().getModeButton (3), [&] { return direct.isPolar(); });
    ASSERT_TRUE (kvhost::waitFor ([&] { return direct.getCoordBox (0)->getText() == "-90 deg"; }))
        << direct.getCoordBox (0)->getText();
    EXPECT_EQ (direct.getCoordBox (1)->getText(), "30 deg");
    EXPECT_TRUE (direct.getCoordBox (2)->getText().startsWith ("20.00")) << direct.getCoordBox (2)->getText();
}

TEST (Selvane7EditorWindow, OpensAndClosesManyTimesWhileSetsLoadWithAudioAndAutomationRunning)
{
    auto plugin = load();
    ASSERT_TRUE (plugin);
    plugin->prepareToPlay (48000.0, 256);
    kvhost::AudioThread audio (*plugin, 256, 48000.0, kvhost::AudioThread::noise (-12.0f));
    kvhost::AutomationThread automation (*plugin, { 0, 1, 2, 3, 7 });
    kvhost::HostEditLog log (*plugin);
    // States that name other sets: each restore starts a load on the worker thread.
    auto writer = std::make_unique<Sv7Processor>();
    writer->init();
    std::vector<juce::MemoryBlock> states;
    for (const char* name : { "Kemar", "Human2", "Human", "Stereo Pan" })
    {
        writer->setHrtfPath (name, false);
        juce::MemoryBlock state;
        writer->getStateInformation (state);
        states.push_back (kvtest::hostStateOf (state));
    }
    for (int i = 0; i < 12; ++i)
    {
        kvhost::WindowedEditor window (*plugin);
        ASSERT_TRUE (window.isOpen());
        kvtest::restoreState (*plugin, states[(size_t) i % states.size()]);
        kvhost::pump (i % 3 == 0 ? 0 : 30);
    }
    EXPECT_EQ (getModuleEditor (*plugin), nullptr);
    EXPECT_EQ (log.openGestures(), 0);
    EXPECT_GT (audio.blocks(), 0);
    plugin->releaseResources();
}
