/*
 * Draws the late reverb as a three-dimensional relief of level over frequency and time. The
 * constructor sets the camera and the frequency points, and resized() picks the view and its
 * screen mapping. Each paint() draws the grid, fetches fresh levels and decay times from the
 * effect, and has buildStrips() turn them into one polygon per pair of neighbouring frequencies.
 * The polygons are in decades, half-seconds and steps of 10 dB until drawResponse() scales them to
 * world units and projects them.
 */
#include "EdrComp.h"

#include "Hk7Editor.h"
#include "Hk7Processor.h"
#include "KvHKC.h"

#include <cmath>

namespace
{
const double lnThousand = std::log (1000.0);

/** World units: 30 a decade of frequency, 70 a second of time, 2 a dB of level. */
constexpr float worldPerDecade = 30.0f;
constexpr float worldPerHalfSecond = 35.0f;
constexpr float worldPer10dB = 20.0f;
// Three decades, five half-seconds and four steps of 10 dB: 20 Hz to 20 kHz, 0 to 2.5 s, and -30
// to +10 dB.
constexpr float maxX = 90.0f, maxY = 175.0f, maxZ = 80.0f;

struct ColourStop
{
    float position;
    int r, g, b;
};
// Positions must ascend from 0 to 1, as colourForPosition() searches them in order and divides by
// their differences.
const ColourStop colourStops[] = {
    { 0.0f, 0, 179, 49 },          { 0.11f, 0, 198, 49 },        { 0.22f, 0, 217, 49 },
    { 1.0f / 3.0f, 22, 236, 143 }, { 0.4433333f, 33, 255, 219 }, { 0.5533333f, 33, 232, 255 },
    { 2.0f / 3.0f, 33, 194, 255 }, { 0.7766667f, 33, 157, 255 }, { 0.8866667f, 33, 120, 255 },
    { 1.0f, 33, 83, 255 },
};
} // namespace

EdrComp::EdrComp (Hk7Editor& e) : editor (e), processor (e.getHkProcessor())
{
    gridColour = editor.getNamedColour ("axisGrid");
    labelColour = editor.getNamedColour ("axisFont");
    camera.setEye ({ 2050.0f, 2050.0f, 410.0f });
    camera.setFocal (20.0f);
    // Evenly spaced on a log scale from 20 Hz to 20 kHz. buildStrips() recomputes the same series,
    // so the two formulas must stay alike or the levels land at the wrong frequencies.
    for (int i = 0; i < numPoints; ++i)
        freqs[i] = 20.0f * (float) std::pow (1000.0, (double) i / (double) (numPoints - 1));
    setInfoText ("This shows the time-frequency response of the late reverb. The response at time 0 is the overall EQ "
                 "of the reverb, set using the EARLY DAMPING controls. The frequency-dependent decay times determine "
                 "the response slopes, set using the LATE DAMPING controls.");
    setInterceptsMouseClicks (true, false);
}

// Maps 20 Hz to 0 and 20 kHz to 1; 200 Hz gives 1/3. positionToFrequency() is the inverse.
float EdrComp::frequencyToPosition (float f)
{
    return (float) (std::log ((double) f / 20.0) / lnThousand);
}

float EdrComp::positionToFrequency (float p)
{
    return (float) (20.0 * std::exp (lnThousand * (double) p));
}

juce::Colour EdrComp::colourForPosition (float x)
{
    constexpr int n = (int) (sizeof (colourStops) / sizeof (colourStops[0]));
    // Written as a negation so that NaN also takes the first colour.
    if (! (x > colourStops[0].position))
        return juce::Colour ((juce::uint8) colourStops[0].r, (juce::uint8) colourStops[0].g,
                             (juce::uint8) colourStops[0].b);
    if (x >= colourStops[n - 1].position)
        return juce::Colour ((juce::uint8) colourStops[n - 1].r, (juce::uint8) colourStops[n - 1].g,
                             (juce::uint8) colourStops[n - 1].b);
    int k = 0;
    // Stopping at n - 2 keeps k + 1 a valid stop. For x = 0.5 the pair is the fifth and sixth
    // stops, u is about 0.515, and green goes from 255 to 243.
    while (k < n - 2 && x > colourStops[k + 1].position)
        ++k;
    const ColourStop& a = colourStops[k];
    const ColourStop& b = colourStops[k + 1];
    const float u = (x - a.position) / (b.position - a.position);
    auto mix = [u] (int from, int to)
    { return (juce::uint8) juce::roundToInt ((float) from + u * (float) (to - from)); };
    return juce::Colour (mix (a.r, b.r), mix (a.g, b.g), mix (a.b, b.b));
}

