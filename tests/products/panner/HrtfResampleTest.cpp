#include "HrtfResample.h"

#include "BuiltinHrtf.h"
#include "HrtfGridPos.h"
#include "KvLog.h"
#include "ResFast.h"
#include "Sv7TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace sv7test;

namespace
{
std::vector<std::string> logLines;
void captureLine (FILE*, int, const char* line)
{
    logLines.push_back (line);
}

int expectedTaps (int32_t from, int32_t to, int taps)
{
    ResFastSpec spec {};
    int32_t num = to, den = from;
    simplifyRatio (num, den);
    spec.init (num, den);
    spec.align = 1;
    ResFastTable* table = spec.makeTable();
    ResFast* r = ResFast::create (table);
    const int n = r->numOutputs (taps + table->numToReadTab[0] - 1);
    ResFast::destroy (r);
    freeResFastTable (table);
    return n;
}
} // namespace

TEST (HrtfResampleTest, RatiosAreReducedAndLargeOnesApproximated)
{
    struct Case
    {
        int32_t num, den, outNum, outDen;
        bool approximated;
    };
    for (auto c : { Case { 48000, 44100, 160, 147, false }, Case { 88200, 44100, 2, 1, false },
                    Case { 384000, 44100, 923, 106, true }, Case { 768000, 44100, 923, 53, true },
                    Case { 47999, 44100, 357, 328, true }, Case { 96001, 44100, 603, 277, true } })
    {
        int32_t g = gcd (c.num, c.den);
        int32_t num = c.num / g, den = c.den / g;
        EXPECT_EQ (simplifyRatio (num, den), c.approximated) << c.num;
        EXPECT_EQ (num, c.outNum) << c.num;
        EXPECT_EQ (den, c.outDen) << c.num;
    }

    logLines.clear();
    const int previous = logGetLevel();
    logSetLevel (kvLogInfo);
    logSetSink (captureLine, nullptr);
    std::unique_ptr<HrtfSet> human (makeHumanHrtf (44100));
    std::unique_ptr<HrtfSet> high (ResampleHrtf (*human, 384000));
    logSetSink (nullptr, nullptr);
    logSetLevel (previous);
    ASSERT_NE (high, nullptr);
    ASSERT_EQ (logLines.size(), (size_t) 1);
    EXPECT_NE (logLines[0].find ("simplified ratio from 384000 / 44100 to 923 / 106"), std::string::npos) << logLines[0];
}

TEST (HrtfResampleTest, TheSizeOfAConvertedSetIsKnownFromTheRatesAndTapsAlone)
{
    // Writers of sets bound them by hrtfResampledTaps: it must give what the converter gives,
    // from every rate a set may have (reduced ratios, approximated ones, both directions) to
    // every engine rate.
    const int32_t setRates[] = { 8000, 8001, 11025, 44100, 47999, 48000, 96000, 192000, 384000, 705600, 768000 };
    for (int32_t from : setRates)
        for (int32_t to : hrtfEngineRates)
            for (int taps : { 1, 2, 16, 64, 139, 557, 4096 })
            {
                SCOPED_TRACE (std::to_string (from) + " Hz to " + std::to_string (to) + " Hz, " + std::to_string (taps)
                              + " taps");
                EXPECT_EQ (hrtfResampledTaps (from, to, taps), expectedTaps (from, to, taps));
            }
    EXPECT_EQ (hrtfResampledTotal (12602, 0, 64, 8000, 88200), 12602 * 2 * expectedTaps (8000, 88200, 64));
    EXPECT_EQ (hrtfResampledTaps (0, 48000, 64), 0);
    EXPECT_EQ (hrtfResampledTaps (48000, 48000, 0), 0);
}

