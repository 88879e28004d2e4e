// The six thumbwheels of Quorvex 7's window: each moves one parameter of every active band by
// the same normalised amount, keeping the bands' differences, as one host gesture per band
// parameter and one undo step; the gain wheels move both gains with Option/Alt.

#include "QxEditorTestSupport.h"

using namespace qxed;
using namespace QxLayout;

namespace
{
struct QxEditorWheelsTest : ::testing::Test
{
    QxEditorWheelsTest()
    {
        setBands (p, { 150.0f, 1500.0f }); // three active bands
        for (int b = 0; b < 6; ++b)
        {
            norm (b, QxParams::thresh, 0.2f + 0.1f * (float) b);
            norm (b, QxParams::loGain, 0.5f);
            norm (b, QxParams::hiGain, 0.4f);
        }
    }

    void norm (int band, int offset, float v) { param (p, bandParam (band, offset))->setValueNotifyingHost (v); }
    float norm (int band, int offset) { return p.getParamNormalized (bandParam (band, offset)); }

    std::unique_ptr<QxProcessor> processor = makeProcessor();
    QxProcessor& p = *processor;
};

/** The wheel for a band offset. */
KvThumbwheel& wheelFor (QxEditor& e, int offset)
{
    for (int i = 0; i < 6; ++i)
        if (bandOffsets[i] == offset)
            return *e.getWheel (i);
    return *e.getWheel (0);
}

juce::MouseEvent wheelEvent (KvThumbwheel& w, int y, juce::ModifierKeys mods = {})
{
    return mouseAt (w, { 36, y }, { 36, 100 }, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
}
} // namespace

TEST_F (QxEditorWheelsTest, ADragMovesEveryActiveBandByTheSameAmountClampedAtTheEnds)
{
    OpenEditor e (p);
    auto& w = wheelFor (*e, QxParams::thresh);
    HostLog log (p);
    const int undo = e.undoDepth();
    const float beyond = norm (4, QxParams::thresh);
    w.mouseDown (wheelEvent (w, 100));
    w.mouseDrag (wheelEvent (w, 60)); // 40 px up: +0.4
    const float expectedUp[3] = { 0.6f, 0.7f, 0.8f };
    for (int b = 0; b < 3; ++b)
        EXPECT_NEAR (norm (b, QxParams::thresh), expectedUp[b], 1e-5f) << b;
    w.mouseDrag (wheelEvent (w, 30)); // +0.7: bands 2 and 3 stop at 1
    EXPECT_NEAR (norm (0, QxParams::thresh), 0.9f, 1e-5f);
    EXPECT_EQ (norm (1, QxParams::thresh), 1.0f);
    EXPECT_EQ (norm (2, QxParams::thresh), 1.0f);
    w.mouseDrag (wheelEvent (w, 90)); // back to +0.1: the differences return
    const float expectedBack[3] = { 0.3f, 0.4f, 0.5f };
    for (int b = 0; b < 3; ++b)
        EXPECT_NEAR (norm (b, QxParams::thresh), expectedBack[b], 1e-5f) << b;
    w.mouseUp (wheelEvent (w, 90));
    EXPECT_EQ (norm (4, QxParams::thresh), beyond) << "bands beyond the active ones are never touched";
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (log.of (bandParam (b, QxParams::thresh)), "bve") << b;
    EXPECT_EQ (log.touched().size(), 3u);
    EXPECT_EQ (e.undoDepth(), undo + 1);
    EXPECT_FALSE (p.isGestureOpen());
}

TEST_F (QxEditorWheelsTest, FineControlMovesOneTwentiethAndAWheelStepStartsFromTheCurrentValues)
{
    OpenEditor e (p);
    auto& w = wheelFor (*e, QxParams::thresh);
    w.mouseDown (wheelEvent (w, 100, shift));
    w.mouseDrag (wheelEvent (w, 0, shift));
    w.mouseUp (wheelEvent (w, 0, shift));
    EXPECT_NEAR (norm (0, QxParams::thresh), 0.25f, 1e-5f);

    HostLog log (p);
    const int undo = e.undoDepth();
    juce::MouseWheelDetails notch {};
    notch.deltaY = 0.5f;
    w.mouseWheelMove (wheelEvent (w, 50), notch); // +0.1
    EXPECT_NEAR (norm (0, QxParams::thresh), 0.35f, 1e-5f);
    EXPECT_NEAR (norm (2, QxParams::thresh), 0.55f, 1e-5f);
    EXPECT_EQ (log.of (bandParam (1, QxParams::thresh)), "bve");
    EXPECT_EQ (e.undoDepth(), undo + 1) << "a wheel step is an edit of its own";
}

TEST_F (QxEditorWheelsTest, WithAltTheOtherGainFollowsFromTheMomentAltWentDown)
{
    OpenEditor e (p);
    auto& w = wheelFor (*e, QxParams::loGain);
    HostLog log (p);
    w.mouseDown (wheelEvent (w, 100));
    w.mouseDrag (wheelEvent (w, 90)); // lo +0.1, hi still
    EXPECT_NEAR (norm (0, QxParams::loGain), 0.6f, 1e-5f);
    EXPECT_NEAR (norm (0, QxParams::hiGain), 0.4f, 1e-5f);
    {
        ScopedModifiers m (alt);
        w.mouseDrag (wheelEvent (w, 80)); // Alt down: the high gains start from where they are
        EXPECT_NEAR (norm (0, QxParams::loGain), 0.7f, 1e-5f);
        EXPECT_NEAR (norm (0, QxParams::hiGain), 0.4f, 1e-5f);
        w.mouseDrag (wheelEvent (w, 70)); // both +0.1 from there
        EXPECT_NEAR (norm (0, QxParams::loGain), 0.8f, 1e-5f);
        EXPECT_NEAR (norm (0, QxParams::hiGain), 0.5f, 1e-5f);
        EXPECT_NEAR (norm (2, QxParams::hiGain), 0.5f, 1e-5f);
    }
    w.mouseDrag (wheelEvent (w, 60)); // Alt released: the high gains stay
    w.mouseUp (wheelEvent (w, 60));
    EXPECT_NEAR (norm (1, QxParams::loGain), 0.9f, 1e-5f);
    EXPECT_NEAR (norm (1, QxParams::hiGain), 0.5f, 1e-5f);
    // Both gains of every active band were in the one gesture.
    for (int b = 0; b < 3; ++b)
        for (int o : { QxParams::loGain, QxParams::hiGain })
            EXPECT_EQ (log.of (bandParam (b, o)), "bve") << b << " " << o;
}

TEST_F (QxEditorWheelsTest, ADoubleClickSetsEveryActiveBandToTheFirstBandsDefault)
{
    OpenEditor e (p);
    auto& w = wheelFor (*e, QxParams::thresh);
    HostLog log (p);
    w.mouseDoubleClick (wheelEvent (w, 50));
    const float d = p.getParamDefaultNormalized (bandParam (0, QxParams::thresh));
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (norm (b, QxParams::thresh), d) << b;
    EXPECT_NE (norm (3, QxParams::thresh), d);
    EXPECT_TRUE (log.eachOneGesture());
}
