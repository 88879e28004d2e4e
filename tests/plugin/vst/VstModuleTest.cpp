// Every plug-in module of the build in its version-2 form, loaded through our own loader as a
// host loads it, and held against the same product's VST3 module: identity, the host's order
// of calls, parameters and their texts, the state chunk, the audio (null test), and calls a
// host should not make. The build lists the modules, so a new product is covered as it lands.

#include "KvPluginHost.h"
#include "TestSupport.h"
#include "VstHost.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Under AddressSanitizer: its tracking of the dynamic TLS of modules loaded at run time can
// take a bogus range from glibc, which crashes the leak checker's scan at exit (seen with the
// limiter's modules under CTest). Leaving that tracking out keeps the leak check working.
extern "C" __attribute__ ((visibility ("default"))) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace
{
// Products that read machine-wide data (the channel strip's tube tables) find the build's.
const bool commonDataNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

struct ModuleInfo
{
    std::string name, code, version, vstPath, vst3Path;
};

std::vector<ModuleInfo> readModuleList()
{
    std::vector<ModuleInfo> modules;
    std::ifstream file (KV_PLUGIN_LIST);
    std::string line;
    while (std::getline (file, line))
    {
        std::vector<std::string> fields;
        std::stringstream split (line);
        for (std::string field; std::getline (split, field, '\t');)
            fields.push_back (field);
        if (fields.size() == 5)
            modules.push_back ({ fields[0], fields[1], fields[2], fields[3], fields[4] });
    }
    return modules;
}

void PrintTo (const ModuleInfo& info, std::ostream* os)
{
    *os << info.name;
}

std::string testName (const testing::TestParamInfo<ModuleInfo>& info)
{
    std::string name;
    for (char c : info.param.name)
        if (std::isalnum ((unsigned char) c))
            name += c;
    return name;
}

int32_t fourCharCode (const std::string& code)
{
    return (int32_t) (((uint32_t) (uint8_t) code[0] << 24) | ((uint32_t) (uint8_t) code[1] << 16)
                      | ((uint32_t) (uint8_t) code[2] << 8) | (uint32_t) (uint8_t) code[3]);
}

/** The plug-in framework's version code of "major.minor[.patch]": one byte each. */
int32_t versionCode (const std::string& version)
{
    int parts[3] = { 0, 0, 0 };
    std::stringstream split (version);
    std::string part;
    for (int i = 0; i < 3 && std::getline (split, part, '.'); ++i)
        parts[i] = std::stoi (part);
    return (parts[0] << 16) | (parts[1] << 8) | parts[2];
}

/** The first bytes of a text as a host buffer of the format's usual size keeps them. */
std::string firstBytes (const juce::String& text, size_t bytes)
{
    const std::string s = text.toStdString();
    if (s.size() <= bytes)
        return s;
    size_t end = bytes;
    while (end > 0 && ((unsigned char) s[end] & 0xc0) == 0x80) // whole UTF-8 characters only
        --end;
    return s.substr (0, end);
}

/** Sine plus noise, different on each channel. */
juce::AudioBuffer<float> testSignal (int n, double rate, int seed)
{
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (330.0 + 220.0 * c) * i / rate)
                                   + 0.2f * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

/** The input through a version-2 effect in blocks, as kvrender feeds a VST3 module: the main
    inputs take the signal, the side-chain inputs silence; the host's transport plays from 0. */
juce::AudioBuffer<float> render (vsthost::Effect& fx, const juce::AudioBuffer<float>& input, int blockSize)
{
    const int numIn = fx.record().numInputs;
    const int numOut = fx.record().numOutputs;
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> in (juce::jmax (1, numIn), blockSize);
    juce::AudioBuffer<float> out (numOut, total);
    std::vector<float*> inPtrs ((size_t) juce::jmax (1, numIn)), outPtrs ((size_t) numOut);
    for (int pos = 0; pos < total; pos += blockSize)
    {
        const int n = juce::jmin (blockSize, total - pos);
        in.clear();
        for (int c = 0; c < juce::jmin (numIn, input.getNumChannels()); ++c)
            in.copyFrom (c, 0, input, c, pos, n);
        for (int c = 0; c < numIn; ++c)
            inPtrs[(size_t) c] = in.getWritePointer (c);
        for (int c = 0; c < numOut; ++c)
            outPtrs[(size_t) c] = out.getWritePointer (c, pos);
        fx.setTransport (true, pos);
        fx.processReplacing (inPtrs.data(), outPtrs.data(), n);
    }
    return out;
}

/** Sample-for-sample identity, NaNs and signed zeros included; the first difference is told. */
testing::AssertionResult sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return testing::AssertionFailure() << "shapes differ: " << a.getNumChannels() << "x" << a.getNumSamples() << " and "
                                           << b.getNumChannels() << "x" << b.getNumSamples();
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (kvtest::bitsOf (a.getSample (c, i)) != kvtest::bitsOf (b.getSample (c, i)))
                return testing::AssertionFailure() << "channel " << c << " sample " << i << ": " << a.getSample (c, i)
                                                   << " and " << b.getSample (c, i);
    return testing::AssertionSuccess();
}

