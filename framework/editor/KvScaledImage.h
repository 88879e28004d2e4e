#pragma once
// Artwork is drawn at artwork scale 2; painted at another scale every pixel would be resampled
// at every paint, which costs more than all the rest of a window. KvScaledImage keeps the image
// resampled once (high quality) to the pixels its destination covers on screen and copies only
// the part inside the clip, pixel for pixel; KvScaledStrip does the same for the frames of an
// image strip. The copies are made again only when the size or the scale changes.

#include "KvImageStrip.h"

class KvScaledImage
{
public:
    void setImage (const juce::Image& source);
    const juce::Image& getImage() const { return source; }
    /** Draws the whole image over the destination (nothing without an image). */
    void draw (juce::Graphics& g, juce::Rectangle<int> destination);
    /** The copy painted last (for tests). */
    const juce::Image& getCache() const { return cache; }

    /** Copies the part of an image inside the clip; the image covers destination at the
        context's physical pixel scale (its size is destination times that scale). */
    static void blit (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> destination);

private:
    juce::Image source, cache;
};

/** The frames of an image strip at the pixels they cover on screen. */
class KvScaledStrip
{
public:
    explicit KvScaledStrip (KvImageStrip* s = nullptr) : strip (s) {}
    void setStrip (KvImageStrip* s);
    KvImageStrip* getStrip() const { return strip; }
    /** Draws a frame at its on-screen size with its top-left corner at (x, y). */
    void drawFrame (juce::Graphics& g, int frame, int x, int y);

private:
    KvImageStrip* strip = nullptr;
    juce::Image cache;
    float cacheScale = 0.0f;
};

/** The window's background image drawn through a KvScaledImage; a press on it goes to the
    editor's backgroundClicked. */
class KvScaledBackgroundComponent : public KvBackgroundImageComponent
{
public:
    using KvBackgroundImageComponent::KvBackgroundImageComponent;
    void paint (juce::Graphics& g) override;

    const KvScaledImage& getScaled() const { return scaled; }

private:
    KvScaledImage scaled;
};
