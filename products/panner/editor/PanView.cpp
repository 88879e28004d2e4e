/*
 * Shows positions in one of three orthogonal projections and turns mouse input into parameter
 * writes. A view with slot below 0 is the main one; otherwise it is tied to a single waypoint. The
 * member base holds the index of the edited item's X parameter, with Y and Z right after it, and
 * both drags and the wheel write through it. A press runs hitTest, which records the grab offset,
 * then startDrag, dragTo for each move, and endDrag, which applies a target change that arrived
 * meanwhile. Painting gathers icons into a list and draws them from far to near.
 */
#include "PanView.h"

#include "KvLog.h"
#include "ParamDisp.h"
#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"
#include "Sv7ParamTable.h"
#include "Sv7Processor.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const tag = "PanView";
// Waypoints are drawn at about 1.47 and the source at about 1.03 times the base icon size. The hit
// box uses 1.5, so it covers the whole of either icon.
constexpr float waypointFactor = 22.0f / 15.0f;
constexpr float sourceFactor = 36.0f / 35.0f;
constexpr float hitFactor = 1.5f;
constexpr float pi = 3.14159265358979323846f;
const juce::Colour grey (0xFF808080);

void logMouse (const char* what)
{
    if (logGetLevel() > 2)
        logInfo (tag, "%s", what);
}
} // namespace

PanView::PanView (Sv7Editor& e) : editor (e), processor (e.getSv7Processor())
{
    editor.addListener (this);
    startTimer (processor.getMeterUpdateMsec());
    // The processor stores the zoom as an exponent: 0 to 5 gives a factor of 1 to 32.
    zoom = std::pow (2.0f, (float) juce::jlimit (0, 5, processor.getPanZoom()));
    const int v = processor.getViewTab();
    // A stored tab outside 0 to 2 is ignored and the view keeps its default.
    if (v >= 0 && v <= 2)
        view = v;
    repaint();
}

PanView::~PanView()
{
    stopTimer();
    // This undoes the constructor's addListener, so the editor must outlive the view.
    editor.removeListener (this);
}

//==============================================================================
void PanView::setView (int index)
{
    if (index < 0 || index > 2 || index == view)
        return;
    view = index;
    repaint();
}

void PanView::setZoom (float factor)
{
    zoom = factor;
    repaint();
}

void PanView::setSeqMode (bool flag)
{
    seqMode = flag;
    repaint();
}

// Like the two fill setters below, this does not repaint; the change shows at the next paint.
void PanView::setDrawFlags()
{
    drawCross = drawRings = drawLabels = drawAxes = true;
}

void PanView::setGridValues (const juce::Array<float>& values)
{
    gridValues = values;
    repaint();
}

void PanView::setEnabledFill (juce::Colour c)
{
    enabledFillOn = true;
    enabledFill = c;
}

void PanView::setDisabledFill (juce::Colour c)
{
    disabledFillOn = true;
    disabledFill = c;
}

void PanView::setHighlighted (bool flag)
{
    if (flag == highlighted)
        return;
    highlighted = flag;
    repaint();
}

// Ties the view to one waypoint, or makes it the main view when s is negative. The result tells
// which of the two it now is. During a drag the slot changes at once, but the edit target waits
// for endDrag.
bool PanView::setSlot (int s)
{
    slot = s;
    setEditTarget (s);
    return s >= 0;
}

void PanView::setEditTarget (int s)
{
    // A drag keeps the item it took and its gesture to the end; the new target waits for it.
    if (dragging)
    {
        // Only the latest request is kept, so several selection changes during one drag end with
        // the last one.
        pendingTarget = s;
        targetPending = true;
        return;
    }
    if (s < 0)
    {
        base = 0;
        enable = -1;
        editsSlot = false;
    }
    else
    {
        // Each slot owns four consecutive parameters, the enable flag and then X, Y and Z. Slot 2
        // has its flag at 63 and its X at 64.
        base = 56 + 4 * s;
        enable = 55 + 4 * s;
        editsSlot = true;
    }
}

