#include "TubeStage.h"
#include "TS2TableMgr.h"
#include "TubeModel.h"
#include "TubeTableFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
const int tableRates[] = { 44100, 48000, 88200, 96000, 176400, 192000 };

struct PairDeleter
{
    void operator() (TubeStagePair* p) const { TubeStagePair::destroy (p); }
};
using PairPtr = std::unique_ptr<TubeStagePair, PairDeleter>;

struct StageDeleter
{
    void operator() (TubeStage* s) const { TubeStage::destroy (s); }
};
using StagePtr = std::unique_ptr<TubeStage, StageDeleter>;

/** The build's generated tables, loaded for every table rate while it lives. */
class GeneratedTables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv ("KV_COMMON_DATA_DIR"))
            previous = old, hadPrevious = true;
        setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 1);
        mgr = TS2TableMgr::acquire();
        ASSERT_NE (mgr, nullptr);
        for (int rate : tableRates)
            ASSERT_TRUE (mgr->loadRate (rate)) << rate;
    }

    void TearDown() override
    {
        if (mgr != nullptr)
            mgr->release();
        if (hadPrevious)
            setenv ("KV_COMMON_DATA_DIR", previous.c_str(), 1);
        else
            unsetenv ("KV_COMMON_DATA_DIR");
    }

    /** A pair on the tube type's tables at the rate, at rest. */
    static PairPtr makePair (const char* letter, int rate, TubeTableSet& set)
    {
        EXPECT_TRUE (findTubeTables (letter, rate, set)) << letter << rate;
        PairPtr pair (TubeStagePair::create());
        pair->setTables (set);
        pair->resetToRest();
        return pair;
    }

    TS2TableMgr* mgr = nullptr;
    std::string previous;
    bool hadPrevious = false;
};

struct Tone
{
    double gainDb;      // fundamental out / in
    double harmonicsDb; // harmonics 2..10 against the fundamental
};

/** A 1 kHz sine of the given amplitude through the pair: after half a second of settling,
    100 periods are analysed with a plain DFT at the harmonics. */
Tone measureTone (TubeStagePair& pair, int rate, double amplitude)
{
    const double w = 2.0 * pi * 1000.0 / rate;
    const int settle = rate / 2, len = rate / 10;
    std::vector<double> out ((size_t) len);
    for (int n = 0; n < settle + len; ++n)
    {
        const float y = pair.processSample ((float) (amplitude * std::sin (w * n)));
        if (n >= settle)
            out[(size_t) (n - settle)] = y;
    }
    auto harmonic = [&] (int h)
    {
        std::complex<double> acc;
        for (int n = 0; n < len; ++n)
            acc += out[(size_t) n] * std::polar (1.0, -w * h * n);
        return 2.0 * std::abs (acc) / len;
    };
    const double fundamental = harmonic (1);
    double power = 0.0;
    for (int h = 2; h <= 10; ++h)
        power += harmonic (h) * harmonic (h);
    return { 20.0 * std::log10 (fundamental / amplitude), 10.0 * std::log10 (power / (fundamental * fundamental)) };
}

/** A 3-D table on axes {-1, 1} x axis1 x axis2 (two breakpoints each, one cell) with every value v. */
struct ConstTable
{
    tubegen::TableEntry entry;
    TabData tab {};
    std::unique_ptr<LinSplineMDTab> view;

    ConstTable (float lo1, float hi1, float lo2, float hi2, std::vector<float> values)
    {
        entry.axes = { { -1.0f, 1.0f }, { lo1, hi1 }, { lo2, hi2 } };
        entry.values = std::move (values);
        tab.numDims = 3;
        for (int d = 0; d < 3; ++d)
        {
            const auto& axis = entry.axes[(size_t) d];
            tab.numPoints[d] = 2;
            tab.axis[d] = entry.axes[(size_t) d].data();
            recip[d] = 1.0f / (axis[1] - axis[0]);
            tab.intervals[d] = &width[d];
            width[d] = axis[1] - axis[0];
            tab.recipWidth[d] = &recip[d];
            tab.scale[d] = recip[d];
            tab.numCells[d] = 1;
            tab.cellMap[d] = &map0;
        }
        tab.values = entry.values.data();
        view = std::make_unique<LinSplineMDTab> (&tab);
    }

    float recip[3], width[3];
    int32_t map0 = 0;
};
} // namespace

