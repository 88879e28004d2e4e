// Quorvex 7's factory presets: the fixed records (0 to 3) and the fixed layout of the others,
// value for value as the product defines them, and for each of the working presets a
// measurement that it does what its name promises: a compressor narrows the range, a gate
// closes on the noise floor, a ducker gives way to its side-chain, a de-esser takes the
// sibilance down and leaves the voice, and so on.

#include "KvQxdC.h"
#include "QxFactoryPresets.h"
#include "QxParamTable.h"
#include "QxProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
using namespace QxParams;
using Floats = std::vector<float>;
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;

//==============================================================================
// The fixed values

// clang-format off
const std::vector<float> defaultBand123 { 2, 0, 1, -18, 0, 0, 2, 1, 0.5f, 80, 0 }; // Hi filled per band
const std::vector<float> defaultGlobal { 0, 0, 0, 0, 1, 1, 0, 3, 1000, 1, 0, -0.1f };
const std::vector<float> templateActive   { 2, 20000, 1, 0,   0,          0,      4, 1, 0.316979f, 18.7834f, 0 };
const std::vector<float> templateSpare    { 0, 20000, 1, 0,   0.0239983f, 0,      1, 1, 2,         100,      0 };
const std::vector<float> templateInactive { 0, 20000, 1, -12, 3.984f,     -4.038f, 2, 1, 2,         100,      0 };
// clang-format on

std::vector<float> templatePreset (int bands, const std::vector<float>& edges)
{
    std::vector<float> v;
    for (int b = 0; b < 6; ++b)
    {
        std::vector<float> block = b < bands ? templateActive : (b == bands ? templateSpare : templateInactive);
        if (b < (int) edges.size())
            block[1] = edges[(size_t) b];
        v.insert (v.end(), block.begin(), block.end());
    }
    std::vector<float> g = defaultGlobal;
    g[5] = 0; // Dyn Mode "Clean"
    v.insert (v.end(), g.begin(), g.end());
    return v;
}

TEST (QxFactoryPresets, FixedRecordsValueForValue)
{
    const auto& list = QxFactoryPresets::presets;
    ASSERT_EQ (list.size(), 29u);
    const char* const names[29] = { "Default", "Default 1-band", "Default 3-band", "Default 6-band", "Basic Compressor",
                                    "Basic Expander", "4-band Noise Gate", "6-band Noise Gate", "Dialog NR",
                                    "1-band External Ducker", "3-band External Ducker", "6-band External Ducker",
                                    "3-band Loudness", "6-band Loudness", "Bright PopRock Mix", "Wide Punchy Mix",
                                    "Taming the Snare", "Snare Ringer", "Snare Repair with Flair", "Angry Rock Kick Drum",
                                    "Drum Craze", "Drums Acoust->Elec", "Excited Live Drums", "Poppa Stoppa",
                                    "Broadband De-ess", "Multi-Band De-ess", "Vocal Control", "Acoustic Guitar Shimmer",
                                    "Warm Acoustic Guitar" };
    for (int i = 0; i < 29; ++i)
    {
        EXPECT_EQ (list[(size_t) i].name, names[i]);
        EXPECT_EQ (list[(size_t) i].params.size(), 78u) << names[i];
        EXPECT_TRUE (list[(size_t) i].infoKeys.empty());
    }
    EXPECT_EQ (list[0].info, "This is the default preset which corresponds to the double-click defaults for all controls.");
    EXPECT_EQ (list[23].info, "Obnoxious vocal \"p\" sounds check in, but they don't check out.");
    EXPECT_EQ (list[22].info,
               "With this preset, the room ambience of acoustic drums can be enhanced and exaggerated to achieve \"big rock.\"");

    std::vector<float> def;
    const float defaultHi[6] = { 200, 2000, 20000, 20000, 20000, 20000 };
    for (int b = 0; b < 6; ++b)
    {
        std::vector<float> block = defaultBand123;
        block[0] = b < 3 ? 2.0f : 0.0f;
        block[1] = defaultHi[b];
        def.insert (def.end(), block.begin(), block.end());
    }
    def.insert (def.end(), defaultGlobal.begin(), defaultGlobal.end());

    // Bit for bit.
    EXPECT_EQ (list[0].params, def);
    EXPECT_EQ (list[1].params, templatePreset (1, {}));
    EXPECT_EQ (list[2].params, templatePreset (3, { 632.456f, 3556.56f }));
    EXPECT_EQ (list[3].params, templatePreset (6, { 49.6866f, 154.971f, 454.273f, 1604.06f, 6026.59f }));
    EXPECT_EQ (QxFactoryPresets::qxDefaultPreset.params, def);
    EXPECT_EQ (QxFactoryPresets::qxDefaultPreset.name, "Default");
    EXPECT_TRUE (QxFactoryPresets::qxDefaultPreset.info.empty());
}

