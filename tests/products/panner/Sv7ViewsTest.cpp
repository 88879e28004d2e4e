// Selvane 7's position views and the direct-sound panel in process: the pan view's mapping
// and its edits (drags, wheel, waypoints), the room view's reflections against the engine's
// image sources and its turn by dragging, and the direct panel's polar and cartesian forms.

#include "Sv7EditorTestSupport.h"

using namespace sv7test;

namespace
{
struct Position
{
    float x, y, z;
};

Position readPosition (Sv7Processor& p, int base)
{
    return { p.getParamValue (base), p.getParamValue (base + 1), p.getParamValue (base + 2) };
}

void setPosition (Sv7Processor& p, int base, Position q)
{
    setPlain (p, base, q.x);
    setPlain (p, base + 1, q.y);
    setPlain (p, base + 2, q.z);
}

/** The pixel a world point is drawn at, from the view's definition. */
juce::Point<float> pixelOf (PanView& v, Position q)
{
    return expectedPixel (v.getView(), v.getWidth(), v.getHeight(), v.getZoom(), q.x, q.y, q.z);
}

/** An engine source's position from its direction and distance. */
Position cartesian (const VirtualSourceFx& s)
{
    const double az = s.azim.value * M_PI / 180.0, el = s.elev.value * M_PI / 180.0, r = s.dist.value;
    return { (float) (r * std::cos (el) * std::sin (az)), (float) (r * std::cos (el) * std::cos (az)),
             (float) (r * std::sin (el)) };
}
} // namespace

//==============================================================================
TEST (Sv7PanView, WorldToPixelFollowsTheMappingInEveryViewAndZoom)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    PanView& v = e.comp().getPanView();
    ASSERT_EQ (v.getWidth(), 572);
    // Zoom 1: 2.86 pixels per unit; (0, 10, 0) is 28.6 pixels above the centre from the top.
    EXPECT_FLOAT_EQ (v.pixelsPerUnit(), 2.86f);
    const auto s = v.worldToScreen ({ 0.0f, 10.0f, 0.0f });
    EXPECT_FLOAT_EQ (s.x, 286.0f);
    EXPECT_NEAR (s.y, 286.0f - 28.6f, 1e-4f);

    const Position table[] = { { 0, 10, 0 }, { 25, -40, 10 }, { -80, 5, -30 }, { 3.5f, 60, 90 }, { -100, -100, 100 } };
    for (int view = 0; view < 3; ++view)
    {
        v.setView (view);
        for (int step = 0; step <= 5; ++step)
        {
            v.setZoom (std::pow (2.0f, (float) step));
            for (const auto& q : table)
            {
                const auto got = v.worldToScreen ({ q.x, q.y, q.z });
                const auto want = pixelOf (v, q);
                EXPECT_NEAR (got.x, want.x, 1e-3f) << view << " " << step;
                EXPECT_NEAR (got.y, want.y, 1e-3f) << view << " " << step;
                // Depth grows away from the viewer: -z from the top, -x from the right, y from behind.
                EXPECT_FLOAT_EQ (got.depth, view == 0 ? -q.z : view == 1 ? -q.x : q.y);
                // And back, given the coordinate along the viewing axis.
                const auto back = v.screenToWorld ({ got.x, got.y }, v.orthogonalComponent ({ q.x, q.y, q.z }));
                EXPECT_NEAR (back.x, q.x, 1e-3f);
                EXPECT_NEAR (back.y, q.y, 1e-3f);
                EXPECT_NEAR (back.z, q.z, 1e-3f);
            }
        }
    }
}

