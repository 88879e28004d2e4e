// The endless wheel: how far a drag or a wheel step turns it (value units of 100 pixels, fine
// control, the amount kept across a change of fine control), the frames it shows while turning
// (no jump where the strip wraps), and the order of its notifications.

#include "KvThumbwheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Builds a left-button event at x 10. The press position handed to the event is the current
// position too, so JUCE's distance from the drag start is 0 in each event, and a drag shows only
// in how y changes from call to call.
juce::MouseEvent at (juce::Component& c, int y, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p (10.0f, (float) y);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                             mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                             &c, now, p, now, clicks, false);
}

// Writes each notification as its tag and a letter (s start, v value, e end, d double click), so a
// string comparison checks which calls came and in what order.
struct Recorder : KvThumbwheel::Listener
{
    explicit Recorder (char tag) : tag (tag) {}
    void thumbwheelValueChanged (KvThumbwheel* w) override
    {
        events += tag;
        events += 'v';
        last = w->getValue();
    }
    void thumbwheelDragStarted (KvThumbwheel*) override { events += std::string (1, tag) + 's'; }
    void thumbwheelDragEnded (KvThumbwheel*) override { events += std::string (1, tag) + 'e'; }
    void thumbwheelDoubleClicked (KvThumbwheel*) override { events += std::string (1, tag) + 'd'; }
    char tag;
    std::string events;
    float last = 0.0f;
};

// Sets only the frame counts and loads no picture, since the tests ask for frame numbers and never
// paint.
struct Strip24 : KvImageStrip
{
    Strip24() { frameCount = totalFrames = rows = 24; }
};

// Shares one setup: 28 pixels for a full turn of 24 frames, 100 pixels for a value unit, and a
// factor of 0.05 for fine control. The strip is declared before the wheel, so it is destroyed
// after the wheel that was given its address.
struct KvThumbwheelTest : ::testing::Test
{
    KvThumbwheelTest()
    {
        wheel.setStripImage (&strip);
        wheel.setPixelsPerTurn (28);
        wheel.setSensitivity (100, 0.05f);
        wheel.addListener (&recorder);
        wheel.setBounds (0, 0, 72, 32);
    }
    Strip24 strip;
    KvThumbwheel wheel { nullptr };
    Recorder recorder { 'a' };
};
} // namespace

TEST_F (KvThumbwheelTest, ADragTurnsOneValueUnitPerHundredPixelsUpAndAFineDragOneTwentieth)
{
    const struct
    {
        juce::ModifierKeys mods;
        int pixelsUp;
        // Value expected after the drag: 37 pixels down give -37 / 100 = -0.37, and 40 pixels up
        // with the right button give 40 / 100 * 0.05 = 0.02.
        float value;
    } cases[] = { { {}, 100, 1.0f },
                  { {}, -37, -0.37f },
                  { juce::ModifierKeys::shiftModifier, 100, 0.05f },
                  { juce::ModifierKeys::ctrlModifier, 100, 0.05f },
                  { juce::ModifierKeys::rightButtonModifier, 40, 0.02f } };
    for (const auto& c : cases)
    {
        wheel.mouseDown (at (wheel, 200, c.mods)); // held from the press on
        wheel.mouseDrag (at (wheel, 200 - c.pixelsUp, c.mods));
        EXPECT_NEAR (wheel.getValue(), c.value, 1e-5f) << c.pixelsUp;
        wheel.mouseUp (at (wheel, 200 - c.pixelsUp));
        // The next press starts a new edit.
        wheel.mouseDown (at (wheel, 50));
        EXPECT_EQ (wheel.getValue(), 0.0f);
        wheel.mouseUp (at (wheel, 50));
    }
}

TEST_F (KvThumbwheelTest, ChangingFineControlMidDragKeepsTheAmountTurnedAndGoesOnFromThePointer)
{
    const auto fine = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    wheel.mouseDown (at (wheel, 200));
    wheel.mouseDrag (at (wheel, 160));       // 40 px: 0.4
    wheel.mouseDrag (at (wheel, 150, fine)); // shift goes down here: nothing added yet
    EXPECT_NEAR (wheel.getValue(), 0.4f, 1e-5f);
    wheel.mouseDrag (at (wheel, 110, fine)); // 40 px fine: 0.02
    EXPECT_NEAR (wheel.getValue(), 0.42f, 1e-5f);
    // This event only moves the anchor to y 100. The 10 pixels from there to 90 add 0.1 to 0.42;
    // had the way from 110 to 100 counted as well, the result would be above 0.52.
    wheel.mouseDrag (at (wheel, 100)); // shift up: from here at the normal rate
    wheel.mouseDrag (at (wheel, 90));
    EXPECT_NEAR (wheel.getValue(), 0.52f, 1e-5f);
    wheel.mouseUp (at (wheel, 90));
}