TEST (QxFactoryPresets, LayoutOfTheWorkingPresets)
{
    struct Layout
    {
        int index;
        std::vector<float> edges;
        float look, slope, mode, outGain, limiter, key;
    };
    // clang-format off
    const std::vector<Layout> layouts {
        { 4,  { 20000 },                                   1, 1, 1, 3,      0, 0 },
        { 5,  { 20000 },                                   0, 1, 0, 0,      0, 0 },
        { 6,  { 152, 1018, 4921, 20000 },                  2, 2, 0, 0,      0, 0 },
        { 7,  { 49.7f, 155, 454, 1604, 6027, 20000 },      2, 2, 0, 0,      0, 0 },
        { 8,  { 80.6f, 305, 1000, 3011, 8006, 20000 },     0, 1, 0, 0,      0, 0 },
        { 9,  { 20000 },                                   2, 1, 1, 0,      0, 3 },
        { 10, { 125, 2080, 20000 },                        2, 1, 1, 0,      0, 3 },
        { 11, { 79.8f, 307, 1017, 3027, 8012, 20000 },     2, 1, 1, 0,      0, 3 },
        { 12, { 200, 2500, 20000 },                        0, 1, 1, 0,      1, 0 },
        { 13, { 79.8f, 307, 1017, 3027, 8012, 20000 },     1, 1, 1, 0,      1, 0 },
        { 14, { 62.8f, 197, 1006, 5024, 20000 },           3, 1, 1, -10.44f, 0, 0 },
        { 15, { 72.1f, 249, 5235, 20000 },                 2, 1, 1, 1.44f,  0, 0 },
        { 16, { 20000 },                                   3, 1, 1, -10.44f, 0, 0 },
        { 17, { 189, 594, 1388, 20000 },                   0, 2, 0, 0,      0, 0 },
        { 18, { 175, 20000 },                              3, 2, 1, -10.44f, 0, 0 },
        { 19, { 105, 277, 1446, 20000 },                   3, 2, 0, 2.52f,  0, 0 },
        { 20, { 504, 4606, 20000 },                        0, 2, 0, 0,      0, 0 },
        { 21, { 81.3f, 582, 7724, 20000 },                 0, 2, 0, -4.68f, 0, 0 },
        { 22, { 183, 1388, 3824, 10128, 20000 },           1, 1, 1, 2.88f,  0, 0 },
        { 23, { 105, 277, 2804, 20000 },                   3, 2, 0, 0,      0, 0 },
        { 24, { 1508, 20000 },                             3, 1, 0, 0,      0, 0 },
        { 25, { 646, 1742, 4702, 20000 },                  3, 1, 0, 0,      0, 0 },
        { 26, { 100, 211, 1539, 4606, 20000 },             3, 1, 0, 0,      0, 0 },
        { 27, { 292, 1567, 4921, 10128, 20000 },           1, 1, 0, 1.44f,  0, 0 },
        { 28, { 292, 1567, 4921, 20000 },                  1, 1, 0, 1.44f,  0, 0 },
    };
    // clang-format on
    for (const auto& l : layouts)
    {
        const auto& p = QxFactoryPresets::presets[(size_t) l.index].params;
        SCOPED_TRACE (QxFactoryPresets::presets[(size_t) l.index].name);
        for (int b = 0; b < 6; ++b)
        {
            const bool active = b < (int) l.edges.size();
            EXPECT_EQ (p[(size_t) bandParam (b, enable)], active ? 2.0f : 0.0f) << b;
            if (! active)
                continue;
            EXPECT_EQ (p[(size_t) bandParam (b, hi)], l.edges[(size_t) b]) << b;
            EXPECT_EQ (p[(size_t) bandParam (b, sideChain)], l.key) << b;
            EXPECT_EQ (p[(size_t) bandParam (b, dynEnable)], (l.index == 17 && b == 3) ? 0.0f : 1.0f) << b;
            const float knee = p[(size_t) bandParam (b, QxParams::knee)];
            EXPECT_TRUE (knee == 1.0f || knee == 2.0f) << b;
        }
        const std::vector<float> global (p.begin() + 66, p.end());
        const std::vector<float> expected { 0, 0, l.outGain, l.look, l.slope, l.mode, 0, 3, 1000, 1, l.limiter, -0.1f };
        EXPECT_EQ (global, expected);
    }
}