TEST (HrtfResampleTest, DelaysScaleByTheRatioAndMagnitudesStayBelow20kHz)
{
    // Every stored filter of the "Human" set keeps its magnitude response: up to 18 kHz (where
    // the resampler's low-pass is flat) within 0.25 dB where the response is within 6 dB of
    // its peak, and within 2 % of the peak everywhere (notches cannot keep a dB tolerance; what
    // is lost is the band-limited response's ringing before the first tap); from 18 to 20 kHz,
    // in the low-pass's transition, within 0.75 dB and 6 %.
    std::unique_ptr<HrtfSet> human (makeHumanHrtf (44100));
    for (int32_t rate : { 48000, 88200, 96000, 192000 })
    {
        SCOPED_TRACE (rate);
        std::unique_ptr<HrtfSet> out (ResampleHrtf (*human, rate));
        ASSERT_NE (out, nullptr);
        EXPECT_EQ (out->info.sampRate, rate);
        EXPECT_EQ (out->info.numBCoeff, expectedTaps (44100, rate, 128));
        EXPECT_EQ (out->info.flags, human->info.flags);
        EXPECT_EQ (out->info.elevAngles, human->info.elevAngles);
        EXPECT_EQ (out->numHrtf, human->numHrtf);
        EXPECT_EQ (out->path, "Human");

        const double ratio = (double) rate / 44100.0;
        double worstDb[2] = {}, worstRel[2] = {};
        const int n0 = human->info.numBCoeff, n1 = out->info.numBCoeff;
        for (int32_t d = 0; d < human->numHrtf; ++d)
        {
            EXPECT_NEAR (out->itd[(size_t) d], human->itd[(size_t) d] * ratio, 1e-4 * (1.0 + std::fabs (human->itd[(size_t) d])));
            for (int ear = 0; ear < 2; ++ear)
            {
                const float* h0 = human->coeffs.data() + human->blockOffset (d) + ear * n0;
                const float* h1 = out->coeffs.data() + out->blockOffset (d) + ear * n1;
                double peak = 0.0;
                for (double f = 50.0; f <= 20000.0; f += 50.0)
                    peak = std::max (peak, magnitudeAt (h0, n0, f, 44100.0));
                for (double f = 50.0; f <= 20000.0; f += 50.0)
                {
                    const int band = f <= 18000.0 ? 0 : 1;
                    const double m0 = magnitudeAt (h0, n0, f, 44100.0), m1 = magnitudeAt (h1, n1, f, rate);
                    worstRel[band] = std::max (worstRel[band], std::fabs (m1 - m0) / peak);
                    if (m0 > 0.5 * peak)
                        worstDb[band] = std::max (worstDb[band], std::fabs (20.0 * std::log10 (m1 / m0)));
                }
            }
        }
        EXPECT_LT (worstDb[0], 0.25);
        EXPECT_LT (worstRel[0], 0.02);
        EXPECT_LT (worstDb[1], 0.75);
        EXPECT_LT (worstRel[1], 0.06);
        std::printf ("[ figures  ] 44100 -> %d Hz: %d taps; to 18 kHz worst %.3f dB / %.4f of peak, 18-20 kHz %.3f dB / %.4f\n",
                     rate, n1, worstDb[0], worstRel[0], worstDb[1], worstRel[1]);
    }
}

TEST (HrtfResampleTest, MirroredDirectionsReadTheConvertedStoredOnes)
{
    std::unique_ptr<HrtfSet> human (makeHumanHrtf (44100));
    std::unique_ptr<HrtfSet> out (ResampleHrtf (*human, 88200));
    ASSERT_NE (out, nullptr);
    HrtfGridPos a, b;
    a.init (human.get());
    b.init (out.get());
    for (float az : { 90.0f, 270.0f, 200.0f })
    {
        a.setDirection (0.0f, az);
        b.setDirection (0.0f, az);
        EXPECT_EQ (a.mirrored, b.mirrored);
        EXPECT_EQ (a.flatIndex, b.flatIndex);
        EXPECT_NEAR (b.itd(), 2.0f * a.itd(), 1e-4f);
    }
}

namespace
{
/** A full-circle set of the given number of directions (rings of up to 360), each filter a
    short decaying response. */
HrtfSet makeSetOfDirections (int32_t directions, int32_t rate, int32_t taps)
{
    std::vector<int32_t> elevs, azims;
    for (int32_t left = directions; left > 0; left -= 360)
    {
        elevs.push_back (-89 + (int32_t) elevs.size());
        azims.push_back (std::min (left, 360));
    }
    HrtfSet set (HrtfInfo (0, rate, (int32_t) elevs.size(), 0, taps, elevs.data(), azims.data()));
    for (int32_t d = 0; d < set.numHrtf; ++d)
        for (int32_t t = 0; t < 8 && t < taps; ++t)
            set.coeffs[(size_t) (set.blockOffset (d) + t)] = set.coeffs[(size_t) (set.blockOffset (d) + taps + t)] =
                std::pow (0.5f, (float) t);
    return set;
}
} // namespace

