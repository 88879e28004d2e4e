#pragma once
// The dither section of the limiter window (398 x 528, shown with ViewDither): the Dither
// Enable and Mute Dither buttons, the Bits and Noise Shape lists, and a plot of the selected
// noise shape's response over frequency, drawn from the same tables the dither runs.

#include "KvComboBox.h"
#include "KvInfoBar.h"
#include "KvPlotScale.h"
#include "KvWidgets.h"

#include <memory>
#include <vector>

class LmEditor;
class LmProcessor;

/** The noise shape's response curve over the plot area of its grid. */
class DitherPlot : public juce::Component
{
public:
    DitherPlot (LmEditor& editor, AxisGridView& grid);

    /** The curve's points (pixel x, y in this component) and the frequency and level of each:
        one point per pixel column of the plot but the last, from 0 Hz. */
    struct Curve
    {
        std::vector<juce::Point<float>> points;
        std::vector<float> frequencies, levels;
        int shape = 0;
        double rate = 44100.0;
    };
    Curve computeCurve() const;

    void paint (juce::Graphics& g) override;

private:
    LmEditor& editor;
    AxisGridView& grid;
};

class DitherView : public juce::Component, public KvSettableInfoClient
{
public:
    explicit DitherView (LmEditor& editor);

    void resized() override;
    AxisGridView& getGrid() { return grid; }
    DitherPlot& getPlot() { return plot; }

    static const juce::Rectangle<int> plotArea;

private:
    AxisGridView grid;
    DitherPlot plot;
};

class DitherComp : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    enum Button
    {
        enableButton,
        muteButton,
        numButtons
    };
    enum Box
    {
        bitsBox,
        shapeBox,
        numBoxes
    };

    explicit DitherComp (LmEditor& editor);
    ~DitherComp() override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void updateControl (int index);
    void updateValueColour();

    KvImageButton& getButton (int i) { return *buttons[i]; }
    KvImageComboBox& getBox (int i) { return *boxes[i]; }
    DitherView& getView() { return *view; }

private:
    LmEditor& editor;
    LmProcessor& processor;
    juce::OwnedArray<KvImageButton> buttons;
    juce::OwnedArray<KvImageComboBox> boxes;
    std::unique_ptr<DitherView> view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DitherComp)
};
