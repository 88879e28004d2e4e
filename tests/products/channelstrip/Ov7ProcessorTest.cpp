// The channel strip's processor in process: host parameters, latency, bus layouts, state,
// editor state, preferences, legacy preset files, the start-up preset, preset conversion and
// a reset that clears a graph full of NaN and infinities.

#include "Ov7Processor.h"
#include "FxUIParam.h"
#include "KvOv7C.h"
#include "KvProductIdentity.h"
#include "Ov7FactoryPresets.h"
#include "Ov7Fx.h"
#include "Ov7ParamTable.h"
#include "Ov7PresetConverter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The name comes from the processor's own record, and the log tests below pass it to readLog, so
// they look in the log of the product under test.
const char* const product = Ov7Processor::productInfo.productName;
// A pointer to the shared helper, called like a function. The effect exists as soon as it returns:
// the first test casts getEffect() before any prepareToPlay.
constexpr auto makeOv7 = &kvtest::startedProcessor<Ov7Processor>;
using kvtest::layoutOf;
using kvtest::noise;
using kvtest::process;

using Ov7ProcessorTest = kvtest::ProcessorTest<Ov7Processor>;
} // namespace

// Table row i must be host parameter i: the other tests index getParameters() directly with
// Ov7Params constants. The meter comes after the table, so it shifts no index, and it counts
// neither in getNumPresetParams nor in the preset itself.
TEST_F (Ov7ProcessorTest, HostParametersAreTheTableThenTheAttenMeter)
{
    auto p = makeOv7();
    ASSERT_NE (dynamic_cast<KvOv7C*> (p->getEffect()), nullptr);
    const auto& params = p->getParameters();
    // An assertion rather than an expectation, because the loop below dereferences params[i] for
    // each table row.
    ASSERT_EQ (params.size(), Ov7Params::numParams + 1);
    EXPECT_EQ (p->getNumPresetParams(), Ov7Params::numParams);

    for (int i = 0; i < Ov7Params::numParams; ++i)
    {
        char name[128];
        Ov7Params::formatName (Ov7Params::row (i), name, sizeof (name));
        EXPECT_EQ (params[i]->getName (128), juce::String (name)) << i;
    }

    auto* meter = dynamic_cast<juce::AudioParameterFloat*> (params.getLast());
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter, p->getAttenMeterParam());
    EXPECT_EQ (meter->getName (64), "Atten Meter");
    EXPECT_EQ (meter->getParameterID(), "attenMeterParam");
    // The category tells a host that reads it to treat the value as gain reduction. The range 0 to
    // 1 fits the linear fraction that attenFromGainDb returns.
    EXPECT_EQ (meter->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    EXPECT_EQ (meter->range.start, 0.0f);
    EXPECT_EQ (meter->range.end, 1.0f);
    EXPECT_EQ (meter->get(), 0.0f);
    ASSERT_EQ (p->getExtraParams().size(), 1);
    EXPECT_EQ (p->getExtraParams()[0], meter);
    EXPECT_EQ (p->getPreset().getNumParams(), Ov7Params::numParams);

    EXPECT_EQ (p->getBypassParameter(), params[Ov7Params::bypass]);
    EXPECT_EQ (p->getName(), "Ostavel 7");
}

