/*
 * Turns a sample rate, a frequency and type-dependent parameters into the coefficients of one
 * second-order section, normalised so that a0 is 1. The dispatcher at the end picks a design by
 * type; the designs refuse NaN input, clamp what is merely out of range, work with angles in
 * radians per sample and test the poles before returning. The low-pass and high-pass designs share
 * one routine built on the one-pole coefficient, notch and band-pass share another, and the
 * shelves all end in the dual-Q design. No state is kept, so calls may come in any order.
 */
#include "BiquadDesign.h"

#include "LinearTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double ln2 = 0.69314718055995;
constexpr double sqrtHalf = 0.7071067811865476;

// Shelf angles stay off 0 and pi, where sin is 0 and the poles can land on the unit circle. At a
// rate of 48000 the lower limit is about 0.76 Hz.
constexpr double minShelfAngle = 0.0001;
constexpr double maxShelfAngle = 3.141278494324434; // 0.9999 pi
constexpr float minShelfQ = 0.5f;
constexpr float minSlope = 0.70710677f;
constexpr float maxSlope = 1.4142135f;
constexpr float fixedShelfQ = 0.70710677f;

// Where the vintage shelves put their corner, relative to the requested frequency.
constexpr LinearTable::Breakpoint slopeCornerPoints[] {
    { 0.70710677f, 0.53f }, { 1.0f, 0.66f }, { 1.2f, 0.74f }, { 1.4142135f, 0.80f },
};
// The 4 is the number of breakpoints above; change both together.
constexpr LinearTable slopeCorner { slopeCornerPoints, 4 };

/** a / b, or +-1e10 (by the sign of a) when b is 0. */
double guardedDiv (double a, double b)
{
    if (b != 0.0)
        return a / b;
    // 0 / 0 also takes the positive branch, so a zero rate gives an angle of +1e10, which the band
    // and shelf designs then clamp.
    return a >= 0.0 ? 1e10 : -1e10;
}

double guardedTan (double x)
{
    return guardedDiv (std::sin (x), std::cos (x));
}

double normalisedAngle (float freq, float rate)
{
    return guardedDiv (twoPi * (double) freq, (double) rate);
}

// Infinite values are refused here because nothing later clamps these two. Frequencies need only a
// NaN test in the designs, since their infinities are clamped.
bool validRateAndScale (float rate, float scale)
{
    return std::isfinite (rate) && std::isfinite (scale);
}

// std::clamp hands NaN through unchanged, so callers must have tested for it first.
float clampGainDb (float gainDb)
{
    return std::clamp (gainDb, -biquadMaxGainDb, biquadMaxGainDb);
}

float clampShelfQ (float q)
{
    return std::clamp (q, minShelfQ, biquadMaxShelfQ);
}

float limitWidth (float widthOctaves)
{
    return std::max (widthOctaves, biquadMinWidthOctaves);
}

/** Every value finite and the poles inside the unit circle by a margin (the stability
    triangle, shrunk by poleMargin): a pole within rounding distance of the circle is
    stable only on paper, and the state of a direct form grows by 1 / (1 + a1 + a2). */
bool isStable (const BiquadCoeffs& c)
{
    // The bound on a1 also implies a2 > -1, so a2 needs only its upper test here.
    constexpr double poleMargin = 1e-12;
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
           && std::isfinite (c.a2) && c.a2 < 1.0 - poleMargin && std::abs (c.a1) < 1.0 + c.a2 - poleMargin;
}

/** The last line of defence: whatever slipped past the clamps never leaves as NaN or
    unstable coefficients. */
BiquadCoeffs checked (const BiquadCoeffs& c)
{
    // The fallback drops the caller's scale as well.
    return isStable (c) ? c : biquadPassThrough;
}

enum class TwoPoleKind
{
    lowPassOneZero,
    lowPassTwoZeros,
    highPassTwoZeros
};