// Tells whether a change of this parameter can alter the picture. The range 55 to 86 covers eight
// slots of four parameters each; outside sequencer mode only the edited or tied slot's four count
// besides the source's own.
bool PanView::isParameterShown (int index)
{
    if (seqMode)
        return (index >= 0 && index <= 3) || index == Sv7Params::numSlots || (index >= 55 && index <= 86);
    if (slot < 0)
        return (index >= 0 && index <= 3) || (editsSlot && index >= base - 1 && index <= base + 2);
    return index >= 55 + 4 * slot && index <= 58 + 4 * slot;
}

void PanView::endDrag()
{
    if (! dragging)
        return;
    // The flag must drop before setEditTarget is called below, which would otherwise store the
    // waiting target again instead of applying it. The gestures end first, while base still points
    // at the dragged item.
    dragging = false;
    processor.endGestures();
    if (targetPending)
    {
        targetPending = false;
        setEditTarget (pendingTarget);
    }
}

//==============================================================================
float PanView::pixelsPerUnit() const
{
    // At zoom 1 the shorter side spans 200 world units, -100 to 100 around the centre. A view 400
    // pixels wide and high thus has 2 pixels per unit, and 4 at zoom 2.
    return (float) std::min (getWidth(), getHeight()) * zoom / 200.0f;
}

PanView::Screen PanView::worldToScreen (World p) const
{
    const float scale = pixelsPerUnit();
    const int w2 = getWidth() / 2, h2 = getHeight() / 2;
    // Depth grows away from the viewer, who looks from above in the top view, from positive X in
    // the side view and from behind in the rear view. In a 400 by 400 top view at zoom 1, the
    // point (50, 20, 10) lands at pixel (300, 160) with depth -10; the vertical part is subtracted
    // because pixel rows count downwards.
    float horizontal = p.x, vertical = p.y, depth = -p.z;
    if (view == side)
    {
        horizontal = p.y;
        vertical = p.z;
        depth = -p.x;
    }
    else if (view == rear)
    {
        horizontal = p.x;
        vertical = p.z;
        depth = p.y;
    }
    return { (float) w2 + horizontal * scale, (float) h2 - vertical * scale, depth };
}

// The inverse of worldToScreen. A pixel fixes only two coordinates, so the caller supplies the one
// along the line of sight.
PanView::World PanView::screenToWorld (juce::Point<float> pixel, float orthogonal) const
{
    const float scale = pixelsPerUnit();
    const float horizontal = (pixel.x - (float) (getWidth() / 2)) / scale;
    const float vertical = ((float) (getHeight() / 2) - pixel.y) / scale;
    if (view == side)
        return { orthogonal, horizontal, vertical };
    if (view == rear)
        return { horizontal, orthogonal, vertical };
    return { horizontal, vertical, orthogonal };
}

// Perspective scaling: depth 0 keeps the size, farther items shrink and nearer ones grow. The zoom
// plays no part, so icons keep their size while the distances between them stretch.
float PanView::iconSize (float size, float depth) const
{
    const float w = (float) getWidth();
    const float m = (float) std::min (getWidth(), getHeight());
    return w * perspective * size / (w * perspective + depth * m / 200.0f);
}

float PanView::orthogonalComponent (World v) const
{
    return view == side ? v.x : view == rear ? v.y : v.z;
}

// Reads the coordinate that this view cannot show, as an offset from base: X in the side view, Y
// in the rear view, Z in the top view.
float PanView::getOrthogonalValue()
{
    return processor.getParamValue (base + (view == side ? 0 : view == rear ? 1 : 2));
}

void PanView::setOrthogonalValue (float v)
{
    processor.setParamValue (base + (view == side ? 0 : view == rear ? 1 : 2), v);
}

PanView::World PanView::getItemPosition (int index)
{
    return { processor.getParamValue (index), processor.getParamValue (index + 1),
             processor.getParamValue (index + 2) };
}

int PanView::numSlots()
{
    // The limit of 8 matches the eight slot blocks, so a loop up to this count never reads past
    // the last slot's parameters.
    return juce::jlimit (0, 8, (int) processor.getParamValue (Sv7Params::numSlots));
}

bool PanView::slotEnabled (int s)
{
    return processor.getParamValue (slotParamIndex (s, 0)) != 0.0f;
}

