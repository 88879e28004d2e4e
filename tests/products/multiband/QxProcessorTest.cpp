// Quorvex 7 in process: the 78-parameter table as the product defines it (names, ranges,
// defaults, mappings, texts), the container's contexts, latency and locked editor access,
// the processor's bus rule, spectrum set-up, preferences, legacy banks, its raw host state and
// a reset that clears a graph full of NaN and infinities.

#include "FxUIParam.h"
#include "KvPresetMgr.h"
#include "KvQxdC.h"
#include "QuorvFx.h"
#include "QxFactoryPresets.h"
#include "QxParamTable.h"
#include "QxProcessor.h"
#include "QxdFx.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// Tests write preferences and read the log under this name; taking it from the product's own info
// keeps them on the same files if the name changes.
const char* const product = QxProcessor::productInfo.productName;

constexpr auto makeQx = &kvtest::startedProcessor<QxProcessor>;
using kvtest::layoutOf;
using kvtest::process;

// A quiet-to-loud choice of level with a fixed pitch of 0.05 radians per sample. Channel c starts
// c radians later, so the channels differ and a swap or a copied channel would change the signal.
juce::AudioBuffer<float> tone (int channels, int n, float level)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, level * (float) std::sin (0.05 * i + c));
    return b;
}

// Builds a container the way a host set-up would, with equal input and output counts and a
// side-chain of sc channels. The context goes in as a raw pointer that this helper does not
// delete. The check is EXPECT_TRUE because the ASSERT macros return without a value and so do not
// compile in a function that returns one.
std::unique_ptr<KvQxdC> makeContainer (float rate = 48000.0f, int channels = 2, int sc = 0)
{
    auto c = std::make_unique<KvQxdC>();
    auto* ctx = new KvfxContext();
    ctx->sampleRate = rate;
    ctx->numIn = channels;
    ctx->numOut = channels;
    ctx->numSc = sc;
    EXPECT_TRUE (c->createEffect (ctx));
    return c;
}

using QxProcessorTest = kvtest::ProcessorTest<QxProcessor>;

//==============================================================================
// The parameter table

struct RowSpec
{
    // For band rows this is a printf format whose %d takes the band number from 1; global rows use
    // it as it stands.
    const char* name;
    float min, max;
    float def;      // the host default (factory preset 0)
    // Compared as a whole value, so a bit gained or lost in the product's table fails the row even
    // when the range and texts still agree.
    int flags;
    const char* defaultText;
};

