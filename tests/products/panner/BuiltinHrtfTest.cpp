#include "BuiltinHrtf.h"

#include "BuiltinHrtfTables.h"
#include "HrtfGridPos.h"
#include "KvUtils.h"
#include "ResFast.h"
#include "Sv7TestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

using namespace sv7test;

namespace
{
struct Geometry
{
    const char* name;
    HrtfSet* (*make) (int32_t);
    int32_t flags;
    std::vector<int32_t> elevs, azims, stored;
    int32_t numHrtf;
};

const std::vector<Geometry>& measuredGeometries()
{
    static const std::vector<Geometry> g = {
        { "Kemar", makeKemarHrtf, 3, { -40, -20, 0, 20, 40, 60, 80, 90 }, { 14, 24, 24, 24, 14, 12, 3, 1 }, { 8, 13, 13, 13, 8, 7, 2, 1 }, 65 },
        { "Human", makeHumanHrtf, 3, { -45, -30, -15, 0, 15, 30, 45, 60, 75, 90 }, { 17, 21, 23, 24, 23, 21, 17, 12, 6, 1 },
          { 9, 11, 12, 13, 12, 11, 9, 7, 4, 1 }, 89 },
        { "Human2", makeHuman2Hrtf, 2, { -36, -18, 0, 18, 36, 54 }, { 12, 12, 12, 12, 12, 12 }, { 12, 12, 12, 12, 12, 12 }, 72 },
    };
    return g;
}

std::vector<float> numbersOf (const std::string& text, const std::string& array)
{
    std::vector<float> values;
    const auto start = text.find ("const float " + array + "[");
    if (start == std::string::npos)
        return values;
    const auto open = text.find ('{', start), close = text.find ("};", start);
    std::istringstream in (text.substr (open + 1, close - open - 1));
    std::string token;
    while (std::getline (in, token, ','))
    {
        token = std::regex_replace (token, std::regex ("[\\sf]"), "");
        if (! token.empty())
            values.push_back (std::strtof (token.c_str(), nullptr));
    }
    return values;
}
} // namespace

TEST (BuiltinHrtfTest, MeasuredSetsHaveTheirGeometryAndTheTablesAsWritten)
{
    std::ifstream file (SV7_TABLES_SOURCE);
    ASSERT_TRUE (file.good());
    std::stringstream text;
    text << file.rdbuf();

    const std::vector<std::pair<const float*, size_t>> itds = { { kemarItd, 65 }, { humanItd, 89 }, { human2Itd, 72 } };
    const std::vector<const float*> coeffs = { kemarCoeffs, humanCoeffs, human2Coeffs };
    const char* const prefixes[] = { "kemar", "human", "human2" };
    for (size_t i = 0; i < 3; ++i)
    {
        const Geometry& g = measuredGeometries()[i];
        SCOPED_TRACE (g.name);
        std::unique_ptr<HrtfSet> set (g.make (44100));
        EXPECT_EQ (set->path, g.name);
        EXPECT_EQ (set->info.flags, g.flags);
        EXPECT_EQ (set->info.sampRate, 44100);
        EXPECT_EQ (set->info.numACoeff, 0);
        EXPECT_EQ (set->info.numBCoeff, 128);
        EXPECT_EQ (set->info.elevAngles, g.elevs);
        EXPECT_EQ (set->info.numAzims, g.azims);
        EXPECT_EQ (set->numStoredAzims, g.stored);
        EXPECT_EQ (set->numHrtf, g.numHrtf);

        // Bit for bit what the generator wrote into the source, all of it.
        const auto writtenItd = numbersOf (text.str(), std::string (prefixes[i]) + "Itd");
        const auto writtenCoeffs = numbersOf (text.str(), std::string (prefixes[i]) + "Coeffs");
        ASSERT_EQ (writtenItd.size(), itds[i].second);
        ASSERT_EQ (writtenCoeffs.size(), itds[i].second * 256);
        for (size_t k = 0; k < writtenItd.size(); ++k)
            ASSERT_EQ (kvtest::bitsOf (writtenItd[k]), kvtest::bitsOf (set->itd[k])) << k;
        for (size_t k = 0; k < writtenCoeffs.size(); ++k)
            ASSERT_EQ (kvtest::bitsOf (writtenCoeffs[k]), kvtest::bitsOf (set->coeffs[k])) << k;
        EXPECT_EQ (std::vector<float> (coeffs[i], coeffs[i] + writtenCoeffs.size()), set->coeffs);
    }
}