/** Keeps a module file's code loaded for the rest of the process, as hosts commonly do. A
    host that unloads it (JUCE's does, with the last instance) would leave the leak checker to
    count the module's lasting objects (a lock kept for the process) as lost, with no names;
    pinned, it reports what instances lose while they are in use. */
void keepLoaded (const juce::File& file)
{
    if (file.isDirectory()) // a VST3 bundle
    {
        for (const auto& so : file.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so"))
            keepLoaded (so);
        return;
    }
    dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

std::vector<float> randomSettings (int numParams, int seed)
{
    juce::Random random (seed);
    std::vector<float> values ((size_t) numParams);
    for (float& v : values)
        v = random.nextFloat();
    return values;
}

class VstModuleTest : public testing::TestWithParam<ModuleInfo>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (commonDataNamed);
        // JUCE's VST3 wrapper reports latency changes from the module's own message thread,
        // which JUCE's host notes with an assertion line on its side. Assertions inside the
        // modules still reach the output.
        quiet = std::make_unique<kvtest::ScopedQuietJuceAssertions>();
        // Logging on, so the start-up line shows which format the framework was told of.
        kvtest::writePrefsForAFreshLog (GetParam().name.c_str());
        keepLoaded (juce::File (GetParam().vst3Path));
        keepLoaded (juce::File (GetParam().vstPath));
        std::string error;
        module = vsthost::Module::load (GetParam().vstPath, error);
        ASSERT_NE (module, nullptr) << error;
    }

    void TearDown() override
    {
        module.reset();
        quiet.reset();
    }

    std::unique_ptr<vsthost::Effect> createEffect()
    {
        std::string error;
        auto fx = module->createEffect (error);
        EXPECT_NE (fx, nullptr) << error;
        return fx;
    }

    /** A new effect through the host's start-up: open, rate, block size, stereo, resume. */
    std::unique_ptr<vsthost::Effect> startEffect (double rate, int blockSize)
    {
        auto fx = createEffect();
        if (fx != nullptr)
        {
            fx->open();
            fx->setSampleRate (rate);
            fx->setBlockSize (blockSize);
            fx->setSpeakerArrangement (kSpeakerArrStereo, 2, kSpeakerArrStereo, 2);
            fx->resume();
        }
        return fx;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate, int blockSize)
    {
        juce::String error;
        auto plugin = loadVst3Plugin (juce::File (GetParam().vst3Path), rate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    std::unique_ptr<kvtest::ScopedQuietJuceAssertions> quiet;
    std::unique_ptr<vsthost::Module> module;
};
} // namespace

TEST_P (VstModuleTest, EntryPointGivesTheProductsEffect)
{
    const ModuleInfo& info = GetParam();
    auto fx = createEffect();
    ASSERT_NE (fx, nullptr);
    const AEffect& record = fx->record();
    EXPECT_EQ (record.uniqueID, fourCharCode (info.code));
    EXPECT_EQ (record.version, versionCode (info.version));
    EXPECT_NE (record.flags & effFlagsCanReplacing, 0);
    EXPECT_NE (record.flags & effFlagsProgramChunks, 0);
    EXPECT_NE (record.processReplacing, nullptr);

    fx->open();
    EXPECT_EQ (fx->getText (effGetEffectName), info.name);
    EXPECT_EQ (fx->getText (effGetProductString), info.name);
    EXPECT_EQ (fx->getText (effGetVendorString), "Korvane");
    EXPECT_EQ (fx->dispatch (effGetVendorVersion), versionCode (info.version));
    EXPECT_EQ (fx->dispatch (effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ (fx->dispatch (effGetVstVersion), kVstVersion);

    // All buses enabled, as the format has no others: the channel counts of the VST3 module's.
    auto vst3 = loadVst3 (44100.0, 1024);
    ASSERT_NE (vst3, nullptr);
    EXPECT_EQ (record.numInputs, vst3->getTotalNumInputChannels());
    EXPECT_EQ (record.numOutputs, vst3->getTotalNumOutputChannels());

    // The wrapper named its format before the factory ran.
    const juce::String log = kvtest::readLog (info.name.c_str());
    const juce::String described = juce::String (info.name) + " v" + info.version;
    EXPECT_TRUE (log.contains (described + " VST 64-bit")) << log;
    EXPECT_TRUE (log.contains (described + " VST3 64-bit")) << log;
}

TEST_P (VstModuleTest, RunsThroughTheHostsOrderOfCalls)
{
    auto vst3 = loadVst3 (44100.0, 256);
    ASSERT_NE (vst3, nullptr);
    vst3->prepareToPlay (44100.0, 256);

    auto fx = createEffect();
    ASSERT_NE (fx, nullptr);
    fx->open();
    fx->setSampleRate (44100.0);
    fx->setBlockSize (256);
    EXPECT_EQ (fx->setSpeakerArrangement (kSpeakerArrStereo, 2, kSpeakerArrStereo, 2), 1);
    std::pair<int, int> in, out;
    if (fx->getSpeakerArrangement (in, out) != 0) // products with a side-chain have no single answer
    {
        EXPECT_EQ (in, std::make_pair ((int) kSpeakerArrStereo, 2));
        EXPECT_EQ (out, std::make_pair ((int) kSpeakerArrStereo, 2));
    }

    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        fx->setSampleRate (rate);
        fx->resume();
        if (rate == 44100.0) // the latency the VST3 module reports at the same rate
        {
            // JUCE's VST3 host learns a latency the module reports while preparing through its
            // message loop.
            kvtest::messagesUntil ([&] { return vst3->getLatencySamples() == fx->record().initialDelay; });
            EXPECT_EQ (fx->record().initialDelay, vst3->getLatencySamples());
        }
        const auto output = render (*fx, testSignal (256 * 8 + 100, rate, 5), 256);
        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (c, i))) << c << " " << i;
        std::vector<float> none (1);
        std::vector<float*> noInputs ((size_t) fx->record().numInputs, none.data()), noOutputs ((size_t) fx->record().numOutputs, none.data());
        fx->processReplacing (noInputs.data(), noOutputs.data(), 0);
        fx->suspend();
    }
    vst3->releaseResources();
    fx->close();
    EXPECT_FALSE (fx->isOpen());

    // The module stays usable for the next instance.
    auto next = startEffect (48000.0, 128);
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (next->getNumParams(), vst3->getParameters().size());
}