bool PanView::isInside (const Screen& s) const
{
    // The right and bottom edges are exclusive, so a point exactly at the width already counts as
    // outside and gets an edge arrow.
    return s.x >= 0.0f && s.x < (float) getWidth() && s.y >= 0.0f && s.y < (float) getHeight();
}

//==============================================================================
bool PanView::hitItem (juce::Point<int> pixel, World p, float factor)
{
    const Screen s = worldToScreen (p);
    const float side = factor * iconSize (iconBase, s.depth);
    const float left = s.x - side * 0.5f, topEdge = s.y - side * 0.5f;
    const auto px = (float) pixel.x, py = (float) pixel.y;
    if (px < left || px >= left + side || py < topEdge || py >= topEdge + side)
        return false;
    // The offset from the pointer to the item's centre. With the item at (300, 160) and a press at
    // (290, 170) it is (10, -10), which dragTo adds back so that the item does not jump.
    grab = { (int) (s.x - px), (int) (s.y - py) };
    return true;
}

// Returns 0 for the source, slot index plus one for a waypoint and -1 for nothing. The source is
// tested first, and only while the sequencer is off, because otherwise its shown place comes from
// playback and cannot be dragged.
int PanView::hitTest (juce::Point<int> pixel)
{
    if (processor.getParamValue (Sv7Params::seqEnable) == 0.0f && hitItem (pixel, getItemPosition (0), hitFactor))
        return 0;
    struct Entry
    {
        int s;
        float depth;
    };
    std::vector<Entry> order;
    for (int s = 0; s < numSlots(); ++s)
        order.push_back ({ s, worldToScreen (getItemPosition (slotParamIndex (s, 1))).depth });
    // Nearest first, the reverse of the order in drawList, so that of two overlapping waypoints
    // the press takes the one in front.
    std::stable_sort (order.begin(), order.end(), [] (const Entry& a, const Entry& b) { return a.depth < b.depth; });
    for (const Entry& e : order)
        if (slotEnabled (e.s) && hitItem (pixel, getItemPosition (slotParamIndex (e.s, 1)), hitFactor))
            return e.s + 1;
    return -1;
}

//==============================================================================
void PanView::startDrag (const juce::MouseEvent& e, int item)
{
    for (int i = 0; i < 3; ++i)
        processor.addGestureParam (base + i);
    processor.beginGestures();
    dragging = true;
    dragItem = item;
    // The press itself already moves the item: with a cleared grab it jumps to the pointer, with a
    // recorded one it stays where it is to within a pixel's rounding.
    dragTo (e.getPosition());
}

void PanView::dragTo (juce::Point<int> pointer)
{
    const float scale = pixelsPerUnit();
    // With 2 pixels per unit in a 400 by 400 view, pointer (290, 170) and grab (10, -10) give
    // horizontal (290 - 200 + 10) / 2 = 50 and vertical (200 - 170 + 10) / 2 = 20.
    const float horizontal = (float) (pointer.x - getWidth() / 2 + grab.x) / scale;
    const float vertical = (float) (getHeight() / 2 - pointer.y - grab.y) / scale;
    // Read back from the parameter, so the drag leaves the hidden coordinate as it is, including
    // any wheel movement made during the drag.
    const float orthogonal = getOrthogonalValue();
    World p { horizontal, vertical, orthogonal };
    if (view == side)
        p = { orthogonal, horizontal, vertical };
    else if (view == rear)
        p = { horizontal, orthogonal, vertical };
    processor.setParamValueNotifyingHost (base, p.x);
    processor.setParamValueNotifyingHost (base + 1, p.y);
    processor.setParamValueNotifyingHost (base + 2, p.z);
    repaint();
}

