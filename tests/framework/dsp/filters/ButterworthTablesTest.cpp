// The precomputed filter tables: their grids, the responses of their cascades (evaluated
// from the coefficients and measured by running sines through them), pole positions, and
// the lookup that snaps a request to a table entry.

#include "BiquadCascade.h"
#include "ButterworthTables.h"
#include "KvUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Complex = std::complex<double>;

constexpr double pi = 3.14159265358979323846;
const double halfPowerDb = 10.0 * std::log10 (0.5); // -3.0103 dB
const double octaveDb = 20.0 * std::log10 (2.0);    // 6.0206 dB per octave and order

const float nanF = std::numeric_limits<float>::quiet_NaN();
const float infF = std::numeric_limits<float>::infinity();

/** H (e^jw) from the cascade's own coefficients. */
Complex response (const BiquadCascade& c, double w)
{
    // This is z^-1 on the unit circle, so w is in radians per sample: 0 is DC and pi the Nyquist
    // frequency.
    const Complex zInv = std::polar (1.0, -w);
    Complex h = c.gain;
    for (int k = 0; k < c.sections; ++k)
    {
        // Section k owns elements 2k and 2k + 1 of both arrays, holding the coefficients of z^-1
        // and z^-2. The leading 1 of numerator and denominator isn't stored, so the next line adds
        // it back.
        const double* b = c.b + 2 * k;
        const double* a = c.a + 2 * k;
        h *= (1.0 + zInv * (b[0] + zInv * b[1])) / (1.0 + zInv * (a[0] + zInv * a[1]));
    }
    return h;
}

// An exact zero of the response gives log10 (0), which is minus infinity. The tests therefore
// check nulls through std::abs (response (...)) and keep this function for finite levels.
double responseDb (const BiquadCascade& c, double w)
{
    return 20.0 * std::log10 (std::abs (response (c, w)));
}

/** The largest pole radius of the cascade. */
double maxPoleRadius (const BiquadCascade& c)
{
    double r = 0.0;
    for (int k = 0; k < c.sections; ++k)
    {
        const double a1 = c.a[2 * k], a2 = c.a[2 * k + 1];
        // The poles are the roots of z^2 + a1 z + a2. Taking the root in complex arithmetic lets a
        // negative discriminant yield a conjugate pair instead of NaN: a1 = -1.70324 and a2 =
        // 0.741909 give about -0.0666, hence two poles of radius sqrt (a2) = 0.8613. A first-order
        // section, with a2 = 0, gives one pole at -a1 and one at 0.
        const Complex d = std::sqrt (Complex (a1 * a1 - 4.0 * a2, 0.0));
        r = std::max ({ r, std::abs (0.5 * (-a1 + d)), std::abs (0.5 * (-a1 - d)) });
    }
    return r;
}