TEST_P (VstModuleTest, ParametersAndTextsAgreeWithTheVst3Module)
{
    auto vst3 = loadVst3 (48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    const auto& params = vst3->getParameters();
    auto fx = startEffect (48000.0, 512);
    ASSERT_NE (fx, nullptr);
    ASSERT_EQ (fx->getNumParams(), params.size());

    // As the instances start.
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        SCOPED_TRACE ("parameter " + std::to_string (i) + " " + p->getName (128).toStdString());
        // The format's wrapper hands out names of up to 31 characters.
        EXPECT_EQ (fx->getText (effGetParamName, i), p->getName (31).toStdString());
        EXPECT_EQ (fx->getText (effGetParamLabel, i), p->getLabel().toStdString());
        EXPECT_EQ (fx->getParameter (i), p->getValue());
        EXPECT_EQ (fx->getText (effGetParamDisplay, i), firstBytes (p->getCurrentValueAsText(), 24));
        EXPECT_EQ (fx->dispatch (effCanBeAutomated, i) != 0, p->isAutomatable());
    }

    // Every parameter across its range. Both instances are moved alike, since a text may
    // depend on other parameters (an EQ band's width reads in octaves or as Q by its type).
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        SCOPED_TRACE ("parameter " + std::to_string (i) + " " + p->getName (128).toStdString());
        // The current value first: it catches a soft take-over, so every later value applies.
        fx->setParameter (i, fx->getParameter (i));
        p->setValueNotifyingHost (fx->getParameter (i));
        const int steps = p->isDiscrete() ? juce::jlimit (2, 16, p->getNumSteps()) : 5;
        for (int k = 0; k < steps; ++k)
        {
            const float v = (float) k / (float) (steps - 1);
            const float before = fx->getParameter (i);
            fx->setParameter (i, v);
            p->setValueNotifyingHost (v);
            // A read-only parameter keeps its value, and shows it.
            const float held = fx->getParameter (i) == before ? before : v;
            const std::string shown = fx->getText (effGetParamDisplay, i);
            EXPECT_EQ (shown, firstBytes (p->getText (held, 1024), 24)) << v;
            if (! shown.empty() && fx->dispatch (effString2Parameter, i, 0, const_cast<char*> (shown.c_str())) != 0)
            {
                EXPECT_NEAR (fx->getParameter (i), p->getValueForText (shown), 1e-6f) << shown;
            }
        }
    }
}

