/*
 * Reads artwork from disk, cuts it into frames, and paints those frames, a window background and a
 * progress ring. A strip is decoded before its grid is set, because frame sizes come from the
 * decoded pixel size. To draw, a frame number becomes a clamped index, then a column and row, then
 * a source rectangle in the image. Single named images go through the same decoder but get no
 * grid.
 */
#include "KvImageStrip.h"

#include "KvEditor.h"
#include "KvLog.h"
#include "KvPlatform.h"
#include "KvProductIdentity.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
/** Decodes an image file read through the platform layer: JUCE's own file reading would open a
    named pipe in the artwork folder and wait for a writer. why gets the suffix for the log line. */
juce::Image decodeImageFile (const juce::File& file, std::string& why)
{
    const std::string path = file.getFullPathName().toStdString();
    std::string reason;
    FILE* f = kv::openRegularFile (path.c_str(), "rb", &reason);
    if (f == nullptr)
    {
        why = kv::refusalSuffix (path.c_str(), reason);
        return {};
    }
    juce::MemoryOutputStream bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), f)) > 0;)
        bytes.write (buffer, n);
    std::fclose (f);
    // A file that opens but cannot be decoded returns a null image with why still empty, so
    // callers test the image and not the text.
    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getDataSize());
}
} // namespace

bool KvImageStrip::loadImage (const juce::File& file)
{
    std::string why;
    image = decodeImageFile (file, why);
    if (image.isNull())
    {
        if (logGetLevel() > 0)
            logCritical ("KvComponents", "image load failed: %s%s", file.getFullPathName().toRawUTF8(), why.c_str());
        return false;
    }
    return true;
}

// Needs the image already loaded. With one column and zero rows, a 64 by 6400 image gives 1 * 6400
// / 64 = 100 rows, so 100 frames of 64 by 64. Two zeros mean the whole image is one frame.
void KvImageStrip::setGrid (int newColumns, int newRows)
{
    const int w = image.getWidth();
    const int h = image.getHeight();
    if (newColumns != 0)
    {
        if (newRows == 0)
            newRows = w > 0 ? newColumns * h / w : 1;
    }
    else if (newRows != 0)
    {
        newColumns = h > 0 ? newRows * w / h : 1;
    }
    else
    {
        newColumns = newRows = 1;
    }
    columns = newColumns;
    rows = newRows;
    // Integer division drops leftover pixels at the right and bottom edges. A derived count can
    // round down to 0, and the guard then gives size 0 instead of dividing by it; drawFrame skips
    // such frames.
    frameWidth = image.isValid() && columns > 0 ? w / columns : 0;
    frameHeight = image.isValid() && rows > 0 ? h / rows : 0;
    totalFrames = frameCount = columns * rows;
    firstFrame = 0;
}

bool KvImageStrip::load (const juce::File& file, int newColumns, int newRows, int newScale)
{
    if (loadImage (file))
    {
        setGrid (newColumns, newRows);
        scale = newScale;
        return true;
    }
    columns = rows = totalFrames = frameCount = 1;
    firstFrame = 0;
    return false;
}

// The argument counts from firstFrame, the result from the start of the image. With firstFrame 10
// and frameCount 5, frame 7 becomes 17 and is held at 14, the last frame of the range.
int KvImageStrip::frameIndex (int frame) const
{
    int i = frame + firstFrame;
    if (i < 0)
        i = 0;
    if (i >= firstFrame + frameCount)
        i = firstFrame + frameCount - 1;
    return i;
}

int KvImageStrip::frameX (int frame) const
{
    const int i = frameIndex (frame);
    // In a grid of 4 columns and 3 rows, index 5 is column 1, row 1 when frames run across rows,
    // and column 1, row 2 when they run down columns. frameY must use the same ordering.
    const int column = framesAcrossRows ? i % juce::jmax (1, columns) : i / juce::jmax (1, rows);
    return column * frameWidth;
}

