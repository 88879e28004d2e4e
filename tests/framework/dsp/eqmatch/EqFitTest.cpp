// EQ matching: the correction curve (level normalisation, limit, edge tapers, debug dumps) and
// the band fit, checked against responses of the product's own biquad designs.

#include "EqFit.h"

#include "KvAlloc.h"
#include "NonRegularFileSupport.h"
#include "SpectFile.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Floats = std::vector<float>;

struct KvFreeDeleter
{
    void operator() (float* p) const { kvFree (p); }
};
using HookFloats = std::unique_ptr<float, KvFreeDeleter>;

SpectFile segments (const Floats& pairs)
{
    SpectFile s;
    s.format = SpectFile::formatFreqSegments;
    s.data = pairs;
    return s;
}

Floats curveOf (const SpectFile& source, const SpectFile& reference, const EqMatchSettings& s)
{
    const HookFloats c (computeEqMatchCurve (source, reference, s, false));
    EXPECT_NE (c, nullptr);
    return c != nullptr ? Floats (c.get(), c.get() + s.numPoints) : Floats();
}

/** The 60-point, 1/6-octave grid over 20 Hz .. 20 kHz at 48 kHz that the channel strip fits on. */
struct Grid
{
    EqMatchSettings settings { 48000.0f };
    int n = 0;
    HookFloats omega;

    Grid()
    {
        settings.numPoints = n = settings.pointsForSpacing (1.0f / 6.0f);
        omega.reset (settings.makeOmegaGrid());
    }

    const float* w() const { return omega.get(); }

    Floats responseDb (const BiquadCoeffs& c) const
    {
        Floats db ((size_t) n);
        biquadMagDb (c, w(), db.data(), n);
        return db;
    }

    Floats bandsDb (const EqFitBandList& bands) const
    {
        Floats db ((size_t) n);
        eqBandsMagDb (bands, w(), db.data(), n);
        return db;
    }

    double cost (const EqFitBandList& bands, const Floats& target) const
    {
        const Floats db = bandsDb (bands);
        double c = 0.0;
        for (int i = 0; i < n; ++i)
            c += (db[(size_t) i] - target[(size_t) i]) * (db[(size_t) i] - target[(size_t) i]);
        return c;
    }
};

float maxAbsDiff (const Floats& a, const Floats& b)
{
    float m = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max (m, std::abs (a[i] - b[i]));
    return m;
}
} // namespace

TEST (EqMatchSettings, DefaultsFollowTheSampleRate)
{
    const EqMatchSettings s48 (48000.0f);
    EXPECT_EQ (s48.fMin, 20.0f);
    EXPECT_EQ (s48.fMax, 20000.0f);
    EXPECT_EQ (s48.taperHighHz, 10000.0f);
    EXPECT_EQ (s48.numPoints, 100);
    EXPECT_TRUE (s48.taperEdges);
    EXPECT_EQ (s48.taperLowHz, 40.0f);
    EXPECT_EQ (s48.maxCorrectionDb, 24.0f);
    EXPECT_EQ (s48.smoothOct, 0.5f);
    EXPECT_EQ (s48.pointsForSpacing (1.0f / 6.0f), 60);
    EXPECT_EQ (s48.pointsForSpacing (1.0f), 10);
    EXPECT_EQ (s48.pointsForSpacing (100.0f), 1);
    EXPECT_EQ (s48.pointsForSpacing (0.0f), 1);

    const EqMatchSettings s32 (32000.0f);
    EXPECT_EQ (s32.fMax, 16000.0f);
    EXPECT_EQ (s32.taperHighHz, 8000.0f);

    EqMatchSettings s (48000.0f);
    s.numPoints = 3;
    s.fMin = 100.0f;
    s.fMax = 100000.0f;
    const HookFloats w (s.makeOmegaGrid());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (w.get()[i], 2.0 * M_PI * 100.0 * std::pow (10.0, i) / 48000.0, 1e-6) << i;
}

