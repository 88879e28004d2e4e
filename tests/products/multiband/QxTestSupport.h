#pragma once
// Shared by the Quorvex 7 engine tests: running an effect over main and key channels in
// blocks, signal generators and level measures.

#include "Fx.h"
#include "FxParam.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace qxtest
{
using filtertest::Channels;
using filtertest::Floats;
using filtertest::pi;

/** Runs fx over main (numIn channels) and extra input channels (side-chain or key) in blocks,
    calling hook (position) before each block; returns the numOut outputs. */
inline Channels runFx (Fx& fx, const Channels& main, const Channels& extra, size_t block,
                       const std::function<void (size_t)>& hook = nullptr)
{
    const size_t total = main.empty() ? 0 : main[0].size();
    Channels work = main;
    Channels out ((size_t) fx.getNumOut(), Floats (total, 0.0f));
    for (size_t pos = 0; pos < total; pos += block)
    {
        const size_t n = std::min (block, total - pos);
        if (hook)
            hook (pos);
        std::vector<float*> in, o;
        for (auto& ch : work)
            in.push_back (ch.data() + pos);
        for (const auto& ch : extra)
            in.push_back (const_cast<float*> (ch.data()) + pos);
        for (auto& ch : out)
            o.push_back (ch.data() + pos);
        fx.processBlock (in.data(), o.data(), n);
    }
    return out;
}

inline void setParam (Fx& fx, const char* name, float value)
{
    FxParam* p = fx.findParam (name);
    ASSERT_NE (p, nullptr) << name;
    p->setPending (value);
}

inline Floats constant (size_t n, float v) { return Floats (n, v); }

inline Floats sine (size_t n, double freq, double rate, float amplitude, double phase = 0.0)
{
    return filtertest::sine (n, freq, rate, amplitude, phase);
}

inline Floats add (Floats a, const Floats& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

inline double rmsDb (const Floats& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double) x[i] * x[i];
    return 10.0 * std::log10 (std::max (s / (double) (to - from), 1e-30));
}

inline double peakDb (const Floats& x, size_t from, size_t to)
{
    return 20.0 * std::log10 (std::max ((double) filtertest::maxAbs (x, from, to), 1e-15));
}

inline double dbToGain (double dB) { return std::pow (10.0, dB / 20.0); }
} // namespace qxtest
