#pragma once
// Signals, a block-by-block runner and gain measures shared by the dynamics effect tests.

#include "DynCurve.h"
#include "DynEvents.h"
#include "Fx.h"
#include "SpectTapIFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>
#include <utility>
#include <memory>

namespace dyntest
{
using Floats = std::vector<float>;
using Channels = std::vector<Floats>;
using Blocks = std::vector<uint64_t>;

constexpr double pi = 3.14159265358979323846;

inline float dbToGain (double dB) { return (float) std::pow (10.0, dB / 20.0); }
inline double gainToDb (double g) { return 20.0 * std::log10 (g); }

inline Channels sine (int channels, size_t n, double freq, double amplitude, double rate, double phase = 0.0)
{
    Channels x ((size_t) channels, Floats (n));
    for (auto& ch : x)
        for (size_t i = 0; i < n; ++i)
            ch[i] = (float) (amplitude * std::sin (2.0 * pi * freq * (double) i / rate + phase));
    return x;
}

/** A sine at a quarter of the sample rate, 45 degrees off its zero crossings: every sample
    has the magnitude amplitude / sqrt (2), so peak and mean-square detectors both read a
    level without ripple (3.01 dB below the amplitude). */
inline Channels steadySine (int channels, size_t n, double amplitude)
{
    return sine (channels, n, 0.25, amplitude, 1.0, pi / 4.0);
}

/** steadySine whose amplitude follows amplitudeAt (sample index). */
inline Channels steadySineEnvelope (int channels, size_t n, const std::function<double (size_t)>& amplitudeAt)
{
    Channels x = steadySine (channels, n, 1.0);
    for (auto& ch : x)
        for (size_t i = 0; i < n; ++i)
            ch[i] = (float) (ch[i] * amplitudeAt (i));
    return x;
}

inline Channels noise (int channels, size_t n, double amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    Channels x ((size_t) channels, Floats (n));
    for (auto& ch : x)
        for (auto& s : ch)
            s = (float) dist (rng);
    return x;
}

/** Random block sizes from 0 to maxBlock (a 0 now and then), always the same for a seed. */
inline Blocks randomBlocks (size_t count, uint64_t maxBlock, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<uint64_t> dist (0, maxBlock);
    Blocks b (count);
    for (auto& n : b)
        n = dist (rng);
    return b;
}

using BeforeBlock = std::function<void (Fx& fx, size_t position)>;

/** Runs main (numIn channels) and side (numSc channels) through fx block by block, the block
    sizes cycling through blocks, and every block also ends at each position in cuts; before
    each block beforeBlock (fx, position) may set values. In place runs the effect on the
    main buffers themselves. */
inline Channels run (Fx& fx, const Channels& main, const Channels& side = {}, const Blocks& blocks = { 512 },
                     const BeforeBlock& beforeBlock = nullptr, bool inPlace = false,
                     const std::vector<size_t>& cuts = {})
{
    const size_t n = main.empty() ? 0 : main[0].size();
    Channels work = main;
    Channels sc = side;
    Channels out (main.size(), Floats (n, -99.0f));
    size_t pos = 0;
    for (size_t b = 0; pos < n; ++b)
    {
        uint64_t len = blocks[b % blocks.size()];
        if (b > 4 * n + 16)
            len = n - pos; // only empty blocks in the table: finish
        len = std::min<uint64_t> (len, n - pos);
        for (size_t cut : cuts)
            if (cut > pos && cut < pos + len)
                len = cut - pos;
        if (beforeBlock)
            beforeBlock (fx, pos);

        float* in[Fx::maxChannels * 2] = {};
        float* o[Fx::maxChannels] = {};
        for (size_t ch = 0; ch < work.size(); ++ch)
        {
            in[ch] = work[ch].data() + pos;
            o[ch] = inPlace ? in[ch] : out[ch].data() + pos;
        }
        for (size_t ch = 0; ch < sc.size(); ++ch)
            in[work.size() + ch] = sc[ch].data() + pos;
        fx.processBlock (in, o, len);
        pos += len;
    }
    return inPlace ? work : out;
}

inline double rms (const Floats& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * (double) x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

/** Gain in dB of out against in over [from, to), from the RMS of both. */
inline double gainDbOver (const Floats& in, const Floats& out, size_t from, size_t to)
{
    return gainToDb (rms (out, from, to) / rms (in, from, to));
}

inline float maxStep (const Floats& x, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

inline float maxAbs (const Floats& x, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = from; i < to; ++i)
        largest = std::max (largest, std::abs (x[i]));
    return largest;
}

/** The static gain in dB a module must settle to: the curve's gain at the level, floored at
    -144 dB, a gate's curve with the reciprocal ratio. */
inline double staticGainDb (bool gate, double thresh, double ratio, double kneeDb, double levelDb)
{
    DynCurve curve {};
    const DynCurveSettings settings { 0, gate ? (float) (1.0 / ratio) : (float) ratio, (float) thresh, 0.0f,
                                      (float) kneeDb };
    settings.buildCurve (curve);
    return std::max ((double) curve.gainDb ((float) levelDb), -144.0);
}

/** A spectrum tap that records what it is shown. */
struct RecordingTap : SpectTapIFace
{
    struct Call
    {
        int32_t source, kind, channels;
        int64_t n;
    };

    std::vector<Call> calls;
    Channels pre, post; // the samples shown, per channel, concatenated

    void tap (int32_t source, int32_t kind, const float* const* chans, int32_t numChannels, int64_t n) override
    {
        calls.push_back ({ source, kind, numChannels, n });
        Channels& dst = kind == kindPre ? pre : post;
        dst.resize ((size_t) std::max<int32_t> (numChannels, (int32_t) dst.size()));
        for (int32_t ch = 0; ch < numChannels; ++ch)
            dst[(size_t) ch].insert (dst[(size_t) ch].end(), chans[ch], chans[ch] + n);
    }

    int64_t samplesOf (int32_t kind) const
    {
        int64_t total = 0;
        for (const Call& c : calls)
            if (c.kind == kind)
                total += c.n;
        return total;
    }
};

using Values = std::vector<std::pair<const char*, float>>;

/** Collects what an engine reports. */
struct EventSink : DynEventI
{
    std::vector<DynEvent> events;

    void writeEvent (int64_t sampleCount, bool isReset, float level, float gain) override
    {
        DynEvent e {};
        e.sampleCount = sampleCount;
        e.isReset = isReset;
        e.values[DynEvent::levelIndex] = level;
        e.values[DynEvent::gainIndex] = gain;
        events.push_back (e);
    }
};

/** An engine with the named parameters set before its first block. */
template <typename Engine>
std::unique_ptr<Engine> makeEngineWith (float rate, bool gate, const Values& values, int channels, DynEventI* sink)
{
    auto fx = std::make_unique<Engine> (rate, channels, gate, sink);
    for (const auto& [name, v] : values)
    {
        FxParam* p = fx->findParam (name);
        EXPECT_NE (p, nullptr) << name;
        if (p != nullptr)
            p->setPending (v);
    }
    return fx;
}
} // namespace dyntest
