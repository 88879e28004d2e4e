#pragma once
// The cursor that finds directions on an HRTF set's grid, and the interpolation of a filter
// pair and interaural delay between the measured directions around a requested one.
//
// Requests are in whole degrees: azimuth grows toward the listener's right and is taken
// modulo 360; the nearest ring is the one whose elevation is nearest (a tie goes to the
// upper ring), and the nearest azimuth on it is rounded half away from zero. A symmetric set
// reads the left half mirrored: ears exchanged, delay negated.

#include "HrtfSet.h"

#include <cstdint>

struct HrtfGridPos
{
    HrtfSet* set = nullptr;
    int32_t ring = 0;
    int32_t azIndex = 0;   // stored index on the ring (after mirroring)
    int32_t flatIndex = 0;
    bool mirrored = false;

    void init (HrtfSet* s);
    /** Moves to the nearest grid direction; true when flatIndex or mirrored changed. */
    bool setDirection (float elev, float azim);
    /** Nearest azimuth on the current ring (azim in [0, 360)); flatIndex not recomputed. */
    void setAzimuth (float azim);
    /** A full-circle index on the current ring; flatIndex not recomputed. */
    void setAzIndex (int32_t i);
    /** The next or previous full-circle index on the ring, wrapping; flatIndex recomputed. */
    void step (bool up);
    void stepDown() { step (false); }
    void stepUp() { step (true); }
    /** One ring down or up (staying at the lowest or highest), then the nearest azimuth. */
    void stepRing (float azim, bool up);
    void ringDown (float azim) { stepRing (azim, false); }
    void ringUp (float azim) { stepRing (azim, true); }
    void updateFlatIndex();

    float elevation() const;
    /** The direction's azimuth in (-180, 180] degrees (mirrored directions negative). */
    float azimuth() const;
    /** The full-circle azimuth index the cursor stands for. */
    int32_t fullCircleIndex() const;
    /** Starts of the left-ear and right-ear FIR blocks (exchanged when mirrored). */
    void filters (const float*& left, const float*& right) const;
    float* mutableFilter (bool rightEar);
    /** The direction's interaural delay (negated when mirrored); 0 without delays. */
    float itd() const;
    void setItd (float value);
};

/** Writes length coefficients per ear and the interaural delay for (elev, azim) in degrees,
    blended from the neighbouring grid directions on the nearest ring and the adjacent ring.
    scratch holds 4 * length floats (ring A and ring B, both ears); nothing is allocated.
    length must not exceed the set's numBCoeff. */
void interpolateHrtf (const HrtfGridPos& cursor, float elev, float azim, float* left, float* right, int length,
                      float& itdOut, float* scratch);
