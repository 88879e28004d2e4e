#pragma once
// Low-frequency oscillator reading a periodic 256-point table with linear interpolation.
// The owner advances it once per update (a sample or a control step); the rate is in cycles
// per second against that update rate. It does not own its table: the two shared tables
// (a sine and a cosine, both running 0..1) are constant data of this file.

#include <cstdint>

struct WavetableLfo
{
    static constexpr int32_t kTableLength = 256;

    /** One table point: its value and the step to the next point (wrapping at the end). */
    struct Point
    {
        float value, slope;
    };

    float output;
    float rate;         // cycles per second
    float updateRate;   // advances per second
    float increment;    // table positions per advance
    float phase;        // 0 <= phase < tableLengthF
    const Point* table; // kTableLength points, not owned
    int32_t tableLength;
    float tableLengthF;

    /** 0.5 + 0.5 sin(2 pi i / 256): 0.5 at phase 0, rising. */
    static const Point* sineTable();
    /** 0.5 + 0.5 cos(2 pi i / 256): 1.0 at phase 0, falling (a quarter cycle ahead of the sine). */
    static const Point* cosineTable();

    /** startPhase in cycles, 0 <= startPhase < 1. Callers keep 0 <= rate < updateRate: one
        wrap per advance holds the phase in range only for increments below the table length. */
    void init (float rate, float updateRate, const Point* table, float startPhase);
    void setRate (float newRate);
    void setPhase (float cycles);
    float advance();
    void update();
    void tick()
    {
        advance();
        update();
    }
    float getOutput() const { return output; }

    /** The table value at a phase, linearly interpolated. */
    float valueAt (float p) const;
};