// The look-aheads of the enabled modules add up, since the gate and the compressor run one after
// the other. A disabled module counts as zero whatever its choice says.
TEST_F (Ov7ProcessorTest, LatencyFollowsTheLookAheadChoices)
{
    struct Case
    {
        // The look values are choice indices, not times. At 48 kHz choice 1 gives 48 samples (1
        // ms), 3 gives 240 (5 ms), 4 gives 480 (10 ms) and 6 gives 2400 (50 ms); choice 0 gives
        // none.
        float gateOn, gateLook, compOn, compLook;
        int expected; // at 48 kHz with the limiter off
    };
    const std::vector<Case> cases = {
        { 0, 6, 0, 6, 0 },    // disabled modules add nothing
        { 1, 6, 0, 0, 2400 }, // 50 ms
        { 0, 6, 1, 1, 48 },   // 1 ms
        { 1, 3, 1, 4, 240 + 480 }, { 1, 0, 1, 0, 0 },
    };
    auto p = makeOv7();
    p->prepareToPlay (48000.0, 256);
    // The start-up preset already has the limiter off. Setting it here keeps the expected figures
    // true even if that preset changes.
    p->setParamValue (Ov7Params::limiterEnable, 0.0f);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "expected " << k.expected);
        // One instance serves all cases, so each case writes all four parameters; one left out
        // would carry over from the case before.
        p->setParamValue (Ov7Params::gateEnable, k.gateOn);
        p->setParamValue (Ov7Params::gateLook, k.gateLook);
        p->setParamValue (Ov7Params::compEnable, k.compOn);
        p->setParamValue (Ov7Params::compLook, k.compLook);
        p->updateLatency();
        EXPECT_EQ (p->getLatencySamples(), k.expected);
    }
}

namespace
{
/** Switches bypass on as the host would, lets the cross-fade and the delay's fade pass, then
    returns where an impulse comes out: the delay of the bypassed signal. */
int bypassedDelay (Ov7Processor& p)
{
    p.getParameters()[Ov7Params::bypass]->setValue (1.0f);
    // The four silent blocks come to 8192 samples, about 171 ms at 48 kHz, which must outlast both
    // fades and empty the delay line before the impulse goes in.
    juce::AudioBuffer<float> b (2, 2048);
    for (int k = 0; k < 4; ++k)
    {
        // Processing writes its output into the same buffer, so it has to be cleared again before
        // each pass.
        b.clear();
        process (p, b);
    }
    b.clear();
    // The impulse starts at sample 100, so with a delay of 63 it comes out at 163. A delay above
    // 1947 would push it out of the 2048-sample block and go unseen.
    b.setSample (0, 100, 1.0f);
    b.setSample (1, 100, 1.0f);
    process (p, b);
    int at = -1;
    // The comparison with 1.0 is exact on purpose: bypass must hand the sample through unaltered.
    // An impulse still scaled by a fade matches nothing, and the function then returns -1, which
    // equals no expected latency.
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) == 1.0f)
            at = i;
    // Bypass goes off again and one silent block follows, so the next step starts from the
    // processed path and not from a bypass that is still on.
    p.getParameters()[Ov7Params::bypass]->setValue (0.0f);
    juce::AudioBuffer<float> settle (2, 2048);
    settle.clear();
    process (p, settle);
    return at < 0 ? -1 : at - 100;
}
} // namespace

