// Log-spaced display points over a linear power spectrum, against hand-computed values.
//
// The common set-up: 1000 Hz sampling, fftLen 100 (10 Hz bins, 51 of them), ten points from
// 10 Hz with the ratio 10^0.2 (2 dB in frequency per point): 10, 15.8, 25.1, 39.8, 63.1,
// 100, 158.5, 251.2, 398.1, 631.0 Hz. Eight lie below Nyquist. The spectrum is the ramp
// P[k] = k, so interpolating at v bins gives v.

#include "FreqSegments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Floats = std::vector<float>;

constexpr int numPoints = 10;

Floats ramp()
{
    Floats p (51);
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = (float) k;
    return p;
}

float db (double power)
{
    return (float) (10.0 * std::log10 (power));
}

class FreqSegmentsTest : public ::testing::Test
{
protected:
    FreqSegments seg { 1000.0f, 10.0f, 1000.0f, numPoints, 100, 1.0f };
    Floats power = ramp();
    Floats out = Floats (numPoints, 99.0f);
};
} // namespace

TEST_F (FreqSegmentsTest, TableHoldsTheBinsOfEachPoint)
{
    EXPECT_EQ (seg.numBins, 51);
    EXPECT_EQ (seg.numValid, 8);
    EXPECT_EQ (seg.mode, 2);

    struct Entry
    {
        int hiBin, loBin;
        float frac;
        bool interp;
    };
    // v = f / 10 Hz: 1, 1.585, 2.512, 3.981, 6.310, 10, 15.849, 25.119, 39.811
    const std::vector<Entry> expected = {
        { 1, 1, 0.0f, true },       { 2, 1, 0.58489f, true },   { 3, 2, 0.51189f, true },
        { 4, 3, 0.98107f, false },  { 6, 6, 0.30957f, false },  { 10, 10, 0.0f, false },
        { 16, 15, 0.84893f, false }, { 25, 25, 0.11886f, false }, { 40, 39, 0.81072f, false },
    };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& p = seg.table[i];
        EXPECT_EQ (p.hiBin, expected[i].hiBin) << i;
        EXPECT_EQ (p.loBin, expected[i].loBin) << i;
        // Exactly on a bin the fraction may be a rounding step below 1 on the bin beneath.
        EXPECT_NEAR (p.frac + p.loBin, expected[i].frac + expected[i].loBin, 1e-4f) << i;
        if (i < 8)
        {
            EXPECT_EQ (p.interp, expected[i].interp) << i;
        }
    }
}

TEST_F (FreqSegmentsTest, MapSpectrumInterpolatesOrReducesEachBand)
{
    // Point bands from 39.8 Hz on are the bins [4, 6), [6, 10), [10, 16), [16, 25), [25, 40).
    struct Case
    {
        int mode;
        float scale;
        std::vector<double> power; // points 0 .. 7
    };
    const std::vector<Case> cases = {
        { 2, 1.0f, { 1.0, 1.58489, 2.51189, 5, 9, 15, 24, 39 } },
        { 1, 1.0f, { 1.0, 1.58489, 2.51189, 4, 6, 10, 16, 25 } },
        { 0, 1.0f, { 1.0, 1.58489, 2.51189, 4.5, 7.5, 12.5, 20, 32 } },
        { 0, 2.0f, { 2.0, 3.16978, 5.02377, 9, 15, 25, 40, 64 } },
    };
    for (const auto& c : cases)
    {
        seg.mode = c.mode;
        seg.scale = c.scale;
        seg.mapSpectrum (out.data(), power.data());
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (out[(size_t) i], db (c.power[(size_t) i]), 1e-3f) << "mode " << c.mode << " point " << i;
        EXPECT_EQ (out[8], -160.0f) << "above Nyquist";
        EXPECT_EQ (out[9], -160.0f) << "above Nyquist";
    }
}

