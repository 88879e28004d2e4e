/*
 * Turns the current reverb parameters into a picture of level against time, rebuilt at each paint.
 * computeGeometry reads the parameters and lays out the late region, the envelope, the echo spikes
 * and the dry spike in pixels; paint then fills and strokes that result. Times become x through
 * the horizontal scale that the surrounding panel supplies as an AxisHost, so setMaxTime has to
 * change that scale and the grid's own axis together. Levels use a fixed 60 dB span. A timer
 * watches the host tempo because synced times depend on it.
 */
#include "Hk7TimeComp.h"

#include "Hk7Editor.h"
#include "Hk7EditorLayout.h"
#include "Hk7Processor.h"
#include "HkFx.h"
#include "HkParamTable.h"
#include "KvHKC.h"
#include "KvParameter.h"

#include <algorithm>
#include <cmath>

using namespace HkParams;

namespace
{
constexpr juce::uint32 gridColour = 0xFF535558;
constexpr juce::uint32 labelColour = 0xFF898989;
// Size of both tap buffers. computeGeometry also caps the returned tap count at this value, so its
// loop stays inside them.
constexpr int maxTaps = 128;

struct TimeRange
{
    int ms;
    float ticks[6];
    const char* labels[6];
};
// Rows run from the shortest span to the longest in the same order as rangesMs, because zoom()
// applies an index found here to that table. The range is in milliseconds but the ticks are in
// seconds.
const TimeRange timeRanges[Hk7TimeComp::numRanges] = {
    { 250, { 0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f }, { "0 ms", "50", "100", "150", "200", "250" } },
    { 500, { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f }, { "0 ms", "100", "200", "300", "400", "500" } },
    { 1250, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f }, { "0 s", "0.25", "0.5", "0.75", "1.0", "1.25" } },
    { 2500, { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f }, { "0 s", "0.5", "1.0", "1.5", "2.0", "2.5" } },
    { 5000, { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f }, { "0 s", "1.0", "2.0", "3.0", "4.0", "5.0" } },
};

/** The row of a range: any value that is not a zoom step reads the 250 ms row. */
int rowOf (int ms)
{
    for (int i = 0; i < Hk7TimeComp::numRanges; ++i)
        if (timeRanges[i].ms == ms)
            return i;
    return 0;
}

AxisGridLayout makeLayout()
{
    KvPlotScale time;
    time.set (0.0f, 0.25f, false, 100, false);
    KvPlotScale level;
    // This 60 dB span has to agree with levelToY, which divides by a fixed 60 and does not read
    // the scale.
    level.set (-60.0f, 0.0f, false, 100, false);
    const AxisViewLayout first { 0,          KvTickScale (time, 6, timeRanges[0].ticks),
                                 2,          1,
                                 1,          12.0f,
                                 "%.0f",     timeRanges[0].labels,
                                 gridColour, labelColour,
                                 false,      false,
                                 false,      false,
                                 nullptr };
    const AxisViewLayout second { 3,          KvTickScale (level, 3, nullptr),
                                  2,          1,
                                  1,          12.0f,
                                  "%.0f",     nullptr,
                                  gridColour, labelColour,
                                  false,      false,
                                  false,      false,
                                  nullptr };
    return { first, second, gridColour, gridColour, 1, 1 };
}
} // namespace

const int Hk7TimeComp::rangesMs[numRanges] = { 250, 500, 1250, 2500, 5000 };

//==============================================================================
Hk7TimeResp::Hk7TimeResp (Hk7Editor& e, AxisHost& a) : editor (e), processor (e.getHkProcessor()), axes (a)
{
    tapTimes.resize (maxTaps);
    tapGains.resize (maxTaps);
    setInfoText ("This shows the time response of the reverb. The green shaded region depicts the late response, the "
                 "bright green spikes depict the early echoes, and the white spike depicts the dry signal. ");
    startTimer (100);
}

Hk7TimeResp::~Hk7TimeResp()
{
    // The Timer base is destroyed after this class's members, so the tick is stopped before they
    // go.
    stopTimer();
}

