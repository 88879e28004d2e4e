#pragma once
// The typefaces embedded in every module: Montserrat Medium for text and values, Bebas Neue
// for headings. Both are SIL Open Font License fonts (licences beside the font files).

#include <juce_graphics/juce_graphics.h>

juce::Typeface::Ptr kvMontserratMedium();
juce::Typeface::Ptr kvBebasNeue();

/** Fonts of the given height in the two typefaces. */
juce::Font kvTextFont (float height);
juce::Font kvHeadingFont (float height);
