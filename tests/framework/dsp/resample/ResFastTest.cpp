// The rational-ratio resamplers: tables, level, delay and image/alias rejection through every
// ratio the products use, up-then-down round trips, streams fed in pieces, multichannel
// bundles and awkward input.

#include "ResFast.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{
using Floats = std::vector<float>;
using Shorts = std::vector<int16_t>;

struct TableDeleter
{
    void operator() (ResFastTable* table) const { freeResFastTable (table); }
};
using TablePtr = std::unique_ptr<ResFastTable, TableDeleter>;

struct ResFastDeleter
{
    void operator() (ResFast* converter) const { ResFast::destroy (converter); }
};
using ResFastPtr = std::unique_ptr<ResFast, ResFastDeleter>;

struct ResFastMCDeleter
{
    void operator() (ResFastMC* converter) const { ResFastMC::destroy (converter); }
};
using ResFastMCPtr = std::unique_ptr<ResFastMC, ResFastMCDeleter>;

TablePtr makeTable (int num, int den, bool align = false)
{
    ResFastSpec spec;
    spec.init (num, den);
    spec.align = align ? 1 : 0;
    TablePtr table (spec.makeTable());
    EXPECT_NE (table, nullptr) << num << ":" << den;
    return table;
}

ResFastPtr makeConverter (const ResFastTable& table)
{
    ResFastPtr converter (ResFast::create (&table));
    EXPECT_NE (converter, nullptr);
    return converter;
}

/** Output rate / input rate, and where the products ask for it. */
struct Ratio
{
    int num, den;
    const char* use;
};

void PrintTo (const Ratio& r, std::ostream* os)
{
    *os << r.num << ":" << r.den << " (" << r.use << ")";
}

const std::vector<Ratio> productRatios {
    { 1, 1, "host rate is a table rate" },
    { 2, 1, "2x oversampling; tube upsampling; 22050 -> 44100; HRTF 48k -> 96k" },
    { 1, 2, "2x oversampling back; tube upsampling back" },
    { 4, 1, "4x oversampling; 11025 -> 44100; 22050 -> 88200" },
    { 1, 4, "4x oversampling back" },
    { 8, 1, "8x oversampling; 11025 -> 88200" },
    { 1, 8, "8x oversampling back" },
    { 441, 80, "8000 -> 44100; 16000 -> 88200" },
    { 80, 441, "44100 -> 8000; 88200 -> 16000" },
    { 441, 160, "16000 -> 44100; 32000 -> 88200; 64000 -> 176400" },
    { 160, 441, "44100 -> 16000" },
    { 441, 320, "32000 -> 44100; 64000 -> 88200" },
    { 320, 441, "44100 -> 32000; 88200 -> 64000" },
    { 441, 40, "8000 -> 88200" },
    { 40, 441, "88200 -> 8000" },
    { 160, 147, "HRTF 44100 -> 48000" },
    { 147, 160, "HRTF 48000 -> 44100" },
    { 320, 147, "HRTF 44100 -> 96000" },
    { 147, 320, "HRTF 96000 -> 44100" },
    { 147, 80, "HRTF 48000 -> 88200" },
    { 80, 147, "HRTF 88200 -> 48000" },
    { 147, 40, "HRTF 48000 -> 176400" },
    { 40, 147, "HRTF 176400 -> 48000" },
    { 640, 147, "HRTF 44100 -> 192000" },
    { 147, 640, "HRTF 192000 -> 44100" },
};

// The prototype's documented response (in fractions of the lower Nyquist frequency of the two
// rates): flat within 0.0003 dB up to 0.84, at least 88.9 dB down from 1.10 and, documented
// as 140 dB, down from 1.2. The design deviates there: its Kaiser window (beta 13.5, half width
// 32) reaches 130.4 dB from 1.2, so that is the bound the resampler tests hold it to.
constexpr double passbandEdge = 0.84;
constexpr double passbandToleranceDb = 0.0003;
constexpr double rejectionFrom110Db = -88.9;
constexpr double documentedFarStopBandDb = -140.0;
constexpr double rejectionFrom120Db = -130.0; // the deviation: design -130.4 dB
// Everything the periodic model does not explain: rounding of float arithmetic only.
constexpr double strayLimitDb = -120.0;

double rejectionLimitDb (double g)
{
    return g >= 1.2 ? rejectionFrom120Db : rejectionFrom110Db;
}

double toDb (double amplitudeRatio)
{
    return 20.0 * std::log10 (std::max (amplitudeRatio, 1e-30));
}

