// kvrender and the hosting library, run against the built test product: a pass-through
// with "Bypass" (#0) and "Output Gain" (#1, -24..24 dB, linear, default 0 dB); and against the
// products' modules where their parameter texts and latency matter.

#include "KvPluginHost.h"

#include "DspTestSupport.h"
#include "NonRegularFileSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Both paths come from macros that must be defined when this file is compiled. KvRenderTest::SetUp
// checks them before each of its tests: the product has to be a bundle directory, the tool an
// ordinary file.
const juce::File testProduct { KV_TESTPRODUCT_VST3 };
const juce::File renderExe { KV_RENDER_EXE };

// Largest absolute sample error allowed, in linear units where full scale is 1.0, so about -100
// dBFS. It does not scale with the signal and leaves room for float rounding in the gain.
constexpr float tolerance = 1.0e-5f;

// Normalised value of an "Output Gain" in dB.
float gainNormalised (float db) { return (db + 24.0f) / 48.0f; }
float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

struct RunResult
{
    // Stays -1 when the tool could not be started or had to be killed. The tests expect 0 or 1, so
    // such a run cannot pass for a finished one.
    int exitCode = -1;
    juce::String output; // stdout and stderr
};

// Runs the tool to its end and returns what it printed and its exit code. A start failure or a
// kill is told in the output text, which the callers stream into their failure messages.
RunResult runRender (const juce::StringArray& args)
{
    // The executable comes first and each argument is its own element, so values with spaces, such
    // as "Output Gain=0.25", need no quoting by the tests.
    juce::StringArray command { renderExe.getFullPathName() };
    command.addArray (args);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "cannot start " + renderExe.getFullPathName() };

    RunResult result;
    // Output is drained before the wait below. With the order reversed, a child that printed more
    // than the pipe holds would block on writing while this side waited for it to exit.
    result.output = process.readAllProcessOutput();
    // The limit is in milliseconds, so two minutes.
    if (! process.waitForProcessToFinish (120000))
    {
        process.kill();
        result.output << "\n(killed: did not finish)";
        return result;
    }
    result.exitCode = (int) process.getExitCode();
    return result;
}

// White noise from a fixed seed: the same arguments give the same samples in each run. One
// generator runs on through the channels, so they differ from each other and swapped channels
// would show up in a comparison. nextFloat() is in 0..1 without the 1, which puts the samples
// between -peak and +peak.
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float peak)
{
    juce::Random random (1234);
    juce::AudioBuffer<float> noise (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (ch, i, peak * (2.0f * random.nextFloat() - 1.0f));
    return noise;
}

using kvtest::maxDeviation;

/** Every plug-in's VST3 bundle by product name, from the build's list. */
std::map<juce::String, juce::File> readModules()
{
    // Stays empty when the list cannot be opened, because the first getline then fails. No error
    // is raised here; the tests notice through a module that does not load or through their check
    // on the number of modules.
    std::map<juce::String, juce::File> modules;
    std::ifstream file (KV_PLUGIN_LIST);
    std::string line;
    while (std::getline (file, line))
    {
        std::vector<std::string> fields;
        std::stringstream split (line);
        for (std::string field; std::getline (split, field, '\t');)
            fields.push_back (field);
        // A row counts when it splits into exactly five tab-separated fields, of which the first
        // is the product name and the last the bundle path. A blank last field yields no token, so
        // a row without a path has four fields and is skipped.
        if (fields.size() == 5)
            modules[juce::String (fields[0])] = juce::File (juce::String (fields[4]));
    }
    return modules;
}

// The list is read on the first call and kept for the rest of the process. An unknown product
// gives an empty File, which callers must catch by checking the directory or the result of
// loading.
juce::File moduleOf (const char* product)
{
    static const auto modules = readModules();
    const auto found = modules.find (product);
    return found != modules.end() ? found->second : juce::File();
}

// Runs the tool as a separate process for each render. Nothing is shared in memory between a test
// and the tool, so settings travel on the command line and audio and states through files in a
// scratch directory that lasts for one test.
class KvRenderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a product that was not
        // built is reported here and not as a puzzling render error.
        ASSERT_TRUE (testProduct.isDirectory()) << testProduct.getFullPathName();
        ASSERT_TRUE (renderExe.existsAsFile()) << renderExe.getFullPathName();
        dir = kvtest::scratchDir ("kvrender-test");
        ASSERT_TRUE (dir.createDirectory().wasOk());
    }

    void TearDown() override { dir.deleteRecursively(); }

    // For command-line arguments. It creates nothing, so a test may also use it to name a file
    // that is meant to be missing.
    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    /** The test product renders input to out.wav, with these options added. */
    RunResult renderFile (const juce::File& input, const juce::StringArray& options = {}) const
    {
        juce::StringArray args { "--plugin", testProduct.getFullPathName(), "--in", input.getFullPathName(),
                                 "--out", path ("out.wav") };
        // The options go after the fixed arguments. The output name is fixed too, so tests that
        // render in a loop have to read out.wav before the next run.
        args.addArray (options);
        return runRender (args);
    }

    // Failures are reported with EXPECT because ASSERT needs a function that returns void. The
    // test goes on after a failed write, and the render that follows then fails as well.
    juce::File writeInput (const char* name, const juce::AudioBuffer<float>& buffer, double rate)
    {
        juce::String error;
        EXPECT_TRUE (writeWavFile (dir.getChildFile (name), buffer, rate, error)) << error;
        return dir.getChildFile (name);
    }

    // Reads a render back and checks its rate on the way, so the callers need no rate check of
    // their own. On a failed read the buffer is still returned, which is why several tests assert
    // its channel count before they use it.
    juce::AudioBuffer<float> readOutput (const char* name, double expectedRate)
    {
        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        juce::String error;
        EXPECT_TRUE (readWavFile (dir.getChildFile (name), buffer, rate, error)) << error;
        // An exact comparison is fine here: the tests use whole-number rates, which a double holds
        // without rounding.
        EXPECT_EQ (rate, expectedRate);
        return buffer;
    }

    juce::File dir;
};