TEST (Sv7PanView, DraggingTheSourceWritesXyzInOneGestureInEveryViewAndZoom)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    PanView& v = e.comp().getPanView();
    HostLog log (*p);
    for (int view = 0; view < 3; ++view)
        for (int step : { 0, 2, 5 })
        {
            v.setView (view);
            v.setZoom (std::pow (2.0f, (float) step));
            const Position start { 2.0f, 3.0f, 1.0f };
            setPosition (*p, 0, start);
            e->timerCallback();
            log.clear();
            const int depth = e.undoDepth();
            // Grab the icon 3 pixels off its centre and drag it 40 right and 30 up.
            const auto at = pixelOf (v, start) + juce::Point<float> (3.0f, -2.0f);
            const auto to = at + juce::Point<float> (40.0f, -30.0f);
            dragOn (v, at, to);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (log.of (i), "bve") << view << " " << step << " " << i;
            EXPECT_EQ (log.touched().size(), 3u);
            EXPECT_EQ (e.undoDepth(), depth + 1);
            EXPECT_FALSE (p->isGestureOpen());
            // The icon's centre keeps its offset from the pointer; the axis along the view keeps its value.
            const Position now = readPosition (*p, 0);
            const auto centre = pixelOf (v, now);
            EXPECT_NEAR (centre.x, pixelOf (v, start).x + 40.0f, 1.01f);
            EXPECT_NEAR (centre.y, pixelOf (v, start).y - 30.0f, 1.01f);
            EXPECT_FLOAT_EQ (v.orthogonalComponent ({ now.x, now.y, now.z }),
                             v.orthogonalComponent ({ start.x, start.y, start.z }));
        }
}

TEST (Sv7PanView, TheWheelMovesAlongTheViewingAxisAsOneUndoStepWithoutTellingTheHost)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    PanView& v = e.comp().getPanView();
    v.setView (PanView::top);
    setPosition (*p, 0, { 0.0f, 10.0f, 0.0f });
    HostLog log (*p);
    const int depth = e.undoDepth();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    v.mouseWheelMove (mouseAt (v, { 10.0f, 10.0f }, { 10.0f, 10.0f }), wheel);
    EXPECT_NEAR (p->getParamValue (Sv7Params::z), 50.0f * 0.1f / v.pixelsPerUnit(), 1e-4f);
    EXPECT_EQ (e.undoDepth(), depth + 1);
    EXPECT_TRUE (log.touched().empty());
    wheel.isReversed = true;
    v.mouseWheelMove (mouseAt (v, { 10.0f, 10.0f }, { 10.0f, 10.0f }), wheel);
    EXPECT_NEAR (p->getParamValue (Sv7Params::z), 0.0f, 1e-4f);
    EXPECT_EQ (e.undoDepth(), depth + 2);

    // During a drag the wheel adds no undo step of its own.
    const auto at = pixelOf (v, readPosition (*p, 0));
    v.mouseDown (mouseAt (v, at, at));
    const int during = e.undoDepth();
    v.mouseWheelMove (mouseAt (v, at, at), wheel);
    EXPECT_EQ (e.undoDepth(), during);
    v.mouseUp (mouseAt (v, at, at));
}