Floats noise (size_t n, unsigned seed, float amplitude = 0.9f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Floats x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

/** Feeds input in blocks that repeat the given sizes (0 allowed) and checks before each call
    that outputsFor predicts the count process then returns. */
template <typename Sample>
std::vector<Sample> runBlocks (ResFast& converter, const std::vector<Sample>& input, const std::vector<int>& blocks)
{
    std::vector<Sample> out ((size_t) converter.outputsFor ((int) input.size()) + 1, Sample (-7));
    size_t inPos = 0, outPos = 0;
    for (size_t b = 0; inPos < input.size(); ++b)
    {
        const int n = (int) std::min<size_t> ((size_t) blocks[b % blocks.size()], input.size() - inPos);
        const int predicted = converter.outputsFor (n);
        int produced;
        if constexpr (std::is_same_v<Sample, float>)
            produced = converter.process (input.data() + inPos, n, 1, out.data() + outPos);
        else
            produced = converter.processShort (input.data() + inPos, n, 1, out.data() + outPos);
        EXPECT_EQ (produced, predicted) << "block " << b << " of " << n;
        inPos += (size_t) n;
        outPos += (size_t) produced;
    }
    EXPECT_EQ (out[outPos], Sample (-7)) << "wrote past the outputs it reported";
    out.resize (outPos);
    return out;
}

//==============================================================================
// Tone measurement. The converter is periodic: every num outputs it reads den inputs with the
// same taps. A tone whose input period is den * P samples therefore gives an output of period
// num * P = M, and over M outputs its spectrum holds only exact DFT bins: the tone at bin k and
// one image per (m, sign), the input shifted by m input-rate cycles, m in (-num/2, num/2].
// Each image carries the filter's response at its own frequency g = 2 |m +- f| (in fractions
// of the lower Nyquist frequency), so no window and no leakage are involved. Parseval gives
// the energy outside all these bins: whatever the periodic model does not explain.

struct Component
{
    double g;       // frequency before the output rate folds it, lower-Nyquist fractions
    double levelDb; // relative to the input tone
};

struct ToneResult
{
    double g = 0.0;                    // the tone's frequency after rounding to a bin
    double toneDb = -999.0;            // the tone itself (m = 0); an alias when g > 1
    double delayErrorInputs = 0.0;     // phase of the tone against the reported delay
    std::vector<Component> images;     // every other component
    double strayDb = -999.0;
};

ToneResult measureTone (const ResFastTable& table, double g)
{
    const int64_t num = table.num, den = table.den;
    const double lower = std::min (1.0, (double) num / (double) den);
    const int64_t periods = std::max<int64_t> (1, (16384 + num - 1) / num);
    const int64_t M = num * periods, inPeriod = den * periods;
    const int64_t k = std::llround (g * lower / 2.0 * (double) inPeriod);
    const double amp = 0.5;

    // The filter settles within its span; the analysed stretch is the last whole period.
    const int64_t total = inPeriod + 2 * table.tapsPerPhase + 2 * den;
    Floats x ((size_t) total);
    for (int64_t n = 0; n < total; ++n)
        x[(size_t) n] = (float) (amp * std::sin (2.0 * M_PI * (double) ((k * n) % inPeriod) / (double) inPeriod));

    ResFastPtr converter = makeConverter (table);
    Floats y ((size_t) converter->outputsFor ((int) total));
    const int got = converter->process (x.data(), (int) total, 1, y.data());
    EXPECT_EQ ((size_t) got, y.size());
    EXPECT_GE (got, M + 2 * table.tapsPerPhase * num / den);
    const float* seg = y.data() + got - M;
    const int64_t firstIndex = got - M;

    std::vector<double> cosines ((size_t) M), sines ((size_t) M);
    for (int64_t n = 0; n < M; ++n)
    {
        cosines[(size_t) n] = std::cos (2.0 * M_PI * (double) n / (double) M);
        sines[(size_t) n] = std::sin (2.0 * M_PI * (double) n / (double) M);
    }
    auto dftBin = [&] (int64_t b)
    {
        double re = 0.0, im = 0.0;
        for (int64_t n = 0, i = 0; n < M; ++n, i = (i + b) % M)
        {
            re += seg[n] * cosines[(size_t) i];
            im -= seg[n] * sines[(size_t) i];
        }
        return std::complex<double> (re, im);
    };
    auto fold = [M] (int64_t b)
    {
        b = ((b % M) + M) % M;
        return b > M / 2 ? M - b : b;
    };

    ToneResult result;
    std::set<int64_t> seen;
    double known = 0.0;
    auto take = [&] (int64_t b, double gc, bool isTone)
    {
        if (! seen.insert (b).second)
            return; // another component lands in the same bin; the first one counts
        const std::complex<double> X = dftBin (b);
        known += std::norm (X) / (double) M * ((b == 0 || 2 * b == M) ? 1.0 : 2.0);
        const double levelDb = toDb (2.0 * std::abs (X) / (double) M / amp);
        if (! isTone)
        {
            result.images.push_back ({ gc, levelDb });
            return;
        }

        result.toneDb = levelDb;
        // amp sin (theta n + psi) has the bin value amp M / 2 e^(i (psi - pi / 2)); output n
        // stands for input time n den / num - delay.
        const double theta = 2.0 * M_PI * (double) k / (double) inPeriod;
        const double psi = 2.0 * M_PI * (double) ((k * firstIndex) % M) / (double) M - theta * table.delayInInputs();
        const double error = std::remainder (std::arg (X) - (psi - M_PI / 2.0), 2.0 * M_PI);
        result.delayErrorInputs = -error / theta;
    };

    result.g = 2.0 * (double) k / (double) inPeriod / lower;
    take (fold (k), result.g, true);
    for (int sign : { 1, -1 })
        for (int64_t m = -(num - 1) / 2; m <= num / 2; ++m)
            if (! (m == 0 && sign == 1))
            {
                // Cycles per input sample, taken within the fine rate's band (-num/2, num/2].
                double cycles = (double) m + sign * (double) k / (double) inPeriod;
                cycles -= (double) num * std::ceil (cycles / (double) num - 0.5);
                take (fold (m * den * periods + sign * k), 2.0 * std::fabs (cycles) / lower, false);
            }

    double energy = 0.0;
    for (int64_t n = 0; n < M; ++n)
        energy += (double) seg[n] * seg[n];
    result.strayDb = 10.0 * std::log10 (std::max (energy - known, 1e-30) / (double) M / (amp * amp / 2.0));
    return result;
}

/** The component closest to (or furthest past) its rejection figure. */
Component worstAgainstLimit (const std::vector<Component>& components)
{
    Component worst { 0.0, -999.0 };
    double worstMargin = -999.0;
    for (const auto& c : components)
    {
        const double margin = c.levelDb - rejectionLimitDb (c.g);
        if (margin > worstMargin)
        {
            worstMargin = margin;
            worst = c;
        }
    }
    return worst;
}

/** Response of the prototype (in fractions of the input Nyquist frequency at cutoff 1), from
    its points as the continuous impulse response they sample. */
double prototypeResponse (const ResFastPrototype& p, double f)
{
    double sum = 0.0;
    for (int32_t i = 0; i < p.numPoints; ++i)
        sum += p.points[i].value * std::cos (M_PI * f * (p.start + (double) i / p.pointsPerUnit));
    return sum / p.pointsPerUnit;
}
} // namespace