void PanView::mouseDown (const juce::MouseEvent& e)
{
    if (e.getNumberOfClicks() > 1)
    {
        logMouse ("mouseSecondClick");
        mouseSecondClick (e);
        return;
    }
    logMouse ("mouseDown");
    // A further press during a drag must not open the gestures a second time.
    if (dragging)
        return;
    const juce::Point<int> pixel = e.getPosition();
    if (slot < 0 && seqMode)
    {
        const int hit = hitTest (pixel);
        // In the sequencer's main view a press on empty space moves nothing; a new waypoint takes
        // a double click.
        if (hit < 0)
            return;
        editor.setSelectedSlot (hit - 1, true);
        // A hit of 0 is the source and becomes slot -1, which aims base at the source. This has to
        // come before startDrag, because once dragging is set the target would only be postponed.
        setEditTarget (hit - 1);
        startDrag (e, hit);
    }
    else if (slot < 0)
    {
        // Without the sequencer view a press anywhere takes the edited item; on empty space the
        // cleared offset brings it to the pointer.
        if (hitTest (pixel) < 0)
            grab = {};
        // The drag item uses hitTest's numbering: base 64 gives (64 - 56) / 4 + 1 = 3, which is
        // slot 2.
        startDrag (e, editsSlot ? (base - 56) / 4 + 1 : 0);
    }
    else
    {
        // The first press on a view whose slot is not selected only selects it, so that choosing a
        // slot does not also move its waypoint.
        if (editor.getSelectedSlot() != slot)
        {
            editor.setSelectedSlot (slot, true);
            return;
        }
        if (! slotEnabled (slot))
        {
            // A press in an empty slot enables it, and the drag that follows places the new
            // waypoint under the pointer.
            processor.setParamValueNotifyingHost (enable, 1.0f);
            grab = {};
        }
        else if (hitTest (pixel) != slot + 1)
            grab = {};
        startDrag (e, slot + 1);
    }
}

void PanView::mouseDoubleClick (const juce::MouseEvent&)
{
    // The second press of a double click already went to mouseSecondClick.
}

void PanView::mouseSecondClick (const juce::MouseEvent& e)
{
    if (! seqMode || slot >= 0 || dragging)
        return;
    // The lowest disabled slot is reused before the count grows. With three slots and slot 1
    // disabled, slot 1 is taken; with all three enabled the count becomes 4 and slot 3 is taken.
    // With eight slots all enabled, nothing happens.
    const int count = numSlots();
    int s = -1;
    for (int i = 0; i < count && s < 0; ++i)
        if (! slotEnabled (i))
            s = i;
    if (s < 0)
    {
        if (count >= 8)
            return;
        processor.setParamValueNotifyingHost (Sv7Params::numSlots, (float) (count + 1));
        editor.sendSettingChanged ("numSlots");
        s = count;
    }
    processor.setParamValueNotifyingHost (slotParamIndex (s, 0), 1.0f);
    editor.setSelectedSlot (s, true);
    setEditTarget (s);
    grab = {};
    // The drag starts within the second press, so the new waypoint can be pulled on until the
    // button is released.
    startDrag (e, s + 1);
}

void PanView::mouseDrag (const juce::MouseEvent& e)
{
    logMouse ("mouseDrag");
    if (dragging)
        dragTo (e.getPosition());
}

void PanView::mouseUp (const juce::MouseEvent&)
{
    logMouse ("mouseUp");
    endDrag();
    repaint();
}

void PanView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    logMouse ("mouseWheelMove");
    // A wheel delta of 1 stands for 50 pixels, converted to world units, so the step gets finer
    // with zoom: a delta of 0.2 moves 5 units at 2 pixels per unit and 1.25 at 8.
    const float delta = (wheel.isReversed ? -1.0f : 1.0f) * 50.0f * wheel.deltaY / pixelsPerUnit();
    // A drag already has its gestures open, so a wheel turn during one starts no edit of its own.
    ParamEditIFace* edit = dragging ? nullptr : processor.getParamEditIFace();
    if (edit != nullptr)
        edit->beginEdit (true);
    setOrthogonalValue (getOrthogonalValue() + delta);
    if (edit != nullptr)
        edit->endEdit();
    // The parameter write told no host and no poll has seen it yet: the views follow now.
    editor.parameterChanged (base + (view == side ? 0 : view == rear ? 1 : 2));
    repaint();
}

//==============================================================================
void PanView::setHover (int item)
{
    if (item == hover)
        return;
    hover = item;
    updateInfoText();
    repaint();
}