//==============================================================================
TEST_F (KvRenderTest, FileRenderIsInputTimesOutputGain)
{
    struct Case
    {
        const char* what;
        juce::StringArray args;
        // Expected gain for the arguments. The parameter is linear in dB, so a normalised n means
        // 48 n - 24: 0.25 gives -12, 0.375 gives -6 and 0.75 gives 12.
        float gainDb;
    };
    const std::vector<Case> cases {
        { "defaults pass through", {}, 0.0f },
        { "gain by name", { "--param", "Output Gain=0.25" }, -12.0f },
        { "gain by index", { "--param", "#1=0.75" }, 12.0f },
        { "gain by text", { "--param-text", "Output Gain=-6" }, -6.0f },
        { "last setting wins", { "--param", "Output Gain=0.75", "--param", "Output Gain=0.25" }, -12.0f },
        { "odd block size", { "--block", "37", "--param", "Output Gain=0.25" }, -12.0f },
        { "one-sample blocks", { "--block", "1", "--param", "#1=0.375" }, -6.0f },
        { "bypass ignores gain", { "--param", "Bypass=1", "--param", "Output Gain=0.25" }, 0.0f },
    };

    const double rate = 44100.0;
    // The peak leaves room for the largest gain in the table: 0.25 at +12 dB reaches about 0.995,
    // still below full scale. The length is no multiple of 37, so the odd block size ends on a
    // short block: 270 blocks cover 9990 samples and 10 remain.
    const auto input = makeNoise (2, 10000, 0.25f);
    const auto inFile = writeInput ("in.wav", input, rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = renderFile (inFile, c.args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("Kv Test")) << run.output;

        const auto output = readOutput ("out.wav", rate);
        ASSERT_EQ (output.getNumChannels(), 2);
        // Compares the output with the input times the expected gain. As the samples are not
        // shifted against each other, this also fails if the render comes out late by even one
        // sample.
        EXPECT_LE (maxDeviation (output, input, dbToGain (c.gainDb)), tolerance);
    }
}

