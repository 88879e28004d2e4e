// Learning an average spectrum from sound files written here with JUCE's own writers: the
// analysis length follows the file's rate, a tone shows at its frequency, the reader follows
// the extension, learning stops after the asked-for length of accepted frames, and the NaN or
// infinite samples of a damaged float file count as silence.

#include "SpectLearner.h"

#include "AFileIn.h"
#include "SpectProc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{
enum class Kind
{
    // The float kind is the one that can carry NaN and infinite samples to the reader; a 16-bit
    // file has no way to store them.
    wave16,
    waveFloat,
    aiff16
};

/** Writes channels of seconds at rate: channel 0 a sine of toneHz at amplitude 0.5 (0 Hz: silence),
    further channels quiet noise. */
void writeSoundFile (const juce::File& file, Kind kind, double rate, int channels, double seconds, double toneHz,
                     const std::function<void (juce::AudioBuffer<float>&)>& damage = {})
{
    // The assertions below return from this helper only, so after a failure the calling test goes
    // on without a usable file.
    const int n = (int) (rate * seconds);
    juce::AudioBuffer<float> buffer (channels, n);
    // A fixed seed keeps the files identical between calls. The noise stays within 0.005, a
    // hundredth of the tone's amplitude, so it can't take over the peak.
    juce::Random random (11);
    for (int i = 0; i < n; ++i)
    {
        buffer.setSample (0, i, toneHz > 0.0 ? (float) (0.5 * std::sin (2.0 * M_PI * toneHz * i / rate)) : 0.0f);
        for (int c = 1; c < channels; ++c)
            buffer.setSample (c, i, (random.nextFloat() - 0.5f) * 0.01f);
    }
    // Runs after all channels are filled and before writing, so what it changes is what ends up in
    // the file.
    if (damage)
        damage (buffer);

    std::unique_ptr<juce::AudioFormat> format;
    if (kind == Kind::aiff16)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    // FileOutputStream appends to an existing file, and tests reuse names, so old contents have to
    // go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned) channels, kind == Kind::waveFloat ? 32 : 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // createWriterFor takes over the stream only when it succeeds. Releasing after the null check
    // avoids both a leak on failure and a double delete on success.
    stream.release(); // the writer owns it now
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, n));
}

// Returns the bin with the highest average, leaving out bin 0, which holds the constant part and
// no tone. On a tie the lower bin wins. Call it after a successful learn, since the average is
// null before that.
int peakBin (SpectLearner& learner)
{
    const float* avg = learner.accum.getAverage();
    int best = 1;
    for (int k = 1; k < learner.accum.numBins; ++k)
        if (avg[k] > avg[best])
            best = k;
    return best;
}

// Each test writes its sound files into a scratch folder that is removed with them afterwards.
class SpectLearnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::scratchDir ("kv-learn");
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    std::string path (const char* name) const { return dir.getChildFile (name).getFullPathName().toStdString(); }

    juce::File dir;
};
} // namespace