TEST (EqMatchCurve, SameShapeGivesNoCorrection)
{
    EqMatchSettings s (48000.0f);
    s.taperEdges = false;
    const SpectFile src = segments ({ 100, -3, 1000, 0, 10000, -12 });
    const SpectFile louder = segments ({ 100, 3, 1000, 6, 10000, -6 });

    for (const auto* ref : { &src, &louder })
        for (float v : curveOf (src, *ref, s))
            ASSERT_NEAR (v, 0.0f, 1e-4f);

    // A raw spectrum against its own scaled copy.
    SpectFile raw;
    raw.format = SpectFile::formatRawMagSquared;
    raw.fftLen = 1024;
    raw.sampRate = 48000.0f;
    for (int k = 0; k <= 512; ++k)
        raw.data.push_back (1.0f / (1.0f + (float) k));
    SpectFile rawLouder = raw;
    for (auto& v : rawLouder.data)
        v *= 4.0f;
    for (float v : curveOf (raw, rawLouder, s))
        ASSERT_NEAR (v, 0.0f, 1e-4f);

    // Two silent spectra have no level ratio; their (equal) shapes still give 0.
    SpectFile silent = raw;
    std::fill (silent.data.begin(), silent.data.end(), 0.0f);
    for (float v : curveOf (silent, silent, s))
        ASSERT_EQ (v, 0.0f);
}

TEST (EqMatchCurve, ShapeDifferenceAndLimit)
{
    EqMatchSettings s (48000.0f);
    s.taperEdges = false;
    s.numPoints = 30;
    // The source drops by 40 dB above 1 kHz. Normalised to the reference's mean power, the
    // correction is a step too, cut at +24 dB above 1 kHz.
    const SpectFile src = segments ({ 999, 0, 1001, -40 });
    const SpectFile ref = segments ({ 100, 0 });
    const Floats c = curveOf (src, ref, s);
    const double norm = 10.0 * std::log10 ((double) ref.meanLevel() / src.meanLevel());
    EXPECT_GT (norm, 10.0);
    for (int i = 0; i < s.numPoints; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, i / 30.0);
        const double want = std::clamp (-(norm + (f < 1000.0 ? 0.0 : -40.0)), -24.0, 24.0);
        EXPECT_NEAR (c[(size_t) i], want, 1e-3) << i;
    }
    EXPECT_EQ (c.back(), 24.0f);
    EXPECT_NEAR (c.front(), -norm, 1e-3);
}

TEST (EqMatchCurve, TapersFadeBothEnds)
{
    // A silent source makes every point -24 dB before the taper, so the curve shows the factors.
    // 100 points over 20 Hz .. 20 kHz: the high taper from 10 kHz starts at point 90, the low
    // one at 40 Hz covers points 0 .. 10.
    EqMatchSettings s (48000.0f);
    SpectFile silent;
    silent.format = SpectFile::formatRawMagSquared;
    silent.fftLen = 1024;
    silent.sampRate = 48000.0f;
    silent.data.assign (513, 0.0f);
    const SpectFile ref = segments ({ 1000, 0 });

    const Floats c = curveOf (silent, ref, s);
    for (int i = 0; i < 100; ++i)
    {
        double factor = 1.0;
        if (i <= 10)
            factor = i / 11.0;
        else if (i >= 90)
            factor = 1.0 - (i - 89) / 10.0;
        EXPECT_NEAR (c[(size_t) i], -24.0 * factor, 1e-4) << i;
    }
    EXPECT_EQ (c[0], 0.0f);
    EXPECT_EQ (c[99], 0.0f);
    EXPECT_NEAR (c[90], -24.0f * 0.9f, 1e-4f);

    // Taper limits outside the curve touch only what lies inside it.
    s.taperLowHz = 10.0f;   // m < 0: no low taper
    s.taperHighHz = 30000.0f; // beyond fMax: no high taper
    for (float v : curveOf (silent, ref, s))
        ASSERT_EQ (v, -24.0f);
}

