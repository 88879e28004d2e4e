// The waypoint sequencer: where the source is at a given beat for each visiting order, with
// disabled slots, slot lengths, the free clock, the interpolation curves and the spherical path.

#include "AutoPan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Drives a waypoint sequencer to chosen beats and compares the source position with one worked out
// from the waypoints. Most tests build a sequencer with makeSequencer, move its clock with at and
// compare through EXPECT_AT against mix, a straight blend of two waypoints. The sequencer keeps
// its state between updates, which matters for the flyback flag and the free clock. Other tests
// cover slot lengths, the shaping curves, the spherical path, beats before zero and the lazy
// recomputation of slot data.
struct P
{
    float x, y, z;
};

/** Waypoint k: distinct in every coordinate. */
P waypoint (int k)
{
    // Different steps per axis make a swapped coordinate or a wrong slot show up: slot 1 is (11,
    // -1, 1), slot 2 is (21, 1, 2).
    return { 10.0f * k + 1.0f, 2.0f * k - 3.0f, (float) k };
}

P mix (P a, P b, float t)
{
    return { a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z) };
}

/** A sequencer on host beats with n enabled slots at the waypoints. */
AutoPan makeSequencer (int n, int dir)
{
    AutoPan a;
    // Growing to the maximum first leaves disabled slots behind the n used ones, because a lower
    // count does not shorten the list. The orders must then wrap at n and not at the list's
    // length.
    a.setNumSlots (AutoPan::maxSlots);
    a.setNumSlots (n);
    for (int k = 0; k < n; ++k)
    {
        const P p = waypoint (k);
        a.setSlotPosition (k, p.x, p.y, p.z);
        a.setSlotEnabled (k, true);
    }
    a.setSync (0);
    a.setSeqDir (dir);
    return a;
}

P at (AutoPan& a, double beats)
{
    // 24000 samples per beat at 48 kHz is 120 beats per minute, which keeps the sample count in
    // step with the beat position. With setSync (0) the beat argument sets the position; the free
    // clock uses the count.
    a.updateTransportTime ((int64_t) std::llround (beats * 24000.0), 48000.0, beats);
    P p {};
    a.getPosition (p.x, p.y, p.z);
    return p;
}

// Each argument is expanded three times, so passing at (a, beats) updates the sequencer three
// times at the same beat. That is fine for a position, but a flag that depends on the previous
// update needs a single call to at.
#define EXPECT_AT(p, q)                                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        EXPECT_NEAR ((p).x, (q).x, 1e-4f);                                                                             \
        EXPECT_NEAR ((p).y, (q).y, 1e-4f);                                                                             \
        EXPECT_NEAR ((p).z, (q).z, 1e-4f);                                                                             \
    } while (0)
} // namespace

TEST (AutoPanTest, EachOrderVisitsTheSlotsOnTheBeats)
{
    struct Case
    {
        int dir;
        double beats;
        // The position is from + t * (to - from), so at t = 0.5 the pair may be given either way
        // round. The cycle is 4 beats for forward and backward, 3 for the two jump orders and 6
        // for fwdBkwd: its beat 4.5 is 1.5 beats into the way back, halfway from slot 2 to slot 1.
        int from, to;
        float t;
    };
    // Four slots, one beat each.
    const std::vector<Case> cases = {
        { AutoPan::forward, 0.0, 0, 1, 0.0f },   { AutoPan::forward, 1.5, 1, 2, 0.5f },
        { AutoPan::forward, 3.5, 3, 0, 0.5f },   { AutoPan::forward, 5.25, 1, 2, 0.25f },
        { AutoPan::fwdJump, 2.5, 2, 3, 0.5f },   { AutoPan::fwdJump, 3.0, 0, 1, 0.0f },
        { AutoPan::fwdJump, 4.5, 1, 2, 0.5f },   { AutoPan::backward, 0.25, 0, 3, 0.25f },
        { AutoPan::backward, 1.5, 3, 2, 0.5f },  { AutoPan::backward, 3.5, 1, 0, 0.5f },
        { AutoPan::bkwdJump, 0.5, 2, 3, 0.5f },  { AutoPan::bkwdJump, 1.5, 2, 1, 0.5f },
        { AutoPan::bkwdJump, 3.0, 0, 0, 0.0f },  { AutoPan::fwdBkwd, 1.5, 1, 2, 0.5f },
        { AutoPan::fwdBkwd, 3.0, 3, 3, 0.0f },   { AutoPan::fwdBkwd, 4.5, 2, 1, 0.5f },
        { AutoPan::fwdBkwd, 5.75, 1, 0, 0.75f }, { AutoPan::fwdBkwd, 6.0, 0, 0, 0.0f },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "dir " << k.dir << " beat " << k.beats);
        AutoPan a = makeSequencer (4, k.dir);
        EXPECT_AT (at (a, k.beats), mix (waypoint (k.from), waypoint (k.to), k.t));
    }
}

