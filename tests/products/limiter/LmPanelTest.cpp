// The limiter window's panels in process: every control as one host gesture and one undo
// step, meters and readouts against known signals, meter ranges, peak resets, the loudness
// panel's readouts, output parameters, MATCH, targets and transport resets, and the dither
// panel's plot against the noise shapes' own responses.

#include "LmEditorTestSupport.h"
#include "NoiseShapeTable.h"

#include <gtest/gtest.h>

#include <complex>

using namespace lmedtest;

namespace
{
/** Sets the current modifier keys for the scope (code that reads them rather than an event). */
struct ScopedModifiers
{
    // Saves the old keys in the initializer, before the body overwrites them. The modifier state
    // is shared by the whole process, so a scope that did not restore it would leave Shift held
    // for the tests that follow.
    explicit ScopedModifiers (juce::ModifierKeys m) : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = m;
    }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};

/** A host transport the test moves by hand. */
struct TestPlayHead : juce::AudioPlayHead
{
    // Fills in just the sample position and the playing flag; the other fields of the position
    // stay unset. Nothing advances by itself: the test moves the position between blocks.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (playing);
        return info;
    }
    juce::int64 position = 0;
    bool playing = true;
};

/** A full-scale square wave: stereo, its loudness is above 0 LUFS. */
float square (int, juce::int64 i)
{
    // Changes sign after 24 samples: 0 to 23 give 1, 24 to 47 give -1, and 48 starts again. The
    // channel is ignored, so both sides are identical.
    return (i / 24) % 2 == 0 ? 1.0f : -1.0f;
}
} // namespace