// The upsampled tube delays the processed signal by 63 samples. Whoever switches the tube or
// its upsampling, the bypassed signal keeps the processed signal's delay; the host is told the
// new latency at once after an editor write, and after its own automation at the next prepare.
TEST_F (Ov7ProcessorTest, TubeSwitchesKeepTheBypassAlignedFromHostAndEditor)
{
    auto p = makeOv7();
    // The block size matches the 2048-sample buffers that bypassedDelay sends.
    p->prepareToPlay (48000.0, 2048);
    p->setParamValue (Ov7Params::limiterEnable, 0.0f);
    p->updateLatency();
    ASSERT_EQ (p->getLatencySamples(), 0);

    struct Step
    {
        bool fromEditor;
        int index;
        float plain;
        int latency; // of the signal path after the step
    };
    // The steps build on each other, so their order matters. Only tube and upsampling together
    // give 63: after step 0 just the upsampling is on (0), step 1 adds the tube (63), step 2 takes
    // the upsampling away (0), and step 3 brings it back from the editor (63).
    const std::vector<Step> steps = {
        { false, Ov7Params::tubeUpsamp, 1.0f, 0 }, // upsampling alone delays nothing
        { false, Ov7Params::tubeEnable, 1.0f, 63 }, { false, Ov7Params::tubeUpsamp, 0.0f, 0 },
        { true, Ov7Params::tubeUpsamp, 1.0f, 63 },  { true, Ov7Params::tubeEnable, 0.0f, 0 },
        { true, Ov7Params::tubeEnable, 1.0f, 63 },  { false, Ov7Params::tubeEnable, 0.0f, 0 },
    };
    for (size_t k = 0; k < steps.size(); ++k)
    {
        const Step& s = steps[k];
        SCOPED_TRACE (testing::Message() << "step " << k << (s.fromEditor ? " from the editor" : " from the host"));
        // Read before the write, because a host write must leave the reported figure as it was. In
        // step 1 the effect already has 63 while the host is still told 0.
        const int reportedBefore = p->getLatencySamples();
        if (s.fromEditor)
            p->setParamValueNotifyingHost (s.index, s.plain);
        else
            p->getParameters()[s.index]->setValue (s.plain); // two-state: normalised = plain
        // No block has run since the write, so the effect's latency has to follow the parameter at
        // once.
        EXPECT_EQ (p->getEffect()->getLatency(), s.latency);
        // An editor write reports at once (streaming, with the preference's default on); the
        // host's own automation waits for the next prepare.
        EXPECT_EQ (p->getLatencySamples(), s.fromEditor ? s.latency : reportedBefore);
        // Measured before the next prepare, which shows that the bypass delay follows the switch
        // itself and does not need a re-preparation.
        EXPECT_EQ (bypassedDelay (*p), s.latency);
        // Brings the reported latency level with the effect after a host write; the next step
        // takes its reportedBefore from here.
        p->prepareToPlay (48000.0, 2048);
        EXPECT_EQ (p->getLatencySamples(), s.latency);
        EXPECT_EQ (bypassedDelay (*p), s.latency);
    }
}

// Main input and output must be the same set, mono or stereo. The side chain may be off, mono or
// stereo independently of them, so a mono strip with a stereo key is accepted, while three
// channels are refused on either bus.
TEST_F (Ov7ProcessorTest, AcceptsMatchingMonoOrStereoWithAnySmallSideChain)
{
    using S = juce::AudioChannelSet;
    struct Case
    {
        S in, sc, out;
        bool accepted;
    };
    const std::vector<Case> cases = {
        { S::mono(), S::disabled(), S::mono(), true },       { S::stereo(), S::disabled(), S::stereo(), true },
        { S::stereo(), S::stereo(), S::stereo(), true },     { S::stereo(), S::mono(), S::stereo(), true },
        { S::mono(), S::stereo(), S::mono(), true },         { S::mono(), S::disabled(), S::stereo(), false },
        { S::stereo(), S::disabled(), S::mono(), false },    { S::createLCR(), S::disabled(), S::createLCR(), false },
        { S::stereo(), S::createLCR(), S::stereo(), false }, { S::disabled(), S::disabled(), S::disabled(), false },
    };
    auto p = makeOv7();
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.in.getDescription() << " / " << k.sc.getDescription() << " / "
                                         << k.out.getDescription());
        EXPECT_EQ (p->checkBusesLayoutSupported (layoutOf (k.in, k.sc, k.out)), k.accepted);
    }

    // A layout without the side-chain bus (JUCE's check refuses it earlier for the bus count).
    juce::AudioProcessor::BusesLayout noSc;
    // Only one input bus is added, so the processor's own check has to accept a layout in which
    // there is no second bus to look at.
    noSc.inputBuses.add (S::stereo());
    noSc.outputBuses.add (S::stereo());
    EXPECT_TRUE (p->isBusesLayoutSupported (noSc));
}