// Covers the built-in tone, for which no input file sets the rate or the channel count. The level
// adds up in dB: -3 from the tone and -12 from a gain of 0.25 make the printed peak of -15.00.
TEST_F (KvRenderTest, ToneIsStereoSineAtRequestedRateAndLevel)
{
    const auto run = runRender ({ "--plugin", testProduct.getFullPathName(), "--tone", "997,0.5,-3", "--rate", "96000",
                                  "--param", "Output Gain=0.25", "--out", path ("tone.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("peak -15.00 dBFS")) << run.output;

    const auto output = readOutput ("tone.wav", 96000.0);
    ASSERT_EQ (output.getNumChannels(), 2);
    // Half a second at 96000 Hz.
    ASSERT_EQ (output.getNumSamples(), 48000);

    // Independent of the tool's own generator: sample i of a 997 Hz sine at -3 dBFS, then -12 dB.
    const float gain = dbToGain (-3.0f - 12.0f);
    // Each sample's phase is worked out from its index in double precision, so no error builds up
    // over the 48000 samples. Both channels are held against the same sine, starting at phase
    // zero.
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (output.getSample (ch, i)
                                                 - gain * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / 96000.0)));
    EXPECT_LE (worst, tolerance);
}

TEST_F (KvRenderTest, MonoInputFeedsEveryPluginInputChannel)
{
    const auto input = makeNoise (1, 3000, 0.5f);
    const auto inFile = writeInput ("mono.wav", input, 48000.0);

    const auto run = renderFile (inFile);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto output = readOutput ("out.wav", 48000.0);
    ASSERT_EQ (output.getNumChannels(), 2);
    // The last argument maps both output channels to input channel 0, since a mono input has no
    // channel 1 to compare with.
    EXPECT_LE (maxDeviation (output, input, 1.0f, [] (int) { return 0; }), tolerance);
}

// Renders at the default gain, so the output differs from the input by no more than the sample
// format's rounding.
TEST_F (KvRenderTest, OutputSampleFormatFollowsBits)
{
    struct Case
    {
        juce::StringArray args;
        int bits;
        bool isFloat;
        // Largest rounding error accepted for the format. Float output has to match exactly. The
        // integer formats get two steps: 2^-22 where a 24-bit step is 2^-23, and 2^-14 where a
        // 16-bit step is 2^-15.
        float tolerance;
    };
    const std::vector<Case> cases {
        { {}, 32, true, 0.0f },
        { { "--bits", "32" }, 32, true, 0.0f },
        { { "--bits", "24" }, 24, false, 1.0f / 4194304.0f },
        { { "--bits", "16" }, 16, false, 1.0f / 16384.0f },
    };

    const auto input = makeNoise (2, 2000, 0.5f);
    const auto inFile = writeInput ("in.wav", input, 48000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        const auto run = renderFile (inFile, c.args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::WavAudioFormat wav;
        // Opened with JUCE directly, as readWavFile returns samples and a rate but not the stored
        // format. release() hands the stream over: the reader owns it on success, and the true
        // makes JUCE delete it if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (dir.getChildFile ("out.wav").createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
        EXPECT_EQ (reader->usesFloatingPointData, c.isFloat);
        // Closes out.wav before it is opened again below and before the next case writes to it.
        reader.reset();

        EXPECT_LE (maxDeviation (readOutput ("out.wav", 48000.0), input, 1.0f), c.tolerance);
    }
}

//==============================================================================
TEST_F (KvRenderTest, UsageErrorsAndFailuresExitWithOneAndOneErrorLine)
{
    const auto plugin = testProduct.getFullPathName();
    const auto input = writeInput ("in.wav", makeNoise (2, 100, 0.5f), 44100.0).getFullPathName();
    // Two files that exist but cannot be used: one whose content is no WAV data, and a state file
    // of zero bytes. They reach the checks that come after a file has been found.
    dir.getChildFile ("text.wav").replaceWithText ("not audio");
    dir.getChildFile ("empty.state").create();
    const auto out = path ("out.wav");

    struct Case
    {
        juce::StringArray args;
        // Part of the expected line. The loop checks the "error: " prefix on its own.
        const char* message;
    };
    // The empty command line lacks plug-in, input and output alike, and its message shows that the
    // plug-in is asked for first. Rows with --list-params need neither input nor output, so they
    // test parameter and state handling alone.
    const std::vector<Case> cases {
        { {}, "--plugin is required" },
        { { "--in", input, "--out", out }, "--plugin is required" },
        { { "--plugin", plugin, "--in", input }, "--out is required" },
        { { "--plugin", plugin, "--out", out }, "--in or --tone is required" },
        { { "--plugin", plugin, "--in", input, "--tone", "440,1", "--out", out }, "exclude each other" },
        { { "--plugin", plugin, "--tone", "440,1", "--out", out, "--frobnicate" }, "unknown option --frobnicate" },
        { { "--plugin", plugin, "--tone", "440,1", "--out" }, "--out needs a value" },
        { { "--plugin", plugin, "--tone", "440", "--out", out }, "--tone must be" },
        { { "--plugin", plugin, "--tone", "440,0", "--out", out }, "--tone must be" },
        { { "--plugin", plugin, "--tone", "440,1,loud", "--out", out }, "--tone must be" },
        { { "--plugin", plugin, "--tone", "440,1", "--out", out, "--block", "0" }, "--block must be" },
        { { "--plugin", plugin, "--tone", "440,1", "--out", out, "--block", "12.5" }, "--block must be" },
        { { "--plugin", plugin, "--tone", "440,1", "--out", out, "--bits", "12" }, "--bits must be" },
        { { "--plugin", plugin, "--tone", "440,1", "--out", out, "--rate", "fast" }, "--rate must be" },
        { { "--plugin", plugin, "--tone", "440,1", "--out", out, "--tempo", "0" }, "--tempo must be" },
        { { "--plugin", plugin, "--list-params", "--param", "Output Gain" }, "--param must be" },
        { { "--plugin", plugin, "--list-params", "--param", "=0.5" }, "--param must be" },
        { { "--plugin", plugin, "--list-params", "--param", "Output Gain=1.5" }, "within 0..1" },
        { { "--plugin", plugin, "--list-params", "--param", "Output Gain=half" }, "within 0..1" },
        // Failures after parsing.
        { { "--plugin", path ("missing.vst3"), "--tone", "440,1", "--out", out }, "plug-in not found" },
        { { "--plugin", plugin, "--in", path ("missing.wav"), "--out", out }, "cannot read" },
        { { "--plugin", plugin, "--in", path ("text.wav"), "--out", out }, "not a WAV file" },
        { { "--plugin", plugin, "--in", input, "--rate", "48000", "--out", out }, "differs from the input" },
        { { "--plugin", plugin, "--list-params", "--param", "Nope=0.5" }, "unknown parameter \"Nope\"" },
        { { "--plugin", plugin, "--list-params", "--param-text", "#99=1" }, "unknown parameter \"#99\"" },
        { { "--plugin", plugin, "--tone", "440,1", "--out", out, "--param-text", "Bypass=maybe" },
          "cannot read \"maybe\" as a value of \"Bypass\": it takes one of \"Off\", \"On\"" },
        { { "--plugin", plugin, "--tone", "440,1", "--out", out, "--param-text", "Output Gain=loud" },
          "cannot read \"loud\" as a value of \"Output Gain\": it takes a number from \"-24.0\" to \"24.0\" dB" },
        { { "--plugin", plugin, "--list-params", "--state", path ("missing.state") }, "cannot read state file" },
        { { "--plugin", plugin, "--list-params", "--state", path ("empty.state") }, "state file is empty" },
        { { "--plugin", plugin, "--tone", "440,1", "--out", path ("no/such/dir/out.wav") }, "cannot write" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runRender (c.args);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        // Trimming drops the final line break, so exactly one line is left when the tool prints
        // its error and nothing else. Usage text or a JUCE message next to it would fail the
        // count.
        const auto lines = juce::StringArray::fromLines (run.output.trim());
        ASSERT_EQ (lines.size(), 1) << run.output;
        EXPECT_TRUE (lines[0].startsWith ("error: ")) << run.output;
        EXPECT_TRUE (lines[0].contains (c.message)) << run.output;
        // A refused run must not leave an output file behind, not even an empty one. The check
        // works across the loop because no case is expected to create out.wav; if one did, the
        // cases after it would fail here too.
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }
}

TEST_F (KvRenderTest, InputsAndStatesThatArePipesOrDevicesAreRefusedAtOnce)
{
    // A named pipe would hold the render waiting for a writer; a device would read without end.
    const kvtest::NonRegularFiles others (dir.getFullPathName().toStdString());
    // In the order of others.all, since the loop pairs the two by index: two pipes, then the
    // device. A change to that list has to be matched here.
    const char* const kinds[] = { "is a named pipe, not a regular file", "is a named pipe, not a regular file",
                                  "is a device, not a regular file" };
    const auto plugin = testProduct.getFullPathName();
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (others.all[i].what);
        const juce::String p (others.all[i].path), kind (kinds[i]);
        // Filled from inside the callbacks below. Both begin with exit code -1, so the checks fail
        // if a callback does not run.
        RunResult in, state;
        others.withoutWaiting ([&] { in = runRender ({ "--plugin", plugin, "--in", p, "--out", path ("out.wav") }); });
        others.withoutWaiting ([&] { state = runRender ({ "--plugin", plugin, "--list-params", "--state", p }); });
        EXPECT_EQ (in.exitCode, 1);
        // The whole line is compared, not a part of it, so the path, the reason and the wording
        // are all fixed. The state file's line differs by the words "state file".
        EXPECT_EQ (in.output.trim(), "error: cannot read " + p + ": " + kind);
        EXPECT_EQ (state.exitCode, 1);
        EXPECT_EQ (state.output.trim(), "error: cannot read state file " + p + ": " + kind);
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }
}

TEST_F (KvRenderTest, HelpPrintsUsageAndSucceeds)
{
    // Help has to work without --plugin, which is otherwise the first thing asked for, and the
    // usage text has to be the first thing printed.
    const auto run = runRender ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.startsWith ("usage: kvrender")) << run.output;
    EXPECT_TRUE (run.output.contains ("--param-text")) << run.output;
}

//==============================================================================
// "#<index>\t<name>\t<normalised>\t<text>" lines, keyed by index.
std::vector<juce::StringArray> parseParamList (const juce::String& output)
{
    // Keeps the printed order, so a test may take rows[1] as parameter #1 once it has checked the
    // size. Lines that do not begin with '#' are dropped, which allows for the tool's other output
    // in the same text. No quote characters are given, so quotes in a name or text are ordinary
    // characters.
    std::vector<juce::StringArray> rows;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWithChar ('#'))
            rows.push_back (juce::StringArray::fromTokens (line, "\t", {}));
    return rows;
}

