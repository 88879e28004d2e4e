/*
 * Turns power spectra, or a finished dB curve, into one y position per pixel column and paints the
 * result. Each timer tick may fetch new data, map one channel to dB, pass it through the decay
 * hold and hand it to updatePlot, which compares it with the curve last shown to decide what to
 * repaint. Painting happens later and builds its outlines from the same y values, so code that
 * changes those values must also invalidate the outlines. The buffers are rebuilt together by
 * allocateBuffers, and new curves are ignored until it has succeeded.
 */
#include "SpectView.h"

#include "KvLog.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::int64 wallClock()
{
    return juce::Time::currentTimeMillis();
}
// One clock serves every view, so replacing it changes the time for all of them at once.
SpectView::Clock spectClock = wallClock;
} // namespace

void SpectView::setClock (Clock c)
{
    // Null brings back the wall clock, so the pointer can be called without a check.
    spectClock = c != nullptr ? c : wallClock;
}

//==============================================================================
void DecayHold::set (bool newOn, float newDbPerSec)
{
    // Only a switch from off to on restarts the hold. A new rate while it is on lets the held
    // curve go on falling from where it is.
    if (newOn && ! on)
        restart = true;
    on = newOn;
    dbPerSec = newDbPerSec;
}

void DecayHold::setSize (int n)
{
    // The zeros stand for 0 dB, the top of the default level range. Without the restart flag the
    // next curve would be held up there and sink slowly.
    values.assign ((size_t) juce::jmax (0, n), 0.0f);
    restart = true;
}

void DecayHold::setValues (const float* db)
{
    std::copy (db, db + values.size(), values.begin());
}

void DecayHold::apply (const float* db, int elapsedMs)
{
    // The first curve after a restart is taken as it is, since there is nothing valid to fall
    // from.
    if (! on || restart)
    {
        setValues (db);
        restart = false;
        return;
    }
    // At 20 dB per second, 50 ms allow a fall of 1 dB: a point held at -30 shows -31 when the new
    // value is -60, but jumps straight to -10 when that is the new value.
    const float fall = (float) elapsedMs * dbPerSec / 1000.0f;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = std::max (db[i], values[i] - fall);
}

//==============================================================================
SpectView::SpectView (const juce::String& name) : juce::Component (name), font (18.0f)
{
    levelScale.set (-96.0f, 0.0f, false, 0, true);
    freqScale.set (20.0f, 20000.0f, true, 0, false);
    // With no size or rate yet, this leaves the view uninitialised; resized and the setters call
    // it again.
    allocateBuffers();
    startTimer (50);
}

SpectView::~SpectView()
{
    // Ticks must end before the buffers they write to are freed.
    stopTimer();
    freeBuffers();
}

void SpectView::setStyle (const SpectViewStyle& s)
{
    style = s;
    invalidatePaths();
    font = juce::Font (juce::jlimit (0.1f, 10000.0f, s.fontHeight));
}

void SpectView::setSampleRate (float rate)
{
    // Setting the same rate again must not rebuild, because that would drop the curve on screen.
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    allocateBuffers();
}

void SpectView::setKey (SpectKey newKey)
{
    if (newKey.fftLen == key.fftLen && newKey.numChannels == key.numChannels)
        return;
    key = newKey;
    allocateBuffers();
}

void SpectView::setFreqRange (float fMin, float fMax)
{
    freqScale.min = fMin;
    freqScale.max = fMax;
    // The frequency each column stands for is worked out in allocateBuffers, so a new range needs
    // a rebuild and the curve stays hidden until new data comes.
    allocateBuffers();
}

void SpectView::setLevelRange (float minDb, float maxDb)
{
    // The range is read when updatePlot converts dB to pixels, so a curve already drawn keeps its
    // old scale until that runs again.
    levelScale.min = minDb;
    levelScale.max = maxDb;
}

void SpectView::setEnabled (bool on)
{
    enabled = on;
    // The label is drawn only while enabled too, hence the repaint of the whole view.
    if (! on)
    {
        curveShown = false;
        repaint();
    }
}

void SpectView::setSmoothing (float octaves, int mode)
{
    smoothOct = octaves;
    smoothMode = mode;
}

void SpectView::setDecay (bool on, float dbPerSec)
{
    decay.set (on, dbPerSec);
}