TEST_F (Ov7ProcessorTest, AcceptedLayoutsAreLoggedRefusedOnesAreNot)
{
    using S = juce::AudioChannelSet;
    auto p = makeOv7();
    // The line gives the channel count and description of each bus, and ends in 1 for an accepted
    // layout.
    const juce::String line = "isBusesLayoutSupported: numIn 2 (Stereo) numSc 1 (Mono) numOut 2 (Stereo), returning 1";
    // The test compares counts before and after, so lines already in the log do not disturb it.
    const int before = kvtest::countOf (kvtest::readLog (product), line);
    EXPECT_TRUE (p->checkBusesLayoutSupported (layoutOf (S::stereo(), S::mono(), S::stereo())));
    const juce::String log = kvtest::readLog (product);
    EXPECT_EQ (kvtest::countOf (log, line), before + 1);
    EXPECT_TRUE (log.contains ("Ov7Processor " + line));

    // Counted by the function's name alone, so a refusal logged with any other channels or result
    // would still raise the number.
    const int lines = kvtest::countOf (log, "isBusesLayoutSupported");
    EXPECT_FALSE (p->checkBusesLayoutSupported (layoutOf (S::mono(), S::disabled(), S::stereo())));
    EXPECT_EQ (kvtest::countOf (kvtest::readLog (product), "isBusesLayoutSupported"), lines);
}

TEST_F (Ov7ProcessorTest, SampleRateAbove192kIsRefusedAndTheGraphKeepsRunning)
{
    // Both instances get the same first prepare; only p is then asked for 384 kHz. The second one
    // shows what undisturbed processing sounds like.
    auto p = makeOv7();
    auto reference = makeOv7();
    p->prepareToPlay (48000.0, 256);
    reference->prepareToPlay (48000.0, 256);

    p->prepareToPlay (384000.0, 256);
    EXPECT_TRUE (kvtest::readLog (product).contains ("context not supported"));
    // The refused prepare leaves the old graph in place, still at its old rate.
    EXPECT_EQ (p->getEffect()->getEffect()->getSampleRate(), 48000.0f);

    // Processing goes on exactly as in an instance that was never asked for the rate.
    for (int block = 0; block < 4; ++block)
    {
        // The buffer is copied before processing, so both instances receive identical input.
        // Comparing four blocks in a row sample by sample would also reveal internal state lost in
        // the refused prepare.
        auto a = noise (2, 256, block);
        auto b = a;
        process (*p, a);
        process (*reference, b);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << block << " " << c << " " << i;
    }
}

TEST_F (Ov7ProcessorTest, StateRoundTripKeepsEveryValueButNotTheMeter)
{
    auto a = makeOv7();
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    juce::Random r (7);
    for (int i = 0; i < Ov7Params::numParams; ++i)
        a->setParamNormalized (i, r.nextFloat());
    // Moved off zero so that a meter value carried in the state would show in the second instance,
    // which must still read 0.
    a->getAttenMeterParam()->setValueNotifyingHost (0.75f);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto b = makeOv7();
    b->setStateInformation (state.getData(), (int) state.getSize());
    // The two instances are compared with each other, not with the random numbers, because a
    // parameter may round or narrow what it is given.
    for (int i = 0; i < Ov7Params::numParams; ++i)
        EXPECT_EQ (b->getParamValue (i), a->getParamValue (i)) << i;
    EXPECT_EQ (b->getAttenMeterParam()->get(), 0.0f);
}

TEST_F (Ov7ProcessorTest, EmptyAndSingleSampleBlocksAreFine)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto p = makeOv7();
        using S = juce::AudioChannelSet;
        const S set = channels == 1 ? S::mono() : S::stereo();
        // The layout has to be set before prepareToPlay, which sets the graph up for it.
        ASSERT_TRUE (p->setBusesLayout (layoutOf (set, S::disabled(), set)));
        p->prepareToPlay (44100.0, 64);
        // Empty blocks come first, between single samples and after a full block of the prepared
        // size. With n at 0 the sample loop checks nothing; the point is that process returns and
        // the next block is still finite.
        for (int n : { 0, 1, 0, 1, 64, 0 })
        {
            auto buffer = noise (channels, n, n);
            process (*p, buffer);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        }
    }
}

