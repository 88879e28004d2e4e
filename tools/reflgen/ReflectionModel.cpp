#include "ReflectionModel.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace reflgen
{
namespace
{
/** SplitMix64: small, and the same sequence on every platform. */
struct Random
{
    uint64_t state;

    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /** Uniform in [0, 1). */
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
};

constexpr double envelopeFall = 1.5; // e^-1.5: 13 dB from the first to the last tap

int32_t gridSample (double ms)
{
    return (int32_t) std::lround (ms * gridRate / 1000.0);
}

ChannelSpec dense (int32_t count, double firstMs, double lastMs, double largest, double sumSquares,
                   int32_t negatives, std::vector<Tap> fixed = {})
{
    return { count, firstMs, lastMs, largest, sumSquares, negatives, std::move (fixed) };
}

ChannelSpec given (std::vector<Tap> taps)
{
    double largest = 0.0, sum = 0.0;
    int32_t negatives = 0;
    for (const Tap& t : taps)
    {
        largest = std::max (largest, std::abs (t.gain));
        sum += t.gain * t.gain;
        negatives += t.gain < 0.0 ? 1 : 0;
    }
    const double first = taps.front().sample * 1000.0 / gridRate, last = taps.back().sample * 1000.0 / gridRate;
    return { (int32_t) taps.size(), first, last, largest, sum, negatives, std::move (taps) };
}

/** Limited to [0.04, largest]. */
double limited (double v, double largest)
{
    return std::clamp (v, minMagnitude, largest);
}
} // namespace

const std::vector<PatternSpec>& patternSpecs()
{
    // Per channel: taps, first and last time (ms), largest magnitude, sum of squares, negatives.
    static const std::vector<PatternSpec> specs {
        { "Anechoic", "anechoic", true, 0.0, { given ({ { 0, 1.0 } }), given ({ { 0, 1.0 } }) } },
        { "Hall1", "hall1", false, 2.0,
          { dense (43, 14.22, 148.91, 0.2536, 0.8702, 21, { { 627, 0.218506 }, { 776, 0.0905457 }, { 829, -0.163177 } }),
            dense (42, 14.22, 148.96, 0.2695, 0.8778, 23) } },
        { "Hall2", "hall2", false, 2.0,
          { dense (40, 24.54, 120.16, 0.2799, 0.6835, 15), dense (54, 25.26, 123.88, 0.2539, 0.7073, 25) } },
        { "Cathedral", "cathedral", false, 2.0,
          { dense (53, 12.04, 99.07, 0.3082, 0.8380, 32), dense (56, 12.02, 98.37, 0.2323, 0.7143, 30) } },
        { "Nightclub", "nightclub", false, 2.0,
          { dense (63, 1.34, 112.38, 0.1857, 0.8103, 30), dense (56, 1.50, 110.73, 0.2530, 0.9233, 33) } },
        { "Room1", "room1", false, 2.0,
          { dense (29, 6.44, 123.06, 0.3601, 0.7720, 16), dense (50, 5.51, 122.65, 0.1983, 0.8059, 24) } },
        { "Room2", "room2", false, 2.0,
          { dense (60, 0.32, 62.65, 0.2952, 1.0680, 29), dense (41, 0.07, 62.00, 0.3599, 0.9005, 22) } },
        { "Chamber1", "chamber1", false, 2.0,
          { dense (26, 0.11, 46.96, 0.4273, 0.6555, 18), dense (17, 5.78, 48.03, 0.6603, 0.7395, 11) } },
        { "Chamber2", "chamber2", false, 2.0,
          { dense (31, 0.77, 18.59, 0.3795, 0.9768, 25), dense (53, 0.61, 18.59, 0.2531, 1.0095, 40) } },
        { "Plate1", "plate1", false, 0.0,
          { dense (35, 0.11, 18.59, 0.4177, 1.2109, 24), dense (37, 0.09, 18.62, 0.4316, 1.2261, 19) } },
        { "Plate2", "plate2", false, 0.0,
          { dense (24, 0.14, 18.50, 0.4127, 1.1949, 14), dense (25, 0.14, 18.78, 0.4075, 1.3163, 15) } },
        { "Echo", "echo", true, 0.0, { given ({ { 6615, 1.0 } }), given ({ { 6615, 1.0 } }) } },
        { "Ping-pong", "pingPong", true, 0.0,
          { given ({ { 4410, 0.707 }, { 8820, 0.353 }, { 13230, 0.177 } }),
            given ({ { 2205, 1.0 }, { 6615, 0.5 }, { 11025, 0.25 } }) } },
    };
    return specs;
}

std::vector<Tap> generateChannel (const PatternSpec& spec, int channel, uint64_t seed)
{
    const ChannelSpec& c = spec.channels[channel];
    if (spec.given)
        return c.fixed;

    Random random { seed };
    const int32_t first = gridSample (c.firstMs), last = gridSample (c.lastMs);

    // Times: the fixed taps and both ends, the rest drawn with density t^k.
    std::set<int32_t> times { first, last };
    for (const Tap& t : c.fixed)
        times.insert (t.sample);
    const double k1 = spec.densityExponent + 1.0;
    const double lo = std::pow ((double) first, k1), hi = std::pow ((double) last, k1);
    for (int guard = 0; (int32_t) times.size() < c.count; ++guard)
    {
        if (guard > 1000000)
            throw std::runtime_error ("no room for the taps");
        const double t = std::pow (lo + random.uniform() * (hi - lo), 1.0 / k1);
        const auto s = (int32_t) std::lround (t);
        if (s > first && s < last)
            times.insert (s);
    }

    std::vector<Tap> taps;
    std::vector<size_t> free;
    double fixedSquares = 0.0;
    int32_t fixedNegatives = 0;
    for (int32_t s : times)
    {
        auto f = std::find_if (c.fixed.begin(), c.fixed.end(), [s] (const Tap& t) { return t.sample == s; });
        if (f != c.fixed.end())
        {
            taps.push_back (*f);
            fixedSquares += f->gain * f->gain;
            fixedNegatives += f->gain < 0.0 ? 1 : 0;
            continue;
        }
        const double position = (double) (s - first) / (double) (last - first);
        const double raw = std::exp (-envelopeFall * position) * (0.4 + 0.6 * random.uniform());
        free.push_back (taps.size());
        taps.push_back ({ s, raw });
    }

    // The largest drawn value becomes the given largest magnitude exactly.
    const size_t top = *std::max_element (free.begin(), free.end(),
                                          [&] (size_t a, size_t b) { return taps[a].gain < taps[b].gain; });
    std::vector<size_t> rest;
    for (size_t i : free)
        if (i != top)
            rest.push_back (i);
    const double target = c.sumSquares - c.largest * c.largest - fixedSquares;
    auto sumAt = [&] (double scale) {
        double s = 0.0;
        for (size_t i : rest)
            s += std::pow (limited (scale * taps[i].gain, c.largest), 2.0);
        return s;
    };
    if (sumAt (0.0) > target || sumAt (1e9) < target)
        throw std::runtime_error (std::string ("statistics out of reach: ") + spec.name);
    double a = 0.0, b = 1e9;
    for (int i = 0; i < 200; ++i)
    {
        const double m = 0.5 * (a + b);
        (sumAt (m) < target ? a : b) = m;
    }
    const double scale = 0.5 * (a + b);
    for (size_t i : rest)
        taps[i].gain = limited (scale * taps[i].gain, c.largest);
    taps[top].gain = c.largest;

    // Signs: the remaining negatives on free taps drawn at random.
    std::vector<size_t> pool = free;
    for (int32_t n = c.negatives - fixedNegatives; n > 0; --n)
    {
        const size_t pick = (size_t) (random.uniform() * (double) pool.size());
        taps[pool[pick]].gain = -taps[pool[pick]].gain;
        pool.erase (pool.begin() + (long) pick);
    }
    return taps;
}

namespace
{
void appendf (std::string& out, const char* format, ...) __attribute__ ((format (printf, 2, 3)));

void appendf (std::string& out, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start (args, format);
    std::vsnprintf (buffer, sizeof (buffer), format, args);
    va_end (args);
    out += buffer;
}

void appendArray (std::string& out, const std::string& name, const std::vector<float>& values)
{
    appendf (out, "const float %s[] = {\n", name.c_str());
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i % 6 == 0)
            out += "    ";
        char number[32];
        std::snprintf (number, sizeof (number), "%.9g", (double) values[i]);
        const bool plain = std::string (number).find_first_of (".e") == std::string::npos;
        appendf (out, "%s%sf,", number, plain ? ".0" : "");
        out += (i % 6 == 5 || i + 1 == values.size()) ? "\n" : " ";
    }
    out += "};\n";
}
} // namespace