TEST_F (KvRenderTest, ListParamsShowsCurrentValues)
{
    // One parameter is set by name and the other by index, to show that both forms reach the right
    // row.
    const auto run = runRender ({ "--plugin", testProduct.getFullPathName(), "--list-params",
                                  "--param", "Output Gain=0.25", "--param", "#0=1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto rows = parseParamList (run.output);
    ASSERT_GE (rows.size(), 2u) << run.output;
    ASSERT_EQ (rows[0].size(), 4);
    ASSERT_EQ (rows[1].size(), 4);
    // Joins the first three fields and leaves out the display text. For the gain that text is
    // checked by its beginning alone, so the number of decimals shown may change.
    EXPECT_EQ (rows[0].joinIntoString ("|", 0, 3), "#0|Bypass|1.000000");
    EXPECT_EQ (rows[1].joinIntoString ("|", 0, 3), "#1|Output Gain|0.250000");
    EXPECT_TRUE (rows[1][3].startsWith ("-12")) << rows[1][3];

    // A fresh process without settings has to show the defaults, so the first run must have left
    // nothing behind. The gain's default of 0 dB is (0 + 24) / 48 = 0.5.
    const auto defaults = parseParamList (runRender ({ "--plugin", testProduct.getFullPathName(), "--list-params" }).output);
    ASSERT_GE (defaults.size(), 2u);
    EXPECT_EQ (defaults[0][2], "0.000000");
    EXPECT_EQ (defaults[1][2], "0.500000");
}

TEST_F (KvRenderTest, SavedStateRestoresParametersInALaterRun)
{
    // Saved without rendering (the change must reach the plug-in without any audio) and
    // after a render.
    const std::vector<juce::StringArray> saves {
        { "--list-params" },
        { "--tone", "440,0.1", "--out", path ("first.wav") },
    };
    const float gainDb = -12.0f;

    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.joinIntoString (" "));
        // These arguments set the gain and name the state file; the case adds either the listing
        // or a short render. -12 dB is passed as (-12 + 24) / 48 = 0.25.
        juce::StringArray args { "--plugin", testProduct.getFullPathName(), "--param",
                                 "Output Gain=" + juce::String (gainNormalised (gainDb)), "--save-state",
                                 path ("gain.state") };
        args.addArray (save);
        const auto first = runRender (args);
        ASSERT_EQ (first.exitCode, 0) << first.output;
        ASSERT_GT (dir.getChildFile ("gain.state").getSize(), 0);

        const auto input = makeNoise (2, 4000, 0.25f);
        const auto inFile = writeInput ("in.wav", input, 48000.0);
        // No --param is given here, so the -12 dB can come from the state file alone. Listing and
        // rendering in one run checks both the value reported and the gain really applied to the
        // audio.
        const auto second = runRender ({ "--plugin", testProduct.getFullPathName(), "--state", path ("gain.state"),
                                         "--list-params", "--in", inFile.getFullPathName(), "--out", path ("out.wav") });
        ASSERT_EQ (second.exitCode, 0) << second.output;
        const auto rows = parseParamList (second.output);
        ASSERT_GE (rows.size(), 2u) << second.output;
        EXPECT_EQ (rows[1][2], "0.250000");
        EXPECT_LE (maxDeviation (readOutput ("out.wav", 48000.0), input, dbToGain (gainDb)), tolerance);

        // Removed so that the size check of the next case cannot be met by the file this one
        // saved.
        dir.getChildFile ("gain.state").deleteFile();
    }
}

