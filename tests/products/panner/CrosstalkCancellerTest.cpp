#include "CrosstalkCanceller.h"

#include "Sv7TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace sv7test;

namespace
{
struct Canceller
{
    CrosstalkCanceller c {};
    explicit Canceller (int32_t rate) { EXPECT_TRUE (CrosstalkCanceller::init (&c, rate)); }
    ~Canceller() { CrosstalkCanceller::destroy (&c); }
    CrosstalkCanceller* operator->() { return &c; }

    /** Responses of both outputs to an impulse on the left input. */
    std::pair<std::vector<float>, std::vector<float>> leftImpulse (size_t n)
    {
        std::vector<float> l (n, 0.0f), r (n, 0.0f);
        l[0] = 1.0f;
        for (size_t i = 0; i < n; i += 256)
        {
            const size_t m = std::min ((size_t) 256, n - i);
            c.process (&c, l.data() + i, r.data() + i, l.data() + i, r.data() + i, m);
        }
        return { l, r };
    }
};

const int32_t tableRates[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
} // namespace

TEST (CrosstalkCancellerTest, DesignsDelaysAndColumns)
{
    Canceller a (44100);
    a->setAngle (30);
    EXPECT_EQ (a->crossDelay(), 11); // 10.628 rounded
    EXPECT_EQ (a->sosA.gain, 0.1576599f);
    EXPECT_EQ (std::string (crosstalkDesigns.label), "KL_warp4_hp");

    Canceller b (192000);
    b->setAngle (40);
    EXPECT_EQ (b->crossDelay(), 61);
    EXPECT_EQ (b->delay1.size, 64);

    Canceller odd (50000); // not in the table: the 8000 Hz row
    EXPECT_EQ (odd->sampleRate, 8000);
    EXPECT_EQ (odd->angle, 20); // created at 20 degrees

    struct Case
    {
        int32_t request, angle;
    };
    for (auto c : { Case { 15, 20 }, Case { 25, 30 }, Case { 34, 30 }, Case { 45, 40 }, Case { 5, 10 }, Case { 10, 10 } })
    {
        a->setAngle (c.request);
        EXPECT_EQ (a->angle, c.angle) << c.request;
    }

    // The given first sections and the three designs given in full.
    for (int r = 0; r < crosstalkNumRates; ++r)
    {
        const double hp[] = { -0.8549112, -0.8923851, -0.9245026, -0.9446177, -0.961496, -0.9719089,
                              -0.9741613, -0.9858537, -0.9869955, -0.9929016, -0.9934764 };
        EXPECT_EQ (crosstalkDesigns.rates[r], tableRates[r]);
        EXPECT_EQ (crosstalkDesigns.rows[r].flags, 4);
        EXPECT_EQ (crosstalkDesigns.rows[r].order, 6);
        for (int k = 0; k < 4; ++k)
        {
            const CrosstalkDesign& d = crosstalkDesigns.rows[r].designs[k];
            EXPECT_EQ (d.num[0], -1.0f);
            EXPECT_EQ (d.num[1], 0.0f);
            EXPECT_EQ (d.den[0], (float) hp[r]);
            EXPECT_EQ (d.den[1], 0.0f);
        }
    }
    struct Given
    {
        int row, column;
        float num[4], den[4];
    };
    for (const auto& g : { Given { 5, 2, { -1.898867f, 0.925927f, -0.7932962f, -0.05574364f }, { -1.887326f, 0.9182593f, -1.524081f, 0.5510414f } },
                           Given { 6, 0, { -1.907296f, 0.9434555f, -0.4780426f, -0.4309303f }, { -1.914755f, 0.9502022f, -1.215067f, 0.2509823f } },
                           Given { 6, 2, { -1.926303f, 0.941722f, -0.7752734f, -0.04128756f }, { -1.897547f, 0.915086f, -1.546453f, 0.5773315f } } })
    {
        const CrosstalkDesign& d = crosstalkDesigns.rows[g.row].designs[g.column];
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (d.num[2 + k], g.num[k]);
            EXPECT_EQ (d.den[2 + k], g.den[k]);
        }
    }
    EXPECT_EQ (crosstalkDesigns.rows[6].designs[1].delay, 7.847f);
    EXPECT_EQ (crosstalkDesigns.rows[9].designs[3].gain, 0.03397682f);
}