// Places a conjugate pole pair at radius p and angle +-w, which gives a1 = -2 p cos w and a2 = p *
// p, then picks the zeros by kind and normalises the gain.
BiquadCoeffs designTwoPole (float rate, float freq, float scale, TwoPoleKind kind)
{
    if (! validRateAndScale (rate, scale) || std::isnan (freq))
        return biquadPassThrough;

    // Unlike biquadPassThrough on bad input, this keeps the requested scale: it is the filter's
    // true limit when the cutoff leaves the whole spectrum open.
    const BiquadCoeffs all { scale, 0.0, 0.0, 0.0, 0.0 };
    const bool lowPass = kind != TwoPoleKind::highPassTwoZeros;
    const float nyquist = rate * 0.5f;

    float f;
    if (lowPass)
    {
        f = freq < 0.0f ? 0.0f : std::min (freq, nyquist);
        // An exact comparison is enough, because std::min returns nyquist itself for any higher
        // frequency.
        if (f == nyquist)
            return all;
    }
    else
    {
        if (freq < 0.0f)
            return all;
        f = std::min (freq, nyquist);
        if (f == 0.0f)
            return all;
    }

    // The same lowered frequency sets both the radius and the angle of the poles.
    const float fc = (float) ((double) f / 1.4142135623731);
    const double c = std::cos (normalisedAngle (fc, rate));
    const double p = onePoleCoef (rate, fc);

    BiquadCoeffs r;
    r.a1 = -2.0 * p * c;
    r.a2 = p * p;
    switch (kind)
    {
        case TwoPoleKind::lowPassOneZero:
        {
            // Makes the gain at 0 Hz equal to scale: the b's sum to 2g and the denominator there
            // is 1 - 2pc + p * p. With c = 0, p = 0.268 and scale 1, g is 0.536 and 2g / 1.072 =
            // 1.
            const double g = (1.0 - 2.0 * p * c + p * p) * scale * 0.5;
            r.b0 = r.b1 = g;
            r.b2 = 0.0;
            break;
        }
        case TwoPoleKind::lowPassTwoZeros:
        {
            const double g = (1.0 - 2.0 * p * c + p * p) * scale * 0.25;
            r.b0 = r.b2 = g;
            r.b1 = 2.0 * g;
            break;
        }
        case TwoPoleKind::highPassTwoZeros:
        {
            // Normalised at rate/2 instead, where z is -1, the b terms add up to 4g and the middle
            // denominator term changes sign.
            const double g = (1.0 + 2.0 * p * c + p * p) * scale * 0.25;
            r.b0 = r.b2 = g;
            r.b1 = -2.0 * g;
            break;
        }
    }

    // Too close to 0 Hz the poles reach the unit circle: the low-pass would pass only DC
    // (with an endless settling time), the high-pass everything.
    if (! isStable (r))
        return lowPass ? BiquadCoeffs { 0.0, 0.0, 0.0, 0.0, 0.0 } : all;
    return r;
}

/** The clamped centre of the band designs as an angle in [0, pi]. */
double bandAngle (float rate, float freq)
{
    const float f = freq < 0.0f ? 0.0f : std::min (freq, rate * 0.5f);
    return std::clamp (normalisedAngle (f, rate), 0.0, pi);
}

/** The band designs' stability test: the poles must lie strictly inside the unit circle,
    which fails where the band vanishes (at 0 Hz and at rate/2) or is wider than the
    spectrum. */
bool bandPolesInside (double c, double a2)
{
    // A NaN fails these comparisons too, so it is reported as not inside.
    return c < 1.0 && c > -1.0 && a2 > -1.0 && a2 < 1.0;
}

enum class NotchKind
{
    notch,
    bandPass
};