// The order of the rows matters as much as their contents: the raw host state is a run of floats
// by index, without names, so moving a row would load saved values into the wrong parameters.
TEST_F (QxProcessorTest, ParametersAreTheProductsTable)
{
    // Band rows, band 1 (bands 4..6 differ in Enable's default and Hi's default).
    const std::vector<RowSpec> band {
        { "Band%d Enable", 0, 3, 2, 0x0C, "On" },          { "Band%d Hi", 20, 20000, 200, 0x09, "200" },
        { "Band%d DynEnable", 0, 1, 1, 0x0C, "On" },       { "Band%d Thresh", -96, 0, -18, 0x08, "-18.0" },
        { "Band%d LoGain", -24, 24, 0, 0x08, "0.0" },      { "Band%d HiGain", -24, 24, 0, 0x08, "0.0" },
        { "Band%d Ratio", 1, 50, 2, 0x09, "2.000" },       { "Band%d Knee", 0, 2, 1, 0x0C, "Medium" },
        { "Band%d Att", 0.1f, 1000, 0.5f, 0x09, "0.50" },  { "Band%d Rel", 1, 2000, 80, 0x09, "80" },
        { "Band%d SC", 0, 5, 0, 0x0C, "Int" },
    };
    // These rows take indices 66 to 77 in this order, straight after the six bands of eleven, so
    // Bypass is 66 and Limiter Ceiling is 77.
    const std::vector<RowSpec> global {
        { "Bypass", 0, 1, 0, 0x04, "Off" },
        { "Input Gain", -18, 18, 0, 0x00, "0.0" },
        { "Output Gain", -18, 18, 0, 0x00, "0.0" },
        { "Lookahead Delay", 0, 3, 0, 0x14, "Off" },
        { "Crossover Slope", 0, 2, 1, 0x04, "18 dB/oct" },
        { "Dyn Mode", 0, 1, 1, 0x04, "Vintage" },
        { "SC Monitor", 0, 6, 0, 0x04, "Off" },
        { "SC EQ Type", 0, 3, 3, 0x04, "Bandpass" },
        { "SC EQ Freq", 20, 20000, 1000, 0x01, "1000" },
        { "SC EQ Width", 0.01f, 4, 1, 0x00, "1.00" },
        { "Limiter Enable", 0, 1, 0, 0x14, "Off" },
        { "Limiter Ceiling", -6, -0.1f, -0.1f, 0x00, "-0.1" },
    };
    const float hiDefaults[6] = { 200, 2000, 20000, 20000, 20000, 20000 };

    auto p = makeQx();
    // Fatal on purpose: the loop below indexes 0 to 77 and must not run over a shorter table.
    ASSERT_EQ (p->getNumEffectParams(), 78);
    ASSERT_EQ (p->getNumPresetParams(), 78);
    EXPECT_EQ (p->getBypassParameter(), p->getHostParameter (66));
    for (int i = 0; i < 78; ++i)
    {
        // A copy, because the bands' differences are patched into it below. Example: i = 34 gives
        // row 34 % 11 = 1 and b = 34 / 11 = 3, so the expected name is "Band4 Hi" with default
        // 20000. For global rows b is computed but not used.
        RowSpec spec = i < 66 ? band[(size_t) (i % 11)] : global[(size_t) (i - 66)];
        const int b = i / 11;
        char name[64];
        if (i < 66)
        {
            std::snprintf (name, sizeof (name), spec.name, b + 1);
            // Row 0 of a band is Enable; b counts from 0, so b >= 3 means bands 4 to 6, which
            // start switched off.
            if (i % 11 == 0 && b >= 3)
            {
                spec.def = 0;
                spec.defaultText = "Off";
            }
            if (i % 11 == 1)
            {
                spec.def = hiDefaults[b];
                spec.defaultText = b == 1 ? "2000" : (b == 0 ? "200" : "20000");
            }
        }
        else
            std::snprintf (name, sizeof (name), "%s", spec.name);
        SCOPED_TRACE (name);
        const FxUIParam& d = *p->getEffectParam (i);
        EXPECT_STREQ (d.getName(), name);
        EXPECT_EQ (p->getHostParameter (i)->getName (64), juce::String (name));
        EXPECT_FLOAT_EQ (d.getMin(), spec.min);
        EXPECT_FLOAT_EQ (d.getMax(), spec.max);
        EXPECT_FLOAT_EQ (d.getDefault(), spec.def);
        EXPECT_EQ (d.flags, spec.flags);
        EXPECT_FLOAT_EQ (p->getParamValue (i), spec.def); // the start-up state is "Default"
        char text[FxUIParam::textSize];
        d.getValueText (spec.def, text);
        EXPECT_STREQ (text, spec.defaultText);
    }
}

