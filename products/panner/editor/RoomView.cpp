/*
 * Draws the room as a wireframe box in perspective, with the source, its wall reflections and,
 * when shown, the sequencer's waypoints, and lets a drag turn the viewpoint. Positions and wall
 * distances are read afresh at each paint, so a change only needs a repaint. Two objects describe
 * the view: camera projects world points to pixels, and inverse turns pixels back into world
 * points. During a drag inverse keeps the view of the mouse-down while camera moves; mouseUp
 * brings them together again.
 */
#include "RoomView.h"

#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"
#include "Sv7ParamTable.h"
#include "Sv7Processor.h"

#include <algorithm>
#include <cmath>

using kv3d::Vec3;

RoomView::RoomView (Sv7Editor& e) : editor (e), processor (e.getSv7Processor())
{
    // The view matrix is updated before inverse copies the camera, so that both start from the
    // same eye point.
    camera.setFocal (4.0f);
    camera.setEye ({ 0.5f, -1.0f, 0.5f });
    camera.updateViewMatrix();
    inverse.setFromCamera (camera);
    editor.addListener (this);
}

RoomView::~RoomView()
{
    editor.removeListener (this);
}

void RoomView::setShowSeq (bool flag)
{
    showSeq = flag;
    repaint();
}

// Tells whether a parameter affects the picture. The range 55 to 86 is eight slots of four values,
// the last being 55 + 4 * 7 + 3 = 86, and counts only while the waypoints are drawn.
bool RoomView::isParameterShown (int index) const
{
    if ((index >= 0 && index <= 3) || index == Sv7Params::reflectEnable || (index >= 15 && index <= 26))
        return true;
    return showSeq && index >= 55 && index <= 86;
}

RoomView::WallDistances RoomView::readWallDistances()
{
    const int d = Sv7Params::firstWallDist;
    return { processor.getParamValue (d),     processor.getParamValue (d + 1), processor.getParamValue (d + 2),
             processor.getParamValue (d + 3), processor.getParamValue (d + 4), processor.getParamValue (d + 5) };
}

float RoomView::maxWallDistance()
{
    const WallDistances w = readWallDistances();
    return std::max ({ w.left, w.right, w.front, w.back, w.top, w.bottom });
}

Vec3 RoomView::readPosition (int index)
{
    return { processor.getParamValue (index), processor.getParamValue (index + 1),
             processor.getParamValue (index + 2) };
}

// Mirrors the point at each enabled wall; the list is empty when reflections are off. With the
// left wall at x = -5 and the source at x = 1, the image lies at -10 - 1 = -11, as far behind the
// wall as the source is in front of it. The array order must match the order of the wall switches,
// since one index serves both.
std::vector<Vec3> RoomView::reflectionImages (Vec3 p)
{
    std::vector<Vec3> out;
    if (processor.getParamValue (Sv7Params::reflectEnable) == 0.0f)
        return out;
    const WallDistances w = readWallDistances();
    const Vec3 mirrored[] = {
        { -2.0f * w.left - p.x, p.y, p.z }, { 2.0f * w.right - p.x, p.y, p.z }, { p.x, 2.0f * w.front - p.y, p.z },
        { p.x, -2.0f * w.back - p.y, p.z }, { p.x, p.y, 2.0f * w.top - p.z },   { p.x, p.y, -2.0f * w.bottom - p.z },
    };
    for (int wall = 0; wall < 6; ++wall)
        if (processor.getParamValue (Sv7Params::firstWallEnable + wall) != 0.0f)
            out.push_back (mirrored[wall]);
    return out;
}

// Gives three axis-parallel lines through the point, each running from wall to wall. The point is
// clamped into the room first: with the right wall at 5, a source at x = 8 gets its lines at x =
// 5, on the wall. The clamping needs -left <= right and so on, which holds while distances are not
// negative.
std::vector<std::pair<Vec3, Vec3>> RoomView::guideLines (Vec3 p, const WallDistances& w) const
{
    const auto cx = [&] (float v) { return juce::jlimit (-w.left, w.right, v); };
    const auto cy = [&] (float v) { return juce::jlimit (-w.back, w.front, v); };
    const auto cz = [&] (float v) { return juce::jlimit (-w.bottom, w.top, v); };
    return {
        { { cx (-w.left), cy (p.y), cz (p.z) }, { cx (w.right), cy (p.y), cz (p.z) } },
        { { cx (p.x), cy (w.front), cz (p.z) }, { cx (p.x), cy (-w.back), cz (p.z) } },
        { { cx (p.x), cy (p.y), cz (w.top) }, { cx (p.x), cy (p.y), cz (-w.bottom) } },
    };
}

//==============================================================================
kv3d::ScreenMapping RoomView::currentMapping()
{
    // Each zoom step doubles the scale, from 1 at step 0 to 32 at step 5; steps outside that range
    // are clamped. Only the width enters the mapping, so a change of height alone does not alter
    // the scale.
    const float zoom = std::pow (2.0f, (float) juce::jlimit (0, 5, processor.getPanZoom()));
    return kv3d::Camera3D::makeScreenMapping ((float) getWidth(), zoom, 0.0f, 0.0f);
}

void RoomView::resized()
{
    camera.setScreenMapping (currentMapping());
    camera.setViewDistance (150.0f);
    // Copied last, so that inverse takes in both the new mapping and the view distance.
    inverse.setFromCamera (camera);
}

void RoomView::editorSettingChanged (juce::String key)
{
    if (key == "panZoom")
    {
        camera.setScreenMapping (currentMapping());
        // Only the mapping is replaced, not the whole camera: a full copy during a drag would
        // discard the mouse-down view that mouseDrag measures from.
        inverse.setScreenMapping (currentMapping());
        repaint();
    }
    else if (key == "selectedSlot" || key == "activePos")
        repaint();
}