TEST (BuiltinHrtfTest, EarsAndDelaysMatchTheSideOfTheSource)
{
    // At +-90 degrees the far ear lags by 0.55 .. 0.8 ms (the range of measured heads, and
    // what the synthesis's delay line holds); the near ear is the louder, by at least 6 dB.
    for (const auto& g : measuredGeometries())
    {
        SCOPED_TRACE (g.name);
        std::unique_ptr<HrtfSet> set (g.make (44100));
        HrtfGridPos p;
        p.init (set.get());
        for (float az : { 90.0f, 270.0f })
        {
            p.setDirection (0.0f, az);
            const float* l;
            const float* r;
            p.filters (l, r);
            const double itdMs = p.itd() / 44.1;
            const double ildDb = 10.0 * std::log10 (energy (r, 128) / energy (l, 128));
            if (az == 90.0f)
            {
                EXPECT_GT (itdMs, 0.55);
                EXPECT_LT (itdMs, 0.8);
                EXPECT_GT (ildDb, 6.0);
            }
            else
            {
                EXPECT_LT (itdMs, -0.55);
                EXPECT_GT (itdMs, -0.8);
                EXPECT_LT (ildDb, -6.0);
            }
        }
        // Every direction on the left (azimuth 30 .. 150 degrees to that side) on the rings up
        // to 40 degrees: the left ear leads and is louder.
        for (int32_t r = 0; r < set->info.numElev; ++r)
        {
            if (std::abs (set->info.elevAngles[(size_t) r]) > 40)
                continue;
            for (int32_t m = 0; m < set->info.numAzims[(size_t) r]; ++m)
            {
                const float az = (float) m * 360.0f / (float) set->info.numAzims[(size_t) r];
                if (az < 210.0f || az > 330.0f)
                    continue;
                p.setDirection ((float) set->info.elevAngles[(size_t) r], az);
                const float* l;
                const float* rr;
                p.filters (l, rr);
                EXPECT_LT (p.itd(), 0.0f) << r << " " << az;
                EXPECT_GT (energy (l, 128), energy (rr, 128)) << r << " " << az;
            }
        }
    }
}

namespace
{
/** Interaural delay in samples, positive when the left ear lags: the set's delay plus the lag
    at which the two filters correlate best, refined by a parabola. */
double interauralDelay (const float* l, const float* r, float itd)
{
    const auto correlation = [&] (int lag) {
        double sum = 0.0;
        for (int n = 0; n < 128; ++n)
            if (n - lag >= 0 && n - lag < 128)
                sum += (double) l[n] * r[n - lag];
        return sum;
    };
    int best = -40;
    for (int lag = -40; lag <= 40; ++lag)
        if (correlation (lag) > correlation (best))
            best = lag;
    const double a = correlation (best - 1), b = correlation (best), c = correlation (best + 1);
    return itd + best + 0.5 * (a - c) / (a - 2.0 * b + c);
}

/** Right-minus-left level in dB above 1 kHz, where the level difference is the cue (below it
    the ears hear ever more alike, and both are flat at the same gain below 150 Hz). */
double levelDifferenceAbove1k (const float* l, const float* r, double rate)
{
    double el = 0.0, er = 0.0;
    for (int k = 0; k <= 512; ++k)
    {
        const double f = k * rate / 1024.0;
        if (f < 1000.0)
            continue;
        el += std::norm (responseAt (l, 128, f, rate));
        er += std::norm (responseAt (r, 128, f, rate));
    }
    return 10.0 * std::log10 (er / el);
}
} // namespace

TEST (BuiltinHrtfTest, MeasuredSetsArePositiveAndFlatInTheLowBandWithTheirCuesKept)
{
    // Every response, seen from its onset ten taps in, has a positive DC gain, over all 128 taps
    // and over the 64 the direct sources keep by default, a phase near 0 and a level within
    // 2 dB of its DC gain up to 150 Hz; in front the DC gain is within 1 dB of the 1 kHz gain.
    // At 90 degrees the interaural delay (the set's plus the filters' own) and the level
    // difference above 1 kHz stay within 5 % of what the sets gave before their polarity and
    // low band were mended.
    struct Case
    {
        HrtfSet* (*make) (int32_t);
        double itdUs, ildAbove1kDb;
    };
    const std::vector<Case> cases = { { makeKemarHrtf, 722.6, 11.91 }, { makeHumanHrtf, 657.3, 18.80 }, { makeHuman2Hrtf, 714.5, 20.47 } };
    constexpr double rate = 44100.0, onset = 10.0;
    for (const Case& k : cases)
    {
        std::unique_ptr<HrtfSet> set (k.make (44100));
        SCOPED_TRACE (set->path);
        for (int32_t d = 0; d < set->numHrtf; ++d)
            for (int ear = 0; ear < 2; ++ear)
            {
                SCOPED_TRACE (testing::Message() << "direction " << d << " ear " << ear);
                const float* h = set->coeffs.data() + (size_t) d * 256 + (size_t) ear * 128;
                const double dc = responseAt (h, 128, 0.0, rate).real();
                ASSERT_GT (dc, 0.0);
                ASSERT_GT (responseAt (h, 64, 0.0, rate).real(), 0.0);
                for (double f : { 20.0, 30.0, 50.0, 100.0, 150.0 })
                {
                    const auto v = responseAt (h, 128, f, rate, onset);
                    ASSERT_LT (std::fabs (std::arg (v)) * 180.0 / M_PI, 20.0) << f;
                    ASSERT_LT (std::fabs (20.0 * std::log10 (std::abs (v) / dc)), 2.0) << f;
                }
            }

        // Resampled for a 48 kHz engine, each response keeps its sign.
        std::unique_ptr<HrtfSet> at48 (k.make (48000));
        const auto n48 = (size_t) at48->info.numBCoeff;
        for (size_t e = 0; e < 2 * (size_t) at48->numHrtf; ++e)
        {
            ASSERT_GT (responseAt (at48->coeffs.data() + e * n48, (int) n48, 0.0, 48000.0).real(), 0.0) << e;
            ASSERT_GT (responseAt (at48->coeffs.data() + e * n48, 64, 0.0, 48000.0).real(), 0.0) << e;
        }

        HrtfGridPos p;
        p.init (set.get());
        const float* l;
        const float* r;
        p.setDirection (0.0f, 0.0f);
        p.filters (l, r);
        for (const float* h : { l, r })
            EXPECT_NEAR (20.0 * std::log10 (responseAt (h, 128, 0.0, rate).real() / magnitudeAt (h, 128, 1000.0, rate)), 0.0, 1.0);

        p.setDirection (0.0f, 90.0f);
        p.filters (l, r);
        EXPECT_NEAR (interauralDelay (l, r, p.itd()) / rate * 1e6, k.itdUs, 0.05 * k.itdUs);
        EXPECT_NEAR (levelDifferenceAbove1k (l, r, rate), k.ildAbove1kDb, 0.05 * k.ildAbove1kDb);
    }
}

