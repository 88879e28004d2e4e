// The spatial engine: choice of direct sources, placement of the direct and image sources, the
// position smoother, the reverb send, the cross-faded switches (bypass, reflections, reverb,
// output configuration), the sequencer driven by the transport, the output meter's hand-over to
// the editor's reads, and the HRTF worker with its hand-over to the audio thread.

#include "DPanFx.h"
#include "BuiltinHrtf.h"
#include "HandoverTestSupport.h"
#include "HrtfTestFiles.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "NonRegularFileSupport.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
constexpr double degrees = 180.0 / M_PI;

/** Stands in for the container: the pending set name and the HRTF folders. */
class FakeContainer : public DPanHrtfSource
{
public:
    ~FakeContainer() override { kvFree (pending); }
    void post (const char* name)
    {
        std::lock_guard<std::mutex> guard (lock);
        kvFree (pending);
        pending = kvStrDup (name);
    }
    char* takePendingHrtfPath() override
    {
        std::lock_guard<std::mutex> guard (lock);
        char* p = pending;
        pending = nullptr;
        return p;
    }
    bool hasPendingHrtfPath() override
    {
        std::lock_guard<std::mutex> guard (lock);
        return pending != nullptr;
    }
    const std::vector<std::string>& getHrtfFolders() const override
    {
        if (onFolders)
            onFolders();
        return folders;
    }

    std::vector<std::string> folders;
    /** Runs on the worker inside a load of a name that is not built in. */
    std::function<void()> onFolders;

private:
    std::mutex lock;
    char* pending = nullptr;
};

/** An engine with its own buffers; blocks are processed as the framework's container does. */
struct Engine
{
    explicit Engine (int numIn = 2, float rate = 48000.0f)
        : numIn (numIn), fx (std::make_unique<DPanFx> (rate, numIn, 2, &container))
    {
    }

    void set (int id, float v) { fx->param (id)->setPending (v); }

    /** Processes in (numIn channels of n samples), returns the two output channels. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& in)
    {
        const size_t n = in[0].size();
        std::vector<std::vector<float>> out (2, std::vector<float> (n));
        std::vector<std::vector<float>> inCopy = in;
        float* ip[2] = { inCopy[0].data(), inCopy[numIn > 1 ? 1 : 0].data() };
        float* op[2] = { out[0].data(), out[1].data() };
        fx->processBlock (ip, op, n);
        return out;
    }

    /** Processes a signal in blocks of the given size and returns the whole output. */
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& in, size_t block)
    {
        std::vector<std::vector<float>> out (2);
        for (size_t start = 0; start < in[0].size(); start += block)
        {
            const size_t m = std::min (block, in[0].size() - start);
            std::vector<std::vector<float>> piece;
            for (const auto& c : in)
                piece.emplace_back (c.begin() + (long) start, c.begin() + (long) (start + m));
            const auto o = process (piece);
            for (int c = 0; c < 2; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), o[(size_t) c].begin(), o[(size_t) c].end());
        }
        return out;
    }

    std::vector<std::vector<float>> silence (size_t n) const { return std::vector<std::vector<float>> ((size_t) numIn, std::vector<float> (n)); }

    std::array<float, 3> position() const
    {
        std::array<float, 3> p {};
        fx->getSourcePosition (p[0], p[1], p[2]);
        return p;
    }

    HrtfLoadResult waitForResult()
    {
        HrtfLoadResult copy;
        const bool came = kvtest::eventually (
            [&]
            {
                HrtfLoadResult* r = fx->takeHrtfLoadResult();
                if (r == nullptr)
                    return false;
                copy = *r;
                delete r;
                return true;
            });
        if (! came)
            ADD_FAILURE() << "no HRTF load result";
        return copy;
    }

    int numIn;
    FakeContainer container;
    std::unique_ptr<DPanFx> fx;
};

std::vector<std::vector<float>> noise (int channels, size_t n, unsigned seed, float level = 0.3f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-level, level);
    std::vector<std::vector<float>> x ((size_t) channels, std::vector<float> (n));
    for (auto& c : x)
        for (float& v : c)
            v = u (rng);
    return x;
}

std::vector<std::vector<float>> sine (int channels, size_t n, double f, double rate = 48000.0, float level = 0.3f)
{
    std::vector<std::vector<float>> x ((size_t) channels, std::vector<float> (n));
    for (auto& c : x)
        for (size_t i = 0; i < n; ++i)
            c[i] = level * (float) std::sin (2.0 * M_PI * f * (double) i / rate);
    return x;
}

double energy (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    double e = 0.0;
    to = std::min (to, x.size());
    for (size_t i = from; i < to; ++i)
        e += (double) x[i] * x[i];
    return e;
}

bool sourceEnabled (DPanFx& e, int i)
{
    return e.getSource (i)->enable.value != 0.0f;
}

struct Polar
{
    float azim, elev, dist, extra;
};

Polar pendingPolar (VirtualSourceFx* s)
{
    return { s->azim.pendingValue.load(), s->elev.pendingValue.load(), s->dist.pendingValue.load(),
             s->distNoDopp.pendingValue.load() };
}

Polar polarOf (double x, double y, double z, double extra)
{
    return { (float) (std::atan2 (x, y) * degrees), (float) (std::atan2 (z, std::hypot (x, y)) * degrees),
             (float) std::sqrt (x * x + y * y + z * z), (float) extra };
}

void expectPolar (const Polar& got, const Polar& want)
{
    EXPECT_NEAR (got.azim, want.azim, 1e-3f);
    EXPECT_NEAR (got.elev, want.elev, 1e-3f);
    EXPECT_NEAR (got.dist, want.dist, 1e-3f);
    EXPECT_NEAR (got.extra, want.extra, 1e-6f);
}

std::string tempFolder (const char* name)
{
    const fs::path p = fs::temp_directory_path() / ("sv7-engine-" + std::to_string (::getpid())) / name;
    fs::create_directories (p);
    return p.string();
}

/** Waits (bounded) until done() holds. */
bool waitUntil (const std::function<bool()>& done)
{
    return kvtest::eventually (done);
}

/** Collects log lines (from any thread) at Info level while it exists. */
class LogCapture
{
public:
    LogCapture() : previousLevel (logGetLevel())
    {
        {
            std::lock_guard<std::mutex> guard (lock());
            lines().clear();
        }
        logSetLevel (kvLogInfo);
        logSetSink (add, nullptr);
    }
    ~LogCapture()
    {
        logSetSink (nullptr, nullptr);
        logSetLevel (previousLevel);
    }
    bool contains (const std::string& text) const
    {
        std::lock_guard<std::mutex> guard (lock());
        for (const auto& l : lines())
            if (l.find (text) != std::string::npos)
                return true;
        return false;
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void add (FILE*, int, const char* line)
    {
        std::lock_guard<std::mutex> guard (lock());
        lines().push_back (line);
    }
    int previousLevel;
};
} // namespace

