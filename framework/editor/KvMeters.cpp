#include "KvMeters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
double highResSeconds()
{
    const auto ticksPerSecond = juce::Time::getHighResolutionTicksPerSecond();
    return ticksPerSecond < 1 ? 0.0 : (double) juce::Time::getHighResolutionTicks() / (double) ticksPerSecond;
}
KvMeterClock meterClock = highResSeconds;

const float multiRows[] = { 0.0f, -96.0f, 1.0f / 7, -48.0f, 2.0f / 7, -24.0f, 3.0f / 7, -12.0f,
                            4.0f / 7, -6.0f, 5.0f / 7, -3.0f, 6.0f / 7, 0.0f, 1.0f, 3.0f };
const float k12Rows[] = { 0.0f, -96.0f, 2.0f / 13, -48.0f, 4.0f / 13, -24.0f, 1.0f, 12.0f };
const float k14Rows[] = { 0.0f, -96.0f, 4.0f / 27, -48.0f, 8.0f / 27, -24.0f, 1.0f, 14.0f };
const float k20Rows[] = { 0.0f, -96.0f, 2.0f / 15, -48.0f, 4.0f / 15, -24.0f, 1.0f, 20.0f };
const float centredRows[] = { 0.0f, -24.0f, 1.0f, 24.0f };

float lookup (const float* rows, int count, float x, int xi, int yi)
{
    if (rows == nullptr || count < 1)
        return x;
    auto X = [&] (int i) { return rows[2 * i + xi]; };
    auto Y = [&] (int i) { return rows[2 * i + yi]; };
    if (x <= X (0))
        return Y (0);
    if (x >= X (count - 1))
        return Y (count - 1);
    int lo = 0, hi = count - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (x >= X (mid))
            lo = mid;
        else
            hi = mid;
    }
    return Y (lo) + (Y (hi) - Y (lo)) / (X (hi) - X (lo)) * (x - X (lo));
}
} // namespace

const KvMeterScaleSpec kvDefaultMultiMeterSpec { false, false, multiRows, 8, true, 1, 3 };
const KvMeterScaleSpec kvCenteredMeterSpec { false, false, centredRows, 2, true, 1, 2 };

double nowSeconds()
{
    return meterClock();
}

void kvSetMeterClock (KvMeterClock clock)
{
    meterClock = clock != nullptr ? clock : highResSeconds;
}

float PwlTable::lookupOrIdentity (float x) const
{
    return lookup (rows, count, x, 0, 1);
}

float PwlTable::lookupInverse (float y) const
{
    return lookup (rows, count, y, 1, 0);
}

//==============================================================================
void KvMeterVal::setValue (float v, bool valid)
{
    if (valid)
        store (v);
}

void KvMeterVal::reset()
{
    changed = value != resetValue;
    value = resetValue;
}

float KvValidMeterVal::getValue()
{
    checkTimeout();
    return value;
}

void KvValidMeterVal::setValue (float v, bool valid)
{
    if (! valid)
    {
        checkTimeout();
        return;
    }
    store (v);
    holding = true;
    lastValidTime = nowSeconds();
}

void KvValidMeterVal::checkTimeout()
{
    if (holding && nowSeconds() - lastValidTime > (double) holdMs / 1000.0)
    {
        store (resetValue);
        holding = false;
        lastValidTime = 0.0;
    }
}

void KvValidMeterVal::reset()
{
    KvMeterVal::reset();
    holding = false;
    lastValidTime = 0.0;
}

float KvPeakIndMeterVal::getValue()
{
    update();
    return value;
}

void KvPeakIndMeterVal::setValue (float v, bool valid)
{
    if (valid && (lowerIsPeak ? v <= value : v >= value))
    {
        store (v);
        state = 1;
        stateTime = nowSeconds();
    }
    update();
}