TEST_F (QxProcessorTest, MappingsTextsAndLimits)
{
    auto p = makeQx();
    struct Case
    {
        int index;
        // The expected values follow from the ranges. Logarithmic: sqrt (20 * 20000) = 632.456,
        // sqrt (1 * 50) = 7.0711, sqrt (0.1 * 1000) = 10. Linear: a threshold at 0.25 is -96 +
        // 0.25 * 96 = -72. Integer: Enable at 0.5 is 1.5, which rounds up to 2.
        float normalised, plain;
    };
    // Logarithmic rows meet their geometric mean at 0.5; integer rows round.
    const std::vector<Case> cases {
        { QxParams::bandParam (0, QxParams::hi), 0.5f, 632.456f },   { QxParams::bandParam (2, QxParams::ratio), 0.5f, 7.0711f },
        { QxParams::bandParam (1, QxParams::attack), 0.5f, 10.0f },   { QxParams::bandParam (5, QxParams::release), 0.5f, 44.721f },
        { QxParams::scEqFreq, 0.5f, 632.456f },                      { QxParams::bandParam (3, QxParams::loGain), 0.5f, 0.0f },
        { QxParams::inputGain, 0.5f, 0.0f },                         { QxParams::bandParam (4, QxParams::enable), 0.5f, 2.0f },
        { QxParams::bandParam (4, QxParams::enable), 1.0f, 3.0f },   { QxParams::bandParam (4, QxParams::enable), 0.0f, 0.0f },
        { QxParams::bandParam (0, QxParams::thresh), 0.25f, -72.0f }, { QxParams::limiterCeiling, 1.0f, -0.1f },
    };
    for (const auto& c : cases)
    {
        const FxUIParam& d = *p->getEffectParam (c.index);
        // The tolerance is relative, about 0.06 at 632, with a small fixed part that keeps it
        // above zero for the rows whose plain value is 0.
        EXPECT_NEAR (d.fromNormalized (c.normalised), c.plain, std::abs (c.plain) * 1e-4f + 1e-5f) << d.getName();
    }
    auto* enable = p->getHostParameter (QxParams::bandParam (0, QxParams::enable));
    // getText takes the normalised value, so 1.0 is the last choice, 3 for Enable, while
    // textToValue below answers with the plain value.
    EXPECT_EQ (enable->getText (1.0f, 32), "Solo");
    EXPECT_EQ (enable->getText (0.0f, 32), "Off");
    EXPECT_FLOAT_EQ (p->getEffectParam (QxParams::bandParam (0, QxParams::enable))->textToValue ("solo"), 3.0f);
    // A choice's text gives its index in the list, not the number written in it: "5 msec" is entry
    // 3.
    EXPECT_FLOAT_EQ (p->getEffectParam (QxParams::lookahead)->textToValue ("5 msec"), 3.0f);
    EXPECT_EQ (p->getHostParameter (QxParams::bandParam (0, QxParams::sideChain))->getText (1.0f, 32), "Ext EQ");
    EXPECT_EQ (p->getHostParameter (QxParams::scMonitor)->getText (1.0f, 32), "Band6");
    EXPECT_EQ (p->getHostParameter (QxParams::bandParam (2, QxParams::knee))->getText (0.0f, 32), "Soft");

    // The ceiling never rises above -0.1 dB, whatever arrives.
    for (float v : { 1.0f, 5.0f, 0.0f })
    {
        // setParamValue takes plain dB here, and the three values tried lie above the range's top
        // of -0.1, so the limit has to act on each of them.
        p->setParamValue (QxParams::limiterCeiling, v);
        EXPECT_LE (p->getParamValue (QxParams::limiterCeiling), -0.1f);
    }
    // Double-click values: band 4 back to "Off", band 1 to "On".
    EXPECT_EQ (p->getParamDefault (QxParams::bandParam (3, QxParams::enable)), 0.0f);
    EXPECT_EQ (p->getParamDefault (QxParams::bandParam (0, QxParams::enable)), 2.0f);
}

//==============================================================================
// The container

TEST_F (QxProcessorTest, ContextsAndLatency)
{
    struct Ctx
    {
        float rate;
        int in, out, sc;
        bool supported;
    };
    // The rows sit on both sides of the limits: 192000 Hz passes and 192001 does not, one and two
    // channels pass and three do not, and input and output counts must match, so mono to stereo is
    // refused.
    const std::vector<Ctx> contexts { { 96000, 2, 2, 2, true },   { 48000, 1, 2, 0, false }, { 192001, 2, 2, 0, false },
                                      { 192000, 2, 2, 0, true },  { 44100, 1, 1, 1, true },  { 48000, 3, 3, 0, false } };
    for (const auto& c : contexts)
    {
        KvQxdC container;
        KvfxContext ctx;
        ctx.sampleRate = c.rate;
        ctx.numIn = c.in;
        ctx.numOut = c.out;
        ctx.numSc = c.sc;
        EXPECT_EQ (container.isContextSupported (&ctx), c.supported) << c.rate << " " << c.in << "/" << c.out;
    }

    struct Lat
    {
        float rate;
        int look;
        bool limiter;
        int samples;
    };
    // The look-ahead choices 1, 2 and 3 last 1, 2 and 5 ms and the limiter adds 3 ms. Each part is
    // cut to whole samples before they are added: at 88200 Hz, 176.4 and 264.6 give 176 + 264 =
    // 440, where cutting the sum would give 441.
    const std::vector<Lat> latencies { { 48000, 0, false, 0 },   { 96000, 2, false, 192 }, { 96000, 2, true, 192 + 288 },
                                       { 48000, 3, true, 384 },  { 44100, 1, false, 44 },  { 44100, 3, true, 220 + 132 },
                                       { 88200, 2, true, 176 + 264 }, { 192000, 3, true, 960 + 576 } };
    for (const auto& l : latencies)
    {
        auto c = makeContainer (l.rate);
        // The values are set on the container's parameters and the latency is read with no audio
        // processed in between, so it must follow the settings at once.
        c->getParam (QxParams::lookahead)->setValue ((float) l.look);
        c->getParam (QxParams::limiterEnable)->setValue (l.limiter ? 1.0f : 0.0f);
        EXPECT_EQ (c->getLatency(), l.samples) << l.rate << " look " << l.look << " limiter " << l.limiter;
    }
}