TEST_F (Ov7ProcessorTest, EditorStateStartsAtItsDefaultsAndStaysOutOfPresets)
{
    auto p = makeOv7();
    EXPECT_EQ (p->getEqFitNumBands(), 4);
    EXPECT_EQ (p->getEqMatchAmount(), 0.5f);
    EXPECT_FALSE (p->getEqMatchFlag());
    EXPECT_EQ (p->getLastEqDispTab(), 2);
    EXPECT_FALSE (p->isSrcSpectStored());
    EXPECT_FALSE (p->isRefSpectStored());
    EXPECT_TRUE (p->getEqMatchSnapshot().slotAActive);
    EXPECT_EQ (p->getEqMatchSnapshot().currentBand, -1);

    // Each value differs from its default checked above, so a state load that reset the editor
    // state would be noticed.
    p->setEqFitNumBands (7);
    p->setEqMatchAmount (0.25f);
    p->setEqMatchFlag (true);
    // getSrcSpect gives access to the stored record itself, so these writes change the processor's
    // data; the check at the end reads it through getSrcSpectCopy.
    p->getSrcSpect().values = { 1.0f, 2.0f };
    p->getSrcSpect().info = "kick";
    p->setSrcSpectStored (true);

    // A state load (as on a preset or host recall) leaves the editor state alone.
    auto other = makeOv7();
    juce::MemoryBlock state;
    other->getStateInformation (state);
    p->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (p->getEqFitNumBands(), 7);
    EXPECT_EQ (p->getEqMatchAmount(), 0.25f);
    EXPECT_TRUE (p->getEqMatchFlag());
    EXPECT_TRUE (p->isSrcSpectStored());
    const KvSpectrumRecord copy = p->getSrcSpectCopy();
    EXPECT_EQ (copy.values, (std::vector<float> { 1.0f, 2.0f }));
    EXPECT_EQ (copy.info, "kick");
}

// With the large EQ, tabs 0 and 3 read back as 2, while 1 and 4 stand. Without it the stored
// number comes back as it is, even 7.
TEST_F (Ov7ProcessorTest, DispTabFallsBackToTwoOnlyForALargeEqWithAnUnknownTab)
{
    struct Case
    {
        bool largeEq;
        int stored, expected;
    };
    const std::vector<Case> cases = {
        { true, 3, 2 },  { true, 0, 2 },  { true, 4, 4 },  { true, 1, 1 },
        { false, 3, 3 }, { false, 0, 0 }, { false, 7, 7 },
    };
    auto p = makeOv7();
    EXPECT_EQ (p->getDispTab(), 2);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.largeEq << " " << k.stored);
        // The flag is set before the tab, so the cases hold whether the fall-back happens on
        // writing or on reading.
        p->setLargeEQ (k.largeEq);
        p->setDispTab (k.stored);
        EXPECT_EQ (p->getDispTab(), k.expected);
    }
}

TEST_F (Ov7ProcessorTest, PreferenceDefaults)
{
    auto p = makeOv7();
    EXPECT_TRUE (p->getSpectEnable());
    EXPECT_EQ (p->getFFTLen(), 8192);
    EXPECT_EQ (p->getFFTStepDiv(), 2);
    EXPECT_EQ (p->getLearnThreshDb(), -72);
    EXPECT_EQ (p->getTransGainRange(), 12);
    EXPECT_FALSE (p->getDrawEqBandFillsDuringEqMatch());
    // Written only after the defaults have been read, and to a value other than -72, so that
    // reading it back proves the change.
    p->setLearnThreshDb (-60);
    EXPECT_EQ (p->getLearnThreshDb(), -60);
}

TEST_F (Ov7ProcessorTest, LegacyPresetFilesListOnlyExistingFiles)
{
    auto p = makeOv7();
    kvtest::expectLegacyBanksListOnlyExistingFiles (*p, "Ostavel");
}

// The meter shows 1 - 10^(dB / 20): 0 dB gives 0, -6 dB gives 1 - 0.5012 = 0.4988, and -20 dB
// gives 1 - 0.1 = 0.9.
TEST_F (Ov7ProcessorTest, AttenMeterIsTheReductionAsALinearFraction)
{
    EXPECT_FLOAT_EQ (Ov7Processor::attenFromGainDb (0.0f), 0.0f);
    EXPECT_NEAR (Ov7Processor::attenFromGainDb (-6.0f), 0.4988f, 1e-4f);
    EXPECT_NEAR (Ov7Processor::attenFromGainDb (-20.0f), 0.9f, 1e-6f);
}