// The band reaches from w / k to w * k, so the width is split evenly in octaves around the centre,
// and tan of half its extent sets the pole radius.
BiquadCoeffs designNotchOrBandPass (float rate, float freq, float widthOctaves, float scale, NotchKind kind)
{
    if (! validRateAndScale (rate, scale) || std::isnan (freq) || std::isnan (widthOctaves))
        return biquadPassThrough;

    const float width = limitWidth (widthOctaves);
    const double w = bandAngle (rate, freq);

    // The upper edge w * k stays at or below pi.
    const double k = std::min (std::pow (2.0, (double) width / 2.0), guardedDiv (pi, w));
    // Half the bandwidth in radians. For w = pi/2 and one octave, k is 1.414 and x is 0.555,
    // giving t = 0.62 and a2 = 0.23. As w * k is at most pi, x stays below pi/2 and the tangent
    // does not change sign.
    const double x = (w * k - guardedDiv (w, k)) / 2.0;
    const double t = guardedTan (x);
    const double a2 = guardedDiv (1.0 - t, 1.0 + t);
    const double c = std::cos (w);
    if (! bandPolesInside (c, a2))
        return biquadPassThrough;

    BiquadCoeffs r;
    r.a1 = -c * (1.0 + a2);
    r.a2 = a2;
    if (kind == NotchKind::notch)
    {
        // Puts the zeros on the unit circle at angle w, while the gain at 0 Hz and at rate/2 stays
        // at scale.
        r.b0 = r.b2 = (1.0 + a2) / 2.0 * scale;
        r.b1 = r.a1 * scale;
    }
    else
    {
        // With these signs the response at the centre is -scale, so the band comes out with
        // inverted polarity; the notch minus this band-pass is the input times scale.
        r.b0 = (a2 - 1.0) / 2.0 * scale;
        r.b1 = 0.0;
        r.b2 = (1.0 - a2) / 2.0 * scale;
    }
    return checked (r);
}
} // namespace

//==============================================================================
double onePoleCoef (float rate, float freq)
{
    if (std::isnan (rate) || std::isnan (freq))
        return 0.0;

    // p is the smaller root of p * p - (4 - 2c) p + 1 = 0, the half-power condition of a one-pole
    // low-pass at freq. The roots multiply to 1, so this one is at most 1: it is 1 at 0 Hz, 0.268
    // at rate/4 and 0.172 at rate/2.
    const double c = std::cos (normalisedAngle (freq, rate));
    const double d = 2.0 * c - 4.0;
    const double e = std::max (d * d - 4.0, 0.0);
    return (-d - std::sqrt (e)) / 2.0;
}

BiquadCoeffs designLowPass1Z (float rate, float freq, float scale)
{
    return designTwoPole (rate, freq, scale, TwoPoleKind::lowPassOneZero);
}

BiquadCoeffs designLowPass2Z (float rate, float freq, float scale)
{
    return designTwoPole (rate, freq, scale, TwoPoleKind::lowPassTwoZeros);
}

BiquadCoeffs designHighPass2Z (float rate, float freq, float scale)
{
    return designTwoPole (rate, freq, scale, TwoPoleKind::highPassTwoZeros);
}

BiquadCoeffs designPeaking (float rate, float freq, float widthOctaves, float gainDb, float scale)
{
    if (! validRateAndScale (rate, scale) || std::isnan (freq) || std::isnan (widthOctaves) || std::isnan (gainDb))
        return biquadPassThrough;

    const double a = std::pow (10.0, (double) clampGainDb (gainDb) / 20.0);
    const double w = bandAngle (rate, freq);

    // The widest band whose upper edge stays at or below rate/2.
    const double lnW = w > 0.0 ? std::log (w) : -1e10;
    // Twice the distance from w to pi in octaves: w = pi/4 allows 4 octaves, w = pi/2 only 2. The
    // cap is applied after the minimum width, so near rate/2 the cap wins.
    const float maxWidth = (float) (2.0 * (std::log (pi) - lnW) / ln2);
    const float width = std::min (limitWidth (widthOctaves), maxWidth);

    const double s = std::sin (w);
    const double x = guardedDiv ((double) width * w * ln2, 2.0 * s);
    // Dividing by the root of the gain shares the boost between zeros and poles, so a cut of the
    // same size is the exact inverse of the boost at scale 1.
    const double u = guardedDiv (std::sinh (x) * s, std::sqrt (a));
    const double a2 = guardedDiv (1.0 - u, 1.0 + u);
    const double c = std::cos (w);
    if (! bandPolesInside (c, a2))
        return biquadPassThrough;

    BiquadCoeffs r;
    r.a1 = -(1.0 + a2) * c;
    r.a2 = a2;
    // At the centre the response is a * scale; at 0 Hz and rate/2 it is just scale.
    r.b0 = ((1.0 - a2) * a + (1.0 + a2)) * scale / 2.0;
    r.b1 = r.a1 * scale;
    r.b2 = ((1.0 + a2) - (1.0 - a2) * a) * scale / 2.0;
    return checked (r);
}

