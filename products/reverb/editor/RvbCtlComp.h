#pragma once
// The "CHARACTER" pad: a dot whose height is the late decay time and whose horizontal place is
// the average of the early-reflection size and the late size. Dragging it left and right moves
// both sizes by the same amount (a size at its end passes the rest on to the other), dragging
// it up and down sets the decay time; one host gesture covers the whole drag.

#include "KvImageStrip.h"
#include "KvInfoBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Hk7Editor;
class Hk7Processor;

class RvbCtlComp : public juce::Component, public KvSettableInfoClient
{
public:
    explicit RvbCtlComp (Hk7Editor& editor);

    static bool isControlParameter (int index) { return index == 2 || index == 9 || index == 10; }
    /** New normalised sizes (a, c) for a dot at b, from the sizes at the press: both move by
        the same amount, and what one cannot take beyond its end goes to the other. */
    static void transferSizes (float start2, float start10, float b, float& a, float& c);

    /** Dot position from the three parameters; repaints when it moved. */
    void updateFromParameters();
    void setSizePosition (float x, bool notify);
    void setTimePosition (float y, bool notify);
    void setPosition (float x, float y)
    {
        setSizePosition (x, true);
        setTimePosition (y, true);
    }
    float getSizePosition() const { return posX; }
    float getTimePosition() const { return posY; }
    juce::Rectangle<int> getControlRect() const { return control; }
    /** The dot's centre in component pixels. */
    juce::Point<int> dotCentre() const;
    bool isDragging() const { return dragging; }
    bool isHot() const { return hover || dragging; }
    int getRepaintRequests() const { return repaintRequests; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void requestRepaint();
    void dragTo (juce::Point<int> p);

    Hk7Editor& editor;
    Hk7Processor& processor;
    KvImageStrip* dot = nullptr;
    juce::Rectangle<int> control;
    float posX = 0.0f, posY = 0.0f;
    float start2 = 0.0f, start10 = 0.0f;
    bool dragging = false;
    bool hover = false;
    int repaintRequests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RvbCtlComp)
};
