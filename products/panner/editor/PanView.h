#pragma once
// The panner's 2-D position view: the scene from the top, the right side or the rear as a
// scaled plan (the parameter range -100..100 spans the shorter side at zoom 1) in which icon
// sizes follow a simple perspective. The source and the sequencer's waypoints are dragged (one
// host gesture of X, Y and Z per drag) and moved along the viewing axis by the wheel. The same
// class is the window's main view and each sequencer slot's small view. It keeps no position
// of its own: everything is read from the parameters at paint. Message thread.

#include "KvEditor.h"
#include "KvInfoBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Sv7Editor;
class Sv7Processor;

class PanView : public juce::Component, private juce::Timer, public KvEditor::Listener, public KvSettableInfoClient
{
public:
    enum View
    {
        top = 0,
        side = 1,
        rear = 2
    };

    struct World
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };
    struct Screen
    {
        float x = 0.0f, y = 0.0f, depth = 0.0f;
    };

    explicit PanView (Sv7Editor& editor);
    ~PanView() override;

    // Configuration by the owner.
    void setView (int index);
    int getView() const { return view; }
    void setZoom (float factor);
    float getZoom() const { return zoom; }
    void setSeqMode (bool flag);
    bool isSeqMode() const { return seqMode; }
    void setDrawFlags();
    void setGridValues (const juce::Array<float>& values);
    const juce::Array<float>& getGridValues() const { return gridValues; }
    void setMajorInterval (float value) { majorInterval = value; }
    void setIconBase (float size) { iconBase = size; }
    void setEnabledFill (juce::Colour c);
    void setDisabledFill (juce::Colour c);
    void setTextColour (juce::Colour c) { textColour = c; }
    void setHighlightColour (juce::Colour c) { highlightColour = c; }
    void setHighlighted (bool flag);
    bool isHighlighted() const { return highlighted; }

    bool setSlot (int s);
    void setEditTarget (int s);
    int getSlot() const { return slot; }
    int getEditBase() const { return base; }
    bool isParameterShown (int index);
    bool isMouseInside() const { return mouseInside; }
    void setHover (int item);
    int getHover() const { return hover; }
    bool isDragging() const { return dragging; }
    void endDrag();

    // Geometry (bounds width w, height h, m = min (w, h)).
    float pixelsPerUnit() const;
    Screen worldToScreen (World p) const;
    World screenToWorld (juce::Point<float> pixel, float orthogonal) const;
    float iconSize (float size, float depth) const;
    float orthogonalComponent (World v) const;
    float getOrthogonalValue();
    void setOrthogonalValue (float v);
    World getItemPosition (int index);
    static int slotParamIndex (int s, int field) { return 4 * s + field + 55; }
    /** The item at a pixel (-1 nothing, 0 the source, k the waypoint of slot k - 1); a hit
        stores the grab offset. */
    int hitTest (juce::Point<int> pixel);
    using juce::Component::hitTest;

    // Component
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void editorSettingChanged (juce::String key) override;

private:
    struct DrawItem
    {
        float x, y, w, h;
        juce::Image image;
        float opacity, depth;
    };

    void timerCallback() override {}
    bool hitItem (juce::Point<int> pixel, World p, float factor);
    void startDrag (const juce::MouseEvent& e, int item);
    void dragTo (juce::Point<int> pointer);
    void mouseSecondClick (const juce::MouseEvent& e);
    void updateInfoText();
    int numSlots();
    bool slotEnabled (int s);
    bool isInside (const Screen& s) const;

    void drawGrid (juce::Graphics& g);
    void drawEdgeArrow (juce::Graphics& g, const Screen& s, int number);
    void addListenerHead (std::vector<DrawItem>& list);
    void addIcon (std::vector<DrawItem>& list, const juce::Image& image, World p, float factor, float opacity);
    void addVirtualSpeakers (std::vector<DrawItem>& list, World p, float width, float opacity);
    void addSource (juce::Graphics& g, std::vector<DrawItem>& list);
    void drawList (juce::Graphics& g, std::vector<DrawItem>& list);

    Sv7Editor& editor;
    Sv7Processor& processor;
    float zoom = 1.0f;
    int view = top;
    int slot = -1;
    int base = 0;
    int enable = -1;
    bool editsSlot = false;
    juce::Array<float> gridValues;
    float majorInterval = 0.0f;
    bool seqMode = false;
    bool drawCross = false, drawRings = false, drawLabels = false, drawAxes = false;
    bool enabledFillOn = false, disabledFillOn = false, highlighted = false;
    juce::Colour enabledFill, disabledFill, textColour, highlightColour;
    float iconBase = 20.0f;
    float perspective = 1.5f;
    bool dragging = false;
    int dragItem = -1;
    bool targetPending = false; // an edit target that arrived during a drag
    int pendingTarget = -1;
    bool mouseInside = false;
    int hover = -1;
    juce::Point<int> grab;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanView)
};