//==============================================================================
// The library in process: the plug-in loaded once per test.
class KvPluginHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = loadVst3Plugin (testProduct, rate, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    // Destroys the instance at the end of the test body's run, before the fixture itself goes.
    // Parameter pointers taken from it are not to be used after this.
    void TearDown() override { plugin.reset(); }

    // A refused render marks the test as failed but still returns the buffer, whatever it holds.
    // Tests that index its samples should check the length first.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const KvRenderOptions& options)
    {
        juce::AudioBuffer<float> output;
        juce::String error;
        EXPECT_TRUE (renderThroughPlugin (*plugin, input, rate, options, output, error)) << error;
        return output;
    }

    // Used both for loading and for rendering, so the two agree.
    const double rate = 48000.0;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (KvPluginHostTest, LoadFailuresReportWhy)
{
    juce::String error;
    EXPECT_EQ (loadVst3Plugin (testProduct.getSiblingFile ("missing.vst3"), rate, 512, error), nullptr);
    EXPECT_TRUE (error.contains ("not found")) << error;

    // Cleared so that the last check cannot pass on the message of the first failure.
    error.clear();
    kvtest::ScopedQuietJuceAssertions quiet; // JUCE's hosting asserts on a bundle without a module
    // An empty directory with the right extension: it is found, but holds no module. The name is
    // one not yet in use, so neither the creation nor the deletion below touches an existing
    // directory. The checks in between use EXPECT, so a failure still gets to the deletion.
    const auto notAPlugin = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("kv", ".vst3");
    ASSERT_TRUE (notAPlugin.createDirectory().wasOk());
    EXPECT_EQ (loadVst3Plugin (notAPlugin, rate, 512, error), nullptr);
    EXPECT_FALSE (error.isEmpty());
    notAPlugin.deleteRecursively();
}

TEST_F (KvPluginHostTest, FindParameterIndexByNameOrNumber)
{
    const int count = plugin->getParameters().size();
    struct Case
    {
        juce::String key;
        int expected;
    };
    // Names match in any case but must be complete, so "Output" finds nothing. After '#' the whole
    // rest has to be a valid index: the count is already one too many, and "#1x" is not read as 1.
    // 99999999999 is beyond a 32-bit int and must not wrap round to some valid index.
    const std::vector<Case> cases {
        { "Bypass", 0 },
        { "Output Gain", 1 },
        { "output GAIN", 1 },
        { "#0", 0 },
        { "#1", 1 },
        { "#" + juce::String (count), -1 },
        { "#-1", -1 },
        { "#", -1 },
        { "#1x", -1 },
        { "#99999999999", -1 },
        { "Output", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (findParameterIndex (*plugin, c.key), c.expected) << c.key;
}

TEST_F (KvPluginHostTest, SetParameterByValueAndText)
{
    juce::String error;
    // Owned by the plug-in and valid as long as it is loaded. Reading the value through it shows
    // what the setters did to the instance itself.
    auto* gain = plugin->getParameters()[1];

    ASSERT_TRUE (setParameterNormalised (*plugin, "#1", 0.25f, error)) << error;
    EXPECT_FLOAT_EQ (gain->getValue(), 0.25f);

    ASSERT_TRUE (setParameterText (*plugin, "Output Gain", "6", error)) << error;
    // The text is in dB, not normalised: "6" gives (6 + 24) / 48 = 0.625.
    EXPECT_FLOAT_EQ (gain->getValue(), gainNormalised (6.0f));

    EXPECT_FALSE (setParameterNormalised (*plugin, "Output Gain", 1.5f, error));
    // NaN needs its own check, as it compares false with any number: a test for "below 0 or above
    // 1" would let it through.
    EXPECT_FALSE (setParameterNormalised (*plugin, "Output Gain", std::nanf (""), error));
    // Still the value set by text, so neither refused call changed the parameter.
    EXPECT_FLOAT_EQ (gain->getValue(), gainNormalised (6.0f));
    EXPECT_FALSE (setParameterText (*plugin, "Nope", "0", error));
    EXPECT_TRUE (error.contains ("Nope")) << error;
}

TEST_F (KvPluginHostTest, AutomationTakesEffectAtItsSample)
{
    const auto input = makeNoise (2, 6000, 0.25f);

    KvRenderOptions options;
    // Uneven sizes put the changes inside blocks. The first three blocks end at samples 512, 519
    // and 1519, so the change at 1000 lies 481 samples into the third. A render that applied
    // changes only at block starts would be wrong from there.
    options.blockSizes = { 512, 7, 1000 };
    // An entry holds the sample, the parameter index and the normalised value. Two entries share
    // sample 1000, so a render has to apply both and not just one per position; the second sets
    // Bypass to the value it already has.
    options.automation = {
        { 3001, 1, gainNormalised (6.0f) }, // given out of order on purpose
        { 1000, 1, gainNormalised (-12.0f) },
        { 1000, 0, 0.0f },
        { 99999, 1, 0.0f }, // past the end: never applied
    };
    const auto output = render (input, options);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

    // The end is exclusive. The three segments cover the 6000 samples without a gap, so samples
    // 1000 and 3001 are held against the new gain and the ones just before against the old: a
    // change that is one sample early or late shows up.
    struct Segment
    {
        int start, end;
        float gainDb;
    };
    for (const auto& s : { Segment { 0, 1000, 0.0f }, Segment { 1000, 3001, -12.0f }, Segment { 3001, 6000, 6.0f } })
    {
        SCOPED_TRACE (s.start);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = s.start; i < s.end; ++i)
                worst = juce::jmax (worst, std::abs (output.getSample (ch, i) - dbToGain (s.gainDb) * input.getSample (ch, i)));
        EXPECT_LE (worst, tolerance);
    }
}

TEST_F (KvPluginHostTest, InvalidRenderRequestsAreRefused)
{
    const auto input = makeNoise (2, 100, 0.25f);
    struct Case
    {
        const char* what;
        KvRenderOptions options;
    };
    // Each request starts from the default options and gets one bad field, so that field is what
    // the refusal is about.
    std::vector<Case> cases (4);
    cases[0] = { "zero block size", {} };
    cases[0].options.blockSize = 0;
    cases[1] = { "negative size in list", {} };
    cases[1].options.blockSizes = { 64, -1 };
    cases[2] = { "unknown parameter", {} };
    // The parameter count is the first index past the end. The position, 10, is within the 100
    // samples, so the entry cannot be passed over as one beyond the end.
    cases[2].options.automation = { { 10, plugin->getParameters().size(), 0.5f } };
    cases[3] = { "value out of range", {} };
    cases[3].options.automation = { { 10, 1, 2.0f } };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> output;
        juce::String error;
        EXPECT_FALSE (renderThroughPlugin (*plugin, input, rate, c.options, output, error)) << c.what;
        EXPECT_FALSE (error.isEmpty()) << c.what;
    }
}

TEST_F (KvPluginHostTest, StateFilesRoundTrip)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("kv", ".state");
    juce::String error;
    ASSERT_TRUE (setParameterNormalised (*plugin, "Output Gain", 0.25f, error)) << error;
    ASSERT_TRUE (saveStateFile (*plugin, file, error)) << error;

    // Moves the gain away from the saved value. Without this the check below would pass even if
    // loading did nothing.
    ASSERT_TRUE (setParameterNormalised (*plugin, "Output Gain", 0.9f, error)) << error;
    ASSERT_TRUE (loadStateFile (*plugin, file, error)) << error;
    EXPECT_FLOAT_EQ (plugin->getParameters()[1]->getValue(), 0.25f);

    const auto input = makeNoise (2, 1000, 0.25f);
    // The parameter's value alone does not prove that the processing follows it, so the restored
    // gain is measured in audio too: 0.25 is -12 dB.
    EXPECT_LE (maxDeviation (render (input, {}), input, dbToGain (-12.0f)), tolerance);
    file.deleteFile();
}
TEST_F (KvPluginHostTest, NonRealtimeReachesTheModuleOnlyWhenAsked)
{
    // JUCE's hosting hands the module its process mode from the instance's flag in
    // prepareToPlay and with every block; the flag must be set while the render runs.
    for (bool offline : { true, false })
    {
        SCOPED_TRACE (offline);
        KvRenderOptions options;
        options.nonRealtime = offline;
        int blocks = 0, blocksInMode = 0;
        // The source is called while the render runs, which makes it the place to look at the
        // flag. It supplies silence: the first three calls fill the block, later ones return 0 for
        // the end of the input. Calls are counted before that decision, so the one that returns 0
        // is checked as well.
        const KvBlockSource source = [&] (juce::AudioBuffer<float>& block, int maxSamples)
        {
            ++blocks;
            blocksInMode += plugin->isNonRealtime() == offline ? 1 : 0;
            block.clear();
            return blocks <= 3 ? maxSamples : 0;
        };
        // Drops the output and returns true to let the render go on; this test is about the mode,
        // not the samples.
        const KvBlockSink sink = [] (const juce::AudioBuffer<float>&, int) { return true; };
        juce::String error;
        ASSERT_TRUE (renderStreamThroughPlugin (*plugin, rate, options, source, sink, error)) << error;
        // Holds if the flag had the requested state at each call, so it fails for a flag that is
        // set late or cleared early.
        EXPECT_EQ (blocksInMode, blocks);
    }
}