TEST_F (QxProcessorTest, EditorReadsAndASecondCreation)
{
    auto c = makeContainer (48000.0f, 2, 2);
    QuorvFx* engine = c->getEngine();
    ASSERT_NE (engine, nullptr);
    std::vector<float> l (512, 0.3f), r (512, 0.3f), s (512, 0.0f);
    // Two main channels followed by two key channels, which share one silent buffer. The calls
    // below work in place, so each later block is fed the output of the one before.
    float* io[4] = { l.data(), r.data(), s.data(), s.data() };
    c->process (io, io, 512);

    float dB = 0.0f;
    EXPECT_TRUE (c->getBandLevel (0, dB));
    EXPECT_FALSE (c->getBandLevel (0, dB)); // nothing new since
    EXPECT_FALSE (c->getBandLevel (6, dB)); // no such band
    float a = 0, b = 0, d = 0, e = 0;
    EXPECT_TRUE (c->getInputPeak (a, b));
    EXPECT_FALSE (c->getLimiterReduction (a, b, d, e)); // the limiter is off

    c->setLearning (true);
    c->process (io, io, 512);
    float peak[6], rms[6];
    ASSERT_TRUE (c->readLearnLevels (peak, rms));
    c->setLearning (true); // already on: kept
    // The reading was taken above and no audio has run since. Switching learning on a second time
    // must not make a new one appear.
    EXPECT_FALSE (c->readLearnLevels (peak, rms));
    c->process (io, io, 512);
    EXPECT_TRUE (c->readLearnLevels (peak, rms));

    // The spectrum switched off and on starts from empty buffers.
    SpectParams sp;
    sp.setLength (1024, 2);
    c->setSpectParams (sp);
    c->setSpectEnable (true);
    // 4096 samples, four times the transform length, go in before the switch. Without them the
    // failed read below would say nothing about old audio being dropped.
    for (int k = 0; k < 8; ++k)
        c->process (io, io, 512);
    c->setSpectEnable (false);
    c->setSpectEnable (true);
    // A transform of 1024 points has 1024 / 2 + 1 = 513 bins per channel.
    std::vector<float> s0 (513), s1 (513);
    float* spectra[2] = { s0.data(), s1.data() };
    EXPECT_FALSE (c->getSpect (SpectKey (1024, 2), spectra));

    // A second creation (another rate) builds a fresh engine whose descriptors show its start values.
    c->getParam (QxParams::bandParam (0, QxParams::thresh))->setValue (-40.0f);
    auto* ctx = new KvfxContext();
    ctx->sampleRate = 96000.0f;
    ASSERT_TRUE (c->recreateEffect (ctx));
    EXPECT_NE (c->getEngine(), nullptr);
    // A bare container shows the engine's own start values: -30 dB, 250 Hz and mode 0. The product
    // table's defaults are -18, 200 and 1, so do not expect those here without the processor's
    // start-up state.
    EXPECT_EQ (c->getParam (QxParams::bandParam (0, QxParams::thresh))->getValue(), -30.0f);
    EXPECT_EQ (c->getParam (QxParams::bandParam (0, QxParams::hi))->getValue(), 250.0f);
    EXPECT_EQ (c->getParam (QxParams::dynMode)->getValue(), 0.0f);
}

