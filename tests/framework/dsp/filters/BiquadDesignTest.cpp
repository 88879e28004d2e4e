// Second-order filter design: coefficients against hand-worked sets, measured responses
// against the coefficients' own response, the designs at their known points (centre gains,
// -3 dB points, shelf plateaus, the vintage shelves' dip and bump), and hostile requests.

#include "BiquadDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Complex = std::complex<double>;

constexpr double pi = 3.141592653589793;
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();
const std::vector<float> rates { 44100.0f, 48000.0f, 96000.0f, 192000.0f };

std::string describe (int type, const BiquadDesign& d)
{
    return "type " + std::to_string (type) + " rate " + std::to_string (d.rate) + " freq " + std::to_string (d.freq)
           + " width " + std::to_string (d.width) + " gain " + std::to_string (d.gainDb) + " scale "
           + std::to_string (d.scale);
}

/** H(e^jw) evaluated from the coefficients. */
Complex response (const BiquadCoeffs& c, double w)
{
    const Complex z1 = std::polar (1.0, -w), z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

double magnitudeDb (const BiquadCoeffs& c, double w)
{
    return 20.0 * std::log10 (std::abs (response (c, w)));
}

double angleOf (double freq, double rate)
{
    return 2.0 * pi * freq / rate;
}

/** The largest pole radius, from the roots of z^2 + a1 z + a2. */
double maxPoleRadius (const BiquadCoeffs& c)
{
    const double disc = c.a1 * c.a1 - 4.0 * c.a2;
    if (disc < 0.0)
        return std::sqrt (c.a2);
    // The root of larger magnitude without cancellation, the other from the product a2.
    const double q = -0.5 * (c.a1 + std::copysign (std::sqrt (disc), c.a1));
    if (q == 0.0)
        return 0.0;
    return std::max (std::abs (q), std::abs (c.a2 / q));
}

bool allFinite (const BiquadCoeffs& c)
{
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
           && std::isfinite (c.a2);
}

bool sameSet (const BiquadCoeffs& a, const BiquadCoeffs& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

bool nearSet (const BiquadCoeffs& a, const BiquadCoeffs& b, double tolerance)
{
    return std::abs (a.b0 - b.b0) <= tolerance && std::abs (a.b1 - b.b1) <= tolerance
           && std::abs (a.b2 - b.b2) <= tolerance && std::abs (a.a1 - b.a1) <= tolerance
           && std::abs (a.a2 - b.a2) <= tolerance;
}

::testing::AssertionResult isSet (const BiquadCoeffs& c, const BiquadCoeffs& expected)
{
    if (sameSet (c, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got {" << c.b0 << ", " << c.b1 << ", " << c.b2 << ", " << c.a1 << ", "
                                         << c.a2 << "}, expected {" << expected.b0 << ", " << expected.b1 << ", "
                                         << expected.b2 << ", " << expected.a1 << ", " << expected.a2 << "}";
}

/** The steady-state gain of a sine of angle w through a plain direct-form I filter in
    double precision: the output is fitted with a sine and a cosine after the transient
    has died away. */
double measuredGainDb (const BiquadCoeffs& c, double w)
{
    const double r = maxPoleRadius (c);
    const double warmUp = r > 0.0 ? std::ceil (std::log (1e-12) / std::log (r)) : 0.0;
    const size_t settle = (size_t) std::min (warmUp, 2.0e6) + 64;
    const size_t period = (size_t) std::ceil (2.0 * pi / w);
    const size_t measure = std::max<size_t> (8192, 4 * period);

    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
    for (size_t n = 0; n < settle + measure; ++n)
    {
        const double phase = w * (double) n;
        const double x = std::sin (phase);
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        if (n >= settle)
        {
            const double s = x, co = std::cos (phase);
            ss += s * s;
            sc += s * co;
            cc += co * co;
            ys += y * s;
            yc += y * co;
        }
    }
    // Least squares for y = p sin + q cos.
    const double det = ss * cc - sc * sc;
    const double p = (ys * cc - yc * sc) / det;
    const double q = (yc * ss - ys * sc) / det;
    return 20.0 * std::log10 (std::hypot (p, q));
}

/** The angle in (lo, hi) where the response crosses targetDb (one crossing assumed). */
double findCrossing (const BiquadCoeffs& c, double lo, double hi, double targetDb)
{
    const bool risingAtLo = magnitudeDb (c, lo) < targetDb;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if ((magnitudeDb (c, mid) < targetDb) == risingAtLo)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

struct DesignCase
{
    int type;
    float freq, width, gainDb;
};

/** Every type, narrow and wide, boost and cut. */
const std::vector<DesignCase> designCases {
    { Eq2P1ZLowPass, 1000.0f, 0.0f, 0.0f },    { Eq2P1ZLowPass, 8000.0f, 0.0f, 0.0f },
    { Eq2P2ZLowPass, 150.0f, 0.0f, 0.0f },     { Eq2P2ZLowPass, 5000.0f, 0.0f, 0.0f },
    { Eq2P2ZHighPass, 80.0f, 0.0f, 0.0f },     { Eq2P2ZHighPass, 3000.0f, 0.0f, 0.0f },
    { EqParametric, 1000.0f, 1.0f, 12.0f },    { EqParametric, 250.0f, 0.3f, -18.0f },
    { EqParametric, 12000.0f, 2.0f, 6.0f },    { EqNotch, 1000.0f, 1.0f, 0.0f },
    { EqNotch, 6000.0f, 0.25f, 0.0f },         { EqBandPass, 500.0f, 2.0f, 0.0f },
    { EqBandPass, 9000.0f, 0.5f, 0.0f },       { EqLowShelf2, 200.0f, 0.0f, 9.0f },
    { EqHighShelf2, 6000.0f, 0.0f, -12.0f },   { EqLowShelf2A, 120.0f, 1.0f, 12.0f },
    { EqLowShelf2A, 400.0f, 1.4142135f, -9.0f }, { EqHighShelf2A, 8000.0f, 0.70710677f, 15.0f },
    { EqHighShelf2A, 3000.0f, 1.2f, -6.0f },   { EqLowShelf2R, 300.0f, 2.0f, -10.0f },
    { EqHighShelf2R, 5000.0f, 0.6f, 8.0f },
};

//==============================================================================
TEST (BiquadDesignTest, MeasuredResponseMatchesTheDesignedResponse)
{
    for (float rate : rates)
        for (const auto& dc : designCases)
        {
            const BiquadDesign d { rate, dc.freq, dc.width, dc.gainDb, 1.0f };
            const BiquadCoeffs c = designBiquad (dc.type, d);
            ASSERT_FALSE (sameSet (c, biquadPassThrough)) << describe (dc.type, d);

            std::vector<double> freqs { dc.freq * 0.7, dc.freq * 1.02, dc.freq * 1.4 };
            for (int i = 0; i < 10; ++i)
                freqs.push_back (20.0 * std::pow (0.45 * rate / 20.0, i / 9.0));

            for (double f : freqs)
            {
                const double w = angleOf (f, rate);
                const double expected = magnitudeDb (c, w);
                if (expected < -100.0)
                    continue; // in a zero: nothing to measure
                EXPECT_NEAR (measuredGainDb (c, w), expected, 0.05) << describe (dc.type, d) << " at " << f << " Hz";
            }
        }
}

// Coefficients worked out apart from the code, in double precision from the design formulas
// (with the float roundings the designs make: the low- and high-pass corner fc and the vintage
// shelves' Qs; within 1e-9, as the slope table interpolates in float): one setting of every
// type, so that a wrong design cannot pass by agreeing with itself.
TEST (BiquadDesignTest, EveryTypeGivesTheHandWorkedCoefficients)
{
    struct Case
    {
        int type;
        float rate, freq, width, gainDb;
        double b0, b1, b2, a1, a2;
    };
    const std::vector<Case> cases = {
        { Eq2P1ZLowPass, 48000.0f, 1000.0f, 0.0f, 0.0f, 0.00780490392338823, 0.00780490392338823, 0, -1.81550436147643, 0.831114169323204 },
        { Eq2P2ZLowPass, 44100.0f, 5000.0f, 0.0f, 0.0f, 0.0758366662827587, 0.151673332565517, 0.0758366662827587, -1.06942145480456, 0.372768119935592 },
        { Eq2P2ZHighPass, 48000.0f, 80.0f, 0.0f, 0.0f, 0.99262257671347, -1.98524515342694, 0.99262257671347, -1.98519072705259, 0.985299579801289 },
        { EqParametric, 48000.0f, 1000.0f, 1.0f, 12.0f, 1.06758588092979, -1.93793429666723, 0.887070774390311, -1.93793429666723, 0.954656655320098 },
        // 2.5 octaves at 12 kHz reach past 22.05 kHz: the width is limited
        { EqParametric, 44100.0f, 12000.0f, 2.5f, -9.0f, 0.563913175460288, 0.0897524812213176, 0.0842707227713275, 0.0897524812213176, -0.351816101768385 },
        { EqNotch, 48000.0f, 1000.0f, 0.5f, 0.0f, 0.977707456563155, -1.9386860674728, 0.977707456563155, -1.9386860674728, 0.95541491312631 },
        { EqBandPass, 96000.0f, 5000.0f, 1.0f, 0.0f, -0.104118560846343, 0, 0.104118560846343, -1.69667425438007, 0.791762878307314 },
        { EqLowShelf2R, 48000.0f, 200.0f, 0.70710677f, 6.0f, 1.00644557795773, -1.96861235180334, 0.963120057649313, -1.96885010686897, 0.969327880541409 },
        { EqHighShelf2R, 48000.0f, 8000.0f, 2.0f, -8.0f, 0.523128027213135, -0.260885240046677, 0.322130404681395, -1.09706704450072, 0.681440236348577 },
        { EqLowShelf2A, 48000.0f, 100.0f, 1.0f, 9.0f, 1.00008544764354, -1.98145381971024, 0.982022772431701, -1.98166492488703, 0.981897114898449 },
        { EqHighShelf2A, 48000.0f, 10000.0f, 1.4142135f, -6.0f, 0.671719336823292, -0.35202759050102, 0.306782519751135, -1.01414049931631, 0.640614765389713 },
    };
    for (const auto& k : cases)
    {
        const BiquadDesign d { k.rate, k.freq, k.width, k.gainDb, 1.0f };
        const BiquadCoeffs c = designBiquad (k.type, d);
        EXPECT_TRUE (nearSet (c, { k.b0, k.b1, k.b2, k.a1, k.a2 }, 1e-9)) << describe (k.type, d) << ": got {" << c.b0 << ", "
                                                                           << c.b1 << ", " << c.b2 << ", " << c.a1 << ", " << c.a2 << "}";
    }
}

// The vintage shelves' dip and bump next to their corner, where the two Qs put them: worked out
// from the design formulas apart from the code (slope table, corner shift, the Qs of boost and
// cut), as the response's lowest and highest point between 10 Hz and 0.49 of the rate.
TEST (BiquadDesignTest, VintageShelvesDipAndBumpWhereTheirQsPutThem)
{
    struct Case
    {
        bool high;
        float freq, gainDb, slope;
        double dipDb, dipHz, bumpDb, bumpHz;
    };
    const std::vector<Case> cases = {
        { false, 150.0f, 12.0f, 1.4142135f, -5.9755, 283.7, 12.7537, 85.0 },
        { false, 150.0f, 6.0f, 1.0f, -2.1840, 326.9, 6.0037, 35.1 },
        { true, 6000.0f, 12.0f, 1.4142135f, -5.9755, 3232.4, 12.7537, 9498.5 },
        { false, 100.0f, -9.0f, 1.2f, -9.2492, 52.3, 3.9545, 196.5 },
    };
    constexpr double rate = 48000.0;
    for (const auto& k : cases)
    {
        const BiquadCoeffs c = designShelfSlope ((float) rate, k.freq, k.gainDb, k.slope, 1.0f, k.high);
        double dip = 1e9, dipHz = 0.0, bump = -1e9, bumpHz = 0.0;
        constexpr int steps = 20000;
        for (int i = 0; i <= steps; ++i)
        {
            const double f = 10.0 * std::pow (0.49 * rate / 10.0, (double) i / steps);
            const double db = magnitudeDb (c, angleOf (f, rate));
            if (db < dip)
            {
                dip = db;
                dipHz = f;
            }
            if (db > bump)
            {
                bump = db;
                bumpHz = f;
            }
        }
        const std::string what = std::string (k.high ? "high" : "low") + " " + std::to_string (k.freq) + " Hz "
                                 + std::to_string (k.gainDb) + " dB slope " + std::to_string (k.slope);
        EXPECT_NEAR (dip, k.dipDb, 0.002) << what;
        EXPECT_NEAR (bump, k.bumpDb, 0.002) << what;
        EXPECT_NEAR (dipHz / k.dipHz, 1.0, 0.003) << what;
        EXPECT_NEAR (bumpHz / k.bumpHz, 1.0, 0.003) << what;
    }
}

TEST (BiquadDesignTest, LowAndHighPassMeetTheirSpecification)
{
    for (float rate : rates)
        for (float scale : { 1.0f, 0.5f })
        {
            // Well below the Nyquist frequency the pole pair is Butterworth-like: -3.01 dB
            // at the cut-off.
            const float cutoff = rate / 480.0f;
            const double wc = angleOf (cutoff, rate);
            const double scaleDb = 20.0 * std::log10 (scale);

            const BiquadCoeffs lp1 = designLowPass1Z (rate, cutoff, scale);
            const BiquadCoeffs lp2 = designLowPass2Z (rate, cutoff, scale);
            const BiquadCoeffs hp = designHighPass2Z (rate, cutoff, scale);
            for (const auto& c : { lp1, lp2, hp })
                EXPECT_NEAR (magnitudeDb (c, wc) - scaleDb, -3.0103, 0.02) << rate;

            // Unity (times scale) in the pass band end, a zero at the other.
            EXPECT_NEAR (std::abs (response (lp1, 0.0)), scale, 1e-9);
            EXPECT_NEAR (std::abs (response (lp2, 0.0)), scale, 1e-9);
            EXPECT_NEAR (std::abs (response (hp, pi)), scale, 1e-9);
            EXPECT_NEAR (std::abs (response (hp, 0.0)), 0.0, 1e-12);
            EXPECT_NEAR (std::abs (response (lp2, pi)), 0.0, 1e-12);
            EXPECT_EQ (lp1.b2, 0.0);
            EXPECT_EQ (lp1.b0, lp1.b1); // single zero at z = -1
            EXPECT_EQ (lp2.b1, 2.0 * lp2.b0);
            EXPECT_EQ (lp2.b2, lp2.b0);
            EXPECT_EQ (hp.b1, -2.0 * hp.b0);

            // The pole pair sits at the angle of freq / sqrt 2 with the one-pole radius.
            for (float freq : { 1000.0f, 5000.0f })
            {
                const BiquadCoeffs c = designLowPass2Z (rate, freq, scale);
                const float fc = (float) (freq / 1.4142135623731);
                const double radius = std::sqrt (c.a2);
                EXPECT_NEAR (radius, onePoleCoef (rate, fc), 1e-12);
                EXPECT_NEAR (std::acos (-c.a1 / (2.0 * radius)), angleOf (fc, rate), 1e-9);
            }
        }
}

TEST (BiquadDesignTest, OnePoleCoefficientPutsMinus3DbAtTheFrequency)
{
    for (float rate : rates)
        for (float freq : { 10.0f, 1000.0f, 0.3f * rate, 0.5f * rate })
        {
            const double p = onePoleCoef (rate, freq);
            EXPECT_GE (p, 0.0);
            EXPECT_LT (p, 1.0);
            // y = (1 - p) x + p y[-1]
            const BiquadCoeffs onePole { 1.0 - p, 0.0, 0.0, -p, 0.0 };
            EXPECT_NEAR (magnitudeDb (onePole, angleOf (freq, rate)), -3.0103, 1e-4) << rate << " " << freq;
        }
    EXPECT_EQ (onePoleCoef (48000.0f, nanF), 0.0);
    EXPECT_EQ (onePoleCoef (nanF, 1000.0f), 0.0);
}

TEST (BiquadDesignTest, PeakingHasItsGainAtTheCentreAndItsWidthBetweenTheEdges)
{
    for (float rate : rates)
    {
        for (float gain : { 12.0f, -12.0f, 3.0f, -24.0f, 40.0f })
            for (float freq : { 100.0f, 1000.0f, 0.4f * rate })
            {
                const BiquadCoeffs c = designPeaking (rate, freq, 1.0f, gain, 1.0f);
                EXPECT_NEAR (magnitudeDb (c, angleOf (freq, rate)), gain, 1e-9) << rate << " " << freq;
                EXPECT_NEAR (magnitudeDb (c, 0.0), 0.0, 1e-9);
                EXPECT_NEAR (magnitudeDb (c, pi), 0.0, 1e-9);
            }

        // The edges at half the gain in dB lie width octaves apart (closely so well below rate/4).
        for (float width : { 0.25f, 1.0f, 2.0f })
        {
            const float freq = rate / 200.0f;
            const double w = angleOf (freq, rate);
            const BiquadCoeffs c = designPeaking (rate, freq, width, 12.0f, 1.0f);
            const double lo = findCrossing (c, 1e-6, w, 6.0), hi = findCrossing (c, w, pi, 6.0);
            EXPECT_NEAR (std::log2 (hi / lo), width, 0.002 * width) << rate << " " << width;
        }

        // 0 dB passes everything unchanged: the numerator equals the denominator.
        const BiquadCoeffs flat = designPeaking (rate, 1000.0f, 1.0f, 0.0f, 1.0f);
        EXPECT_TRUE (nearSet (flat, { 1.0, flat.a1, flat.a2, flat.a1, flat.a2 }, 1e-15));
        for (double w : { 0.01, 0.1, 1.0, 3.0 })
            EXPECT_NEAR (magnitudeDb (flat, w), 0.0, 1e-12);
    }

    // A width reaching past the Nyquist frequency is limited to 2 log2 (pi / w): the upper
    // edge then sits at rate/2.
    const double w = angleOf (10000.0, 48000.0);
    const float maxWidth = (float) (2.0 * std::log2 (pi / w));
    const BiquadCoeffs wide = designPeaking (48000.0f, 10000.0f, 10.0f, 12.0f, 1.0f);
    const BiquadCoeffs limited = designPeaking (48000.0f, 10000.0f, maxWidth, 12.0f, 1.0f);
    EXPECT_TRUE (nearSet (wide, limited, 1e-6));
    EXPECT_TRUE (isSet (designPeaking (48000.0f, 10000.0f, 40.0f, 12.0f, 1.0f), wide));
    EXPECT_NEAR (magnitudeDb (wide, w), 12.0, 1e-9);
}

TEST (BiquadDesignTest, NotchAndBandPassHaveTheirCentreAndBandwidth)
{
    for (float rate : rates)
        for (float freq : { 200.0f, 2000.0f, 0.3f * rate })
            for (float width : { 0.1f, 1.0f, 3.0f })
            {
                const double w = angleOf (freq, rate);
                const double k = std::min (std::pow (2.0, width / 2.0), pi / w);
                const BiquadCoeffs notch = designNotch (rate, freq, width, 1.0f);
                const BiquadCoeffs band = designBandPass (rate, freq, width, 1.0f);

                EXPECT_LT (std::abs (response (notch, w)), 1e-9);
                EXPECT_NEAR (std::abs (response (notch, 0.0)), 1.0, 1e-9);
                EXPECT_NEAR (std::abs (response (notch, pi)), 1.0, 1e-9);

                const Complex centre = response (band, w);
                EXPECT_NEAR (centre.real(), -1.0, 1e-9) << rate << " " << freq << " " << width;
                EXPECT_NEAR (centre.imag(), 0.0, 1e-9);
                EXPECT_LT (std::abs (response (band, 0.0)), 1e-12);
                EXPECT_LT (std::abs (response (band, pi)), 1e-12);

                // Both are -3 dB at edges w (k - 1/k) apart.
                for (const auto& c : { notch, band })
                {
                    const double lo = findCrossing (c, 1e-9, w, -3.0103), hi = findCrossing (c, w, pi, -3.0103);
                    EXPECT_NEAR ((hi - lo) / (w * (k - 1.0 / k)), 1.0, 1e-6) << rate << " " << freq << " " << width;
                }
            }

    // A notch (and band-pass) narrower than one cent is one cent wide.
    for (float width : { 0.0f, 0.0005f, -2.0f })
    {
        EXPECT_TRUE (isSet (designNotch (48000.0f, 1000.0f, width, 1.0f),
                            designNotch (48000.0f, 1000.0f, 0.00083333335f, 1.0f)));
        EXPECT_TRUE (isSet (designBandPass (48000.0f, 1000.0f, width, 1.0f),
                            designBandPass (48000.0f, 1000.0f, 0.00083333335f, 1.0f)));
    }
}

TEST (BiquadDesignTest, ShelvesReachTheirGainWithHalfOfItAtTheCorner)
{
    for (float rate : rates)
        for (int type : { EqLowShelf2, EqHighShelf2, EqLowShelf2R, EqHighShelf2R })
            for (float gain : { 12.0f, -12.0f, 4.5f, -30.0f })
                for (float freq : { 100.0f, 1000.0f, 8000.0f })
                {
                    const float q = type == EqLowShelf2R || type == EqHighShelf2R ? 1.7f : 0.0f;
                    const BiquadDesign d { rate, freq, q, gain, 1.0f };
                    const BiquadCoeffs c = designBiquad (type, d);
                    const bool high = type == EqHighShelf2 || type == EqHighShelf2R;
                    EXPECT_NEAR (magnitudeDb (c, high ? pi : 0.0), gain, 1e-6) << describe (type, d);
                    EXPECT_NEAR (magnitudeDb (c, high ? 0.0 : pi), 0.0, 1e-6) << describe (type, d);
                    EXPECT_NEAR (magnitudeDb (c, angleOf (freq, rate)), gain / 2.0, 1e-6) << describe (type, d);
                }

    // The case from the design notes: +12 dB at 1 kHz and 48 kHz.
    const BiquadCoeffs low = designShelfQ (48000.0f, 1000.0f, 12.0f, 0.70710677f, 1.0f, false);
    EXPECT_NEAR (magnitudeDb (low, angleOf (1000.0, 48000.0)), 6.0, 1e-9);
    EXPECT_NEAR (magnitudeDb (low, angleOf (10.0, 48000.0)), 12.0, 0.01);

    // The fixed-Q types are the Q design at 0.70710677; equal Qs are the single-Q design;
    // Qs below 0.5 count as 0.5; 0 dB is the pass-through set up to rounding.
    for (bool high : { false, true })
    {
        const BiquadDesign d { 48000.0f, 700.0f, 3.0f, -7.0f, 1.0f };
        EXPECT_TRUE (isSet (designBiquad (high ? EqHighShelf2 : EqLowShelf2, d),
                            designShelfQ (d.rate, d.freq, d.gainDb, 0.70710677f, 1.0f, high)));
        EXPECT_TRUE (isSet (designBiquad (high ? EqHighShelf2R : EqLowShelf2R, d),
                            designShelfQ (d.rate, d.freq, d.gainDb, 3.0f, 1.0f, high)));
        EXPECT_TRUE (isSet (designShelfDualQ (d.rate, d.freq, d.gainDb, 1.3f, 1.3f, 1.0f, high),
                            designShelfQ (d.rate, d.freq, d.gainDb, 1.3f, 1.0f, high)));
        for (float q : { 0.1f, 0.0f, -4.0f })
            EXPECT_TRUE (isSet (designShelfQ (d.rate, d.freq, d.gainDb, q, 1.0f, high),
                                designShelfQ (d.rate, d.freq, d.gainDb, 0.5f, 1.0f, high)));
        const BiquadCoeffs flat = designShelfQ (d.rate, d.freq, 0.0f, 2.0f, 1.0f, high);
        EXPECT_TRUE (nearSet (flat, { 1.0, flat.a1, flat.a2, flat.a1, flat.a2 }, 1e-15));

        // A boost and a cut of the same size undo each other.
        const BiquadCoeffs boost = designShelfQ (d.rate, d.freq, 9.0f, 2.0f, 1.0f, high);
        const BiquadCoeffs cut = designShelfQ (d.rate, d.freq, -9.0f, 2.0f, 1.0f, high);
        for (double w : { 0.001, 0.05, 0.09, 0.2, 1.0, 3.0 })
            EXPECT_NEAR (magnitudeDb (boost, w) + magnitudeDb (cut, w), 0.0, 1e-9);
    }
}

TEST (BiquadDesignTest, VintageShelvesReachTheirGainWithABumpAndADip)
{
    for (float rate : rates)
        for (bool high : { false, true })
            for (float slope : { 0.70710677f, 1.0f, 1.2f, 1.4142135f })
                for (float gain : { 12.0f, 6.0f })
                {
                    const float freq = high ? 6000.0f : 150.0f;
                    const BiquadCoeffs boost = designShelfSlope (rate, freq, gain, slope, 1.0f, high);
                    const BiquadCoeffs cut = designShelfSlope (rate, freq, -gain, slope, 1.0f, high);
                    const std::string what = std::to_string (rate) + (high ? " high" : " low") + " slope "
                                             + std::to_string (slope) + " gain " + std::to_string (gain);

                    EXPECT_NEAR (magnitudeDb (boost, high ? pi : 0.0), gain, 1e-6) << what;
                    EXPECT_NEAR (magnitudeDb (boost, high ? 0.0 : pi), 0.0, 1e-6) << what;

                    // Swapping the two Qs makes the cut the exact inverse of the boost, and
                    // the boost dips below 0 dB next to its corner (the cut bumps above).
                    double dip = 0.0, bump = -1e9;
                    for (int i = 0; i <= 2000; ++i)
                    {
                        const double w = pi * std::pow (10.0, -4.0 * i / 2000.0);
                        const double b = magnitudeDb (boost, w);
                        EXPECT_NEAR (b + magnitudeDb (cut, w), 0.0, 1e-9) << what;
                        dip = std::min (dip, b);
                        bump = std::max (bump, b);
                    }
                    EXPECT_LT (dip, -0.5) << what;
                    EXPECT_LT (bump, gain + 1.0) << what;
                    if (slope > 1.4f && gain >= 12.0f)
                    {
                        EXPECT_GT (bump, gain + 0.5) << "the steepest slope overshoots its shelf: " << what;
                    }
                }

    // Slopes outside the range design as the nearest bound.
    for (bool high : { false, true })
    {
        EXPECT_TRUE (isSet (designShelfSlope (48000.0f, 500.0f, 8.0f, 0.1f, 1.0f, high),
                            designShelfSlope (48000.0f, 500.0f, 8.0f, 0.70710677f, 1.0f, high)));
        EXPECT_TRUE (isSet (designShelfSlope (48000.0f, 500.0f, 8.0f, 5.0f, 1.0f, high),
                            designShelfSlope (48000.0f, 500.0f, 8.0f, 1.4142135f, 1.0f, high)));
        EXPECT_TRUE (isSet (designShelfSlope (48000.0f, 500.0f, 8.0f, -infF, 1.0f, high),
                            designShelfSlope (48000.0f, 500.0f, 8.0f, 0.70710677f, 1.0f, high)));
    }

    // A steeper slope moves the corner away from the shelf: down for a low shelf, up for a
    // high shelf (the point of half the gain in dB is taken as the corner).
    const auto halfGainAngle = [] (float slope, bool high) {
        const BiquadCoeffs c = designShelfSlope (48000.0f, 1000.0f, 12.0f, slope, 1.0f, high);
        return findCrossing (c, 1e-3, 2.0, 6.0);
    };
    EXPECT_GT (halfGainAngle (0.70710677f, false), halfGainAngle (1.0f, false));
    EXPECT_GT (halfGainAngle (1.0f, false), halfGainAngle (1.4142135f, false));
    EXPECT_LT (halfGainAngle (0.70710677f, true), halfGainAngle (1.0f, true));
    EXPECT_LT (halfGainAngle (1.0f, true), halfGainAngle (1.4142135f, true));
}

TEST (BiquadDesignTest, ScaleMultipliesTheNumeratorOfEveryType)
{
    for (int type = 0; type < biquadTypeCount; ++type)
    {
        const BiquadDesign one { 48000.0f, 1500.0f, 1.0f, 6.0f, 1.0f };
        BiquadDesign scaled = one;
        scaled.scale = -0.25f;
        const BiquadCoeffs a = designBiquad (type, one), b = designBiquad (type, scaled);
        EXPECT_NEAR (b.b0, -0.25 * a.b0, 1e-14) << type;
        EXPECT_NEAR (b.b1, -0.25 * a.b1, 1e-14) << type;
        EXPECT_NEAR (b.b2, -0.25 * a.b2, 1e-14) << type;
        EXPECT_EQ (b.a1, a.a1) << type;
        EXPECT_EQ (b.a2, a.a2) << type;
    }
}

TEST (BiquadDesignTest, FallbackSets)
{
    const BiquadCoeffs scaleOnly { 0.5, 0.0, 0.0, 0.0, 0.0 };
    for (float rate : rates)
    {
        const float nyquist = rate * 0.5f;
        for (float f : { nyquist, nyquist * 1.01f, 1e9f, infF })
        {
            EXPECT_TRUE (isSet (designLowPass1Z (rate, f, 0.5f), scaleOnly)) << f;
            EXPECT_TRUE (isSet (designLowPass2Z (rate, f, 0.5f), scaleOnly)) << f;
            // At rate/2 the peaking, notch and band-pass bands vanish.
            EXPECT_TRUE (isSet (designPeaking (rate, f, 1.0f, 12.0f, 0.5f), biquadPassThrough)) << f;
            EXPECT_TRUE (isSet (designNotch (rate, f, 1.0f, 0.5f), biquadPassThrough)) << f;
            EXPECT_TRUE (isSet (designBandPass (rate, f, 1.0f, 0.5f), biquadPassThrough)) << f;
        }
        for (float f : { 0.0f, -1.0f, -infF })
        {
            EXPECT_TRUE (isSet (designHighPass2Z (rate, f, 0.5f), scaleOnly)) << f;
            // A low-pass at 0 Hz passes nothing.
            EXPECT_TRUE (isSet (designLowPass1Z (rate, f, 0.5f), { 0.0, 0.0, 0.0, 0.0, 0.0 })) << f;
            EXPECT_TRUE (isSet (designLowPass2Z (rate, f, 0.5f), { 0.0, 0.0, 0.0, 0.0, 0.0 })) << f;
            EXPECT_TRUE (isSet (designPeaking (rate, f, 1.0f, 12.0f, 0.5f), biquadPassThrough)) << f;
            EXPECT_TRUE (isSet (designNotch (rate, f, 1.0f, 0.5f), biquadPassThrough)) << f;
            EXPECT_TRUE (isSet (designBandPass (rate, f, 1.0f, 0.5f), biquadPassThrough)) << f;
        }
    }

    // Unknown types and the bypass give the pass-through set whatever the scale.
    const BiquadDesign d { 48000.0f, 1000.0f, 1.0f, 6.0f, 3.0f };
    for (int type : { 12, 13, -1, 1000 })
        EXPECT_TRUE (isSet (designBiquad (type, d), biquadPassThrough)) << type;
    for (int type = -1; type <= biquadTypeCount; ++type)
    {
        EXPECT_TRUE (isSet (designBiquadOrBypass (type, d, true), biquadPassThrough)) << type;
        EXPECT_TRUE (isSet (designBiquadOrBypass (type, d, false), designBiquad (type, d))) << type;
    }
}

TEST (BiquadDesignTest, TypeNames)
{
    const std::vector<std::string> names { "Eq2P1ZLowPass", "Eq2P2ZLowPass", "Eq2P2ZHighPass", "EqParametric",
                                           "EqNotch",       "EqBandPass",    "EqLowShelf2",    "EqHighShelf2",
                                           "EqLowShelf2A",  "EqHighShelf2A", "EqLowShelf2R",   "EqHighShelf2R" };
    for (int type = 0; type < biquadTypeCount; ++type)
        EXPECT_EQ (biquadTypeName (type), names[(size_t) type]);
    EXPECT_STREQ (biquadTypeName (12), "");
    EXPECT_STREQ (biquadTypeName (-1), "");
}

//==============================================================================
/** Hostile requests: every type with one bad field at a time, on top of a few valid ones. */
class BiquadBadInputTest : public ::testing::Test
{
protected:
    struct BadField
    {
        const char* name;
        float BiquadDesign::*field;
        std::vector<float> values;
    };

    const std::vector<BadField> badFields {
        { "rate", &BiquadDesign::rate, { 0.0f, -48000.0f, 1.0f, 1e-30f, 1e30f, infF, -infF, nanF } },
        { "freq", &BiquadDesign::freq, { 0.0f, -100.0f, 1e-30f, 0.001f, 22050.0f, 24000.0f, 96000.0f, 1e30f, infF, -infF, nanF } },
        { "width", &BiquadDesign::width, { 0.0f, -1.0f, -1000.0f, 1e-30f, 1000.0f, 1e30f, infF, -infF, nanF } },
        { "gainDb", &BiquadDesign::gainDb, { 1000.0f, -1000.0f, 1e30f, -1e30f, infF, -infF, nanF } },
        { "scale", &BiquadDesign::scale, { 0.0f, -1.0f, 1e-30f, 1e30f, infF, -infF, nanF } },
    };

    const std::vector<BiquadDesign> bases {
        { 44100.0f, 1000.0f, 1.0f, 12.0f, 1.0f },
        { 48000.0f, 20.0f, 0.1f, -24.0f, 1.0f },
        { 96000.0f, 20000.0f, 4.0f, 6.0f, 1.0f },
        { 192000.0f, 5.0f, 2.0f, -60.0f, 1.0f },
    };
};

TEST_F (BiquadBadInputTest, EveryRequestGivesFiniteStableCoefficients)
{
    // Every combination of bad (and a few good) values of the fields, so that extremes meet:
    // a tiny frequency with an absurd width and a deep cut once left a pole on the circle.
    const auto valuesOf = [this] (float BiquadDesign::*field, std::vector<float> good) {
        for (const auto& bad : badFields)
            if (bad.field == field)
                good.insert (good.end(), bad.values.begin(), bad.values.end());
        return good;
    };
    const std::vector<float> rateValues = valuesOf (&BiquadDesign::rate, { 44100.0f, 192000.0f });
    const std::vector<float> freqValues = valuesOf (&BiquadDesign::freq, { 20.0f, 1000.0f, 21000.0f });
    const std::vector<float> widthValues = valuesOf (&BiquadDesign::width, { 0.1f, 1.0f, 10.0f });
    const std::vector<float> gainValues = valuesOf (&BiquadDesign::gainDb, { -120.0f, 0.0f, 24.0f, 120.0f });

    for (int type = -1; type <= biquadTypeCount; ++type)
        for (float rate : rateValues)
            for (float freq : freqValues)
                for (float width : widthValues)
                    for (float gain : gainValues)
                        for (float scale : { 1.0f, -1.0f, 1e30f, nanF })
                        {
                            const BiquadDesign d { rate, freq, width, gain, scale };
                            const BiquadCoeffs c = designBiquad (type, d);
                            ASSERT_TRUE (allFinite (c)) << describe (type, d);
                            ASSERT_LT (maxPoleRadius (c), 1.0) << describe (type, d);
                        }
}

TEST_F (BiquadBadInputTest, BadValuesDesignTheNearestValidFilter)
{
    for (const auto& base : bases)
    {
        const auto with = [&] (float BiquadDesign::*field, float value) {
            BiquadDesign d = base;
            d.*field = value;
            return d;
        };

        for (int type = 0; type < biquadTypeCount; ++type)
        {
            const bool usesGain = type >= EqParametric && type != EqNotch && type != EqBandPass;
            const bool usesWidth = type >= EqParametric && type <= EqBandPass;
            const bool usesQ = type == EqLowShelf2R || type == EqHighShelf2R;
            const BiquadCoeffs normal = designBiquad (type, base);

            // Extreme gains design as the largest gain; types without a gain ignore it.
            const float maxGain = usesGain ? biquadMaxGainDb : base.gainDb;
            const float minGain = usesGain ? -biquadMaxGainDb : base.gainDb;
            for (float g : { 1000.0f, 1e30f, infF })
                EXPECT_TRUE (isSet (designBiquad (type, with (&BiquadDesign::gainDb, g)),
                                    designBiquad (type, with (&BiquadDesign::gainDb, maxGain))))
                    << describe (type, base) << " gain " << g;
            for (float g : { -1000.0f, -1e30f, -infF })
                EXPECT_TRUE (isSet (designBiquad (type, with (&BiquadDesign::gainDb, g)),
                                    designBiquad (type, with (&BiquadDesign::gainDb, minGain))))
                    << describe (type, base) << " gain " << g;

            // Zero and negative bandwidths design as one cent, shelf Qs as 0.5.
            for (float w : { 0.0f, -1.0f, -infF })
            {
                const float nearest = usesWidth ? biquadMinWidthOctaves : usesQ ? 0.5f : type >= EqLowShelf2A ? 0.70710677f : base.width;
                if (type == EqLowShelf2 || type == EqHighShelf2 || type < EqParametric)
                    EXPECT_TRUE (isSet (designBiquad (type, with (&BiquadDesign::width, w)), normal)) << type;
                else
                    EXPECT_TRUE (isSet (designBiquad (type, with (&BiquadDesign::width, w)),
                                        designBiquad (type, with (&BiquadDesign::width, nearest))))
                        << describe (type, base) << " width " << w;
            }

            // Huge widths design as the largest: shelf Qs as biquadMaxShelfQ, slopes as 1.4142135
            // and bandwidths as any width past the Nyquist limit.
            for (float w : { 1e30f, infF })
            {
                const float nearest = usesWidth ? 1000.0f : usesQ ? biquadMaxShelfQ : type >= EqLowShelf2A ? 1.4142135f : base.width;
                EXPECT_TRUE (isSet (designBiquad (type, with (&BiquadDesign::width, w)),
                                    designBiquad (type, with (&BiquadDesign::width, nearest))))
                    << describe (type, base) << " width " << w;
            }

            // A NaN in a value the type uses gives the pass-through set; a NaN in a value it
            // ignores changes nothing.
            for (const auto& bad : badFields)
            {
                const bool used = bad.field == &BiquadDesign::rate || bad.field == &BiquadDesign::freq
                                  || bad.field == &BiquadDesign::scale
                                  || (bad.field == &BiquadDesign::gainDb && usesGain)
                                  || (bad.field == &BiquadDesign::width && (usesWidth || type >= EqLowShelf2A));
                EXPECT_TRUE (isSet (designBiquad (type, with (bad.field, nanF)), used ? biquadPassThrough : normal))
                    << describe (type, base) << " NaN " << bad.name;
            }
            for (float s : { infF, -infF })
                EXPECT_TRUE (isSet (designBiquad (type, with (&BiquadDesign::scale, s)), biquadPassThrough)) << type;
        }
    }
}
} // namespace