TEST (DPanFxTest, TimingFollowsTheRate)
{
    struct Case
    {
        float rate;
        int block;
        uint64_t interp;
    };
    for (const Case& k : { Case { 48000.0f, 960, 192 }, Case { 44100.0f, 882, 176 }, Case { 8000.0f, 160, 32 },
                           Case { 192000.0f, 3840, 768 } })
    {
        SCOPED_TRACE (k.rate);
        DPanFx e (k.rate, 2, 2, nullptr);
        EXPECT_EQ (e.getBlockLength(), k.block);
        EXPECT_EQ (e.getInterpLength(), k.interp);
        EXPECT_TRUE (e.isActive());
        EXPECT_FALSE (e.isReflectOn());
        EXPECT_FALSE (e.isReverbOn());
        EXPECT_FALSE (e.isCrosstalkOn());
        EXPECT_EQ (e.getHrtf()->path, "Human");
    }
}

TEST (DPanFxTest, DirectSourcesFollowInputWidthAndEnable)
{
    struct Case
    {
        int numIn;
        float width, directEnable;
        bool mono, pair;
    };
    const std::vector<Case> cases = {
        { 2, 30.0f, 1.0f, false, true }, { 2, 9.9f, 1.0f, true, false }, { 2, 10.0f, 1.0f, false, true },
        { 1, 30.0f, 1.0f, true, false }, { 1, 180.0f, 1.0f, true, false }, { 2, 30.0f, 0.0f, false, false },
        { 1, 30.0f, 0.0f, false, false },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.numIn << " in, width " << k.width << ", enable " << k.directEnable);
        Engine e (k.numIn);
        e.set (DPanFx::pWidth, k.width);
        e.set (DPanFx::pDirectEnable, k.directEnable);
        e.process (e.silence (64));
        EXPECT_EQ (sourceEnabled (*e.fx, 0), k.mono);
        EXPECT_EQ (sourceEnabled (*e.fx, 1), k.pair);
        EXPECT_EQ (sourceEnabled (*e.fx, 2), k.pair);
    }
}

TEST (DPanFxTest, NarrowStereoIsTheMonoSumAndEqualsMonoInput)
{
    Engine stereo (2), mono (1);
    stereo.set (DPanFx::pWidth, 5.0f);
    auto x = noise (1, 9600, 3);
    std::vector<std::vector<float>> both = { x[0], x[0] };
    const auto a = stereo.run (both, 480);
    const auto b = mono.run (x, 480);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[0].size(); ++i)
            ASSERT_FLOAT_EQ (a[(size_t) c][i], b[(size_t) c][i]) << c << " " << i;
    EXPECT_GT (energy (a[0]), 1.0);
}

TEST (DPanFxTest, PlacementOfDirectAndImageSources)
{
    DPanFx e (48000.0f, 2, 2, nullptr);

    // The pair is spread by Width around the source direction.
    e.setSourcePositions (0.0f, 10.0f, 0.0f);
    expectPolar (pendingPolar (e.getSource (0)), polarOf (0, 10, 0, 0));
    expectPolar (pendingPolar (e.getSource (1)), polarOf (-5, 8.660254, 0, 0));
    expectPolar (pendingPolar (e.getSource (2)), polarOf (5, 8.660254, 0, 0));

    // Image sources mirrored at the six walls (all at 10 ft), extra path twice the distance.
    e.setSourcePositions (3.0f, 4.0f, 0.0f);
    const double images[6][3] = { { -23, 4, 0 }, { 17, 4, 0 }, { 3, 16, 0 }, { 3, -24, 0 }, { 3, 4, 20 }, { 3, 4, -20 } };
    for (int w = 0; w < 6; ++w)
    {
        SCOPED_TRACE (w);
        expectPolar (pendingPolar (e.getReflection (w)), polarOf (images[w][0], images[w][1], images[w][2], 20));
    }

    // Each wall has its own distance.
    e.param (DPanFx::pWallDist0 + 2)->value = 3.5f;
    e.param (DPanFx::pWallDist0 + 5)->value = 1.0f;
    e.setSourcePositions (1.0f, 2.0f, 0.5f);
    expectPolar (pendingPolar (e.getReflection (2)), polarOf (1, 5, 0.5, 7));
    expectPolar (pendingPolar (e.getReflection (5)), polarOf (1, 2, -2.5, 2));

    // Straight below; at the origin everything is 0.
    e.setSourcePositions (0.0f, 0.0f, -10.0f);
    expectPolar (pendingPolar (e.getSource (0)), { 0.0f, -90.0f, 10.0f, 0.0f });
    e.setSourcePositions (0.0f, 0.0f, 0.0f);
    expectPolar (pendingPolar (e.getSource (0)), { 0.0f, 0.0f, 0.0f, 0.0f });
}

TEST (DPanFxTest, PositionGlidesThroughTheSmootherWhileStreamingAndJumpsOtherwise)
{
    Engine e;
    // Not streaming yet: the first value jumps.
    e.set (DPanFx::pX, -4.0f);
    e.process (e.silence (960));
    EXPECT_FLOAT_EQ (e.position()[0], -4.0f);
    EXPECT_FLOAT_EQ (e.position()[1], 10.0f);

    Engine s;
    s.process (s.silence (960));
    s.set (DPanFx::pX, 10.0f);
    const std::vector<std::pair<int, float>> progress = { { 1, 0.0489f }, { 5, 0.40f }, { 10, 0.74f }, { 25, 0.987f } };
    int done = 0;
    for (const auto& [blocks, fraction] : progress)
    {
        for (; done < blocks; ++done)
            s.process (s.silence (960));
        EXPECT_NEAR (s.position()[0] / 10.0f, fraction, 0.005f) << blocks;
    }
    // A host block of any size: the position moves once per control block.
    for (int i = 0; i < 100; ++i)
        s.process (s.silence (4096));
    EXPECT_NEAR (s.position()[0], 10.0f, 1e-4f);

    // The glide has no step: consecutive control blocks move by less than 23 % of the way.
    Engine g;
    g.process (g.silence (960));
    g.set (DPanFx::pY, -10.0f);
    float previous = g.position()[1];
    for (int i = 0; i < 50; ++i)
    {
        g.process (g.silence (960));
        EXPECT_LT (std::fabs (g.position()[1] - previous), 0.23f * 20.0f) << i;
        previous = g.position()[1];
    }
}

