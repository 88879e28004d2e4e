#pragma once
// How a measured direction becomes a pair of aligned responses and an interaural delay: the
// method of the panner's built-in sets (HrirGen.cpp describes it), shared with the converter of
// user SOFA files so that both take onsets and delays alike.

#include <cstddef>
#include <vector>

namespace hrir
{
constexpr double pi = 3.14159265358979323846;
/** Output samples before the leading ear's onset. */
constexpr int preRoll = 10;
/** Band limit of the re-sampling, as a fraction of the lower Nyquist frequency. */
constexpr double cutoffFraction = 0.97;

struct Pair
{
    std::vector<double> left, right; // taps each, aligned
    double itd = 0.0;                // output samples, positive delays the left ear
};

/** x (t) for a continuous time t in input samples, band-limited to cutoff (fraction of the
    input Nyquist frequency): Kaiser-windowed sinc, 32 samples each side, beta 9. */
double bandLimitedAt (const std::vector<double>& h, double t, double cutoff);
std::vector<double> lowpass (const std::vector<double>& h, double rate, double cutoffHz);
/** Interaural delay in input samples, positive when the left ear lags: the peak of the
    cross-correlation of both ears low-passed at 3 kHz, within +-1 ms, refined by a parabola. */
double crossCorrelationItd (const std::vector<double>& left, const std::vector<double>& right, double rate);
/** The first (fractional) sample whose magnitude reaches 30 % of the response's peak. */
double onset (const std::vector<double>& h);
/** Raised-cosine fade-in over the first 4 taps, half-Hann fade-out over the last 32. */
std::vector<double> window (std::vector<double> x, int taps);
/** The samples [first, end) of a direction's responses that processDirection reads: from the
    delay's search range, the pre-roll and the interpolation kernel before the earlier onset to
    the set's taps, that range, the kernel and 10 ms after the later one. Found from the onsets
    alone, so a long response costs one pass for its onset; responses shorter than the span
    (the built-in sets' sources: 512 samples at 44.1 and 48 kHz) are read whole. */
struct Span
{
    size_t first = 0, end = 0;
};
Span analysedSpan (double onsetLeft, double onsetRight, size_t length, double rate, int outRate, int taps);

/** Steps 1 to 4: delay, onset, both ears re-sampled at outRate from their onsets (the lagging
    ear's plus the delay) so that both start preRoll samples before tap preRoll, windowed to
    taps. wholeItd rounds the delay to whole output samples. extraItd is an interaural delay
    the responses do not hold (input samples, positive when the left ear lags, as a
    measurement stores it beside aligned responses): it adds to the estimated one, and the
    pair comes out as if the responses held it. */
Pair processDirection (const std::vector<double>& left, const std::vector<double>& right, double rate, int outRate,
                       int taps, bool wholeItd, double extraItd = 0.0);
} // namespace hrir
