/*
 * Draws the listener's head with headphones, or with two loudspeakers placed symmetrically at the
 * angle that belongs to the format. The picture is drawn from strip images fetched from the editor
 * at each paint, so a format change needs nothing more than a repaint.
 */
#include "OutFmtComp.h"

#include "Sv7Editor.h"
#include "Sv7EditorLayout.h"

#include <cmath>

void drawImageScaledCentred (juce::Graphics& g, const juce::Image& image, float width, juce::Point<int> centre)
{
    if (! image.isValid() || g.getClipBounds().isEmpty())
        return;
    const float scale = width / (float) image.getWidth();
    const float w = (float) image.getWidth() * scale, h = (float) image.getHeight() * scale;
    g.drawImage (image, juce::Rectangle<float> ((float) centre.x - w * 0.5f, (float) centre.y - h * 0.5f, w, h),
                 juce::RectanglePlacement::stretchToFit);
}

OutFmtComp::OutFmtComp (Sv7Editor& e) : editor (e)
{
    // The picture takes no clicks, neither itself nor through children, so they reach whatever
    // lies behind it.
    setInterceptsMouseClicks (false, false);
}

void OutFmtComp::setFormat (int f)
{
    if (f == format)
        return;
    format = f;
    repaint();
}

int OutFmtComp::drawnAngle (int f)
{
    return f == 1 ? 12 : 10 * f;
}

std::pair<juce::Point<int>, juce::Point<int>> OutFmtComp::speakerCentres() const
{
    const int w = getWidth(), h = getHeight();
    const double a = juce::degreesToRadians ((double) drawnAngle (format));
    const double dx = std::sin (a) * h / 2.0, dy = std::cos (a) * h / 2.0;
    // The speakers lie half the height away from the head centre. In a 100 by 100 view, format 3
    // gives 30 degrees, dx 25 and dy 43.3, so they sit at x 25 and 75, y 31.
    const int y = (int) (3.0 * h / 4.0 - dy);
    return { { (int) (w / 2.0 - dx), y }, { (int) (w / 2.0 + dx), y } };
}

void OutFmtComp::paint (juce::Graphics& g)
{
    const auto head = headCentre();
    if (format <= 0)
    {
        drawImageScaledCentred (g, editor.getStripImage (Sv7Layout::stripHeadPhones), 47.0f, head);
        return;
    }
    drawImageScaledCentred (g, editor.getStripImage (Sv7Layout::stripHeadUp), 39.0f, head);
    const auto speakers = speakerCentres();
    const juce::Image speaker = editor.getStripImage (Sv7Layout::stripSpeaker);
    drawImageScaledCentred (g, speaker, 26.0f, speakers.first);
    drawImageScaledCentred (g, speaker, 26.0f, speakers.second);
}