int KvImageStrip::frameY (int frame) const
{
    const int i = frameIndex (frame);
    const int row = framesAcrossRows ? i / juce::jmax (1, columns) : i % juce::jmax (1, rows);
    return row * frameHeight;
}

juce::Rectangle<int> KvImageStrip::frameRect (int frame) const
{
    return { frameX (frame), frameY (frame), frameWidth, frameHeight };
}

void KvImageStrip::drawFrame (juce::Graphics& g, int frame, juce::Rectangle<int> d) const
{
    if (! image.isValid() || frameWidth <= 0 || frameHeight <= 0)
        return;
    g.drawImage (image, d.getX(), d.getY(), d.getWidth(), d.getHeight(), frameX (frame), frameY (frame), frameWidth,
                 frameHeight);
}

bool loadNamedImage (const char* productName, const juce::String& name, juce::Image& out)
{
    const juce::File file = getGuiFile (productName, name);
    std::string why;
    // Decoded into a local image so that out keeps its old content when loading fails.
    juce::Image image = decodeImageFile (file, why);
    if (image.isNull())
    {
        if (logGetLevel() > 1)
            logError ("KvEditor", "image load failed: %s%s", file.getFullPathName().toRawUTF8(), why.c_str());
        return false;
    }
    out = image;
    return true;
}

//==============================================================================
void KvImageStripComponent::paint (juce::Graphics& g)
{
    if (strip != nullptr)
        strip->drawFrame (g, frame, getLocalBounds());
}

KvBackgroundImageComponent::KvBackgroundImageComponent (KvEditor* e) : juce::ImageComponent (juce::String()), editor (e)
{
    setImagePlacement (juce::RectanglePlacement (juce::RectanglePlacement::centred));
}

void KvBackgroundImageComponent::mouseDown (const juce::MouseEvent& e)
{
    if (editor != nullptr)
        editor->backgroundClicked (e);
}

void KvBackgroundImageComponent::paint (juce::Graphics& g)
{
    const juce::Image& image = getImage();
    if (! image.isValid())
        return;
    // Handing the image over at every paint picks up one replaced through the base class since the
    // last paint.
    scaled.setImage (image);
    scaled.draw (g, getImagePlacement().appliedTo (image.getBounds().toFloat(), getLocalBounds().toFloat()).toNearestInt());
}

//==============================================================================
void KvProgressIndicator::setProgress (float p)
{
    p = juce::jlimit (0.0f, 1.0f, p);
    if (p == progress)
        return;
    progress = p;
    repaint();
}

void KvProgressIndicator::paint (juce::Graphics& g)
{
    const int t = style.lineThickness;
    const float w = (float) getWidth(), h = (float) getHeight();
    // A stroke lies half on each side of its path, so the radius is reduced by half the thickness
    // to keep the ring inside the component. At width 40 and thickness 4, rx is 18 and cx is 20,
    // so the outer edge lands at 40.
    const float rx = (w - (float) t) * 0.5f, ry = (h - (float) t) * 0.5f;
    const float cx = (float) (t / 2) + rx, cy = (float) (t / 2) + ry;
    const juce::PathStrokeType stroke ((float) t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // Angles run clockwise from the top, so progress 0.25 ends at three o'clock. A component no
    // wider than the line gets no arc.
    auto arc = [&] (float end) {
        juce::Path p;
        p.startNewSubPath ((float) (getWidth() / 2), (float) (t / 2));
        if (rx > 0.0f)
            p.addCentredArc (cx, cy, rx, ry, 0.0f, 0.0f, end);
        return p;
    };
    if (style.drawTrack)
    {
        g.setColour (style.trackColour);
        g.strokePath (arc (juce::MathConstants<float>::twoPi), stroke);
    }
    if (progress > 0.0f)
    {
        g.setColour (style.arcColour);
        g.strokePath (arc (progress * juce::MathConstants<float>::twoPi), stroke);
    }
}