//==============================================================================
TEST (LmPanels, EveryControlWritesOneGestureAndOneUndoStep)
{
    struct Case
    {
        const char* name;
        std::vector<int> params; // each sees exactly one gesture around its value(s)
        // Runs after the old values and the undo depth have been noted and the log is attached, so
        // whatever it causes is charged to this one action.
        std::function<void (OpenEditor&)> act;
        // Runs before the window opens and before the log exists, so its own parameter writes
        // count neither as gestures nor as undo steps.
        std::function<void (LmProcessor&)> setUp = {};
    };
    using L = LimiterComp;
    using D = DitherComp;
    using O = LoudnessComp;
    // The list cases notify synchronously, so the listeners have run by the time the action
    // returns and the checks can follow at once. The order inside each parameter list matters,
    // since it is compared as a whole with what the log touched.
    const Case cases[] = {
        { "input gain knob", { LmParams::inputGain }, [] (OpenEditor& e) { drag (e.limiter().getKnob (0), 0, -30); } },
        { "release knob",
          { LmParams::release },
          [] (OpenEditor& e) { drag (e.limiter().getKnob (1), 0, 25); },
          [] (LmProcessor& p) { setPlain (p, LmParams::autoRelease, 0.0f); } }, // automatic release disables it
        { "threshold pointer",
          { LmParams::threshold },
          [] (OpenEditor& e) { drag (e.limiter().getPointer (L::thresholdLeft), 0, 30); } },
        { "ceiling pointer",
          { LmParams::ceiling },
          [] (OpenEditor& e) { drag (e.limiter().getPointer (L::ceilingRight), 0, 40); } },
        { "limiter button",
          { LmParams::limiterEnable },
          [] (OpenEditor& e) { click (e.limiter().getButton (L::limiterButton)); } },
        { "true peak button",
          { LmParams::truePeakEnable },
          [] (OpenEditor& e) { click (e.limiter().getButton (L::truePeakButton)); } },
        { "auto button",
          { LmParams::autoRelease },
          [] (OpenEditor& e) { click (e.limiter().getButton (L::autoButton)); } },
        { "4x button",
          { LmParams::upsampleFactor },
          [] (OpenEditor& e) { click (e.limiter().getButton (L::x4Button)); } },
        { "loudness button",
          { LmParams::loudEnable },
          [] (OpenEditor& e) { click (e.loudness().getButton (O::loudnessButton)); } },
        { "sync button",
          { LmParams::loudSync },
          [] (OpenEditor& e) { click (e.loudness().getButton (O::syncButton)); } },
        { "dither button",
          { LmParams::ditherEnable },
          [] (OpenEditor& e) { click (e.dither().getButton (D::enableButton)); } },
        { "mute dither button",
          { LmParams::muteDither },
          [] (OpenEditor& e) { click (e.dither().getButton (D::muteButton)); } },
        { "bits list",
          { LmParams::bits },
          [] (OpenEditor& e) { e.dither().getBox (D::bitsBox).setSelectedId (17, juce::sendNotificationSync); } },
        { "noise shape list",
          { LmParams::noiseShape },
          [] (OpenEditor& e) { e.dither().getBox (D::shapeBox).setSelectedId (11, juce::sendNotificationSync); } },
        { "threshold box",
          { LmParams::threshold },
          [] (OpenEditor& e)
          {
              auto& box = e.limiter().getBox (L::thresholdBox);
              box.setText ("-12.5");
              box.commitText();
          } },
        { "loudness target box",
          { LmParams::loudTarget },
          [] (OpenEditor& e)
          {
              // The unit is part of the typed text, so the box has to accept "-14 LUFS" as well as
              // a bare number like the "-12.5" above.
              auto& box = e.loudness().getTargetBox (0);
              box.setText ("-14 LUFS");
              box.commitText();
          } },
        { "next target arrow",
          { LmParams::loudTarget, LmParams::truePeakTarget },
          [] (OpenEditor& e) { click (e.loudness().getButton (O::nextTarget)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case keeps an earlier edit from changing the starting value or
        // the undo depth of a later one.
        auto p = makeProcessor();
        if (c.setUp)
            c.setUp (*p);
        OpenEditor editor (*p);
        ASSERT_NE (editor.editor, nullptr);
        std::vector<float> before;
        for (int i : c.params)
            before.push_back (p->getParamNormalized (i));
        const int undo = editor.undoDepth();
        // Attached once the window is open, so writes made while opening it would not be taken for
        // the control's.
        HostLog log (*p);
        c.act (editor);
        EXPECT_EQ (log.touched(), c.params);
        for (size_t k = 0; k < c.params.size(); ++k)
        {
            // The letters stand for begin, value and end of a gesture. Repeated values do not
            // lengthen the string: the output parameter test further down counts two writes and
            // still reads a single "v".
            EXPECT_EQ (log.of (c.params[k]), "bve") << c.params[k];
            EXPECT_NE (p->getParamNormalized (c.params[k]), before[k]) << "the edit changed the value";
        }
        // Also holds for the target arrow, which changes two parameters: both have to be undone
        // together.
        EXPECT_EQ (editor.undoDepth(), undo + 1);
        EXPECT_FALSE (p->isGestureOpen());
    }
}

TEST (LmPanels, AnEmptiedTargetBoxMeansNoTarget)
{
    auto p = makeProcessor();
    // Set before the window opens, so the box must pick up its first text from the parameter. Box
    // 1 is the true-peak target, box 0 the loudness target.
    setPlain (*p, LmParams::truePeakTarget, -1.0f);
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    auto& box = editor.loudness().getTargetBox (1);
    EXPECT_EQ (box.getText(), "-1.0 dBTP");
    // Blanks instead of an empty text: they have to count as empty too, and not be read as the
    // number 0, which would be a real target.
    box.setText ("  ");
    box.commitText();
    EXPECT_EQ (p->getParamValue (LmParams::truePeakTarget), LmParams::noTarget);
    EXPECT_EQ (box.getText(), "");
}

//==============================================================================
TEST (LmPanels, MetersAndReadoutsShowKnownSignals)
{
    using L = LimiterComp;
    {
        SCOPED_TRACE ("-20 dBFS sine through Default: +5.9 dB of pre-gain, no limiting");
        auto p = makeProcessor();
        OpenEditor editor (*p);
        ASSERT_NE (editor.editor, nullptr);
        // Default has its threshold at -6 and its ceiling at -0.1, which gives 5.9 dB of gain: -20
        // comes out at -14.1, still below the ceiling, so the attenuation stays at 0.
        play (*p, 0.3, sine (-20.0f));
        auto& panel = editor.limiter();
        // The meters are read by hand, so the checks that follow do not depend on when the window
        // would next refresh itself.
        panel.readMeters();
        for (int m : { L::inL, L::inR })
        {
            EXPECT_NEAR (panel.getMeterValue (m).getValue(), -20.0f, 0.05f) << m;
            EXPECT_NEAR (panel.getPeakIndicator (m).getValue(), -20.0f, 0.05f) << m;
            // Level readouts round to whole decibels, so -14.1 shows as "-14" below, while the
            // attenuation keeps one decimal.
            EXPECT_EQ (panel.getReadout (m).getText(), "-20");
        }
        for (int m : { L::outL, L::outR })
        {
            EXPECT_NEAR (panel.getMeterValue (m).getValue(), -14.1f, 0.05f) << m;
            EXPECT_EQ (panel.getReadout (m).getText(), "-14");
        }
        EXPECT_NEAR (panel.getMeterValue (L::atten).getValue(), 0.0f, 1e-4f);
        EXPECT_EQ (panel.getReadout (L::atten).getText(), "0.0");
    }
    {
        SCOPED_TRACE ("6 dB over the threshold: 6 dB of gain reduction, the output at the ceiling");
        auto p = makeProcessor();
        // The gain is now -0.1 + 12 = 11.9 dB. A sine at -6 would reach 5.9, and 6 dB of reduction
        // bring it back to the ceiling at -0.1.
        setPlain (*p, LmParams::threshold, -12.0f);
        OpenEditor editor (*p);
        ASSERT_NE (editor.editor, nullptr);
        play (*p, 0.5, sine (-6.0f));
        auto& panel = editor.limiter();
        panel.readMeters();
        EXPECT_NEAR (panel.getMeterValue (L::atten).getValue(), -6.0f, 0.05f);
        EXPECT_EQ (panel.getReadout (L::atten).getText(), "-6.0");
        EXPECT_NEAR (panel.getMeterValue (L::outL).getValue(), -0.1f, 0.05f);
        EXPECT_NEAR (panel.getMeterValue (L::inL).getValue(), -6.0f, 0.05f);
    }
    {
        SCOPED_TRACE ("each right meter and its peak follow the right channel");
        auto p = makeProcessor();
        // With the threshold at 0 the gain is just the ceiling, -0.1 dB, hence -20.1 and -10.1 at
        // the output.
        setPlain (*p, LmParams::threshold, 0.0f);
        OpenEditor editor (*p);
        ASSERT_NE (editor.editor, nullptr);
        // The last argument is the right channel's own level. Ten decibels between the sides make
        // a meter wired to the wrong channel show up at once.
        play (*p, 0.3, sine (-20.0f, 997.0, -10.0f));
        auto& panel = editor.limiter();
        panel.readMeters();
        EXPECT_NEAR (panel.getMeterValue (L::inL).getValue(), -20.0f, 0.05f);
        EXPECT_NEAR (panel.getMeterValue (L::inR).getValue(), -10.0f, 0.05f);
        EXPECT_NEAR (panel.getPeakIndicator (L::inR).getValue(), -10.0f, 0.05f);
        EXPECT_NEAR (panel.getPeakIndicator (L::outR).getValue(), -10.1f, 0.05f);
        EXPECT_NEAR (panel.getPeakIndicator (L::outL).getValue(), -20.1f, 0.05f);
    }
    {
        SCOPED_TRACE ("mono in true-peak mode: the right meters show the left channel");
        auto p = makeProcessor (true);
        setPlain (*p, LmParams::truePeakEnable, 1.0f);
        OpenEditor editor (*p);
        ASSERT_NE (editor.editor, nullptr);
        play (*p, 0.3, sine (-20.0f));
        auto& panel = editor.limiter();
        panel.readMeters();
        EXPECT_NEAR (panel.getMeterValue (L::inL).getValue(), -20.0f, 0.1f);
        for (int r : { L::inR, L::outR })
        {
            // Stepping back by one relies on each right meter following its left one directly in
            // the enumeration. The comparison is exact because both show the same channel.
            EXPECT_EQ (panel.getMeterValue (r).getValue(), panel.getMeterValue (r - 1).getValue());
            EXPECT_EQ (panel.getReadout (r).getText(), panel.getReadout (r - 1).getText());
        }
    }
}

TEST (LmPanels, MeterRangesSetScalesAndPointerTravelNotValues)
{
    using L = LimiterComp;
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    auto& limiter = editor.limiter();
    auto& loudness = editor.loudness();
    const float threshold = p->getParamNormalized (LmParams::threshold);
    // The steps build on each other: an item changes one range and the rest keep what earlier rows
    // set. Item 7 widens the attenuation to 36 while the level meters stay at the 48 of item 2, so
    // the rows cannot be reordered freely.
    const struct
    {
        int item;
        int ioDb, attenDb, loudDb, pointerHeight;
    } steps[] = {
        { 3, 60, 12, 36, 161 }, { 2, 48, 12, 36, 197 }, { 7, 48, 36, 36, 197 },
        { 4, 48, 6, 36, 197 },  { 9, 48, 6, 48, 197 },  { 1, 36, 6, 48, 256 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.item);
        limiter.onRangeMenu (s.item);
        for (int b : { L::inL, L::inR, L::outL, L::outR })
            EXPECT_EQ (limiter.getBar (b).getMinValue(), (float) -s.ioDb);
        EXPECT_EQ (limiter.getBar (L::atten).getMinValue(), (float) -s.attenDb);
        EXPECT_EQ (limiter.getScale (0).getLabelText (0), juce::String (-s.ioDb));
        EXPECT_EQ (limiter.getScale (3).getLabelText (0), juce::String (-s.attenDb));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (loudness.getBar (i).getMinValue(), (float) -s.loudDb);
        // This label sits at five sixths of the range: -30 for 36 dB and -40 for 48 dB, both
        // without a remainder in the integer division.
        EXPECT_EQ (loudness.getScale (1).getLabelText (1), juce::String (-s.loudDb * 5 / 6));
        for (int i = 0; i < L::numPointers; ++i)
        {
            // In each row the height is the travel plus 18. For 60 dB the travel is 36/60 of 238,
            // rounded to 143, giving 161; for 48 dB it is 178.5, rounded to 179, giving 197; for
            // 36 dB it is the full 238, giving 256.
            EXPECT_EQ (limiter.getPointer (i).getHeight(), s.pointerHeight);
            // The pointer's travel covers the top 36 dB of the meter.
            EXPECT_EQ (limiter.getPointer (i).getTrackLength(), (int) std::round (36.0f / (float) s.ioDb * 238.0f));
        }
    }
    // The pointers were resized six times, and none of that may reach the parameter they stand
    // for.
    EXPECT_EQ (p->getParamNormalized (LmParams::threshold), threshold);
    // What is stored is a position in the list of ranges, not decibels: after the last steps 0
    // means 36 dB for the levels and 6 dB for the attenuation, and 1 means 48 dB for loudness.
    EXPECT_EQ (p->getIOMeterRange(), 0);
    EXPECT_EQ (p->getGainMeterRange(), 0);
    EXPECT_EQ (p->getLoudMeterRange(), 1);
    // An unknown stored range reads as the default one.
    p->setIOMeterRange (9);
    p->setGainMeterRange (-3);
    // The ranges were set on the processor and not through the menu, so the window has to be told
    // before its bars are read. The attenuation falls back to 12 dB, which is not its entry 0.
    editor->sendSettingChanged ("MeterRange");
    EXPECT_EQ (limiter.getBar (L::inL).getMinValue(), -36.0f);
    EXPECT_EQ (limiter.getBar (L::atten).getMinValue(), -12.0f);
}

TEST (LmPanels, PeakResetsByGroupAndShiftResetsEverything)
{
    using L = LimiterComp;
    auto p = makeProcessor();
    // Puts the -6 dB sine 6 dB over the threshold. Without gain reduction the attenuation would
    // hold no peak, and its reset could not be seen.
    setPlain (*p, LmParams::threshold, -12.0f);
    // Takes the transport out of the measurement, so the loudness maxima fill whether or not a
    // host is playing.
    setPlain (*p, LmParams::loudSync, 0.0f);
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    auto& limiter = editor.limiter();
    auto& loudness = editor.loudness();
    // Fills the held values again before each reset, so that a cleared one can be put down to that
    // reset. A failing ASSERT leaves just this lambda, which is why the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    const auto fill = [&]
    {
        play (*p, 0.6, sine (-6.0f));
        limiter.readMeters();
        loudness.update();
        for (int i = 0; i < L::numMeters; ++i)
            ASSERT_NE (limiter.getReadout (i).getHeldValue(), i == L::atten ? 0.0f : -144.0f) << i;
        ASSERT_GT (loudness.getMaxReadout (2).getHeldValue(), -144.0f);
    };
    // Empty means 0 for the attenuation and -144 for the levels, so one common limit would
    // misjudge one of the two kinds.
    const auto held = [&] (int i) { return limiter.getReadout (i).getHeldValue() != (i == L::atten ? 0.0f : -144.0f); };

    ASSERT_NO_FATAL_FAILURE (fill());
    // Group 2 is the attenuation alone; the held levels of input and output have to survive it.
    editor->resetPeakHold (2);
    EXPECT_FALSE (held (L::atten));
    EXPECT_TRUE (held (L::inL) && held (L::outR));

    ASSERT_NO_FATAL_FAILURE (fill());
    editor->resetPeakHold (-2);
    for (int i = 0; i < L::numMeters; ++i)
        EXPECT_FALSE (held (i)) << i;
    EXPECT_GT (loudness.getMaxReadout (2).getHeldValue(), -144.0f) << "-2 leaves the loudness maxima";

    ASSERT_NO_FATAL_FAILURE (fill());
    {
        // The reset takes no event, so Shift can reach it only through the global key state. With
        // Shift held, the group number no longer limits the reset: the limiter's peaks and the
        // loudness maxima both go.
        ScopedModifiers shift (juce::ModifierKeys::shiftModifier);
        editor->resetPeakHold (4);
    }
    for (int i = 0; i < L::numMeters; ++i)
        EXPECT_FALSE (held (i)) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (loudness.getMaxReadout (i).getHeldValue(), -144.0f) << i;
}

//==============================================================================
TEST (LmLoudness, MatchSettingsAndLevelTexts)
{
    // Base input gain 2, ceiling -1, threshold -4; IL target -14 against -10.3 measured with a
    // 0.05 margin; true-peak target -1 with a 0.05 margin.
    const auto m = LoudnessComp::computeMatch (2.0f, -1.0f, -4.0f, -14.0f, -10.3f, 0.05f, -1.0f, 0.05f);
    // The margin is taken off the true-peak target: -1 - 0.05 = -1.05. The threshold is set to the
    // same value, so the step from threshold to ceiling adds no gain of its own.
    EXPECT_FLOAT_EQ (m.ceiling, -1.05f);
    EXPECT_FLOAT_EQ (m.threshold, -1.05f);
    // The old gain of 2, plus the 3 dB that lay between threshold -4 and ceiling -1, plus the
    // missing loudness of -14 - 0.05 + 10.3 = -3.75, makes 1.25.
    EXPECT_NEAR (m.inputGain, 1.25f, 1e-5f);
    const struct
    {
        float dB;
        const char* text;
    } texts[] = { { -200.0f, "-inf" }, { -250.0f, "-inf" },  { -INFINITY, "-inf" },
                  { NAN, "-inf" },     { -23.04f, "-23.0" }, { 0.26f, "0.3" } };
    // Values from -200 down and those that are not finite share one text, so no "nan" can appear
    // in a readout. The others are rounded to one decimal: 0.26 becomes "0.3".
    for (const auto& t : texts)
        EXPECT_EQ (LoudnessComp::levelText (t.dB), t.text) << t.dB;
}

TEST (LmLoudness, OutputParametersFollowTheMeasurementLimitedToTheirRange)
{
    auto p = makeProcessor();
    // With limiter and dither off the measurement sees the signal as it was played, without added
    // gain or noise.
    setPlain (*p, LmParams::limiterEnable, 0.0f);
    setPlain (*p, LmParams::ditherEnable, 0.0f);
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    auto& panel = editor.loudness();
    HostLog log (*p);

    // Quiet enough to be gated away: no level, written as the floor.
    play (*p, 1.0, sine (-80.0f));
    panel.update();
    // Accepts both ways of saying that there is no level: a value that is not finite, or one no
    // higher than -70 LUFS, the absolute gate of the loudness measurement.
    EXPECT_FALSE (std::isfinite (panel.getMeasuredIL()) && panel.getMeasuredIL() > -70.0f);
    EXPECT_EQ (p->getParamValue (LmParams::integratedLoudness), -72.0f);
    EXPECT_EQ (log.count[LmParams::integratedLoudness], 1);
    EXPECT_EQ (log.count[LmParams::overflow], 1) << "the first state is always written";
    EXPECT_EQ (p->getParamValue (LmParams::overflow), 0.0f);

    // The same again: nothing new for the host.
    play (*p, 0.2, sine (-80.0f));
    panel.update();
    // A second update with the same outcome must stay silent; a host that records automation would
    // otherwise get a point for each refresh.
    EXPECT_EQ (log.count[LmParams::integratedLoudness], 1);
    EXPECT_EQ (log.count[LmParams::overflow], 1);

    // Above 0 LUFS: written as the ceiling of the range, then not again.
    play (*p, 2.0, square);
    panel.update();
    EXPECT_GT (panel.getMeasuredIL(), 0.0f);
    EXPECT_EQ (p->getParamValue (LmParams::integratedLoudness), 0.0f);
    EXPECT_EQ (log.count[LmParams::integratedLoudness], 2);
    play (*p, 0.2, square);
    panel.update();
    // The reading above 0 LUFS may still move, but its limited value stays 0. The count holds only
    // if the comparison with the last write is made after limiting.
    EXPECT_EQ (log.count[LmParams::integratedLoudness], 2);
    // No edit of the user's: no gesture, no undo step, and the window's lists do not count them.
    EXPECT_EQ (log.of (LmParams::integratedLoudness), "v");
    // The measurement writes parameters without the user doing anything, so it must leave nothing
    // to undo and must not mark the preset as changed.
    EXPECT_EQ (editor.undoDepth(), 0);
    EXPECT_FALSE (editor->getMainPresetMgr().isModified());
    EXPECT_EQ (log.touched(), (std::vector<int> { LmParams::integratedLoudness, LmParams::overflow }));
}

TEST (LmLoudness, OverflowAndTheOrangeReadouts)
{
    const juce::Colour orange (0xFFFFA500);
    // The last two rows have the same targets and differ in whether true peak counts. That setting
    // decides the overflow parameter, while the readout turns orange in both.
    const struct
    {
        const char* name;
        float ilTarget, tpTarget;
        bool includesTruePeak;
        bool over, ilOrange, tpOrange;
    } cases[] = {
        // The sine measures about -21 LUFS and -20 dBTP.
        { "no targets", -200.0f, -200.0f, true, false, false, false },
        { "under both", -10.0f, -1.0f, true, false, false, false },
        { "loudness over", -30.0f, -1.0f, true, true, true, false },
        { "true peak over", -10.0f, -25.0f, true, true, false, true },
        { "true peak over, not counted", -10.0f, -25.0f, false, false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        setPlain (*p, LmParams::limiterEnable, 0.0f);
        setPlain (*p, LmParams::loudTarget, c.ilTarget);
        setPlain (*p, LmParams::truePeakTarget, c.tpTarget);
        // Set before the window opens, like the targets, so the first update already judges by it.
        p->setOverIncludesTruePeak (c.includesTruePeak);
        OpenEditor editor (*p);
        ASSERT_NE (editor.editor, nullptr);
        play (*p, 1.0, sine (-20.0f));
        editor.loudness().update();
        EXPECT_NEAR (editor.loudness().getMeasuredTP(), -20.0f, 0.1f);
        // One exceeded target is enough: -21 LUFS is over -30 in the third row, and -20 dBTP is
        // over -25 in the fourth.
        EXPECT_EQ (p->getParamValue (LmParams::overflow), c.over ? 1.0f : 0.0f);
        EXPECT_EQ (editor.loudness().getLevelReadout (0).findColour (juce::Label::textColourId) == orange, c.ilOrange);
        EXPECT_EQ (editor.loudness().getLevelReadout (1).findColour (juce::Label::textColourId) == orange, c.tpOrange);
    }
    // With automation writing off the host hears nothing.
    auto p = makeProcessor();
    setPlain (*p, LmParams::limiterEnable, 0.0f);
    p->setWriteAutomation (false);
    OpenEditor editor (*p);
    HostLog log (*p);
    play (*p, 1.0, sine (-20.0f));
    editor.loudness().update();
    // Neither output parameter is written, but the readout below still shows the level: the
    // setting cuts off the host, not the display.
    EXPECT_TRUE (log.touched().empty());
    EXPECT_EQ (editor.loudness().getLevelReadout (1).getText(), "-20.0");
}

TEST (LmLoudness, MatchIsOneEditFromTheBaseAndWaitsForAReset)
{
    using namespace LmParams;
    auto p = makeProcessor();
    setPlain (*p, inputGain, 2.0f);
    setPlain (*p, ceiling, -1.0f);
    setPlain (*p, threshold, -4.0f);
    setPlain (*p, loudTarget, -14.0f);
    setPlain (*p, truePeakTarget, -1.0f);
    p->setILMargin (0.1);
    p->setTruePeakMargin (0.2);
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    auto& panel = editor.loudness();
    auto& matchButton = panel.getButton (LoudnessComp::matchButton);
    EXPECT_FALSE (matchButton.isEnabled()) << "nothing measured yet";
    play (*p, 1.0, sine (-30.0f));
    panel.update();
    ASSERT_TRUE (matchButton.isEnabled());
    // Kept before the click, because the expected settings further down have to be computed from
    // the reading that MATCH used.
    const float measured = panel.getMeasuredIL();
    editor.limiter().readMeters();
    // Makes sure that a peak is held now, so that finding -144 after the click means it was
    // cleared.
    ASSERT_NE (editor.limiter().getReadout (LimiterComp::inL).getHeldValue(), -144.0f);

    const int undo = editor.undoDepth();
    HostLog log (*p);
    click (matchButton);
    // The limiter switch is in the list although it is already on: MATCH writes all five without
    // asking whether a value differs. One undo step has to cover them together.
    const std::vector<int> written { limiterEnable, threshold, ceiling, truePeakEnable, inputGain };
    EXPECT_EQ (log.touched(), written);
    for (int i : written)
        EXPECT_EQ (log.of (i), "bve") << i;
    EXPECT_EQ (editor.undoDepth(), undo + 1);
    // Ceiling and threshold come to -1 - 0.2 = -1.2. The gain is 2 + 3 + (-14 - 0.1 - measured),
    // so a reading of -20 would give 10.9 dB.
    const auto expected = LoudnessComp::computeMatch (2.0f, -1.0f, -4.0f, -14.0f, measured, 0.1f, -1.0f, 0.2f);
    EXPECT_NEAR (p->getParamValue (ceiling), expected.ceiling, 1e-4f);
    EXPECT_NEAR (p->getParamValue (threshold), expected.threshold, 1e-4f);
    EXPECT_NEAR (p->getParamValue (inputGain), expected.inputGain, 1e-4f);
    EXPECT_EQ (p->getParamValue (truePeakEnable), 1.0f);
    EXPECT_EQ (p->getParamValue (limiterEnable), 1.0f);
    EXPECT_EQ (editor.limiter().getReadout (LimiterComp::inL).getHeldValue(), -144.0f);

    // Further audio does not bring MATCH back: only a reset does.
    play (*p, 0.5, sine (-30.0f));
    panel.update();
    // The audio just played was measured after the settings had changed. Until a reset the button
    // stays off and the captured base is kept, so a second click cannot build on the first result.
    EXPECT_FALSE (matchButton.isEnabled());
    EXPECT_TRUE (panel.isMatchBaseCaptured());
    click (panel.getButton (LoudnessComp::resetButton));
    EXPECT_FALSE (panel.isMatchBaseCaptured());
    // The readout goes empty with the click itself, without waiting for another update.
    EXPECT_EQ (panel.getLevelReadout (0).getText(), "-inf");
    EXPECT_FALSE (matchButton.isEnabled()) << "until something is measured again";
    play (*p, 1.0, sine (-30.0f));
    panel.update();
    EXPECT_TRUE (matchButton.isEnabled());
}

TEST (LmLoudness, TargetArrowsSetBothTargetsAndWrap)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    auto& panel = editor.loudness();
    auto& list = editor->getTargetPresetMgr();
    const int last = list.getNumEntries() - 1;
    ASSERT_EQ (list.getSelectedName(), "None");

    click (panel.getButton (LoudnessComp::nextTarget));
    EXPECT_EQ (list.getSelectedName(), "EBU R128");
    EXPECT_EQ (p->getParamValue (LmParams::loudTarget), -23.0f);
    EXPECT_EQ (p->getParamValue (LmParams::truePeakTarget), -1.0f);
    // Carries the new parameter values to the controls, called by hand so the texts can be checked
    // straight away.
    editor->pollParameters();
    EXPECT_EQ (panel.getTargetPresetText().getText(), "EBU R128");
    EXPECT_EQ (panel.getTargetBox (0).getText(), "-23.0 LUFS");
    EXPECT_EQ (panel.getTargetBox (1).getText(), "-1.0 dBTP");
    // Stepping to a target writes its parameters, but that is a selection and not an edit, so the
    // entry must not appear changed.
    EXPECT_FALSE (list.isModified());

    click (panel.getButton (LoudnessComp::previousTarget));
    click (panel.getButton (LoudnessComp::previousTarget));
    // The first click goes back from "EBU R128" to "None" at index 0; the second one wraps.
    EXPECT_EQ (list.getCurrentIndex(), last) << "previous from the first wraps to the last";
    EXPECT_EQ (list.getSelectedName(), "YouTube");
    EXPECT_EQ (p->getParamValue (LmParams::loudTarget), -14.0f);
    click (panel.getButton (LoudnessComp::nextTarget));
    EXPECT_EQ (list.getCurrentIndex(), 0) << "next from the last wraps to the first";
    // "None" has to write its own values: if it merely left the parameters alone, the -14 of
    // "YouTube" would remain in force.
    EXPECT_EQ (p->getParamValue (LmParams::loudTarget), LmParams::noTarget);
    EXPECT_EQ (p->getParamValue (LmParams::truePeakTarget), LmParams::noTarget);
}

TEST (LmLoudness, ATransportRewindResetsTheReadoutsAsThePreferenceSays)
{
    for (bool resetLimiter : { true, false })
    {
        SCOPED_TRACE (resetLimiter ? "ResetLimiter on" : "ResetLimiter off");
        auto p = makeProcessor();
        p->setResetLimiter (resetLimiter);
        TestPlayHead head;
        // The processor keeps a pointer to an object that is destroyed before it, being declared
        // later. The last line of the loop therefore detaches it, after the inner scope has closed
        // the window.
        p->setPlayHead (&head);
        {
            OpenEditor editor (*p);
            ASSERT_NE (editor.editor, nullptr);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            // Computes the sine from the transport position, so consecutive blocks join without a
            // jump in phase. The position moves on after processing, because the processor has to
            // see the block's first sample.
            const auto run = [&] (int blocks)
            {
                for (int b = 0; b < blocks; ++b)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 256; ++i)
                            buffer.setSample (c, i, sine (-12.0f) (c, head.position + i));
                    p->processBlock (buffer, midi);
                    head.position += 256;
                }
            };
            run (400);
            editor.loudness().update();
            editor.limiter().readMeters();
            ASSERT_GT (editor.loudness().getMaxReadout (0).getHeldValue(), -144.0f);
            ASSERT_GT (editor.limiter().getReadout (LimiterComp::outL).getHeldValue(), -144.0f);

            // 400 blocks of 256 have brought the position to 102400. Going to 0 while still
            // playing is what the processor has to recognize as a rewind.
            head.position = 0; // the host loops back to the start
            // One block is enough to notice the jump and too short to fill a loudness window, so
            // the maximum cannot come back before it is checked.
            run (1);
            editor.loudness().update();
            EXPECT_EQ (editor.loudness().getMaxReadout (0).getHeldValue(), -144.0f);
            // The loudness maximum is cleared in both runs; the preference decides about the
            // limiter's peaks. The meters are not read after the rewind, since the new block would
            // then fill the held peak again.
            EXPECT_EQ (editor.limiter().getReadout (LimiterComp::outL).getHeldValue() == -144.0f, resetLimiter);
        }
        p->setPlayHead (nullptr);
    }
}

//==============================================================================
namespace
{
/** 20 log10 |1 - e^-jw H(e^jw)| from a shape's coefficients at one of its rates. */
double responseFromTaps (const NoiseShapeTable& t, int rateIndex, double f)
{
    // The angle per sample at this frequency, which depends on the table's own rate: the same taps
    // give a different curve at another rate.
    const double w = 2.0 * juce::MathConstants<double>::pi * f / (double) t.rates[rateIndex];
    std::complex<double> h = 0.0;
    for (int k = 0; k < t.taps[rateIndex]; ++k)
        h += (double) t.coefs[rateIndex][k] * std::polar (1.0, -w * k);
    // The factor in front of the sum delays the whole filter by one sample, since error feedback
    // can use only past errors. With all taps at zero this is 20 log10 of 1, or 0 dB.
    return 20.0 * std::log10 (std::abs (1.0 - std::polar (1.0, -w) * h));
}
} // namespace

TEST (LmDither, ThePlotDrawsEachShapesResponseFromTheDithersOwnTables)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    auto& panel = editor.dither();
    auto& view = panel.getView();
    const auto area = view.getGrid().getPlotRect();
    ASSERT_EQ (area, juce::Rectangle<int> (30, 20, 320, 320));
    for (int shape = 0; shape < numNoiseShapes; ++shape)
    {
        SCOPED_TRACE (noiseShapeTables[shape].name);
        setPlain (*p, LmParams::noiseShape, (float) shape);
        editor->pollParameters();
        // Shapes from 10 on are drawn up to 40 kHz from the table nearest 96 kHz, the others up to
        // 20 kHz from the one nearest 44.1 kHz.
        const bool high = shape >= 10;
        auto& axis = view.getGrid().getFirstAxis();
        EXPECT_EQ (axis.getScale().getMax(), high ? 40000.0f : 20000.0f);
        EXPECT_EQ (axis.getLabelText (4), high ? "40k" : "20k");
        EXPECT_EQ (panel.getBox (DitherComp::shapeBox).getText(), noiseShapeTables[shape].name);

        const auto curve = view.getPlot().computeCurve();
        ASSERT_EQ (curve.points.size(), 319u);
        const NoiseShapeTable& table = noiseShapeTables[shape];
        const int rateIndex = table.nearestRateIndex (high ? 96000.0 : 44100.0);
        // Taken from the table and not assumed, because the nearest stored rate need not be the
        // one asked for.
        const double rate = table.rates[rateIndex];
        for (int column : { 0, 37, 80, 160, 240, 300, 318 })
        {
            const double f = curve.frequencies[(size_t) column];
            // Column 160 of 320, for instance, lies at 10 kHz on the lower axis and at 20 kHz on
            // the upper one.
            EXPECT_NEAR (f, column * (high ? 40000.0 : 20000.0) / 320.0, 1e-2) << "the axis under the column";
            // The curve the dither's noise follows, read between its stored points as drawn.
            const double step = rate / 128.0;
            // Finds the stored point below the frequency. With a table at 44100 Hz the points are
            // 344.5 Hz apart, so 10 kHz falls between points 29 and 30, about 2.5 % of the way;
            // the level is then read on a straight line in decibels.
            const int k = (int) (f / step);
            const double a = responseFromTaps (table, rateIndex, k * step);
            const double b = responseFromTaps (table, rateIndex, (k + 1) * step);
            const double level = a + (b - a) * (f - k * step) / step;
            EXPECT_NEAR (curve.levels[(size_t) column], level, 0.03) << f << " Hz";
            // +40 dB at the top edge, -40 dB at the bottom.
            const double y = area.getY() + (1.0 - (level + 40.0) / 80.0) * (area.getHeight() - 1);
            // The plot starts at 20 and spans 319 pixels from first to last row: +40 dB lies at
            // 20, 0 dB at 179.5 and -40 dB at 339.
            EXPECT_NEAR (curve.points[(size_t) column].y, y, 0.2) << f << " Hz";
            EXPECT_EQ (curve.points[(size_t) column].x, (float) (area.getX() + column));
        }
    }
    // "Flat": a horizontal line through the middle.
    setPlain (*p, LmParams::noiseShape, 0.0f);
    // The plot takes up the shape when the parameters are polled; without this it would still show
    // the last shape of the loop.
    editor->pollParameters();
    for (const auto& pt : view.getPlot().computeCurve().points)
        EXPECT_FLOAT_EQ (pt.y, area.getY() + 0.5f * (area.getHeight() - 1));
}

TEST (LmDither, AutomationMovesTheSwitchesWithoutWritingBack)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    ASSERT_NE (editor.editor, nullptr);
    HostLog log (*p);
    setPlain (*p, LmParams::muteDither, 1.0f);
    setPlain (*p, LmParams::bits, 20.0f);
    // The two writes above play the part of the host's automation and are logged as well. Clearing
    // them leaves whatever the window itself writes while it follows.
    log.clear();
    editor->pollParameters();
    EXPECT_TRUE (editor.dither().getButton (DitherComp::muteButton).getToggleState());
    EXPECT_EQ (editor.dither().getBox (DitherComp::bitsBox).getText(), "20");
    // A control that answered automation with a write of its own would send the host a value it
    // had just received.
    EXPECT_TRUE (log.touched().empty());
}
