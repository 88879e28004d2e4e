#pragma once
// A heading label whose capitals sit centred in its box, however the typeface's line height
// compares with the box, and running on past its edges when longer. Panel labels set
// headings in a tall display face inside boxes shorter than the font's line, where a plain
// label would cut the letters off.

#include <juce_gui_basics/juce_gui_basics.h>

class KvCapsLabel : public juce::Label
{
public:
    KvCapsLabel (const juce::String& text = {});

    void paint (juce::Graphics& g) override;

    /** The height of a capital H in a font. */
    static float capHeightOf (const juce::Font& font);
    /** The baseline that centres capitals vertically in a box of the given height. */
    static float baselineFor (const juce::Font& font, float boxHeight);
};