//==============================================================================
// The processor

TEST_F (QxProcessorTest, BusLayoutRule)
{
    auto p = makeQx();
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const auto none = juce::AudioChannelSet::disabled();
    struct Case
    {
        const char* what;
        juce::AudioChannelSet in, sc, out;
        bool ok;
    };
    const std::vector<Case> cases {
        { "mono in and out", mono, none, mono, true },
        { "stereo with a stereo side-chain", stereo, stereo, stereo, true },
        { "mono with a mono side-chain", mono, mono, mono, true },
        { "stereo in, mono out", stereo, none, mono, false },
        { "mono in, stereo out (a plug-in build)", mono, none, stereo, false },
        { "a three-channel side-chain", stereo, juce::AudioChannelSet::createLCR(), stereo, false },
    };
    // The disabled set stands for a side-chain bus that is switched off, which must be accepted as
    // well as one that matches the main bus.
    for (const auto& c : cases)
        EXPECT_EQ (p->isBusesLayoutSupported (layoutOf (c.in, c.sc, c.out)), c.ok) << c.what;
}

TEST_F (QxProcessorTest, SpectrumSetUpFollowsEveryNewEffect)
{
    auto p = makeQx();
    p->prepareToPlay (48000.0, 512);
    p->setSpectTapChoice (2);
    EXPECT_EQ (p->getContainer()->getEngine()->getSpectTap(), 2);
    // The changed rate forces a new engine, which knows nothing of the earlier tap choice. The
    // processor must hand its spectrum settings over again, or the display would fall back to the
    // engine's own.
    p->prepareToPlay (96000.0, 512); // a new context: the effect is made again
    EXPECT_EQ (p->getContainer()->getEngine()->getSampleRate(), 96000.0f);
    EXPECT_EQ (p->getContainer()->getEngine()->getSpectTap(), 2);
    EXPECT_TRUE (p->getContainer()->getEngine()->getSpect().isEnabled());

    // Written before the next processor is made, since the setting has to be in place when that
    // instance starts; p is not expected to notice it.
    kvtest::writePrefs (product, { { "SpectEnable", "0" } });
    auto q = makeQx();
    EXPECT_FALSE (q->getContainer()->getEngine()->getSpect().isEnabled());
}

TEST_F (QxProcessorTest, PreferencesAndLegacyBanks)
{
    auto p = makeQx();
    EXPECT_TRUE (p->getViewDynResp());
    EXPECT_TRUE (p->getViewControls());
    EXPECT_EQ (p->getLearnBias(), 0.0f);
    EXPECT_EQ (p->getInputRange(), 72);
    EXPECT_EQ (p->getGainRange(), 18);
    EXPECT_EQ (p->getSpectSource(), 3);
    EXPECT_FALSE (p->getShowFreqPopup());
    EXPECT_EQ (p->getFFTLen(), 8192);
    EXPECT_EQ (QxProcessor::getGainRangeChoices(), juce::StringArray ({ "6 dB", "12 dB", "18 dB", "24 dB" }));
    p->setLearnBias (-3.5f);
    p->setGainRange (24);
    EXPECT_EQ (p->getLearnBias(), -3.5f);
    EXPECT_EQ (p->getGainRange(), 24);
    EXPECT_EQ (p->getPageFileName(), "Quorvex7.xml");
    EXPECT_EQ (p->getAlternateDisplayNames(), juce::StringArray ({ "QX7", "Qrvx7" }));

    EXPECT_TRUE (p->getLegacyPresetFiles().isEmpty());
    const juce::File v6 = KvPresetMgr::getUserPresetFile ("Quorvex 6", false);
    // The preset folder may not exist yet, and the file could not be written without it.
    v6.getParentDirectory().createDirectory();
    // The file holds a comment line and no presets, so the list below depends on the file being
    // there and not on what it contains.
    ASSERT_TRUE (v6.replaceWithText ("; Quorvex 6 presets\n"));
    EXPECT_EQ (p->getLegacyPresetFiles(), juce::StringArray (v6.getFullPathName()));
    EXPECT_TRUE (v6.getFullPathName().endsWith ("Quorvex 6 Presets.txt"));
    // The list of legacy files depends on what lies in the preset folder, so the file made here is
    // taken away again.
    v6.deleteFile();
}