// Builds the polygons up to the first frequency whose level is at or below the -30 dB floor and
// returns their number, at most numPoints - 1, which out must have room for. A first point below
// the floor gives no strips at all, even if later ones rise above it.
int EdrComp::buildStrips (const float* levelsDb, const float* decays, EdrStrip* out)
{
    float p[numPoints], c[numPoints], e[numPoints], h[numPoints];
    bool above[numPoints], cut[numPoints];
    for (int i = 0; i < numPoints; ++i)
    {
        const float f = 20.0f * (float) std::pow (1000.0, (double) i / (double) (numPoints - 1));
        p[i] = 3.0f * frequencyToPosition (f);
        c[i] = (levelsDb[i] + 30.0f) / 10.0f;
        above[i] = c[i] > 0.0f;
        // When the line from (0 s, L) to (T, -60 dB) reaches the -30 dB floor, in half-seconds.
        e[i] = above[i] ? 2.0f * (levelsDb[i] + 30.0f) * decays[i] / (levelsDb[i] + 60.0f) : 0.0f;
        // Slopes running past 2.5 s are cut there, and h is the height left at the cut. With 0 dB
        // and a 10 s decay, c is 3 and e is 10, so h is 1.5, which is -15 dB. The divisor in e
        // exceeds 30 whenever the point is above the floor.
        cut[i] = above[i] && e[i] > 5.0f;
        h[i] = cut[i] ? (e[i] - 5.0f) * c[i] / e[i] : 0.0f;
    }
    if (! above[0])
        return 0;
    int count = 0;
    for (int i = 0; i < numPoints - 1 && above[i]; ++i)
    {
        EdrStrip& s = out[count++];
        // A strip gets three vertices where it meets the floor at time 0, otherwise four, or five
        // when only one of its sides is cut.
        s.count = 0;
        s.colourPosition =
            frequencyToPosition (20.0f * (float) std::pow (1000.0, (double) i / (double) (numPoints - 1)));
        auto add = [&s] (float t, float l, float pp) { s.v[s.count++] = { t, l, pp }; };
        add (0.0f, c[i], p[i]);
        if (cut[i])
            add (5.0f, h[i], p[i]);
        else
            add (e[i], 0.0f, p[i]);
        const int j = i + 1;
        if (! above[j])
        {
            // The time-0 edge meets the floor between the two frequencies; nothing above it.
            add (0.0f, 0.0f, p[i] - (p[j] - p[i]) * c[i] / (c[j] - c[i]));
            break;
        }
        // When just one side is cut, the floor edge crosses the 2.5 s limit between the two
        // frequencies and needs a corner there. With e going from 4 to 6 it lies halfway.
        if (cut[j] != cut[i])
            add (5.0f, 0.0f, p[i] + (p[j] - p[i]) * (5.0f - e[i]) / (e[j] - e[i]));
        if (cut[j])
            add (5.0f, h[j], p[j]);
        else
            add (e[j], 0.0f, p[j]);
        add (0.0f, c[j], p[j]);
    }
    return count;
}

// If the effect is not a KvHKC, the arrays keep their previous contents.
void EdrComp::updateResponse()
{
    if (auto* c = dynamic_cast<KvHKC*> (processor.getEffect()))
        c->getLateResponse (freqs, levels, decays, numPoints);
}

juce::Rectangle<int> EdrComp::frameFor (bool detailed)
{
    return detailed ? juce::Rectangle<int> { 11, 23, 337, 187 } : juce::Rectangle<int> { 5, 23, 565, 280 };
}

void EdrComp::requestRepaint()
{
    ++repaintRequests;
    repaint();
}

void EdrComp::resized()
{
    // paint() uses the flag stored here, so a change of view has to come with a resized() call to
    // show.
    detailed = processor.getDetailedView();
    const float w = (float) getWidth();
    kv3d::ScreenMapping m;
    // In the non-detailed view a width of 600 gives a scale of 330 and offsets of 240 and 227.
    m.scaleX = m.scaleY = w * (detailed ? 1.05f : 1.1f) / 2.0f;
    m.offsetX = w / 2.0f - (detailed ? 30.0f : 60.0f);
    // The vertical offset follows the width too: the relief keeps its shape at any size.
    m.offsetY = w / 2.0f - (detailed ? 32.0f : 73.0f);
    camera.setScreenMapping (m);
}

juce::Point<float> EdrComp::project (float x, float y, float z) const
{
    const auto p = camera.project ({ x, y, z });
    return { p.x, p.y };
}