void RoomView::mouseDown (const juce::MouseEvent& e)
{
    mouseDownPos = e.getPosition();
    // Fixed for the whole drag, so that a wall distance changing meanwhile does not make the view
    // jump.
    referenceDistance = maxWallDistance();
    dragging = true;
}

void RoomView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // The offset counts from the mouse-down, not from the last event, and inverse has not moved
    // since then, so small errors do not add up. In a view 300 wide, a drag of 40 to the right
    // unprojects x = 150 - 40 = 110.
    const float dx = (float) (e.getPosition().x - mouseDownPos.x);
    const float dy = (float) (e.getPosition().y - mouseDownPos.y);
    // The world point the mouse-down camera showed at the view centre, moved against the drag,
    // on the plane through the farthest wall.
    const kv3d::PixelPoint pixel { (float) (getWidth() / 2) - dx, (float) (getHeight() / 2) - dy };
    camera.setEye (inverse.unproject (pixel, referenceDistance));
    camera.setViewDistance (150.0f);
    repaint();
}

void RoomView::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    // Makes the view reached by this drag the starting point of the next one.
    inverse.setFromCamera (camera);
}

//==============================================================================
void RoomView::drawLine (juce::Graphics& g, Vec3 a, Vec3 b)
{
    const kv3d::PixelPoint pa = camera.project (a), pb = camera.project (b);
    // A point that has no finite projection drops the whole line; it is not clipped to the visible
    // part.
    if (! std::isfinite (pa.x) || ! std::isfinite (pa.y) || ! std::isfinite (pb.x) || ! std::isfinite (pb.y))
        return;
    g.drawLine (pa.x, pa.y, pb.x, pb.y, 1.0f);
}

// The side is in pixels and does not shrink with distance. Opacity goes back to 1 afterwards, so
// that it does not carry over to later drawing.
void RoomView::drawImageCentred (juce::Graphics& g, const juce::Image& image, Vec3 p, float side, float opacity)
{
    if (! image.isValid())
        return;
    const kv3d::PixelPoint c = camera.project (p);
    if (! std::isfinite (c.x) || ! std::isfinite (c.y))
        return;
    g.setOpacity (opacity);
    g.drawImage (image, juce::Rectangle<float> (c.x - side * 0.5f, c.y - side * 0.5f, side, side),
                 juce::RectanglePlacement::stretchToFit);
    g.setOpacity (1.0f);
}

void RoomView::paint (juce::Graphics& g)
{
    // Axes of the listener.
    g.setColour (juce::Colours::white);
    drawLine (g, {}, { 5.0f, 0.0f, 0.0f });
    drawLine (g, {}, { 0.0f, 5.0f, 0.0f });
    drawLine (g, {}, { 0.0f, 0.0f, 5.0f });

    const WallDistances walls = readWallDistances();
    const int selected = editor.getSelectedSlot();
    if (showSeq)
    {
        // The count comes from a parameter and is limited to the eight slots that exist. Field 0
        // of a slot is its switch, fields 1 to 3 are its position.
        const int count = juce::jlimit (0, 8, (int) processor.getParamValue (Sv7Params::numSlots));
        for (int s = 0; s < count; ++s)
        {
            if (processor.getParamValue (slotParamIndex (s, 0)) == 0.0f)
                continue;
            const Vec3 p = readPosition (slotParamIndex (s, 1));
            if (s == selected)
            {
                g.setColour (juce::Colour (0xFF555555));
                for (const auto& line : guideLines (p, walls))
                    drawLine (g, line.first, line.second);
            }
            const juce::Image image = editor.getSlotImage (s, s == selected, false);
            drawImageCentred (g, image, p, (float) image.getWidth() * 20.0f / 30.0f, 0.5f);
        }
    }

    Vec3 source;
    // With the sequencer on, the source is drawn where the editor reports the active position, not
    // at the X, Y, Z parameters, and gets no guide lines. Otherwise it gets them only when no slot
    // is selected.
    if (processor.getParamValue (Sv7Params::seqEnable) != 0.0f)
    {
        const auto a = editor.getActivePos();
        source = { a.x, a.y, a.z };
    }
    else
    {
        source = readPosition (Sv7Params::x);
        if (selected < 0)
        {
            g.setColour (juce::Colour (0xFF555555));
            for (const auto& line : guideLines (source, walls))
                drawLine (g, line.first, line.second);
        }
    }
    const juce::Image cursor = editor.getStripImage (Sv7Layout::stripCursor);
    // Scales with the image width: a strip image 140 wide is drawn 40 pixels wide. The reflections
    // reuse this size and differ only in their lower opacity.
    const float side = 20.0f * (float) cursor.getWidth() / 70.0f;
    drawImageCentred (g, cursor, source, side, 0.75f);

    if (processor.getDrawRefl())
        for (const Vec3& image : reflectionImages (source))
            drawImageCentred (g, cursor, image, side, 0.25f);

    // The room box, last.
    g.setColour (juce::Colour (0xFF58BA5B));
    const float xs[] = { -walls.left, walls.right }, ys[] = { walls.front, -walls.back },
                zs[] = { -walls.bottom, walls.top };
    // Each pass draws one edge along each axis, so four passes give the twelve edges of the box.
    // With a = b = 0 these are the front bottom, left bottom and left front edges.
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
        {
            drawLine (g, { xs[0], ys[a], zs[b] }, { xs[1], ys[a], zs[b] });
            drawLine (g, { xs[a], ys[0], zs[b] }, { xs[a], ys[1], zs[b] });
            drawLine (g, { xs[a], ys[b], zs[0] }, { xs[a], ys[b], zs[1] });
        }
}
