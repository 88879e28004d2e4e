#include "EditorTestSupport.h"
#include "EqMatchView.h"
#include "KvProcessor.h"
#include "SpectFile.h"

#include <random>

namespace
{
/** Noise spectra: each bin an exponential variate of mean power (a chi-square of two degrees
    of freedom, as the bins of white noise are), or silence. */
struct NoiseFetcher : SpectFetcher
{
    bool fetch (SpectKey key, float* const* dst) override
    {
        std::exponential_distribution<float> bin (1.0f / power);
        for (int i = 0; i < key.getNumBins(); ++i)
            dst[0][i] = silent ? 0.0f : bin (rng);
        ++calls;
        return true;
    }
    float power = 1.0f;
    bool silent = false;
    int calls = 0;
    std::mt19937 rng { 7 };
};
} // namespace

TEST (EqMatchView, LearningAveragesTheLiveInputOverTheSetTime)
{
    auto processor = edtest::makeProcessor();
    processor->setIntPref ("FFTLen", 8192);
    edtest::OpenEditor editor (*processor);
    NoiseFetcher noise;
    noise.power = 8192.0f * 0.01f; // -20 dB per bin at the display's scaling
    auto setup = editor->getEqSection().makeSetup();
    setup.preFetcher = &noise;
    EqMatchView view (editor.editor, setup);
    view.setSize (560, 240);
    editor->sendSettingChanged ("FFTLen");
    ASSERT_EQ (view.getLearnFftLen(), 8192);

    view.setLearnEnabled (true); // 2 s at 48 kHz
    std::vector<float> buffer (8192 / 2 + 1);
    float* dst[] = { buffer.data() };
    // Silence is below the threshold and is not counted.
    noise.silent = true;
    for (int i = 0; i < 5; ++i)
        view.fetchAndLearn (SpectKey (8192, 1), dst);
    EXPECT_EQ (view.getLearnFrames(), 0);
    EXPECT_TRUE (view.isLearning());
    noise.silent = false;
    int frames = 0;
    while (view.isLearning() && frames < 100)
    {
        view.fetchAndLearn (SpectKey (8192, 1), dst);
        ++frames;
    }
    EXPECT_EQ (frames, 12); // 12 x 8192 = 98304 > 96000
    EXPECT_TRUE (view.isLearnDone());
    EXPECT_TRUE (view.hasLearned());
    const float* learned = view.getLearnedSpectrum();
    double mean = 0.0;
    for (int i = 1; i < 4096; ++i)
        mean += learned[i];
    mean /= 4095.0;
    EXPECT_NEAR (mean / noise.power, 1.0, 0.02); // 12 x 4095 exponential variates
    EXPECT_GT (view.getLearnProgress(), 1.0f);
}

TEST (EqMatchView, FileSpectraSitOnTheGainAxisByTheirMeanLevel)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    EqMatchView view (editor.editor, editor->getEqSection().makeSetup());
    view.setSize (560, 240);
    editor->sendSettingChanged ("FFTLen");
    auto fileOf = [] (float binPower) {
        SpectFile f;
        std::vector<float> power (4097, binPower);
        f.setRawMagSquared (power.data(), 8192, 48000.0f);
        return f;
    };
    for (float level : { 1.0f, 0.01f })
    {
        view.plotReferenceSpectrum (fileOf (level));
        auto& ref = view.getReferenceView();
        ASSERT_TRUE (ref.hasCurve());
        // A flat spectrum of mean level m reads 10 log10 m, shifted by -10 log10 m: 0 dB.
        EXPECT_NEAR (ref.getShownDb()[ref.getWidth() / 2], 0.0f, 0.05f) << level;
    }
    // Leaving EQ-match mode clears and hides the three views.
    editor->sendSettingChanged ("EqMatchMode");
    EXPECT_FALSE (view.getReferenceView().isVisible());
    EXPECT_FALSE (view.getReferenceView().hasCurve());
}