TEST_F (FreqSegmentsTest, MapPowerToDbSmoothsOverFractionalOctaves)
{
    // One octave: bands of 0.707 f; from point 3 on a band covers two bins: bins 3..5, 5..8,
    // 7..13, 11..21 and 17..33. Half an octave: from point 4, bins 6..7, 9..11, 14..18, 21..29.
    struct Case
    {
        int kernel;
        float widthOct;
        std::vector<double> power; // points 0 .. 7
    };
    const std::vector<Case> cases = {
        { 0, 1.0f, { 1.0, 1.58489, 2.51189, 4.0, 6.5, 10.0, 16.0, 25.0 } },
        { 1, 1.0f, { 1.0, 1.58489, 2.51189, 3.98282, 6.34528, 10.0, 15.85607, 25.10853 } },
        { 2, 1.0f, { 1.0, 1.58489, 2.51189, 3.97595, 6.30948, 10.0, 15.84747, 25.11834 } },
        { 0, 0.5f, { 1.0, 1.58489, 2.51189, 3.98107, 6.5, 10.0, 16.0, 25.0 } },
        { 1, 0.5f, { 1.0, 1.58489, 2.51189, 3.98107, 6.34101, 10.0, 15.88151, 25.12348 } },
        { 5, 0.5f, { 1.0, 1.58489, 2.51189, 3.98107, 6.27118, 10.0, 15.84971, 25.12102 } },
    };
    for (const auto& c : cases)
    {
        seg.mapPowerToDb (out.data(), power.data(), c.kernel, c.widthOct);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (out[(size_t) i], db (c.power[(size_t) i]), 1e-3f)
                << "kernel " << c.kernel << " width " << c.widthOct << " point " << i;
        EXPECT_EQ (out[8], -160.0f);
        EXPECT_EQ (out[9], -160.0f);
    }

    // A flat spectrum stays flat under every kernel; scale applies once.
    const Floats flat (51, 0.5f);
    seg.scale = 2.0f;
    for (int kernel : { 0, 1, 2 })
    {
        seg.mapPowerToDb (out.data(), flat.data(), kernel, 1.0f);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (out[(size_t) i], 0.0f, 1e-4f) << kernel << " " << i;
    }
}

TEST_F (FreqSegmentsTest, BandWithoutBinsReadsFloor)
{
    // So narrow that only the last valid point takes a band, 251.2 Hz +- 0.9 Hz: no bin.
    for (float width : { 0.01f, 0.0f })
    {
        seg.mapPowerToDb (out.data(), power.data(), 0, width);
        EXPECT_NEAR (out[6], db (15.84893), 1e-3f) << width;
        EXPECT_EQ (out[7], -160.0f) << width;
    }
    // Very wide bands reach below DC; the bins from 0 on are used.
    seg.mapPowerToDb (out.data(), power.data(), 0, 8.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (std::isfinite (out[(size_t) i])) << i;
}

TEST (FreqSegments, InitEdgeCases)
{
    FreqSegments seg (1000.0f, 10.0f, 1000.0f, numPoints, 100, 1.0f);
    // A zero sample rate leaves the record as it was.
    Floats out (numPoints);
    seg.init (0.0f, 50.0f, 60.0f, 3, 8, 1.0f);
    EXPECT_EQ (seg.numPoints, numPoints);
    EXPECT_EQ (seg.numValid, 8);
    EXPECT_EQ (seg.fftLen, 100);

    // All points below Nyquist: numValid is the point count, one more entry for the last band.
    seg.init (48000.0f, 20.0f, 2000.0f, 10, 1024, 1.0f);
    EXPECT_EQ (seg.numValid, 10);
    EXPECT_EQ (seg.table[10].hiBin, 43); // 2000 Hz at 46.875 Hz per bin

    // Starting above Nyquist: nothing valid, everything at the floor.
    seg.init (1000.0f, 600.0f, 6000.0f, 5, 100, 1.0f);
    EXPECT_EQ (seg.numValid, 0);
    const Floats power (51, 1.0f);
    seg.mapSpectrum (out.data(), power.data());
    seg.mapPowerToDb (out.data() + 5, power.data(), 2, 1.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (out[(size_t) i], -160.0f) << i;

    // An empty range or no points cannot be spaced.
    for (auto range : { std::make_pair (100.0f, 100.0f), std::make_pair (0.0f, 100.0f), std::make_pair (200.0f, 100.0f) })
    {
        seg.init (1000.0f, range.first, range.second, 4, 100, 1.0f);
        EXPECT_EQ (seg.numValid, 0) << range.first << " " << range.second;
        seg.mapSpectrum (out.data(), power.data());
        EXPECT_EQ (out[3], -160.0f);
    }
    seg.init (1000.0f, 10.0f, 100.0f, 0, 100, 1.0f);
    EXPECT_EQ (seg.numValid, 0);

    FreqSegments empty;
    EXPECT_EQ (empty.table, nullptr);
    empty.mapSpectrum (out.data(), power.data()); // no points: writes nothing
    empty.freeTable();
}
