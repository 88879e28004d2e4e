#pragma once
// The framework's two look-and-feels. KvLookAndFeelv7 is owned by a product editor and draws
// image knobs and image combo boxes from their strips; KvPropCompLookAndFeel lays out property
// rows (label two thirds, editor one third), above all in the preferences dialog. Everything
// else is JUCE's V4 look with its default colours.

#include <juce_gui_basics/juce_gui_basics.h>

class KvLookAndFeelv7 : public juce::LookAndFeel_V4
{
public:
    /** The fill of a toggle button that is on. */
    static constexpr juce::uint32 toggleOnColour = 0xFF1987AC;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;

    /** The fill drawButtonBackground uses (exposed for tests). */
    static juce::Colour buttonFill (juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down);
    /** Whether drawTextEditorOutline draws an outline for this editor. */
    static bool wantsOutline (juce::TextEditor&);
};

class KvPropCompLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;
};