TEST_F (Ov7ProcessorTest, OutsideProToolsTheMeterThreadNeverRuns)
{
    auto p = makeOv7();
    p->prepareToPlay (48000.0, 256);
    p->prepareToPlay (96000.0, 256); // re-creation calls the effect hook again
    EXPECT_FALSE (p->isMeterThreadRunning());
    auto buffer = noise (2, 256, 3);
    process (*p, buffer);
    EXPECT_EQ (p->getAttenMeterParam()->get(), 0.0f);
    EXPECT_FALSE (p->hasEditor());
    EXPECT_EQ (p->createEditor(), nullptr);
    EXPECT_EQ (p->getPageFileName(), "Ostavel7.xml");
    EXPECT_EQ (p->getAlternateDisplayNames(), juce::StringArray ("OV7", "Ostvel7"));
}

TEST_F (Ov7ProcessorTest, CurrentPresetsConvertUnchangedOlderOnesToTheCurrentLayout)
{
    auto p = makeOv7();
    KvPreset preset = p->getPreset();
    // A value altered by hand shows that a current preset passes through with its own settings and
    // is not replaced by defaults.
    preset.params[5] = 0.125f;
    const KvPreset converted = p->convertPreset (preset);
    EXPECT_EQ (converted.params, preset.params);
    EXPECT_EQ (converted.getVersion(), 710);

    // The processor's conversion is the product's converter, the one its record names too.
    EXPECT_EQ (Ov7Processor::productInfo.presetConverter, &convertPresetByPlugName);
    KvPreset legacy ("Old", 50);
    legacy.setPlugName ("Ostavel 6 EQ");
    legacy.params[0] = 1; // band 1 on ...
    legacy.params[1] = 5; // ... as the low-pass band
    legacy.params[2] = 7000;
    const KvPreset eq = p->convertPreset (legacy);
    EXPECT_EQ (eq.getPlugName(), "Ostavel 7 EQ");
    // Asserted because the next lines index up to 69. The old band's frequency moves from index 2
    // to index 69: the band's type, not its number, decides where it lands.
    ASSERT_EQ (eq.getNumParams(), 72);
    EXPECT_EQ (eq.params[66], 2.0f);
    EXPECT_EQ (eq.params[69], 7000.0f);
}

TEST_F (Ov7ProcessorTest, AHostStateOfAnOlderStripLoadsConverted)
{
    auto p = makeOv7();
    KvPreset legacy ("Old Strip", 101); // written before the limiter switch existed
    legacy.setPlugName ("Ostavel 5");
    legacy.setVersion (520);
    legacy.params[50] = 1;   // gate on
    legacy.params[52] = -44; // gate threshold
    legacy.params[92] = 0;   // EQ last
    legacy.params[94] = 1;   // EQ on
    legacy.params[99] = -3;  // output gain
    legacy.params[100] = 1;  // processing on
    juce::MemoryBlock chunk;
    // Packs the record into the binary form that setStateInformation reads, so the old strip takes
    // the same path as a saved host session.
    juce::AudioProcessor::copyXmlToBinary (*p->presetToXml (legacy), chunk);
    p->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (p->getParamValue (Ov7Params::gateEnable), 1.0f);
    EXPECT_EQ (p->getParamValue (Ov7Params::firstGate + 2), -44.0f);
    EXPECT_EQ (p->getParamValue (2), -3.0f);
    // The meaning is turned round: the old record stores processing on as 1, which becomes bypass
    // 0.
    EXPECT_EQ (p->getParamValue (Ov7Params::bypass), 0.0f);
    // A new instance starts with the limiter off, so the 1 here can only have come with the
    // conversion.
    EXPECT_EQ (p->getParamValue (Ov7Params::limiterEnable), 1.0f); // the conversion base's
    // Module codes in processing order: gate, tube, transient, compressor, then EQ (code 2) in the
    // last slot, as the old record's value 92 asks.
    const float slots[] = { 0, 1, 3, 4, 2 };
    for (int s = 0; s < Ov7Params::numSlots; ++s)
        EXPECT_EQ (p->getParamValue (Ov7Params::firstSlot + s), slots[s]) << s;
    EXPECT_EQ (p->getParamValue (113), 0.0f); // "Tube Drive" from the base
    EXPECT_EQ (p->getParamValue (Ov7Params::limiterCeiling), -0.1f);

    // A record of an unknown kind converts to nothing and changes nothing.
    const KvPreset before = p->getPreset();
    KvPreset foreign ("Foreign", 123);
    foreign.setPlugName ("Some Other Strip");
    // copyXmlToBinary replaces the block's old contents, so the chunk can be used again.
    juce::AudioProcessor::copyXmlToBinary (*p->presetToXml (foreign), chunk);
    p->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (p->getPreset().params, before.params);
}