void Hk7TimeResp::checkTempo()
{
    auto* c = dynamic_cast<KvHKC*> (processor.getEffect());
    if (c == nullptr)
        return;
    // The graph runs at its default tempo until a host reports a usable one; so does the
    // drawing.
    const double t = c->getLastTempo();
    // The negated comparison rejects NaN along with zero and negative tempos; infinity needs the
    // second test. An unchanged tempo returns early, so an ordinary tick costs no repaint.
    if (! (t > 0.0) || ! std::isfinite (t) || t == tempo)
        return;
    tempo = t;
    requestRepaint();
}

void Hk7TimeResp::requestRepaint()
{
    // Counts requests, not paints: JUCE may merge several repaint() calls into one.
    ++repaintRequests;
    repaint();
}

// A gain of 0.5 gives about -6 dB. The floor avoids the minus infinity of log10 (0) and by itself
// lies below the 60 dB plot, so a muted part falls off the bottom.
float Hk7TimeResp::gainDb (float g)
{
    return g > 0.0f ? 20.0f * std::log10 (g) : -96.0f;
}

float Hk7TimeResp::effectiveTimeSec (int timeParam, int syncParam, int scaleParam) const
{
    const float t = processor.getParamValue (timeParam);
    const int sync = std::clamp ((int) processor.getParamValue (syncParam), 0, 5);
    // The graph's own time law, so that the drawing puts each part where the audio has it.
    const float ms = HkFx::getSyncedTimeMs (sync, t, processor.getParamValue (scaleParam), tempo);
    // Starting from ms itself means that a parameter which is not a KvParameter leaves the time
    // uncapped.
    float maxMs = ms;
    if (auto* p = dynamic_cast<KvParameter*> (processor.getHostParameter (timeParam)))
        maxMs = p->getMax();
    return std::min (maxMs, ms) / 1000.0f;
}

// In a plot 500 pixels wide that spans 0.25 s, 0.02 s lands at x = 40. An empty span maps
// everything to 0 instead of dividing by zero.
float Hk7TimeResp::timeToX (float seconds) const
{
    const float tmax = axes.getHorizontalScale().max;
    return tmax > 0.0f ? (float) getWidth() * seconds / tmax : 0.0f;
}

// 0 dB is the top edge and -60 dB the bottom: at a height of 150, -20 dB gives y = 50. Nothing is
// clamped, so levels above 0 dB come out negative and those under -60 dB exceed the height.
float Hk7TimeResp::levelToY (float dB) const
{
    return -(float) getHeight() * dB / 60.0f;
}