void KvPeakIndMeterVal::update()
{
    const double now = nowSeconds();
    if (state == 1 && (now - stateTime) * 1000.0 > (double) holdMs)
    {
        if (! decayAfterHold)
        {
            reset();
            return;
        }
        heldValue = value;
        stateTime = now;
        state = 2;
    }
    if (state == 2)
    {
        const float e = heldValue - (float) (now - stateTime) * decayRate * (lowerIsPeak ? -1.0f : 1.0f);
        if (lowerIsPeak ? resetValue < e : resetValue > e)
        {
            store (resetValue);
            state = 0;
            stateTime = 0.0;
        }
        else
            store (e);
    }
}

void KvPeakIndMeterVal::reset()
{
    KvMeterVal::reset();
    state = 0;
    stateTime = 0.0;
}

//==============================================================================
KvMeterBar::KvMeterBar (const KvMeterScaleSpec& s, KvMeterVal* v, KvMeterVal* p)
    : value (v), peak (p), showPeak (p != nullptr), spec (s)
{
    setScale (s.rows, s.rowCount, s.rowsArePosValue);
}

void KvMeterBar::setScale (const float* rows, int count, bool rowsArePosValue)
{
    table = { rows, count };
    spec.rows = rows;
    spec.rowCount = count;
    spec.rowsArePosValue = rowsArePosValue;
    minValue = rowsArePosValue ? table.lookupOrIdentity (0.0f) : table.lookupInverse (0.0f);
    maxValue = rowsArePosValue ? table.lookupOrIdentity (1.0f) : table.lookupInverse (1.0f);
    shown.valid = false;
    onScaleChanged();
    repaint();
}

float KvMeterBar::valueToPos (float v) const
{
    return spec.rowsArePosValue ? table.lookupInverse (v) : table.lookupOrIdentity (v);
}

bool KvMeterBar::Marks::operator== (const Marks& o) const
{
    return barFrom == o.barFrom && barTo == o.barTo && peakFrom == o.peakFrom && peakTo == o.peakTo
           && indFrom == o.indFrom && indTo == o.indTo && valid == o.valid;
}

KvMeterBar::Marks KvMeterBar::computeMarks()
{
    Marks m;
    m.valid = true;
    return m;
}

KvMeterBar::Marks KvMeterBar::marksForPaint()
{
    if (! changedSpans)
        return computeMarks();
    if (! shown.valid)
        shown = computeMarks();
    return shown;
}

namespace
{
/** Widens [lo, hi) by the pixels in which span [a0, b0) and span [a1, b1) differ. */
void addSpanChange (int a0, int b0, int a1, int b1, int& lo, int& hi)
{
    const bool empty0 = b0 <= a0, empty1 = b1 <= a1;
    if ((empty0 && empty1) || (a0 == a1 && b0 == b1))
        return;
    auto add = [&] (int a, int b)
    {
        if (b <= a)
            return;
        lo = std::min (lo, a);
        hi = std::max (hi, b);
    };
    if (empty0 || empty1)
        add (empty0 ? a1 : a0, empty0 ? b1 : b0);
    else
    {
        // The ends that moved; a span keeps its pixels between ends that stayed.
        if (a0 != a1)
            add (std::min (a0, a1), std::max (a0, a1));
        if (b0 != b1)
            add (std::min (b0, b1), std::max (b0, b1));
    }
}
} // namespace

void KvMeterBar::refreshChangedSpans()
{
    // The change flags are not needed here: the marks say what moved by a pixel.
    for (auto* v : { value, peak, peakInd })
        if (v != nullptr)
            v->takeChanged();
    const Marks now = computeMarks();
    if (! shown.valid)
    {
        shown = now;
        lastDirty = getLocalBounds();
        requestRepaint();
        return;
    }
    int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
    addSpanChange (shown.barFrom, shown.barTo, now.barFrom, now.barTo, lo, hi);
    addSpanChange (shown.peakFrom, shown.peakTo, now.peakFrom, now.peakTo, lo, hi);
    addSpanChange (shown.indFrom, shown.indTo, now.indFrom, now.indTo, lo, hi);
    shown = now;
    if (hi <= lo)
        return;
    // One pixel more each side for the rounding of fractional interface scales.
    lo -= 1;
    hi += 1;
    lastDirty = spec.horizontal ? juce::Rectangle<int> (lo, 0, hi - lo, getHeight())
                                : juce::Rectangle<int> (0, getHeight() - hi, getWidth(), hi - lo);
    ++repaintRequests;
    repaint (lastDirty);
}

