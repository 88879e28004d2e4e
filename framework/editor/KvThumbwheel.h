#pragma once
// An endless wheel drawn from an image strip. It shows no value: a drag (or one mouse-wheel
// step) reports how far it has turned since the edit began, in value units (pixels / 100),
// and the owner applies that change to whatever parameters it edits. Fine control (Shift,
// Ctrl or the right button) scales the movement; changing it in the middle of a drag keeps
// the amount already turned and goes on from the pointer's place.

#include "KvImageStrip.h"
#include "KvInfoBar.h"

#include <vector>

class KvProcessor;

class KvThumbwheel : public juce::Component, public KvSettableInfoClient
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void thumbwheelValueChanged (KvThumbwheel* wheel) = 0;
        virtual void thumbwheelDragStarted (KvThumbwheel*) {}
        virtual void thumbwheelDragEnded (KvThumbwheel*) {}
        virtual void thumbwheelDoubleClicked (KvThumbwheel*) {}
    };

    explicit KvThumbwheel (KvProcessor* processor);

    void setStripImage (KvImageStrip* s);
    void setPixelsPerTurn (int pixels) { pixelsPerTurn = juce::jmax (1, pixels); }
    /** The fine factor; the divisor stays 100 pixels per value unit. */
    void setSensitivity (int, float fine) { fineFactor = fine; }
    void setRotationScale (float s) { rotationScale = s; }
    void setDirection (bool forward) { direction = forward; }
    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** The change since the edit began (normalised value units). */
    float getValue() const { return total + delta; }
    int getFrame() const { return frame; }
    bool isDragging() const { return dragging; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    static constexpr int divisor = 100;
    static constexpr float wheelFactor = 0.2f;

private:
    static bool isFine (const juce::ModifierKeys& m)
    {
        return m.isShiftDown() || m.isCtrlDown() || m.isRightButtonDown();
    }
    void startSegment();
    void setRotation (float px);
    template <typename Call>
    void notify (Call call);

    KvImageStrip* strip = nullptr;
    KvProcessor* processor;
    float fineFactor = 1.0f;
    float rotationScale = 1.0f;
    int pixelsPerTurn = 4;
    bool direction = true;
    bool dragging = false;
    int dragStartY = 0;
    float phase = 0.0f;
    float imageBase = 0.0f; // pixels the picture had turned before this drag segment
    float segmentPx = 0.0f;
    int frame = 0;
    bool lastFine = false;
    float delta = 0.0f;
    float total = 0.0f;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvThumbwheel)
};
