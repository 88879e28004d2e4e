#pragma once
// The reverb's host parameter vocabulary: 43 rows by host index. Host, presets, state and
// editor address parameters by these indices, so the order is fixed.

#include <cstdint>

/** Which part of the graph holds a row's DSP record. */
enum class HkModule : uint8_t
{
    graph,  // HkFx
    late,   // HkLateFx
    ducker  // the DynVFx inside HkFx
};

enum class HkDisp : uint8_t
{
    reflType,
    lateAlgType,
    sync,
    scale,
    onOff,
    decibels,
    seconds,
    msec,
    hertz,
    fineHertz,
    percent,
    value,
    ratio,
    width,
    count
};

struct HkParamRow
{
    const char* name;
    HkModule module;
    const char* dspName;
    HkDisp display;
    int32_t flags; // 0x01 logarithmic, 0x04 integer steps
    float power = 1.0f;
};

namespace HkParams
{
constexpr int numParams = 43;

enum Index : int
{
    bypass = 0,
    reflType = 1,
    reflSize = 2,
    edLoFreq = 3,
    edLoGain = 4,
    edMidGain = 5,
    edHiFreq = 6,
    edHiGain = 7,
    lateAlg = 8,
    lateDecay = 9,
    lateSize = 10,
    ldLoFreq = 11,
    ldLoScale = 12,
    ldMidScale = 13,
    ldHiFreq = 14,
    ldHiScale = 15,
    envEnable = 16,
    envThresh = 17,
    envAttack = 18,
    envAttScale = 19,
    envHold = 20,
    envHoldScale = 21,
    envRelease = 22,
    envRelScale = 23,
    envSync = 24,
    duckEnable = 25,
    duckThresh = 26,
    duckRatio = 27,
    duckAttack = 28,
    duckRelease = 29,
    dryDelay = 30,
    dryDelaySync = 31,
    dryDelayScale = 32,
    wetDelay = 33,
    wetDelaySync = 34,
    wetDelayScale = 35,
    wetMix = 36,
    lateMix = 37,
    outputGain = 38,
    diffusion = 39,
    modRate = 40,
    modDepth = 41,
    width = 42
};

/** Places 2.5 s at the middle of the Late Decay range: 0.5 x 120^(0.5^p) = 2.5. */
constexpr float lateDecayPower = 1.5727130f;

/** The row of a host index; indices outside give row 0. */
const HkParamRow& row (int index);
} // namespace HkParams