void SpectView::setIdleClearMsec (int ms)
{
    style.idleClearMs = ms;
    // Restarts the idle period, so a shorter limit does not count the silence that has already
    // passed.
    lastFetchMs = spectClock();
}

void SpectView::setLabel (const juce::String& text, juce::Rectangle<int> area)
{
    label = text;
    labelArea = area;
    repaint();
}

void SpectView::resized()
{
    freqScale.pixels = getWidth();
    levelScale.pixels = getHeight();
    allocateBuffers();
}

void SpectView::freeBuffers()
{
    spectrum.clear();
    spectrumPtrs.clear();
    dbBuf.clear();
    yBuf.clear();
    shownY.clear();
    // This points into dbBuf or the decay hold and would dangle once they are resized.
    shown = nullptr;
    strips.clear();
    pathsValid = false;
    points.freeTable();
    initialized = false;
}

void SpectView::allocateBuffers()
{
    freeBuffers();
    const int width = getWidth();
    // Without a width, a channel or a rate the view stays uninitialised with empty buffers, and
    // other methods test that flag before using them.
    if (width < 1 || key.numChannels <= 0 || sampleRate <= 0.0f || key.fftLen / 2 >= (1 << 30))
        return;
    // An fftLen of 2048 gives 1025 bins, as both the zero and the Nyquist bin count.
    const int numBins = getNumBins();
    spectrum.assign ((size_t) key.numChannels, std::vector<float> ((size_t) numBins, 0.0f));
    // The pointers hold because the channel vectors are not resized until freeBuffers clears both
    // lists.
    for (auto& s : spectrum)
        spectrumPtrs.push_back (s.data());
    dbBuf.assign ((size_t) width, 0.0f);
    yBuf.assign ((size_t) width, 0.0f);
    shownY.assign ((size_t) width, 0.0f);
    // Rounded up, so a partial strip at the right edge gets its own entry: 300 columns make 3
    // strips.
    strips.resize ((size_t) ((width + stripWidth - 1) / stripWidth));
    invalidatePaths();
    // Live spectra are drawn 10 log10 (fftLen) dB below the analyser's power values.
    points.init (sampleRate, freqScale.min, freqScale.max, width, key.fftLen, 1.0f / (float) key.fftLen);
    decay.setSize (width);
    curveShown = false;
    initialized = true;
}

void SpectView::addSpectrum (const float* power, int elapsedMs)
{
    if (! initialized)
        return;
    if (smoothOct > 0.0f)
        points.mapPowerToDb (dbBuf.data(), power, smoothMode, smoothOct);
    else
        points.mapSpectrum (dbBuf.data(), power);
    if (decay.isOn())
    {
        decay.apply (dbBuf.data(), elapsedMs);
        // The hold's values carry over from one call to the next, while dbBuf is overwritten by
        // each new spectrum.
        shown = decay.getValues();
    }
    else
    {
        shown = dbBuf.data();
    }
    updatePlot();
}

// Needs one dB value per pixel column, as many as the view is wide. The decay hold is bypassed.
void SpectView::setSpectrumDb (const float* db)
{
    if (! initialized)
        return;
    std::copy (db, db + dbBuf.size(), dbBuf.begin());
    shown = dbBuf.data();
    updatePlot();
}

void SpectView::toPixels (const float* db, float* y)
{
    const float h = (float) getHeight();
    for (size_t i = 0; i < yBuf.size(); ++i)
    {
        const float p = levelScale.valueToPosition (db[i]);
        // Pixel rows count from the top. At height 200, position 0.25 gives y 150 when flipped and
        // 50 otherwise.
        y[i] = levelScale.flip ? h * (1.0f - p) : h * p;
    }
    curveShown = true;
}

void SpectView::updatePlot()
{
    if (! initialized || shown == nullptr)
        return;
    // Must be read before toPixels, which sets the flag. If no curve was showing, shownY is stale
    // and must not be compared with.
    const bool wasShown = curveShown;
    toPixels (shown, yBuf.data());
    invalidatePaths();
    lastDirty.clear();
    // Half the line, a miter (up to three times the line beyond its end) and antialiasing.
    const float margin = 3.5f * juce::jmax (0.0f, style.lineThickness) + 1.0f;
    kvdirty::addChangedStrips (wasShown ? shownY.data() : nullptr, yBuf.data(), (int) yBuf.size(), (float) getHeight(),
                               margin, stripWidth, lastDirty);
    // Copied only after the comparison, or each curve would be compared with itself and nothing
    // would be found to have moved.
    std::copy (yBuf.begin(), yBuf.end(), shownY.begin());
    for (const auto& r : lastDirty)
        repaint (r);
}

