#pragma once
// The read-only coefficient tables of the steep filters: Butterworth low-pass and high-pass
// cascades of orders 2..10 on a semitone grid of normalised cut-offs, and band-pass and
// band-stop cascades (third-order Butterworth prototype) on a grid of centre frequencies
// and widths. Filters snap to the grid instead of designing at run time, and the editor
// draws the same cascades. Every entry follows from the design rule: the tables are
// computed once per process (at load, or at the first lookup from another static
// initialiser), then never change, so any thread may read them at any time.
//
// Normalised frequency: 2 * f / rate, 1 at the Nyquist frequency.

#include "BiquadCascade.h"

#include <cstdint>

/** Butterworth low-pass and high-pass cascades of one order. */
struct BwFilterTable
{
    int32_t sections;                    // ceil (order / 2)
    int32_t count;                       // bwKeyCount
    const float* keys;                   // the cut-off grid, shared by every order
    const BiquadCascade* const* lowPass; // one per key
    const BiquadCascade* const* highPass;
};

/** A Butterworth table with its label; the label is for display only. */
struct BwFilterTableEntry
{
    const char* name;
    const BwFilterTable* table;
};

/** Band-pass or band-stop cascades over centre frequency and width. */
struct BandFilterTable
{
    int32_t sections; // 3
    int32_t freqCount;
    const float* freqKeys; // normalised centre frequencies
    int32_t widthCount;
    const float* widthKeys;                  // widths in octaves
    const BiquadCascade* const* const* rows; // rows[freq][width]
};

/** Filter types understood by lookupBwBiquadCoeffs. */
enum BwFilterType : int32_t
{
    bwLowPass = 0,
    bwHighPass = 1,
    bwBandPass = 2,
    bwBandStop = 3
};

constexpr int32_t bwTableCount = 9;       // orders bwMinOrder .. bwMinOrder + 8
constexpr int32_t bwMinOrder = 2;
constexpr int32_t bwKeyCount = 147;       // 5 Hz * 2^(i/12) at 48 kHz
constexpr int32_t bandFreqKeyCount = 148; // 0.9999 * 2^((i - 147)/12)
constexpr int32_t bandWidthKeyCount = 31; // (j + 1)/6 octaves
constexpr int32_t bandSections = 3;

/** The Butterworth tables in slope order (index 0: 12 dB/oct ... 8: 60 dB/oct). */
const BwFilterTableEntry* getBwFilterTables();
const BandFilterTable* getBandPassTable();
const BandFilterTable* getBandStopTable();

/** The cascade for a filter type (BwFilterType), sample rate, frequency in Hz, width in
    octaves (band types only) and slope index (low-pass and high-pass only, clamped to
    0..8), each snapped to the nearest grid point; null for a type outside 0..3. Two binary
    searches, no allocation: safe on the audio thread. */
const BiquadCascade* lookupBwBiquadCoeffs (int32_t type, float rate, float freq, float width, int32_t slopeIndex);
