// The factory bank: "Default" value by value, the character of every preset, the values all
// presets share, the Mod Depth counts, and the tone each description promises, measured.

#include "Hk7FactoryPresets.h"
#include "HkParamTable.h"
#include "HkTestSupport.h"
#include "KvHKC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace
{
using namespace HkParams;
// Checks the factory bank in two ways: stored numbers are compared exactly with tables written by
// hand, and the sound is measured from rendered impulse responses. The tests read bank, a
// reference to the shared preset vector, and address it by position, so moving, inserting or
// removing a preset upsets the hard-coded indices and the row tables. The tone test renders a
// listed preset next to a copy with Default's damping and compares the two by band energy or decay
// time. Nothing here writes to the bank; values that must differ are changed in copies.
const std::vector<KvPresetData>& bank = Hk7FactoryPresets::presets;

TEST (Hk7FactoryPresetsTest, DefaultHoldsEveryDefault)
{
    ASSERT_EQ (bank.size(), 43u);
    // Listed in parameter index order, so an entry's position is its meaning: a parameter inserted
    // in the enum shifts what follows. A missing trailing value would compile and be filled with
    // 0, which then has to match the preset.
    const float expected[numParams] { 0, 2, 1, 200, 0, -2.28571f, 9811.87f, -12.1905f, 0, 2.5f, 1, 195.308f, 1.51906f,
                                      1, 2924.01f, 0.602838f, 0, -12, 1, 1, 250, 1, 50, 1, 0, 0, -30, 2, 8, 180, 0, 0,
                                      1, 0, 0, 1, 0.5f, 0.397f, 0, 0.5f, 1, 0.2f, 0.5f };
    EXPECT_EQ (bank[0].name, "Default");
    ASSERT_EQ (bank[0].params.size(), (size_t) numParams);
    for (int i = 0; i < numParams; ++i)
        EXPECT_EQ (bank[0].params[(size_t) i], expected[i]) << i;

    // "Concert Hall" is Default but for Env Release 5 ms and EDamp HiFreq 9811.863.
    EXPECT_EQ (bank[1].name, "Concert Hall");
    for (int i = 0; i < numParams; ++i)
    {
        // The two corner frequencies differ by only 0.007, about seven float steps at this size,
        // so the exact comparison is what tells 9811.863 from 9811.87; a loose tolerance would let
        // them pass as equal.
        const float want = i == envRelease ? 5.0f : (i == edHiFreq ? 9811.863f : expected[i]);
        EXPECT_EQ (bank[1].params[(size_t) i], want) << i;
    }
}

TEST (Hk7FactoryPresetsTest, EveryPresetHasItsCharacter)
{
    // The numbers are plain parameter values as the preset stores them. They are filled by
    // position and are all floats, so swapping two members compiles and then compares the wrong
    // parameters.
    struct Row
    {
        const char* name;
        float pattern, reflSize, alg, decay, size, wetDelay, wetMix, lateMix;
    };
    const std::vector<Row> rows {
        { "Default", 2, 1, 0, 2.5f, 1, 0, 0.5f, 0.397f },
        { "Concert Hall", 2, 1, 0, 2.5f, 1, 0, 0.5f, 0.397f },
        { "Small Hall", 1, 0.99f, 0, 1.78f, 1.18f, 115, 0.5f, 0.377f },
        { "Bloom Hall", 0, 1.5f, 0, 2.5f, 1.5f, 25, 0.4f, 1 },
        { "Opera Hall", 2, 1.12f, 0, 3.613f, 1.19f, 35, 0.5f, 0.697f },
        { "Wet Hall", 2, 1, 0, 2.5f, 1, 0, 1, 1 },
        { "Ducked Wet Hall", 2, 1, 0, 2.5f, 1, 0, 1, 1 },
        { "Dark Church", 3, 1.23f, 0, 1.78f, 1.11f, 50, 0.5f, 0.74f },
        { "Chamber", 8, 1.5f, 0, 1.955f, 1, 0, 0.3485f, 0.5f },
        { "Bright Guitar Chamber", 6, 1.061f, 0, 1.238f, 0.7487f, 0, 0.4f, 0.5f },
        { "Big Drum Chamber", 8, 1.22f, 0, 1.485f, 1.01f, 0, 0.3885f, 0.5f },
        { "Room", 6, 0.8692f, 0, 0.9987f, 0.8692f, 0, 0.5f, 0.397f },
        { "Lead Vocal Room", 5, 0.5f, 0, 0.7544f, 0.57f, 15, 0.5f, 0.5f },
        { "Small Bright Room", 5, 1, 0, 0.5f, 0.81f, 10, 0.4f, 0.5f },
        { "Brassy Bright Room", 4, 0.95f, 0, 0.9545f, 0.64f, 10, 0.34f, 0.22f },
        { "Warm Booth", 5, 1, 0, 0.5859f, 0.5877f, 0, 0.5f, 0.25f },
        { "Drum plate", 9, 1, 1, 2.953f, 1, 0, 0.5f, 0.5f },
        { "Wet Plate", 9, 0.5f, 1, 2.377f, 0.61f, 0, 1, 1 },
        { "Ducked Wet Plate", 9, 0.5f, 1, 2.377f, 0.61f, 0, 1, 1 },
        { "Tame Plate", 9, 1, 1, 1.077f, 0.85f, 0, 0.36f, 0.24f },
        { "Vocal Plate", 9, 1, 1, 1.462f, 1.13f, 0, 0.196f, 0.67f },
        { "Bright Vocal Plate", 9, 1, 1, 1.569f, 1.13f, 0, 0.36f, 0.67f },
        { "Gated Plate", 9, 0.5f, 1, 2.377f, 0.61f, 0, 0.4f, 1 },
        { "Beat Gated Plate", 9, 0.5f, 1, 2.377f, 0.61f, 0, 0.4f, 1 },
        { "Reverse Plate", 0, 1.5f, 1, 2.5f, 0.5f, 0, 0.66f, 0.5f },
        { "Beat Reverse Plate", 0, 1.5f, 1, 2.5f, 0.5f, 0, 0.744f, 0.5f },
        { "Bright Slapback", 1, 1.23f, 1, 0.8305f, 0.7627f, 40.2f, 0.35f, 0.4004f },
        { "Vocal Ambience", 6, 1.5f, 0, 0.61f, 1.249f, 5, 0.35f, 0 },
        { "Vocal Stage", 10, 1.12f, 0, 0.6716f, 0.64f, 45, 0.5f, 0.396f },
        { "Choir Loft", 1, 0.6f, 0, 1.865f, 0.65f, 105, 0.61f, 0.64f },
        { "Space for Metal Guitar", 1, 1.073f, 0, 1.575f, 0.8627f, 105, 0.61f, 0.64f },
        { "80's Big Hair Gated Snare", 4, 1.323f, 0, 4.632f, 0.53f, 20, 0.5f, 0.5f },
        { "Tight Gated Toms", 8, 0.78f, 1, 2.153f, 0.86f, 10, 0.5f, 0.41f },
        { "Shotgun Gated Snare", 0, 0.5f, 1, 1.253f, 0.5f, 0, 0.5f, 0.5f },
        { "In the Cave", 1, 1.14f, 0, 2.377f, 1.5f, 145, 0.5f, 0.66f },
        { "Ghostly Ending", 1, 0.5f, 0, 6.034f, 1.5f, 105, 0.69f, 0.64f },
        { "Gigantic", 2, 1, 0, 4.266f, 1.2f, 80, 0.5f, 0.74f },
        { "Trailing into the Mist", 12, 1.5f, 0, 2.377f, 1.5f, 145, 0.5f, 0.66f },
        { "Pad Generation", 11, 1.5f, 0, 41.4f, 1.5f, 115, 1, 0.66f },
        { "Beat Echo", 0, 1, 1, 0.9976f, 0.5f, 0, 0.5f, 0 },
        { "Beat Echo Verb", 9, 1, 1, 0.9976f, 0.5f, 0, 0.5f, 0.0972f },
        { "Infinite", 0, 1.5f, 0, 60, 1.5f, 0, 0.5f, 1 },
        { "Filtered SlapDelay", 10, 1.38f, 0, 0.6067f, 0.96f, 130, 0.5f, 0.5f },
    };
    // Stops here on a length mismatch, because the loop uses the row index to read the bank as
    // well.
    ASSERT_EQ (rows.size(), bank.size());
    for (size_t p = 0; p < rows.size(); ++p)
    {
        const Row& r = rows[p];
        const std::vector<float>& v = bank[p].params;
        SCOPED_TRACE (r.name);
        EXPECT_EQ (bank[p].name, r.name);
        EXPECT_FALSE (bank[p].info.empty());
        EXPECT_TRUE (bank[p].infoKeys.empty() && bank[p].infoValues.empty());
        EXPECT_EQ (v[reflType], r.pattern);
        EXPECT_EQ (v[reflSize], r.reflSize);
        EXPECT_EQ (v[lateAlg], r.alg);
        EXPECT_EQ (v[lateDecay], r.decay);
        EXPECT_EQ (v[lateSize], r.size);
        EXPECT_EQ (v[wetDelay], r.wetDelay);
        EXPECT_EQ (v[wetMix], r.wetMix);
        EXPECT_EQ (v[lateMix], r.lateMix);

        // Shared by all.
        const std::map<int, float> common { { bypass, 0 },        { envThresh, -12 },     { duckThresh, -30 },
                                            { duckRatio, 2 },     { duckAttack, 8 },      { duckRelease, 180 },
                                            { dryDelayScale, 1 }, { wetDelayScale, 1 },   { outputGain, 0 },
                                            { width, 0.5f } };
        for (const auto& [i, value] : common)
            EXPECT_EQ (v[(size_t) i], value) << i;
        // Kept out of the common map because preset 28, Vocal Stage, is the one exception with 2.
        EXPECT_EQ (v[modRate], p == 28 ? 2.0f : 1.0f);
    }
}

// Each preset is checked against six switches and delays that are normally 0, with the departures
// of the presets listed here laid over them. Turning on the envelope, the ducker or a synced delay
// in a preset that has no entry therefore fails.
TEST (Hk7FactoryPresetsTest, EnvelopeDuckerAndSyncSettings)
{
    struct Special
    {
        int preset;
        std::map<int, float> values;
    };
    const std::vector<Special> specials {
        { 6, { { duckEnable, 1 } } },
        { 18, { { duckEnable, 1 } } },
        { 22, { { envEnable, 1 }, { envAttack, 1 }, { envHold, 250 }, { envRelease, 5 }, { envSync, 0 } } },
        { 23, { { envEnable, 1 }, { envSync, 3 }, { envAttScale, 0 }, { envHoldScale, 1 }, { envRelScale, 0.0496f } } },
        { 24, { { envEnable, 1 }, { envAttack, 200 }, { envHold, 1 }, { envRelease, 2.895297f }, { dryDelay, 200 } } },
        { 25, { { envEnable, 1 }, { envSync, 4 }, { envAttScale, 1 }, { envHoldScale, 0 }, { envRelScale, 0.048f },
                { dryDelaySync, 4 }, { dryDelayScale, 1 } } },
        { 31, { { envEnable, 1 }, { envSync, 4 }, { envAttScale, 1 }, { envHoldScale, 1 }, { envRelScale, 0.304f } } },
        { 32, { { envEnable, 1 }, { envSync, 4 }, { envAttScale, 0.192f }, { envHoldScale, 1 }, { envRelScale, 0.44f } } },
        { 33, { { envEnable, 1 }, { envSync, 5 }, { envAttScale, 0.0488f }, { envHoldScale, 1 }, { envRelScale, 0.1024f } } },
        { 39, { { wetDelaySync, 3 } } },
        { 40, { { wetDelaySync, 3 } } },
    };
    std::map<int, const Special*> byPreset;
    for (const Special& s : specials)
        byPreset[s.preset] = &s;
    for (size_t p = 0; p < bank.size(); ++p)
    {
        SCOPED_TRACE (bank[p].name);
        const std::vector<float>& v = bank[p].params;
        // The starting point, which is also the whole expectation for an unlisted preset. For
        // preset 39 the overlay changes wetDelaySync from 0 to 3 and leaves the other five at 0.
        std::map<int, float> want { { envEnable, 0 }, { envSync, 0 }, { duckEnable, 0 }, { dryDelay, 0 },
                                    { dryDelaySync, 0 }, { wetDelaySync, 0 } };
        // The count test comes first because operator[] on a missing key would insert a null
        // pointer, which the loop would then dereference.
        if (byPreset.count ((int) p) != 0)
            for (const auto& [i, value] : byPreset[(int) p]->values)
                want[i] = value;
        for (const auto& [i, value] : want)
            EXPECT_EQ (v[(size_t) i], value) << i;
    }
}

TEST (Hk7FactoryPresetsTest, ModDepthCounts)
{
    std::map<float, int> counts;
    for (const KvPresetData& p : bank)
        ++counts[p.params[modDepth]];
    // The four expected counts add up to 14 + 15 + 12 + 2 = 43, the size of the bank, so they
    // leave no room for a fifth depth. A depth that no preset has would read as 0 here.
    EXPECT_EQ (counts[0.2f], 14);
    EXPECT_EQ (counts[0.2727273f], 15);
    EXPECT_EQ (counts[0.636363f], 12);
    EXPECT_EQ (counts[0.4f], 2);
    EXPECT_EQ (bank[12].params[modDepth], 0.4f);
    EXPECT_EQ (bank[28].params[modDepth], 0.4f);
    for (size_t p = 0; p < bank.size(); ++p)
    {
        // Fifteen rows of the character table have algorithm 1, and fifteen presets have this
        // depth, so the loop shows that the depth goes with that algorithm and with no other
        // preset.
        if (bank[p].params[lateAlg] == 1.0f)
        {
            EXPECT_EQ (bank[p].params[modDepth], 0.2727273f) << bank[p].name;
        }
    }
}

/** The whole reverb's response to an impulse into both inputs at 48 kHz with these host
    values, wet path alone: Wet Mix 1, envelope and ducker off, so gated presets show their
    tail and the dry impulse does not swamp the band energies. */
hktest::Stereo wetImpulseResponse (std::vector<float> values, double seconds)
{
    const float rate = 48000.0f;
    values[wetMix] = 1.0f;
    values[envEnable] = 0.0f;
    values[duckEnable] = 0.0f;
    KvHKC c;
    auto* ctx = new KvfxContext();
    ctx->sampleRate = rate;
    ctx->numIn = 2;
    ctx->numOut = 2;
    EXPECT_TRUE (c.createEffect (ctx));
    for (int i = 0; i < numParams; ++i)
        c.getParam (i)->setValue (values[(size_t) i]);
    // For 1.5 s this is 72000 frames: 281 full blocks of 256 and a last one of 64.
    const hktest::Stereo in = hktest::impulse ((size_t) (seconds * rate));
    hktest::Stereo out (in.size());
    std::vector<float> l (256), r (256);
    for (size_t pos = 0; pos < in.size(); pos += 256)
    {
        const size_t n = std::min<size_t> (256, in.size() - pos);
        std::copy (in.l.begin() + (long) pos, in.l.begin() + (long) (pos + n), l.begin());
        std::copy (in.r.begin() + (long) pos, in.r.begin() + (long) (pos + n), r.begin());
        float* io[2] { l.data(), r.data() };
        // Input and output are the same buffers, so the block is copied in first and the result
        // copied out afterwards; the impulse itself stays untouched.
        c.process (io, io, n);
        std::copy (l.begin(), l.begin() + (long) n, out.l.begin() + (long) pos);
        std::copy (r.begin(), r.begin() + (long) n, out.r.begin() + (long) pos);
    }
    return out;
}

/** Energy of both outputs in the octave band around fc, in dB. */
double bandEnergyDb (const hktest::Stereo& ir, double fc)
{
    // A plain sum of squares with no division by length, so results compare only between responses
    // of equal duration.
    double e = 0.0;
    for (const hktest::Floats* ch : { &ir.l, &ir.r })
        for (double v : hktest::octaveBand (*ch, 48000.0, fc))
            e += v * v;
    // The sum is already an energy, hence 10 and not 20: twice the energy reads about 3 dB more.
    // Silence would give minus infinity.
    return 10.0 * std::log10 (e);
}

// Preset and sibling differ in nothing but the ten damping parameters, so decay, size, reflections
// and delays act on both sides and the result shows the damping's share.
TEST (Hk7FactoryPresetsTest, TonesAreWhatTheDescriptionsPromise)
{
    // Each preset against its plain sibling: the same preset with Default's early and late
    // damping. "tilt": how much the band gained on the reference band, in dB, over the first
    // 1.5 s; "decay": the band's T30 as a factor of the sibling's.
    enum Kind
    {
        tilt,
        decay
    };
    // For tilt rows the limits are dB and band is weighed against reference, both in Hz. For decay
    // rows the limits are factors and reference is unused, written as 0.
    struct Row
    {
        const char* name;
        Kind kind;
        double band, reference, atLeast, atMost;
    };
    // Leaves one side of a range open. A NaN measurement still fails, because an ordered
    // comparison with NaN is false.
    const double inf = std::numeric_limits<double>::infinity();
    // A preset may have several rows. A dip in the mids takes two of them: Tame Plate at 1000 Hz
    // must lose at least 3 dB against 125 Hz and also against 4000 Hz, which a plain slope could
    // not do.
    const std::vector<Row> rows {
        { "Bloom Hall", tilt, 8000, 1000, 4, inf },           // bright
        { "Bloom Hall", decay, 4000, 0, 1.15, inf },
        { "Opera Hall", tilt, 125, 1000, 3, inf },            // boomy low end
        { "Opera Hall", decay, 125, 0, 1.15, inf },
        { "Dark Church", tilt, 4000, 1000, -inf, -4 },        // dark
        { "Dark Church", tilt, 8000, 1000, -inf, -4 },
        { "Bright Guitar Chamber", tilt, 2000, 250, 5, inf }, // lots of high mids
        { "Bright Guitar Chamber", tilt, 4000, 500, 2, inf },
        { "Small Bright Room", tilt, 8000, 1000, 4, inf },    // bright
        { "Brassy Bright Room", tilt, 8000, 1000, 4, inf },   // bright, longer mid decay
        { "Brassy Bright Room", decay, 1000, 0, 1.2, inf },
        { "Warm Booth", tilt, 4000, 1000, -inf, -5 },         // damped HF
        { "Warm Booth", tilt, 8000, 1000, -inf, -5 },
        { "Tame Plate", tilt, 1000, 125, -inf, -3 },          // de-emphasized mids
        { "Tame Plate", tilt, 1000, 4000, -inf, -3 },
        { "Vocal Plate", decay, 125, 0, 1.2, inf },           // longer bass response
        { "Vocal Plate", decay, 250, 0, 1.2, inf },
        { "Bright Vocal Plate", decay, 2000, 0, 1.15, inf },  // longer decay in high mids
        { "Bright Vocal Plate", decay, 4000, 0, 1.15, inf },
        { "Bright Slapback", tilt, 8000, 1000, 4, inf },      // small bright plate
        { "80's Big Hair Gated Snare", tilt, 1000, 125, -inf, -4 }, // lows and highs, carved mids
        { "80's Big Hair Gated Snare", tilt, 1000, 4000, -inf, -4 },
        { "Tight Gated Toms", tilt, 2000, 250, 4, inf },      // high mids
        { "Shotgun Gated Snare", tilt, 4000, 1000, 4, inf },  // accentuated highs
        { "Shotgun Gated Snare", tilt, 8000, 1000, 4, inf },
        { "Ghostly Ending", tilt, 125, 1000, -inf, -4 },      // long tail with mids
        { "Ghostly Ending", tilt, 8000, 1000, -inf, -3 },
        { "Ghostly Ending", decay, 125, 0, 0, 0.8 },
        { "Gigantic", tilt, 125, 1000, 3, inf },              // long tail with lows and highs
        { "Gigantic", tilt, 8000, 1000, 3, inf },
        { "Gigantic", decay, 4000, 0, 1.2, inf },
        { "Trailing into the Mist", decay, 1000, 0, 1.2, inf }, // mid frequency tail
        { "Trailing into the Mist", decay, 125, 0, 0, 0.7 },
        { "Trailing into the Mist", tilt, 8000, 1000, -inf, -2 },
        { "Pad Generation", tilt, 8000, 1000, 4, inf },       // lots of highs
        { "Infinite", tilt, 125, 1000, -inf, -2 },            // some LF attenuation
        { "Filtered SlapDelay", tilt, 1000, 125, -inf, -5 },  // carved out mids
        { "Filtered SlapDelay", tilt, 1000, 4000, -inf, -5 },
    };
    // Put back to Default in the sibling. One left out would be equal on both sides and its effect
    // would not be measured.
    const int damping[] { edLoFreq, edLoGain, edMidGain, edHiFreq, edHiGain, ldLoFreq, ldLoScale, ldMidScale, ldHiFreq, ldHiScale };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.name << (row.kind == tilt ? " tilt " : " decay ") << row.band);
        const KvPresetData* preset = nullptr;
        for (const KvPresetData& p : bank)
            if (p.name == row.name)
                preset = &p;
        // Catches a name that is not in the bank before the pointer is used. It ends the whole
        // test, so later rows are not run.
        ASSERT_NE (preset, nullptr);
        std::vector<float> plain = preset->params;
        for (int i : damping)
            plain[(size_t) i] = bank[0].params[(size_t) i];

        double measured = 0.0;
        if (row.kind == tilt)
        {
            const hktest::Stereo a = wetImpulseResponse (preset->params, 1.5);
            const hktest::Stereo b = wetImpulseResponse (plain, 1.5);
            // Taking the difference twice removes the overall level and the tone both share. With
            // 8 kHz at -20 dB and 1 kHz at -10 in the preset, and -26 and -10 in the sibling, the
            // tilt is -10 - (-16) = 6 dB.
            measured = (bandEnergyDb (a, row.band) - bandEnergyDb (a, row.reference))
                       - (bandEnergyDb (b, row.band) - bandEnergyDb (b, row.reference));
        }
        else
        {
            // The largest late decay scale, but at least 1.5, so that the sibling, whose scales
            // come from Default, gets a long render too.
            const float longest = std::max ({ preset->params[ldLoScale], preset->params[ldMidScale], preset->params[ldHiScale], 1.5f });
            // A decay of 2.5 s with a scale of 1.5 gives 1.6 x 2.5 x 1.5 + 2 = 8 s. Render time
            // grows with the decay, so a decay row for Infinite, at 60 s, would render at least
            // 146 s twice.
            const double seconds = 1.6 * preset->params[lateDecay] * longest + 2.0;
            auto t30 = [&] (const std::vector<float>& v) {
                return hktest::t30 (hktest::octaveBand (wetImpulseResponse (v, seconds).l, 48000.0, row.band), 48000.0);
            };
            measured = t30 (preset->params) / t30 (plain);
        }
        EXPECT_GE (measured, row.atLeast);
        EXPECT_LE (measured, row.atMost);
    }
}
} // namespace