TEST_F (KvThumbwheelTest, TheWheelTurnsOneFullStripPerTwentyEightPixelsWithoutAJumpAtTheWrapOrAtAPress)
{
    const auto fine = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    int previous = wheel.getFrame();
    // Down once, then up twice, so a drag also starts from the frame an earlier drag in the same
    // direction left behind.
    for (int direction : { -1, 1, 1 })
    {
        wheel.mouseDown (at (wheel, 300));
        const int start = wheel.getFrame();
        EXPECT_EQ (start, previous) << "a press keeps the picture";
        int wraps = 0;
        for (int px = 1; px <= 90; ++px)
        {
            wheel.mouseDrag (at (wheel, 300 - direction * px));
            const int frame = wheel.getFrame();
            // Between neighbouring pixels the picture moves at most one frame, across the wrap too.
            const int step = ((frame - previous) % 24 + 24) % 24;
            // One pixel is 24 / 28 of a frame, hence at most one step. Modulo 24 a step back reads
            // as 23, and the wrap from 23 to 0 reads as 1: -23 + 24.
            EXPECT_TRUE (step == 0 || step == 1 || step == 23) << px << ": " << previous << " -> " << frame;
            wraps += (previous == 23 && frame == 0) || (previous == 0 && frame == 23);
            if (px % 28 == 0)
            {
                EXPECT_EQ (frame, start) << "one turn every 28 pixels";
            }
            previous = frame;
        }
        EXPECT_GE (wraps, 3) << "90 pixels are more than three turns";
        // The value itself never wraps.
        EXPECT_NEAR (wheel.getValue(), 0.9f * (float) direction, 1e-5f);
        // The release comes at y 0, far from the last drag position. The next pass expects the
        // frame the drag ended on, so a release must not turn the wheel.
        wheel.mouseUp (at (wheel, 0));
    }
    // Fine control turns the picture on from where it stands too.
    wheel.mouseDown (at (wheel, 300));
    wheel.mouseDrag (at (wheel, 290));
    const int before = wheel.getFrame();
    wheel.mouseDrag (at (wheel, 289, fine));
    // Only 0 or 1 passes here: the fine pixel goes upwards, so a step back (23) would mean the
    // picture was re-anchored wrongly.
    const int step = ((wheel.getFrame() - before) % 24 + 24) % 24;
    EXPECT_TRUE (step == 0 || step == 1) << before << " -> " << wheel.getFrame();
    wheel.mouseUp (at (wheel, 289));
}

TEST_F (KvThumbwheelTest, AWheelStepIsAWholeEditAndEveryListenerHearsLastAddedFirst)
{
    Recorder second ('b');
    wheel.addListener (&second);
    wheel.addListener (&second); // once only
    juce::MouseWheelDetails notch {};
    notch.deltaY = 0.5f;
    wheel.mouseWheelMove (at (wheel, 10), notch);
    EXPECT_NEAR (second.last, 0.1f, 1e-6f);
    // One notch is a complete edit for each listener: start, value, end. Doubled letters in the b
    // string would mean the second addListener had registered the same recorder again.
    EXPECT_EQ (second.events + "|" + recorder.events, "bsbvbe|asavae");
    wheel.mouseWheelMove (at (wheel, 10, juce::ModifierKeys::shiftModifier), notch);
    EXPECT_NEAR (recorder.last, 0.005f, 1e-6f) << "a step starts from nothing; fine is a twentieth";

    recorder.events.clear();
    second.events.clear();
    wheel.mouseDoubleClick (at (wheel, 10, {}, 2));
    EXPECT_EQ (second.events + recorder.events, "bdad");
    wheel.removeListener (&second);
    wheel.mouseDown (at (wheel, 10));
    wheel.mouseUp (at (wheel, 10));
    // Still the text from the double click: the press and release after removeListener left no
    // letters.
    EXPECT_EQ (second.events, "bd");
}