// The numbers shown are hover values, one above the slot index, so slot 0 reads as waypoint 1.
void PanView::updateInfoText()
{
    juce::String text;
    if (slot < 0)
    {
        if (hover < 0)
            text = seqMode ? "Double-click to create new sequencer waypoint, if there are free slots." : "";
        else if (hover == 0)
            text = "Click and drag to move the sound position. Mouse wheel moves along orthogonal axis.";
        else
            text = juce::String::formatted ("Click and drag to select and move sequencer waypoint %d", hover);
    }
    else if (hover == slot + 1)
        text = juce::String::formatted ("Click to move sequencer waypoint %d", hover);
    else if (hover < 0)
    {
        if (editor.getSelectedSlot() != slot)
            text = "Click to select slot.";
        else if (slotEnabled (slot))
            text = juce::String::formatted ("Click to move sequencer waypoint %d. Press Delete key to delete waypoint.",
                                            slot + 1);
        else
            text = "Click to add sequencer waypoint.";
    }
    else
        return;
    setInfoText (text);
}

void PanView::mouseMove (const juce::MouseEvent& e)
{
    const juce::Point<int> savedGrab = grab;
    const int item = hitTest (e.getPosition());
    // hitTest overwrites the offset on a hit. It is put back because pointing at an item must not
    // change what a drag uses.
    grab = savedGrab;
    // A tied view reacts only to its own waypoint, although hitTest also finds the others.
    if (slot >= 0 && item >= 0 && item != slot + 1)
        return;
    setHover (item);
    // setHover returns early when the item is the same, but the text also depends on the selection
    // and the slot's enable flag, which may have changed since.
    updateInfoText();
}

void PanView::mouseEnter (const juce::MouseEvent&)
{
    mouseInside = true;
    updateInfoText();
    if (slot >= 0)
        editor.sendSettingChanged ("slotMouseOver");
}

void PanView::mouseExit (const juce::MouseEvent&)
{
    mouseInside = false;
    setHover (-1);
    setInfoText ({});
    if (slot >= 0)
        editor.sendSettingChanged ("slotMouseOver");
}

void PanView::editorSettingChanged (juce::String key)
{
    if (key == "panZoom")
        setZoom (std::pow (2.0f, (float) juce::jlimit (0, 5, processor.getPanZoom())));
    else if (key == "viewTab")
        setView (slot < 0 ? processor.getViewTab() : processor.getSeqView());
    else if (key == "selectedSlot")
    {
        // Only the main view follows the selection. A tied view keeps its own target but still
        // repaints, because its icon and its text for an empty slot show whether it is selected.
        if (slot < 0)
            setEditTarget (editor.getSelectedSlot());
        repaint();
    }
    else if (key == "activePos")
    {
        if (seqMode)
            repaint();
    }
    else if (key == "numSlots")
    {
        if (slot < 0)
            repaint();
    }
}

//==============================================================================
void PanView::addIcon (std::vector<DrawItem>& list, const juce::Image& image, World p, float factor, float opacity)
{
    if (! image.isValid())
        return;
    const Screen s = worldToScreen (p);
    const float size = iconSize (iconBase, s.depth) * factor;
    list.push_back ({ s.x, s.y, size, size, image, opacity, s.depth });
}

void PanView::addListenerHead (std::vector<DrawItem>& list)
{
    const juce::Image image = editor.getStripImage (view == side   ? Sv7Layout::stripHeadSide
                                                    : view == rear ? Sv7Layout::stripHeadBack
                                                                   : Sv7Layout::stripHeadUp);
    if (! image.isValid())
        return;
    const float m = (float) std::min (getWidth(), getHeight());
    // An image 560 pixels wide spans 32 world units at zoom 1: with a shorter side of 400 it is
    // drawn 64 pixels wide. The zoom is left out, so the head keeps its size.
    const float k = 32.0f * m / (200.0f * 560.0f);
    list.push_back ({ (float) (getWidth() / 2), (float) (getHeight() / 2), (float) image.getWidth() * k,
                      (float) image.getHeight() * k, image, 0.7f, 0.0f });
}