//==============================================================================
// Parameter texts against the products' own displays.
struct TextCase
{
    const char* product;
    const char* param;
    const char* typed;
    const char* shown; // the parameter's text afterwards; nullptr: refused
};

TEST (KvParameterTextTest, ATextIsSetOnlyWhenTheParameterReadsItAsWhatItSays)
{
    kvtest::ScopedQuietJuceAssertions quiet;
    // Each row starts from the same parameter value, reset in the loop, so the order of rows does
    // not matter and new ones can go anywhere.
    const std::vector<TextCase> cases {
        // Choices: a step text in any case, else refused (the module itself reads any other
        // text as its first choice).
        { "Halvesk 7", "Env Sync", "1/8 note", "1/8 note" },
        { "Halvesk 7", "Env Sync", "1/8 NOTE ", "1/8 note" },
        { "Halvesk 7", "Env Sync", "1/8", nullptr },
        { "Halvesk 7", "Env Sync", "4", nullptr },
        { "Halvesk 7", "Bypass", "on", "On" },
        { "Halvesk 7", "Bypass", "1", nullptr },
        { "Quorvex 7", "Crossover Slope", "18", nullptr },
        { "Quorvex 7", "Crossover Slope", "18 dB/oct", "18 dB/oct" },
        { "Quorvex 7", "Lookahead Delay", "5 msec", "5 msec" },
        { "Lumeric 7", "Upsample Factor", "4", "4" },
        { "Lumeric 7", "Upsample Factor", "3", nullptr }, // read as 4x, which was not asked for
        { "Selvane 7", "Sync", "1", "1.000" },            // a number for a numeric step text
        { "Selvane 7", "Sync", "0.6", nullptr },
        // Continuous: a number, with or without the parameter's unit, or the display's own text.
        { "Halvesk 7", "Late Decay", "3.5", "3.5" },
        { "Halvesk 7", "Late Decay", "3.5 sec", "3.5" },
        { "Halvesk 7", "Late Decay", "3.5s", "3.5" },
        { "Halvesk 7", "Late Decay", "3.5 seconds", "3.5" },
        { "Halvesk 7", "Late Decay", "100", "60.0" }, // limited to the range, as hosts do
        { "Halvesk 7", "Late Decay", "abc", nullptr },
        { "Halvesk 7", "Late Decay", "", nullptr },
        { "Halvesk 7", "Late Decay", "3,5", nullptr },
        { "Halvesk 7", "Late Decay", "500 ms", nullptr }, // read as 500 s
        { "Halvesk 7", "Late Decay", "1e1", "10.0" },
        { "Halvesk 7", "Late Decay", "long 3.5", nullptr },
        { "Halvesk 7", "ReflSize", "x1.50", "1.50" },
        { "Halvesk 7", "ReflSize", "1.5x", "1.50" },
        { "Halvesk 7", "Width", "stereo", "stereo" },
        { "Halvesk 7", "Width", "MAX", "max" },
        { "Halvesk 7", "Width", "50", "50" },
        { "Halvesk 7", "Width", "wide", nullptr },
        { "Halvesk 7", "Wet Mix", "40 %", "40" },
        { "Halvesk 7", "Duck Ratio", "4:1", "4.0:1" },
        { "Halvesk 7", "Duck Ratio", "4", "4.0:1" },
        { "Halvesk 7", "EDamp HiFreq", "2k", "2000" },   // units the display scales by
        { "Halvesk 7", "EDamp HiFreq", "2 kHz", "2000" },
        { "Halvesk 7", "EDamp HiFreq", "2000 Hz", "2000" },
        { "Halvesk 7", "EDamp HiFreq", "2 GHz", nullptr },
        { "Halvesk 7", "Mod Rate", "2 kHz", nullptr },   // a display that reads no "k": 2 Hz
        { "Halvesk 7", "Dry Delay", "0.2 s", "200" },
        { "Halvesk 7", "Dry Delay", "200 msec", "200" },
        { "Halvesk 7", "Dry Delay", "200 Hz", nullptr },
        { "Halvesk 7", "Dry Delay", "+5", nullptr }, // read as 0 ms
        { "Halvesk 7", "Output Gain", "+6", "6.0" },
        { "Halvesk 7", "Env Thresh", "-12dB", "-12.0" },
        { "Lumeric 7", "Loud Target", "", "" },          // no target: the display's own empty text
        { "Lumeric 7", "Loud Target", "-14", "-14.0" },
        { "Ostavel 7", "Gate Ratio", "1:4", "1:4.0" },
    };

    // One instance per product, loaded when its first row comes up and kept until the test ends.
    // Loading for each row would repeat the same work dozens of times.
    std::map<juce::String, std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.product << " " << c.param << "=\"" << c.typed << "\"");
        // A reference to the map's slot, which is a null pointer the first time a product is seen.
        // The load below stores into the map through it.
        auto& plugin = plugins[c.product];
        if (plugin == nullptr)
        {
            juce::String error;
            plugin = loadVst3Plugin (moduleOf (c.product), 48000.0, 512, error);
            ASSERT_NE (plugin, nullptr) << error;
        }
        const int index = findParameterIndex (*plugin, c.param);
        ASSERT_GE (index, 0);
        auto* param = plugin->getParameters()[index];
        // A known start for each row, since the instance still has what earlier rows set. It also
        // makes a refusal testable: a refused text has to leave exactly this value, and 0.5 is
        // exact in a float.
        param->setValueNotifyingHost (0.5f);

        juce::String error;
        const bool ok = setParameterText (*plugin, c.param, c.typed, error);
        EXPECT_EQ (ok, c.shown != nullptr) << error;
        if (c.shown != nullptr)
            EXPECT_EQ (param->getText (param->getValue(), 1024), c.shown);
        else
        {
            EXPECT_EQ (param->getValue(), 0.5f) << "left as it was";
            // A refusal has to tell the user what would be accepted, either the list of choices or
            // the range of numbers.
            EXPECT_TRUE (error.contains ("it takes ")) << error;
        }
    }
}