TEST (EqMatchCurve, DebugDumpsGoToTheCurrentDirectory)
{
    // The debug files stay open for the life of the process and keep appending, so they live in
    // one directory per process (removed at exit) and each run checks the lines it added.
    static const struct DumpDir
    {
        std::filesystem::path path;
        DumpDir()
        {
            char name[] = "/tmp/kv-eqdump-XXXXXX";
            if (mkdtemp (name) != nullptr)
                path = name;
        }
        ~DumpDir()
        {
            std::error_code ignored;
            std::filesystem::remove_all (path, ignored);
        }
    } dumpDir;
    ASSERT_FALSE (dumpDir.path.empty());

    const auto linesOf = [] (const std::filesystem::path& file) {
        juce::StringArray lines;
        lines.addLines (juce::File (file.string()).loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    };
    const int refBefore = linesOf (dumpDir.path / "refDb.txt").size();
    const int normBefore = linesOf (dumpDir.path / "normDb.txt").size();

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path (dumpDir.path);
    EqMatchSettings s (48000.0f);
    s.numPoints = 5;
    const SpectFile src = segments ({ 100, -10 });
    const SpectFile ref = segments ({ 100, 0, 1000, -6 });
    const HookFloats c (computeEqMatchCurve (src, ref, s, true));
    FILE* again = openDebugTextFile ("refDb.txt");
    std::filesystem::current_path (previous);

    ASSERT_NE (c, nullptr);
    EXPECT_NE (again, nullptr) << "the file stays open in the table";
    const HookFloats refDb (ref.toLogFreqDb (s.fMin, s.fMax, 5, s.smoothOct, false));
    const juce::StringArray refLines = linesOf (dumpDir.path / "refDb.txt");
    const juce::StringArray srcLines = linesOf (dumpDir.path / "srcDb.txt");
    const juce::StringArray normLines = linesOf (dumpDir.path / "normDb.txt");
    ASSERT_EQ (refLines.size(), refBefore + 5);
    ASSERT_EQ (srcLines.size(), refBefore + 5);
    ASSERT_EQ (normLines.size(), normBefore + 1);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (refLines[refBefore + i].toStdString(),
                   juce::String::formatted ("%.8g", (double) refDb.get()[i]).toStdString());
        EXPECT_EQ (srcLines[refBefore + i].getFloatValue(), -10.0f);
    }
    const double norm = 10.0 * std::log10 ((double) ref.meanLevel() / src.meanLevel());
    EXPECT_NEAR (normLines[normBefore].getDoubleValue(), norm, 1e-5);

    // The table hands back the open file for a known name and refuses names it cannot keep.
    EXPECT_EQ (openDebugTextFile ("refDb.txt"), again);
    EXPECT_EQ (openDebugTextFile (std::string (200, 'x').c_str()), nullptr);
    EXPECT_EQ (openDebugTextFile (nullptr), nullptr);
}