TEST_F (Ov7ProcessorTest, ANewInstanceStartsAtTheDefaultPresetWhichIsAlsoEveryDefault)
{
    const KvPresetData& def = Ov7FactoryPresets::mainPresets.front();
    ASSERT_EQ (def.name, "Default");
    // Compares addresses: the product record must point at this very table, not at a copy that
    // could drift from it.
    EXPECT_EQ (Ov7Processor::productInfo.factoryPresets, &Ov7FactoryPresets::mainPresets);
    EXPECT_EQ (Ov7Processor::productInfo.defaultFactoryPreset, 0);

    auto p = makeOv7();
    // Value, plain default and normalised default are compared exactly with the preset, so "reset
    // to default" and a new instance give the same sound.
    for (int i = 0; i < Ov7Params::numParams; ++i)
    {
        SCOPED_TRACE (p->getParamName (i));
        EXPECT_EQ (p->getParamValue (i), def.params[(size_t) i]) << i;
        EXPECT_EQ (p->getParamDefault (i), def.params[(size_t) i]) << i;
        EXPECT_EQ (p->getParamDefaultNormalized (i), p->getEffectParam (i)->toNormalized (def.params[(size_t) i])) << i;
    }
    // The values the instance starts with are not the graph's own.
    EXPECT_EQ (p->getParamValue (Ov7Params::limiterCeiling), -0.10000038f);
    // This literal is the next float above 200, so an exact comparison tells it from a plain 200.
    EXPECT_EQ (p->getParamValue (Ov7Params::eqBandParam (1, 3)), 200.00002f);
    EXPECT_EQ (p->getParamValue (Ov7Params::limiterEnable), 0.0f);
    // The latency reported from the start is that of the start-up state (limiter, gate and
    // compressor off), so the first prepare has no change to report.
    EXPECT_EQ (p->getLatencySamples(), 0);
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->getLatencySamples(), 0);

    // Re-creating the graph for a new rate keeps the defaults and the values.
    p->setParamValue (Ov7Params::eqBandParam (1, 3), 300.0f);
    // A new rate builds the graph again. The 300 written just before differs from the default, so
    // the checks below can tell a kept value from a kept default.
    p->prepareToPlay (96000.0, 256);
    EXPECT_EQ (p->getParamDefault (Ov7Params::eqBandParam (1, 3)), 200.00002f);
    EXPECT_EQ (p->getParamValue (Ov7Params::eqBandParam (1, 3)), 300.0f);
    EXPECT_EQ (p->getParamDefault (Ov7Params::gateLook), 1.0f);
}