TEST (KvParameterTextTest, EveryTextAModuleShowsIsReadBack)
{
    // No false refusals: each parameter's own texts (every step, or values across the range),
    // bare and, when numbers, followed by the parameter's unit, set the parameter to that text.
    kvtest::ScopedQuietJuceAssertions quiet;
    const auto modules = readModules();
    // Without this an unreadable or short list would give the loop little or nothing to do, and
    // the test would pass without having tested much.
    ASSERT_GE (modules.size(), 5u);
    for (const auto& [product, bundle] : modules)
    {
        SCOPED_TRACE (product);
        juce::String error;
        auto plugin = loadVst3Plugin (bundle, 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        const auto& params = plugin->getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            if (! p->isAutomatable())
                continue;
            SCOPED_TRACE (p->getName (1024));
            // For a continuous parameter, or one with more than 32 steps: both ends, the middle
            // and two values in between that are unlikely to be round numbers on the display.
            std::vector<float> values { 0.0f, 0.37f, 0.5f, 0.81f, 1.0f };
            if (p->isDiscrete() && p->getNumSteps() <= 32)
            {
                values.clear();
                // Spreads the steps evenly over 0..1 with both ends included: four steps give 0,
                // 1/3, 2/3 and 1.
                for (int k = 0; k < p->getNumSteps(); ++k)
                    values.push_back ((float) k / (float) (p->getNumSteps() - 1));
            }
            for (float v : values)
            {
                // Asks for the text of a value without setting it, so the parameter changes
                // through setParameterText alone.
                const auto text = p->getText (v, 1024);
                juce::StringArray typed { text };
                // The unit is added when the text has a digit in it. A word such as "max" is not a
                // number and is typed back as it is.
                if (p->getLabel().isNotEmpty() && text.containsAnyOf ("0123456789"))
                    typed.add (text + " " + p->getLabel());
                for (const auto& t : typed)
                {
                    // Addressed by index, so the test does not depend on names being unique within
                    // a product.
                    ASSERT_TRUE (setParameterText (*plugin, "#" + juce::String (i), t, error)) << t << ": " << error;
                    // Compares texts, not values. A display rounds, so the typed text cannot bring
                    // back the exact value, but it has to lead to one that is shown the same way.
                    EXPECT_EQ (p->getText (p->getValue(), 1024), text) << t;
                }
            }
        }
    }
}

