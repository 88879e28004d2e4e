// Quorvex 7's window follows the processor by polling: controls follow host automation, the
// meters read the engine, peak read-outs reset and the output gain auto-adjusts, meter modes
// change scales and offsets, and learn sets each band's threshold from the signal (those of
// the bands it began with, while the host switches bands).

#include "KvMeters.h"
#include "QxEditorProbe.h"
#include "QxEditorTestSupport.h"

using namespace qxed;
using namespace QxLayout;

namespace
{
// The time the meters see, in seconds. It moves only when a test adds to it, so hold times do not
// depend on how fast the test runs. The tests share it and it is not set back, which is harmless
// as the checks use time differences.
double fakeNow = 1000.0;
double fakeClock()
{
    return fakeNow;
}

struct QxEditorPollTest : ::testing::Test
{
    // The meter clock is global state. Members are built before this body runs, so the fake clock
    // goes in after the processor exists but before a test opens its window. The destructor takes
    // it out again, so later tests do not keep it.
    QxEditorPollTest() { kvSetMeterClock (fakeClock); }
    ~QxEditorPollTest() override { kvSetMeterClock (nullptr); }

    std::unique_ptr<QxProcessor> processor = makeProcessor();
};

// Full scale is 0 dB: an amplitude of 0.1 gives -20 and 0.25 gives about -12.04.
float db (float amplitude)
{
    return 20.0f * std::log10 (amplitude);
}
} // namespace

TEST_F (QxEditorPollTest, HostAutomationMovesTheControlsOfTheParameterAtTheNextTick)
{
    OpenEditor e (*processor);
    auto& p = *processor;
    const int before = e->getParameterChangedCount();
    e->tick();
    EXPECT_EQ (e->getParameterChangedCount(), before) << "a tick with nothing new reports nothing";

    struct Case
    {
        int index;
        float plain;
        std::function<bool (QxEditor&)> shows;
    };
    const int b0 = bandParam (0, 0);
    // The cases run in order on one window and their changes add up, so solo directly after mute
    // also proves that the mute button is released. Combo ids start at 1 because JUCE keeps 0 for
    // no selection, so a plain value of 2 shows as id 3. Bypass is the inverse of dynEnable.
    const Case cases[] = {
        { b0 + QxParams::thresh, -40.0f,
          [&] (QxEditor& ed)
          { return std::abs (ed.getKnob (1)->getValue() - p.getParamNormalized (b0 + QxParams::thresh)) < 1e-6; } },
        { b0 + QxParams::ratio, 8.0f,
          [&] (QxEditor& ed)
          {
              return ed.getTextBox (3)->getText()
                     == param (p, b0 + QxParams::ratio)->getTextWithUnit (p.getParamNormalized (b0 + QxParams::ratio));
          } },
        { b0 + QxParams::enable, 1.0f,
          [] (QxEditor& ed)
          { return ed.getButton (muteButton)->getToggleState() && ! ed.getButton (soloButton)->getToggleState(); } },
        { b0 + QxParams::enable, 3.0f,
          [] (QxEditor& ed)
          { return ed.getButton (soloButton)->getToggleState() && ! ed.getButton (muteButton)->getToggleState(); } },
        { b0 + QxParams::dynEnable, 0.0f, [] (QxEditor& ed) { return ed.getButton (bypassButton)->getToggleState(); } },
        { b0 + QxParams::knee, 2.0f, [] (QxEditor& ed) { return ed.getCombo (0)->getSelectedId() == 3; } },
        { b0 + QxParams::sideChain, 4.0f, [] (QxEditor& ed) { return ed.getCombo (1)->getSelectedId() == 5; } },
        { QxParams::inputGain, 6.0f,
          [&] (QxEditor& ed)
          { return std::abs (ed.getInputSlider().getValue() - p.getParamNormalized (QxParams::inputGain)) < 1e-6; } },
        { QxParams::scMonitor, 2.0f,
          [] (QxEditor& ed)
          { return ed.getButton (scMonitorButton)->getToggleState() && ! ed.getButton (learnButton)->isEnabled(); } },
        { QxParams::limiterEnable, 0.0f,
          [] (QxEditor& ed) { return ! ed.getButton (limiterButton)->getToggleState(); } },
        { QxParams::xoverSlope, 2.0f, [] (QxEditor& ed) { return ed.getCombo (2)->getSelectedId() == 3; } },
    };
    for (const auto& c : cases)
    {
        setPlain (p, c.index, c.plain);
        // Nothing may move before the tick, or the check after it would prove nothing. The limiter
        // case is exempt, since its button may already be off before the parameter is written.
        EXPECT_FALSE (c.shows (*e) && c.index != QxParams::limiterEnable) << "before the tick: " << c.index;
        e->tick();
        EXPECT_TRUE (c.shows (*e)) << c.index << " = " << c.plain;
        EXPECT_EQ (e->getCachedParam (c.index), p.getParamNormalized (c.index));
    }

    // Moved and moved back between two ticks: not reported again.
    const int index = b0 + QxParams::attack;
    // A tick compares values and does not listen for changes, so a move to 0.9 and back leaves
    // nothing to see. The count is taken after the loop so that the earlier cases do not enter
    // into it.
    const float was = p.getParamNormalized (index);
    const int count = e->getParameterChangedCount();
    param (p, index)->setValueNotifyingHost (0.9f);
    param (p, index)->setValueNotifyingHost (was);
    e->tick();
    EXPECT_EQ (e->getParameterChangedCount(), count);
    // The main preset list is marked modified by what moved.
    EXPECT_TRUE (e->getPluginPresetMgr().getList (0)->isModified());
}

