#pragma once
// KvScaledStrip draws the frames of an image strip from a copy resampled once to the pixels they
// cover on screen, as KvScaledImage (KvImageStrip.h) does for whole images; the copy is made again
// only when the scale changes.

#include "KvImageStrip.h"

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