TEST (AutoPanTest, FlybackMarksTheReturnSegmentOrTheJump)
{
    struct Case
    {
        int dir;
        std::vector<double> flybackBeats; // quarter-beat steps from 0 to 8 where the flag is set
    };
    const std::vector<Case> cases = {
        // The glide from the last slot to slot 0.
        { AutoPan::forward, { 3.0, 3.25, 3.5, 3.75, 7.0, 7.25, 7.5, 7.75 } },
        // The step at which the index falls back: every 3 beats.
        { AutoPan::fwdJump, { 3.0, 6.0 } },
        // The segment that starts at slot 0.
        { AutoPan::backward, { 0.0, 3.25, 3.5, 3.75, 4.0, 7.25, 7.5, 7.75, 8.0 } },
        { AutoPan::bkwdJump, { 0.25, 3.25, 6.25 } },
        { AutoPan::fwdBkwd, {} },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "dir " << k.dir);
        // One sequencer serves the whole sweep and the steps run in time order, since a jump is
        // flagged at the step where the index changes. A fresh object per step would lose that.
        AutoPan a = makeSequencer (4, k.dir);
        std::vector<double> seen;
        for (int step = 0; step <= 32; ++step)
        {
            at (a, step * 0.25);
            if (a.isFlyback())
                seen.push_back (step * 0.25);
        }
        // Quarter beats are exact in binary, so the lists can be compared without a tolerance.
        EXPECT_EQ (seen, k.flybackBeats);
    }
}

TEST (AutoPanTest, DisabledSlotsAreSkippedOverTheTimeTheySpan)
{
    AutoPan a = makeSequencer (3, AutoPan::forward);
    // Disabling a slot keeps its beat in the cycle, which stays 3 beats long; the glide from slot
    // 0 to slot 2 simply takes two of them.
    a.setSlotEnabled (1, false);
    // Beat 1.5 is inside the disabled slot: 1.5 of the 2 beats from slot 0 to slot 2.
    EXPECT_AT (at (a, 1.5), mix (waypoint (0), waypoint (2), 0.75f));
    EXPECT_AT (at (a, 0.5), mix (waypoint (0), waypoint (2), 0.25f));
    EXPECT_EQ (a.getCurrentSlot(), 0);
    EXPECT_AT (at (a, 2.5), mix (waypoint (2), waypoint (0), 0.5f));

    // A single enabled slot holds the source there.
    a.setSlotEnabled (2, false);
    EXPECT_AT (at (a, 1.3), waypoint (0));
    EXPECT_AT (at (a, 2.7), waypoint (0));
}

TEST (AutoPanTest, SlotLengthIsBeatMulTimesTheModifier)
{
    struct Case
    {
        float beatMul;
        int beatMod;
        // The modifier scales the length: 0 leaves it, 1 multiplies by 3/2 and 2 by 2/3. A
        // multiplier of 2 with modifier 1 gives 2 * 1.5 = 3 beats.
        double beatsPerSlot;
    };
    const std::vector<Case> cases = {
        { 2.0f, 1, 3.0 },          // "x2", dotted
        { 1.0f, 2, 2.0 / 3.0 },    // "1", triplet
        { 0.0625f, 0, 0.0625 },    // "1/16"
        { 16.0f, 0, 16.0 },        // "x16"
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.beatMul << " " << k.beatMod);
        AutoPan a = makeSequencer (4, AutoPan::forward);
        a.setBeatMul (k.beatMul);
        a.setBeatMod (k.beatMod);
        EXPECT_AT (at (a, 1.5 * k.beatsPerSlot), mix (waypoint (1), waypoint (2), 0.5f));
        // The small offset puts the beat just past the start of slot 2, and moves the source far
        // less than the tolerance.
        EXPECT_AT (at (a, 2.0 * k.beatsPerSlot + 1e-9), waypoint (2));
    }
}