TEST_F (QxEditorPollTest, MetersShowTheEngineAndFallBackToTheirResetValuesWhenTheAudioStops)
{
    OpenEditor e (*processor);
    Player play (*processor);
    // Hot enough to make the limiter act, with the output 6 dB up.
    setPlain (*processor, QxParams::outputGain, 6.0f);
    setPlain (*processor, QxParams::limiterEnable, 1.0f);
    // An amplitude of 0.9 is -0.92 dB. With 6 dB of output gain, about 5.1 dB reaches the limiter,
    // which has to take off some 5.2 dB to hold the ceiling near -0.1. That leaves room for the
    // limit of -3 below.
    play.tones (40, { { 1000.0, 0.9f } });
    e->tick();
    EXPECT_NEAR (e->getPeakText (0).getHeldValue(), db (0.9f), 0.1f) << "input peak";
    EXPECT_NEAR (e->getPeakText (2).getHeldValue(), -0.1f, 0.15f) << "the output peak at the limiter's ceiling";
    EXPECT_GT (e->getPeakText (4).getHeldValue(), 0.0f) << "the peak into the limiter";
    EXPECT_LT (e->getLimiterReduction().getValue(), -3.0f) << "the limiter bars show its gain reduction";
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE (e->getBandLevelValue (b)->isHolding()) << b;

    // Silence in the engine's meters: after the 200 ms hold the values return to their resets.
    e->tick();
    // Steps past the 200 ms hold without waiting. The tick before it runs with the hold still
    // open, and the one after it finds the hold expired and no new readings.
    fakeNow += 0.3;
    e->tick();
    EXPECT_EQ (e->getLimiterReduction().getValue(), 0.0f);
    EXPECT_FALSE (e->getBandGainValue (0)->isHolding());
    EXPECT_EQ (e->getBandGainValue (0)->getValue(), 0.0f) << "a band without gain readings falls back to 0 dB";
    EXPECT_EQ (e->getBandLevelValue (0)->getValue(), -144.0f);
}

