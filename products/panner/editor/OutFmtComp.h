#pragma once
// The output-format picture under the pan view: the listener's head from above with headphones,
// or with two loudspeakers in front at the output configuration's angle.

#include <juce_gui_basics/juce_gui_basics.h>

class Sv7Editor;

class OutFmtComp : public juce::Component
{
public:
    explicit OutFmtComp (Sv7Editor& editor);

    /** The plain value of "Output Config": 0 headphones, 1..4 loudspeakers at 10..40 degrees. */
    void setFormat (int f);
    int getFormat() const { return format; }
    /** The angle the loudspeakers are drawn at: 10 degrees is drawn as 12, so that the two
        speakers clear the head. */
    static int drawnAngle (int format);
    /** Where the picture puts the centres of the two loudspeakers (left, right). */
    std::pair<juce::Point<int>, juce::Point<int>> speakerCentres() const;
    juce::Point<int> headCentre() const { return { getWidth() / 2, getHeight() * 3 / 4 }; }

    void paint (juce::Graphics& g) override;

private:
    Sv7Editor& editor;
    int format = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutFmtComp)
};

/** An image drawn width pixels wide (aspect kept) with its centre at a point. */
void drawImageScaledCentred (juce::Graphics& g, const juce::Image& image, float width, juce::Point<int> centre);