TEST (Sv7PanView, SequencerWaypointsArePickedNearestFirstAndADoubleClickAddsOne)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    e.comp().setShowSeq (true);
    PanView& v = e.comp().getPanView();
    ASSERT_TRUE (v.isSeqMode());
    v.setView (PanView::rear);
    // Slots 1 and 2 overlap in the rear view; slot 2 is nearer to the viewer (smaller y).
    setPlain (*p, Sv7Params::numSlots, 3.0f);
    for (int s = 1; s <= 3; ++s)
        setPlain (*p, Sv7Params::slotParam (s, 0), 1.0f);
    setPosition (*p, Sv7Params::slotParam (1, 1), { 20.0f, 30.0f, 10.0f });
    setPosition (*p, Sv7Params::slotParam (2, 1), { 20.0f, -30.0f, 10.0f });
    setPosition (*p, Sv7Params::slotParam (3, 1), { -50.0f, 0.0f, -20.0f });
    const auto at = pixelOf (v, { 20.0f, 0.0f, 10.0f });
    EXPECT_EQ (v.hitTest (at.toInt()), 2);

    // Dragging it selects the slot (one undo step) and moves that waypoint in one gesture.
    HostLog log (*p);
    dragOn (v, at, at + juce::Point<float> (20.0f, 0.0f));
    EXPECT_EQ (e->getSelectedSlot(), 1);
    EXPECT_EQ (log.of (Sv7Params::slotParam (2, 1)), "bve");
    EXPECT_EQ (log.of (Sv7Params::slotParam (2, 2)), "bve");
    EXPECT_EQ (log.of (Sv7Params::slotParam (1, 1)), "");
    EXPECT_EQ (log.of (Sv7Params::x), "");
    EXPECT_EQ (e.comp().getDirectComp().getCoordinateBase(), Sv7Params::slotParam (2, 1));

    // A double click on empty ground with three slots in use adds a fourth under the pointer.
    const juce::Point<float> empty (100.0f, 100.0f);
    clickOn (v, empty);
    clickOn (v, empty, 2);
    EXPECT_EQ ((int) p->getParamValue (Sv7Params::numSlots), 4);
    EXPECT_NE (p->getParamValue (Sv7Params::slotParam (4, 0)), 0.0f);
    EXPECT_EQ (e->getSelectedSlot(), 3);
    const Position added = readPosition (*p, Sv7Params::slotParam (4, 1));
    EXPECT_NEAR (pixelOf (v, added).x, empty.x, 0.5f);
    EXPECT_NEAR (pixelOf (v, added).y, empty.y, 0.5f);

    // With eight in use nothing changes.
    setPlain (*p, Sv7Params::numSlots, 8.0f);
    for (int s = 1; s <= 8; ++s)
        setPlain (*p, Sv7Params::slotParam (s, 0), 1.0f);
    clickOn (v, { 500.0f, 500.0f }, 2);
    EXPECT_EQ ((int) p->getParamValue (Sv7Params::numSlots), 8);
    EXPECT_EQ (e->getSelectedSlot(), 3);
}

TEST (Sv7PanView, WithTheSequencerRunningOnlyWaypointsCanBeGrabbed)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    setPlain (*p, Sv7Params::seqEnable, 1.0f);
    e->timerCallback();
    PanView& v = e.comp().getPanView();
    ASSERT_TRUE (v.isSeqMode());
    setPosition (*p, 0, { 0.0f, 40.0f, 0.0f });
    HostLog log (*p);
    clickOn (v, pixelOf (v, { 0.0f, 40.0f, 0.0f }));
    EXPECT_TRUE (log.touched().empty());
    // Turning it off clears the selection without an undo entry and leaves sequencer mode.
    e->setSelectedSlot (0, false);
    const int depth = e.undoDepth();
    setPlain (*p, Sv7Params::seqEnable, 0.0f);
    e->timerCallback();
    EXPECT_EQ (e->getSelectedSlot(), -1);
    EXPECT_FALSE (v.isSeqMode());
    EXPECT_EQ (e.undoDepth(), depth);
}

TEST (Sv7PanView, TheSourceIsDrawnWhereItsParametersAre)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    PanView& v = e.comp().getPanView();
    v.setView (PanView::top);
    // The source icon's centre is its brightest dot: find it in a snapshot of the view.
    for (const Position q : { Position { 0, 10, 0 }, Position { 30, -20, 5 }, Position { -60, 45, -10 } })
    {
        setPosition (*p, 0, q);
        setPlain (*p, Sv7Params::width, 0.0f);
        e->timerCallback();
        const juce::Image shot = v.createComponentSnapshot (v.getLocalBounds(), true, 1.0f);
        const auto want = pixelOf (v, q);
        const juce::Colour c = shot.getPixelAt (juce::roundToInt (want.x), juce::roundToInt (want.y));
        EXPECT_GT (c.getBlue(), 150) << q.x << " " << q.y << " " << c.toDisplayString (true);
        // Far from it, the background well.
        const juce::Colour away = shot.getPixelAt (juce::roundToInt (want.x) + 30, juce::roundToInt (want.y) + 30);
        EXPECT_LT (away.getBlue(), 150);
    }
}

