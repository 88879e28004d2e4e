#pragma once
// Level-to-gain table of the per-sample dynamics engine: rows by octave of the linear
// level (its binary exponent), points spaced linearly inside each octave, so a lookup
// needs the float's exponent and mantissa and one multiply-add, never a logarithm.
// Exact at the points, linear between them.
// Memory comes from the allocation hooks; fill and lookup never allocate.

#include <cstdint>

struct LogGainTableSpec
{
    int32_t octavesBelow;    // the table starts at 2^-octavesBelow (0..126)
    int32_t octavesAbove;    // and ends at 2^octavesAbove (0..127)
    int32_t pointsPerOctave; // at least 1
};

struct LogGainPoint
{
    float value; // gain at the point
    float slope; // gain at the next point minus this one
};

struct LogGainTable
{
    /** Gain for a linear level. */
    using GainFunction = float (*) (float level, void* context);

    int32_t rows;            // octavesBelow + octavesAbove
    LogGainPoint** points;   // rows rows of pointsPerOctave points
    int32_t octavesBelow;
    int32_t octavesAbove;
    int32_t pointsPerOctave;

    /** Zero-filled rows; null when no memory was obtained or the layout is out of range
        (no rows, no points, or octaves outside the float exponent range). */
    static LogGainTable* create (const LogGainTableSpec& spec);
    /** Frees every row, the row array and the record. */
    static void destroy (LogGainTable* table);

    /** Row i covers [a, 2a) with a = 2^(i - octavesBelow); point j holds f at
        a + j * a / pointsPerOctave. Each row also evaluates f at 2a for the slope of its
        last point, so rows + rows * pointsPerOctave evaluations in all. */
    void fill (GainFunction f, void* context);

    /** The same with any callable float (float). */
    template <typename F>
    void fill (const F& f)
    {
        fill ([] (float level, void* context) { return (*static_cast<const F*> (context)) (level); },
              const_cast<void*> (static_cast<const void*> (&f)));
    }

    /** Gain for a linear level x, interpolated between the points of its octave. Levels below
        the table (also 0, negative, subnormal and NaN) give the first point; levels of
        2^octavesAbove and above give the value there. */
    float lookup (float x) const;
};
