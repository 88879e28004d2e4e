#pragma once
// Binaural synthesis of one mono source: one ear is delayed by the interaural time difference
// and each ear is filtered with its head-related impulse response, both taken from the
// current HRTF set and interpolated between the neighbouring measured directions.
//
// Direction changes do not click: the filters cross-fade coefficient by coefficient over
// interpLength samples, and the interaural delay glides. When the delayed ear changes sides
// the delay first glides to zero, then the other ear is delayed and its delay glides to the
// new value; at zero both ears carry the same signal, so the switch is seamless.
//
// All memory (delay line, filters, interpolation scratch) is taken at init; changing the
// direction, the set or the filter length and processing allocate nothing.

#include "FirFilter.h"
#include "FracDelay.h"
#include "HrtfGridPos.h"

#include <cstdint>

struct BinSynth
{
    static constexpr int32_t maxLength = 256;

    char* name;              // owned, for log lines
    int32_t itdPhase;        // 1 while the second phase of a sign change waits
    uint64_t phaseLeft;      // samples left in the current phase; 0 when none runs
    uint64_t phase2Length;
    uint64_t interpLength;   // cross-fade length; 0 makes changes immediate
    HrtfGridPos gridPos;
    HrtfSet* set;            // not owned
    FracDelay itdDelay;      // linear interpolation
    FirFilter firLeft, firRight;
    int32_t maxFilterLength; // 256
    int32_t requestedLength;
    int32_t filterLength;    // min (requestedLength, the set's numBCoeff)
    float itd;               // positive delays the left ear
    bool delayLeft;          // the ear the delay line feeds; changes only where the line is at 0
    float pendingItd;
    float elev;
    float azim;
    float maxItd;            // what the delay line holds, in samples
    float* scratch;          // 4 * maxLength for interpolateHrtf, then 2 * maxLength outputs

    /** False when memory could not be obtained (the unit then must not be used). */
    bool init (const char* name, HrtfSet* set);
    void destroy();

    void setInterpLength (uint64_t n);
    void setDirection (float elev, float azim, bool ramped);
    void updateDirection (float elev, float azim, bool force);
    void setDirectionNow (float elev, float azim);
    void setHrtfSet (HrtfSet* newSet, bool ramped);
    void setFilterLength (int n, bool ramped);
    void refreshFilterLength (bool ramped, bool force);

    /** left and right are written; in may be either of them only when it is not the ear that
        the delay feeds (callers pass separate buffers). */
    void process (const float* in, float* left, float* right, uint64_t n);
    void clear();

private:
    void render (const float* in, float* left, float* right, uint64_t n);
    void recomputeDirection (bool ramped);
    float clampItd (float d) const { return d > maxItd ? maxItd : (d < -maxItd ? -maxItd : d); }
};

/** Directions are rounded to whole degrees half away from zero (in double precision). */
float roundDegrees (float x);