//==============================================================================
TEST (ResFastTest, GcdAndRatioReduction)
{
    const std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>> gcds {
        { { 12, 18 }, 6 }, { { 18, 12 }, 6 }, { { 7, 0 }, 7 }, { { 0, 7 }, 7 }, { { 0, 0 }, 0 },
        { { 48000, 44100 }, 300 }, { { 17, 5 }, 1 },
    };
    for (const auto& [args, expected] : gcds)
        EXPECT_EQ (gcd (args.first, args.second), expected) << args.first << ", " << args.second;

    struct Case
    {
        int32_t numIn, denIn, num, den, tapsPerPhase, halfSpan;
        float cutoffScale;
    };
    const std::vector<Case> cases {
        { 44100, 48000, 147, 160, 69, 5120, 147.0f / 160.0f },
        { 48000, 44100, 160, 147, 64, 5120, 1.0f },
        { 2, 1, 2, 1, 64, 64, 1.0f },
        { 1, 2, 1, 2, 128, 64, 0.5f },
        { 48000, 48000, 1, 1, 64, 32, 1.0f },
        { 882, 160, 441, 80, 64, 14112, 1.0f },
        { 40, 441, 40, 441, 705, 14112, 40.0f / 441.0f },
        { 5, 0, 1, 0, 64, 32, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.numIn << ":" << c.denIn);
        ResFastSpec spec;
        spec.align = 1;
        spec.init (c.numIn, c.denIn);
        EXPECT_EQ (spec.num, c.num);
        EXPECT_EQ (spec.den, c.den);
        EXPECT_EQ (spec.tapsPerPhase, c.tapsPerPhase);
        EXPECT_EQ (spec.halfSpan, c.halfSpan);
        EXPECT_EQ (spec.halfWidth, 32);
        EXPECT_EQ (spec.step, c.den);
        EXPECT_EQ (spec.maxNumDen, std::max (c.num, c.den));
        EXPECT_FLOAT_EQ (spec.cutoffScale, c.cutoffScale);
        EXPECT_EQ (spec.pos0, c.den - c.halfSpan);
        EXPECT_EQ (spec.pos, spec.pos0);
        EXPECT_EQ (spec.align, 0);
        EXPECT_EQ (spec.prototype, ResFastPrototype::get());
    }
}

TEST (ResFastTest, PrototypeIsTheStatedLowPass)
{
    // First use from several threads at once must give one design.
    std::vector<const ResFastPrototype*> seen (4, nullptr);
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back ([&seen, i] { seen[i] = ResFastPrototype::get(); });
        for (auto& t : threads)
            t.join();
    }
    const ResFastPrototype* p = seen[0];
    ASSERT_NE (p, nullptr);
    for (auto* other : seen)
        EXPECT_EQ (other, p);

    EXPECT_EQ (p->start, -32.0f);
    EXPECT_EQ (p->halfWidth, 32.0f);
    EXPECT_EQ (p->numPoints, 65536);
    EXPECT_EQ (p->pointsPerUnit, 1024.0f);

    double sum = 0.0;
    for (int32_t i = 0; i < p->numPoints; ++i)
    {
        sum += p->points[i].value;
        const float next = i + 1 < p->numPoints ? p->points[i + 1].value : 0.0f;
        ASSERT_EQ (p->points[i].slope, next - p->points[i].value) << i;
        if (i > 0)
        {
            ASSERT_EQ (p->points[i].value, p->points[p->numPoints - i].value) << "symmetry at " << i;
        }
    }
    EXPECT_NEAR (sum, 1024.0, 1e-3);

    // The documented points, each met within a small fraction of its value.
    struct Point
    {
        double t, value, tolerance;
    };
    const std::vector<Point> points {
        { 0.0, 0.97613239, 1e-5 }, { 0.5, 0.63518858, 5e-5 }, { -0.5, 0.63518858, 5e-5 }, { 1.0, 0.02370284, 1e-5 },
        { 2.0, -0.02321499, 5e-5 }, { -32.0, 0.0, 0.0 }, { 32.0, 0.0, 0.0 }, { -40.0, 0.0, 0.0 },
    };
    for (const auto& pt : points)
        EXPECT_NEAR (p->valueAt (pt.t), pt.value, pt.tolerance) << "t " << pt.t;

    // The window's tail is the deviation that also costs the far stop band: at +-16 the design
    // gives -0.00327 where -0.00342244 is documented (4.5 % less), at -31 +5.1e-7 where
    // -3.77e-7 is documented, at the far end -2.3e-10 where 7.8e-13 is. Held to those figures.
    for (double t : { 16.0, -16.0 })
    {
        EXPECT_NEAR (p->valueAt (t), -0.0032699, 2e-6) << "t " << t;
        EXPECT_NEAR (p->valueAt (t) / -0.00342244, 0.955, 0.002) << "t " << t;
    }
    EXPECT_NEAR (p->valueAt (-31.0), 5.148e-7, 1e-9);
    EXPECT_LT (std::fabs (p->points[p->numPoints - 1].value), 1e-9f);

    // Zero crossings 1/0.97613 = 1.0245 samples apart around the centre.
    EXPECT_GT (p->valueAt (1.0244), 0.0f);
    EXPECT_LT (p->valueAt (1.0246), 0.0f);

    for (double f = 0.0; f <= passbandEdge; f += 0.01)
        ASSERT_NEAR (toDb (prototypeResponse (*p, f)), 0.0, passbandToleranceDb) << "f " << f;

    // The documented transition, stated to a tenth of a dB; the design is within 0.15 dB of
    // each figure (-0.13 at 0.90, -6.0 at the cutoff, -11.8 at 1.0, -28.6 at 1.04).
    struct Band
    {
        double f, db;
    };
    const std::vector<Band> transition { { 0.90, -0.1 }, { 0.976, -6.1 }, { 1.0, -11.9 }, { 1.04, -28.6 } };
    for (const auto& b : transition)
        EXPECT_NEAR (toDb (std::fabs (prototypeResponse (*p, b.f))), b.db, 0.15) << "f " << b.f;

    double worst110 = -999.0, worst120 = -999.0;
    for (double f = 1.10; f < 1.2; f += 0.001)
        worst110 = std::max (worst110, toDb (std::fabs (prototypeResponse (*p, f))));
    for (double f = 1.2; f <= 8.0; f += 0.004)
        worst120 = std::max (worst120, toDb (std::fabs (prototypeResponse (*p, f))));
    EXPECT_LE (worst110, rejectionFrom110Db);
    // The far stop band: the documented 140 dB is not reached; the design's 130.4 dB is.
    EXPECT_LE (worst120, rejectionFrom120Db);
    EXPECT_GT (worst120, documentedFarStopBandDb);
    RecordProperty ("worst_from_1_10_dB", std::to_string (worst110));
    RecordProperty ("worst_from_1_2_dB", std::to_string (worst120));
}

