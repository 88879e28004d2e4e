#pragma once
// Editor artwork: PNG image strips cut into equal frames (the positions of a knob, the states
// of a button) and the small display components that draw from them. Strips are loaded once
// per editor opening from the product's table of file names; widgets address them by their
// row number in that table.

#include <juce_gui_basics/juce_gui_basics.h>

class KvEditor;

struct KvImageStrip
{
    int frameWidth = 0;
    int frameHeight = 0;
    int scale = 1; // artwork scale: on-screen frame size = pixel size / scale
    int columns = 1;
    int rows = 1;
    int totalFrames = 1;
    int firstFrame = 0;
    int frameCount = 1;
    bool framesAcrossRows = false; // false: frames run down the first column, then the second
    juce::Image image;

    /** Decodes the file (no cache); logs the full path at level Critical when it fails. */
    bool loadImage (const juce::File& file);
    /** A zero count is derived from the image's aspect ratio (square frames). */
    void setGrid (int columns, int rows);
    /** loadImage, then the grid and scale; a failed load leaves one frame. */
    bool load (const juce::File& file, int columns, int rows, int scale);

    int frameIndex (int frame) const;
    int frameX (int frame) const;
    int frameY (int frame) const;
    juce::Rectangle<int> frameRect (int frame) const;
    /** On-screen size of one frame. */
    int getWidth() const { return frameWidth / juce::jmax (1, scale); }
    int getHeight() const { return frameHeight / juce::jmax (1, scale); }
    bool isValid() const { return image.isValid(); }

    /** Draws a frame stretched over the destination (nothing without an image). */
    void drawFrame (juce::Graphics& g, int frame, juce::Rectangle<int> destination) const;
};

/** One row of a product's image table. */
struct KvImageTableRow
{
    const char* fileName;
    int columns;
    int rows;
    int scale;
};

/** Decodes a named image of the product's artwork; logs "image load failed" when missing. */
bool loadNamedImage (const char* productName, const juce::String& name, juce::Image& out);

/** One frame of a strip stretched over the component; the owner sets both members. */
class KvImageStripComponent : public juce::Component
{
public:
    KvImageStrip* strip = nullptr;
    int frame = 0;

    void paint (juce::Graphics& g) override;
};

/** Artwork is drawn at artwork scale 2; painted at another scale every pixel would be
    resampled at every paint, which costs more than all the rest of a window. KvScaledImage keeps
    the image resampled once (high quality) to the pixels its destination covers on screen and
    copies only the part inside the clip, pixel for pixel; the copy is made again only when the
    size or the scale changes. */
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

/** The window's background image, drawn through a KvScaledImage; a press on it goes to the
    editor's backgroundClicked. */
class KvBackgroundImageComponent : public juce::ImageComponent
{
public:
    explicit KvBackgroundImageComponent (KvEditor* editor);
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The copy the last paint drew (for tests; empty while the image is shown at its own size). */
    const juce::Image& getScaledImage() const { return scaled.getCache(); }

private:
    KvEditor* editor;
    KvScaledImage scaled;
};

/** A circular progress ring. */
class KvProgressIndicator : public juce::Component
{
public:
    struct Style
    {
        int lineThickness = 4;
        bool drawTrack = true;
        juce::Colour arcColour { 0xFF58BA5B };
        juce::Colour trackColour { 0xFF13171B };
    };

    KvProgressIndicator() = default;
    explicit KvProgressIndicator (const Style& s) : style (s) {}

    /** Clamped to 0..1; repaints only on a change. */
    void setProgress (float p);
    float getProgress() const { return progress; }
    void paint (juce::Graphics& g) override;

    Style style;

private:
    float progress = 0.0f;
};
