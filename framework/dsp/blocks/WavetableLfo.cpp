#include "WavetableLfo.h"

#include <array>
#include <cmath>

namespace
{
using Table = std::array<WavetableLfo::Point, WavetableLfo::kTableLength>;

// The tables are the formula's values and slopes rounded to six decimal places; the slope is
// taken between the unrounded neighbours, so the last point leads smoothly back to the first.
double sixPlaces (double x)
{
    return std::round (x * 1.0e6) / 1.0e6;
}

template <typename Fn>
Table makeTable (Fn fn)
{
    Table t {};
    constexpr int n = WavetableLfo::kTableLength;
    for (int i = 0; i < n; ++i)
    {
        const double v = fn (i), next = fn ((i + 1) % n);
        t[(size_t) i] = { (float) sixPlaces (v), (float) sixPlaces (next - v) };
    }
    return t;
}

constexpr double twoPi = 6.283185307179586476925;
} // namespace

const WavetableLfo::Point* WavetableLfo::sineTable()
{
    static const Table table = makeTable ([] (int i) { return 0.5 + 0.5 * std::sin (twoPi * i / kTableLength); });
    return table.data();
}

const WavetableLfo::Point* WavetableLfo::cosineTable()
{
    static const Table table = makeTable ([] (int i) { return 0.5 + 0.5 * std::cos (twoPi * i / kTableLength); });
    return table.data();
}

void WavetableLfo::init (float newRate, float newUpdateRate, const Point* newTable, float startPhase)
{
    table = newTable;
    tableLength = kTableLength;
    tableLengthF = (float) kTableLength;
    updateRate = newUpdateRate;
    setPhase (startPhase);
    setRate (newRate);
    update();
}

void WavetableLfo::setRate (float newRate)
{
    rate = newRate;
    increment = updateRate > 0.0f ? rate * tableLengthF / updateRate : 0.0f;
}

void WavetableLfo::setPhase (float cycles)
{
    // Whole cycles are dropped so a phase of exactly 1 (or a stray negative one) stays in the table.
    const float p = (cycles - std::floor (cycles)) * tableLengthF;
    phase = p < tableLengthF ? p : 0.0f;
}

float WavetableLfo::advance()
{
    phase += increment;
    if (phase >= tableLengthF)
        phase -= tableLengthF;
    return phase;
}

void WavetableLfo::update()
{
    output = valueAt (phase);
}

float WavetableLfo::valueAt (float p) const
{
    const int32_t i = (int32_t) p;
    const Point& pt = table[i & (kTableLength - 1)]; // a phase set by hand outside the table stays in memory
    return pt.value + (p - (float) i) * pt.slope;
}