TEST (DPanFxTest, TheSourceStandsAtItsValuesFromTheStartAndWhenPlacedAgain)
{
    // A new engine: where its values (0, 10, 0) say, before any value arrives.
    Engine e;
    EXPECT_EQ (e.position(), (std::array<float, 3> { 0.0f, 10.0f, 0.0f }));
    expectPolar (pendingPolar (e.fx->getSource (0)), polarOf (0, 10, 0, 0));
    e.process (e.silence (960));
    expectPolar (pendingPolar (e.fx->getReflection (3)), polarOf (0, -30, 0, 20));

    // Placing it again with nothing changed: while streaming the glide goes on; after a reset
    // it stands at the values at once, on the next block.
    e.set (DPanFx::pX, 10.0f);
    e.process (e.silence (960));
    e.fx->requestPlacement();
    e.process (e.silence (960));
    EXPECT_NEAR (e.position()[0], 10.0f * 0.125f, 0.01f);
    e.fx->reset();
    e.fx->requestPlacement();
    EXPECT_NEAR (e.position()[0], 10.0f * 0.125f, 0.01f);
    e.process (e.silence (960));
    EXPECT_EQ (e.position(), (std::array<float, 3> { 10.0f, 10.0f, 0.0f }));
    expectPolar (pendingPolar (e.fx->getSource (0)), polarOf (10, 10, 0, 0));
}

TEST (DPanFxTest, MovingTheSourceDoesNotClick)
{
    // A 700 Hz tone while "X" jumps from 10 ft left to 10 ft right and "Z" from below to above,
    // with and without the Doppler shift. A click is broadband: the fourth difference passes it
    // and all but removes the tone (gain (2 sin (pi f / rate))^4, about 7e-5).
    for (float doppler : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (doppler);
        Engine e;
        e.set (DPanFx::pX, -10.0f);
        e.set (DPanFx::pY, 1.0f);
        e.set (DPanFx::pZ, -3.0f);
        e.set (DPanFx::pDopplerEnable, doppler);
        const auto x = sine (2, 48000 * 3, 700.0);
        std::vector<float> left, right;
        for (size_t start = 0; start < x[0].size(); start += 480)
        {
            if (start == 48000)
            {
                e.set (DPanFx::pX, 10.0f);
                e.set (DPanFx::pZ, 3.0f);
            }
            std::vector<std::vector<float>> piece = { { x[0].begin() + (long) start, x[0].begin() + (long) (start + 480) },
                                                      { x[1].begin() + (long) start, x[1].begin() + (long) (start + 480) } };
            const auto y = e.process (piece);
            left.insert (left.end(), y[0].begin(), y[0].end());
            right.insert (right.end(), y[1].begin(), y[1].end());
        }
        EXPECT_GT (e.position()[0], 9.9f);
        for (const auto* ear : { &left, &right })
        {
            const auto& v = *ear;
            double peak = 0.0, worst = 0.0;
            for (size_t i = 24000; i < v.size(); ++i)
                peak = std::max (peak, (double) std::fabs (v[i]));
            for (size_t i = 24004; i < v.size(); ++i)
                worst = std::max (worst, std::fabs ((double) v[i] - 4.0 * v[i - 1] + 6.0 * v[i - 2] - 4.0 * v[i - 3] + v[i - 4]));
            EXPECT_LT (worst, 0.05 * peak);
        }
    }
}

TEST (DPanFxTest, ReverbSendFollowsDistance)
{
    struct Case
    {
        float rolloff, y;
        double gain;
    };
    const std::vector<Case> cases = {
        { -12.0f, 8.0f, std::pow (2.0 / 8.0, 12.0 / 6.0205999) }, // about 0.063
        { 0.0f, 50.0f, 1.0 },
        { -6.0206f, 1.0f, 1.0 },                                   // inside the minimum distance
        { -6.0206f, 0.0f, 1.0 },                                   // at the listener
        { -6.0206f, 4.0f, 0.5 },
        { -6.0206f, 141.4f, 0.02 },                                // beyond the maximum of 100
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.rolloff << " dB at " << k.y);
        Engine e;
        e.set (DPanFx::pReverbRolloff, k.rolloff);
        e.set (DPanFx::pY, k.y);
        e.process (e.silence (960));
        e.process (e.silence (960));
        EXPECT_NEAR (e.fx->getReverbSend().gain, k.gain, 2e-4 + 1e-4 * k.gain);
    }
}

TEST (DPanFxTest, BypassFadesToTheInputThenEqualsItAndResetsTheTails)
{
    Engine e, twin;
    for (Engine* k : { &e, &twin })
    {
        k->set (DPanFx::pReverbEnable, 1.0f);
        k->set (DPanFx::pReflectEnable, 1.0f);
        k->run (noise (2, 9600, 1), 480);
    }

    e.set (DPanFx::pBypass, 1.0f);
    const auto x = noise (2, 1024, 2);
    const auto y = e.run (x, 64);
    const auto wet = twin.run (x, 64);
    // From the end of the 4 ms fade on, exactly the input.
    for (int c = 0; c < 2; ++c)
        for (size_t i = 192; i < 1024; ++i)
            ASSERT_EQ (y[(size_t) c][i], x[(size_t) c][i]) << c << " " << i;
    // During the fade every sample lies between the processed and the dry one, moving from the
    // first to the second.
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < 192; ++i)
        {
            const float lo = std::min (x[(size_t) c][i], wet[(size_t) c][i]);
            const float hi = std::max (x[(size_t) c][i], wet[(size_t) c][i]);
            ASSERT_GE (y[(size_t) c][i], lo - 1e-6f) << c << " " << i;
            ASSERT_LE (y[(size_t) c][i], hi + 1e-6f) << c << " " << i;
        }
    const auto distance = [&] (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
        double d = 0.0;
        for (size_t i = from; i < to; ++i)
            d += std::fabs ((double) a[i] - b[i]);
        return d;
    };
    EXPECT_LT (distance (y[0], wet[0], 0, 48), distance (y[0], x[0], 0, 48));
    EXPECT_GT (distance (y[0], wet[0], 144, 192), distance (y[0], x[0], 144, 192));
    EXPECT_FALSE (e.fx->isActive());

    // Back on: the reverb and the reflections start from silence.
    e.set (DPanFx::pBypass, 0.0f);
    const auto z = e.run (e.silence (9600), 480);
    EXPECT_TRUE (e.fx->isActive());
    // (The tank's anti-denormal offset of 1e-10 is all that comes out.)
    EXPECT_LT (energy (z[0]) + energy (z[1]), 1e-12);
}