TEST_P (VstModuleTest, ChunkRestoresIntoAnotherInstanceByteForByteAndSoundsTheSame)
{
    auto a = startEffect (48000.0, 512);
    auto b = startEffect (48000.0, 512);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    const auto settings = randomSettings (a->getNumParams(), 7);
    for (int i = 0; i < a->getNumParams(); ++i)
        a->setParameter (i, settings[(size_t) i]);

    const auto chunk = a->getChunk();
    ASSERT_FALSE (chunk.empty());
    ASSERT_NE (b->getChunk(), chunk) << "the settings left the state as it was";
    b->setChunk (chunk.data(), (VstIntPtr) chunk.size());
    EXPECT_EQ (b->getChunk(), chunk);
    for (int i = 0; i < a->getNumParams(); ++i)
    {
        const float value = a->getParameter (i);
        if (b->getParameter (i) == value)
            continue;
        // Only a parameter the chunk does not hold (a meter output) may differ.
        a->setParameter (i, value < 0.5f ? 1.0f : 0.0f);
        EXPECT_EQ (a->getChunk(), chunk) << "parameter " << i << " is in the state but did not come back";
        a->setParameter (i, value);
    }

    const auto input = testSignal (48000, 48000.0, 11);
    EXPECT_TRUE (sameAudio (render (*a, input, 512), render (*b, input, 512)));
}

TEST_P (VstModuleTest, OutputNullsAgainstTheVst3Module)
{
    struct Case
    {
        const char* what;
        int seed; // 0: the start-up settings
        double rate;
        int blockSize;
    };
    for (const Case& k : { Case { "start-up settings", 0, 48000.0, 512 }, Case { "random settings", 3, 44100.0, 64 },
                           Case { "other random settings, odd blocks", 4, 96000.0, 333 } })
    {
        SCOPED_TRACE (k.what);
        auto vst3 = loadVst3 (k.rate, k.blockSize);
        auto fx = createEffect();
        ASSERT_NE (vst3, nullptr);
        ASSERT_NE (fx, nullptr);
        const int numParams = fx->getNumParams();
        ASSERT_EQ (numParams, vst3->getParameters().size());
        fx->open();
        fx->setSampleRate (k.rate);
        fx->setBlockSize (k.blockSize);
        fx->setSpeakerArrangement (kSpeakerArrStereo, 2, kSpeakerArrStereo, 2);
        if (k.seed != 0)
        {
            const auto settings = randomSettings (numParams, k.seed);
            for (int i = 0; i < numParams; ++i)
            {
                vst3->getParameters()[i]->setValueNotifyingHost (settings[(size_t) i]);
                fx->setParameter (i, settings[(size_t) i]);
            }
        }
        fx->resume();

        const auto input = testSignal ((int) k.rate, k.rate, k.seed + 20);
        KvRenderOptions options;
        options.blockSize = k.blockSize;
        juce::AudioBuffer<float> expected;
        juce::String error;
        ASSERT_TRUE (renderThroughPlugin (*vst3, input, k.rate, options, expected, error)) << error;
        EXPECT_TRUE (sameAudio (render (*fx, input, k.blockSize), expected));
        fx->suspend();
    }
}