TEST (ResFastTest, TableShapes)
{
    struct Case
    {
        int num, den;
        std::vector<int32_t> numToRead;
        int32_t tapsPerPhase;
    };
    const std::vector<Case> cases {
        { 2, 1, { 1, 0 }, 64 },
        { 1, 2, { 2 }, 128 },
        { 1, 1, { 1 }, 64 },
        { 4, 1, { 1, 0, 0, 0 }, 64 },
        { 3, 2, { 1, 1, 0 }, 64 },
        { 2, 3, { 2, 1 }, 96 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.num << ":" << c.den);
        TablePtr table = makeTable (c.num, c.den);
        ASSERT_NE (table, nullptr);
        EXPECT_EQ (table->numPhases, (int32_t) c.numToRead.size());
        EXPECT_EQ (table->firstRepeatPhase, 0);
        EXPECT_EQ (table->align, 0);
        EXPECT_EQ (table->tapsPerPhase, c.tapsPerPhase);
        EXPECT_EQ (std::vector<int32_t> (table->numToReadTab, table->numToReadTab + table->numPhases), c.numToRead);
    }

    // Every product ratio: one phase per output of a period, den inputs per period, and every
    // phase a unit-gain filter.
    for (const auto& r : productRatios)
    {
        SCOPED_TRACE (::testing::PrintToString (r));
        TablePtr table = makeTable (r.num, r.den);
        ASSERT_NE (table, nullptr);
        EXPECT_EQ (table->num, r.num);
        EXPECT_EQ (table->den, r.den);
        EXPECT_EQ (table->numPhases, r.num);
        EXPECT_EQ (table->tapsPerPhase, r.num >= r.den ? 64 : 64 * r.den / r.num);
        int64_t consumed = 0;
        for (int32_t ph = 0; ph < table->numPhases; ++ph)
        {
            consumed += table->numToReadTab[ph];
            const float* taps = table->phaseTaps (ph);
            double dc = 0.0;
            for (int32_t i = 0; i < table->tapsPerPhase; ++i)
                dc += taps[i];
            ASSERT_NEAR (dc, 1.0, 2e-6) << "phase " << ph;
        }
        EXPECT_EQ (consumed, r.den);
        EXPECT_NEAR (table->delayInInputs(), (32.0 * std::max (r.num, r.den) - r.den) / r.num, 1e-12);
    }

    // The delays the effects are built around.
    EXPECT_EQ (makeTable (1, 1)->delayInInputs(), 31.0);
    EXPECT_EQ (makeTable (2, 1)->delayInOutputs(), 63.0);
    EXPECT_EQ (makeTable (1, 2)->delayInOutputs(), 31.0);
    EXPECT_EQ (makeTable (4, 1)->delayInOutputs(), 127.0);
}

