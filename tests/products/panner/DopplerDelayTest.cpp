#include "DopplerDelay.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Line
{
    DopplerDelay d {};
    Line (int32_t maxDelay, float initial) { EXPECT_TRUE (DopplerDelay::init (&d, maxDelay, initial)); }
    ~Line() { DopplerDelay::release (&d); }
    DopplerDelay* operator->() { return &d; }

    std::vector<float> run (const std::vector<float>& x, size_t block = 256)
    {
        std::vector<float> y (x.size());
        for (size_t i = 0; i < x.size(); i += block)
            d.process (x.data() + i, y.data() + i, std::min (block, x.size() - i));
        return y;
    }
};

/** Frequency of a sine from its rising zero crossings between two sample positions. */
double measuredFrequency (const std::vector<float>& y, size_t from, size_t to, double rate)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + y[i - 1] / (y[i - 1] - y[i]);
            if (first < 0.0)
                first = t;
            else
                ++count;
            last = t;
        }
    return count * rate / (last - first);
}
} // namespace

TEST (DopplerDelayTest, DelayIsDistanceOverTheSpeedOfSound)
{
    // An impulse behind 100 feet at 48 kHz arrives 100 * 48000 / 1129 = 4251.55 samples later,
    // split between its two neighbouring samples by linear interpolation.
    Line line (12815, 0.0f);
    const float delay = 100.0f * 48000.0f / 1129.0f;
    line->requestDopplerDelay (delay, false);
    std::vector<float> x (6000, 0.0f);
    x[0] = 1.0f;
    const auto y = line.run (x);
    const int whole = (int) delay;
    const float frac = delay - (float) whole;
    EXPECT_NEAR (y[(size_t) whole], 1.0f - frac, 1e-3f);
    EXPECT_NEAR (y[(size_t) whole + 1], frac, 1e-3f);
    EXPECT_NEAR (y[(size_t) whole] * (float) whole + y[(size_t) whole + 1] * (float) (whole + 1), delay, 1e-2f);
}

TEST (DopplerDelayTest, MovingSourceShiftsPitchByDoppler)
{
    // A source approaching at 60 ft/s and one receding at 60 ft/s, the delay re-requested every
    // 20 ms control block and reached by a glide of one block, as the virtual source does: the
    // pitch is f * c / (c - v) for the approach and f * c / (c + v) for the retreat (within 1 %).
    const double rate = 48000.0, c = 1129.0, f = 1000.0;
    const size_t block = 960;
    for (double v : { 60.0, -60.0 })
    {
        SCOPED_TRACE (v);
        Line line (40000, 0.0f);
        line->setRampLength (block);
        double distance = 200.0;
        line->requestDopplerDelay ((float) (distance * rate / c), false);
        std::vector<float> y;
        std::vector<float> x (block);
        size_t t = 0;
        for (int b = 0; b < 100; ++b)
        {
            for (size_t i = 0; i < block; ++i, ++t)
                x[i] = (float) std::sin (2.0 * M_PI * f * (double) t / rate);
            distance -= v * (double) block / rate;
            line->requestDopplerDelay ((float) (distance * rate / c), true);
            std::vector<float> out (block);
            line->process (x.data(), out.data(), block);
            y.insert (y.end(), out.begin(), out.end());
        }
        const double expected = f * c / (c - v);
        EXPECT_NEAR (measuredFrequency (y, 40000, 90000, rate), expected, 0.01 * expected);
    }
}

TEST (DopplerDelayTest, JumpsGlideOrFadeWithoutClicks)
{
    const double w = 2.0 * M_PI * 500.0 / 48000.0;
    std::vector<float> x (8192);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (w * (double) i);

    // Doppler mode: a jump of 300 samples glides; the slope stays within the pitch the glide gives.
    {
        Line line (4000, 50.0f);
        line.run (std::vector<float> (1024, 0.0f));
        line->requestDopplerDelay (350.0f, true);
        const auto y = line.run (x);
        EXPECT_NEAR (line->delay, 350.0f, 1e-2f);
        EXPECT_LT (kvtest::maxStep (y), (float) w * (1.0f + 300.0f / 256.0f) * 1.01f);
    }
    // Plain mode: the same jump fades out and in, one xfadeLength each, silent at the jump (on a
    // constant signal the output is the gain itself).
    {
        Line line (4000, 50.0f);
        line->requestMode (true, false);
        std::vector<float> ones (2048, 1.0f);
        line.run (ones);
        line->requestPlainDelay (350.0f, true);
        const auto y = line.run (ones, 1024);
        EXPECT_EQ (line->delay, 350.0f);
        EXPECT_FLOAT_EQ (y[0], 1.0f);
        EXPECT_NEAR (y[255], 1.0f / 256.0f, 1e-5f);
        EXPECT_NEAR (y[256], 0.0f, 1e-6f);
        EXPECT_NEAR (y[511], 255.0f / 256.0f, 1e-5f);
        EXPECT_EQ (y[512], 1.0f);
        EXPECT_LT (kvtest::maxStep (y), 1.0f / 256.0f + 1e-5f);
    }
}

TEST (DopplerDelayTest, RequestsWaitForRunningChangesAndAreBounded)
{
    Line line (1000, 10.0f);
    line->requestDopplerDelay (-5.0f, false);
    EXPECT_EQ (line->pendingDopplerDelay, 0.0f);
    line->requestDopplerDelay (5000.0f, false);
    EXPECT_EQ (line->pendingDopplerDelay, 1000.0f);

    // Requests during a glide wait, and only the last one is applied.
    line->requestDopplerDelay (100.0f, true);
    line.run (std::vector<float> (64, 0.0f));
    EXPECT_EQ (line->remaining, 256u - 64u);
    line->requestDopplerDelay (300.0f, true);
    line->requestDopplerDelay (200.0f, true);
    line.run (std::vector<float> (192, 0.0f));
    EXPECT_NEAR (line->delay, 100.0f, 1e-3f);
    line.run (std::vector<float> (256, 0.0f));
    EXPECT_NEAR (line->delay, 200.0f, 1e-3f);

    // A ramped plain request equal to the current delay does nothing.
    line->requestMode (true, false);
    line->requestPlainDelay (line->delay, true);
    line.run (std::vector<float> (16, 0.0f));
    EXPECT_EQ (line->remaining, 0u);

    // Back to doppler mode with a new distance pending: first a plain cross-fade to it, then
    // the mode one call after the fade.
    line->requestDopplerDelay (150.0f, true);
    line->requestMode (false, true);
    line.run (std::vector<float> (100, 0.0f), 100);
    EXPECT_EQ (line->plainMode, 1);
    line.run (std::vector<float> (412, 0.0f), 412);
    EXPECT_EQ (line->plainMode, 1);
    EXPECT_EQ (line->delay, 150.0f);
    line.run (std::vector<float> (1, 0.0f), 1);
    EXPECT_EQ (line->plainMode, 0);
}