TEST (BuiltinHrtfTest, MeasuredSetsAreResampledToOtherRates)
{
    std::unique_ptr<HrtfSet> at44 (makeKemarHrtf (44100));
    EXPECT_EQ (at44->coeffs, std::vector<float> (kemarCoeffs, kemarCoeffs + 16640)); // as stored

    ResFastSpec spec {};
    spec.init (160, 147);
    spec.align = 1;
    ResFastTable* table = spec.makeTable();
    ResFast* r = ResFast::create (table);
    const int taps48 = r->numOutputs (128 + table->numToReadTab[0] - 1);
    ResFast::destroy (r);
    freeResFastTable (table);

    for (const auto& g : measuredGeometries())
    {
        std::unique_ptr<HrtfSet> set (g.make (48000));
        EXPECT_EQ (set->info.sampRate, 48000) << g.name;
        EXPECT_EQ (set->info.numBCoeff, taps48) << g.name;
        EXPECT_EQ (set->numHrtf, g.numHrtf) << g.name;
    }
}

TEST (BuiltinHrtfTest, PseudoSetsPanAndRoute)
{
    for (int32_t rate : { 44100, 96000 })
    {
        std::unique_ptr<HrtfSet> pan (makeStereoPanHrtf (rate)), pass (makeStereoPassthruHrtf (rate));
        for (HrtfSet* s : { pan.get(), pass.get() })
        {
            EXPECT_EQ (s->info.sampRate, rate);
            EXPECT_EQ (s->info.flags, HrtfInfo::symmetric);
            EXPECT_EQ (s->info.numBCoeff, 1);
            EXPECT_EQ (s->numHrtf, 37);
            EXPECT_TRUE (s->itd.empty());
        }
    }

    struct Case
    {
        float az, panLeft, panRight, passLeft, passRight;
    };
    const float h = 0.70710678f;
    std::unique_ptr<HrtfSet> pan (makeStereoPanHrtf (48000)), pass (makeStereoPassthruHrtf (48000));
    for (auto c : { Case { 0, h, h, 0, 0 }, Case { 180, h, h, 0, 0 }, Case { 90, 0, 1, 0, 1 }, Case { 270, 1, 0, 1, 0 },
                    Case { 5, -1, -1, 0, 1 }, Case { 355, -1, -1, 1, 0 } })
    {
        HrtfGridPos p;
        const float* l;
        const float* r;
        p.init (pan.get());
        p.setDirection (0.0f, c.az);
        p.filters (l, r);
        if (c.panLeft >= 0.0f)
        {
            EXPECT_NEAR (*l, c.panLeft, 1e-6f) << c.az;
            EXPECT_NEAR (*r, c.panRight, 1e-6f) << c.az;
        }
        EXPECT_NEAR (*l * *l + *r * *r, 1.0f, 1e-6f) << c.az; // constant power everywhere
        p.init (pass.get());
        p.setDirection (0.0f, c.az);
        p.filters (l, r);
        EXPECT_EQ (*l, c.passLeft) << c.az;
        EXPECT_EQ (*r, c.passRight) << c.az;
    }
}

TEST (BuiltinHrtfTest, NamesAreFoundWithoutRegardToCase)
{
    for (const char* name : { "human", "HUMAN", "Human2", "kEmAr", "stereo pan", "STEREO PASSTHRU" })
    {
        std::unique_ptr<HrtfSet> set (makeBuiltinHrtf (name, 44100));
        ASSERT_NE (set, nullptr) << name;
        EXPECT_TRUE (equalsIgnoreCase (set->path.c_str(), name)) << name;
    }
    for (const char* name : { "Human2 ", "Kemar2", "", "Stereo" })
        EXPECT_EQ (std::unique_ptr<HrtfSet> (makeBuiltinHrtf (name, 44100)), nullptr) << name;
}