TEST_F (QxProcessorTest, RawStateRoundTripsAndAnyBlockLoadsPaddedAndLimited)
{
    auto a = makeQx();
    const std::vector<std::pair<int, float>> values {
        { QxParams::bandParam (0, QxParams::hi), 632.456f }, { QxParams::bandParam (1, QxParams::enable), 3.0f },
        { QxParams::bandParam (5, QxParams::thresh), -41.5f }, { QxParams::bandParam (2, QxParams::ratio), 12.0f },
        { QxParams::bandParam (4, QxParams::sideChain), 5.0f }, { QxParams::xoverSlope, 2.0f }, { QxParams::scEqWidth, 2.25f },
        { QxParams::limiterCeiling, -3.0f }, { QxParams::bandParam (3, QxParams::hi), 20000.0f },
    };
    for (const auto& [index, v] : values)
        a->setParamValue (index, v);
    juce::MemoryBlock first;
    a->getStateInformation (first);
    // 78 floats of 4 bytes with no header or version, so the length is the one thing that tells
    // how many parameters a block carries.
    ASSERT_EQ (first.getSize(), 312u);
    for (int i = 0; i < 78; ++i)
    {
        float stored;
        // Copied bytewise because the block promises no float alignment. The comparison is exact:
        // the state must hold the normalised floats themselves, in table order.
        std::memcpy (&stored, static_cast<const char*> (first.getData()) + 4 * i, 4);
        EXPECT_EQ (stored, a->getParamNormalized (i)) << i;
    }

    auto b = makeQx();
    b->setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    b->getStateInformation (second);
    // Byte equality shows that loading and saving again loses nothing, so repeated saves by a host
    // do not drift; the plain values below need a tolerance because they pass through the mapping.
    EXPECT_EQ (first, second);
    for (const auto& [index, v] : values)
        EXPECT_NEAR (b->getParamValue (index), v, std::abs (v) * 1e-5f) << index;
    EXPECT_EQ (b->getParamValue (QxParams::bandParam (3, QxParams::hi)), 20000.0f); // stored as 1.0
    EXPECT_EQ (b->getParamValue (QxParams::bandParam (1, QxParams::enable)), 3.0f);

    // Longer blocks load their 78 values; two extra bytes pass silently, four more count as
    // a 79th float and are logged.
    juce::MemoryBlock plus2 (first), plus4 (first);
    // 314 bytes still hold 78 whole floats with 2 left over, while 316 bytes divide into 79.
    plus2.append ("\0\0", 2);
    plus4.append ("\0\0\0\0", 4);
    auto c = makeQx();
    // This block has to load first: once the longer one has written its line, a search of the
    // whole log could no longer show that this one stayed silent.
    c->setStateInformation (plus2.getData(), (int) plus2.getSize());
    EXPECT_FALSE (kvtest::readLog (product).contains ("rawStateToPreset"));
    c->setStateInformation (plus4.getData(), (int) plus4.getSize());
    EXPECT_TRUE (kvtest::readLog (product).contains ("rawStateToPreset: got 79 floats, expected 78 params"));
    EXPECT_NEAR (c->getParamValue (QxParams::scEqWidth), 2.25f, 1e-5f);

    // Blocks of other lengths and damaged values load: missing values (a state of an earlier
    // version with fewer parameters) and values that are no number become plain 0.0 limited to
    // each range, out-of-range values are limited to 0..1. The instance plays afterwards.
    using namespace QxParams;
    // Padding is plain 0.0 limited to the range, not normalised 0. LoGain thus lands on 0 where
    // normalised 0 would give -24, Hi rises to 20 Hz, Ratio to 1, and the ceiling drops to -0.1.
    std::vector<std::pair<int, float>> emptyBlock; // every parameter padded
    for (int band = 0; band < numBands; ++band)
    {
        emptyBlock.push_back ({ bandParam (band, enable), 0.0f });
        emptyBlock.push_back ({ bandParam (band, hi), 20.0f });
        emptyBlock.push_back ({ bandParam (band, loGain), 0.0f });
        emptyBlock.push_back ({ bandParam (band, hiGain), 0.0f });
        emptyBlock.push_back ({ bandParam (band, ratio), 1.0f });
        emptyBlock.push_back ({ bandParam (band, attack), 0.1f });
    }
    for (const auto& [index, v] : std::vector<std::pair<int, float>> {
             { bypass, 0.0f }, { inputGain, 0.0f }, { outputGain, 0.0f }, { xoverSlope, 0.0f }, { dynMode, 0.0f },
             { scEqType, 0.0f }, { scEqFreq, 20.0f }, { scEqWidth, 0.01f }, { limiterCeiling, -0.1f } })
        emptyBlock.push_back ({ index, v });
    // Returns a copy of the good state with one float overwritten at byte 4 * index, so a case
    // tests a single damaged value among sound ones.
    const auto withValue = [&] (int index, float v)
    {
        juce::MemoryBlock b (first);
        std::memcpy (static_cast<char*> (b.getData()) + 4 * index, &v, 4);
        return b;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        std::vector<std::pair<int, float>> expected; // plain values; the others as saved
        // Null means that the loader must log nothing: a bad value in a block of the right length
        // is repaired silently, and only a wrong length is reported.
        const char* logLine;
    };
    const std::vector<Case> cases {
        { "empty", juce::MemoryBlock(), emptyBlock, "got 0 floats, expected 78 params" },
        { "one float short", juce::MemoryBlock (first.getData(), 308), { { limiterCeiling, -0.1f } },
          "got 77 floats, expected 78 params" },
        { "three bytes", juce::MemoryBlock ("abc", 3), emptyBlock, "got 0 floats, expected 78 params" },
        { "a NaN", withValue (scEqWidth, nan), { { scEqWidth, 0.01f } }, nullptr },
        { "a NaN gain", withValue (bandParam (0, loGain), nan), { { bandParam (0, loGain), 0.0f } }, nullptr },
        { "a value above 1", withValue (bandParam (2, hi), 7.0f), { { bandParam (2, hi), 20000.0f } }, nullptr },
        { "a value below 0", withValue (outputGain, -0.5f), { { outputGain, -18.0f } }, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto q = makeQx();
        // The ceiling's default is already -0.1, the value expected from padding. Starting at -3
        // makes the short block prove that it wrote the parameter: 308 bytes hold 77 floats and
        // index 77, the ceiling, is the missing one.
        q->setParamValue (limiterCeiling, -3.0f);
        // The log keeps growing across the cases, so the length is noted here and only the text
        // added after it is searched.
        const int logBefore = kvtest::readLog (product).length();
        q->setStateInformation (c.block.getData(), (int) c.block.getSize());
        // Told by size alone: the padded list has 6 * 6 + 9 = 45 entries and the other cases have
        // one. A new case that happened to list 45 values would be taken for a padded one.
        const bool padsAll = c.expected.size() == emptyBlock.size();
        for (const auto& [index, v] : c.expected)
            EXPECT_NEAR (q->getParamValue (index), v, 1e-5f) << index;
        for (const auto& [index, v] : values)
        {
            // The lambda copies index into i because C++17 does not let a lambda capture a
            // structured binding directly. Parameters that the case does not override must still
            // hold the saved values.
            const bool overridden = padsAll || std::any_of (c.expected.begin(), c.expected.end(),
                                                            [i = index] (const auto& e) { return e.first == i; });
            if (! overridden)
            {
                EXPECT_NEAR (q->getParamValue (index), v, std::abs (v) * 1e-5f) << index;
            }
        }
        const juce::String log = kvtest::readLog (product).substring (logBefore);
        if (c.logLine != nullptr)
            EXPECT_TRUE (log.contains (juce::String ("rawStateToPreset: ") + c.logLine)) << log;
        else
            EXPECT_FALSE (log.contains ("rawStateToPreset")) << log;
        q->prepareToPlay (48000.0, 256);
        // Four channels, two main and two key; the output is in the first two, which are the ones
        // checked.
        auto buffer = tone (4, 256, 0.5f);
        process (*q, buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    // The empty block leaves the choices at their first entries, as texts say.
    auto e = makeQx();
    // A null pointer with length 0 must act like the empty block above and must not be read.
    e->setStateInformation (nullptr, 0);
    EXPECT_EQ (e->getParamText (xoverSlope), "6 dB/oct");
    EXPECT_EQ (e->getParamText (dynMode), "Clean");
    EXPECT_EQ (e->getParamText (scEqType), "Lowpass");
    EXPECT_EQ (e->getParamText (bandParam (0, enable)), "Off");
}

TEST_F (QxProcessorTest, LatencyFollowsLookAheadAndLimiterAndBypassEqualsTheDelayedInput)
{
    auto p = makeQx();
    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (p->getLatencySamples(), 0);
    p->setParamValueNotifyingHost (QxParams::lookahead, 3.0f);
    p->setParamValueNotifyingHost (QxParams::limiterEnable, 1.0f);
    // 5 ms of look-ahead is 240 samples and the limiter's 3 ms is 144. The sum must be reported
    // without another prepareToPlay.
    EXPECT_EQ (p->getLatencySamples(), 384);

    // Bypassed, the output is the input 384 samples late.
    p->setParamValueNotifyingHost (QxParams::bypass, 1.0f);
    juce::AudioBuffer<float> warm (4, 4096);
    warm.clear();
    // Silence runs long enough for the parameter changes to settle and for the delay to hold
    // nothing but zeros before the measured signal starts.
    for (int k = 0; k < 8; ++k)
        process (*p, warm);
    std::vector<float> in (8192);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.4f * (float) std::sin (0.013 * (double) i);
    std::vector<float> out;
    // 8192 is a whole number of 256-sample blocks, so the copy below does not run past the end of
    // the input.
    for (size_t pos = 0; pos < in.size(); pos += 256)
    {
        juce::AudioBuffer<float> b (4, 256);
        b.clear();
        for (int c = 0; c < 2; ++c)
            b.copyFrom (c, 0, in.data() + pos, 256);
        process (*p, b);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + 256);
    }
    float worst = 0.0f;
    // The first 384 output samples are still the silence from the warm-up and have no input sample
    // to be compared with.
    for (size_t i = 384; i < in.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - in[i - 384]));
    EXPECT_LT (worst, 1e-6f);
}
} // namespace