// Although const, this overwrites the mutable tap buffers on each call, so two calls must not
// overlap. The x and y values are local to this component, whose bounds are exactly the plot.
void Hk7TimeResp::computeGeometry (Hk7TimeGeometry& out) const
{
    const float H = (float) getHeight();
    out.envelopeOn = processor.getParamValue (envEnable) != 0.0f;
    out.wetDelaySec = effectiveTimeSec (wetDelay, wetDelaySync, wetDelayScale);
    out.decaySec = processor.getParamValue (lateDecay);
    const float late = processor.getParamValue (lateMix);
    const float wet = processor.getParamValue (wetMix);
    // Adding decibels multiplies the gains: a late mix of 0.5 and a wet mix of 0.5 give about -12
    // dB. The early part takes the complement of the late mix, and the dry part that of the wet
    // mix.
    out.lateDb = gainDb (late) + gainDb (wet);
    out.earlyDb = gainDb (1.0f - late) + gainDb (wet);
    out.dryDb = gainDb (1.0f - wet);
    out.xw = timeToX (out.wetDelaySec);
    out.rise = timeToX (0.02f);
    out.xd = timeToX (out.decaySec);

    // A 20 ms rise from 60 dB below the late level, then a straight 60 dB fall that ends at
    // the wet delay plus the decay time.
    const float floorY = levelToY (out.lateDb - 60.0f);
    out.region.clear();
    out.region.startNewSubPath (out.xw, floorY);
    out.region.lineTo (out.xw + out.rise, levelToY (out.lateDb));
    out.region.lineTo (out.xw + out.xd, floorY);
    out.region.lineTo (out.xw, floorY);

    out.envA = out.envH = out.envR = 0.0f;
    if (out.envelopeOn)
    {
        out.envA = timeToX (effectiveTimeSec (envAttack, envSync, envAttScale));
        out.envH = timeToX (effectiveTimeSec (envHold, envSync, envHoldScale));
        out.envR = timeToX (effectiveTimeSec (envRelease, envSync, envRelScale));
        const float bottom = levelToY (-60.0f);
        // The envelope starts at time 0, not at the wet delay, and its spans are laid end to end:
        // 10, 20 and 30 ms put the corners at 10, 30 and 60 ms. The outline stays open because
        // filling closes it along the bottom.
        out.region.startNewSubPath (0.0f, bottom);
        out.region.lineTo (out.envA, 1.0f);
        out.region.lineTo (out.envA + out.envH, 1.0f);
        out.region.lineTo (out.envA + out.envH + out.envR, bottom);
    }

    out.spikes.clear();
    if (auto* c = dynamic_cast<KvHKC*> (processor.getEffect()))
    {
        const int n = std::min (maxTaps, c->getReflectionTaps (tapTimes.data(), tapGains.data()));
        // Every reflection leaves the graph after the diffuser's delay too: drawn at the pattern
        // times alone, the spikes would stand that much early.
        const float pathDelay = c->getEarlyPathDelaySeconds();
        for (int i = 0; i < n; ++i)
        {
            // The tap's own gain is added to the early level in dB. A tip at or below the bottom
            // edge is dropped, as its spike would have no height inside the plot.
            const float y = levelToY (gainDb (tapGains[(size_t) i]) + out.earlyDb);
            if (y < H)
                out.spikes.push_back ({ timeToX (tapTimes[(size_t) i] + pathDelay) + out.xw, y });
        }
    }

    out.drySec = effectiveTimeSec (dryDelay, dryDelaySync, dryDelayScale);
    // 0.75 is half the 1.5 pixel stroke, so a dry spike at zero delay is not cut in half by the
    // left edge.
    out.dryTop = { std::max (0.75f, timeToX (out.drySec)), levelToY (out.dryDb) };
    out.dryVisible = out.dryTop.y < H;
}

void Hk7TimeResp::paint (juce::Graphics& g)
{
    computeGeometry (geometry);
    const auto& m = geometry;
    const float H = (float) getHeight();
    const juce::Colour late (lateColour), env (envelopeColour);
    // An alpha of 76 out of 255 is about 30 %. With the envelope on, one fill in its colour covers
    // both shapes, and only the envelope gets an outline.
    g.setColour ((m.envelopeOn ? env : late).withAlpha ((juce::uint8) 76));
    g.fillPath (m.region);
    if (! m.envelopeOn)
    {
        const float floorY = levelToY (m.lateDb - 60.0f);
        g.setColour (late);
        g.drawLine (m.xw, floorY, m.xw + m.rise, levelToY (m.lateDb), 1.5f);
        g.drawLine (m.xw + m.rise, levelToY (m.lateDb), m.xw + m.xd, floorY, 1.5f);
    }
    else
    {
        const float bottom = levelToY (-60.0f);
        g.setColour (env);
        g.drawLine (0.0f, bottom, m.envA, 1.0f, 1.5f);
        g.drawLine (m.envA, 1.0f, m.envA + m.envH, 1.0f, 1.5f);
        g.drawLine (m.envA + m.envH, 1.0f, m.envA + m.envH + m.envR, bottom, 1.5f);
    }
    g.setColour (late);
    for (const auto& s : m.spikes)
        g.drawLine (s.x, H, s.x, s.y, 1.5f);
    if (m.dryVisible)
    {
        g.setColour (juce::Colours::white);
        g.drawLine (m.dryTop.x, H, m.dryTop.x, m.dryTop.y, 1.5f);
    }
}