void KvMeterBar::refresh()
{
    if (changedSpans)
    {
        refreshChangedSpans();
        return;
    }
    // Every changed mark is taken, so one tick's change costs one repaint, not one per value.
    bool changed = value != nullptr && value->takeChanged();
    if (showPeak && peak != nullptr && peak->takeChanged())
        changed = true;
    if (showPeakInd && peakInd != nullptr && peakInd->takeChanged())
        changed = true;
    if (changed)
        requestRepaint();
}

void KvMeterBar::markerSpan (float v, int len, int markerLen, int& start, int& end) const
{
    const int at = (int) std::round ((float) len * valueToPos (v));
    if (spec.fromFarEnd)
    {
        start = at;
        end = at + markerLen;
    }
    else
    {
        start = at - markerLen;
        end = at;
    }
}

//==============================================================================
void KvImageMeterBar::drawImageSpan (juce::Graphics& g, int a, int b)
{
    if (! barImage.isValid() || b <= a)
        return;
    if (spec.horizontal)
        g.drawImage (barImage, a, 0, b - a, getHeight(), a, 0, b - a, barImage.getHeight());
    else
        g.drawImage (barImage, 0, getHeight() - b, getWidth(), b - a, 0, barImage.getHeight() - b, barImage.getWidth(), b - a);
}

KvMeterBar::Marks KvImageMeterBar::computeMarks()
{
    Marks m;
    m.valid = true;
    if (value == nullptr)
        return m;
    const int len = length();
    const float p = valueToPos (value->getValue() + dbOffset);
    const int at = (int) std::round ((float) len * p);
    m.barFrom = spec.fromFarEnd ? at : 0;
    m.barTo = spec.fromFarEnd ? len : at;
    if (showPeak && peak != nullptr)
    {
        const float h = peak->getValue() + dbOffset;
        if (h >= minValue && h <= maxValue)
            markerSpan (h, len, spec.peakMarkerLen, m.peakFrom, m.peakTo);
    }
    if (showPeakInd && peakInd != nullptr)
    {
        const float h = peakInd->getValue() + dbOffset;
        if (h >= minValue && h <= maxValue)
            markerSpan (h, len, spec.indMarkerLen, m.indFrom, m.indTo);
    }
    return m;
}

void KvImageMeterBar::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);
    if (value == nullptr)
        return;
    const Marks m = marksForPaint();
    drawImageSpan (g, m.barFrom, m.barTo);
    drawImageSpan (g, m.peakFrom, m.peakTo);
    if (m.indTo > m.indFrom)
    {
        g.setColour (indColour);
        if (spec.horizontal)
            g.fillRect (m.indFrom, 0, m.indTo - m.indFrom, getHeight());
        else
            g.fillRect (0, getHeight() - m.indTo, getWidth(), m.indTo - m.indFrom);
    }
}

KvCenteredMeterBar::KvCenteredMeterBar (KvMeterVal* v) : KvImageMeterBar (kvCenteredMeterSpec, v, nullptr)
{
}

KvMeterBar::Marks KvCenteredMeterBar::computeMarks()
{
    Marks m;
    m.valid = true;
    if (value == nullptr)
        return m;
    const int len = length();
    const int z = (int) std::round ((float) len * valueToPos (0.0f));
    const int q = (int) std::round ((float) len * valueToPos (value->getValue() + dbOffset));
    m.barFrom = std::min (z, q);
    m.barTo = std::max (z, q);
    return m;
}

void KvCenteredMeterBar::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);
    if (value == nullptr)
        return;
    const Marks m = marksForPaint();
    drawImageSpan (g, m.barFrom, m.barTo);
}

//==============================================================================
KvMultiMeterBar::KvMultiMeterBar (KvMeterVal* v1, KvMeterVal* p1, KvMeterVal* v2, KvMeterVal* p2)
    : KvImageMeterBar (kvDefaultMultiMeterSpec, v1, p1), value1 (v1), peak1 (p1), value2 (v2), peak2 (p2),
      baseSpec (kvDefaultMultiMeterSpec)
{
}