TEST_F (GeneratedTables, StagesAtRestStayAtRest)
{
    for (const char* letter : { "X", "U" })
        for (int rate : tableRates)
        {
            TubeTableSet set;
            PairPtr pair = makePair (letter, rate, set);
            float largest = 0.0f;
            for (int n = 0; n < rate; ++n)
                largest = std::max (largest, std::fabs (pair->processSample (0.0f)));
            EXPECT_LT (largest, 1e-5f) << letter << rate;
            for (TubeStage* stage : { pair->stage1, pair->stage2 })
            {
                EXPECT_NEAR (stage->s0, set.rest[0], 1e-6) << letter << rate << stage->name;
                EXPECT_NEAR (stage->s1, set.rest[1], 1e-4) << letter << rate << stage->name;
                EXPECT_EQ (stage->sampleCount, rate);
            }
        }
}

TEST_F (GeneratedTables, LowLevelSineHasThePromisedGain)
{
    // The circuit's mid-band gain at rest is the promised one to 1e-4 dB; what remains is the
    // tables' linear interpolation around the rest point (second order in the cell width, about
    // 0.01 dB here), the coupling and cathode capacitors at 1 kHz (under 0.001 dB) and the
    // once-per-sample state update. 0.05 dB leaves room for those and catches any real error
    // (a swapped table, a wrong axis, a rest pair off its breakpoint) by orders of magnitude.
    struct Case
    {
        const char* letter;
        double gainDb;
    };
    const Case cases[] = { { "X", tubegen::gainDbX }, { "U", tubegen::gainDbU } };
    for (const Case& c : cases)
        for (int rate : tableRates)
        {
            TubeTableSet set;
            PairPtr pair = makePair (c.letter, rate, set);
            const Tone tone = measureTone (*pair, rate, 0.001);
            EXPECT_NEAR (tone.gainDb, c.gainDb, 0.05) << c.letter << rate;
        }
}

TEST_F (GeneratedTables, DistortionRisesWithDrive)
{
    // Input levels across each tube type's drive range (full-scale sine times the drive gain).
    struct Case
    {
        const char* letter;
        int rate;
        std::vector<double> levelsDb;
    };
    const Case cases[] = {
        { "X", 44100, { -40.0, -30.0, -20.0, -10.0 } },
        { "U", 48000, { -20.0, -10.0, 0.0, 10.0, 20.0 } },
    };
    for (const Case& c : cases)
    {
        double previous = -1000.0;
        double previousGain = 1000.0;
        for (double level : c.levelsDb)
        {
            TubeTableSet set;
            PairPtr pair = makePair (c.letter, c.rate, set);
            const Tone tone = measureTone (*pair, c.rate, std::pow (10.0, level / 20.0));
            EXPECT_GT (tone.harmonicsDb, previous + 0.5) << c.letter << " at " << level << " dB";
            EXPECT_LT (tone.gainDb, previousGain) << c.letter << " at " << level << " dB"; // and compresses
            previous = tone.harmonicsDb;
            previousGain = tone.gainDb;
        }
    }
}

/** Hides a table behind the plain interface, so a stage cannot share one cell between its
    three lookups and takes the general path. */
struct OpaqueTab : MDTab
{
    explicit OpaqueTab (const MDTab& t) : inner (t) {}
    float eval1 (float x) const override { return inner.eval1 (x); }
    float eval2 (float x, float y) const override { return inner.eval2 (x, y); }
    float eval3 (float x, float y, float z) const override { return inner.eval3 (x, y, z); }
    float evalVec (const float* c) const override { return inner.evalVec (c); }
    int numDims() const override { return inner.numDims(); }
    int numPoints (int dim) const override { return inner.numPoints (dim); }
    float breakpoint (int dim, int index) const override { return inner.breakpoint (dim, index); }
    const MDTab& inner;
};

