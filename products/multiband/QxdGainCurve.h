#pragma once
// Static curve of one band's dynamics: gain (dB) as a function of the detected level (dB).
// Two plateaus, loGain for quiet input and hiGain for loud input, joined by a straight slope
// whose steepness follows the ratio, with circular-arc knees at both corners. With loGain
// above hiGain the gain falls as the level rises and the threshold is where the slope leaves
// the low plateau; otherwise the gain rises with the level and the threshold is where the
// slope reaches the high plateau. Plain records, no allocation, any thread.

#include <cstdint>

struct QxdGainCurveSettings
{
    float threshDb; // -96..0
    float loGainDb; // -24..24
    float hiGainDb; // -24..24
    float ratio;    // 1..50; 1 means no slope
    float kneeDb;   // knee radius; 0 gives hard corners
};

struct QxdGainCurve
{
    int32_t downward; // loGainDb > hiGainDb
    int32_t flat;     // no slope, or equal plateaus
    int32_t hasKnee;  // not flat and kneeDb > 0
    float hiCornerX, hiCornerGain;
    float loCornerX, loCornerGain;
    float hiArcX, hiArcY;
    float loArcX, loArcY;
    float loKneeStartX, loPlateau;
    float loKneeEndX, loKneeEndY;
    float hiKneeStartX, hiKneeStartY;
    float hiKneeEndX, hiPlateau;
    float slopeAngle; // radians
    float kneeRadius; // dB

    static void build (const QxdGainCurveSettings& settings, QxdGainCurve& curve);
    static float gainAt (const QxdGainCurve& curve, float levelDb);
    /** Replaces count levels (dB) in place by their gains (dB). */
    static void evaluate (const QxdGainCurve& curve, float* values, int count);
};