TEST (DPanFxTest, ReverbOffFadesTheTailOutAndStopsTheHall)
{
    Engine e;
    e.set (DPanFx::pReverbEnable, 1.0f);
    e.set (DPanFx::pDirectEnable, 0.0f);
    e.run (noise (2, 19200, 4), 480);
    EXPECT_TRUE (e.fx->isReverbOn());

    e.set (DPanFx::pReverbEnable, 0.0f);
    const auto y = e.run (e.silence (960), 32);
    EXPECT_GT (energy (y[0], 0, 64), 1e-6); // still ringing as the fade starts
    for (int c = 0; c < 2; ++c)
        for (size_t i = 192; i < 960; ++i)
            ASSERT_EQ (y[(size_t) c][i], 0.0f) << c << " " << i;
    EXPECT_FALSE (e.fx->isReverbOn());
}

TEST (DPanFxTest, OutputConfigurationFadesTheCancellerOutAndBackIn)
{
    Engine e;
    e.process (e.silence (960));
    e.set (DPanFx::pOutputConfig, 2.0f);
    e.run (e.silence (960), 960);
    ASSERT_TRUE (e.fx->isCrosstalkOn());
    ASSERT_EQ (e.fx->getCanceller()->angle, 20);

    // 2 -> 3: off over one fade, new angle, on over the next.
    e.set (DPanFx::pOutputConfig, 3.0f);
    std::vector<int> angleAt, onAt;
    for (int i = 0; i < 600; ++i)
    {
        e.process (e.silence (1));
        angleAt.push_back (e.fx->getCanceller()->angle);
        onAt.push_back (e.fx->isCrosstalkOn() ? 1 : 0);
    }
    const auto firstOf = [] (const std::vector<int>& v, int value) {
        return (int) (std::find (v.begin(), v.end(), value) - v.begin());
    };
    EXPECT_EQ (firstOf (angleAt, 30), firstOf (onAt, 0)); // the angle changes once the canceller is off
    EXPECT_NEAR (firstOf (onAt, 0), 192, 2);
    const int backOn = (int) (std::find (onAt.begin() + firstOf (onAt, 0), onAt.end(), 1) - onAt.begin());
    EXPECT_NEAR (backOn, 384, 3);

    // 3 -> 0: fade-out only.
    e.set (DPanFx::pOutputConfig, 0.0f);
    e.run (e.silence (600), 1);
    EXPECT_FALSE (e.fx->isCrosstalkOn());
    EXPECT_EQ (e.fx->getCanceller()->angle, 30);
}

TEST (DPanFxTest, TheCancellerWorksOnTheBinauralSumBeforeTheOutputGain)
{
    Engine plain, xtalk;
    xtalk.set (DPanFx::pOutputConfig, 3.0f);
    for (Engine* e : { &plain, &xtalk })
    {
        e->set (DPanFx::pX, -10.0f);
        e->set (DPanFx::pY, 2.0f);
        e->set (DPanFx::pReflectEnable, 1.0f);
    }
    const auto x = noise (2, 9600, 6);
    auto a = plain.run (x, 480);
    const auto b = xtalk.run (x, 480);
    CrosstalkCanceller* c = CrosstalkCanceller::create (48000);
    c->setAngle (30);
    c->reset();
    c->process (c, a[0].data(), a[1].data(), a[0].data(), a[1].data(), a[0].size());
    CrosstalkCanceller::free (c);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < a[0].size(); ++i)
            ASSERT_NEAR (b[(size_t) ch][i], a[(size_t) ch][i], 1e-5f) << ch << " " << i;
}

TEST (DPanFxTest, DirectGainBelowTheSourceLimitActsAsTheLimit)
{
    Engine a, b;
    a.set (DPanFx::pDirectGain, -30.0f);
    b.set (DPanFx::pDirectGain, -18.0f);
    const auto x = noise (2, 4800, 7);
    const auto ya = a.run (x, 480);
    const auto yb = b.run (x, 480);
    EXPECT_EQ (ya, yb);
    EXPECT_GT (energy (ya[0]), 0.0);
}

TEST (DPanFxTest, AllPathsOffIsSilence)
{
    Engine e;
    e.set (DPanFx::pDirectEnable, 0.0f);
    const auto y = e.run (noise (2, 9600, 8), 480);
    EXPECT_EQ (energy (y[0], 4800) + energy (y[1], 4800), 0.0);
}

TEST (DPanFxTest, OutputGainAndMeter)
{
    Engine a, b;
    b.set (DPanFx::pGain, -6.0f);
    const auto x = noise (2, 9600, 9);
    const auto ya = a.run (x, 480);
    const auto yb = b.run (x, 480);
    for (size_t i = 0; i < ya[0].size(); ++i)
        ASSERT_NEAR (yb[0][i], ya[0][i] * 0.50118723f, 1e-6f);

    float left = 0.0f, right = 0.0f;
    EXPECT_TRUE (a.fx->getMeterLevelsDb (left, right));
    float peak = 0.0f;
    for (float v : ya[0])
        peak = std::max (peak, std::fabs (v));
    EXPECT_NEAR (left, 20.0f * std::log10 (peak), 1e-3f);
    EXPECT_FALSE (a.fx->getMeterLevelsDb (left, right)); // nothing since the last read
    EXPECT_EQ (left, -144.0f);
}

TEST (DPanFxTest, MeterReadsWhileProcessingLoseNoPeak)
{
    // The editor reads and clears the peaks while the audio thread raises them. Every block is
    // louder than the one before, so the last block holds the peak of the whole run: a read
    // that clears a peak written after it took its value loses it, and the reads end below
    // the output's peak (ThreadSanitizer also reports such a read as a race).
    Engine e;
    std::atomic<bool> done { false };
    float readPeak[2] = { -144.0f, -144.0f };
    float truePeak[2] = {};
    const auto readOnce = [&]
    {
        float db[2];
        e.fx->getMeterLevelsDb (db[0], db[1]);
        for (int c = 0; c < 2; ++c)
            readPeak[c] = std::max (readPeak[c], db[c]);
    };
    std::thread reader (
        [&]
        {
            while (! done.load())
                readOnce();
        });
    for (int block = 0; block < 400; ++block)
    {
        const auto y = e.process (noise (2, 240, (unsigned) block, 0.01f + 0.002f * (float) block));
        for (int c = 0; c < 2; ++c)
            for (float v : y[(size_t) c])
                truePeak[c] = std::max (truePeak[c], std::fabs (v));
    }
    done = true;
    reader.join();
    readOnce();
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (readPeak[c], 20.0f * std::log10 (truePeak[c]), 1e-4f) << c;
}