//==============================================================================
TEST (Sv7RoomView, ReflectionsAreTheEnginesImageSources)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    RoomView& room = e.comp().getRoomView();
    setPlain (*p, Sv7Params::reflectEnable, 1.0f);
    for (int w = 0; w < 6; ++w)
        setPlain (*p, Sv7Params::firstWallEnable + w, 1.0f);
    const struct
    {
        float walls[6];
        Position source;
    } cases[] = {
        { { 10, 10, 10, 10, 5, 5 }, { 0, 5, 0 } },
        { { 12, 20, 30, 8, 9, 4 }, { -3, 17, 2 } },
        { { 40, 25, 60, 35, 20, 6 }, { 22, -30, 12 } },
        { { 15, 15, 15, 15, 10, 3 }, { 50, 50, -8 } }, // outside the room
    };
    for (const auto& c : cases)
    {
        for (int w = 0; w < 6; ++w)
            setPlain (*p, Sv7Params::firstWallDist + w, c.walls[w]);
        setPosition (*p, 0, c.source);
        // While it streams the engine glides to a new place (Doppler): wait until it is there.
        DPanFx* engine = p->getContainer()->getEngine();
        for (int i = 0; i < 4000; ++i)
        {
            processBlocks (*p, 1);
            const Position at = cartesian (*engine->getSource (0));
            if (std::fabs (at.x - c.source.x) + std::fabs (at.y - c.source.y) + std::fabs (at.z - c.source.z) < 1e-3f)
                break;
        }
        const auto images = room.reflectionImages (room.readPosition (Sv7Params::x));
        ASSERT_EQ (images.size(), 6u);
        for (int w = 0; w < 6; ++w)
        {
            const VirtualSourceFx& source = *engine->getReflection (w);
            const kv3d::Vec3 im = images[(size_t) w];
            const double r = std::sqrt ((double) im.x * im.x + (double) im.y * im.y + (double) im.z * im.z);
            const double az = std::atan2 ((double) im.x, (double) im.y) * 180.0 / M_PI;
            const double el =
                std::atan2 ((double) im.z, std::sqrt ((double) im.x * im.x + (double) im.y * im.y)) * 180.0 / M_PI;
            EXPECT_NEAR (source.dist.value, r, 2e-3 * (1.0 + r)) << w;
            EXPECT_NEAR (source.azim.value, az, 0.01) << w;
            // The engine holds a source's elevation within its HRTF set's rings (from -40 up).
            if (el >= -40.0)
                EXPECT_NEAR (source.elev.value, el, 0.01) << w;
            else
                EXPECT_NEAR (source.elev.value, -40.0, 0.01) << w;
        }
    }
    // Walls switched off drop out; reflections off drop them all.
    setPlain (*p, Sv7Params::firstWallEnable + 2, 0.0f);
    EXPECT_EQ (room.reflectionImages ({ 1, 2, 3 }).size(), 5u);
    setPlain (*p, Sv7Params::reflectEnable, 0.0f);
    EXPECT_TRUE (room.reflectionImages ({ 1, 2, 3 }).empty());
}

TEST (Sv7RoomView, GuideLinesOfASourceOutsideTheRoomLieOnItsWalls)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    RoomView& room = e.comp().getRoomView();
    const RoomView::WallDistances w { 10, 12, 20, 8, 6, 3 };
    const auto lines = room.guideLines ({ 30, -25, 1 }, w);
    ASSERT_EQ (lines.size(), 3u);
    // Every end inside the box, and the lines through the nearest walls' corner region.
    for (const auto& [a, b] : lines)
        for (const auto& q : { a, b })
        {
            EXPECT_GE (q.x, -w.left);
            EXPECT_LE (q.x, w.right);
            EXPECT_GE (q.y, -w.back);
            EXPECT_LE (q.y, w.front);
            EXPECT_GE (q.z, -w.bottom);
            EXPECT_LE (q.z, w.top);
        }
    EXPECT_FLOAT_EQ (lines[0].first.y, -8.0f); // the x line runs along the back wall
    EXPECT_FLOAT_EQ (lines[1].first.x, 12.0f); // the y line along the right wall
    EXPECT_FLOAT_EQ (lines[2].first.x, 12.0f);
}