void SpectView::clear()
{
    curveShown = false;
    invalidatePaths();
    // The next spectrum then appears at its own level instead of falling from the curve before the
    // gap.
    decay.restartHold();
    repaint (0, 0, getWidth(), getHeight());
}

bool SpectView::isOnScreen() const
{
    // As isShowing, whose question to the window system would otherwise come with every poll.
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    auto* peer = getPeer();
    if (peer == nullptr)
        return false;
    const juce::int64 now = spectClock();
    // The answer is kept for 500 ms. The last test covers a clock set back, which would otherwise
    // keep the old answer until the clock caught up.
    if (! minimisedKnown || now - minimisedAskedMs >= 500 || now < minimisedAskedMs)
    {
        minimised = peer->isMinimised();
        minimisedKnown = true;
        minimisedAskedMs = now;
    }
    return ! minimised;
}

int SpectView::getState() const
{
    // One bit per condition: 15 means the view is polling, 7 that only the fetcher is missing.
    return (fetcher != nullptr ? 8 : 0) + (initialized ? 4 : 0) + (enabled ? 2 : 0) + (isOnScreen() ? 1 : 0);
}

bool SpectView::updateState()
{
    const int state = getState();
    // Logging only changes keeps the regular ticks from filling the log. The initial -1 matches no
    // state, so the first call counts as a change.
    if (state == lastState)
        return false;
    lastState = state;
    if (logGetLevel() > 3)
        logDebug ("SpectView", "this %p fetcher %d isInitialized %d isEnabled %d isShowing %d", (void*) this,
                  (state >> 3) & 1, (state >> 2) & 1, (state >> 1) & 1, state & 1);
    return true;
}

void SpectView::timerCallback()
{
    updateState();
    if (fetcher == nullptr || ! initialized || ! enabled || ! isOnScreen())
        return;
    const bool got = fetcher->fetch (key, spectrumPtrs.data());
    if (got)
        ++fetchCount;
    const juce::int64 now = spectClock();
    // Measured from the last successful fetch, not the last tick: after two empty 50 ms ticks,
    // data on the third brings 150 ms of decay.
    const int elapsed = (int) (now - lastFetchMs);
    if (got)
    {
        lastFetchMs = now;
        // A channel beyond the key's count falls back to the last one: 5 of 2 channels reads index
        // 1.
        addSpectrum (spectrumPtrs[(size_t) juce::jlimit (0, key.numChannels - 1, channel)], elapsed);
    }
    else if (curveShown && elapsed > style.idleClearMs)
    {
        // Happens once per silence, because clear resets curveShown and later empty ticks then
        // skip this branch.
        clear();
        repaint();
    }
}

void SpectView::invalidatePaths()
{
    // Only marks the outlines stale. They are rebuilt when painted, so curves that arrive between
    // two paints cost no path work.
    pathsValid = false;
    for (auto& strip : strips)
        strip.valid = false;
}