TEST_F (QxEditorPollTest, PeakReadoutsResetByTypeOrAllWithShiftAndAltClickOnTheOutputMatchesTheOutputToTheInput)
{
    OpenEditor e (*processor);
    Player play (*processor);
    setPlain (*processor, QxParams::outputGain, -7.5f);
    play.noise (80, 0.3f);
    e->tick();
    // A reset read-out falls back to -144, so anything above that is a held peak.
    auto held = [&] (int i) { return e->getPeakText (i).getHeldValue() > -144.0f; };
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (held (i)) << i;

    // Resetting one read-out also clears the other of its type: 0 takes 1 with it and leaves 2
    // alone. With shift, all six are cleared whichever was clicked.
    e->resetPeakHold (0);
    EXPECT_FALSE (held (0));
    EXPECT_FALSE (held (1));
    EXPECT_TRUE (held (2));
    {
        ScopedModifiers m (shift);
        e->resetPeakHold (2);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (held (i)) << i;

    // The processing adds nothing but the output gain, so matching the mean RMS powers undoes it.
    HostLog log (*processor);
    const int undo = e.undoDepth();
    {
        ScopedModifiers m (alt);
        e->resetPeakHold (1);
    }
    // The output starts 7.5 dB below the input, so matching the two means adding 7.5 dB, which
    // brings the gain from -7.5 back to about 0.
    EXPECT_NEAR (processor->getParamValue (QxParams::outputGain), 0.0f, 0.5f);
    EXPECT_EQ (log.of (QxParams::outputGain), "bve");
    EXPECT_EQ (e.undoDepth(), undo + 1);
}

TEST_F (QxEditorPollTest, MeterModesSetScalesTicksAndTheRmsOffset)
{
    OpenEditor e (*processor);
    // Menu ids 1 to 6 are the modes 0 to 5, and 7 and 8 are the peak hold and norm switches. Modes
    // 3 to 5 are the K modes: their top label is the headroom of 12, 14 or 20 dB, and they apply
    // the norm offset whatever the switch says.
    const struct
    {
        int mode;
        const char* topLabel;
        float offset;
    } cases[] = { { 0, "3", 0.0f },
                  { 1, "3", 0.0f },
                  { 2, "3", 0.0f },
                  { 3, "12", QxEditor::rmsNormDb },
                  { 4, "14", QxEditor::rmsNormDb },
                  { 5, "20", QxEditor::rmsNormDb } };
    for (const auto& c : cases)
    {
        e->onMeterMenuResult (c.mode + 1);
        EXPECT_EQ (processor->getMeterMode(), c.mode);
        EXPECT_EQ (e->getLevelMeter (0).getMode(), c.mode);
        auto& axis = e->getMeterAxis (1);
        EXPECT_EQ (axis.getLabelText (axis.getScale().getTickCount() - 1), juce::String (c.topLabel)) << c.mode;
        EXPECT_EQ (e->getRmsNormOffset(), c.offset) << c.mode;
        // In a K mode peak hold and the norm are not offered; the norm shows ticked.
        const auto menu = e->buildMeterMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        while (it.next())
        {
            const auto& item = it.getItem();
            if (item.itemID == 7 || item.itemID == 8)
            {
                EXPECT_EQ (item.isEnabled, c.mode < 3) << c.mode << " item " << item.itemID;
            }
            if (item.itemID == 8)
            {
                EXPECT_EQ (item.isTicked, c.mode >= 3);
            }
        }
    }
    // The loop ends in a K mode, where items 7 and 8 are disabled, so mode 0 is chosen first.
    // There the offset comes from the norm switch alone.
    e->onMeterMenuResult (1);
    e->onMeterMenuResult (8);
    EXPECT_TRUE (processor->getMeterRmsNorm());
    EXPECT_EQ (e->getRmsNormOffset(), QxEditor::rmsNormDb);
    const bool hold = processor->getMeterPeakHold();
    e->onMeterMenuResult (7);
    EXPECT_EQ (processor->getMeterPeakHold(), ! hold);
    EXPECT_EQ (e->getLevelMeter (0).hasPeak(), ! hold);
}

TEST_F (QxEditorPollTest, LearnSetsEachActiveBandsThresholdFromItsKeyLevelPlusTheBiasInOneGesture)
{
    // Three bands at 250 Hz and 2 kHz, 30 dB/oct, one tone well inside each; the left channel
    // only, so a band's key peak is the tone's amplitude and its RMS (summed over both key
    // channels) 3.01 dB below.
    const struct
    {
        bool rms;
        float below; // dB under the tone's peak level
    } cases[] = { { false, 0.0f }, { true, 3.0103f } };
    const std::pair<double, float> tones[] = { { 60.0, 0.1f }, { 1000.0, 0.0316f }, { 10000.0, 0.25f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rms ? "RMS" : "peak");
        // Hides the fixture's processor on purpose: each case needs thresholds and meters
        // untouched by the one before.
        auto processor = makeProcessor();
        auto& p = *processor;
        setBands (p, { 250.0f, 2000.0f });
        setPlain (p, QxParams::xoverSlope, 2.0f);
        p.setLearnBias (3.0f);
        OpenEditor e (p);
        Player play (p);
        const std::vector<std::pair<double, float>> left (std::begin (tones), std::end (tones));
        play.tones (100, left, {}); // past the crossover's start

        HostLog log (p);
        const int undo = e.undoDepth();
        auto* learn = e->getButton (learnButton);
        {
            // Shift is held only for the press. The modifiers are back to normal before the first
            // tick, so the choice between peak and RMS has to be made when learning starts and
            // kept until release.
            ScopedModifiers m (c.rms ? shift : juce::ModifierKeys());
            // Learning lasts as long as the button is down, so the test sets the button's state
            // directly instead of clicking: buttonDown starts it and buttonNormal ends it.
            learn->setState (juce::Button::buttonDown);
        }
        EXPECT_TRUE (e->isLearning());
        EXPECT_TRUE (qxprobe::isLearning (p));
        for (int t = 0; t < 4; ++t)
        {
            play.tones (40, left, {});
            e->tick();
        }
        learn->setState (juce::Button::buttonNormal);
        EXPECT_FALSE (e->isLearning());
        EXPECT_FALSE (qxprobe::isLearning (p));

        for (int b = 0; b < 3; ++b)
        {
            // For band 1 the tone of 0.1 is -20 dB: peak learning gives -20 + 3 = -17, and RMS
            // learning gives -20 - 3.01 + 3 = -20.01.
            const float expected = db (tones[b].second) - c.below + 3.0f;
            EXPECT_NEAR (p.getParamValue (bandParam (b, QxParams::thresh)), expected, 0.25f) << "band " << b + 1;
            EXPECT_EQ (log.of (bandParam (b, QxParams::thresh)), "bve") << "one gesture over the whole hold";
        }
        // Three parameters in all: learning writes the thresholds of the active bands and nothing
        // else the host can see.
        EXPECT_EQ (log.touched().size(), 3u);
        EXPECT_EQ (e.undoDepth(), undo + 1);
    }
}

TEST_F (QxEditorPollTest, LearnWritesTheBandsItBeganWithWhileTheHostSwitchesBands)
{
    // Learn held over three bands while the host switches band 4 on, then band 3 off, and the
    // tones rise 6 dB: bands 1 and 2 follow, band 3 keeps the threshold it had when switched
    // off, band 4 is never written; the three thresholds one gesture each.
    auto& p = *processor;
    setBands (p, { 250.0f, 2000.0f });
    setPlain (p, QxParams::xoverSlope, 2.0f);
    p.setLearnBias (0.0f);
    OpenEditor e (p);
    Player play (p);
    std::vector<std::pair<double, float>> tones { { 60.0, 0.1f }, { 1000.0, 0.0316f }, { 10000.0, 0.25f } };
    play.tones (100, tones, {});
    const int thresh[4] = { bandParam (0, QxParams::thresh), bandParam (1, QxParams::thresh),
                            bandParam (2, QxParams::thresh), bandParam (3, QxParams::thresh) };
    const float band4Before = p.getParamValue (thresh[3]);

    HostLog log (p);
    auto* learn = e->getButton (learnButton);
    learn->setState (juce::Button::buttonDown);
    ASSERT_TRUE (e->isLearning());
    play.tones (40, tones, {});
    e->tick();
    // An enable value of 2 switches the band on and 0 switches it off. Band 4 joins after learning
    // has begun, so it stays outside the set that is written.
    setPlain (p, bandParam (3, QxParams::enable), 2.0f);
    play.tones (40, tones, {});
    e->tick();
    setPlain (p, bandParam (2, QxParams::enable), 0.0f);
    // Lets the window see that band 3 is off before its threshold is read as the reference for the
    // rest of the hold.
    e->tick();
    const float band3AtOff = p.getParamValue (thresh[2]);
    // The number of writes is kept as well as the value, because writing the same threshold again
    // would not show in the value.
    const int band3Writes = log.count[thresh[2]];
    const float lowerAtOff[2] = { p.getParamValue (thresh[0]), p.getParamValue (thresh[1]) };
    // Doubling the amplitude adds 6.02 dB, so the thresholds of bands 1 and 2 must rise by more
    // than 5 dB, with about 1 dB left for settling.
    for (auto& t : tones)
        t.second *= 2.0f;
    for (int t = 0; t < 3; ++t)
    {
        play.tones (40, tones, {});
        e->tick();
    }
    learn->setState (juce::Button::buttonNormal);

    for (int b = 0; b < 2; ++b)
        EXPECT_GT (p.getParamValue (thresh[b]), lowerAtOff[b] + 5.0f) << "band " << b + 1;
    EXPECT_EQ (p.getParamValue (thresh[2]), band3AtOff);
    EXPECT_EQ (log.count[thresh[2]], band3Writes);
    EXPECT_EQ (p.getParamValue (thresh[3]), band4Before);
    // Band 3 still needs its closing "e": its gesture was opened at the press and must end
    // although the band went off on the way. Band 4 has an empty log, so not even a gesture was
    // opened for it.
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (log.of (thresh[b]), b < 3 ? "bve" : "") << "band " << b + 1;
    EXPECT_FALSE (p.isGestureOpen());
}

TEST_F (QxEditorPollTest, LearnIsOffWhileTheSideChainIsMonitored)
{
    OpenEditor e (*processor);
    auto* monitor = e->getButton (scMonitorButton);
    // Plays a click by hand in its two steps, first the new toggle state and then the handler. The
    // state is set without notification so that the handler runs just once, through the direct
    // call.
    monitor->setToggleState (true, juce::dontSendNotification);
    e->buttonClicked (monitor);
    // The parameter holds the selected band's index plus one, with 0 for off: index 0 gives 1
    // here, and index 2 gives 3 below.
    EXPECT_EQ (processor->getParamValue (QxParams::scMonitor), 1.0f);
    EXPECT_FALSE (e->getButton (learnButton)->isEnabled());
    // The monitor follows the selected band; learning stays off.
    e->selectBand (2);
    EXPECT_EQ (processor->getParamValue (QxParams::scMonitor), 3.0f);
    EXPECT_FALSE (e->getButton (learnButton)->isEnabled());
    monitor->setToggleState (false, juce::dontSendNotification);
    e->buttonClicked (monitor);
    EXPECT_EQ (processor->getParamValue (QxParams::scMonitor), 0.0f);
    EXPECT_TRUE (e->getButton (learnButton)->isEnabled());
}