TEST (AutoPanTest, FreeClockRunsAtTheRateAndStaysContinuousAcrossRateChanges)
{
    AutoPan a = makeSequencer (4, AutoPan::forward);
    a.setSync (1);
    a.setLfoRate (120.0f); // two slot steps per second
    const auto clockAt = [&] (int64_t count) {
        a.updateTransportTime (count, 48000.0, 999.0); // host beats do not matter
        return a.clockPosition();
    };
    EXPECT_NEAR (clockAt (24000), 1.0, 1e-12);
    EXPECT_NEAR (clockAt (48000), 2.0, 1e-12);
    // A rate change must affect only the time that follows. From 2.0, one more second at 60 steps
    // per minute gives 3.0; scaling the whole count by the new rate would give 2.0.
    a.setLfoRate (60.0f);
    EXPECT_NEAR (a.clockPosition(), 2.0, 1e-12);
    EXPECT_NEAR (clockAt (96000), 3.0, 1e-12);

    // The host jumping back restarts the free clock from 0.
    EXPECT_NEAR (clockAt (48000), 1.0, 1e-12);
    EXPECT_NEAR (clockAt (96000), 2.0, 1e-12);
}

TEST (AutoPanTest, InterpolationCurves)
{
    struct Case
    {
        int shape;
        // For the linear shape, warp sets how much of the segment is spent moving: all of it at
        // 0.5, 5 % at either end. At 0.75 the share is halfway between, 0.525, so x = 0.2625 gives
        // 0.5.
        float warp, x, expected;
    };
    const double s25 = (std::sin (M_PI * 0.25 - M_PI / 2.0) + 1.0) / 2.0;
    // The exponential shape is x to a power that runs from 10 at warp 0 through 1 at 0.5 to 0.1 at
    // 1; warp 0.25 lies halfway between 10 and 1, hence 5.5. Above 0.5 the sinusoid blends towards
    // a straight line, half and half at 0.75.
    const std::vector<Case> cases = {
        { AutoPan::linear, 0.5f, 0.3f, 0.3f },
        { AutoPan::linear, 1.0f, 0.025f, 0.5f },  // arrives after 5 % and holds
        { AutoPan::linear, 1.0f, 0.06f, 1.0f },
        { AutoPan::linear, 0.0f, 0.9f, 0.0f },    // holds, then moves in the last 5 %
        { AutoPan::linear, 0.0f, 0.975f, 0.5f },
        { AutoPan::linear, 0.75f, 0.2625f, 0.5f },
        { AutoPan::exponential, 0.0f, 0.5f, (float) std::pow (0.5, 10.0) },
        { AutoPan::exponential, 0.5f, 0.3f, 0.3f },
        { AutoPan::exponential, 1.0f, 0.5f, (float) std::pow (0.5, 0.1) },
        { AutoPan::exponential, 0.25f, 0.5f, (float) std::pow (0.5, 5.5) },
        { AutoPan::sinusoid, 0.5f, 0.25f, (float) s25 },
        { AutoPan::sinusoid, 0.5f, 0.5f, 0.5f },
        { AutoPan::sinusoid, 1.0f, 0.3f, 0.3f },
        { AutoPan::sinusoid, 0.0f, 0.3f, 0.1f },
        { AutoPan::sinusoid, 0.0f, 0.8f, 1.0f },
        { AutoPan::sinusoid, 0.75f, 0.25f, (float) (0.5 * s25 + 0.5 * 0.25) },
        { 7, 0.5f, 0.4f, 0.4f }, // unknown shapes are linear
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << k.shape << " warp " << k.warp << " x " << k.x);
        EXPECT_NEAR (AutoPan::shapeValue (k.x, k.shape, k.warp), k.expected, 2e-6f);
    }

    // Every curve runs from 0 to 1.
    for (int shape = 0; shape < 3; ++shape)
        for (float warp : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
        {
            // Exact end values let one segment start where the previous one stopped, whatever the
            // shape.
            EXPECT_NEAR (AutoPan::shapeValue (0.0f, shape, warp), 0.0f, 1e-6f);
            EXPECT_NEAR (AutoPan::shapeValue (1.0f, shape, warp), 1.0f, 1e-6f);
        }

    // The curve applies to the sequencer's fraction.
    AutoPan a = makeSequencer (4, AutoPan::forward);
    a.setInterpShape (AutoPan::exponential);
    a.setShapeWarp (0.0f);
    // Halfway through the beat the shaped fraction is only 0.5^10, about 0.001, so the source has
    // barely left waypoint 1.
    EXPECT_AT (at (a, 1.5), mix (waypoint (1), waypoint (2), (float) std::pow (0.5, 10.0)));

    std::vector<float> values = { 0.0f, 0.25f, 0.5f, 1.0f };
    // The array form shapes the fractions in place.
    applyInterpShape (values.data(), (int) values.size(), AutoPan::sinusoid, 0.5f);
    EXPECT_NEAR (values[1], (float) s25, 1e-6f);
    EXPECT_NEAR (values[2], 0.5f, 1e-6f);
}

