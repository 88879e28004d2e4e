#include "KvThumbwheel.h"

#include <algorithm>
#include <cmath>

KvThumbwheel::KvThumbwheel (KvProcessor* p) : processor (p)
{
    juce::ignoreUnused (processor);
    setWantsKeyboardFocus (false);
}

void KvThumbwheel::setStripImage (KvImageStrip* s)
{
    strip = s;
    repaint();
}

void KvThumbwheel::addListener (Listener* l)
{
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void KvThumbwheel::removeListener (Listener* l)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

template <typename Call>
void KvThumbwheel::notify (Call call)
{
    // The last added hears first; a listener removing itself disturbs nobody else.
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
        if (i < (int) listeners.size())
            call (listeners[(size_t) i]);
}

void KvThumbwheel::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    delta = total = 0.0f;
    dragStartY = e.y;
    // A press with fine control held starts fine, without losing its first movement.
    lastFine = isFine (e.mods);
    startSegment();
    notify ([this] (Listener* l) { l->thumbwheelDragStarted (this); });
}

void KvThumbwheel::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const bool fine = isFine (e.mods);
    if (fine != lastFine)
    {
        // The amount turned so far stays; the new rate starts from here.
        total += delta;
        delta = 0.0f;
        dragStartY = e.y;
        startSegment();
    }
    lastFine = fine;
    const float px = (float) (dragStartY - e.y) * (fine ? fineFactor : 1.0f);
    delta = px / (float) divisor;
    setRotation (px);
    notify ([this] (Listener* l) { l->thumbwheelValueChanged (this); });
}

void KvThumbwheel::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    notify ([this] (Listener* l) { l->thumbwheelDragEnded (this); });
}

void KvThumbwheel::mouseDoubleClick (const juce::MouseEvent&)
{
    notify ([this] (Listener* l) { l->thumbwheelDoubleClicked (this); });
}

void KvThumbwheel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // One step is a whole edit of its own, measured from the values at that step.
    notify ([this] (Listener* l) { l->thumbwheelDragStarted (this); });
    total = 0.0f;
    startSegment();
    const float dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    delta = (isFine (e.mods) ? fineFactor : 1.0f) * dy * wheelFactor;
    setRotation ((float) divisor * delta);
    notify ([this] (Listener* l) { l->thumbwheelValueChanged (this); });
    notify ([this] (Listener* l) { l->thumbwheelDragEnded (this); });
}

void KvThumbwheel::startSegment()
{
    // The picture goes on turning from where it stands, so neither a new press nor a change of
    // fine control makes it jump.
    imageBase += segmentPx;
    segmentPx = 0.0f;
}

void KvThumbwheel::setRotation (float px)
{
    segmentPx = direction ? px : -px;
    const float x = imageBase + segmentPx;
    phase = std::fmod (x * rotationScale / (float) pixelsPerTurn, 1.0f);
    const int n = strip != nullptr ? juce::jmax (1, strip->frameCount) : 1;
    int f = (int) std::lround ((float) n * phase) % n;
    if (f < 0)
        f += n;
    if (f != frame)
    {
        frame = f;
        repaint();
    }
}

void KvThumbwheel::paint (juce::Graphics& g)
{
    if (strip != nullptr)
        strip->drawFrame (g, frame, { 0, 0, strip->getWidth(), strip->getHeight() });
}