namespace
{
// After an overflow the container resets the graph; that must clear every band's state, the
// crossover, the keys and the limiter, in either engine.
TEST_F (QxProcessorTest, AResetClearsAGraphFullOfNonFiniteValues)
{
    for (const char* mode : { "Vintage", "Clean" })
    {
        SCOPED_TRACE (mode);
        auto p = makeQx();
        p->prepareToPlay (48000.0, 256);
        int preset = 0;
        // Searching by name keeps the test on this preset if the list is reordered. If the name is
        // not found, preset stays 0 and the first factory preset is used without a failure.
        for (size_t i = 0; i < QxFactoryPresets::presets.size(); ++i)
            if (QxFactoryPresets::presets[i].name == "6-band Loudness")
                preset = (int) i;
        p->applyPreset (KvPreset (QxFactoryPresets::presets[(size_t) preset], QxParams::numParams), false, 0);
        // Set after the preset, which would otherwise overwrite them. Four bands take different
        // key sources and the look-ahead and limiter are on, so that the keys, the delays and the
        // limiter hold state for the reset to clear.
        kvtest::setParamTexts (*p, { { "Dyn Mode", mode }, { "Lookahead Delay", "2 msec" }, { "Band1 SC", "Ext" },
                                     { "Band2 SC", "Ext Wide" }, { "Band3 SC", "Ext EQ" }, { "Band4 SC", "Int EQ" },
                                     { "Limiter Enable", "On" } });
        kvtest::expectResetClearsAPoisonedGraph (*p);
    }
}
} // namespace