TEST (DPanFxTest, APeakPlayedWhileTheEditorReadsTheMeterIsReportedOnce)
{
    // The audio thread plays one block of noise at a time; the editor's reads on another thread
    // take the output meter without pause. Each block's peak reaches exactly one read: a read
    // that finds no block counted leaves the peaks raised for the read that takes their block.
    Engine e;
    const auto block = noise (2, 64, 5);
    e.run (noise (2, 4800, 6), 64);
    float left = 0.0f, right = 0.0f;
    ASSERT_TRUE (e.fx->getMeterLevelsDb (left, right));
    ASSERT_GT (left, -30.0f);
    ASSERT_GT (right, -30.0f);
    const int marks = 3000;
    const int reads = kvtest::marksReported (
        marks, [&] { e.process (block); },
        [&]
        {
            float l = 0.0f, r = 0.0f;
            return e.fx->getMeterLevelsDb (l, r) && l > -60.0f && r > -60.0f;
        });
    EXPECT_EQ (reads, marks);
}

TEST (DPanFxTest, SequencerFollowsTheTransportAtEveryControlBlock)
{
    Engine e;
    e.set (DPanFx::pSeqEnable, 1.0f);
    e.set (DPanFx::pSlotX0, -10.0f);
    e.set (DPanFx::pSlotEnable0 + 1, 1.0f);
    e.set (DPanFx::pSlotX0 + 1, 10.0f);
    KvfxPlayPosition t;
    t.reset (48000.0);
    t.tempo = 120.0;
    t.isPlaying = 1;
    e.fx->setPlayPosition (t);
    // One host block of 4096 samples: the control blocks at 960, 1920, 2880 and 3840 each advance
    // the transport by 960 samples, 0.04 beats at 120 beats per minute.
    e.process (e.silence (4096));
    EXPECT_NEAR (e.position()[0], -10.0f + 20.0f * 0.16f, 1e-4f);

    // The host's next position replaces the counted one; the next control block (704 samples
    // into the following host block) counts on from there.
    t.beats = 0.5;
    t.samplePos = 12000;
    e.fx->setPlayPosition (t);
    e.process (e.silence (960));
    EXPECT_NEAR (e.position()[0], -10.0f + 20.0f * (0.5f + 704.0f / 24000.0f), 1e-4f);
}

TEST (DPanFxTest, WithTheTransportStoppedOnlyTheSlotCountMovesTheSource)
{
    Engine e;
    e.set (DPanFx::pSeqEnable, 1.0f);
    e.set (DPanFx::pSlotX0, -10.0f);
    e.set (DPanFx::pSlotEnable0 + 1, 1.0f);
    e.set (DPanFx::pSlotEnable0 + 2, 1.0f);
    e.set (DPanFx::pSlotX0 + 1, 10.0f);
    e.set (DPanFx::pSlotY0 + 2, 10.0f);
    KvfxPlayPosition t;
    t.reset (48000.0);
    t.beats = 1.5;
    t.samplePos = 36000;
    t.isPlaying = 1;
    e.fx->setPlayPosition (t);
    e.process (e.silence (960));
    // Beat 1.5 of two slots: halfway from slot 2 back to slot 1.
    EXPECT_NEAR (e.position()[0], 0.0f, 1e-4f);

    t.isPlaying = 0;
    e.fx->setPlayPosition (t);
    e.set (DPanFx::pSlotX0 + 1, 20.0f);
    e.process (e.silence (1920));
    EXPECT_NEAR (e.position()[0], 0.0f, 1e-4f);

    // Three slots: beat 1.5 lies halfway from slot 2 (20, 0, 0) to slot 3 (0, 10, 0).
    e.set (DPanFx::pNumSlots, 3.0f);
    e.process (e.silence (960));
    EXPECT_NEAR (e.position()[0], 10.0f, 1e-4f);
    EXPECT_NEAR (e.position()[1], 5.0f, 1e-4f);
}

TEST (DPanFxTest, LeavingTheSequencerReturnsToTheSmootherThenGlides)
{
    Engine e;
    e.set (DPanFx::pX, 4.0f);
    e.process (e.silence (960));
    e.set (DPanFx::pSeqEnable, 1.0f);
    e.set (DPanFx::pSlotX0, -10.0f);
    e.process (e.silence (960));
    EXPECT_NEAR (e.position()[0], -10.0f, 1e-4f);

    e.set (DPanFx::pSeqEnable, 0.0f);
    e.set (DPanFx::pX, 8.0f);
    e.process (e.silence (960));
    // Back where the smoother was (4), one control block on towards 8.
    EXPECT_NEAR (e.position()[0], 4.0f + 4.0f * 0.0489f, 0.01f);
}

TEST (DPanFxTest, FlybackMuteSilencesTheJump)
{
    // FwdJump over two slots jumps back to slot 1 every beat (24000 samples at 120 bpm).
    Engine e;
    e.set (DPanFx::pSeqEnable, 1.0f);
    e.set (DPanFx::pMuteFlyback, 1.0f);
    e.set (DPanFx::pSeqDir, 1.0f);
    e.set (DPanFx::pSlotEnable0 + 1, 1.0f);
    e.set (DPanFx::pSlotX0, -1.0f);
    e.set (DPanFx::pSlotX0 + 1, 1.0f);
    e.set (DPanFx::pDopplerEnable, 0.0f);
    KvfxPlayPosition t;
    t.reset (48000.0);
    t.isPlaying = 1;
    t.beats = 0.9;
    t.samplePos = 21600;
    e.fx->setPlayPosition (t);
    const auto y = e.run (noise (2, 960 * 10, 11), 960);
    // Energy per control block: the block starting after beat 1 (the fifth: 0.9 + 4 * 0.02 = 0.98,
    // then 1.0) is muted; the others are not.
    std::vector<double> blockEnergy;
    for (size_t b = 0; b < 10; ++b)
        blockEnergy.push_back (energy (y[0], b * 960, (b + 1) * 960));
    const double loud = *std::max_element (blockEnergy.begin(), blockEnergy.end());
    const double quiet = *std::min_element (blockEnergy.begin() + 2, blockEnergy.end());
    EXPECT_LT (quiet, loud * 0.6);
}

//==============================================================================
// HRTF worker