void PanView::addVirtualSpeakers (std::vector<DrawItem>& list, World p, float width, float opacity)
{
    // Azimuth counts from the positive Y axis towards positive X, in degrees. The speakers keep
    // the position's distance and elevation and turn by the width to either side: position (0,
    // 100, 0) with width 30 puts them at about (-50, 86.6, 0) and (50, 86.6, 0).
    const float az = std::atan2 (p.x, p.y) * 180.0f / pi;
    const float el = std::atan2 (p.z, std::sqrt (p.x * p.x + p.y * p.y));
    const float r = std::sqrt (p.x * p.x + p.y * p.y + p.z * p.z);
    const float w = (float) getWidth();
    const float m = (float) std::min (getWidth(), getHeight());
    const int strips[] = { Sv7Layout::stripSpeakerLeft, Sv7Layout::stripSpeakerRight };
    const float azimuths[] = { az - width, az + width };
    for (int i = 0; i < 2; ++i)
    {
        const juce::Image image = editor.getStripImage (strips[i]);
        if (! image.isValid())
            continue;
        const float a = azimuths[i] * pi / 180.0f;
        const World q { r * std::cos (el) * std::sin (a), r * std::cos (el) * std::cos (a), r * std::sin (el) };
        const Screen s = worldToScreen (q);
        // The same perspective as iconSize, with 0.4 of the image's own size at depth 0.
        const float k = 0.4f * w * perspective / (w * perspective + s.depth * m / 200.0f);
        list.push_back (
            { s.x, s.y, (float) image.getWidth() * k, (float) image.getHeight() * k, image, opacity, s.depth });
    }
}

void PanView::addSource (juce::Graphics& g, std::vector<DrawItem>& list)
{
    const float width = processor.getParamValue (Sv7Params::width);
    // While the sequencer runs, the moving playback position is shown at half opacity in place of
    // the source parameters. It gets no hover image and no edge arrow.
    if (processor.getParamValue (Sv7Params::seqEnable) != 0.0f)
    {
        const auto a = editor.getActivePos();
        const World p { a.x, a.y, a.z };
        addIcon (list, editor.getStripImage (Sv7Layout::stripCursor), p, 1.0f, 0.5f);
        if (processor.getDrawVSpkr() && width >= 10.0f)
            addVirtualSpeakers (list, p, width, 1.0f);
        return;
    }
    const World p = getItemPosition (0);
    const Screen s = worldToScreen (p);
    if (! isInside (s))
    {
        // Number 0 makes drawEdgeArrow leave out the label. The speakers are left out too when the
        // source is outside.
        drawEdgeArrow (g, s, 0);
        return;
    }
    const bool lit = (dragging && dragItem == 0) || hover == 0;
    addIcon (list, editor.getStripImage (lit ? Sv7Layout::stripCursorOver : Sv7Layout::stripCursor), p, sourceFactor,
             1.0f);
    if (width >= 10.0f)
        addVirtualSpeakers (list, p, width, 1.0f);
}