BiquadCoeffs designNotch (float rate, float freq, float widthOctaves, float scale)
{
    return designNotchOrBandPass (rate, freq, widthOctaves, scale, NotchKind::notch);
}

BiquadCoeffs designBandPass (float rate, float freq, float widthOctaves, float scale)
{
    return designNotchOrBandPass (rate, freq, widthOctaves, scale, NotchKind::bandPass);
}

BiquadCoeffs designShelfQ (float rate, float freq, float gainDb, float q, float scale, bool high)
{
    return designShelfDualQ (rate, freq, gainDb, q, q, scale, high);
}

BiquadCoeffs designShelfDualQ (float rate, float freq, float gainDb, float qNum, float qDen, float scale, bool high)
{
    if (! validRateAndScale (rate, scale) || std::isnan (freq) || std::isnan (gainDb) || std::isnan (qNum)
        || std::isnan (qDen))
        return biquadPassThrough;

    const double w = std::clamp (normalisedAngle (freq, rate), minShelfAngle, maxShelfAngle);
    // The divisor is 40 because the shelf's plateau gain is a squared: +12 dB gives a = 1.995 and
    // a plateau of 3.98.
    const double a = std::pow (10.0, (double) clampGainDb (gainDb) / 40.0);
    const double s = std::sin (w);
    const double c = std::cos (w);
    const double rootA2 = 2.0 * std::sqrt (a);
    // Separate Q values for zeros and poles change only the shape around the corner, not the gain
    // at 0 Hz or rate/2.
    const double alphaNum = s / (2.0 * (double) clampShelfQ (qNum));
    const double alphaDen = s / (2.0 * (double) clampShelfQ (qDen));
    const double ap = a + 1.0, am = a - 1.0;

    double b0, b1, b2, a0, a1, a2;
    if (! high)
    {
        b0 = a * (ap - am * c + rootA2 * alphaNum);
        b1 = 2.0 * a * (am - ap * c);
        b2 = a * (ap - am * c - rootA2 * alphaNum);
        a0 = ap + am * c + rootA2 * alphaDen;
        a1 = -2.0 * (am + ap * c);
        a2 = ap + am * c - rootA2 * alphaDen;
    }
    else
    {
        b0 = a * (ap + am * c + rootA2 * alphaNum);
        b1 = -2.0 * a * (am + ap * c);
        b2 = a * (ap + am * c - rootA2 * alphaNum);
        a0 = ap - am * c + rootA2 * alphaDen;
        a1 = 2.0 * (am - ap * c);
        a2 = ap - am * c - rootA2 * alphaDen;
    }

    const double inv = a0 != 0.0 ? 1.0 / a0 : 1e10;
    // Dividing by a0 brings the section to a0 = 1; scale belongs to the numerator only, or it
    // would move the poles.
    return checked ({ b0 * inv * scale, b1 * inv * scale, b2 * inv * scale, a1 * inv, a2 * inv });
}