TEST (HrtfResampleTest, TheConvertedSetIsBoundedAsAFileIsBeforeItIsBuilt)
{
    // A file may hold up to maxTotalFloats; raised to a higher rate its taps multiply. The set
    // of 60 rings of 360 directions with 384 taps at 8 kHz passes the reader, and at 192 kHz
    // would need about 398 million floats (1.5 GiB).
    {
        std::vector<int32_t> elevs, azims (60, 360);
        for (int32_t e = -59; e <= 0; ++e)
            elevs.push_back (e);
        const HrtfSet big (HrtfInfo (0, 8000, 60, 0, 384, elevs.data(), azims.data()));
        ASSERT_LE ((int64_t) big.coeffs.size(), HrtfFileLimits::maxTotalFloats);
        HrtfResampleStatus status = HrtfResampleStatus::done;
        EXPECT_EQ (std::unique_ptr<HrtfSet> (ResampleHrtf (big, 192000, &status)), nullptr);
        EXPECT_EQ (status, HrtfResampleStatus::tooLarge);
    }

    // The bound is exact: the most directions whose converted filters fit get to the conversion
    // (which the stop check then ends at its first direction, to spare the work), one more is
    // refused before it.
    const int taps = expectedTaps (8000, 192000, 384);
    const auto fitting = (int32_t) (HrtfFileLimits::maxTotalFloats / (2 * taps));
    for (int32_t directions : { fitting, fitting + 1 })
    {
        SCOPED_TRACE (directions);
        const HrtfSet set = makeSetOfDirections (directions, 8000, 384);
        HrtfResampleStatus status = HrtfResampleStatus::failed;
        bool converting = false;
        EXPECT_EQ (std::unique_ptr<HrtfSet> (ResampleHrtf (set, 192000, &status, [&] { return converting = true; })),
                   nullptr);
        EXPECT_EQ (converting, directions == fitting);
        EXPECT_EQ (status, directions == fitting ? HrtfResampleStatus::cancelled : HrtfResampleStatus::tooLarge);
    }
}

TEST (HrtfResampleTest, FiltersThatOverflowInTheConverterAreRefused)
{
    // Finite taps near the float's limit (a pair the reader once took) sum to infinity.
    const int32_t elevs[] = { 0 }, azims[] = { 2 };
    HrtfSet set (HrtfInfo (HrtfInfo::symmetric, 22049, 1, 0, 2, elevs, azims));
    set.coeffs = { 5.527166e-21f,  65117856.0f,   4.4487074e10f,  9.094441e-26f,
                   -2.5428413e14f, 7.105427e-15f, -3.1972933e38f, -2.0801191e38f };
    HrtfResampleStatus status = HrtfResampleStatus::done;
    EXPECT_EQ (std::unique_ptr<HrtfSet> (ResampleHrtf (set, 48000, &status)), nullptr);
    EXPECT_EQ (status, HrtfResampleStatus::notFinite);

    // Within the reader's bound the same set converts to finite filters.
    for (float& c : set.coeffs)
        c = std::max (-HrtfFileLimits::maxCoeffMagnitude, std::min (HrtfFileLimits::maxCoeffMagnitude, c));
    std::unique_ptr<HrtfSet> out (ResampleHrtf (set, 48000, &status));
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (status, HrtfResampleStatus::done);
    for (float c : out->coeffs)
        ASSERT_TRUE (std::isfinite (c));
}

TEST (HrtfResampleTest, AStopRequestAbandonsTheConversionBeforeTheNextDirection)
{
    std::unique_ptr<HrtfSet> human (makeHumanHrtf (44100));
    for (int stopAt : { 1, 40, 0 }) // 0: never
    {
        SCOPED_TRACE (stopAt);
        int asked = 0;
        HrtfResampleStatus status = HrtfResampleStatus::failed;
        std::unique_ptr<HrtfSet> out (ResampleHrtf (*human, 48000, &status, [&] { return ++asked == stopAt; }));
        EXPECT_EQ (out == nullptr, stopAt != 0);
        EXPECT_EQ (status, stopAt != 0 ? HrtfResampleStatus::cancelled : HrtfResampleStatus::done);
        EXPECT_EQ (asked, stopAt != 0 ? stopAt : human->numHrtf); // once per stored direction
    }
}