TEST (DPanFxTest, BuiltInNamesIgnoreCaseAndAreFoundBeforeTheFolders)
{
    struct Case
    {
        const char* name;
        const char* path; // the set in use afterwards; null when the load fails
        const char* message;
    };
    const std::vector<Case> cases = {
        { "HUMAN", "Human", "" },
        { "kemar", "Kemar", "" },
        { "human2", "Human2", "" },
        { "stereo passthru", "Stereo Passthru", "" },
        { "Human2 ", nullptr, "HRTF not found: Human2 " },
        { "nothing here", nullptr, "HRTF not found: nothing here" },
        { "../escape", nullptr, "error, HRTF name is not a path below the HRTF folders: ../escape" },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.name);
        Engine e;
        e.container.folders = { tempFolder ("empty") };
        e.container.post (k.name);
        const HrtfLoadResult r = e.waitForResult();
        EXPECT_EQ (r.name, k.name);
        EXPECT_EQ (r.failed, k.path == nullptr);
        EXPECT_EQ (r.message, k.message);
        e.process (e.silence (64));
        EXPECT_EQ (e.fx->getHrtf()->path, k.path != nullptr ? k.path : "Human");
        EXPECT_EQ (e.fx->takeHrtfLoadResult(), nullptr); // taken once
    }
}

TEST (DPanFxTest, UserSetsComeFromTheFirstFolderThatHoldsThem)
{
    const std::string first = tempFolder ("first"), second = tempFolder ("second");
    HrtfSet set = sv7test::makeTestSet (HrtfInfo::ITD_extracted);
    set.info.sampRate = 48000;
    sv7test::writePair (set, first + "/Mine.dat");
    HrtfSet other = sv7test::makeTestSet (HrtfInfo::ITD_extracted, 8);
    other.info.sampRate = 48000;
    sv7test::writePair (other, second + "/Mine.dat");
    sv7test::writePair (other, second + "/OnlyHere.dat");
    // A broken copy in the first folder hides a good one in the second.
    sv7test::writeText (first + "/Broken.dat.txt", "this is no header\n");
    sv7test::writeBytes (first + "/Broken.dat", "abcd", 4);
    sv7test::writePair (other, second + "/Broken.dat");
    fs::create_directories (first + "/Legacy");
    sv7test::writePair (set, first + "/Legacy/Set_003.dat");

    struct Case
    {
        const char* name;
        std::string path;
        int taps;
        const char* message;
    };
    const std::vector<Case> cases = {
        { "Mine.dat", first + "/Mine.dat", 16, "" },
        { "OnlyHere.dat", second + "/OnlyHere.dat", 8, "" },
        { "Broken.dat", "", 0, "error reading HRTF: Broken.dat" },
        { "Legacy/Set_003.dat", first + "/Legacy/Set_003.dat", 16, "" },
        { "Legacy\\Set_003.dat", first + "/Legacy/Set_003.dat", 16, "" },
        { "Legacy", "", 0, "HRTF not found: Legacy" }, // a folder is no set
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.name);
        Engine e;
        e.container.folders = { first, second };
        e.container.post (k.name);
        const HrtfLoadResult r = e.waitForResult();
        EXPECT_EQ (r.message, k.message);
        e.process (e.silence (64));
        const HrtfSet* used = e.fx->getHrtf();
        if (k.path.empty())
        {
            EXPECT_EQ (used->path, "Human");
            continue;
        }
        EXPECT_EQ (used->path, k.path);
        EXPECT_EQ (used->info.numBCoeff, k.taps);
        EXPECT_EQ (used->info.sampRate, 48000);
    }
}

TEST (DPanFxTest, ASetNamedByAPresetWhoseFilesArePipesOrDevicesFailsAtOnceWithTheReason)
{
    // A preset or a host state names the set; no click is needed for the worker to open it. A
    // pipe would hold the worker in its open, and the engine's destruction waits for the worker.
    const std::string folder = tempFolder ("odd-sets");
    kvtest::NonRegularFiles files (folder);
    HrtfSet set = sv7test::makeTestSet (HrtfInfo::ITD_extracted);
    set.info.sampRate = 48000;
    const auto bytes = sv7test::coefficientBytes (set);
    const auto header = [&] (const std::string& name)
    { sv7test::writeText (folder + "/" + name + ".txt", sv7test::infoText (set, set.numHrtf)); };
    const auto coefficients = [&] (const std::string& name)
    { sv7test::writeBytes (folder + "/" + name, bytes.data(), bytes.size()); };
    const auto link = [&] (const std::string& target, const std::string& name)
    { ASSERT_EQ (::symlink (target.c_str(), (folder + "/" + name).c_str()), 0); };

    files.addPipe (folder + "/PipeHeader.dat.txt");
    coefficients ("PipeHeader.dat");
    link (files.all[1].path, "LinkedHeader.dat.txt");
    coefficients ("LinkedHeader.dat");
    header ("ZeroTaps.dat");
    link ("/dev/zero", "ZeroTaps.dat");
    header ("PipeTaps.dat");
    files.addPipe (folder + "/PipeTaps.dat");
    sv7test::writeText (folder + "/Damaged.dat.txt", "this is no header\n");
    coefficients ("Damaged.dat");

    const std::string pipe = "is a named pipe, not a regular file";
    struct Case
    {
        std::string name, reason;
    };
    const std::vector<Case> cases = {
        { "PipeHeader.dat", "Can't open '" + folder + "/PipeHeader.dat.txt': " + pipe },
        { "LinkedHeader.dat", "Can't open '" + folder + "/LinkedHeader.dat.txt': " + pipe },
        { "ZeroTaps.dat", "Can't open '" + folder + "/ZeroTaps.dat': is a device, not a regular file" },
        { "PipeTaps.dat", "Can't open '" + folder + "/PipeTaps.dat': " + pipe },
        { "Damaged.dat", "Can't read sampRate from info of '" + folder + "/Damaged.dat'" },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.name);
        HrtfLoadResult r;
        files.withoutWaiting (
            [&]
            {
                Engine e;
                e.container.folders = { folder };
                e.container.post (k.name.c_str());
                r = e.waitForResult();
                e.process (e.silence (64));
                EXPECT_EQ (e.fx->getHrtf()->path, "Human");
            });
        EXPECT_TRUE (r.failed);
        EXPECT_EQ (r.message, "error reading HRTF: " + k.name);
        EXPECT_EQ (r.reason, k.reason);
    }
    // Closed while its worker may be opening one of them: the engine goes at once.
    files.withoutWaiting (
        [&]
        {
            Engine e;
            e.container.folders = { folder };
            e.container.post ("PipeTaps.dat");
        });
}

