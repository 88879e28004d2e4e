#pragma once
// Turns a filter request into the coefficients of one second-order section. Pure functions
// without state or allocation, callable from any thread: the editors draw their response
// curves from exactly the coefficients the audio path runs, and the same request always
// gives bit-identical coefficients. Arithmetic is double precision.
//
// No request fails and none gives NaN or unstable coefficients:
// - NaN in any value a design uses, or a rate or scale that is not finite, gives the
//   pass-through set {1, 0, 0, 0, 0}.
// - Frequencies are clamped to [0, rate/2] (low-pass, high-pass, peaking, notch,
//   band-pass) or to [0.0001, 0.9999 pi] in angle (shelves).
// - Gains are clamped to +-biquadMaxGainDb and shelf Qs to [0.5, biquadMaxShelfQ];
//   bandwidths in octaves are at least biquadMinWidthOctaves (one cent), and the peaking
//   band's upper edge stays at or below rate/2.
// - A set whose poles would not lie inside the unit circle by a margin is replaced: a
//   peaking, notch or band-pass design (at 0 Hz, at rate/2, or for absurd widths) by the
//   pass-through set; a low-pass whose cut-off is too close to 0 Hz by {0, 0, 0, 0, 0}
//   (it would pass only DC), such a high-pass by {scale, 0, 0, 0, 0}.

#include <cstdint>

/** A filter request: five 32-bit floats in this order. */
struct BiquadDesign
{
    float rate;   // sample rate, Hz
    float freq;   // centre, corner or cut-off frequency, Hz
    float width;  // octaves (types 3, 4, 5), Q (types 10, 11) or slope (types 8, 9); else ignored
    float gainDb; // boost or cut of types 3 and 6 to 11; else ignored
    float scale;  // factor on the numerator (b0, b1, b2) of every designed set; normally 1
};

/** H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); a0 = 1 is implied. */
struct BiquadCoeffs
{
    double b0, b1, b2, a1, a2;
};

/** The set that leaves the signal unchanged. */
constexpr BiquadCoeffs biquadPassThrough { 1.0, 0.0, 0.0, 0.0, 0.0 };

/** The type argument of designBiquad. Any other value designs the pass-through set. */
enum BiquadType : int32_t
{
    Eq2P1ZLowPass = 0,  // two poles, one zero at z = -1
    Eq2P2ZLowPass = 1,  // two poles, double zero at z = -1
    Eq2P2ZHighPass = 2, // two poles, double zero at z = +1
    EqParametric = 3,   // peaking band; width in octaves, gainDb
    EqNotch = 4,        // width in octaves
    EqBandPass = 5,     // width in octaves; -1 at the centre frequency
    EqLowShelf2 = 6,    // Q 0.70710677, gainDb
    EqHighShelf2 = 7,   // Q 0.70710677, gainDb
    EqLowShelf2A = 8,   // vintage low shelf: width is the slope, gainDb
    EqHighShelf2A = 9,  // vintage high shelf: width is the slope, gainDb
    EqLowShelf2R = 10,  // low shelf, width is the Q, gainDb
    EqHighShelf2R = 11, // high shelf, width is the Q, gainDb
    biquadTypeCount = 12
};

constexpr float biquadMaxGainDb = 120.0f;
constexpr float biquadMinWidthOctaves = 0.00083333335f;
constexpr float biquadMaxShelfQ = 1000.0f;

/** The designed set for a BiquadType. */
BiquadCoeffs designBiquad (int32_t type, const BiquadDesign& design);

/** The pass-through set when bypass is true, otherwise designBiquad (type, design). */
BiquadCoeffs designBiquadOrBypass (int32_t type, const BiquadDesign& design, bool bypass);

/** Low-pass (types 0, 1) and high-pass (type 2) with a pole pair at the angle of
    freq / sqrt 2 and radius onePoleCoef of that frequency: -3 dB at freq well below rate/2.
    The gain at 0 Hz (low-pass) or at rate/2 (high-pass) is scale. A low-pass at or above
    rate/2, and a high-pass at or below 0 Hz, give {scale, 0, 0, 0, 0}. */
BiquadCoeffs designLowPass1Z (float rate, float freq, float scale);
BiquadCoeffs designLowPass2Z (float rate, float freq, float scale);
BiquadCoeffs designHighPass2Z (float rate, float freq, float scale);

/** Gain 10^(gainDb/20) at freq. The edges where the gain is half of it in dB lie
    widthOctaves apart (closely so well below rate/4). */
BiquadCoeffs designPeaking (float rate, float freq, float widthOctaves, float gainDb, float scale);
/** Zero at freq. With w the angle of freq and k = 2^(widthOctaves/2), limited to w k <= pi,
    the -3 dB edges lie w (k - 1/k) apart in angle, about widthOctaves apart in octaves. */
BiquadCoeffs designNotch (float rate, float freq, float widthOctaves, float scale);
/** -1 (unit gain, inverted) at freq; -3 dB edges as for the notch. */
BiquadCoeffs designBandPass (float rate, float freq, float widthOctaves, float scale);

/** Shelf of gainDb (low shelf when high is false), half of it in dB at freq. */
BiquadCoeffs designShelfQ (float rate, float freq, float gainDb, float q, float scale, bool high);
/** The vintage shelf: slope in [0.70710677, 1.4142135] sets the corner and, with the gain,
    the bump and dip next to it. A boost and a cut of the same size are each other's inverse. */
BiquadCoeffs designShelfSlope (float rate, float freq, float gainDb, float slope, float scale, bool high);
/** designShelfQ with one Q for the numerator and one for the denominator. */
BiquadCoeffs designShelfDualQ (float rate, float freq, float gainDb, float qNum, float qDen, float scale,
                               bool high);

/** The pole of a one-pole low-pass whose -3 dB point is freq; 0 when rate or freq is NaN. */
double onePoleCoef (float rate, float freq);

/** The printed name of a BiquadType ("EqParametric", ...); "" for any other value. */
const char* biquadTypeName (int32_t type);
