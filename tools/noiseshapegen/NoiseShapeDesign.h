#pragma once
// Design of the limiter's noise-shaping filters (plain C++, no JUCE).
//
// Method. The dither feeds the filtered total error back, so the added noise is shaped by
// N(z) = 1 - z^-1 H(z). For each shape and rate the taps h[0..L-1] minimise the weighted
// noise power
//     J(h) = sum over a dense grid of 0..rate/2 of W(f) |N(e^jw)|^2,
// a quadratic form in h (least squares of the noise transfer function against the weight),
// subject to linear equalities: the shapes' fixed first taps, and their fixed response
// values (at 0 Hz and half the rate a real level of either sign; at other frequencies a
// level whose phase is searched). The weight is an inverse hearing threshold: W(f) =
// 10^(-alpha * min (T(f) - Tmin, depth) / 10), T Terhardt's threshold in quiet held at its
// 1 kHz value below 1 kHz, so noise moves from where the ear is most sensitive (2-6 kHz) to
// where it is least (above 15 kHz); alpha sets how far, depth caps the boost. The "96 kHz"
// shapes instead weigh 0-20 kHz flat and let the weight fall above it, moving noise out of
// the audio band at high rates and staying nearly flat at 44.1 kHz.

#include <string>
#include <vector>

namespace noiseshape
{
/** What one shape asks of its weight. */
struct ShapeSpec
{
    const char* name;
    enum Kind
    {
        flat,
        threshold,
        ultrasonic
    } kind;
    double alpha; // threshold kind: exponent of the inverse threshold
    double depth; // dB: the largest weight range (threshold) or the fall above 20 kHz
};

/** A response value the design must hit: level (dB) of N at a frequency and rate. */
struct ResponsePoint
{
    int shape;
    int rate;
    double hz;
    double db;
};

/** Taps the design keeps as given, from the first. */
struct FixedTaps
{
    int shape;
    int rate;
    std::vector<double> taps;
    std::vector<std::string> texts; // as written, so the generated source keeps them exactly
};

constexpr int numShapes = 12;
constexpr int numRates = 10;
extern const int rates[numRates];
extern const int tapsPerRate[numRates];
extern const ShapeSpec shapes[numShapes];
extern const std::vector<ResponsePoint> responsePoints;
extern const std::vector<FixedTaps> fixedTaps;

/** Terhardt's threshold in quiet (dB SPL) at f Hz (f held at 20 Hz at least). */
double thresholdDb (double hz);
/** A-weighting gain in dB at f Hz (0 dB at 1 kHz). */
double aWeightingDb (double hz);
/** The design weight of a shape at f Hz. */
double designWeight (const ShapeSpec& shape, double hz);

/** |1 - e^-jw sum h[k] e^-jwk| in dB. */
double responseDb (const std::vector<double>& h, double hz, double rate);

/** The taps of one shape at one rate (a single 0 for "Flat"). */
std::vector<double> designShape (int shape, int rateIndex);

/** Noise power of the shaped noise against flat TPDF, in dB (10 log10 (1 + sum h^2)). */
double addedNoiseDb (const std::vector<double>& h);
/** The drop in noise power weighted by the inverse threshold in quiet (0..rate/2), in dB. */
double weightedReductionDb (const std::vector<double>& h, double rate);
/** The same with A-weighting. */
double aWeightedReductionDb (const std::vector<double>& h, double rate);
} // namespace noiseshape