TEST (EqMatchCurve, ADebugFileNameThatIsAPipeOrADeviceIsNotOpened)
{
    // Opening a named pipe nobody reads for writing would wait without end; a device would
    // take the dumps. Neither is written, and a later call finds no file kept for the name.
    char name[] = "/tmp/kv-eqpipes-XXXXXX";
    ASSERT_NE (mkdtemp (name), nullptr);
    {
        const kvtest::NonRegularFiles others (name, "dump");
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (others.all[i].what);
            for (int call = 0; call < 2; ++call)
            {
                FILE* f = nullptr;
                others.withoutWaiting ([&] { f = openDebugTextFile (others.all[i].path.c_str()); });
                EXPECT_EQ (f, nullptr) << call;
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all (name, ignored);
}

TEST (EqFitResponse, MagnitudeMatchesDirectEvaluation)
{
    const std::vector<BiquadCoeffs> sets = {
        biquadPassThrough,
        designPeaking (48000.0f, 1000.0f, 1.0f, 6.0f, 1.0f),
        designBiquad (EqLowShelf2, { 44100.0f, 200.0f, 0.0f, -9.0f, 1.0f }),
        designBiquad (EqHighShelf2, { 96000.0f, 5000.0f, 0.0f, 4.0f, 2.0f }),
        { 0.3, -0.2, 0.1, -1.2, 0.5 },
    };
    const Floats omega = { 0.0f, 0.001f, 0.01f, 0.1f, 0.5f, 1.0f, 2.0f, 3.0f, (float) M_PI };
    const int n = (int) omega.size();
    Floats db ((size_t) n), mag ((size_t) n);
    for (const auto& c : sets)
    {
        biquadMagDb (c, omega.data(), db.data(), n);
        biquadMagSquared (c, omega.data(), mag.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const std::complex<double> z1 = std::polar (1.0, -(double) omega[(size_t) i]);
            const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
            const double want = std::norm (h);
            EXPECT_NEAR (mag[(size_t) i], want, 1e-6 * want + 1e-9) << i;
            EXPECT_NEAR (db[(size_t) i], 10.0 * std::log10 (want), 1e-4) << i;
        }
    }
    // A response zero stays finite.
    const BiquadCoeffs notch = designNotch (48000.0f, 12000.0f, 1.0f, 1.0f);
    const float w = (float) (M_PI / 2.0);
    float zeroDb = 0.0f;
    biquadMagDb (notch, &w, &zeroDb, 1);
    EXPECT_TRUE (std::isfinite (zeroDb));
    EXPECT_LT (zeroDb, -100.0f);
}

TEST (EqFitSet, HoldsOneListPerBandCount)
{
    EqFitSet set (3);
    EXPECT_EQ (set.count, 3);
    ASSERT_EQ (set.lists.size(), 3u);
    const EqFitBandList two = { { 48000, 100, 1, 3, 1 }, { 48000, 1000, 2, -3, 1 } };
    set.setList (1, two);
    set.setList (3, two);
    set.setList (-1, two);
    EXPECT_TRUE (set.getList (0).empty());
    ASSERT_EQ (set.getList (1).size(), 2u);
    EXPECT_EQ (set.getList (1)[1].freq, 1000.0f);
    EXPECT_TRUE (set.getList (2).empty());
    EXPECT_TRUE (set.getList (3).empty());

    FILE* f = std::tmpfile();
    ASSERT_NE (f, nullptr);
    printEqBands (f, two);
    std::rewind (f);
    char text[256] = {};
    const size_t len = std::fread (text, 1, sizeof (text) - 1, f);
    std::fclose (f);
    EXPECT_EQ (std::string (text, len), "2-band EQ:\nfs 48000 Hz f0 100 Hz H 3 dB W 1 oct\n"
                                        "fs 48000 Hz f0 1000 Hz H -3 dB W 2 oct\n");
}

TEST (EqFitGreedy, OneBandTargetIsFoundAtItsPoint)
{
    // +6 dB, one octave wide, centred on curve point 30 (632 Hz).
    const Grid g;
    const float rate = g.settings.sampleRate;
    const float centre = (float) (rate * g.w()[30] / (2.0 * M_PI));
    const Floats target = g.responseDb (designPeaking (rate, centre, 1.0f, 6.0f, 1.0f));

    const EqFitBandList greedy = fitEqBandsGreedy (target.data(), g.n, g.w(), 1, rate);
    ASSERT_EQ (greedy.size(), 1u);
    EXPECT_EQ (greedy[0].freq, centre);
    EXPECT_EQ (greedy[0].gainDb, target[30]);
    EXPECT_NEAR (greedy[0].gainDb, 6.0f, 1e-3f);
    EXPECT_EQ (greedy[0].rate, rate);
    EXPECT_EQ (greedy[0].scale, 1.0f);
    // The closest of the 24 widths, 11/12 or 13/12 octave apart from 1, is within a step of 1.
    EXPECT_NEAR (greedy[0].width, 1.0f, 0.17f);

    const EqFitBandList refined = refineEqBands (target.data(), g.w(), g.n, greedy, 1);
    ASSERT_EQ (refined.size(), 1u);
    EXPECT_LE (g.cost (refined, target), g.cost (greedy, target));
    EXPECT_LT (maxAbsDiff (g.bandsDb (refined), target), 0.2f);
}

TEST (EqFitGreedy, BandsAreSortedBySize)
{
    const Grid g;
    const float rate = g.settings.sampleRate;
    Floats target ((size_t) g.n, 0.0f);
    for (const auto& b : std::vector<EqFitBand> { { rate, 80, 0.5f, -3, 1 }, { rate, 900, 2, 5, 1 }, { rate, 7000, 1, 8, 1 } })
    {
        const Floats db = g.responseDb (b.design());
        for (int i = 0; i < g.n; ++i)
            target[(size_t) i] += db[(size_t) i];
    }
    const EqFitBandList bands = fitEqBandsGreedy (target.data(), g.n, g.w(), 6, rate);
    ASSERT_EQ (bands.size(), 6u);
    for (size_t i = 1; i < bands.size(); ++i)
        EXPECT_GE (std::abs (bands[i - 1].gainDb) * bands[i - 1].width, std::abs (bands[i].gainDb) * bands[i].width);
    for (const auto& b : bands)
    {
        // Every frequency is a curve point's.
        bool onGrid = false;
        for (int i = 0; i < g.n; ++i)
            onGrid = onGrid || b.freq == (float) (rate * g.w()[i] / (2.0 * M_PI));
        EXPECT_TRUE (onGrid) << b.freq;
    }
}

TEST (EqFitRefine, StaysInsideTheSearchRanges)
{
    // Targets that pull bands to the edges: a steep tilt, a narrow notch, a huge boost.
    const Grid g;
    const float rate = g.settings.sampleRate;
    juce::Random random (3);
    std::vector<Floats> targets;
    Floats tilt, spike, noisy;
    for (int i = 0; i < g.n; ++i)
    {
        tilt.push_back (-20.0f + 40.0f * (float) i / (float) g.n);
        spike.push_back (i == 40 ? -23.0f : 0.0f);
        noisy.push_back (random.nextFloat() * 40.0f - 20.0f);
    }
    for (const Floats* t : { &tilt, &spike, &noisy })
    {
        EqFitSet set;
        fitEqBandSets (set, 4, fitEqBandsGreedy (t->data(), g.n, g.w(), 4, rate), t->data(), g.w(), g.n);
        ASSERT_EQ (set.count, 4);
        for (int k = 1; k <= 4; ++k)
        {
            const EqFitBandList list = set.getList (k - 1);
            ASSERT_EQ ((int) list.size(), k);
            for (const auto& b : list)
            {
                EXPECT_GE (b.freq, 20.0f);
                EXPECT_LE (b.freq, 20000.0f);
                EXPECT_GE (b.width, 0.05f);
                EXPECT_LE (b.width, 4.0f);
                EXPECT_GE (b.gainDb, -24.0f);
                EXPECT_LE (b.gainDb, 24.0f);
                EXPECT_EQ (b.rate, rate);
            }
        }
    }

    // A greedy gain beyond the range counts as 24 dB and is kept until the gain moves: at 30
    // dB it never does, since every step lands on 24 dB, which costs the same.
    const EqFitBandList start = { { rate, 1000.0f, 1.0f, 30.0f, 1.0f } };
    Floats flat30 = g.responseDb (designPeaking (rate, 1000.0f, 1.0f, 30.0f, 1.0f));
    const EqFitBandList kept = refineEqBands (flat30.data(), g.w(), g.n, start, 1);
    EXPECT_EQ (kept[0].gainDb, 30.0f);
}

TEST (EqFitRefine, RecoversAKnownEqCurve)
{
    // Peaking bands and two shelves from the product's designs, summed in dB. Ten peaking bands
    // reproduce it within 0.5 dB over the whole fitted range.
    const Grid g;
    const float rate = g.settings.sampleRate;
    struct Band
    {
        int type;
        BiquadDesign d;
    };
    const std::vector<Band> eq = {
        { EqParametric, { rate, 120.0f, 1.0f, 5.0f, 1.0f } },
        { EqParametric, { rate, 900.0f, 0.7f, -4.0f, 1.0f } },
        { EqParametric, { rate, 4500.0f, 2.0f, 3.0f, 1.0f } },
        { EqLowShelf2, { rate, 60.0f, 0.0f, -3.0f, 1.0f } },
        { EqHighShelf2, { rate, 12000.0f, 0.0f, 2.0f, 1.0f } },
    };
    Floats target ((size_t) g.n, 0.0f);
    for (const auto& b : eq)
    {
        const Floats db = g.responseDb (designBiquad (b.type, b.d));
        for (int i = 0; i < g.n; ++i)
            target[(size_t) i] += db[(size_t) i];
    }

    const EqFitSet set = fitEqBandSetsFromCurve (10, target.data(), g.w(), g.n, rate);
    ASSERT_EQ (set.count, 10);
    for (int k = 1; k <= 10; ++k)
        ASSERT_EQ ((int) set.getList (k - 1).size(), k);
    const float worst = maxAbsDiff (g.bandsDb (set.getList (9)), target);
    EXPECT_LT (worst, 0.5f);
    std::printf ("ten-band fit: largest error %.3f dB over %d points\n", (double) worst, g.n);
}