TEST (DPanFxTest, ASetAtAnotherRateIsResampledBeforeTheHandOver)
{
    const std::string folder = tempFolder ("rates");
    const HrtfSet set = sv7test::makeTestSet (HrtfInfo::ITD_extracted, 32);
    sv7test::writePair (set, folder + "/At44k.dat");
    Engine e;
    e.container.folders = { folder };
    e.container.post ("At44k.dat");
    EXPECT_FALSE (e.waitForResult().failed);
    e.process (e.silence (64));
    EXPECT_EQ (e.fx->getHrtf()->info.sampRate, 48000);
    EXPECT_GT (e.fx->getHrtf()->info.numBCoeff, 32);
    EXPECT_NEAR (e.fx->getHrtf()->itd[5], set.itd[5] * 48000.0f / 44100.0f, 1e-3f);
}

TEST (DPanFxTest, OnlyTheNewestUnusedSetIsSwappedIn)
{
    Engine e;
    e.process (e.silence (64));
    e.container.post ("Kemar");
    EXPECT_FALSE (e.waitForResult().failed);
    e.container.post ("Human2");
    EXPECT_FALSE (e.waitForResult().failed);
    e.process (e.silence (64));
    EXPECT_EQ (e.fx->getHrtf()->path, "Human2");

    // Rapid requests end on the last one.
    for (const char* name : { "Kemar", "Human", "Stereo Pan", "Kemar", "Human2", "Human", "Stereo Passthru" })
    {
        e.container.post (name);
        e.process (e.silence (480));
        std::this_thread::sleep_for (std::chrono::milliseconds (7));
    }
    bool lastLoaded = false;
    kvtest::eventually (
        [&]
        {
            while (HrtfLoadResult* r = e.fx->takeHrtfLoadResult())
            {
                lastLoaded = lastLoaded || r->name == "Stereo Passthru";
                delete r;
            }
            e.process (e.silence (480));
            return lastLoaded;
        },
        std::chrono::milliseconds (5));
    ASSERT_TRUE (lastLoaded);
    kvtest::eventually (
        [&]
        {
            e.process (e.silence (480));
            return e.fx->getHrtf()->path == "Stereo Passthru";
        },
        std::chrono::milliseconds (5));
    EXPECT_EQ (e.fx->getHrtf()->path, "Stereo Passthru");
}

TEST (DPanFxTest, AFailedLoadLeavesTheSoundUnchanged)
{
    Engine a, b;
    a.set (DPanFx::pX, 5.0f);
    b.set (DPanFx::pX, 5.0f);
    a.container.post ("missing.dat");
    EXPECT_TRUE (a.waitForResult().failed);
    const auto x = noise (2, 9600, 10);
    EXPECT_EQ (a.run (x, 480), b.run (x, 480));
}

TEST (DPanFxTest, SwitchingSetsWhilePlayingHasNoGapAndNoClick)
{
    // From "Human" to sets whose delays differ in size or vanish (the pseudo-set has none).
    for (const char* target : { "Kemar", "Stereo Pan", "Human2" })
    {
        SCOPED_TRACE (target);
        Engine e;
        e.set (DPanFx::pX, -6.0f);
        e.set (DPanFx::pY, 3.0f);
        e.set (DPanFx::pDopplerEnable, 0.0f);
        const size_t block = 256;
        const auto x = sine (2, 48000 * 3, 700.0);
        std::vector<float> left;
        size_t swapAt = 0;
        bool posted = false;
        for (size_t start = 0; start + block <= x[0].size(); start += block)
        {
            if (start >= 48000 && ! posted)
            {
                // The set is in before the block plays: the switch lands at a known place.
                e.container.post (target);
                ASSERT_FALSE (e.waitForResult().failed);
                posted = true;
            }
            std::vector<std::vector<float>> piece = { { x[0].begin() + (long) start, x[0].begin() + (long) (start + block) },
                                                      { x[1].begin() + (long) start, x[1].begin() + (long) (start + block) } };
            const auto y = e.process (piece);
            left.insert (left.end(), y[0].begin(), y[0].end());
            if (swapAt == 0 && e.fx->getHrtf()->path == target)
                swapAt = start;
        }
        ASSERT_GT (swapAt, 0u) << e.fx->getHrtf()->path;
        ASSERT_LT (swapAt + 24000, left.size());

        // A click is broadband: the fourth difference passes it and all but removes a 700 Hz
        // sine (gain (2 sin (pi f / rate))^4, about 7e-5).
        const auto maxStep = [&] (size_t from, size_t to) {
            double m = 0.0;
            for (size_t i = from + 4; i < to; ++i)
                m = std::max (m, std::fabs ((double) left[i] - 4.0 * left[i - 1] + 6.0 * left[i - 2] - 4.0 * left[i - 3]
                                            + left[i - 4]));
            return m;
        };
        const auto minRms = [&] (size_t from, size_t to) {
            double m = 1e9;
            for (size_t i = from; i + 128 <= to; i += 64)
                m = std::min (m, std::sqrt (energy (left, i, i + 128) / 128.0));
            return m;
        };
        const double stepBefore = maxStep (swapAt - 12000, swapAt), stepAfter = maxStep (swapAt + 4800, swapAt + 16800);
        const double rmsBefore = minRms (swapAt - 12000, swapAt), rmsAfter = minRms (swapAt + 4800, swapAt + 16800);
        double peak = 0.0;
        for (size_t i = swapAt - 12000; i < swapAt; ++i)
            peak = std::max (peak, (double) std::fabs (left[i]));
        // Steady output gives about 7e-5 of the peak; the set's cross-fade (linear gain ramps and
        // a gliding delay) a few per cent; moving the delay to the other ear before it reached 0,
        // or restarting the sources' lines, gives the order of the peak.
        EXPECT_LT (std::max (stepBefore, stepAfter), 1e-3 * peak);
        EXPECT_LT (maxStep (swapAt, swapAt + 4800), 0.05 * peak);
        // The cross-fade between two sets of different phase may dip a little, never to a gap.
        EXPECT_GT (minRms (swapAt, swapAt + 4800), 0.5 * std::min (rmsBefore, rmsAfter));
    }
}