TEST (CrosstalkCancellerTest, ImpulseEchoesBetweenTheOutputs)
{
    // An impulse on the left: itself on the left, -g H (impulse) on the right from d samples
    // on, and that signal's own echo back on the left after another d.
    Canceller c (48000);
    c->setAngle (30);
    const int d = c->crossDelay();
    const float g = c->sosA.gain;
    const auto [l, r] = c.leftImpulse (64);
    EXPECT_EQ (l[0], 1.0f);
    for (int i = 1; i < 2 * d; ++i)
        EXPECT_EQ (l[(size_t) i], 0.0f) << i;
    for (int i = 0; i < d; ++i)
        EXPECT_EQ (r[(size_t) i], 0.0f) << i;
    EXPECT_FLOAT_EQ (r[(size_t) d], -g);
    EXPECT_FLOAT_EQ (l[(size_t) (2 * d)], g * g);

    // Silence in, silence out.
    Canceller s (44100);
    std::vector<float> zl (512, 0.0f), zr (512, 0.0f);
    s->process (&s.c, zl.data(), zr.data(), zl.data(), zr.data(), 512);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_TRUE (zl[i] == 0.0f && zr[i] == 0.0f);

    // A new angle clears the sections' states but keeps the delay rings.
    Canceller k (48000);
    k.leftImpulse (5);
    const float ringValue = k->delay1.buffer[(k->delay1.writePos - 1) & k->delay1.mask];
    EXPECT_NE (ringValue, 0.0f);
    k->setAngle (10);
    EXPECT_EQ (k->delay1.buffer[(k->delay1.writePos - 1) & k->delay1.mask], ringValue);
    for (int i = 0; i < 2 * k->sosA.sections; ++i)
        EXPECT_EQ (k->sosA.state[i], 0.0);
}

TEST (CrosstalkCancellerTest, StableAtEveryRateAndAngle)
{
    for (int32_t rate : tableRates)
        for (int32_t angle : { 10, 20, 30, 40 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << angle << " degrees");
            Canceller c (rate);
            c->setAngle (angle);
            const size_t n = 1 << 16;
            const auto [l, r] = c.leftImpulse (n);
            double total = 0.0, tail = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
                const double e = (double) l[i] * l[i] + (double) r[i] * r[i];
                total += e;
                if (i >= 3 * n / 4)
                    tail += e;
            }
            EXPECT_LT (tail, 1e-12 * total);
        }
}

TEST (CrosstalkCancellerTest, CancelsTheCrosstalkOfASphericalHead)
{
    // A binaural signal on the left channel, through the canceller, then through a rigid-sphere
    // head (radius 8.75 cm, ears at +-90 degrees) from two loudspeakers 1.5 m away at +-angle:
    // the channel separation at the ears, averaged in dB over 300 Hz .. 6 kHz (or 0.35 of the
    // rate), against the head's own separation without the canceller (1.7, 3.4, 4.9 and 6.2 dB).
    // The minimums are what the designs reach from 22.05 kHz up, rounded down; below that some
    // designs fall back to the high-pass alone and only have to beat the head by 2.5 dB.
    struct Expected
    {
        int32_t angle;
        double minimum;
    };
    for (int32_t rate : tableRates)
        for (auto e : { Expected { 10, 8.0 }, Expected { 20, 11.0 }, Expected { 30, 10.5 }, Expected { 40, 12.0 } })
        {
            Canceller c (rate);
            c->setAngle (e.angle);
            const auto [ol, orr] = c.leftImpulse (1 << 14);
            const double top = std::min (6000.0, 0.35 * rate);
            double with = 0.0, without = 0.0;
            const int points = 40;
            for (int k = 0; k < points; ++k)
            {
                const double f = 300.0 * std::pow (top / 300.0, (double) k / (points - 1));
                const auto nearPath = rigidSphere (0.0875, 1.5, (90.0 - e.angle) * M_PI / 180.0, f);
                const auto farPath = rigidSphere (0.0875, 1.5, (90.0 + e.angle) * M_PI / 180.0, f);
                const auto l = spectrumAt (ol, f, rate), r = spectrumAt (orr, f, rate);
                const auto earL = nearPath * l + farPath * r, earR = farPath * l + nearPath * r;
                with += 20.0 * std::log10 (std::abs (earL) / std::abs (earR)) / points;
                without += 20.0 * std::log10 (std::abs (nearPath) / std::abs (farPath)) / points;
            }
            std::printf ("[ figures  ] %d Hz, %2d degrees: separation %.1f dB with the canceller, %.1f dB without\n", rate,
                         e.angle, with, without);
            if (rate >= 22050)
            {
                EXPECT_GE (with, e.minimum) << rate << " " << e.angle;
            }
            EXPECT_GT (with, without + 2.5) << rate << " " << e.angle;
        }
}