// Draws either the inner lines or the edges. paint() asks for the edges second, so they lie over
// the inner lines.
void EdrComp::drawGrid (juce::Graphics& g, bool edges)
{
    g.setColour (edges ? edgeColour : gridColour);
    auto line = [&] (float x0, float y0, float z0, float x1, float y1, float z1) {
        g.drawLine ({ project (x0, y0, z0), project (x1, y1, z1) }, 1.5f);
    };
    // Each group's first and last line are its edges.
    auto wanted = [edges] (float v, float last) { return (v == 0.0f || v == last) == edges; };
    // The steps are whole numbers that divide the ranges exactly, so the equality test finds the
    // last line: 5 x 35 = 175. A fractional step could miss it.
    for (float y = 0.0f; y <= maxY; y += worldPerHalfSecond)
        if (wanted (y, maxY))
        {
            line (0, y, 0, 0, y, maxZ); // plane X = 0
            line (0, y, 0, maxX, y, 0); // plane Z = 0
        }
    for (float z = 0.0f; z <= maxZ; z += worldPer10dB)
        if (wanted (z, maxZ))
        {
            line (0, 0, z, 0, maxY, z); // plane X = 0
            line (0, 0, z, maxX, 0, z); // plane Y = 0
        }
    for (float x = 0.0f; x <= maxX; x += worldPerDecade)
        if (wanted (x, maxX))
        {
            line (x, 0, 0, x, 0, maxZ); // plane Y = 0
            line (x, 0, 0, x, maxY, 0); // plane Z = 0
        }
}

void EdrComp::drawAxisLabels (juce::Graphics& g)
{
    g.setFont (editor.getSmallFont());
    g.setColour (labelColour);
    static const char* const times[] = { "0 s", "0.5", "1.0", "1.5", "2.0", "2.5" };
    static const char* const levelTexts[] = { "-30", "-20", "-10", "0 dB", "10" };
    static const char* const freqTexts[] = { "20 Hz", "200", "2k", "20k" };
    // The label counts follow the axis ranges, one text for each grid line, so a changed range or
    // step needs new texts.
    for (int k = 0; k < 6; ++k)
    {
        const auto s = project (maxX, worldPerHalfSecond * (float) k, 0.0f);
        g.drawText (times[k], (int) (s.x - 16.0f), (int) (s.y + 6.0f), 32, 16, juce::Justification::centredLeft, true);
    }
    for (int k = 0; k < 5; ++k)
    {
        const auto s = project (maxX, 0.0f, worldPer10dB * (float) k);
        g.drawText (levelTexts[k], (int) (s.x - 32.0f), (int) (s.y - 8.0f), 32, 16, juce::Justification::centredLeft,
                    true);
    }
    for (int k = 0; k < 4; ++k)
    {
        const auto s = project (worldPerDecade * (float) k, 0.0f, maxZ);
        g.drawText (freqTexts[k], (int) (s.x - 16.0f), (int) (s.y - 20.0f), 32, 16, juce::Justification::centred, true);
    }
}

void EdrComp::drawResponse (juce::Graphics& g)
{
    const int n = buildStrips (levels, decays, strips);
    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    juce::Path path;
    // Strips are painted from low to high frequency. The camera looks from the high-frequency
    // side, so nearer strips cover those behind them.
    for (int i = 0; i < n; ++i)
    {
        const EdrStrip& s = strips[i];
        path.clear();
        for (int k = 0; k < s.count; ++k)
        {
            const auto pt = project (worldPerDecade * s.v[k].p, worldPerHalfSecond * s.v[k].t, worldPer10dB * s.v[k].l);
            if (k == 0)
                path.startNewSubPath (pt);
            else
                path.lineTo (pt);
        }
        path.closeSubPath();
        g.setColour (colourForPosition (s.colourPosition));
        if (! g.getClipBounds().isEmpty() && ! path.isEmpty())
            g.fillPath (path);
        // Stroking in the fill colour widens each strip slightly, so it overlaps its neighbour's
        // edge.
        g.strokePath (path, stroke);
    }
}

void EdrComp::paint (juce::Graphics& g)
{
    const auto frame = frameFor (detailed);
    g.setColour (gridColour);
    g.drawRect (frame, 1);
    g.setFont (editor.getTitleFont());
    g.setColour (juce::Colour (0xFFBFBFBF));
    g.drawText ("FREQUENCY RESPONSE", frame.getX(), 9, frame.getWidth(), 10, juce::Justification::centredLeft, true);
    drawGrid (g, false);
    drawGrid (g, true);
    drawAxisLabels (g);
    // Fetched on each paint, so the relief shows the parameters as they are now.
    updateResponse();
    // The relief is blended as a single layer: the grid shows through faintly, but hidden strips
    // do not show through those in front.
    g.beginTransparencyLayer (0.85f);
    drawResponse (g);
    g.endTransparencyLayer();
}