TEST_F (GeneratedTables, SharedGridAndInterleavedLookupsEqualThreeSeparateLookups)
{
    // Generated tables share one grid per stage: a stage then locates each point once, and
    // with the interleaved copy blends all three tables in one go. Both must equal three
    // plain lookups bit for bit. Loud noise sweeps the states over their ranges, into the
    // clamps.
    for (const char* letter : { "X", "U" })
    {
        TubeTableSet set;
        ASSERT_TRUE (findTubeTables (letter, 48000, set));
        PairPtr pair (TubeStagePair::create());
        pair->setTables (set);
        for (int stage = 0; stage < 2; ++stage)
        {
            SCOPED_TRACE (testing::Message() << letter << " stage " << stage + 1);
            const int first = stage * 3;
            const OpaqueTab vo (*set.get (first)), ck (*set.get (first + 1)), co (*set.get (first + 2));
            TubeStage* interleaved = stage == 0 ? pair->stage1 : pair->stage2;
            StagePtr shared (TubeStage::create()), general (TubeStage::create());
            shared->setTables (set.get (first), set.get (first + 1), set.get (first + 2), set.rest);
            general->setTables (&vo, &ck, &co, set.rest);
            ASSERT_NE (interleaved->packed, nullptr);
            ASSERT_NE (shared->sharedVo, nullptr);
            ASSERT_EQ (shared->packed, nullptr);
            ASSERT_EQ (general->sharedVo, nullptr);
            for (TubeStage* s : { interleaved, shared.get(), general.get() })
                s->resetToRest();

            juce::Random random (3);
            const float scale = stage == 0 ? 4.0f : 150.0f;
            for (int i = 0; i < 48000; ++i)
            {
                const float x = scale * (random.nextFloat() * 2.0f - 1.0f) * (i < 24000 ? 0.05f : 1.0f);
                const float expected = general->processSample (x);
                ASSERT_EQ (shared->processSample (x), expected) << i;
                ASSERT_EQ (interleaved->processSample (x), expected) << i;
                ASSERT_EQ (shared->s0, general->s0) << i;
                ASSERT_EQ (shared->s1, general->s1) << i;
                ASSERT_EQ (interleaved->s0, general->s0) << i;
                ASSERT_EQ (interleaved->s1, general->s1) << i;
            }
        }
    }
}

// A block of channels through their pairs (second stages a sample behind, two channels side by
// side) gives bit for bit what each pair gives sample by sample, and leaves the same states,
// for one to three channels (an odd one runs alone) and block lengths down to one sample.
TEST_F (GeneratedTables, BlocksOfChannelsEqualPairsSampleBySample)
{
    TubeTableSet set;
    for (int channels : { 1, 2, 3 })
        for (int block : { 1, 2, 37, 512 })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, blocks of " << block);
            std::vector<PairPtr> run, ref;
            std::vector<TubeStagePair*> pairs;
            for (int c = 0; c < channels; ++c)
            {
                run.push_back (makePair (c % 2 == 0 ? "X" : "U", 48000, set));
                ref.push_back (makePair (c % 2 == 0 ? "X" : "U", 48000, set));
                pairs.push_back (run.back().get());
            }
            juce::Random random (7);
            const int total = 4000;
            std::vector<std::vector<float>> x ((size_t) channels, std::vector<float> ((size_t) total));
            for (auto& ch : x)
                for (int i = 0; i < total; ++i)
                    ch[(size_t) i] = 3.0f * (random.nextFloat() * 2.0f - 1.0f) * (i < total / 2 ? 0.1f : 1.0f);
            std::vector<std::vector<float>> expected = x;
            for (int c = 0; c < channels; ++c)
                for (float& v : expected[(size_t) c])
                    v = ref[(size_t) c]->processSample (v);

            for (int pos = 0; pos < total; pos += block)
            {
                std::vector<float*> ptrs;
                for (auto& ch : x)
                    ptrs.push_back (ch.data() + pos);
                TubeStagePair::processChannels (pairs.data(), ptrs.data(), channels, std::min (block, total - pos));
            }
            for (int c = 0; c < channels; ++c)
            {
                ASSERT_EQ (x[(size_t) c], expected[(size_t) c]) << "channel " << c;
                for (int st = 0; st < 2; ++st)
                {
                    const TubeStage* a = st == 0 ? run[(size_t) c]->stage1 : run[(size_t) c]->stage2;
                    const TubeStage* b = st == 0 ? ref[(size_t) c]->stage1 : ref[(size_t) c]->stage2;
                    EXPECT_EQ (a->s0, b->s0);
                    EXPECT_EQ (a->s1, b->s1);
                }
            }
        }
}