TEST_F (SpectLearnerTest, ToneShowsAtItsFrequency)
{
    struct Case
    {
        const char* name;
        Kind kind;
        double rate;
        int channels;
        double toneHz;
    };
    // The cases vary rate, sample format and channel count together. With eight channels the tone
    // is still in the first alone, so it has to survive the summing with seven channels of noise.
    const std::vector<Case> cases = {
        { "tone48k.wav", Kind::wave16, 48000.0, 1, 1000.0 },
        { "tone44k.wav", Kind::waveFloat, 44100.0, 2, 3000.0 },
        { "tone96k.aiff", Kind::aiff16, 96000.0, 1, 250.0 },
        { "tone22k.wav", Kind::wave16, 22050.0, 8, 7000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::string p = path (c.name);
        writeSoundFile (juce::File (p), c.kind, c.rate, c.channels, 2.0, c.toneHz);

        SpectLearner learner (0.25f);
        const KvResult r = learner.learnFromFile (p.c_str());
        ASSERT_TRUE (r.isOk()) << r.message;
        EXPECT_EQ (learner.sampleRate, (float) c.rate);
        // The length is a quarter of a second rounded up: at 48000 Hz, 12000 samples become 16384.
        const int fftLen = SpectParams::roundUpLength ((int) (c.rate * 0.25));
        EXPECT_EQ (learner.key.fftLen, fftLen);
        EXPECT_EQ (learner.key.numChannels, 1) << "channels are summed";
        EXPECT_EQ (learner.params.stepDiv, 2);
        EXPECT_EQ (learner.params.winLen, fftLen);
        EXPECT_EQ (learner.accum.numBins, fftLen / 2 + 1);
        // Whole file: the first frame after fftLen samples, then one per hop.
        EXPECT_EQ (learner.accum.count, ((int) (c.rate * 2.0) - fftLen) / (fftLen / 2) + 1);
        // 1000 Hz at 48000 Hz lies at 1000 * 16384 / 48000 = 341.3, between two bins, so the peak
        // may be one bin off. The frame count above is (96000 - 16384) / 8192 + 1 = 10 for the
        // same file.
        EXPECT_NEAR (peakBin (learner), c.toneHz * fftLen / c.rate, 1.0);
    }
}

TEST_F (SpectLearnerTest, NonFiniteSamplesOfADamagedFileCountAsSilence)
{
    const std::string clean = path ("clean.wav");
    writeSoundFile (juce::File (clean), Kind::waveFloat, 48000.0, 2, 2.0, 1000.0);
    // The undamaged file gives the frame count and peak that each damaged copy must reproduce.
    SpectLearner reference (0.25f);
    ASSERT_TRUE (reference.learnFromFile (clean.c_str()).isOk());

    constexpr float inf = std::numeric_limits<float>::infinity();
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
    {
        SCOPED_TRACE (bad);
        const std::string p = path ("damaged.wav");
        // One sample in the tone's channel, and 5 ms in the other.
        writeSoundFile (juce::File (p), Kind::waveFloat, 48000.0, 2, 2.0, 1000.0, [bad] (juce::AudioBuffer<float>& b) {
            b.setSample (0, 30000, bad);
            for (int i = 50000; i < 50240; ++i)
                b.setSample (1, i, bad);
        });
        SpectLearner learner (0.25f);
        ASSERT_TRUE (learner.learnFromFile (p.c_str()).isOk());
        // An equal count shows that the frames holding bad samples are still accepted, not
        // skipped.
        EXPECT_EQ (learner.accum.count, reference.accum.count);
        const float* avg = learner.accum.getAverage();
        // A single NaN in a frame would spread through the transform to all its bins and stay in
        // the running average, so each bin is checked.
        for (int k = 0; k < learner.accum.numBins; ++k)
            ASSERT_TRUE (std::isfinite (avg[k])) << k;
        EXPECT_EQ (peakBin (learner), peakBin (reference));
    }
}

TEST_F (SpectLearnerTest, AnalysisLengthAtCommonRates)
{
    // A quarter second is 12000 or 11025 samples, both above 8192, so both rates share the length
    // 16384. Half a second of sound is enough for at least one frame.
    for (double rate : { 48000.0, 44100.0 })
    {
        const std::string p = path ("short.wav");
        writeSoundFile (juce::File (p), Kind::wave16, rate, 1, 0.5, 440.0);
        SpectLearner learner (0.25f);
        ASSERT_TRUE (learner.learnFromFile (p.c_str()).isOk());
        EXPECT_EQ (learner.key.fftLen, 16384) << rate;
    }
}

TEST_F (SpectLearnerTest, StopsAfterTheLearningLength)
{
    // 2 s at 48 kHz is 96000 samples: the sixth accepted frame (6 * 16384 = 98304) ends it.
    const std::string p = path ("long.wav");
    writeSoundFile (juce::File (p), Kind::wave16, 48000.0, 1, 4.0, 1000.0);
    SpectLearner limited (0.25f);
    // Each accepted frame counts with its full length although frames overlap by half. The sixth
    // therefore ends at sample 16384 + 5 * 8192 = 57344, about 1.2 s into the file.
    limited.learnSeconds = 2.0f;
    ASSERT_TRUE (limited.learnFromFile (p.c_str()).isOk());
    EXPECT_EQ (limited.accum.count, 6);

    // learnSeconds stays at its default of 0 here, which sets no limit: 175616 / 8192 gives 21
    // whole hops, plus the first frame makes 22.
    SpectLearner whole (0.25f);
    ASSERT_TRUE (whole.learnFromFile (p.c_str()).isOk());
    EXPECT_EQ (whole.accum.count, (192000 - 16384) / 8192 + 1);
}

TEST_F (SpectLearnerTest, FramesBelowTheThresholdDoNotCount)
{
    const std::string p = path ("silence.wav");
    writeSoundFile (juce::File (p), Kind::wave16, 48000.0, 1, 1.0, 0.0);
    SpectLearner learner (0.25f);
    ASSERT_TRUE (learner.learnFromFile (p.c_str()).isOk());
    EXPECT_EQ (learner.accum.count, 0);
    // With no frame accepted the average still exists and reads zero, so a count of 0 must not
    // lead to a division.
    const float* avg = learner.accum.getAverage();
    ASSERT_NE (avg, nullptr);
    for (int k = 0; k < learner.accum.numBins; ++k)
        ASSERT_EQ (avg[k], 0.0f);

    // A threshold above the tone's level rejects every frame too.
    const std::string tone = path ("tone.wav");
    writeSoundFile (juce::File (tone), Kind::wave16, 48000.0, 1, 1.0, 1000.0);
    SpectLearner gated (0.25f);
    // The threshold has to be set before learning, as frames are judged while the file is read. A
    // sine of amplitude 0.5 stays below 0 dB.
    gated.accum.setThreshDb (0.0f);
    ASSERT_TRUE (gated.learnFromFile (tone.c_str()).isOk());
    EXPECT_EQ (gated.accum.count, 0);
}

TEST_F (SpectLearnerTest, ExtensionPicksTheReader)
{
    struct Case
    {
        const char* name;
        Kind kind;
        int readerType;
    };
    // Case doesn't matter in the extension, and an unknown one such as .bin goes to the WAVE
    // reader, type 1.
    const std::vector<Case> cases = {
        { "a.WAV", Kind::wave16, 1 },  { "a.wave", Kind::wave16, 1 }, { "a.bin", Kind::wave16, 1 },
        { "a.aif", Kind::aiff16, 2 }, { "a.AIFF", Kind::aiff16, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::string p = path (c.name);
        writeSoundFile (juce::File (p), c.kind, 44100.0, 1, 0.5, 440.0);
        SpectLearner learner (0.1f);
        ASSERT_TRUE (learner.learnFromFile (p.c_str()).isOk());
        // The reader object outlives the learning so its type can be asked for, while its file is
        // already closed.
        ASSERT_NE (learner.reader, nullptr);
        EXPECT_EQ (learner.reader->fileType(), c.readerType);
        EXPECT_FALSE (learner.reader->isOpen()) << "closed after learning";
        EXPECT_GT (learner.accum.count, 0);
    }

    // An AIFF file named .wav goes to the WAVE reader, which refuses it.
    const std::string misnamed = path ("really-aiff.wav");
    // The contents are a valid AIFF file, so the failure shows that the name picks the reader and
    // no second one is tried.
    writeSoundFile (juce::File (misnamed), Kind::aiff16, 44100.0, 1, 0.5, 440.0);
    SpectLearner learner (0.1f);
    const KvResult r = learner.learnFromFile (misnamed.c_str());
    EXPECT_TRUE (r.isFailed());
    EXPECT_EQ (r.message, "can't open " + misnamed + "\n");
}

TEST_F (SpectLearnerTest, MissingFileFailsAndLeavesTheAverageEmpty)
{
    SpectLearner learner (0.25f);
    EXPECT_EQ (learner.learnSeconds, 0.0f);
    EXPECT_EQ (learner.params.winType, 2);
    EXPECT_EQ (learner.accum.threshDb, -160.0f);

    const std::string p = path ("absent.wav");
    const KvResult r = learner.learnFromFile (p.c_str());
    EXPECT_TRUE (r.isFailed());
    EXPECT_EQ (r.message, "can't open " + p + "\n");
    // The analysis length depends on the file's rate, so without an open file there are no bins
    // and the average is null, unlike the zeros after a silent file.
    EXPECT_EQ (learner.accum.numBins, 0);
    EXPECT_EQ (learner.accum.getAverage(), nullptr);

    // The message keeps at most 255 characters.
    const std::string longPath = path ((std::string (300, 'x') + ".wav").c_str());
    // The name alone is 304 characters, so the message is cut and loses its closing newline too.
    EXPECT_EQ (learner.learnFromFile (longPath.c_str()).message.size(), 255u);
}