void SpectView::makePaths()
{
    // Paths keep their storage when cleared: a new curve allocates nothing once they have grown.
    const int w = (int) yBuf.size();
    const float h = (float) getHeight();
    fillPath.clear();
    linePath.clear();
    lineStroke.clear();
    fillPath.startNewSubPath (0.0f, h);
    for (int i = 0; i < w; ++i)
        fillPath.lineTo ((float) i, yBuf[(size_t) i]);
    // Points sit at x 0 to w - 1, so the last level is carried one pixel further to close the fill
    // at the right edge.
    fillPath.lineTo ((float) w, yBuf[(size_t) w - 1]);
    fillPath.lineTo ((float) w, h);
    fillPath.closeSubPath();
    if (style.lineThickness > 0.0f && w > 1)
    {
        // The line stops at column w - 2, as does lb in makeStripPaths. The two must agree, or
        // both ways of painting would differ at the right edge.
        linePath.startNewSubPath (0.0f, yBuf[0]);
        for (int i = 1; i <= w - 2; ++i)
            linePath.lineTo ((float) i, yBuf[(size_t) i]);
        // Straight segments only: the outline does not depend on the paint's pixel scale.
        juce::PathStrokeType (style.lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (lineStroke, linePath);
    }
    pathsValid = true;
}

void SpectView::makeStripPaths (int k)
{
    // The part of the whole curve's outlines (makePaths) that reaches into the strip: the fill
    // closed down to the bottom and the line ended a little beyond the strip's edges, past the
    // fill's segments into it and the line's width and miters (at most three times its
    // thickness beyond a point). Clipped to the strip, they paint what the whole outlines paint.
    auto& strip = strips[(size_t) k];
    const int w = (int) yBuf.size();
    const float h = (float) getHeight();
    const int x0 = k * stripWidth, x1 = (k + 1) * stripWidth;
    strip.fill.clear();
    strip.stroke.clear();
    strip.valid = true;
    // With 300 columns, strip 1 spans x 128 to 256 and its fill takes columns 126 to 258.
    const int a = juce::jmax (0, x0 - 2), b = juce::jmin (w - 1, x1 + 2);
    if (a > b)
        return;
    strip.fill.startNewSubPath ((float) a, h);
    for (int i = a; i <= b; ++i)
        strip.fill.lineTo ((float) i, yBuf[(size_t) i]);
    // The last strip runs on to the right edge exactly as makePaths does.
    if (b == w - 1)
    {
        strip.fill.lineTo ((float) w, yBuf[(size_t) w - 1]);
        strip.fill.lineTo ((float) w, h);
    }
    else
    {
        strip.fill.lineTo ((float) b, h);
    }
    strip.fill.closeSubPath();

    // A thickness of 2 gives a reach of 8, so strip 1 takes its line from columns 120 to 264.
    const int reach = (int) std::ceil (3.0f * juce::jmax (0.0f, style.lineThickness)) + 2;
    const int la = juce::jmax (0, x0 - reach), lb = juce::jmin (w - 2, x1 + reach);
    if (style.lineThickness > 0.0f && lb > la)
    {
        // linePath is scratch space shared with makePaths; only the stroked outline is kept in the
        // strip.
        linePath.clear();
        linePath.startNewSubPath ((float) la, yBuf[(size_t) la]);
        for (int i = la + 1; i <= lb; ++i)
            linePath.lineTo ((float) i, yBuf[(size_t) i]);
        juce::PathStrokeType (style.lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (strip.stroke, linePath);
    }
}

void SpectView::paintPaths (juce::Graphics& g, const juce::Path& fill, const juce::Path& stroke)
{
    if (style.drawFill)
    {
        // The fill goes first so that the line lies on top. Opacity scales the colour's own alpha.
        g.setColour (juce::Colour (style.fillColour).withMultipliedAlpha (style.opacity));
        g.fillPath (fill);
    }
    if (style.lineThickness > 0.0f && ! stroke.isEmpty())
    {
        g.setColour (juce::Colour (style.lineColour).withMultipliedAlpha (style.opacity));
        // The path is already the outline of the stroked line, so it is filled, not stroked again.
        g.fillPath (stroke);
    }
}

void SpectView::paintCurves (juce::Graphics& g)
{
    if (! curveShown || yBuf.empty())
        return;
    // Thickness is built into the outlines, so a change discards them all. The initial -1 makes
    // the first paint take this branch.
    if (strokeThickness != style.lineThickness)
    {
        invalidatePaths();
        strokeThickness = style.lineThickness;
    }
    // Each strip's outlines are made when first asked for and kept until the next invalidation. A
    // false result means the whole curve is painted from makePaths instead.
    const bool byStrips =
        kvdirty::paintByStrips (g, (int) strips.size(), stripWidth,
                                [this, &g] (int k)
                                {
                                    if (! strips[(size_t) k].valid)
                                        makeStripPaths (k);
                                    paintPaths (g, strips[(size_t) k].fill, strips[(size_t) k].stroke);
                                });
    if (byStrips)
        return;
    if (! pathsValid)
        makePaths();
    paintPaths (g, fillPath, lineStroke);
}

void SpectView::paint (juce::Graphics& g)
{
    paintCurves (g);
    if (label.isNotEmpty() && enabled)
    {
        g.setFont (font);
        g.setColour (juce::Colour (style.textColour).withMultipliedAlpha (style.opacity));
        g.drawText (label, labelArea, juce::Justification::bottomRight, true);
    }
}