TEST_F (Ov7ProcessorTest, FactoryPresetsApplyAsListsApplyThem)
{
    auto p = makeOv7();
    p->prepareToPlay (48000.0, 256);
    for (int t = 0; t < Ov7FactoryPresets::numTables; ++t)
    {
        const Ov7FactoryTable& table = Ov7FactoryPresets::tables[t];
        for (const KvPresetData& d : *table.presets)
        {
            SCOPED_TRACE (std::string (table.sectionName) + " " + d.name);
            // A section preset goes over "Default"; what it does not cover must stay.
            p->applyPreset (KvPreset (Ov7FactoryPresets::mainPresets.front(), Ov7Params::numParams), false, 0);
            // Taken after "Default" has gone in and before the section does; it is the yardstick
            // for parameters the section must not touch.
            const KvPreset before = p->getPreset();
            p->applyPreset (KvPreset (d, table.numValues), false, table.firstParam);
            for (int i = 0; i < Ov7Params::numParams; ++i)
            {
                // Position within the record: for a table that starts at parameter 78, parameter
                // 80 reads value 2. A negative k, or one from numValues on, lies outside the
                // section.
                const int k = i - table.firstParam;
                if (k < 0 || k >= table.numValues)
                {
                    EXPECT_EQ (p->getParamValue (i), before.params[(size_t) i]) << i;
                    continue;
                }
                // Padded records load 0; values land as written unless the parameter narrows them.
                const float written = (size_t) k < d.params.size() ? d.params[(size_t) k] : 0.0f;
                const FxUIParam& param = *p->getEffectParam (i);
                // A read-only parameter ignores the preset and keeps its earlier value; the others
                // take the written value limited to their range.
                const float expected = param.isReadOnly() ? before.params[(size_t) i] : param.clamp (written);
                EXPECT_EQ (p->getParamValue (i), expected) << i;
            }
            auto buffer = noise (2, 512, t);
            process (*p, buffer);
            process (*p, buffer);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        }
    }

    // The records without a ceiling load it as 0 with the limiter on.
    p->applyPreset (KvPreset (*Ov7FactoryPresets::find (Ov7FactoryPresets::mainPresets, "Kick Cleanup "), 123), false,
                    0);
    // The short record is filled up with zeros to 123 values, so the ceiling becomes 0 instead of
    // staying near the -0.1 of "Default".
    EXPECT_EQ (p->getParamValue (Ov7Params::limiterEnable), 1.0f);
    EXPECT_EQ (p->getParamValue (Ov7Params::limiterCeiling), 0.0f);
}

namespace
{
// After an overflow the container resets the graph; that must clear every module's state
// (EQ, filters, gate and compressor with their keys and look-ahead, transient shaper,
// upsampled tube, limiter), in both engines.
TEST_F (Ov7ProcessorTest, AResetClearsAGraphFullOfNonFiniteValues)
{
    // The final 0 leaves a value already in the environment alone, and setenv returns 0 in that
    // case too. It runs before the instance is made, so the variable is there from the start.
    ASSERT_EQ (setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0), 0);
    for (auto [gateMode, compMode] : { std::pair { "Clean", "Vintage" }, { "Vnt RMS", "Cln RMS" } })
    {
        SCOPED_TRACE (compMode);
        auto p = makeOv7();
        // The stereo side chain is needed because both the gate and the compressor are set to an
        // external key below.
        ASSERT_TRUE (p->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(),
                                                  juce::AudioChannelSet::stereo())));
        p->prepareToPlay (48000.0, 256);
        // A module left off could escape the check, so each one is switched on. The 2 msec
        // look-ahead gives the compressor a delay to clear, and 2x together with the tube brings
        // in the upsampling and its 63-sample delay.
        kvtest::setParamTexts (*p, { { "EQ1 Gain", "6" }, { "EQ3 Mode", "Side" }, { "EQ3 Gain", "5" },
                                     { "HPF Enable", "On" }, { "LPF Enable", "On" }, { "Gate Enable", "On" },
                                     { "Gate Mode", gateMode }, { "Gate Thresh", "-50" }, { "Gate SC Mode", "Ext EQ" },
                                     { "Comp Enable", "On" }, { "Comp Mode", compMode }, { "Comp Thresh", "-30" },
                                     { "Comp SC Mode", "Ext" }, { "Comp Look", "2 msec" }, { "Trans Enable", "On" },
                                     { "Trans Att", "6" }, { "Tube Enable", "On" }, { "Tube Drive", "40" },
                                     { "Tube Upsamp", "2x" }, { "Limiter Enable", "On" } });
        kvtest::expectResetClearsAPoisonedGraph (*p);
    }
}
} // namespace
