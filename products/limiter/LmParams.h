#pragma once
// The limiter's 19 host parameters in host order: also the order of preset values and of the
// raw host state.

namespace LmParams
{
enum Index
{
    bypass = 0,
    limiterEnable,
    threshold,
    release,
    ceiling,
    ditherEnable,
    bits,
    noiseShape,
    muteDither,
    autoRelease,
    truePeakEnable,
    loudEnable,
    loudSync,
    loudTarget,
    truePeakTarget,
    inputGain,
    upsampleFactor,
    integratedLoudness,
    overflow,
    numParams
};

/** A loudness or true-peak target at or below this means "no target". */
constexpr float noTarget = -200.0f;
} // namespace LmParams