TEST (ResFastTest, AlignedTableAddsALeadingPhaseAndChangesNothingElse)
{
    for (const auto& r : std::vector<Ratio> { { 1, 1, "" }, { 2, 1, "" }, { 1, 2, "" }, { 441, 80, "" }, { 147, 160, "" } })
    {
        SCOPED_TRACE (::testing::PrintToString (r));
        TablePtr plain = makeTable (r.num, r.den);
        TablePtr aligned = makeTable (r.num, r.den, true);
        ASSERT_NE (aligned, nullptr);
        EXPECT_EQ (aligned->align, 1);
        EXPECT_EQ (aligned->numPhases, r.num + 1);
        EXPECT_EQ (aligned->firstRepeatPhase, 1);
        for (int32_t ph = 0; ph < aligned->numPhases; ++ph)
        {
            const int32_t same = ph % r.num; // the leading phase is the period's first one
            EXPECT_EQ (aligned->numToReadTab[ph], plain->numToReadTab[same]);
            EXPECT_EQ (std::memcmp (aligned->phaseTaps (ph), plain->phaseTaps (same), sizeof (float) * (size_t) plain->tapsPerPhase), 0);
        }

        const Floats x = noise (2000, 5);
        ResFastPtr a = makeConverter (*plain), b = makeConverter (*aligned);
        EXPECT_EQ (runBlocks (*a, x, { 2000 }), runBlocks (*b, x, { 13, 1, 250 }));
    }
}

TEST (ResFastTest, InconsistentRatiosGiveNoTable)
{
    struct Case
    {
        int num, den;
        const char* logged;
    };
    const std::vector<Case> cases {
        { 1, 0, "ResFast numToReadTab overflow! num=1 den=0 align=0" },
        { 48000, 0, "ResFast numToReadTab overflow! num=1 den=0 align=0" },
        { 0, 5, "ResFast numToReadTab overflow! num=0 den=1 align=0" },
        { -2, 1, "ResFast numToReadTab overflow! num=-2 den=1 align=0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.num << ":" << c.den);
        kvtest::ScopedLogCapture log;
        logSetLevel (2);
        kvtest::ScopedCountingHooks hooks;
        ResFastSpec spec;
        spec.init (c.num, c.den);
        EXPECT_EQ (spec.makeTable(), nullptr);
        EXPECT_EQ (kvtest::hookCounts.allocs, kvtest::hookCounts.frees);
        const auto lines = log.take();
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines[0].text, std::string (c.logged) + "\n");
        EXPECT_EQ (lines[0].level, 2);
    }

    // Below the Error level nothing is written.
    kvtest::ScopedLogCapture log;
    logSetLevel (1);
    ResFastSpec spec;
    spec.init (1, 0);
    EXPECT_EQ (spec.makeTable(), nullptr);
    EXPECT_TRUE (log.take().empty());
}

TEST (ResFastTest, MemoryComesFromTheHooksAndProcessingTakesNone)
{
    kvtest::ScopedCountingHooks hooks;
    {
        TablePtr table = makeTable (441, 80);
        ResFastPtr one = makeConverter (*table);
        ResFastMCPtr three (ResFastMC::create (3, table.get()));
        ASSERT_NE (three, nullptr);
        const int allocs = kvtest::hookCounts.allocs;
        EXPECT_EQ (allocs, 3 + 2 + 1 + 3 * 2); // table + 2 arrays, converter + ring, bundle + 3 channels

        const Floats x = noise (1000, 1);
        Floats y (6000);
        const float* ins[3] = { x.data(), x.data(), x.data() };
        Floats y1 (6000), y2 (6000);
        float* outs[3] = { y.data(), y1.data(), y2.data() };
        one->process (x.data(), 1000, 1, y.data());
        three->process (ins, outs, 1000);
        one->reset();
        three->reset();
        EXPECT_EQ (kvtest::hookCounts.allocs, allocs);
    }
    EXPECT_GT (kvtest::hookCounts.allocs, 0);
    EXPECT_EQ (kvtest::hookCounts.allocs, kvtest::hookCounts.frees);

    // Each allocation failing in turn: no table or converter, nothing left behind.
    for (int failAt = 1; failAt <= 3; ++failAt)
    {
        kvtest::ScopedCountingHooks failing;
        kvtest::hookCounts.failAt = failAt;
        ResFastSpec spec;
        spec.init (2, 1);
        EXPECT_EQ (spec.makeTable(), nullptr) << failAt;
        EXPECT_EQ (kvtest::hookCounts.allocs, kvtest::hookCounts.frees + 1) << failAt; // the failed one
    }
    TablePtr table = makeTable (2, 1);
    for (int failAt = 1; failAt <= 2; ++failAt) // record, ring
    {
        kvtest::ScopedCountingHooks failing;
        kvtest::hookCounts.failAt = failAt;
        EXPECT_EQ (ResFast::create (table.get()), nullptr) << failAt;
        EXPECT_EQ (kvtest::hookCounts.allocs, kvtest::hookCounts.frees + 1) << failAt;
    }
    for (int failAt = 1; failAt <= 5; ++failAt) // bundle, then record and ring of each channel
    {
        kvtest::ScopedCountingHooks failing;
        kvtest::hookCounts.failAt = failAt;
        EXPECT_EQ (ResFastMC::create (2, table.get()), nullptr) << failAt;
        EXPECT_EQ (kvtest::hookCounts.allocs, kvtest::hookCounts.frees + 1) << failAt;
    }
    EXPECT_EQ (ResFast::create (nullptr), nullptr);
    EXPECT_EQ (ResFastMC::create (2, nullptr), nullptr);
}

//==============================================================================
// Signal figures over every ratio

