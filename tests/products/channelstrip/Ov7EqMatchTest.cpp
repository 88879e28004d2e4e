// EQ matching on the channel strip's panel in process: the fit requests the panel sends for the
// stored spectra (sampled six points per octave up to half the rate, with their diagnostic
// files), the fitted bands written by band count, amount and bypass, a band count or an amount
// changed with a result shown, a spectrum cleared, replaced or refused with a fit on its way, a
// result that arrives after the mode was left, and the end of a live learn that found nothing
// to learn.
//
// Every test of this program runs in its own process with its temporary home as the working
// directory: EQ matching's diagnostic files land there.

#include "EqFit.h"
#include "Ov7EditorTestSupport.h"
#include "Ov7EqReference.h"
#include "SpectFile.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace ov7test;

namespace
{
int bandParam (int band, int k)
{
    return Ov7Params::eqBandParam (band, k);
}

void click (Ov7EditComp& panel, int i)
{
    auto* b = panel.buttons[i];
    if (b->getClickingTogglesState())
        b->setToggleState (! b->getToggleState(), juce::dontSendNotification);
    panel.buttonClicked (b);
}

KvSpectrumRecord fixture (const char* name)
{
    SpectFile file;
    const auto result = file.read ((std::string (KV_TEST_SPECTRA_DIR) + "/" + name).c_str());
    EXPECT_TRUE (result.isOk()) << name << ": " << result.getMessage();
    KvSpectrumRecord record;
    record.format = file.format;
    record.sampRate = file.sampRate;
    record.values = file.data;
    record.fftLen = file.fftLen;
    record.count = 1;
    record.info = file.info;
    return record;
}

void storeSpectra (Ov7Processor& p, const char* source, const char* reference)
{
    p.getSrcSpect() = fixture (source);
    p.setSrcSpectStored (true);
    p.getRefSpect() = fixture (reference);
    p.setRefSpectStored (true);
}

/** The numbers of a diagnostic file in the working directory, one per line. */
std::vector<double> readValues (const char* name)
{
    std::vector<double> values;
    std::ifstream in (name);
    for (double v; in >> v;)
        values.push_back (v);
    return values;
}

/** Ticks the panel until the worker's fit has been applied (the fit takes milliseconds). */
bool waitForFit (Ov7EditComp& panel)
{
    return kvtest::eventually (
        [&]
        {
            panel.tick();
            return panel.isFitResultReady();
        },
        std::chrono::milliseconds (5));
}

/** Band lists of known values: list k holds k + 1 bands, every one different. */
EqFitSet knownFit()
{
    EqFitSet set (10);
    for (int k = 0; k < 10; ++k)
    {
        EqFitBandList list;
        for (int i = 0; i <= k; ++i)
        {
            EqFitBand band;
            band.rate = 48000.0f;
            band.freq = 60.0f * (float) (i + 1) * (float) (k + 1);
            band.width = 0.3f + 0.1f * (float) i;
            band.gainDb = (i % 2 == 0 ? 1.0f : -1.0f) * (1.5f + (float) i + 0.25f * (float) k);
            list.push_back (band);
        }
        set.setList (k, list);
    }
    return set;
}

/** The panel's bands against list count - 1 of the set, gains scaled, the rest off. */
void expectBands (Ov7Processor& p, const EqFitSet& set, int count, float factor, float enable)
{
    const auto list = set.getList (count - 1);
    ASSERT_EQ ((int) list.size(), count);
    for (int b = 0; b < Ov7Params::numEqBands; ++b)
    {
        SCOPED_TRACE (testing::Message() << "band " << b);
        if (b >= count)
        {
            EXPECT_EQ (p.getParamValue (bandParam (b, 0)), 0.0f);
            continue;
        }
        const auto& band = list[(size_t) b];
        EXPECT_EQ (p.getParamValue (bandParam (b, 0)), enable);
        EXPECT_EQ (p.getParamValue (bandParam (b, 1)), 0.0f);
        EXPECT_EQ (p.getParamValue (bandParam (b, 2)), 0.0f);
        EXPECT_NEAR (p.getParamValue (bandParam (b, 3)), band.freq, band.freq * 1e-3f);
        EXPECT_NEAR (p.getParamValue (bandParam (b, 4)), band.width, 1e-3f);
        EXPECT_NEAR (p.getParamValue (bandParam (b, 5)), factor * band.gainDb, 1e-2f);
    }
}

/** EQ matching writes its diagnostic files into the working directory: the test's temporary
    home, never the source or build tree. */
struct HomeAsWorkingDirectory : testing::Environment
{
    void SetUp() override { ASSERT_EQ (chdir (std::getenv ("HOME")), 0); }
};
const testing::Environment* const workInHome = testing::AddGlobalTestEnvironment (new HomeAsWorkingDirectory);
} // namespace

