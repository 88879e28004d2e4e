/*
 * Tabulates a gain function over linear level and reads it back by linear interpolation: the
 * level's binary exponent picks a row, its mantissa a point in that row. create checks the layout
 * and allocates one array per octave, and fill has to run before lookup returns anything but zero.
 * Nothing here locks, so fill must not run while another thread is in lookup.
 */
#include "LogGainTable.h"

#include "KvAlloc.h"

#include <cmath>
#include <cstring>
#include <new>

LogGainTable* LogGainTable::create (const LogGainTableSpec& spec)
{
    // Above 126 octaves below 1 the first point would be subnormal, which a lookup counts as
    // exponent -127, i.e. below the table; 2^127 is the largest power of two a float holds.
    if (spec.octavesBelow < 0 || spec.octavesBelow > 126 || spec.octavesAbove < 0 || spec.octavesAbove > 127
        || spec.octavesBelow + spec.octavesAbove < 1 || spec.pointsPerOctave < 1 || spec.pointsPerOctave > (1 << 20))
        return nullptr;

    void* memory = kvCalloc (sizeof (LogGainTable));
    if (memory == nullptr)
        return nullptr;

    auto* table = new (memory) LogGainTable;
    table->octavesBelow = spec.octavesBelow;
    table->octavesAbove = spec.octavesAbove;
    table->pointsPerOctave = spec.pointsPerOctave;
    table->rows = spec.octavesBelow + spec.octavesAbove;

    table->points = kvAllocArray<LogGainPoint*> ((size_t) table->rows);
    if (table->points == nullptr)
    {
        destroy (table);
        return nullptr;
    }
    // rows is set before this loop because destroy walks that many pointers; after a failure
    // halfway, those not reached are still null.
    for (int32_t i = 0; i < table->rows; ++i)
    {
        table->points[i] = kvAllocArray<LogGainPoint> ((size_t) table->pointsPerOctave);
        if (table->points[i] == nullptr)
        {
            destroy (table);
            return nullptr;
        }
    }
    return table;
}

void LogGainTable::destroy (LogGainTable* table)
{
    if (table == nullptr)
        return;

    if (table->points != nullptr)
        for (int32_t i = 0; i < table->rows; ++i)
            kvFree (table->points[i]);
    kvFree (table->points);
    kvFree (table);
}

void LogGainTable::fill (GainFunction f, void* context)
{
    const int32_t n = pointsPerOctave;
    for (int32_t i = 0; i < rows; ++i)
    {
        LogGainPoint* row = points[i];
        const double a = std::ldexp (1.0, i - octavesBelow);
        for (int32_t j = 0; j <= n; ++j)
        {
            const float g = f ((float) (a + (double) j * a / (double) n), context);
            if (j < n)
                row[j].value = g;
            // The slope is the rise over one whole point step, so lookup scales it by a fraction
            // in 0..1 without dividing.
            if (j > 0)
                row[j - 1].slope = g - row[j - 1].value;
        }
    }
}

float LogGainTable::lookup (float x) const
{
    const LogGainPoint& first = points[0][0];
    if (! (x > 0.0f))
        return first.value;

    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const int32_t biased = (int32_t) ((bits >> 23) & 0xffu);
    if (biased == 0) // subnormal: exponent -127, below every table
        return first.value;

    // x = m * 2^e with m in [0.5, 1).
    const int32_t e = biased - 126;
    // With octavesBelow = 2, x = 3 is 0.75 * 2^2, so index is 4 and row 3 covers [2, 4). With 8
    // points per octave p is 4, the point at 3.
    const int32_t index = octavesBelow + e;
    if (index < 1)
        return first.value;
    if (index > rows) // also +inf
    {
        const LogGainPoint& last = points[rows - 1][pointsPerOctave - 1];
        return last.value + last.slope;
    }

    // Replacing the exponent field by 126 keeps the mantissa and scales x into [0.5, 1).
    bits = (bits & 0x007fffffu) | (126u << 23);
    float m;
    std::memcpy (&m, &bits, sizeof m);

    const float p = (m - 0.5f) * 2.0f * (float) pointsPerOctave;
    int32_t j = (int32_t) p;
    float frac = p - (float) j;
    if (j >= pointsPerOctave)
    {
        j = pointsPerOctave - 1;
        frac = 0.0f;
    }

    const LogGainPoint& point = points[index - 1][j];
    return frac * point.slope + point.value;
}