void KvMultiMeterBar::loadModeScales()
{
    modeScales[0] = { k12Rows, 4 };
    modeScales[1] = { k14Rows, 4 };
    modeScales[2] = { k20Rows, 4 };
    modeRowsArePosValue = true;
}

int KvMultiMeterBar::getKOffset() const
{
    return mode == 3 ? 12 : mode == 4 ? 14 : mode == 5 ? 20 : 0;
}

void KvMultiMeterBar::setMode (int m)
{
    mode = m;
    if (m < 0)
        return;
    if (m <= 2)
    {
        barImage = altImage;
        backgroundImage = {};
        setScale (baseSpec.rows, baseSpec.rowCount, baseSpec.rowsArePosValue);
        value = m == 2 ? value2 : value1;
        peak = m == 2 ? peak2 : peak1;
        peakInd = m == 2 ? nullptr : value2;
        showPeakInd = m == 1;
        dbOffset = 0.0f;
        imagesDirty = false;
    }
    else if (m <= 5)
    {
        const auto& s = modeScales[m - 3];
        if (s.rows != nullptr)
            setScale (s.rows, s.count, modeRowsArePosValue);
        value = value2;
        peak = peak2;
        peakInd = nullptr;
        dbOffset = (float) getKOffset();
        imagesDirty = true;
    }
    repaint();
}

void KvMultiMeterBar::setColours (juce::Colour c1, juce::Colour c2, juce::Colour c3)
{
    colours[0] = c1;
    colours[1] = c2;
    colours[2] = c3;
    imagesDirty = true;
}

void KvMultiMeterBar::setAltImage (const juce::Image& image)
{
    altImage = image;
    if (mode == 0 || mode == 1)
        barImage = image;
}

juce::Image KvMultiMeterBar::renderBarImage (float opacity)
{
    const int w = getWidth(), h = getHeight();
    if (w < 1 || h < 1)
        return {};
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    const int len = length();
    const int a = (int) std::round ((float) len * valueToPos (0.0f));
    const int b = (int) std::round ((float) len * valueToPos (4.0f));
    if (spec.horizontal)
    {
        g.setColour (colours[0].withMultipliedAlpha (opacity));
        g.fillRect (0, 0, a, h);
        g.setColour (colours[1].withMultipliedAlpha (opacity));
        g.fillRect (a, 0, b - a, h);
        g.setColour (colours[2].withMultipliedAlpha (opacity));
        g.fillRect (b, 0, w - b, h);
    }
    else
    {
        g.setColour (colours[0].withMultipliedAlpha (opacity));
        g.fillRect (0, h - a, w, a);
        g.setColour (colours[1].withMultipliedAlpha (opacity));
        g.fillRect (0, h - b, w, b - a);
        g.setColour (colours[2].withMultipliedAlpha (opacity));
        g.fillRect (0, 0, w, h - b);
    }
    return image;
}

void KvMultiMeterBar::refresh()
{
    if (changedSpans)
    {
        refreshChangedSpans();
        return;
    }
    const bool m01 = mode == 0 || mode == 1;
    if (m01 && value1 != nullptr && value1->takeChanged())
        requestRepaint();
    else if (showPeak && peak1 != nullptr && peak1->takeChanged())
        requestRepaint();
    else if (mode >= 1 && mode <= 5 && value2 != nullptr && value2->takeChanged())
        requestRepaint();
    else if (showPeak && mode >= 2 && mode <= 5 && peak2 != nullptr && peak2->takeChanged())
        requestRepaint();
}

void KvMultiMeterBar::paint (juce::Graphics& g)
{
    if (imagesDirty)
    {
        auto bright = renderBarImage (1.0f);
        auto dim = renderBarImage (0.25f);
        imagesDirty = false;
        if (isKMode())
        {
            barImage = bright;
            backgroundImage = dim;
        }
    }
    KvImageMeterBar::paint (g);
}