//==============================================================================
Hk7TimeComp::Hk7TimeComp (Hk7Editor& e)
    : editor (e),
      processor (e.getHkProcessor()),
      grid (makeLayout()),
      resp (e, *this)
{
    horizontal = grid.getFirstAxis().getScale();
    vertical = grid.getSecondAxis().getScale();
    // Screen y grows downwards, so the level axis is flipped to put the highest level at the top.
    vertical.flip = true;
    // The grid is added first so that the response is drawn over its lines.
    addAndMakeVisible (grid);
    addAndMakeVisible (resp);
    zoomIn.setStripImage (editor.getImageStrip (hkStripZoomPlus));
    zoomOut.setStripImage (editor.getImageStrip (hkStripZoomMinus));
    zoomIn.setInfoText ("Zoom in: a shorter time span.");
    zoomOut.setInfoText ("Zoom out: a longer time span.");
    for (auto* b : { &zoomIn, &zoomOut })
    {
        addAndMakeVisible (b);
        b->addListener (static_cast<juce::Button::Listener*> (this));
    }
    editor.addListener (this);
}

Hk7TimeComp::~Hk7TimeComp()
{
    // The editor was handed this pointer in the constructor and must not call it after
    // destruction.
    editor.removeListener (this);
}

void Hk7TimeComp::resized()
{
    const int w = getWidth(), h = getHeight();
    // Margins are 24 pixels left and top, 12 right and 27 below: a 400 x 200 panel gets a 364 x
    // 149 plot. The title and the zoom buttons sit in the top margin.
    plot = { 24, 24, w - 36, h - 51 };
    horizontal.pixels = plot.getWidth();
    vertical.pixels = plot.getHeight();
    grid.setBounds (getLocalBounds());
    grid.setPlotRect (plot);
    resp.setBounds (plot);
    zoomIn.setBounds (w - 27, 5, 16, 16);
    zoomOut.setBounds (w - 47, 5, 16, 16);
}

void Hk7TimeComp::paint (juce::Graphics& g)
{
    g.setFont (editor.getTitleFont());
    g.setColour (editor.getNamedColour ("plotTitleFont"));
    g.drawText ("TIME RESPONSE", plot.getX() - 1, plot.getY() - 14, plot.getWidth(), 10,
                juce::Justification::centredLeft, true);
}

// Only setMaxTime is called here. It changes the display without storing the range, so a changed
// setting is not written back from this callback.
void Hk7TimeComp::editorSettingChanged (juce::String key)
{
    if (key == "MaxTimeMsec")
        setMaxTime (processor.getMaxTimeMsec());
}

void Hk7TimeComp::buttonClicked (juce::Button* b)
{
    if (b == &zoomIn)
        zoom (true);
    else if (b == &zoomOut)
        zoom (false);
}

// timeToX reads the horizontal scale while the grid draws from its own axis, so both get the new
// span. A value of 300 gives a 300 ms axis with the 250 ms ticks and zoom index 0; the next step
// out then goes to 500.
void Hk7TimeComp::setMaxTime (int ms)
{
    maxTimeMs = ms;
    const int row = rowOf (ms);
    const float seconds = (float) ms / 1000.0f;
    horizontal.max = seconds;
    auto& axis = grid.getFirstAxis();
    axis.setValueRange (0.0f, seconds);
    axis.setTicks (timeRanges[row].ticks, timeRanges[row].labels, 6);
    grid.repaint();
    zoomIndex = row;
    resp.requestRepaint();
    repaint();
}

void Hk7TimeComp::zoom (bool in)
{
    // Lower indices are shorter spans, so zooming in steps down. At either end the clamp keeps the
    // index, and the same range is applied and stored again.
    const int index = std::clamp (zoomIndex + (in ? -1 : 1), 0, numRanges - 1);
    setMaxTime (rangesMs[index]);
    processor.setMaxTimeMsec (rangesMs[index]);
}