//==============================================================================
// Measurements

/** A tone: frequency (a multiple of 2 Hz, so the measuring window holds whole periods) and
    peak level in dBFS. */
struct Tone
{
    double hz, levelDb;
};

Floats toneMix (const std::vector<Tone>& tones, size_t n)
{
    Floats x (n, 0.0f);
    for (size_t k = 0; k < tones.size(); ++k)
    {
        const double a = std::pow (10.0, tones[k].levelDb / 20.0);
        for (size_t i = 0; i < n; ++i)
            x[i] += (float) (a * std::sin (2.0 * pi * tones[k].hz * (double) i / rate + 0.7 * (double) k));
    }
    return x;
}

/** Peak level (dBFS) of the component at hz over [from, to). */
double levelAt (const Floats& x, double hz, size_t from, size_t to)
{
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * pi * hz * (double) i / rate);
    return 20.0 * std::log10 (std::max (2.0 * std::abs (sum) / (double) (to - from), 1e-12));
}

/** Renders main (on both channels) and an optional side-chain through a preset, stereo, in
    blocks of 512 as a host would; returns the left output. */
Floats render (int preset, const Floats& main, const Floats& sc = {})
{
    auto p = std::make_unique<QxProcessor>();
    p->init();
    p->prepareToPlay (rate, 512);
    p->loadPreset (KvPreset (QxFactoryPresets::presets[(size_t) preset], numParams));
    Floats out;
    out.reserve (main.size());
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < main.size(); pos += 512)
    {
        const int n = (int) std::min<size_t> (512, main.size() - pos);
        juce::AudioBuffer<float> b (4, n);
        b.clear();
        for (int c = 0; c < 2; ++c)
        {
            b.copyFrom (c, 0, main.data() + pos, n);
            if (! sc.empty())
                b.copyFrom (2 + c, 0, sc.data() + pos, n);
        }
        p->processBlock (b, midi);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
    }
    return out;
}

constexpr size_t length = 72000; // 1.5 s; levels are read over the last 0.5 s
constexpr size_t from = 48000;

/** Steady gain (dB) of a preset for one tone at one level, with an optional side-chain. */
double gainAt (int preset, double hz, double levelDb, const std::vector<Tone>& sc = {})
{
    const Floats x = toneMix ({ { hz, levelDb } }, length);
    const Floats y = render (preset, x, sc.empty() ? Floats() : toneMix (sc, length));
    return levelAt (y, hz, from, length) - levelDb;
}

/** Gains of several tones played together. */
std::vector<double> gainsOf (int preset, const std::vector<Tone>& tones, const std::vector<Tone>& sc = {})
{
    const Floats y = render (preset, toneMix (tones, length), sc.empty() ? Floats() : toneMix (sc, length));
    std::vector<double> g;
    for (const Tone& t : tones)
        g.push_back (levelAt (y, t.hz, from, length) - t.levelDb);
    return g;
}