TEST (ResFastTest, PassbandTonesKeepLevelAndDelayAndImagesStayDown)
{
    // Tones in fractions of the lower Nyquist frequency. Upsampling puts images at 2m +- g,
    // downsampling folds the input's other components; 0.895 puts the nearest image at 1.105.
    const std::vector<double> tones { 0.05, 0.33, 0.62, 0.78, passbandEdge, 0.895 };
    const ResFastPrototype& prototype = *ResFastPrototype::get();
    for (const auto& r : productRatios)
    {
        TablePtr table = makeTable (r.num, r.den);
        ASSERT_NE (table, nullptr);
        double worstLevel = 0.0, worstNear = -999.0, worstFar = -999.0;
        for (double g : tones)
        {
            SCOPED_TRACE (::testing::Message() << ::testing::PrintToString (r) << " tone " << g);
            const ToneResult t = measureTone (*table, g);
            if (g <= passbandEdge)
            {
                EXPECT_NEAR (t.toneDb, 0.0, passbandToleranceDb);
                worstLevel = std::max (worstLevel, std::fabs (t.toneDb));
            }
            else
            {
                EXPECT_NEAR (t.toneDb, toDb (prototypeResponse (prototype, t.g)), 0.001);
            }
            EXPECT_NEAR (t.delayErrorInputs, 0.0, 1e-3);
            ASSERT_FALSE (t.images.empty() && r.num != 1);
            for (const auto& c : t.images)
            {
                ASSERT_GE (c.g, 1.1);
                (c.g < 1.2 ? worstNear : worstFar) = std::max (c.g < 1.2 ? worstNear : worstFar, c.levelDb);
            }
            const Component worst = worstAgainstLimit (t.images);
            EXPECT_LE (worst.levelDb, rejectionLimitDb (worst.g)) << "image at " << worst.g;
            EXPECT_LE (t.strayDb, strayLimitDb);
        }
        RecordProperty (std::to_string (r.num) + "_" + std::to_string (r.den),
                        "level within " + std::to_string (worstLevel) + " dB, images from 1.1 " + std::to_string (worstNear)
                            + " dB, from 1.2 " + std::to_string (worstFar) + " dB");
    }
}

TEST (ResFastTest, DownsamplingRejectsAliases)
{
    for (const auto& r : productRatios)
    {
        if (r.num >= r.den)
            continue;
        TablePtr table = makeTable (r.num, r.den);
        ASSERT_NE (table, nullptr);
        const double inputNyquist = (double) r.den / r.num; // in output-Nyquist fractions
        double worstAlias = -999.0;

        // From just above the stopband edge to just below the input Nyquist frequency.
        for (double g : { 1.105, 1.25, 1.6, 1.95, 3.3, 5.1, 7.9, 10.9 })
        {
            if (g >= inputNyquist - 0.02)
                continue;
            SCOPED_TRACE (::testing::Message() << ::testing::PrintToString (r) << " tone " << g);
            const ToneResult t = measureTone (*table, g);
            EXPECT_LE (t.toneDb, rejectionLimitDb (t.g)) << "alias";
            const Component worst = worstAgainstLimit (t.images);
            EXPECT_LE (worst.levelDb, rejectionLimitDb (worst.g)) << "component at " << worst.g;
            EXPECT_LE (t.strayDb, strayLimitDb);
            worstAlias = std::max (worstAlias, t.toneDb);
        }
        RecordProperty (std::to_string (r.num) + "_" + std::to_string (r.den) + "_alias_dB", std::to_string (worstAlias));
    }
}

TEST (ResFastTest, UpThenDownNullsABandLimitedSignal)
{
    struct Tone
    {
        double g, amplitude, phase;
    };
    // Up to 0.8 of the original Nyquist frequency, where both directions are flat.
    const std::vector<Tone> tones { { 0.031, 0.2, 0.3 }, { 0.207, 0.2, 1.1 }, { 0.466, 0.15, 2.0 }, { 0.655, 0.15, 4.0 }, { 0.8, 0.1, 5.5 } };
    auto signalAt = [&tones] (double t)
    {
        double s = 0.0;
        for (const auto& tone : tones)
            s += tone.amplitude * std::sin (M_PI * tone.g * t + tone.phase);
        return s;
    };

    for (const auto& r : productRatios)
    {
        if (r.num < r.den)
            continue;
        SCOPED_TRACE (::testing::PrintToString (r));
        TablePtr upTable = makeTable (r.num, r.den);
        TablePtr downTable = makeTable (r.den, r.num);
        ASSERT_NE (upTable, nullptr);
        ASSERT_NE (downTable, nullptr);
        ResFastPtr up = makeConverter (*upTable), down = makeConverter (*downTable);

        const double delay = upTable->delayInInputs() + downTable->delayInOutputs();
        EXPECT_NEAR (delay, 63.0 - (double) r.den / r.num, 1e-9);

        const int n = 8000;
        Floats x (n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) signalAt (i);

        // Streamed through both in odd blocks, as an effect would.
        Floats mid (up->outputsFor (n) + 1), y (n + 1);
        int yCount = 0;
        for (int pos = 0, b = 0; pos < n; ++b)
        {
            const int len = std::min ((int) std::vector<int> { 37, 1, 256, 129 }[(size_t) b % 4], n - pos);
            const int m = up->process (x.data() + pos, len, 1, mid.data());
            yCount += down->process (mid.data(), m, 1, y.data() + yCount);
            pos += len;
        }
        ASSERT_LE (yCount, n);
        EXPECT_GE (yCount, n - 64);

        double errorEnergy = 0.0, signalEnergy = 0.0;
        for (int i = 200; i < yCount; ++i)
        {
            const double expected = signalAt (i - delay);
            errorEnergy += (y[(size_t) i] - expected) * (y[(size_t) i] - expected);
            signalEnergy += expected * expected;
        }
        const double nullDb = 10.0 * std::log10 (errorEnergy / signalEnergy);
        EXPECT_LT (nullDb, -90.0);
        RecordProperty (std::to_string (r.num) + "_" + std::to_string (r.den) + "_null_dB", std::to_string (nullDb));
    }
}

//==============================================================================
// Streaming