std::string writeTableSource()
{
    std::string out;
    out += "// Early-reflection patterns of Halvesk 7, generated by tools/reflgen (kv_reflgen); do not edit.\n"
           "// Dense patterns: times drawn with density t^2 (rooms, halls, chambers) or uniform (plates)\n"
           "// between the given first and last taps on the 1/44100 s grid; magnitudes on a 13 dB\n"
           "// exponential envelope with uniform spread, scaled to the given largest magnitude and sum of\n"
           "// squares (each at least 0.04); the given number of signs flipped at random. See\n"
           "// tools/reflgen/ReflectionModel.h. Regenerate with:\n"
           "//   build/tools/reflgen/kv_reflgen products/reverb/ReflectionPatterns.cpp\n\n"
           "#include \"ReflectionPattern.h\"\n\nnamespace\n{\n";

    const auto& specs = patternSpecs();
    std::vector<std::string> entries;
    for (size_t p = 0; p < specs.size(); ++p)
    {
        const PatternSpec& spec = specs[p];
        std::string entry = std::string ("    { \"") + spec.name + "\", { ";
        for (int ch = 0; ch < 2; ++ch)
        {
            const std::vector<Tap> taps = generateChannel (spec, ch, 0x4B565246ull * 64 + p * 2 + (uint64_t) ch);
            std::vector<float> times, gains;
            double largest = 0.0, sum = 0.0;
            int negatives = 0;
            for (const Tap& t : taps)
            {
                times.push_back ((float) ((double) t.sample / gridRate));
                const float g = (float) t.gain;
                gains.push_back (g);
                largest = std::max (largest, (double) std::abs (g));
                sum += (double) g * g;
                negatives += g < 0.0f ? 1 : 0;
            }
            const std::string stem = std::string (spec.symbol) + (ch == 0 ? "Left" : "Right");
            appendf (out, "// %s %s: %d taps, %.2f .. %.2f ms, largest %.4f, sum of squares %.4f, %d negative\n",
                     spec.name, ch == 0 ? "left" : "right", (int) taps.size(), taps.front().sample * 1000.0 / gridRate,
                     taps.back().sample * 1000.0 / gridRate, largest, sum, negatives);
            appendArray (out, stem + "Times", times);
            appendArray (out, stem + "Gains", gains);
            entry += "{ " + std::to_string (taps.size()) + ", " + stem + "Times, " + stem + "Gains }";
            entry += ch == 0 ? ", " : " } }";
        }
        entries.push_back (entry);
    }
    out += "} // namespace\n\nconst ReflectionPattern reflectionPatterns[reflectionPatternCount] = {\n";
    for (const std::string& e : entries)
        out += e + ",\n";
    out += "};\n";
    return out;
}
} // namespace reflgen