/** Runs the cascade as plain double-precision direct-form-I sections. */
std::vector<double> runCascade (const BiquadCascade& c, const std::vector<double>& x)
{
    // The signal is filtered in place, so each section reads what the section before it wrote.
    std::vector<double> y (x);
    for (int k = 0; k < c.sections; ++k)
    {
        const double b1 = c.b[2 * k], b2 = c.b[2 * k + 1], a1 = c.a[2 * k], a2 = c.a[2 * k + 1];
        // Every section starts from silence, which is why the output begins with a transient that
        // measuredGainDb has to skip.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y)
        {
            const double out = v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The history must shift before v is overwritten below, because x1 needs the section's
            // input and not its output.
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    for (double& v : y)
        v *= c.gain;
    return y;
}

/** Steady-state gain in dB for a sine at w: sin and cos fitted by least squares to the
    output once the transient has died away. */
double measuredGainDb (const BiquadCascade& c, double w, int settle, int length)
{
    // The first settle samples are filtered but left out of the fit. settle has to outlast the
    // slowest pole of the cascade, or the remaining transient would bias the gain.
    std::vector<double> x ((size_t) (settle + length));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = std::sin (w * (double) n);
    const std::vector<double> y = runCascade (c, x);

    // Sums for the normal equations of y = a sin (w n) + b cos (w n). Solving for both terms at
    // once means the window needn't hold a whole number of periods. At w = 0 or pi the sine
    // vanishes and det drops to about zero, so w must lie strictly between them.
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t n = (size_t) settle; n < y.size(); ++n)
    {
        const double s = std::sin (w * (double) n), co = std::cos (w * (double) n);
        ss += s * s;
        cc += co * co;
        sc += s * co;
        ys += y[n] * s;
        yc += y[n] * co;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    // a and b are the in-phase and quadrature parts, so a^2 + b^2 is the squared amplitude; hence
    // 10 and not 20 in front of the logarithm. The input has amplitude 1, so this is the gain
    // itself.
    return 10.0 * std::log10 (a * a + b * b);
}

// The index is used as it stands, without clamping, so callers must keep it within 0 to
// bwTableCount - 1.
const BwFilterTable& bwTable (int slopeIndex)
{
    return *getBwFilterTables()[slopeIndex].table;
}

// Slope index 0 is order 2 at 12 dB per octave and index 8 is order 10 at 60 dB per octave.
int orderOf (int slopeIndex)
{
    return bwMinOrder + slopeIndex;
}

/** The grid index a request snaps to, found independently of the lookup. */
int bwIndexOf (float rate, float freq)
{
    // Keys are frequencies relative to Nyquist, 2 f / rate: 1000 Hz at 48 kHz becomes 0.041667.
    // Table 0 can answer for all orders because they share one key array, which the layout test
    // checks by pointer.
    return findNearestIndex ((freq + freq) / rate, bwTable (0).keys, bwKeyCount);
}

// The order of the checks matters. The section count bounds the loops over the coefficient arrays,
// and the finiteness check must come before the pole radius, since std::max keeps its first value
// when compared with NaN and would report a radius of 0. A failed ASSERT leaves only this helper,
// and the calling test goes on.
void expectStable (const BiquadCascade& c, const std::string& where)
{
    ASSERT_GE (c.sections, 1) << where;
    ASSERT_LE (c.sections, BiquadCascade::maxSections) << where;
    for (int k = 0; k < 2 * c.sections; ++k)
        ASSERT_TRUE (std::isfinite (c.a[k]) && std::isfinite (c.b[k])) << where;
    ASSERT_TRUE (std::isfinite (c.gain)) << where;
    EXPECT_LT (maxPoleRadius (c), 1.0) << where;
}

//==============================================================================
TEST (ButterworthTablesTest, GridsAndLayoutFollowTheirRules)
{
    const char* const names[] = { "12 dB/oct, 2d order Butterworth",  "18 dB/oct, 3d order Butterworth",
                                  "24 dB/oct, 4th order Butterworth", "30 dB/oct, 5th order Butterworth",
                                  "36 dB/oct, 6th order Butterworth", "42 dB/oct, 7th order Butterworth",
                                  "48 dB/oct, 8th order Butterworth", "54 dB/oct, 9th order Butterworth",
                                  "60 dB/oct, 10th order Butterworth" };

    const float* keys = bwTable (0).keys;
    for (int t = 0; t < bwTableCount; ++t)
    {
        const BwFilterTableEntry& e = getBwFilterTables()[t];
        EXPECT_STREQ (e.name, names[t]);
        // Each pair of poles takes one section and an odd order adds one for its single pole:
        // order 5 needs (5 + 1) / 2 = 3.
        EXPECT_EQ (e.table->sections, (orderOf (t) + 1) / 2);
        EXPECT_EQ (e.table->count, bwKeyCount);
        // This compares addresses, not values.
        EXPECT_EQ (e.table->keys, keys) << "one key grid for every order";
    }
    // The grid climbs in semitones from 5 Hz, referred to a Nyquist frequency of 24 kHz. Exact
    // equality holds only if a key is computed in double and rounded to float once, in this form.
    // The last key, 5 * 2^(146 / 12), is about 22988 Hz.
    for (int i = 0; i < bwKeyCount; ++i)
        EXPECT_EQ (keys[i], (float) (5.0 * std::pow (2.0, i / 12.0) / 24000.0)) << i;
    EXPECT_NEAR (keys[bwKeyCount - 1] * 24000.0f, 22988.0f, 1.0f);

    // The band grid is anchored at its top, 0.9999 at index 147, and steps down in semitones;
    // index 92 lies 55 steps lower, at 0.04171. Widths run in sixths of an octave from 1/6 to
    // 31/6, so index 5 is one octave.
    for (const BandFilterTable* band : { getBandPassTable(), getBandStopTable() })
    {
        EXPECT_EQ (band->sections, 3);
        ASSERT_EQ (band->freqCount, 148);
        ASSERT_EQ (band->widthCount, 31);
        for (int i = 0; i < band->freqCount; ++i)
            EXPECT_EQ (band->freqKeys[i], (float) (0.9999 * std::pow (2.0, (i - 147) / 12.0))) << i;
        EXPECT_EQ (band->freqKeys[147], 0.9999f);
        for (int j = 0; j < band->widthCount; ++j)
            EXPECT_EQ (band->widthKeys[j], (float) ((j + 1) / 6.0)) << j;
    }

    // Odd orders end with a first-order section.
    for (int t = 0; t < bwTableCount; ++t)
    {
        for (int i = 0; i < bwKeyCount; i += 17)
        {
            for (const BiquadCascade* c : { bwTable (t).lowPass[i], bwTable (t).highPass[i] })
            {
                // Index of the last section's first coefficient: order 3 has two sections, so last
                // = 2 and the z^-2 terms sit at index 3.
                const int last = 2 * (c->sections - 1);
                const bool odd = orderOf (t) % 2 != 0;
                EXPECT_EQ (c->sections, bwTable (t).sections);
                // The comparison works both ways: an odd order must end with both z^-2 terms
                // exactly zero, and an even order must not.
                EXPECT_EQ (c->a[last + 1] == 0.0 && c->b[last + 1] == 0.0, odd) << "order " << orderOf (t);
            }
        }
    }

    // With all coefficients zero and a gain of 1, the recursion reduces to y = x. The pointer must
    // also stay the same from call to call.
    const BiquadCascade& id = *getIdentityCascade();
    EXPECT_EQ (id.sections, 1);
    EXPECT_EQ (id.gain, 1.0);
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE (id.a[k] == 0.0 && id.b[k] == 0.0);
    EXPECT_EQ (getIdentityCascade(), &id);
}

TEST (ButterworthTablesTest, KnownEntriesMatchToRounding)
{
    // The tolerance is absolute for values up to 1 and relative above that, which suits
    // coefficients of order one.
    const auto expectClose = [] (double actual, double expected, const char* what)
    { EXPECT_NEAR (actual, expected, 1e-13 * std::max (1.0, std::abs (expected))) << what; };
    // Gains can be tiny, so they're compared as a ratio. For the band-pass gain of 9.08e-5, an
    // absolute tolerance of 1e-13 would accept a relative error near 1e-9, a thousand times looser
    // than this one.
    const auto expectRelative = [] (double actual, double expected, const char* what)
    { EXPECT_NEAR (actual / expected, 1.0, 1e-12) << what; };

    // Order 2, key 100 (1612.7 Hz at 48 kHz).
    const BiquadCascade& lp = *bwTable (0).lowPass[100];
    const BiquadCascade& hp = *bwTable (0).highPass[100];
    EXPECT_NEAR (bwTable (0).keys[100], 0.06719579, 1e-8);
    ASSERT_EQ (lp.sections, 1);
    // The low-pass numerator is (1 + z^-1)^2, a double zero at Nyquist, and the high-pass one is
    // (1 - z^-1)^2, a double zero at DC. These are small integers, so exact comparison is valid.
    EXPECT_EQ (lp.b[0], 2.0);
    EXPECT_EQ (lp.b[1], 1.0);
    EXPECT_EQ (hp.b[0], -2.0);
    EXPECT_EQ (hp.b[1], 1.0);
    // Low-pass and high-pass at the same key share their poles and differ only in zeros and gain.
    for (const BiquadCascade* c : { &lp, &hp })
    {
        expectClose (c->a[0], -1.70324019902804, "a1");
        expectClose (c->a[1], 0.741909473821981, "a2");
    }
    // The gains normalise the reference frequency. At DC the low-pass gives 4 * 0.00966732 / (1 -
    // 1.70324020 + 0.74190947) = 1, and at Nyquist the high-pass gives 4 * 0.86128742 / (1 +
    // 1.70324020 + 0.74190947) = 1.
    expectRelative (lp.gain, 0.009667318698485266, "low-pass gain");
    expectRelative (hp.gain, 0.8612874182125051, "high-pass gain");

    // Band key 92 (1001.03 Hz at 48 kHz), one octave wide.
    const BiquadCascade& bp = *getBandPassTable()->rows[92][5];
    const BiquadCascade& bs = *getBandStopTable()->rows[92][5];
    EXPECT_NEAR (getBandPassTable()->freqKeys[92], 0.041709576, 1e-9);
    EXPECT_EQ (getBandPassTable()->widthKeys[5], 1.0f);
    // Both arrays alternate the z^-1 and z^-2 coefficients of the three sections.
    const double den[] = { -1.9587363566386506, 0.9678937553994688, -1.9111456868599144,
                           0.941805978383648,   -1.8949889243596936, 0.9113864773971325 };
    // The sections' numerators are (1 - z^-1)^2, 1 - z^-2 and (1 + z^-1)^2, which together make
    // three zeros at DC and three at Nyquist.
    const double passNum[] = { -2, 1, 0, -1, 2, 1 };
    ASSERT_EQ (bp.sections, 3);
    ASSERT_EQ (bs.sections, 3);
    for (int k = 0; k < 6; ++k)
    {
        expectClose (bp.a[k], den[k], "band-pass denominator");
        expectClose (bs.a[k], den[k], "band-stop denominator");
        EXPECT_EQ (bp.b[k], passNum[k]);
        // Each band-stop section has the same zero pair on the unit circle. Its z^-1 coefficient
        // is -2 cos (w), so cos (w) = 0.991421 and the null falls at about 0.13108 rad.
        expectClose (bs.b[k], k % 2 == 0 ? -1.982842242287108 : 1.0, "band-stop numerator");
    }
    expectRelative (bp.gain, 9.082393914257257e-05, "band-pass gain");
    expectRelative (bs.gain, 0.9114773013362767, "band-stop gain");
}

TEST (ButterworthTablesTest, EveryEntryIsStableWithUnityReferenceGain)
{
    for (int t = 0; t < bwTableCount; ++t)
    {
        for (int i = 0; i < bwKeyCount; ++i)
        {
            const std::string where = "order " + std::to_string (orderOf (t)) + " key " + std::to_string (i);
            const BiquadCascade& lp = *bwTable (t).lowPass[i];
            const BiquadCascade& hp = *bwTable (t).highPass[i];
            expectStable (lp, where + " low-pass");
            expectStable (hp, where + " high-pass");
            // Each type is normalised where it passes fully: the low-pass at DC, the high-pass at
            // Nyquist.
            EXPECT_NEAR (std::abs (response (lp, 0.0)), 1.0, 1e-12) << where;
            EXPECT_NEAR (std::abs (response (hp, pi)), 1.0, 1e-12) << where;
        }
    }

    for (int i = 0; i < bandFreqKeyCount; ++i)
    {
        for (int j = 0; j < bandWidthKeyCount; ++j)
        {
            const std::string where = "band key " + std::to_string (i) + " width " + std::to_string (j);
            const BiquadCascade& bp = *getBandPassTable()->rows[i][j];
            const BiquadCascade& bs = *getBandStopTable()->rows[i][j];
            expectStable (bp, where + " band-pass");
            expectStable (bs, where + " band-stop");
            EXPECT_NEAR (std::abs (response (bs, 0.0)), 1.0, 1e-12) << where;
            // Exact zero is expected because 1 - 2 + 1 cancels without rounding in the section
            // that has its double zero at DC.
            EXPECT_EQ (std::abs (response (bp, 0.0)), 0.0) << where;
        }
    }
    expectStable (*getIdentityCascade(), "identity");
}

TEST (ButterworthTablesTest, ButterworthCutoffSlopeAndShapeAtCommonRates)
{
    // For each rate and requested cut-off: the snapped entry of every order, low-pass and
    // high-pass, is -3.01 dB at its grid frequency, falls 6.02 dB per octave and order
    // far from it, and follows the bilinear Butterworth magnitude everywhere.
    const float rates[] = { 44100.0f, 48000.0f, 96000.0f, 192000.0f };
    const float cutoffs[] = { 10.0f, 40.0f, 250.0f, 1000.0f, 4000.0f, 12000.0f, 18000.0f };
    // Counts the low-pass slopes actually measured, so that the frequency condition below can't
    // quietly skip them all.
    int lowPassSlopes = 0;

    for (float rate : rates)
    {
        for (float fc : cutoffs)
        {
            const int i = bwIndexOf (rate, fc);
            const double key = bwTable (0).keys[i];
            // A key of 1 is Nyquist, or pi radians per sample. The expectations use this snapped
            // frequency and not the requested fc, which may lie up to half a grid step away.
            const double wc = pi * key;
            // The bilinear transform maps w to tan (w / 2), so this is the corner of the analog
            // prototype.
            const double omegaC = std::tan (0.5 * wc);

            for (int t = 0; t < bwTableCount; ++t)
            {
                const int order = orderOf (t);
                for (int type : { bwLowPass, bwHighPass })
                {
                    SCOPED_TRACE (testing::Message() << rate << " Hz, cut-off " << fc << ", order " << order
                                                     << (type == bwLowPass ? " low-pass" : " high-pass"));
                    const BiquadCascade* c = lookupBwBiquadCoeffs (type, rate, fc, 1.0f, t);
                    ASSERT_NE (c, nullptr);
                    // The same address proves that the lookup chose the same key as the separate
                    // nearest-key search and took it from the right table.
                    ASSERT_EQ (c, (type == bwLowPass ? bwTable (t).lowPass : bwTable (t).highPass)[i]);

                    EXPECT_NEAR (responseDb (*c, wc), halfPowerDb, 1e-4);

                    // An octave far from the cut-off and far below the Nyquist frequency,
                    // where the bilinear transform's warping changes the slope.
                    const bool low = type == bwLowPass;
                    // The low-pass is measured 16 and 32 times above its corner, which fits under
                    // pi / 64 only for keys up to 1/2048. The cap of pi / 128 on the high-pass
                    // makes 2 w1 at most pi / 64, so its slope is measured at every cut-off.
                    const double w1 = low ? 16.0 * wc : std::min (wc / 32.0, pi / 128.0);
                    if (2.0 * w1 <= pi / 64.0)
                    {
                        const double slope = std::abs (responseDb (*c, 2.0 * w1) - responseDb (*c, w1));
                        EXPECT_NEAR (slope, octaveDb * order, 0.01 * order);
                        lowPassSlopes += low ? 1 : 0;
                    }

                    // The sweep is geometric, so low and high frequencies get the same density per
                    // octave.
                    for (double w = pi * 1e-4; w < pi; w *= 1.25)
                    {
                        // The squared magnitude is 1 / (1 + (tan (w / 2) / omegaC)^(2 N)); a
                        // negative exponent turns the low-pass into the high-pass. Levels below
                        // -240 dB are left out, and the tolerance widens slightly with depth, to
                        // 1.24e-4 dB at that limit.
                        const double ratio = std::pow (std::tan (0.5 * w) / omegaC, low ? 2 * order : -2 * order);
                        const double expectedDb = -10.0 * std::log10 (1.0 + ratio);
                        if (expectedDb > -240.0)
                        {
                            EXPECT_NEAR (responseDb (*c, w), expectedDb, 1e-4 + 1e-7 * std::abs (expectedDb)) << "w " << w;
                        }
                    }
                }
            }
        }
    }
    // The 10 Hz cut-off meets the condition at all four rates, which alone gives four slopes per
    // order.
    EXPECT_GE (lowPassSlopes, 4 * bwTableCount) << "low-pass slopes measured at low cut-offs";
}

TEST (ButterworthTablesTest, ProcessedSinesMatchTheCoefficients)
{
    // The recursion y = x + b1 x1 + b2 x2 - a1 y1 - a2 y2 times gain is the filter the
    // coefficients describe: sines at, below and above the cut-off.
    struct Case
    {
        float rate, fc;
    };
    const std::vector<Case> cases { { 44100.0f, 1000.0f }, { 48000.0f, 3000.0f }, { 96000.0f, 500.0f }, { 192000.0f, 8000.0f } };

    for (const Case& k : cases)
    {
        const double wc = pi * bwTable (0).keys[bwIndexOf (k.rate, k.fc)];
        for (int t = 0; t < bwTableCount; ++t)
        {
            for (int type : { bwLowPass, bwHighPass })
            {
                const BiquadCascade& c = *lookupBwBiquadCoeffs (type, k.rate, k.fc, 1.0f, t);
                // These are multiples of the snapped corner. The highest, for 3000 Hz at 48 kHz,
                // is near a quarter of Nyquist, well inside the range where the sine fit works.
                for (double w : { wc / 2.0, wc, wc * 2.0 })
                {
                    SCOPED_TRACE (testing::Message() << k.rate << " Hz, " << k.fc << " Hz, order " << orderOf (t)
                                                     << ", type " << type << ", w " << w);
                    // The filter settles for a tenth of a second, 4410 samples at 44.1 kHz, before
                    // 4096 samples are fitted.
                    const double measured = measuredGainDb (c, w, (int) (0.1 * k.rate), 4096);
                    EXPECT_NEAR (measured, responseDb (c, w), 1e-4);
                    // Exact comparison is valid here, because the list holds an unmodified copy of
                    // wc.
                    if (w == wc)
                    {
                        EXPECT_NEAR (measured, halfPowerDb, 1e-3);
                    }
                }
            }
        }
    }
}

TEST (ButterworthTablesTest, BandEntriesPeakAndNullWhereDesigned)
{
    // Band-pass: 0 dB at the centre, -3.01 dB at the band edges (the upper one held below
    // the Nyquist frequency). Band-stop: 0 dB far from the centre, a null at it.
    for (int i = 0; i < bandFreqKeyCount; i += 7)
    {
        // Widths of 1/6, 1/2, 1, 2, 3 1/2 and 5 1/6 octaves. The step of 7 over the keys ends
        // exactly on the top one, 147.
        for (int j : { 0, 2, 5, 11, 20, 30 })
        {
            SCOPED_TRACE (testing::Message() << "band key " << i << ", width index " << j);
            const double key = getBandPassTable()->freqKeys[i];
            const double width = getBandPassTable()->widthKeys[j];
            const double w0 = pi * key;
            // The band reaches half its width to either side on an octave scale: one octave runs
            // from w0 / 1.414 to 1.414 w0.
            const double wLo = w0 * std::pow (2.0, -width / 2);
            // Without the limit the upper edge of a high or wide band would pass pi, where tan
            // (wHi / 2) changes sign.
            const double wHi = std::min (w0 * std::pow (2.0, width / 2), 0.9999 * pi);
            // The centre is the geometric mean of the edges after warping, not w0 itself. For key
            // 92 and one octave w0 is 0.131035 but wz is 0.131082, and a sharp null has to be
            // looked for at wz.
            const double wz = 2.0 * std::atan (std::sqrt (std::tan (wLo / 2) * std::tan (wHi / 2)));

            const BiquadCascade& bp = *getBandPassTable()->rows[i][j];
            const BiquadCascade& bs = *getBandStopTable()->rows[i][j];
            EXPECT_NEAR (responseDb (bp, wz), 0.0, 1e-6);
            EXPECT_NEAR (responseDb (bp, wLo), halfPowerDb, 1e-3);
            EXPECT_NEAR (responseDb (bp, wHi), halfPowerDb, 1e-3);
            // Nowhere may the band-pass rise above its 0 dB peak.
            for (double w = pi * 1e-4; w < pi; w *= 1.1)
                EXPECT_LE (responseDb (bp, w), 1e-6) << "w " << w;

            EXPECT_LT (std::abs (response (bs, wz)), 1e-6);
            EXPECT_NEAR (responseDb (bs, wLo), halfPowerDb, 1e-3);
            EXPECT_NEAR (responseDb (bs, wHi), halfPowerDb, 1e-3);
            EXPECT_NEAR (responseDb (bs, wLo / 64.0), 0.0, 1e-3);
        }
    }

    // At the top key a narrow band keeps its lower -3 dB point; the upper one is the held edge.
    const BiquadCascade& top = *getBandPassTable()->rows[147][0];
    // Width index 0 is 1/6 octave, so the lower edge lies 1/12 octave below the centre.
    const double wLoTop = 0.9999 * pi * std::pow (2.0, -1.0 / 12.0);
    EXPECT_NEAR (responseDb (top, wLoTop), halfPowerDb, 1e-3);
    EXPECT_GT (responseDb (top, 0.9999 * pi), halfPowerDb - 1e-3);
}

TEST (ButterworthTablesTest, LookupSnapsEveryArgument)
{
    const BwFilterTableEntry* tables = getBwFilterTables();
    const BandFilterTable& bp = *getBandPassTable();
    const BandFilterTable& bs = *getBandStopTable();

    // 1000 Hz at 48 kHz lies between 958.9 Hz (91) and 1015.9 Hz (92), nearer 92 linearly.
    EXPECT_EQ (lookupBwBiquadCoeffs (bwLowPass, 48000.0f, 1000.0f, 1.0f, 0), tables[0].table->lowPass[92]);
    // Slope index 4 is order 6, and the high-pass snaps to the same key as the low-pass.
    EXPECT_EQ (lookupBwBiquadCoeffs (bwHighPass, 48000.0f, 1000.0f, 1.0f, 4), tables[4].table->highPass[92]);

    struct Case
    {
        int type;
        float rate, freq, width;
        int slope;
        const BiquadCascade* expected;
    };
    // Slopes outside the tables clamp to index 0 or 8, and frequencies and widths outside their
    // grids take the end entries: 0.01 octave gives index 0 and 7 octaves index 30. The band types
    // ignore the slope, and a type outside the four gives a null pointer instead of a clamped one.
    const std::vector<Case> cases {
        { bwLowPass, 48000.0f, 1000.0f, 1.0f, -3, tables[0].table->lowPass[92] },
        { bwLowPass, 48000.0f, 1000.0f, 1.0f, 20, tables[8].table->lowPass[92] },
        { bwHighPass, 48000.0f, 1.0f, 1.0f, 2, tables[2].table->highPass[0] },
        { bwHighPass, 48000.0f, 30000.0f, 1.0f, 2, tables[2].table->highPass[bwKeyCount - 1] },
        { bwLowPass, 96000.0f, 2000.0f, 1.0f, 1, tables[1].table->lowPass[92] }, // same key as 1000 Hz at 48 kHz
        { bwBandPass, 48000.0f, 1001.03f, 0.01f, 0, bp.rows[92][0] },
        { bwBandPass, 48000.0f, 1001.03f, 7.0f, 0, bp.rows[92][30] },
        { bwBandStop, 48000.0f, 1001.03f, 1.0f, 8, bs.rows[92][5] },
        { bwBandStop, 48000.0f, 1001.03f, 1.1f, 8, bs.rows[92][6] },           // 1.1 is nearer 7/6 than 1
        { bwBandPass, 48000.0f, 24000.0f, 1.0f, 0, bp.rows[147][5] },          // key 1
        { bwBandPass, 48000.0f, 0.5f, 1.0f, 0, bp.rows[0][5] },
        { bwBandStop, 44100.0f, 30000.0f, 1.0f, 0, bs.rows[147][5] },
        { 4, 48000.0f, 1000.0f, 1.0f, 0, nullptr },
        { 100, 48000.0f, 1000.0f, 1.0f, 0, nullptr },
        { -1, 48000.0f, 1000.0f, 1.0f, 0, nullptr },
    };
    for (const Case& k : cases)
        EXPECT_EQ (lookupBwBiquadCoeffs (k.type, k.rate, k.freq, k.width, k.slope), k.expected)
            << "type " << k.type << ", " << k.freq << " Hz at " << k.rate << ", width " << k.width << ", slope " << k.slope;
}

TEST (ButterworthTablesTest, NonsenseArgumentsStillGiveAStableEntry)
{
    struct Case
    {
        float rate, freq, width;
    };
    // Formed as 2 f / rate, these requests make keys that are NaN (0 / 0 or inf / inf), infinite,
    // negative or huge. Whatever entry results, it must exist and be stable.
    const std::vector<Case> cases {
        { nanF, 1000.0f, 1.0f }, { 48000.0f, nanF, 1.0f }, { 48000.0f, 1000.0f, nanF },
        { 0.0f, 1000.0f, 1.0f }, { 0.0f, 0.0f, 0.0f },     { -48000.0f, 1000.0f, -1.0f },
        { infF, infF, infF },    { 48000.0f, -infF, -infF }, { 48000.0f, 1e30f, 1e30f },
    };
    for (const Case& k : cases)
    {
        for (int type = bwLowPass; type <= bwBandStop; ++type)
        {
            // The integer extremes would overflow if anything were added to or subtracted from
            // them in the wrong direction before clamping.
            for (int slope : { std::numeric_limits<int>::min(), 0, 8, std::numeric_limits<int>::max() })
            {
                const BiquadCascade* c = lookupBwBiquadCoeffs (type, k.rate, k.freq, k.width, slope);
                ASSERT_NE (c, nullptr);
                expectStable (*c, "type " + std::to_string (type) + ", rate " + std::to_string (k.rate) + ", freq "
                                      + std::to_string (k.freq) + ", width " + std::to_string (k.width));
                // A finite level at an arbitrary frequency shows that the entry passes signal
                // there and isn't just free of NaN.
                EXPECT_TRUE (std::isfinite (responseDb (*c, 0.3)));
            }
        }
    }
}
} // namespace