TEST (ResFastTest, AnyBlockSplitGivesTheSameStream)
{
    const std::vector<std::vector<int>> splits { { 1 }, { 7 }, { 512 }, { 0, 3, 1, 0, 129, 64, 1000, 2 } };
    for (const auto& r : productRatios)
    {
        SCOPED_TRACE (::testing::PrintToString (r));
        TablePtr table = makeTable (r.num, r.den);
        ASSERT_NE (table, nullptr);
        const Floats x = noise (3000 + (size_t) r.den * 3, (unsigned) (r.num * 1000 + r.den));

        ResFastPtr whole = makeConverter (*table);
        const Floats reference = runBlocks (*whole, x, { (int) x.size() });
        EXPECT_EQ ((int) reference.size(), makeConverter (*table)->outputsFor ((int) x.size()));

        for (const auto& split : splits)
        {
            ResFastPtr pieces = makeConverter (*table);
            EXPECT_EQ (runBlocks (*pieces, x, split), reference) << ::testing::PrintToString (split);
        }

        // Strided buffers read and write every stride-th sample only.
        const int stride = 3;
        Floats strided (x.size() * stride, 5.0f), out (reference.size() * stride + 1, 5.0f);
        for (size_t i = 0; i < x.size(); ++i)
            strided[i * stride] = x[i];
        ResFastPtr s = makeConverter (*table);
        ASSERT_EQ (s->process (strided.data(), (int) x.size(), stride, out.data()), (int) reference.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], i % stride == 0 && i / stride < reference.size() ? reference[i / stride] : 5.0f) << i;

        // Reset returns to a fresh converter's behaviour.
        whole->reset();
        EXPECT_EQ (whole->phase, 0);
        EXPECT_EQ (whole->partial, 0);
        EXPECT_EQ (runBlocks (*whole, x, { 333 }), reference);
    }
}

TEST (ResFastTest, DownsamplingInPlace)
{
    for (const auto& r : std::vector<Ratio> { { 1, 1, "" }, { 1, 2, "" }, { 80, 441, "" }, { 147, 160, "" } })
    {
        SCOPED_TRACE (::testing::PrintToString (r));
        TablePtr table = makeTable (r.num, r.den);
        const Floats x = noise (2000, 9);
        const Floats reference = runBlocks (*makeConverter (*table), x, { 2000 });

        ResFastPtr converter = makeConverter (*table);
        Floats buffer = x;
        int produced = 0;
        for (int pos = 0; pos < 2000; pos += 100)
        {
            const int got = converter->process (buffer.data() + pos, 100, 1, buffer.data() + pos);
            std::copy (buffer.begin() + pos, buffer.begin() + pos + got, buffer.begin() + produced);
            produced += got;
        }
        buffer.resize ((size_t) produced);
        EXPECT_EQ (buffer, reference);
    }
}

//==============================================================================
// Multichannel

TEST (ResFastTest, BundleChannelsAreIndependentConverters)
{
    for (const auto& r : std::vector<Ratio> { { 2, 1, "" }, { 1, 2, "" }, { 441, 80, "" }, { 147, 160, "" }, { 1, 8, "" } })
    {
        TablePtr table = makeTable (r.num, r.den);
        ASSERT_NE (table, nullptr);
        for (int channels = 1; channels <= ResFastMC::maxChannels; ++channels)
        {
            SCOPED_TRACE (::testing::Message() << ::testing::PrintToString (r) << " channels " << channels);
            const int n = 1500;
            std::vector<Floats> in, expected;
            for (int c = 0; c < channels; ++c)
            {
                in.push_back (noise ((size_t) n, (unsigned) (77 + c), 0.2f + 0.2f * (float) c));
                expected.push_back (runBlocks (*makeConverter (*table), in.back(), { n }));
            }

            ResFastMCPtr bundle (ResFastMC::create (channels, table.get()));
            ASSERT_NE (bundle, nullptr);
            EXPECT_EQ (bundle->numChannels, channels);
            for (int c = 0; c < ResFastMC::maxChannels; ++c)
                EXPECT_EQ (bundle->channels[c] == nullptr, c >= channels);

            // Channel buffers, odd blocks.
            std::vector<Floats> out (channels, Floats (expected[0].size() + 1));
            int produced = 0;
            for (int pos = 0, b = 0; pos < n; ++b)
            {
                const int len = std::min (b % 2 == 0 ? 61 : 7, n - pos);
                const float* ins[ResFastMC::maxChannels];
                float* outs[ResFastMC::maxChannels];
                for (int c = 0; c < channels; ++c)
                {
                    ins[c] = in[(size_t) c].data() + pos;
                    outs[c] = out[(size_t) c].data() + produced;
                }
                const int predicted = bundle->outputsFor (len);
                const int got = bundle->process (ins, outs, len);
                EXPECT_EQ (got, predicted);
                produced += got;
                pos += len;
            }
            for (int c = 0; c < channels; ++c)
            {
                out[(size_t) c].resize ((size_t) produced);
                EXPECT_EQ (out[(size_t) c], expected[(size_t) c]) << "channel " << c;
            }

            // Interleaved frames through the converter interface.
            bundle->reset();
            Floats frames ((size_t) (n * channels)), interleavedOut (expected[0].size() * (size_t) channels);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    frames[(size_t) (i * channels + c)] = in[(size_t) c][(size_t) i];
            ResClass& generic = *bundle;
            ASSERT_EQ (generic.process (frames.data(), n, channels, interleavedOut.data()), (int) expected[0].size());
            for (size_t i = 0; i < expected[0].size(); ++i)
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ (interleavedOut[i * (size_t) channels + (size_t) c], expected[(size_t) c][i]) << i << " " << c;
        }
    }

    // The channel count is kept within 1..4.
    TablePtr table = makeTable (2, 1);
    EXPECT_EQ (ResFastMCPtr (ResFastMC::create (0, table.get()))->numChannels, 1);
    EXPECT_EQ (ResFastMCPtr (ResFastMC::create (9, table.get()))->numChannels, 4);
}