TEST (AutoPanTest, SphericalPathKeepsTheDistanceLinearPathIsStraight)
{
    AutoPan a;
    a.setNumSlots (2);
    a.setSlotPosition (0, 10.0f, 0.0f, 0.0f);
    a.setSlotPosition (1, -10.0f, 0.0f, 0.0f);
    // Slot 0 is enabled from the start, but slots added by setNumSlots are not.
    a.setSlotEnabled (1, true);
    a.setSync (0);

    // Azimuths 90 and -90: the way round goes through 270, behind the listener.
    a.setSpherical (true);
    // The extra parentheses keep the preprocessor from splitting the braces at their commas.
    EXPECT_AT (at (a, 0.5), (P { 0.0f, -10.0f, 0.0f }));
    for (double beat = 0.0; beat < 1.0; beat += 0.05)
    {
        const P p = at (a, beat);
        EXPECT_NEAR (std::sqrt (p.x * p.x + p.y * p.y + p.z * p.z), 10.0f, 1e-4f) << beat;
        EXPECT_LE (p.y, 1e-4f) << beat;
    }

    a.setSpherical (false);
    EXPECT_AT (at (a, 0.5), (P { 0.0f, 0.0f, 0.0f }));
    EXPECT_AT (at (a, 0.25), (P { 5.0f, 0.0f, 0.0f }));

    // Elevation and distance are interpolated as well.
    a.setSpherical (true);
    // Slot 0 is 10 away at elevation 0, slot 1 is 20 away straight up. Halfway gives distance 15
    // at elevation 45 degrees, so y and z are both about 10.607.
    a.setSlotPosition (0, 0.0f, 10.0f, 0.0f);
    a.setSlotPosition (1, 0.0f, 0.0f, 20.0f);
    const P p = at (a, 0.5);
    EXPECT_NEAR (p.x, 0.0f, 1e-4f);
    EXPECT_NEAR (p.y, 15.0f * std::cos (M_PI / 4.0), 1e-4f);
    EXPECT_NEAR (p.z, 15.0f * std::sin (M_PI / 4.0), 1e-4f);
}

TEST (AutoPanTest, ANegativeClockStaysInsideTheSlots)
{
    for (int dir = 0; dir <= 4; ++dir)
    {
        SCOPED_TRACE (dir);
        AutoPan a = makeSequencer (4, dir);
        // Starting at -9.75 goes back more than one full cycle in each order, so adding a single
        // cycle length would not bring the clock into range.
        for (double beat = -9.75; beat < 0.0; beat += 0.25)
        {
            const P p = at (a, beat);
            EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.z)) << beat;
            EXPECT_GE (a.getCurrentSlot(), 0);
            EXPECT_LT (a.getCurrentSlot(), 4);
        }
    }
    // Forward: a clock before the start continues the cycle backwards in time.
    AutoPan a = makeSequencer (4, AutoPan::forward);
    EXPECT_AT (at (a, -0.5), mix (waypoint (3), waypoint (0), 0.5f));
}

TEST (AutoPanTest, NumSlotsGrowsTheListAndMarksForRecomputation)
{
    AutoPan a;
    EXPECT_EQ (a.getSlotCount(), 1);
    EXPECT_TRUE (a.getSlot (0).enabled);
    a.setNumSlots (5);
    EXPECT_EQ (a.getSlotCount(), 5);
    EXPECT_FALSE (a.getSlot (4).enabled);
    a.setNumSlots (3);
    EXPECT_EQ (a.getSlotCount(), 5); // never shrinks
    EXPECT_TRUE (a.getNeedsUpdate());
    // Called for its side effect: reading the current slot does the pending recomputation and
    // clears the mark.
    a.getCurrentSlot();
    EXPECT_FALSE (a.getNeedsUpdate());
    a.setSeqDir (AutoPan::backward); // plain setters do not mark
    EXPECT_FALSE (a.getNeedsUpdate());
}