TEST (Sv7RoomView, DraggingTurnsTheCameraThroughItsInverse)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    RoomView& room = e.comp().getRoomView();
    ASSERT_EQ (room.getWidth(), 572);
    const kv3d::Camera3D& cam = room.getCamera();
    // The default: behind, right of and above the listener; axes right, away and up.
    const auto o = cam.project ({}), x = cam.project ({ 5, 0, 0 }), z = cam.project ({ 0, 0, 5 });
    EXPECT_NEAR (o.x, 286.0f, 1e-3f);
    EXPECT_NEAR (o.y, 286.0f, 1e-3f);
    EXPECT_GT (x.x, o.x);
    EXPECT_LT (z.y, o.y);
    EXPECT_GT (cam.projectWithDepth ({ 0, 5, 0 }).depth, cam.projectWithDepth ({}).depth);
    const kv3d::Vec3 eye0 = cam.getEye();
    EXPECT_NEAR (std::sqrt (eye0.x * eye0.x + eye0.y * eye0.y + eye0.z * eye0.z), 600.0f, 0.05f);

    // A drag of zero pixels keeps the direction.
    const juce::Point<float> c (286.0f, 286.0f);
    dragOn (room, c, c, 1);
    const kv3d::Vec3 eye1 = cam.getEye();
    EXPECT_NEAR (eye1.x, eye0.x, 0.05f);
    EXPECT_NEAR (eye1.y, eye0.y, 0.05f);
    EXPECT_NEAR (eye1.z, eye0.z, 0.05f);

    // A drag to the right: the eye moves against it, the room's near side follows the pointer;
    // down: the eye rises.
    dragOn (room, c, c + juce::Point<float> (60.0f, 0.0f));
    const kv3d::Vec3 eye2 = cam.getEye();
    EXPECT_LT (std::atan2 (eye2.x, -eye2.y), std::atan2 (eye0.x, -eye0.y));
    dragOn (room, c, c + juce::Point<float> (0.0f, 60.0f));
    const kv3d::Vec3 eye3 = cam.getEye();
    EXPECT_GT (eye3.z / 600.0f, eye2.z / 600.0f);
    EXPECT_NEAR (std::sqrt (eye3.x * eye3.x + eye3.y * eye3.y + eye3.z * eye3.z), 600.0f, 0.05f);

    // The zoom scales the mapping and a drag keeps working there.
    e.comp().getZoomControl().setZoom (2);
    EXPECT_FLOAT_EQ (cam.getScreenMapping().scaleX, 572.0f * 4.0f / 2.0f);
    dragOn (room, c, c + juce::Point<float> (10.0f, 0.0f));
    EXPECT_TRUE (std::isfinite (cam.getEye().x));
}

//==============================================================================
TEST (Sv7DirectPanel, APositionIsTheSameWhicheverFormItWasEnteredIn)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    DirectComp& d = e.comp().getDirectComp();
    const struct
    {
        const char* az;
        const char* el;
        const char* dist;
        Position xyz;
    } cases[] = {
        { "30", "0", "10", { 5.0f, 8.660254f, 0.0f } },
        { "-135", "20", "40", { -26.57852f, -26.57852f, 13.68081f } },
        { "180", "-45", "60", { 0.0f, -42.42641f, -42.42641f } },
        { "0", "0", "0", { 0.0f, 0.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        // Typed in polar form, each one gesture over X, Y and Z.
        e.comp().setIsPolar (true);
        ASSERT_TRUE (d.isPolar());
        const char* typed[] = { c.az, c.el, c.dist };
        for (int i = 0; i < 3; ++i)
        {
            d.getCoordBox (i)->setText (typed[i], false);
            d.getCoordBox (i)->commitText();
        }
        const Position got = readPosition (*p, 0);
        EXPECT_NEAR (got.x, c.xyz.x, 2e-3f) << c.az;
        EXPECT_NEAR (got.y, c.xyz.y, 2e-3f) << c.az;
        EXPECT_NEAR (got.z, c.xyz.z, 2e-3f) << c.az;

        // Cartesian shows those; typing them back there and returning to polar gives the angles.
        e.comp().setIsPolar (false);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (d.getCoordKnob (i)->getValue(), param (*p, i).getValue(), 1e-6);
            d.getCoordBox (i)->setText (juce::String (i == 0 ? got.x : i == 1 ? got.y : got.z, 4), false);
            d.getCoordBox (i)->commitText();
        }
        e.comp().setIsPolar (true);
        EXPECT_EQ (d.getCoordBox (0)->getText(), juce::String (c.az) + " deg");
        EXPECT_EQ (d.getCoordBox (1)->getText(), juce::String (c.el) + " deg");
        EXPECT_TRUE (d.getCoordBox (2)->getText().startsWith (juce::String (c.dist))) << d.getCoordBox (2)->getText();
    }
}