// Derives a moved corner and two gain-dependent Q values from the slope, then leaves the rate and
// scale checks to designShelfDualQ.
BiquadCoeffs designShelfSlope (float rate, float freq, float gainDb, float slope, float scale, bool high)
{
    if (std::isnan (slope) || std::isnan (gainDb) || std::isnan (freq))
        return biquadPassThrough;

    const float gain = clampGainDb (gainDb);
    const float s = std::clamp (slope, minSlope, maxSlope);
    // Runs from 0 at the gentlest slope to 1 at the steepest and blends the two sets of Q factors
    // below; slope 1 gives 0.414.
    const double r = ((double) s - sqrtHalf) / sqrtHalf;

    const float m = slopeCorner.lookup (s);
    // A low shelf's corner moves up and a high shelf's down: with m = 0.66, 1000 Hz becomes 1515
    // Hz or 660 Hz.
    const float corner = high ? freq * m : freq / m;

    const double g = std::abs ((double) gain);
    const float qBoost = (float) (s + g * ((1.0 - r) * 0.032944 + r * 0.063333));
    // At the gentlest slope and 12 dB, qBoost is about 1.10 and qCut about 0.57. Should qCut come
    // out under 0.5, clampShelfQ raises it.
    const float qCut = (float) (s - g * (r * 0.027222 + (1.0 - r) * 0.0115));

    if (gain >= 0.0f)
        return designShelfDualQ (rate, corner, gain, qBoost, qCut, scale, high);
    // Exchanging the Q values makes a cut the exact inverse of the equal boost at scale 1, as the
    // corner depends on the slope and not on the gain.
    return designShelfDualQ (rate, corner, gain, qCut, qBoost, scale, high);
}

// The width field changes meaning with the type: octaves for parametric, notch and band-pass,
// slope for the 2A shelves, Q for the 2R shelves. The other types ignore it.
BiquadCoeffs designBiquad (int32_t type, const BiquadDesign& d)
{
    switch (type)
    {
        case Eq2P1ZLowPass:  return designLowPass1Z (d.rate, d.freq, d.scale);
        case Eq2P2ZLowPass:  return designLowPass2Z (d.rate, d.freq, d.scale);
        case Eq2P2ZHighPass: return designHighPass2Z (d.rate, d.freq, d.scale);
        case EqParametric:   return designPeaking (d.rate, d.freq, d.width, d.gainDb, d.scale);
        case EqNotch:        return designNotch (d.rate, d.freq, d.width, d.scale);
        case EqBandPass:     return designBandPass (d.rate, d.freq, d.width, d.scale);
        case EqLowShelf2:    return designShelfQ (d.rate, d.freq, d.gainDb, fixedShelfQ, d.scale, false);
        case EqHighShelf2:   return designShelfQ (d.rate, d.freq, d.gainDb, fixedShelfQ, d.scale, true);
        case EqLowShelf2A:   return designShelfSlope (d.rate, d.freq, d.gainDb, d.width, d.scale, false);
        case EqHighShelf2A:  return designShelfSlope (d.rate, d.freq, d.gainDb, d.width, d.scale, true);
        case EqLowShelf2R:   return designShelfQ (d.rate, d.freq, d.gainDb, d.width, d.scale, false);
        case EqHighShelf2R:  return designShelfQ (d.rate, d.freq, d.gainDb, d.width, d.scale, true);
        default:             return biquadPassThrough;
    }
}

BiquadCoeffs designBiquadOrBypass (int32_t type, const BiquadDesign& design, bool bypass)
{
    // Bypass also ignores the design's scale.
    return bypass ? biquadPassThrough : designBiquad (type, design);
}

const char* biquadTypeName (int32_t type)
{
    // Indexed directly by type, so the order must follow the numeric values of the type constants.
    static const char* const names[biquadTypeCount] {
        "Eq2P1ZLowPass", "Eq2P2ZLowPass", "Eq2P2ZHighPass", "EqParametric",  "EqNotch",      "EqBandPass",
        "EqLowShelf2",   "EqHighShelf2",  "EqLowShelf2A",   "EqHighShelf2A", "EqLowShelf2R", "EqHighShelf2R",
    };
    return type >= 0 && type < biquadTypeCount ? names[type] : "";
}