TEST (TubeStage, StatesAreClampedToTheIncrementTablesAxes)
{
    // CK's axis 1 spans [-2, 5] and CO's axis 2 spans [-30, 40]; VO's axes are wider so that
    // a range taken from the wrong table shows. VO returns the first state, so the output also
    // shows that it is computed from the states before the update.
    ConstTable vo (-100.0f, 100.0f, -100.0f, 100.0f, { -100, -100, 100, 100, -100, -100, 100, 100 });
    ConstTable ckUp (-2.0f, 5.0f, -1000.0f, 1000.0f, std::vector<float> (8, 3.0f));
    ConstTable ckDown (-2.0f, 5.0f, -1000.0f, 1000.0f, std::vector<float> (8, -1000.0f));
    ConstTable coUp (-1000.0f, 1000.0f, -30.0f, 40.0f, std::vector<float> (8, 1000.0f));
    ConstTable coDown (-1000.0f, 1000.0f, -30.0f, 40.0f, std::vector<float> (8, -25.0f));
    const float rest[2] = { 1.0f, 2.0f };

    StagePtr stage (TubeStage::create ("1"));
    ASSERT_NE (stage, nullptr);
    EXPECT_STREQ (stage->name, "1");
    stage->s0 = 0.5;
    stage->s1 = 7.0;
    stage->setTables (vo.view.get(), ckUp.view.get(), coUp.view.get(), rest);
    EXPECT_EQ (stage->s0, 0.5); // setTables leaves the states alone
    EXPECT_EQ (stage->s1, 7.0);
    EXPECT_EQ (stage->lo0, -2.0f);
    EXPECT_EQ (stage->hi0, 5.0f);
    EXPECT_EQ (stage->lo1, -30.0f);
    EXPECT_EQ (stage->hi1, 40.0f);

    stage->resetToRest();
    EXPECT_EQ (stage->s0, 1.0);
    EXPECT_EQ (stage->s1, 2.0);
    const float expectedOut[] = { 1.0f, 4.0f, 5.0f, 5.0f };
    for (float expected : expectedOut)
    {
        EXPECT_NEAR (stage->processSample (0.0f), expected, 1e-4f);
        EXPECT_GE (stage->s0, -2.0);
        EXPECT_LE (stage->s0, 5.0);
    }
    EXPECT_EQ (stage->s0, 5.0);
    EXPECT_EQ (stage->s1, 40.0);

    stage->setTables (vo.view.get(), ckDown.view.get(), coDown.view.get(), rest);
    stage->processSample (0.0f);
    EXPECT_EQ (stage->s0, -2.0);
    EXPECT_EQ (stage->s1, 15.0);
    stage->processSample (0.0f);
    EXPECT_EQ (stage->s1, -10.0);
    stage->processSample (0.0f);
    EXPECT_EQ (stage->s1, -30.0);
    EXPECT_EQ (stage->sampleCount, 7);
}

TEST (TubeStage, WithoutTablesAStageIsSilentAndHeldInTheZeroTablesRange)
{
    StagePtr stage (TubeStage::create());
    ASSERT_NE (stage, nullptr);
    EXPECT_STREQ (stage->name, "_unk");

    // The built-in table, as a missing tube table leaves it: output 0, states into [0, 1].
    TubeTableSet set;
    EXPECT_FALSE (findTubeTables ("X", 44100, set)); // no manager held: every slot falls back
    stage->setTables (set.get (TubeTableSet::vo1), set.get (TubeTableSet::ck1), set.get (TubeTableSet::co1), set.rest);
    stage->s0 = 7.0;
    stage->s1 = -3.0;
    for (float x : { 0.0f, 0.9f, -20.0f, 1e6f })
    {
        EXPECT_EQ (stage->processSample (x), 0.0f);
        EXPECT_EQ (stage->s0, 1.0);
        EXPECT_EQ (stage->s1, 0.0);
    }

    PairPtr pair (TubeStagePair::create());
    ASSERT_NE (pair, nullptr);
    EXPECT_STREQ (pair->stage1->name, "1");
    EXPECT_STREQ (pair->stage2->name, "2");
    EXPECT_EQ (pair->processSample (0.5f), 0.0f);
}

TEST (TubeStage, CreateFailsCleanlyWithoutMemory)
{
    // Each allocation of a pair (record, stage 1, its name, stage 2, its name) failing in turn.
    for (int failAt = 1; failAt <= 5; ++failAt)
    {
        kvtest::ScopedCountingHooks hooks;
        kvtest::hookCounts.failAt = failAt;
        EXPECT_EQ (TubeStagePair::create(), nullptr) << failAt;
        EXPECT_EQ (kvtest::hookCounts.allocs - 1, kvtest::hookCounts.frees) << failAt;
    }
}