TEST (Sv7DirectPanel, PolarEdgeCasesKeepTheAnglesThePositionLeavesOpen)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    DirectComp& d = e.comp().getDirectComp();
    e.comp().setIsPolar (true);

    // Azimuth 90, elevation 0, distance 10: Y carries the float rounding of pi/2.
    d.getPolarParameter (1)->setValue (0.5f);
    d.getPolarParameter (2)->setValue (0.1f);
    d.getPolarParameter (0)->setValue (0.75f);
    // (within what the host's normalised value holds of -100..100).
    const float a = (float) (90.0 * M_PI / 180.0);
    EXPECT_FLOAT_EQ (p->getParamValue (0), 10.0f);
    EXPECT_NEAR (p->getParamValue (1), 10.0f * std::cos (a), 200.0f / (1 << 24));
    EXPECT_NEAR (p->getParamValue (2), 0.0f, 200.0f / (1 << 24));

    // Straight up: elevation 90 and the azimuth kept.
    setPosition (*p, 0, { 0.0f, 0.0f, 5.0f });
    d.parameterChanged (2);
    EXPECT_FLOAT_EQ (d.getPolarParameter (1)->getPlainValue(), 90.0f);
    EXPECT_FLOAT_EQ (d.getPolarParameter (0)->getPlainValue(), 90.0f);
    // At the origin both angles are kept and the distance is 0.
    setPosition (*p, 0, { 0.0f, 0.0f, 0.0f });
    d.parameterChanged (2);
    EXPECT_FLOAT_EQ (d.getPolarParameter (0)->getPlainValue(), 90.0f);
    EXPECT_FLOAT_EQ (d.getPolarParameter (2)->getPlainValue(), 0.0f);
    // Beyond 100 the distance shows 100, and touching a polar knob puts the source on that radius.
    setPosition (*p, 0, { 100.0f, 100.0f, 0.0f });
    d.parameterChanged (0);
    EXPECT_FLOAT_EQ (d.getPolarParameter (2)->getPlainValue(), 100.0f);
    d.sliderDragStarted (d.getCoordKnob (1));
    d.getCoordKnob (1)->setValue (0.55, juce::sendNotificationSync);
    d.sliderDragEnded (d.getCoordKnob (1));
    const Position q = readPosition (*p, 0);
    EXPECT_NEAR (std::sqrt (q.x * q.x + q.y * q.y + q.z * q.z), 100.0f, 1e-3f);

    // A slot: its parameters, its heading; the remembered angles restart at 0.
    e->setSelectedSlot (2, true);
    EXPECT_EQ (d.getCoordinateBase(), 64);
    EXPECT_EQ (d.getCoordKnob (0)->getParamIndex(), 64);
    EXPECT_EQ (d.getCoordBox (2)->getParamIndex(), 66);
    EXPECT_EQ (d.getHeading().getText(), "Slot 3");
    EXPECT_EQ (d.getLastAzimuth(), 0.0f);
    e->setSelectedSlot (-1, true);
    EXPECT_EQ (d.getCoordinateBase(), 0);
    EXPECT_EQ (d.getHeading().getText(), "Direct");
}