int indexOf (const char* name)
{
    for (size_t i = 0; i < QxFactoryPresets::presets.size(); ++i)
        if (QxFactoryPresets::presets[i].name == name)
            return (int) i;
    ADD_FAILURE() << name;
    return 0;
}

TEST (QxFactoryPresetsMeasured, CompressorsExpandersAndGates)
{
    const int comp = indexOf ("Basic Compressor");
    EXPECT_NEAR (gainAt (comp, 1000, -50), 3.0, 0.5); // under the knee: the output gain only
    EXPECT_LT (gainAt (comp, 1000, -6) - gainAt (comp, 1000, -50), -6.0);

    const int expander = indexOf ("Basic Expander");
    EXPECT_NEAR (gainAt (expander, 1000, -20), 0.0, 0.5);
    EXPECT_LT (gainAt (expander, 1000, -60), -10.0);

    // Gates: a noise floor at -70 dB closes by 15 dB or more in every band, a signal at
    // -20 dB passes.
    struct Gate
    {
        const char* name;
        std::vector<double> bandTones;
    };
    for (const Gate& g : { Gate { "4-band Noise Gate", { 80, 400, 2000, 10000 } },
                           Gate { "6-band Noise Gate", { 30, 100, 300, 900, 3000, 12000 } } })
        for (double hz : g.bandTones)
        {
            SCOPED_TRACE (testing::Message() << g.name << " " << hz << " Hz");
            EXPECT_LT (gainAt (indexOf (g.name), hz, -70), -15.0);
            EXPECT_NEAR (gainAt (indexOf (g.name), hz, -20), 0.0, 1.0);
        }
    const int nr = indexOf ("Dialog NR");
    for (double hz : { 200.0, 1500.0 })
    {
        EXPECT_LT (gainAt (nr, hz, -75), -8.0) << hz;
        EXPECT_NEAR (gainAt (nr, hz, -25), 0.0, 1.0) << hz;
    }
}

TEST (QxFactoryPresetsMeasured, DuckersGiveWayToTheirSideChain)
{
    // Music at -20 dB; a side-chain at -10 dB in every band pulls it down, none leaves it.
    const int one = indexOf ("1-band External Ducker");
    EXPECT_NEAR (gainAt (one, 1000, -20), 0.0, 0.5);
    EXPECT_LT (gainAt (one, 1000, -20, { { 1000, -6 } }), -8.0);

    const std::vector<Tone> dialog { { 60, -10 }, { 100, -10 }, { 500, -10 }, { 1500, -10 }, { 5000, -10 }, { 12000, -10 } };
    // Three bands: the dialog's own range (125 - 2080 Hz) gives way most.
    const auto three = gainsOf (indexOf ("3-band External Ducker"), { { 60, -20 }, { 1000, -20 }, { 6000, -20 } }, dialog);
    EXPECT_LT (three[0], -3.0);
    EXPECT_LT (three[1], three[0] - 3.0);
    EXPECT_LT (three[2], -3.0);
    const auto threeQuiet = gainsOf (indexOf ("3-band External Ducker"), { { 60, -20 }, { 1000, -20 }, { 6000, -20 } });
    for (double g : threeQuiet)
        EXPECT_NEAR (g, 0.0, 0.5);

    const auto six = gainsOf (indexOf ("6-band External Ducker"), { { 50, -20 }, { 500, -20 }, { 1500, -20 }, { 12000, -20 } },
                              dialog);
    EXPECT_LT (six[0], -3.0);
    EXPECT_LT (six[1], six[0] - 3.0); // 307 - 1017 Hz
    EXPECT_LT (six[2], six[0] - 3.0); // 1017 - 3027 Hz
    EXPECT_LT (six[3], -3.0);
}