TEST_P (VstModuleTest, CallsAHostShouldNotMakeAreRefusedWithoutHarm)
{
    auto fx = startEffect (48000.0, 256);
    ASSERT_NE (fx, nullptr);
    const int numParams = fx->getNumParams();
    const auto settings = randomSettings (numParams, 9);
    for (int i = 0; i < numParams; ++i)
        fx->setParameter (i, settings[(size_t) i]);
    std::vector<float> values;
    for (int i = 0; i < numParams; ++i)
        values.push_back (fx->getParameter (i));
    const auto chunk = fx->getChunk();
    ASSERT_GT (chunk.size(), 8u);

    for (int opcode : { -1, 78, 1000, 99999, INT_MAX })
        EXPECT_EQ (fx->dispatch (opcode, 0, 0, nullptr), 0) << opcode;

    for (int index : { -1, numParams, numParams + 1000, INT_MAX })
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (fx->getParameter (index), 0.0f);
        fx->setParameter (index, 0.5f);
        EXPECT_EQ (fx->getText (effGetParamName, index), "");
        EXPECT_EQ (fx->getText (effGetParamLabel, index), "");
        EXPECT_EQ (fx->getText (effGetParamDisplay, index), "");
        EXPECT_EQ (fx->dispatch (effCanBeAutomated, index), 0);
        char text[] = "0.5";
        EXPECT_EQ (fx->dispatch (effString2Parameter, index, 0, text), 0);
    }
    // A stereo arrangement that claims three channels.
    EXPECT_EQ (fx->setSpeakerArrangement (kSpeakerArrStereo, 3, kSpeakerArrStereo, 2), 0);

    // The XML chunk refuses what it cannot read; the raw form (one float per parameter) loads
    // any block that reaches it, padded and limited, and the saved chunk then brings back the
    // settings exactly. A null, empty or negative block never reaches the module's reader.
    const bool rawForm = std::memcmp (chunk.data(), "VC2!", 4) != 0;
    struct BadChunk
    {
        const char* what;
        const void* data;
        VstIntPtr size;
        bool reachesTheReader;
    };
    const std::vector<uint8_t> garbage (chunk.size(), 0x5a);
    for (const BadChunk& k : { BadChunk { "null", nullptr, (VstIntPtr) chunk.size(), false },
                               BadChunk { "empty", chunk.data(), 0, false },
                               BadChunk { "negative size", chunk.data(), -1, false },
                               BadChunk { "its header", chunk.data(), 8, true },
                               BadChunk { "cut in half", chunk.data(), (VstIntPtr) chunk.size() / 2, true },
                               BadChunk { "one byte short", chunk.data(), (VstIntPtr) chunk.size() - 1, true },
                               BadChunk { "garbage", garbage.data(), (VstIntPtr) garbage.size(), true } })
    {
        // Copied, so that a reader running past the end shows under the address sanitizer.
        std::vector<uint8_t> copy;
        if (k.data != nullptr && k.size > 0)
            copy.assign (static_cast<const uint8_t*> (k.data), static_cast<const uint8_t*> (k.data) + k.size);
        fx->setChunk (k.data == nullptr ? nullptr : copy.data(), k.size);
        if (! rawForm || ! k.reachesTheReader)
        {
            EXPECT_EQ (fx->getChunk(), chunk) << k.what;
            continue;
        }
        for (int i = 0; i < numParams; ++i)
        {
            const float v = fx->getParameter (i);
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << k.what << " " << i << " " << v;
        }
        fx->setChunk (chunk.data(), (VstIntPtr) chunk.size());
        EXPECT_EQ (fx->getChunk(), chunk) << k.what;
    }

    for (int i = 0; i < numParams; ++i)
        EXPECT_EQ (fx->getParameter (i), values[(size_t) i]) << i;
    const auto output = render (*fx, testSignal (4096, 48000.0, 2), 256);
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (c, i))) << c << " " << i;
}

INSTANTIATE_TEST_SUITE_P (Modules, VstModuleTest, testing::ValuesIn (readModuleList()), testName);