TEST (Sv7DirectPanel, TypedCoordinatesReachTheHostInsideOneGesture)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    DirectComp& d = e.comp().getDirectComp();
    HostLog log (*p);
    e.comp().setIsPolar (false);
    d.getCoordBox (1)->setText ("25", false);
    d.getCoordBox (1)->commitText();
    EXPECT_EQ (log.of (1), "bve");
    EXPECT_EQ (log.touched(), std::vector<int> { 1 });
    EXPECT_FLOAT_EQ (p->getParamValue (1), 25.0f);

    log.clear();
    e.comp().setIsPolar (true);
    d.getCoordBox (0)->setText ("45", false);
    d.getCoordBox (0)->commitText();
    // All three begin before any value and end after the last.
    ASSERT_FALSE (log.order.empty());
    int begins = 0, lastBegin = -1, firstValue = 1000, ends = 0, firstEnd = 1000;
    for (int i = 0; i < (int) log.order.size(); ++i)
    {
        const char c = log.order[(size_t) i].second;
        if (c == 'b')
            ++begins, lastBegin = i;
        if (c == 'v')
            firstValue = std::min (firstValue, i);
        if (c == 'e')
            ++ends, firstEnd = std::min (firstEnd, i);
    }
    EXPECT_EQ (begins, 3);
    EXPECT_EQ (ends, 3);
    EXPECT_LT (lastBegin, firstValue);
    EXPECT_GT (firstEnd, firstValue);
    EXPECT_FALSE (p->isGestureOpen());
}

TEST (Sv7PanView, ASlotViewSelectsItsSlotThenAddsAndDragsItsWaypoint)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    // A sequencer slot's small view, as the sequencer panel makes it.
    PanView slot (*e);
    ASSERT_TRUE (slot.setSlot (2));
    slot.setSize (111, 111);
    slot.setEnabledFill (juce::Colour (0xFF202830));
    slot.setDisabledFill (juce::Colour (0xFF101418));
    slot.setIconBase (12.0f);
    const int enable = Sv7Params::slotParam (3, 0);
    setPlain (*p, enable, 0.0f);
    EXPECT_TRUE (slot.isParameterShown (enable));
    EXPECT_TRUE (slot.isParameterShown (Sv7Params::slotParam (3, 3)));
    EXPECT_FALSE (slot.isParameterShown (Sv7Params::slotParam (2, 3)));
    EXPECT_FALSE (slot.isParameterShown (Sv7Params::x));

    const juce::Point<float> at (80.0f, 30.0f);
    slot.mouseEnter (mouseAt (slot, at, at));
    slot.mouseMove (mouseAt (slot, at, at));
    EXPECT_EQ (slot.getInfoText(), "Click to select slot.");

    // The first click selects the slot (one undo step) and adds nothing.
    const int depth = e.undoDepth();
    HostLog log (*p);
    clickOn (slot, at);
    EXPECT_EQ (e->getSelectedSlot(), 2);
    EXPECT_EQ (e.undoDepth(), depth + 1);
    EXPECT_EQ (p->getParamValue (enable), 0.0f);
    EXPECT_TRUE (log.touched().empty());
    slot.mouseMove (mouseAt (slot, at, at));
    EXPECT_EQ (slot.getInfoText(), "Click to add sequencer waypoint.");

    // The next adds the waypoint under the pointer and drags it in one gesture of X, Y and Z.
    dragOn (slot, at, at + juce::Point<float> (-10.0f, 10.0f));
    EXPECT_EQ (p->getParamValue (enable), 1.0f);
    for (int field = 1; field <= 3; ++field)
        EXPECT_EQ (log.of (Sv7Params::slotParam (3, field)), "bve") << field;
    const Position q = readPosition (*p, Sv7Params::slotParam (3, 1));
    const auto pixel = expectedPixel (slot.getView(), 111, 111, slot.getZoom(), q.x, q.y, q.z);
    EXPECT_NEAR (pixel.x, 70.0f, 0.5f);
    EXPECT_NEAR (pixel.y, 40.0f, 0.5f);
    EXPECT_FALSE (p->isGestureOpen());
    slot.mouseExit (mouseAt (slot, at, at));
    slot.mouseEnter (mouseAt (slot, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    slot.mouseMove (mouseAt (slot, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    EXPECT_EQ (slot.getInfoText(), "Click to move sequencer waypoint 3. Press Delete key to delete waypoint.");
}