TEST (ResFastTest, BundleShortSamplesMatchOneConverterPerChannel)
{
    TablePtr table = makeTable (441, 160);
    const int n = 1200;
    std::vector<Shorts> in (2, Shorts ((size_t) n));
    std::mt19937 rng (3);
    std::uniform_int_distribution<int> dist (-32768, 32767);
    for (auto& channel : in)
        for (auto& v : channel)
            v = (int16_t) dist (rng);

    ResFastMCPtr bundle (ResFastMC::create (2, table.get()));
    std::vector<Shorts> out (2, Shorts ((size_t) bundle->outputsFor (n)));
    const int16_t* ins[2] = { in[0].data(), in[1].data() };
    int16_t* outs[2] = { out[0].data(), out[1].data() };
    ASSERT_EQ (bundle->processShort (ins, outs, n), (int) out[0].size());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (out[(size_t) c], runBlocks (*makeConverter (*table), in[(size_t) c], { 97 })) << c;
}

//==============================================================================
// Awkward input

TEST (ResFastTest, SilenceDcAndFullScaleSquare)
{
    for (const auto& r : productRatios)
    {
        SCOPED_TRACE (::testing::PrintToString (r));
        TablePtr table = makeTable (r.num, r.den);
        ASSERT_NE (table, nullptr);
        const int n = 2 * table->tapsPerPhase + 4 * r.den + 500;

        const Floats silence = runBlocks (*makeConverter (*table), Floats ((size_t) n, 0.0f), { 100 });
        EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float v) { return v == 0.0f; }));

        // Once the history is full every output is DC times the phase's unit gain.
        const float dc = -0.7f;
        const Floats steady = runBlocks (*makeConverter (*table), Floats ((size_t) n, dc), { 100 });
        const size_t settled = (size_t) std::ceil ((double) table->tapsPerPhase * r.num / r.den) + 1;
        ASSERT_GT (steady.size(), settled);
        for (size_t i = settled; i < steady.size(); ++i)
            ASSERT_NEAR (steady[i], dc, 2e-6) << i;

        // Full-scale squares from the input Nyquist frequency down stay finite and within the
        // largest sum of |taps| of a phase, the most any full-scale input can give. (A jump
        // between two samples read half-way by a filter this close to Nyquist overshoots to
        // about 1.27, so a Gibbs figure would not hold.)
        double largestGain = 0.0;
        for (int32_t ph = 0; ph < table->numPhases; ++ph)
        {
            double sum = 0.0;
            for (int32_t i = 0; i < table->tapsPerPhase; ++i)
                sum += std::fabs (table->phaseTaps (ph)[i]);
            largestGain = std::max (largestGain, sum);
        }
        for (int halfPeriod : { 1, 2, 5, 64 })
        {
            Floats square ((size_t) n);
            for (int i = 0; i < n; ++i)
                square[(size_t) i] = (i / halfPeriod) % 2 == 0 ? 1.0f : -1.0f;
            const Floats y = runBlocks (*makeConverter (*table), square, { 100 });
            for (float v : y)
                ASSERT_TRUE (std::isfinite (v) && std::fabs (v) <= largestGain + 1e-5) << v << " half period " << halfPeriod;
        }
    }
}

TEST (ResFastTest, ShortSamplesRoundAndClipLikeTheFloatPath)
{
    for (const auto& r : std::vector<Ratio> { { 1, 1, "" }, { 2, 1, "" }, { 1, 2, "" }, { 441, 80, "" }, { 147, 160, "" } })
    {
        SCOPED_TRACE (::testing::PrintToString (r));
        TablePtr table = makeTable (r.num, r.den);

        // A full-scale square overshoots past both ends; a quiet noise stays in range.
        Shorts square (3000);
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = (i / 40) % 2 == 0 ? 32767 : -32768;
        Shorts quiet (3000);
        std::mt19937 rng (11);
        std::uniform_int_distribution<int> dist (-3000, 3000);
        for (auto& v : quiet)
            v = (int16_t) dist (rng);

        for (const Shorts* input : { &square, &quiet })
        {
            Floats asFloat (input->size());
            for (size_t i = 0; i < input->size(); ++i)
                asFloat[i] = (float) (*input)[i] / 32768.0f;
            const Floats y = runBlocks (*makeConverter (*table), asFloat, { 3000 });
            const Shorts s = runBlocks (*makeConverter (*table), *input, { 1, 50, 999 });
            ASSERT_EQ (s.size(), y.size());

            int clippedHigh = 0, clippedLow = 0;
            for (size_t i = 0; i < y.size(); ++i)
            {
                const double scaled = std::round ((double) (y[i] * 32768.0f));
                const double expected = std::clamp (scaled, -32768.0, 32767.0);
                ASSERT_EQ (s[i], (int16_t) expected) << i;
                clippedHigh += scaled > 32767.0 ? 1 : 0;
                clippedLow += scaled < -32768.0 ? 1 : 0;
            }
            if (input == &square)
            {
                EXPECT_GT (clippedHigh, 0);
                EXPECT_GT (clippedLow, 0);
            }
        }
    }
}
