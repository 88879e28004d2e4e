#pragma once
// The panner's 3-D view: the room's wire frame, the listener's axes, the source with its guide
// lines and wall reflections and, in sequencer mode, the waypoints, seen through a camera the
// user turns by dragging. It edits nothing: positions and walls are read from the parameters
// at every paint. Message thread.

#include "Camera3D.h"
#include "KvEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Sv7Editor;
class Sv7Processor;

class RoomView : public juce::Component, public KvEditor::Listener
{
public:
    struct WallDistances
    {
        float left = 0.0f, right = 0.0f, front = 0.0f, back = 0.0f, top = 0.0f, bottom = 0.0f;
    };

    explicit RoomView (Sv7Editor& editor);
    ~RoomView() override;

    void setShowSeq (bool flag);
    bool getShowSeq() const { return showSeq; }
    bool isParameterShown (int index) const;

    WallDistances readWallDistances();
    float maxWallDistance();
    kv3d::Vec3 readPosition (int index);
    static int slotParamIndex (int slot, int field) { return 4 * slot + field + 55; }
    /** The mirror images of a source across the enabled walls (none with reflections off), in
        wall order left, right, front, back, top, bottom. */
    std::vector<kv3d::Vec3> reflectionImages (kv3d::Vec3 p);
    /** The three guide lines through p, their ends limited to the room. */
    std::vector<std::pair<kv3d::Vec3, kv3d::Vec3>> guideLines (kv3d::Vec3 p, const WallDistances& walls) const;

    const kv3d::Camera3D& getCamera() const { return camera; }
    bool isDragging() const { return dragging; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void editorSettingChanged (juce::String key) override;

private:
    kv3d::ScreenMapping currentMapping();
    void drawLine (juce::Graphics& g, kv3d::Vec3 a, kv3d::Vec3 b);
    void drawImageCentred (juce::Graphics& g, const juce::Image& image, kv3d::Vec3 p, float side, float opacity);

    Sv7Editor& editor;
    Sv7Processor& processor;
    kv3d::Camera3D camera;
    kv3d::Camera3DInverse inverse;
    bool showSeq = false;
    bool dragging = false;
    juce::Point<int> mouseDownPos;
    float referenceDistance = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomView)
};
