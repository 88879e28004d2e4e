#pragma once
// A heading label whose capitals sit centred in its text box, however the typeface's line
// height compares with the box. Panel labels set headings in a tall display face inside boxes
// shorter than the font's line, and some headings are wider than their box: the label's own
// bounds grow around the box to hold the whole text, so that nothing is cut off and every
// repaint of what lies beside it redraws the letters there too.

#include <juce_gui_basics/juce_gui_basics.h>

class KvCapsLabel : public juce::Label
{
public:
    KvCapsLabel (const juce::String& text = {});

    /** Places the label: the text is laid out in this box (justification and font as set),
        the bounds become the box grown to hold the text. Set the font and text first. */
    void setTextBox (juce::Rectangle<int> box);
    juce::Rectangle<int> getTextBox() const { return textBox; }

    void paint (juce::Graphics& g) override;

    /** The height of a capital H in a font. */
    static float capHeightOf (const juce::Font& font);
    /** The baseline that centres capitals vertically in a box of the given height. */
    static float baselineFor (const juce::Font& font, float boxHeight);

private:
    juce::Rectangle<int> textBox;
};