void PanView::drawList (juce::Graphics& g, std::vector<DrawItem>& list)
{
    // Farthest first, so nearer icons cover those behind. The sort is stable, so at equal depth
    // the listener's head, added first, stays underneath.
    std::stable_sort (list.begin(), list.end(),
                      [] (const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
    for (const DrawItem& d : list)
    {
        g.setOpacity (d.opacity);
        g.drawImage (d.image, juce::Rectangle<float> (d.x - d.w * 0.5f, d.y - d.h * 0.5f, d.w, d.h),
                     juce::RectanglePlacement::stretchToFit);
    }
    // The opacity belongs to the shared graphics context and would otherwise carry over to later
    // drawing.
    g.setOpacity (1.0f);
}

void PanView::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (slot >= 0)
    {
        if (slotEnabled (slot) ? enabledFillOn : disabledFillOn)
            g.fillAll (slotEnabled (slot) ? enabledFill : disabledFill);
        if (highlighted)
            g.fillAll (highlightColour);
    }
    else if (enabledFillOn)
        g.fillAll (enabledFill);

    // Edge arrows and grid are drawn at once while icons wait in this list, so icons end up on
    // top.
    std::vector<DrawItem> list;
    if (slot < 0 && seqMode)
    {
        drawGrid (g);
        addListenerHead (list);
        const int selected = editor.getSelectedSlot();
        for (int s = 0; s < numSlots(); ++s)
        {
            if (! slotEnabled (s))
                continue;
            const World p = getItemPosition (slotParamIndex (s, 1));
            const Screen sc = worldToScreen (p);
            if (! isInside (sc))
            {
                drawEdgeArrow (g, sc, s + 1);
                continue;
            }
            addIcon (list, editor.getSlotImage (s, s == selected, s != selected && mouseInside && hover == s + 1), p,
                     waypointFactor, 1.0f);
        }
        addSource (g, list);
    }
    else if (slot < 0 && ! editsSlot)
    {
        drawGrid (g);
        addListenerHead (list);
        addSource (g, list);
    }
    else
    {
        // The slot comes from base rather than from the member slot, because this branch also
        // serves the main view while it edits a selected waypoint, when slot is negative.
        const int s = (base - 56) / 4;
        if (slot < 0)
        {
            drawGrid (g);
            addListenerHead (list);
        }
        if (slotEnabled (s))
        {
            const World p = getItemPosition (base);
            const Screen sc = worldToScreen (p);
            if (isInside (sc))
                addIcon (list, editor.getSlotImage (s, s == editor.getSelectedSlot(), false), p, waypointFactor, 1.0f);
            else
                drawEdgeArrow (g, sc, s + 1);
        }
        else
        {
            g.setColour (textColour);
            g.setFont (editor.getWidgetFont().withHeight (20.0f));
            g.drawText (s == editor.getSelectedSlot() ? "click to add" : "empty", 0, 0, w, h,
                        juce::Justification::centred, true);
        }
    }
    drawList (g, list);
}

//==============================================================================
void PanView::drawEdgeArrow (juce::Graphics& g, const Screen& s, int number)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float cx = w * 0.5f, cy = h * 0.5f;
    const float px = s.x, py = s.y;
    // The view's two diagonals divide the plane into four sectors, one for each border. In a 400
    // by 400 view an item at (600, 100) passes the first test only, so it belongs to the right
    // border and the point is (400, 200 - 100 * 200 / 400) = (400, 150).
    const bool belowFirst = py < px * h / w;
    const bool belowSecond = py < h - px * h / w;
    // The border point on the line from the centre to the item.
    const float dx = px - cx, dy = py - cy;
    juce::Point<float> border;
    if (belowFirst && belowSecond)
        border = { cx + (dy != 0.0f ? dx * (0.0f - cy) / dy : 0.0f), 0.0f };
    else if (belowFirst)
        border = { w, cy + (dx != 0.0f ? dy * (w - cx) / dx : 0.0f) };
    else if (belowSecond)
        border = { 0.0f, cy + (dx != 0.0f ? dy * (0.0f - cx) / dx : 0.0f) };
    else
        border = { cx + (dy != 0.0f ? dx * (h - cy) / dy : 0.0f), h };

    juce::Path arrow;
    // The arrow is drawn pointing up with its tip at the origin, so the rotation below turns it
    // about the tip.
    arrow.startNewSubPath (0.0f, 0.0f);
    arrow.lineTo (-6.0f, 12.0f);
    arrow.lineTo (-2.0f, 12.0f);
    arrow.lineTo (-2.0f, 20.0f);
    arrow.lineTo (2.0f, 20.0f);
    arrow.lineTo (2.0f, 12.0f);
    arrow.lineTo (6.0f, 12.0f);
    arrow.closeSubPath();
    // The angle is measured clockwise from straight up, as the rotation needs it: border point
    // (400, 150) around centre (200, 200) gives atan2 (200, 50), about 76 degrees.
    const float angle = std::atan2 (border.x - cx, -(border.y - cy));
    const float len = std::sqrt ((border.x - cx) * (border.x - cx) + (border.y - cy) * (border.y - cy));
    const juce::Point<float> inward =
        len > 0.0f ? juce::Point<float> ((cx - border.x) / len, (cy - border.y) / len) : juce::Point<float>();
    const juce::Point<float> tip = border + inward * 2.0f;
    g.setColour (grey);
    g.fillPath (arrow, juce::AffineTransform::rotation (angle).translated (tip.x, tip.y));
    if (number > 0)
    {
        // The tip sits 2 pixels inside the border and the arrow is 20 long, so a centre 30 pixels
        // in puts the number just behind the tail.
        const juce::Point<float> c = border + inward * 30.0f;
        g.setFont (16.0f);
        g.drawText (juce::String (number), juce::Rectangle<float> (c.x - 8.0f, c.y - 8.0f, 16.0f, 16.0f),
                    juce::Justification::centred, false);
    }
}