TEST (QxFactoryPresetsMeasured, LoudnessPresetsRaiseTheLevelUnderTheCeiling)
{
    for (const char* name : { "3-band Loudness", "6-band Loudness" })
    {
        SCOPED_TRACE (name);
        const int i = indexOf (name);
        const std::vector<Tone> mix { { 100, -22 }, { 1000, -22 }, { 6000, -22 } };
        for (double g : gainsOf (i, mix))
            EXPECT_GT (g, 3.0);
        // Full-scale material stays under the ceiling (-0.1 dB).
        const Floats loud = toneMix ({ { 100, -3 }, { 1000, -3 }, { 6000, -3 } }, length);
        const Floats y = render (i, loud);
        float peak = 0.0f;
        for (size_t k = 2400; k < y.size(); ++k)
            peak = std::max (peak, std::abs (y[k]));
        EXPECT_LE (peak, std::pow (10.0f, -0.1f / 20.0f) + 1e-4f);
        EXPECT_GT (peak, 0.5f);
    }
}

TEST (QxFactoryPresetsMeasured, MixPresets)
{
    // Bright PopRock: the range narrows (quiet up against loud) and the top lifts over the bottom.
    const int pop = indexOf ("Bright PopRock Mix");
    EXPECT_GT (gainAt (pop, 1000, -50) - gainAt (pop, 1000, -8), 6.0);
    EXPECT_GT (gainAt (pop, 10000, -35) - gainAt (pop, 100, -35), 1.0);

    // Wide Punchy: compresses, but the first milliseconds of a hit pass (slow attack).
    const int punchy = indexOf ("Wide Punchy Mix");
    EXPECT_LT (gainAt (punchy, 1000, -6) - gainAt (punchy, 1000, -40), -3.0);
    Floats hit (length, 0.0f);
    for (size_t k = 24000; k < length; ++k)
        hit[k] = 0.5f * (float) std::sin (2.0 * pi * 1000.0 * (double) k / rate);
    const Floats y = render (punchy, hit);
    const size_t latency = 96;
    const double early = levelAt (y, 1000, 24000 + latency + 48, 24000 + latency + 240); // 1 to 5 ms in
    const double late = levelAt (y, 1000, 60000, 72000);
    EXPECT_GT (early - late, 3.0);

    // Warm guitar: quiet passages brought up more than loud ones, and the bottom kept.
    const int warm = indexOf ("Warm Acoustic Guitar");
    EXPECT_GT (gainAt (warm, 800, -45) - gainAt (warm, 800, -10), 2.0);
    EXPECT_GE (gainAt (warm, 150, -30), 0.0);

    // Shimmer: mid-range mud down, air up.
    const int shimmer = indexOf ("Acoustic Guitar Shimmer");
    const auto g = gainsOf (shimmer, { { 500, -20 }, { 12000, -20 } });
    EXPECT_LT (g[0], -1.0);
    EXPECT_GT (g[1], 3.0);
}

TEST (QxFactoryPresetsMeasured, DrumPresets)
{
    // Taming the Snare: hits up, noise between them down.
    const int taming = indexOf ("Taming the Snare");
    EXPECT_GT (gainAt (taming, 1000, -10) - gainAt (taming, 1000, -50), 15.0);

    // Snare Ringer: 600 Hz - 1.4 kHz compresses, the low bands expand, the top band is left.
    const int ringer = indexOf ("Snare Ringer");
    EXPECT_LT (gainAt (ringer, 1000, -6) - gainAt (ringer, 1000, -40), -4.0);
    EXPECT_LT (gainAt (ringer, 100, -55) - gainAt (ringer, 100, -10), -6.0);
    EXPECT_NEAR (gainAt (ringer, 5000, -10), 0.0, 0.5);
    EXPECT_NEAR (gainAt (ringer, 5000, -55), 0.0, 0.5);

    // Snare Repair: the low band gates a leaky kick, the high band compresses hard.
    const int repair = indexOf ("Snare Repair with Flair");
    EXPECT_LT (gainAt (repair, 80, -45) - gainAt (repair, 80, -8), -15.0);
    EXPECT_LT (gainAt (repair, 3000, -6) - gainAt (repair, 3000, -50), -6.0);

    // Angry Rock Kick: lo-mids up during the kick, down otherwise.
    const int kick = indexOf ("Angry Rock Kick Drum");
    EXPECT_GT (gainAt (kick, 180, -10) - gainAt (kick, 180, -45), 10.0);

    // Drum Craze: each band's hits boosted over its quiet parts.
    const int craze = indexOf ("Drum Craze");
    for (double hz : { 200.0, 1500.0, 8000.0 })
        EXPECT_GT (gainAt (craze, hz, -10) - gainAt (craze, hz, -45), 20.0) << hz;

    // Acoust->Elec: the lowest band expands, the next compresses.
    const int elec = indexOf ("Drums Acoust->Elec");
    EXPECT_GT (gainAt (elec, 50, -10) - gainAt (elec, 50, -45), 6.0);
    EXPECT_LT (gainAt (elec, 200, -10) - gainAt (elec, 200, -45), -6.0);

    // Excited Live Drums: the quiet room comes up against the hits.
    const int live = indexOf ("Excited Live Drums");
    EXPECT_GT (gainAt (live, 600, -50) - gainAt (live, 600, -10), 6.0);
}

