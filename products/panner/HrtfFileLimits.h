#pragma once
// What a user HRTF file pair may hold: the panner's reader refuses anything beyond these, and
// the converter that writes such pairs (tools/corvelin) checks its sets against the same values
// before it writes, so that it never writes a set the panner would refuse. They sit far above
// any measured set (a few thousand directions of a few hundred taps) and keep a hostile header
// from sizing anything. Plain constants and arithmetic only, for both sides to include.

#include <cstdint>

struct HrtfFileLimits
{
    static constexpr int32_t minSampRate = 8000;
    static constexpr int32_t maxSampRate = 768000;
    static constexpr int32_t maxNumElev = 181; // one ring per whole degree, -90..90
    static constexpr int32_t maxAzims = 360;
    static constexpr int32_t maxBCoeff = 4096;
    static constexpr int32_t maxACoeff = 4096;
    static constexpr int64_t maxTotalFloats = (int64_t) 1 << 24; // 64 MiB of coefficients
    static constexpr float maxItdSeconds = 0.0008f;              // what the interaural delay line holds
    // A measured response peaks near 1 (16-bit sample scale at most); taps near the float's
    // limit would overflow in resampling and in the sources' filters.
    static constexpr float maxCoeffMagnitude = 65536.0f;
    // The info text is read line by line into 256 bytes: a longer line (its line end included)
    // would be read as two, the second taken as a data line.
    static constexpr int maxInfoLineBytes = 255;

    /** The largest interaural delay a set at rate may hold, in samples, as the reader computes
        it: in float, so a writer clamping in double must clamp to this value, not to its own. */
    static float maxItdSamples (int32_t sampRate) { return maxItdSeconds * (float) sampRate; }

    /** Whether numHrtf directions of numCoeffPerHrtf floats each fit. */
    static bool fitsTotal (int64_t numHrtf, int64_t numCoeffPerHrtf)
    {
        return numHrtf >= 0 && numCoeffPerHrtf >= 0
               && (numCoeffPerHrtf == 0 || numHrtf <= maxTotalFloats / numCoeffPerHrtf);
    }
};