void PanView::drawGrid (juce::Graphics& g)
{
    // Colour and font changes made here end with the function and do not reach the drawing that
    // follows.
    juce::Graphics::ScopedSaveState save (g);
    const int w = getWidth(), h = getHeight();
    if (drawCross)
    {
        g.setColour (grey.withAlpha (0.25f));
        g.fillRect (w / 2, 0, 2, h);
        g.fillRect (0, h / 2, w, 2);
    }
    const bool metric = processor.getIsMetric();
    const bool polar = processor.getIsPolar();
    // Grid values are in the displayed unit while world coordinates are in feet, so metric values
    // are converted before scaling to pixels.
    const float factor = metric ? (float) PD_dist::feetPerMetre : 1.0f;
    const float scale = pixelsPerUnit();
    for (float t : gridValues)
    {
        const float R = t * factor * scale;
        const int r = juce::roundToInt (R);
        // Values that fall on a multiple of majorInterval get a line of double thickness. An
        // interval of 0 turns this off and keeps fmod from dividing by zero.
        const int thick = majorInterval > 0.0f && std::fmod (t * factor, majorInterval) < 1e-6f ? 2 : 1;
        if (drawRings)
        {
            g.setColour (grey.withAlpha (0.25f));
            if (polar)
            {
                // The ring is inset by twice its thickness on every side: R 50 with thickness 1
                // gives a circle 96 wide. The lower limit keeps tiny rings from getting a negative
                // size.
                const float side = std::max (0.0f, 2.0f * R - 4.0f * (float) thick);
                g.drawEllipse ((float) w * 0.5f - R + 2.0f * (float) thick, (float) h * 0.5f - R + 2.0f * (float) thick,
                               side, side, (float) thick);
            }
            else
            {
                g.fillRect (w / 2 + r, 0, thick, h);
                g.fillRect (w / 2 - r, 0, thick, h);
                g.fillRect (0, h / 2 + r, w, thick);
                g.fillRect (0, h / 2 - r, w, thick);
            }
        }
        if (drawLabels)
        {
            g.setColour (grey.withAlpha (0.75f));
            g.setFont (16.0f);
            const char* unit = metric ? "m" : "ft";
            // Whole values lose their decimals: 5 reads "5 ft" and 2.5 reads "2.5 ft".
            const juce::String text = std::floor (t) == t ? juce::String::formatted ("%.0f %s", (double) t, unit)
                                                          : juce::String::formatted ("%.1f %s", (double) t, unit);
            // The text is right-aligned in a box that ends 4 pixels before the ring or line, just
            // above the horizontal centre line.
            g.drawText (text, w / 2 + r - 84, h / 2 - 20, 80, 20, juce::Justification::bottomRight, false);
        }
    }
    if (drawAxes)
    {
        g.setColour (juce::Colour (0xFF58BA5B).withAlpha (0.5f));
        g.fillRect (8, h - 64, 2, 56);
        g.fillRect (8, h - 10, 56, 2);
        juce::Path heads;
        heads.addTriangle (9.0f, (float) h - 64.0f, 4.0f, (float) h - 64.0f, 9.0f, (float) h - 74.0f);
        heads.addTriangle (9.0f, (float) h - 64.0f, 9.0f, (float) h - 74.0f, 14.0f, (float) h - 64.0f);
        heads.addTriangle (64.0f, (float) h - 9.0f, 64.0f, (float) h - 14.0f, 74.0f, (float) h - 9.0f);
        heads.addTriangle (64.0f, (float) h - 9.0f, 74.0f, (float) h - 9.0f, 64.0f, (float) h - 4.0f);
        g.fillPath (heads);
        // These letters must match the axes that worldToScreen picks for each view: x and y from
        // above, y and z from the side, x and z from behind.
        const char* vertical = view == top ? "y" : "z";
        const char* horizontal = view == side ? "y" : "x";
        g.setFont (20.0f);
        g.drawText (vertical, 18, h - 88, 24, 24, juce::Justification::bottomLeft, false);
        g.drawText (horizontal, 64, h - 42, 24, 24, juce::Justification::bottomLeft, false);
    }
}