TEST (QxFactoryPresetsMeasured, VocalPresets)
{
    // Plosives: a 60 Hz thump at -6 dB comes down, the voice at 1 kHz stays.
    for (const char* name : { "Poppa Stoppa", "Vocal Control" })
    {
        SCOPED_TRACE (name);
        const auto g = gainsOf (indexOf (name), { { 60, -6 }, { 1000, -30 } });
        EXPECT_LT (g[0], -8.0);
        EXPECT_NEAR (g[1], 0.0, 2.0);
    }
    // De-essers: sibilance at 7 kHz comes down by 6 dB or more, the voice at 300 Hz stays.
    for (const char* name : { "Broadband De-ess", "Multi-Band De-ess", "Vocal Control" })
    {
        SCOPED_TRACE (name);
        const auto g = gainsOf (indexOf (name), { { 300, -30 }, { 7000, -10 } });
        EXPECT_NEAR (g[0], 0.0, 1.5);
        EXPECT_LT (g[1], -6.0);
    }
    // Vocal Control's overall dynamics: the range in the middle narrows.
    const int vc = indexOf ("Vocal Control");
    EXPECT_LT (gainAt (vc, 500, -6) - gainAt (vc, 500, -40), -3.0);
}

TEST (QxFactoryPresetsMeasured, LayoutsLatencyAndStartUp)
{
    auto p = std::make_unique<QxProcessor>();
    p->init();
    p->prepareToPlay (rate, 512);
    KvQxdC* c = p->getContainer();

    p->loadPreset (KvPreset (QxFactoryPresets::presets[3], numParams)); // "Default 6-band"
    const float edges[6] = { 49.6866f, 154.971f, 454.273f, 1604.06f, 6026.59f, 20000.0f };
    for (int b = 0; b < 6; ++b)
    {
        EXPECT_EQ (p->getParamValue (bandParam (b, enable)), 2.0f);
        EXPECT_EQ (p->getParamValue (bandParam (b, hi)), edges[b]);
    }
    EXPECT_EQ (p->getLatencySamples(), 0);

    p->loadPreset (KvPreset (QxFactoryPresets::presets[(size_t) indexOf ("1-band External Ducker")], numParams));
    EXPECT_EQ (p->getParamValue (bandParam (0, sideChain)), 3.0f);
    EXPECT_EQ (c->getLatency(), 96); // 2 ms
    EXPECT_EQ (p->getLatencySamples(), 96);

    p->loadPreset (KvPreset (QxFactoryPresets::presets[(size_t) indexOf ("3-band Loudness")], numParams));
    EXPECT_EQ (p->getLatencySamples(), 144); // the limiter's 3 ms

    // A new instance starts at "Default", and every parameter's default is its value there.
    auto q = std::make_unique<QxProcessor>();
    q->init();
    for (int i = 0; i < numParams; ++i)
    {
        EXPECT_EQ (q->getParamValue (i), QxFactoryPresets::presets[0].params[(size_t) i]) << i;
        EXPECT_EQ (q->getParamDefault (i), QxFactoryPresets::presets[0].params[(size_t) i]) << i;
    }
}
} // namespace
