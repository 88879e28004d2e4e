/*
 * Keeps a copy of the picture resampled to the component's size in device pixels and draws that,
 * so resampling is repeated only after the picture, the size or the scale has changed.
 */
#include "KvCachedImageComponent.h"

#include <cmath>

void KvCachedImageComponent::setPicture (const juce::Image& image)
{
    picture = image;
    cached = {};
    setImage (image);
    repaint();
}

void KvCachedImageComponent::paint (juce::Graphics& g)
{
    if (! picture.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt ((float) getWidth() * s), h = juce::roundToInt ((float) getHeight() * s);
    // Sizes that round to nothing or exceed 16384 pixels are stretched directly, without making a
    // copy.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
    {
        g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }
    if (cached.getWidth() != w || cached.getHeight() != h)
        cached = (picture.getWidth() == w && picture.getHeight() == h)
                     ? picture
                     : picture.rescaled (w, h, juce::Graphics::highResamplingQuality);
    // Undo the scale: the copy's pixels are the screen's.
    juce::Graphics::ScopedSaveState save (g);
    // A width of 400 at scale 1.5 gives a 600 pixel copy; shrinking by 400/600 cancels the
    // context's 1.5.
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) w, (float) getHeight() / (float) h));
    g.drawImageAt (cached, 0, 0);
}
