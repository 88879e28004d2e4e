#pragma once
// Quorvex 7's host parameter vocabulary: 78 rows by host index. Host, presets, raw state and
// editor address parameters by these indices, so the order is fixed. Indices 0..65 are six
// band blocks of eleven rows (band b at 11 b + offset; names carry the band number 1..6),
// 66..77 the global rows.

#include <cstddef>
#include <cstdint>

/** Where a row's DSP record lives. */
enum class QxOwner : uint8_t
{
    engine, // QuorvFx (band rows: its per-band arrays)
    band    // the band's dynamics container QxdFx
};

enum class QxDisp : uint8_t
{
    onOff,
    decibels,
    threshold,
    integer,
    seconds,
    hertz,
    percent,
    degrees,
    value,
    time,
    octaves,
    look,
    xover,
    dynMode,
    bandEnable,
    knee,
    sideChain,
    scEqType,
    scMon,
    count
};

enum class QxCallback : uint8_t
{
    none,
    bypassLatency // the container's pending bypass-latency flag
};

struct QxParamRow
{
    const char* name;    // host name, or a format taking the band number (flag 0x08)
    QxOwner owner;
    const char* dspName; // the record's name; band rows of the engine: its array's stem
    QxDisp display;
    int32_t flags;
    QxCallback callback;
    int32_t band;        // 0..5 for band rows, -1 for global rows
};

namespace QxParams
{
constexpr int numParams = 78;
constexpr int numBands = 6;
constexpr int paramsPerBand = 11;

enum BandOffset : int
{
    enable = 0,
    hi = 1,
    dynEnable = 2,
    thresh = 3,
    loGain = 4,
    hiGain = 5,
    ratio = 6,
    knee = 7,
    attack = 8,
    release = 9,
    sideChain = 10
};

constexpr int bypass = 66;
constexpr int inputGain = 67;
constexpr int outputGain = 68;
constexpr int lookahead = 69;
constexpr int xoverSlope = 70;
constexpr int dynMode = 71;
constexpr int scMonitor = 72;
constexpr int scEqType = 73;
constexpr int scEqFreq = 74;
constexpr int scEqWidth = 75;
constexpr int limiterEnable = 76;
constexpr int limiterCeiling = 77;

constexpr int bandParam (int band, int offset) { return paramsPerBand * band + offset; }

/** The row of a host index; indices outside 0..numParams-1 give row 0. */
const QxParamRow& row (int index);

/** Host name of a row: its name, or its format with the band number 1..6. */
void formatName (const QxParamRow& r, char* buffer, size_t size);
} // namespace QxParams