TEST (DPanFxTest, SetsTooLargeAtTheEngineRateOrOutOfRangeAreFailedLoads)
{
    const std::string folder = tempFolder ("bounds");
    // 90 directions of 4096 taps at 8 kHz (a 2.9 MB file) need over 17 million floats at
    // 192 kHz, beyond what a set may hold.
    {
        const int32_t elevs[] = { 0 }, azims[] = { 90 };
        HrtfSet big (HrtfInfo (0, 8000, 1, 0, 4096, elevs, azims));
        big.coeffs[0] = 1.0f;
        sv7test::writePair (big, folder + "/Big.dat");
    }
    // A pair whose finite taps come near the float's limit (they overflow once resampled).
    sv7test::writeText (folder + "/Overflow.dat.txt", "22049 1 2 01 2 0\n0\n2\n1\n-1\n");
    const uint8_t words[] = { 0x1d, 0xd0, 0xcf, 0x77, 0x4c, 0x78, 0x67, 0xa8, 0x51, 0x25, 0xba,
                              0x2e, 0x15, 0xe1, 0x2a, 0xde, 0xd7, 0x67, 0x45, 0x23, 0x27, 0xff,
                              0xff, 0xff, 0xff, 0x70, 0x89, 0xa1, 0xff, 0x1c, 0x7d, 0xa3 };
    sv7test::writeBytes (folder + "/Overflow.dat", words, sizeof (words));

    struct Case
    {
        const char* name;
        const char* message;
    };
    for (const Case& k : { Case { "Big.dat", "error, HRTF too large at 192000 Hz: Big.dat" },
                           Case { "Overflow.dat", "error reading HRTF: Overflow.dat" } })
    {
        SCOPED_TRACE (k.name);
        Engine e (2, 192000.0f);
        e.container.folders = { folder };
        e.container.post (k.name);
        const HrtfLoadResult r = e.waitForResult();
        EXPECT_TRUE (r.failed);
        EXPECT_EQ (r.message, k.message);
        e.process (e.silence (64));
        EXPECT_EQ (e.fx->getHrtf()->path, "Human");
    }
}

TEST (DPanFxTest, AnExceptionInALoadIsAFailedLoadAndTheWorkerGoesOn)
{
    struct Case
    {
        std::function<void()> raise;
        const char* message;
    };
    const std::vector<Case> cases = {
        { [] { throw std::bad_alloc(); }, "error, out of memory loading HRTF: Any.dat" },
        { [] { throw std::length_error ("vector"); }, "error loading HRTF: Any.dat" },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.message);
        Engine e;
        std::atomic<bool> armed { true };
        e.container.onFolders = [&]
        {
            if (armed.exchange (false))
                k.raise();
        };
        e.container.post ("Any.dat");
        const HrtfLoadResult r = e.waitForResult();
        EXPECT_TRUE (r.failed);
        EXPECT_EQ (r.message, k.message);
        e.container.post ("Kemar");
        EXPECT_FALSE (e.waitForResult().failed);
        e.process (e.silence (64));
        EXPECT_EQ (e.fx->getHrtf()->path, "Kemar");
    }
}

TEST (DPanFxTest, DestroyingTheEngineDuringALoadCancelsItAndJoinsTheWorker)
{
    // The load is held inside its folder lookup until the destructor has asked the worker to
    // stop; the set then needs resampling, which the load must give up rather than finish.
    const std::string folder = tempFolder ("cancel");
    sv7test::writePair (sv7test::makeTestSet (HrtfInfo::ITD_extracted, 64), folder + "/Slow.dat");
    const LogCapture log;
    Engine e;
    DPanFx* engine = e.fx.get();
    std::atomic<bool> entered { false }, sawStop { false };
    e.container.folders = { folder };
    e.container.onFolders = [&]
    {
        entered = true;
        sawStop = waitUntil ([engine] { return engine->shouldStop(); });
    };
    e.container.post ("Slow.dat");
    ASSERT_TRUE (waitUntil ([&] { return entered.load(); }));
    e.fx.reset(); // returns only once the worker has ended
    EXPECT_TRUE (sawStop);
    EXPECT_TRUE (log.contains ("HRTF load cancelled: Slow.dat"));
}

TEST (DPanFxTest, OfflineWaitLetsTheNextBlockPlayTheNewestSet)
{
    const std::string folder = tempFolder ("offline");
    sv7test::writePair (sv7test::makeTestSet (HrtfInfo::ITD_extracted, 32), folder + "/At44k.dat");
    struct Case
    {
        std::vector<const char*> names; // posted one after another, each waited for
        std::string path;               // of the set playing afterwards
        bool failed;
    };
    const std::vector<Case> cases = {
        { { "Kemar" }, "Kemar", false },
        { { "At44k.dat" }, folder + "/At44k.dat", false },
        { { "missing.dat" }, "Human", true },
        { { "Kemar", "Human2", "Stereo Pan" }, "Stereo Pan", false },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.path);
        Engine e;
        e.container.folders = { folder };
        EXPECT_TRUE (e.fx->waitForHrtfLoad (60000)); // nothing on its way
        for (const char* name : k.names)
        {
            e.container.post (name);
            ASSERT_TRUE (e.fx->waitForHrtfLoad (60000));
            std::unique_ptr<HrtfLoadResult> result (e.fx->takeHrtfLoadResult());
            ASSERT_NE (result, nullptr); // published before the wait ended
            EXPECT_EQ (result->failed, k.failed);
            e.process (e.silence (64));
            if (! k.failed)
            {
                EXPECT_EQ (e.fx->getHrtf()->path, k.names.size() == 1 ? k.path : name);
            }
        }
        EXPECT_EQ (e.fx->getHrtf()->path, k.path);
        EXPECT_EQ (e.fx->getHrtf()->info.sampRate, 48000);
    }
}

TEST (DPanFxTest, OfflineWaitGivesUpAfterItsTimeOutUntilThatLoadHasEnded)
{
    const std::string folder = tempFolder ("offline-slow");
    sv7test::writePair (sv7test::makeTestSet (HrtfInfo::ITD_extracted, 32), folder + "/Held.dat");
    Engine e;
    std::atomic<bool> entered { false }, release { false };
    e.container.folders = { folder };
    e.container.onFolders = [&]
    {
        entered = true;
        waitUntil ([&] { return release.load(); });
    };
    e.container.post ("Held.dat");
    ASSERT_TRUE (waitUntil ([&] { return entered.load(); }));
    EXPECT_FALSE (e.fx->waitForHrtfLoad (20));
    // Given up on: the next blocks do not wait for this load again (were they to, this would
    // hang until the test's time-out, since the load is held until after the call).
    EXPECT_FALSE (e.fx->waitForHrtfLoad (24 * 3600 * 1000));
    e.process (e.silence (64));
    EXPECT_EQ (e.fx->getHrtf()->path, "Human");

    // Once released the set arrives as in real time, and the next request is waited for again.
    release = true;
    EXPECT_TRUE (waitUntil (
        [&]
        {
            e.process (e.silence (64));
            return e.fx->getHrtf()->path == folder + "/Held.dat";
        }));
    e.container.onFolders = nullptr;
    e.container.post ("Kemar");
    EXPECT_TRUE (e.fx->waitForHrtfLoad (60000));
    e.process (e.silence (64));
    EXPECT_EQ (e.fx->getHrtf()->path, "Kemar");
}
