#pragma once
// A background picture drawn pixel for pixel: artwork is stored at twice the window's size, and
// stretching it on every paint is most of a full repaint's cost. This component keeps one copy
// resampled to the size its pixels have on the screen (the interface scale and the display's
// both counted), made at the first paint at that size, and draws it without a transform.

#include "KvImageStrip.h"

class KvCachedImageComponent : public KvBackgroundImageComponent
{
public:
    using KvBackgroundImageComponent::KvBackgroundImageComponent;

    /** The picture, stretched over the component's bounds. */
    void setPicture (const juce::Image& image);
    const juce::Image& getPicture() const { return picture; }
    /** The copy drawn by the last paint (for tests). */
    const juce::Image& getCachedCopy() const { return cached; }

    void paint (juce::Graphics& g) override;

private:
    juce::Image picture, cached;
};