//==============================================================================
TEST_F (KvRenderTest, PrintedLatencyIsTheMeasuredDelayOfTheRender)
{
    // An impulse quiet enough not to be limited comes out delayed by the latency, through the
    // resamplers' filters when oversampled (up to half a sample off the rounded latency).
    const auto lumeric = moduleOf ("Lumeric 7");
    // The path goes to the tool as an argument, so an unknown product is caught here and not as a
    // failed run.
    ASSERT_TRUE (lumeric.isDirectory()) << lumeric.getFullPathName();
    struct Case
    {
        double rate;
        // Display texts, not numbers: both settings are passed with --param-text and have to be
        // texts that the product's parameters accept.
        const char* factor;
        const char* truePeak;
    };
    const std::vector<Case> cases {
        { 48000.0, "Off", "Off" }, { 48000.0, "4", "Off" }, { 44100.0, "4", "On" },
        { 96000.0, "8", "Off" },   { 96000.0, "2", "On" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, factor " << c.factor << ", true peak " << c.truePeak);
        // The impulse sits at sample 2000 of 8192. That leaves room before it for filter ringing
        // and over 6000 samples after it for the delay and the tail.
        juce::AudioBuffer<float> impulse (2, 8192);
        impulse.clear();
        impulse.setSample (0, 2000, 0.1f);
        impulse.setSample (1, 2000, 0.1f);
        const auto inFile = writeInput ("impulse.wav", impulse, c.rate);
        const auto run = runRender ({ "--plugin", lumeric.getFullPathName(), "--in", inFile.getFullPathName(), "--out",
                                      path ("out.wav"), "--param-text", juce::String ("Upsample Factor=") + c.factor,
                                      "--param-text", juce::String ("TruePeak Enable=") + c.truePeak });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The number between "latency: " and " samples". If the tool does not print the line, the
        // result is empty; containsOnly accepts an empty string, hence the separate check for
        // that.
        const auto printed = run.output.fromFirstOccurrenceOf ("latency: ", false, false).upToFirstOccurrenceOf (" samples", false, false);
        ASSERT_TRUE (printed.containsOnly ("0123456789") && printed.isNotEmpty()) << run.output;

        const auto output = readOutput ("out.wav", c.rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            // The delay is taken from the centre of the output's energy, sum of i times e over sum
            // of e, and not from the highest sample, because a filter may spread the impulse over
            // several samples. Equal energy at 2010 and 2011 gives 2010.5, so a delay of 10.5.
            double moment = 0.0, energy = 0.0;
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                // Squared, so that the negative parts of the ringing add to the weight and do not
                // cancel the positive ones.
                const double e = (double) output.getSample (ch, i) * output.getSample (ch, i);
                moment += e * i;
                energy += e;
            }
            // A silent channel would make the division below 0 / 0.
            ASSERT_GT (energy, 0.0);
            // Half a sample for the rounding of the printed latency, plus 0.05 for what the
            // measurement itself is off. A true delay of 10.5 passes whether it is printed as 10
            // or 11, while an error of a whole sample fails when the true delay is a whole number.
            EXPECT_NEAR (moment / energy - 2000.0, printed.getIntValue(), 0.55) << "channel " << ch;
        }
    }
}

} // namespace
