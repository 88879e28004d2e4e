#pragma once
// The panner's host parameter vocabulary: 87 rows by host index. Host, presets, state chunk and
// editor address parameters by these indices, so the order is fixed. Each row names the engine
// record it drives (or none); ranges and defaults come from that record.

#include <cstdint>

enum class Sv7Disp : uint8_t
{
    none,
    dist,
    onOff,
    decibels,
    integer,
    seconds,
    hertz,
    percent,
    value,
    material,
    // Owned by their one descriptor:
    dirWidth,
    secAsMsec,
    config,
    mode,
    beatMul,
    beatMod,
    seqDir,
    shape
};

enum class Sv7Bind : uint8_t
{
    none,
    engine,             // arg: DPanFx::Param
    reflectionEnable,   // arg: wall (reflection source)
    reflectionMaterial, // arg: wall
    hall                // hallName: the late reverb's record
};

struct Sv7ParamRow
{
    const char* name; // printf format with the slot number when the row owns its name (0x08)
    Sv7Disp display;
    int32_t flags;
    Sv7Bind bind;
    int32_t arg;
    const char* hallName = nullptr;
    float power = 1.0f;
};

namespace Sv7Params
{
constexpr int numParams = 87;
constexpr int x = 0, y = 1, z = 2, width = 3, directEnable = 4, reflectEnable = 5, reverbEnable = 6, directGain = 7,
              reflectGain = 8, reverbGain = 9, directRolloff = 10, reflectRolloff = 11, reverbRolloff = 12,
              directFiltLen = 13, reflectFiltLen = 14, firstWallEnable = 15, firstWallDist = 21, firstWallMaterial = 27,
              rvbTime = 33, rvbSize = 34, rvbEDamp = 35, rvbLDamp = 36, rvbDelay = 37, outputConfig = 38, gain = 39,
              dopplerEnable = 40, bypass = 41, mode = 42, nhmEnable = 43, seqEnable = 44, spherical = 45, sync = 46,
              lfoRate = 47, beatMul = 48, beatMod = 49, seqDir = 50, muteFlyback = 51, numSlots = 52,
              interpShape = 53, shapeWarp = 54, firstSlot = 55;

/** Index of slot s's (1..8) enable, X, Y or Z (offset 0..3). */
constexpr int slotParam (int slot, int offset)
{
    return firstSlot + 4 * (slot - 1) + offset;
}

const Sv7ParamRow& row (int index);
/** The row's name, with the slot number printed in when it owns its name. */
void formatName (int index, char* buffer, int size);
} // namespace Sv7Params

/** The wall materials' and the output configurations' names, and each configuration's
    loudspeaker angle (0 for headphones). */
extern const char* const sv7MaterialNames[19];
extern const char* const sv7OutputConfigNames[5];
extern const int32_t sv7OutputConfigAngles[5];
