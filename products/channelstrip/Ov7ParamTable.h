#pragma once
// The channel strip's host parameter vocabulary: 123 rows, by host index. Host, presets,
// state chunk and editor all address parameters by these indices, so the order is fixed.
// Rows with FxUIParam::ownsName carry a printf format; ov7ParamName expands it.

#include <cstddef>
#include <cstdint>

/** Which part of the graph answers a row's DSP name. */
enum class Ov7Module : uint8_t
{
    graph,        // Ov7Fx itself
    route,        // Ov7Fx's "routeN" records, bound by position (arg = slot)
    eqBand,       // EQ band arg (0..9), its high-pass (10) or low-pass (11)
    gate,
    comp,
    transient,    // the shaper inside the transient wrapper
    transientMix, // the wrapper
    tube,
    polarity
};

enum class Ov7Disp : uint8_t
{
    none,
    octaves,
    hertz,
    decibels,
    onOff,
    threshold,
    ratio,
    invRatio,
    attack,
    release,
    integer,
    q,
    percent,
    pan,
    width,
    knee,
    look,
    dynMode,
    scMode,
    offBypOn,
    eqType,
    eqScType,
    eqMode,
    slope,
    tubeType,
    upsamp,
    route,
    drive,
    count
};

enum class Ov7Callback : uint8_t
{
    none,
    bypassLatency, // the container's pending bypass-latency flag
    eqType         // retunes the band's Width range and display
};

struct Ov7ParamRow
{
    const char* name; // host name, or a format taking the row's argument when owned (0x08)
    Ov7Module module;
    const char* dspName;
    Ov7Disp display;
    int32_t flags;
    Ov7Callback callback = Ov7Callback::none;
    int32_t arg = 0;    // band, section or slot index
    const char* argName = nullptr; // the "%s" of an owned name
    int32_t versionHint = 1;
};

namespace Ov7Params
{
constexpr int numParams = 123;
constexpr int numEqBands = 12;
constexpr int hpfBand = 10;
constexpr int lpfBand = 11;
constexpr int paramsPerBand = 6;
constexpr int paramsPerDyn = 15;

constexpr int bypass = 0;
constexpr int limiterEnable = 1;
constexpr int firstEqBand = 6;
constexpr int firstGate = 78;
constexpr int firstComp = 93;
constexpr int gateEnable = firstGate;
constexpr int gateLook = firstGate + 9;
constexpr int compEnable = firstComp;
constexpr int compLook = firstComp + 9;
constexpr int transEnable = 108;
constexpr int tubeEnable = 112;
constexpr int tubeUpsamp = 115;
constexpr int firstSlot = 116;
constexpr int numSlots = 5;
constexpr int polarity = 121;
constexpr int limiterCeiling = 122;

constexpr int eqBandParam (int band, int k) { return firstEqBand + paramsPerBand * band + k; }
constexpr int eqWidthOf (int band) { return eqBandParam (band, 4); }

/** The row of a host index (0..numParams-1); indices outside give row 0. */
const Ov7ParamRow& row (int index);

/** Host name of a row: the name itself, or its format expanded with the row's argument. */
void formatName (const Ov7ParamRow& r, char* buffer, size_t size);
} // namespace Ov7Params
