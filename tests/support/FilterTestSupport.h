#pragma once
// Shared by the biquad kernel, bank, filter-effect and EQ-effect tests: responses computed
// from coefficients, responses measured from processed signals, signal generators and a
// block-by-block driver for effects.

#include "BiquadCascade.h"
#include "BiquadDesign.h"
#include "Fx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>
#include <initializer_list>
#include <limits>

namespace filtertest
{
using Floats = std::vector<float>;
using Channels = std::vector<Floats>;
using Complex = std::complex<double>;

constexpr double pi = 3.14159265358979323846;
const double halfPowerDb = 10.0 * std::log10 (0.5); // -3.0103 dB

inline double toDb (double magnitude) { return 20.0 * std::log10 (magnitude); }

inline double cascadeMagnitude (const BiquadCascade& c, double freq, double rate)
{
    const Complex zInv = std::polar (1.0, -2.0 * pi * freq / rate);
    Complex h = c.gain;
    for (int k = 0; k < c.sections; ++k)
    {
        const double* b = c.b + 2 * k;
        const double* a = c.a + 2 * k;
        h *= (1.0 + zInv * (b[0] + zInv * b[1])) / (1.0 + zInv * (a[0] + zInv * a[1]));
    }
    return std::abs (h);
}

inline double coeffsMagnitude (const BiquadCoeffs& c, double freq, double rate)
{
    const Complex zInv = std::polar (1.0, -2.0 * pi * freq / rate);
    return std::abs ((c.b0 + zInv * (c.b1 + zInv * c.b2)) / (1.0 + zInv * (c.a1 + zInv * c.a2)));
}

/** |DFT| of a (decayed) impulse response at freq. */
inline double measuredMagnitude (const Floats& h, double freq, double rate)
{
    const double w = 2.0 * pi * freq / rate;
    const Complex step = std::polar (1.0, -w);
    Complex rotor = 1.0, sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        sum += (double) h[i] * rotor;
        rotor *= step;
        if ((i & 1023) == 1023)
            rotor /= std::abs (rotor); // keep the rotor on the unit circle
    }
    return std::abs (sum);
}

inline Floats sine (size_t n, double freq, double rate, float amplitude = 1.0f, double phase = 0.0)
{
    Floats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * pi * freq * (double) i / rate + phase);
    return x;
}

inline Floats noise (size_t n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Floats x (n);
    for (float& v : x)
        v = dist (rng);
    return x;
}

inline Floats impulse (size_t n)
{
    Floats x (n, 0.0f);
    if (n > 0)
        x[0] = 1.0f;
    return x;
}

/** The largest jump between neighbouring samples in [from, to). */
inline float maxStep (const Floats& x, size_t from = 0, size_t to = (size_t) -1)
{
    float largest = 0.0f;
    to = std::min (to, x.size());
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

inline float maxAbs (const Floats& x, size_t from = 0, size_t to = (size_t) -1)
{
    float largest = 0.0f;
    to = std::min (to, x.size());
    for (size_t i = from; i < to; ++i)
        largest = std::max (largest, std::abs (x[i]));
    return largest;
}

inline float maxDiff (const Floats& a, const Floats& b, size_t from = 0, size_t to = (size_t) -1)
{
    float largest = 0.0f;
    to = std::min ({ to, a.size(), b.size() });
    for (size_t i = from; i < to; ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

inline bool allFinite (const Floats& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

/** Calls before (position) ahead of each block. */
using BlockHook = std::function<void (size_t position)>;

/** Runs fx over the channels in blocks of blockSize (in place when inPlace), calling hook
    before each block; returns the output. */
inline Channels runFx (Fx& fx, const Channels& input, size_t blockSize, const BlockHook& hook = nullptr,
                       bool inPlace = false)
{
    Channels work = input;
    Channels out (input.size(), Floats (input.empty() ? 0 : input[0].size(), 0.0f));
    const size_t total = input.empty() ? 0 : input[0].size();
    for (size_t pos = 0; pos < total;)
    {
        const size_t n = std::min (blockSize, total - pos);
        if (hook)
            hook (pos);
        std::vector<float*> in, o;
        for (size_t ch = 0; ch < input.size(); ++ch)
        {
            in.push_back (work[ch].data() + pos);
            o.push_back ((inPlace ? work[ch].data() : out[ch].data()) + pos);
        }
        fx.processBlock (in.data(), o.data(), n);
        pos += n;
    }
    return inPlace ? work : out;
}

inline Floats runMono (Fx& fx, const Floats& input, size_t blockSize, const BlockHook& hook = nullptr)
{
    return runFx (fx, Channels { input }, blockSize, hook)[0];
}

/** Sets a parameter's pending value through the effect's own lookup; fails the test when
    the effect has no such parameter. */
inline void setParam (Fx& fx, const char* name, float value)
{
    FxParam* p = fx.findParam (name);
    ASSERT_NE (p, nullptr) << name;
    p->setPending (value);
}

/** Sets each named parameter, one at a time, to NaN, ±1e30 and odd rates' edge values while
    running, then makes an ordinary change: the output must stay finite and bounded. make (rate)
    builds and configures a fresh effect for each case. */
template <typename MakeFx>
void expectBadValuesKeepOutputFinite (MakeFx make, std::initializer_list<const char*> params)
{
    struct Case
    {
        float rate;
        float value;
    };
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = { { 48000.0f, nanF }, { 48000.0f, 1e30f }, { 48000.0f, -1e30f },
                                      { 16000.0f, 20000.0f }, { 8000.0f, 0.0f } };
    for (const char* param : params)
        for (const auto& tc : cases)
        {
            SCOPED_TRACE (testing::Message() << param << " = " << tc.value << " at " << tc.rate << " Hz");
            auto fx = make (tc.rate);
            const Channels input { noise (16000, 6), noise (16000, 7) };
            const Channels out = runFx (*fx, input, 256, [&] (size_t pos) {
                if (pos == 2048)
                    setParam (*fx, param, tc.value);
                if (pos == 8192) // and a normal change after it
                    setParam (*fx, "mode", 2.0f);
            });
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_TRUE (allFinite (out[(size_t) ch]));
                EXPECT_LE (maxAbs (out[(size_t) ch]), 50.0f);
            }
        }
}
} // namespace filtertest