//==============================================================================
TEST (Ov7EqMatch, FitRequestsSampleSixPointsPerOctaveUpToHalfTheRate)
{
    const struct
    {
        double rate;
        int points;
        double fMax;
    } cases[] = { { 44100.0, 60, 20000.0 }, { 48000.0, 60, 20000.0 }, { 32000.0, 58, 16000.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto p = std::make_unique<Ov7Processor>();
        p->setEditorFactory (&Ov7Editor::createFor);
        p->init();
        p->prepareToPlay (c.rate, 256);
        storeSpectra (*p, "pink", "tilt-up-2dB");
        OpenEditor editor (*p);
        auto& panel = editor.panel();
        const size_t wBefore = readValues ("w.txt").size();
        const size_t targetBefore = readValues ("targetDb.txt").size();

        click (panel, 14);
        const auto w = readValues ("w.txt");
        const auto target = readValues ("targetDb.txt");
        ASSERT_EQ (w.size() - wBefore, (size_t) c.points);
        ASSERT_EQ (target.size() - targetBefore, (size_t) c.points);
        const double twoPi = 2.0 * juce::MathConstants<double>::pi;
        EXPECT_NEAR (w[wBefore], twoPi * 20.0 / c.rate, 1e-6);
        EXPECT_NEAR (w.back(), twoPi * 20.0 * std::pow (c.fMax / 20.0, (c.points - 1.0) / c.points) / c.rate, 1e-5);
        for (size_t i = targetBefore; i < target.size(); ++i)
            EXPECT_LE (std::abs (target[i]), 24.0) << i;
        EXPECT_TRUE (panel.getMainEqView()->getTargetView().hasCurve());

        ASSERT_TRUE (waitForFit (panel));
        EXPECT_TRUE (panel.buttons[23]->isEnabled());
        EXPECT_TRUE (panel.buttons[25]->isEnabled());
        // The report lists every band count's solution.
        std::ifstream report ("eqSet.txt");
        int lists = 0, bands = 0;
        for (std::string line; std::getline (report, line);)
        {
            lists += line.find ("-band EQ:") != std::string::npos ? 1 : 0;
            bands += line.rfind ("fs ", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ (lists, 10);
        EXPECT_EQ (bands, 55);
    }
}

TEST (Ov7EqMatch, FittedBandsFollowTheCountTheAmountAndTheBypass)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    click (panel, 14);
    const auto set = knownFit();
    panel.getFitWorker().publishResult (set);
    panel.tick();
    ASSERT_TRUE (panel.isFitResultReady());
    // The defaults: four bands, amount 0.5 ("100%"), gains as fitted.
    expectBands (*p, set, 4, 1.0f, 2.0f);

    const struct
    {
        int count;
        float amount;
        bool bypass;
        float factor;
    } cases[] = {
        { 4, 1.0f, false, 2.0f },  { 4, 0.0f, false, 0.0f }, { 10, 0.5f, false, 1.0f },
        { 1, 0.25f, false, 0.5f }, { 3, 0.5f, true, 1.0f },  { 7, 0.75f, false, 1.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "count " << c.count << " amount " << c.amount << " bypass " << c.bypass);
        p->setEqFitNumBands (c.count);
        dynamic_cast<Ov7EqNumBandsBase&> (panel.getEqNumBands()).update();
        panel.knobs[9]->setValue (c.amount, juce::sendNotificationSync);
        if (panel.buttons[25]->getToggleState() != c.bypass)
            click (panel, 25);
        expectBands (*p, set, c.count, c.factor, c.bypass ? 1.0f : 2.0f);
        EXPECT_EQ (p->getEqFitNumBands(), c.count);
    }
}

TEST (Ov7EqMatch, TheAmountRewritesTheFittedGainsOnly)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    click (panel, 14);
    const auto set = knownFit();
    panel.getFitWorker().publishResult (set);
    panel.tick();
    std::vector<float> before;
    for (int i = 0; i < Ov7Params::numParams; ++i)
        before.push_back (p->getParamValue (i));

    panel.knobs[9]->setValue (0.8, juce::sendNotificationSync);
    EXPECT_EQ (panel.valueBoxes[9]->getText(), "160%");
    EXPECT_EQ (p->getEqFitNumBands(), 4);
    const auto list = set.getList (3);
    for (int i = 0; i < Ov7Params::numParams; ++i)
    {
        const int band = (i - Ov7Params::firstEqBand) / Ov7Params::paramsPerBand;
        const bool fittedGain = i >= Ov7Params::firstEqBand && band < 4 && bandParam (band, 5) == i;
        if (fittedGain)
            EXPECT_NEAR (p->getParamValue (i), 1.6f * list[(size_t) band].gainDb, 1e-2f) << i;
        else
            EXPECT_EQ (p->getParamValue (i), before[(size_t) i]) << i;
    }

    // Typed into its box, the amount reads as a percentage of the fitted gains.
    const struct
    {
        const char* typed;
        double knob;
        const char* shown;
    } typed[] = { { "50%", 0.25, "50%" }, { "200", 1.0, "200%" }, { " 75 % ", 0.375, "75%" }, { "0%", 0.0, "0%" } };
    for (const auto& t : typed)
    {
        panel.valueBoxes[9]->setText (t.typed, false);
        panel.textValueChanged (panel.valueBoxes[9]);
        EXPECT_NEAR (panel.knobs[9]->getValue(), t.knob, 1e-6) << t.typed;
        EXPECT_EQ (panel.valueBoxes[9]->getText(), t.shown) << t.typed;
        EXPECT_NEAR (p->getParamValue (bandParam (0, 5)), (float) (t.knob * 2.0) * list[0].gainDb, 1e-2f) << t.typed;
    }
}

TEST (Ov7EqMatch, AnotherBandCountTakesTheStoredSolutionWithoutANewFit)
{
    auto p = makeProcessor();
    storeSpectra (*p, "pink", "peak-6dB-1k");
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    click (panel, 14);
    ASSERT_TRUE (waitForFit (panel));
    const size_t requests = readValues ("w.txt").size();
    const EqFitSet fitted = panel.getFitResult();
    expectBands (*p, fitted, 4, 1.0f, 2.0f);

    for (int button : { 29, 29, 28, 28, 28 })
    {
        click (panel, button);
        const int count = p->getEqFitNumBands();
        expectBands (*p, fitted, count, 1.0f, 2.0f);
    }
    EXPECT_EQ (p->getEqFitNumBands(), 3);
    EXPECT_EQ (readValues ("w.txt").size(), requests);
    EXPECT_FALSE (panel.getFitWorker().isPending());
}

TEST (Ov7EqMatch, AClearedSpectrumSwitchesEveryBandOffAndClearsTheTarget)
{
    for (bool clearReference : { true, false })
    {
        SCOPED_TRACE (clearReference ? "reference" : "source");
        auto p = makeProcessor();
        storeSpectra (*p, "pink", "tilt-up-2dB");
        OpenEditor editor (*p);
        auto& panel = editor.panel();
        auto& view = *panel.getMainEqView();
        click (panel, 14);
        ASSERT_TRUE (waitForFit (panel));
        ASSERT_TRUE (view.getTargetView().hasCurve());
        ASSERT_EQ (p->getParamValue (bandParam (0, 0)), 2.0f);

        HostLog log (*p);
        if (clearReference)
            p->setRefSpectStored (false);
        else
            p->setSrcSpectStored (false);
        editor->sendSettingChanged (clearReference ? "RefSpect" : "SrcSpect");
        for (int b = 0; b < Ov7Params::numEqBands; ++b)
        {
            EXPECT_EQ (p->getParamValue (bandParam (b, 0)), 0.0f) << b;
            EXPECT_NE (log.of (bandParam (b, 0)).find ('v'), std::string::npos) << b;
        }
        EXPECT_FALSE (view.getTargetView().hasCurve());
        EXPECT_EQ (view.getReferenceView().hasCurve(), ! clearReference);
        EXPECT_EQ (view.getSourceView().hasCurve(), clearReference);
        EXPECT_FALSE (panel.isFitResultReady());
        EXPECT_FALSE (panel.buttons[23]->isEnabled());
    }
}

TEST (Ov7EqMatch, AFitOfASpectrumSinceClearedIsDropped)
{
    auto p = makeProcessor();
    storeSpectra (*p, "pink", "tilt-up-2dB");
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    click (panel, 14);
    // The fit has finished on the worker; the panel's timer has not taken it yet.
    auto& worker = panel.getFitWorker();
    for (int i = 0; i < 30000 && ! worker.isResultReady(); ++i)
        juce::Thread::sleep (1);
    ASSERT_TRUE (worker.isResultReady());

    p->setRefSpectStored (false);
    editor->sendSettingChanged ("RefSpect");
    HostLog log (*p);
    for (int i = 0; i < 3; ++i)
        panel.tick();
    EXPECT_FALSE (panel.isFitResultReady());
    EXPECT_FALSE (panel.buttons[23]->isEnabled());
    for (int b = 0; b < Ov7Params::numEqBands; ++b)
        EXPECT_EQ (p->getParamValue (bandParam (b, 0)), 0.0f) << b;
    EXPECT_TRUE (log.touched().empty()) << "the host heard of a stale fit";
}

TEST (Ov7EqMatch, AFitOfSpectraReplacedOrRefusedSinceNeverReachesTheBands)
{
    // The fit of the first spectra has finished but is not taken yet when one of them is
    // replaced or a damaged reference file is chosen: the bands get the new spectra's fit, or
    // stay off without a reference.
    enum Change
    {
        newSource,
        newReference,
        damagedReference
    };
    const struct
    {
        const char* how;
        Change change;
        const char* file; // the new spectrum's fixture, or the text of the damaged file
    } cases[] = { { "source replaced", newSource, "tilt-up-2dB" },
                  { "reference replaced", newReference, "tilt-up-2dB" },
                  { "damaged reference chosen", damagedReference,
                    "sampRate: 48000\nfftLen: 4\nformat: RawMagSquared\n" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        const bool refused = c.change == damagedReference;
        const bool source = c.change == newSource;
        // The fit of the new spectra, from a panel that only ever had those.
        EqFitSet expected;
        if (! refused)
        {
            auto q = makeProcessor();
            storeSpectra (*q, source ? c.file : "pink", source ? "peak-6dB-1k" : c.file);
            OpenEditor other (*q);
            click (other.panel(), 14);
            ASSERT_TRUE (waitForFit (other.panel()));
            expected = other.panel().getFitResult();
        }

        auto p = makeProcessor();
        storeSpectra (*p, "pink", "peak-6dB-1k");
        OpenEditor editor (*p);
        auto& panel = editor.panel();
        click (panel, 14);
        auto& worker = panel.getFitWorker();
        ASSERT_TRUE (kvtest::eventually ([&] { return worker.isResultReady(); }));

        HostLog log (*p);
        if (refused)
        {
            auto& reference = dynamic_cast<Ov7PanelViews::EqReferenceComponent&> (panel.getEqReference());
            const auto folder = Ov7PanelViews::EqReferenceComponent::getUserFolder();
            ASSERT_TRUE (folder.createDirectory());
            ASSERT_TRUE (folder.getChildFile ("damaged").replaceWithText (c.file));
            reference.buildMenu();
            reference.onMenuResult (Ov7PanelViews::EqReferenceComponent::firstFileId);
            ASSERT_FALSE (p->isRefSpectStored());
            for (int i = 0; i < 3; ++i)
                panel.tick();
            EXPECT_FALSE (panel.isFitResultReady());
            for (int b = 0; b < Ov7Params::numEqBands; ++b)
                EXPECT_EQ (p->getParamValue (bandParam (b, 0)), 0.0f) << b;
            EXPECT_TRUE (log.touched().empty()) << "the host heard of a fit of the spectra before";
            continue;
        }
        (source ? p->getSrcSpect() : p->getRefSpect()) = fixture (c.file);
        if (source)
            p->setSrcSpectStored (true);
        else
            p->setRefSpectStored (true);
        editor->sendSettingChanged (source ? "SrcSpect" : "RefSpect");
        ASSERT_TRUE (waitForFit (panel));
        expectBands (*p, expected, 4, 1.0f, 2.0f);
    }
}

TEST (Ov7EqMatch, AFitArrivingAfterTheModeWasLeftChangesNothing)
{
    auto p = makeProcessor();
    setPlain (*p, bandParam (2, 0), 2.0f);
    setPlain (*p, bandParam (2, 5), 5.0f);
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    std::vector<float> before;
    for (int i = 0; i < Ov7Params::numParams; ++i)
        before.push_back (p->getParamValue (i));

    click (panel, 14);
    click (panel, 24);
    panel.getFitWorker().publishResult (knownFit());
    panel.tick();
    EXPECT_FALSE (panel.isFitResultReady());
    for (int i = 0; i < Ov7Params::numParams; ++i)
        EXPECT_EQ (p->getParamValue (i), before[(size_t) i]) << i;
}

TEST (Ov7EqMatch, ALearnThatFoundNothingKeepsTheSourceAndRestoresTheSpectrum)
{
    auto p = makeProcessor();
    storeSpectra (*p, "pink", "band-100-8k");
    const auto source = p->getSrcSpect().values;
    p->setSpectEnable (false);
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    click (panel, 14);
    const size_t requests = readValues ("w.txt").size();

    click (panel, 22);
    EXPECT_TRUE (p->getSpectEnable());
    EXPECT_FALSE (panel.buttons[12]->isEnabled());
    EXPECT_TRUE (panel.getLearnProgress().isVisible());
    // No audio ran: nothing was learned.
    click (panel, 22);
    EXPECT_EQ (p->getSrcSpect().values, source);
    EXPECT_TRUE (p->isSrcSpectStored());
    EXPECT_FALSE (p->getSpectEnable());
    EXPECT_TRUE (panel.buttons[12]->isEnabled());
    EXPECT_FALSE (panel.getLearnProgress().isVisible());
    // The match started again from the stored spectra.
    EXPECT_GT (readValues ("w.txt").size(), requests);
}
