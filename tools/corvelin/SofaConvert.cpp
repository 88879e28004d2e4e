#include "SofaConvert.h"

#include "HrirMethod.h"
#include "KvProductIdentity.h"

#include <mysofa.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace corvelin
{
namespace
{
constexpr double pi = hrir::pi;
constexpr int maxRings = 37;    // rings of a measurement taken as measured
constexpr int regularStep = 10; // degrees between the rings of the regular grid
constexpr int regularEquatorAzims = 72;
constexpr double maxItdSeconds = 0.0008; // what the panner's delay line holds
constexpr int itdExtracted = 0x2;

struct Direction
{
    double sofaAz, el; // SOFA degrees (azimuth counter-clockwise, +90 = left)
    double x, y, z;    // unit vector
};

Direction makeDirection (double sofaAz, double el)
{
    const double a = sofaAz * pi / 180.0, e = el * pi / 180.0;
    return { sofaAz, el, std::cos (e) * std::cos (a), std::cos (e) * std::sin (a), std::sin (e) };
}

double wrap360 (double a)
{
    a = std::fmod (a, 360.0);
    return a < 0.0 ? a + 360.0 : a;
}

struct Ring
{
    int elevation;
    int azimuths; // around the full circle, growing toward the listener's right
};

/** The measurement's own rings when it is measured on rings (few distinct elevations, each
    with several azimuths evenly spaced), else a regular grid over its elevation range. */
std::vector<Ring> chooseGrid (const std::vector<Direction>& measured)
{
    std::map<int, std::vector<double>> byElevation;
    for (const auto& d : measured)
        byElevation[(int) std::lround (d.el)].push_back (wrap360 (-d.sofaAz));
    bool onRings = ! byElevation.empty() && (int) byElevation.size() <= maxRings;
    std::vector<Ring> rings;
    for (auto& [el, azimuths] : byElevation)
    {
        if (! onRings)
            break;
        if (el < -90 || el > 90)
        {
            onRings = false;
            break;
        }
        std::sort (azimuths.begin(), azimuths.end());
        azimuths.erase (std::unique (azimuths.begin(), azimuths.end(),
                                     [] (double a, double b) { return std::fabs (a - b) < 0.01; }),
                        azimuths.end());
        if (std::abs (el) == 90 || azimuths.size() == 1)
        {
            rings.push_back ({ el, 1 });
            continue;
        }
        if (azimuths.size() < 4)
        {
            onRings = false;
            break;
        }
        double step = 360.0;
        for (size_t i = 0; i < azimuths.size(); ++i)
        {
            const double next = i + 1 < azimuths.size() ? azimuths[i + 1] : azimuths[0] + 360.0;
            step = std::min (step, next - azimuths[i]);
        }
        rings.push_back ({ el, std::clamp ((int) std::lround (360.0 / step), 1, 360) });
    }
    if (onRings)
        return rings;

    rings.clear();
    double lo = 90.0, hi = -90.0;
    for (const auto& d : measured)
    {
        lo = std::min (lo, d.el);
        hi = std::max (hi, d.el);
    }
    const int first = (int) std::ceil (lo / regularStep) * regularStep;
    const int last = (int) std::floor (hi / regularStep) * regularStep;
    for (int el = std::max (-90, first); el <= std::min (90, last); el += regularStep)
        rings.push_back ({ el, std::max (1, (int) std::lround (regularEquatorAzims * std::cos (el * pi / 180.0))) });
    if (rings.empty())
        rings.push_back ({ (int) std::lround (lo), regularEquatorAzims });
    return rings;
}

size_t nearest (const std::vector<Direction>& measured, const Direction& d)
{
    size_t best = 0;
    double bestDot = -2.0;
    for (size_t i = 0; i < measured.size(); ++i)
    {
        const double dot = measured[i].x * d.x + measured[i].y * d.y + measured[i].z * d.z;
        if (dot > bestDot)
        {
            bestDot = dot;
            best = i;
        }
    }
    return best;
}

/** Real part of a response's spectrum at f, seen from its onset (preRoll samples in). */
double realResponseAt (const std::vector<double>& h, double f, double rate)
{
    double sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::cos (2.0 * pi * f * ((double) n - hrir::preRoll) / rate);
    return sum;
}

void putBigEndian (std::vector<unsigned char>& out, float v)
{
    uint32_t bits;
    std::memcpy (&bits, &v, 4);
    out.push_back ((unsigned char) (bits >> 24));
    out.push_back ((unsigned char) (bits >> 16));
    out.push_back ((unsigned char) (bits >> 8));
    out.push_back ((unsigned char) bits);
}

/** Written beside the target and renamed over it once complete. */
bool writeWhole (const fs::path& target, const void* data, size_t size, std::string& why)
{
    fs::path temp = target;
    temp += ".part";
    {
        std::ofstream out (temp, std::ios::binary | std::ios::trunc);
        out.write (static_cast<const char*> (data), (std::streamsize) size);
        out.close();
        if (! out)
        {
            std::error_code ignored;
            fs::remove (temp, ignored);
            why = "Cannot write '" + target.string() + "'";
            return false;
        }
    }
    std::error_code ec;
    fs::rename (temp, target, ec);
    if (ec)
    {
        fs::remove (temp, ec);
        why = "Cannot write '" + target.string() + "'";
        return false;
    }
    return true;
}

Result failWith (const std::string& message)
{
    Result r;
    r.message = message;
    return r;
}

struct SofaCloser
{
    void operator() (MYSOFA_HRTF* h) const { mysofa_free (h); }
};
} // namespace

//==============================================================================
bool isValidSetName (const std::string& name, std::string& why)
{
    if (name.empty())
    {
        why = "Please enter a name for the set.";
        return false;
    }
    if (name.size() > 200)
    {
        why = "The set name is too long (at most 200 characters).";
        return false;
    }
    if (name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':'))
    {
        why = "The set name must not be an absolute path: give a name, or folders and a name such as Lab/Subject1.";
        return false;
    }
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t end = std::min (name.find ('/', start), name.size());
        const std::string part = name.substr (start, end - start);
        if (part.empty() || part == "." || part == "..")
        {
            why = "The set name must stay inside the HRTF folder: no empty folder names, no \".\" or \"..\".";
            return false;
        }
        if (part.front() == ' ' || part.front() == '.' || part.back() == ' ')
        {
            why = "A name or folder of the set must not start with a dot or start or end with a space.";
            return false;
        }
        for (unsigned char c : part)
            if (! (std::isalnum (c) || c == ' ' || c == '-' || c == '_' || c == '.' || c == '(' || c == ')'))
            {
                why = "The set name may use letters, digits, spaces, '-', '_', '.', '(' and ')', with '/' between "
                      "folders.";
                return false;
            }
        start = end + 1;
    }
    return true;
}

std::string defaultHrtfFolder()
{
    return getUserAppDataFile ("SelvaneHRTFs", kvMakerFolderName).getFullPathName().toStdString();
}

Result convert (const Options& options, const std::function<void (double)>& progress)
{
    std::string why;
    if (! isValidSetName (options.setName, why))
        return failWith (why);
    if (options.hrtfFolder.empty())
        return failWith ("No HRTF folder to write into.");

    // The targets must lie inside the folder, also through links already there.
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical (fs::path (options.hrtfFolder), ec);
    if (ec)
        return failWith ("Cannot use the HRTF folder '" + options.hrtfFolder + "'.");
    const fs::path coefficients = fs::weakly_canonical (folder / options.setName, ec);
    if (ec)
        return failWith ("Cannot use the set name '" + options.setName + "'.");
    const auto rel = coefficients.lexically_relative (folder);
    if (rel.empty() || *rel.begin() == "..")
        return failWith ("The set name must stay inside the HRTF folder.");
    fs::path info = coefficients;
    info += ".txt";
    if (! options.replace && (fs::exists (coefficients, ec) || fs::exists (info, ec)))
        return failWith ("A set named '" + options.setName + "' already exists.");
    if (fs::is_directory (coefficients, ec))
        return failWith ("'" + options.setName + "' is a folder.");

    int err = 0;
    const std::unique_ptr<MYSOFA_HRTF, SofaCloser> h (mysofa_load (options.sofaPath.c_str(), &err));
    if (h == nullptr || err != MYSOFA_OK)
        return failWith ("Cannot read the SOFA file '" + options.sofaPath + "' (libmysofa error " + std::to_string (err)
                         + ").");
    if (mysofa_check (h.get()) != MYSOFA_OK || h->R != 2 || h->N < 1 || h->M < 1 || h->DataSamplingRate.elements < 1)
        return failWith ("'" + options.sofaPath + "' holds no head-related impulse responses of two ears.");
    mysofa_tospherical (h.get());
    const double rate = h->DataSamplingRate.values[0];
    if (! (rate >= 8000.0 && rate <= 768000.0) || std::floor (rate) != rate)
        return failWith ("'" + options.sofaPath + "' has an unusable sample rate.");
    const size_t n = h->N;

    std::vector<Direction> measured;
    for (unsigned i = 0; i < h->M; ++i)
    {
        const float* pos = h->SourcePosition.values + 3 * i;
        if (! std::isfinite (pos[0]) || ! std::isfinite (pos[1]))
            return failWith ("'" + options.sofaPath + "' has a source position that is no number.");
        measured.push_back (makeDirection (pos[0], pos[1]));
    }
    // Receiver 0 should be the left ear: the louder one for sources to the left.
    double leftSide = 0.0;
    for (unsigned i = 0; i < h->M; ++i)
    {
        const float* ir = h->DataIR.values + (size_t) i * 2 * n;
        double e0 = 0.0, e1 = 0.0;
        for (size_t k = 0; k < n; ++k)
        {
            e0 += (double) ir[k] * ir[k];
            e1 += (double) ir[n + k] * ir[n + k];
        }
        const double side = measured[i].y; // > 0 on the left
        leftSide += side * (e0 - e1);
    }
    const bool swapEars = leftSide < 0.0;

    const int outRate = (int) rate;
    const int taps = std::max (64, (int) std::lround (128.0 * rate / 44100.0));
    const std::vector<Ring> rings = chooseGrid (measured);

    // Each grid direction's measurement, processed once.
    std::vector<size_t> picks;
    for (const Ring& ring : rings)
        for (int k = 0; k < ring.azimuths; ++k)
            picks.push_back (nearest (measured, makeDirection (-360.0 * k / ring.azimuths, ring.elevation)));
    std::map<size_t, hrir::Pair> processed;
    size_t done = 0;
    std::vector<size_t> unique = picks;
    std::sort (unique.begin(), unique.end());
    unique.erase (std::unique (unique.begin(), unique.end()), unique.end());
    for (size_t m : unique)
    {
        const float* ir = h->DataIR.values + m * 2 * n;
        std::vector<double> left (ir, ir + n), right (ir + n, ir + 2 * n);
        if (swapEars)
            std::swap (left, right);
        for (const auto* e : { &left, &right })
            for (double v : *e)
                if (! std::isfinite (v))
                    return failWith ("'" + options.sofaPath + "' has a response value that is no number.");
        hrir::Pair p = hrir::processDirection (left, right, rate, outRate, taps, false);
        const double limit = maxItdSeconds * rate;
        p.itd = std::clamp (p.itd, -limit, limit);
        processed.emplace (m, std::move (p));
        if (progress)
            progress ((double) ++done / (double) unique.size());
    }

    // Polarity and level as the built-in sets have them.
    double polarity = 0.0, energy = 0.0;
    for (size_t m : picks)
    {
        const hrir::Pair& p = processed.at (m);
        for (const auto* e : { &p.left, &p.right })
        {
            for (double f = 300.0; f <= 1000.0; f += 50.0)
                polarity += realResponseAt (*e, f, rate);
            for (double v : *e)
                energy += v * v;
        }
    }
    const double meanPerEar = energy / (2.0 * (double) picks.size());
    if (! (meanPerEar > 0.0) || ! std::isfinite (meanPerEar))
        return failWith ("'" + options.sofaPath + "' holds silent responses.");
    const double gain = (polarity < 0.0 ? -1.0 : 1.0) * std::sqrt (0.5 / meanPerEar);

    std::vector<unsigned char> data;
    data.reserve (picks.size() * (size_t) taps * 8);
    std::string text = "% Selvane 7 HRTF set, converted by Corvelin\n% from "
                       + fs::path (options.sofaPath).filename().string()
                       + "\n% sampRate numElev numHrtf flags numBCoeff numACoeff\n";
    text += std::to_string (outRate) + " " + std::to_string (rings.size()) + " " + std::to_string (picks.size()) + " "
            + std::to_string (itdExtracted) + " " + std::to_string (taps) + " 0\n";
    for (size_t r = 0; r < rings.size(); ++r)
        text += (r > 0 ? " " : "") + std::to_string (rings[r].elevation);
    text += "\n";
    for (size_t r = 0; r < rings.size(); ++r)
        text += (r > 0 ? " " : "") + std::to_string (rings[r].azimuths);
    text += "\n% interaural delay of each direction in samples, positive when the left ear lags\n";
    for (size_t m : picks)
    {
        const hrir::Pair& p = processed.at (m);
        char line[64];
        std::snprintf (line, sizeof (line), "%.6f\n", p.itd);
        text += line;
        for (const auto* e : { &p.left, &p.right })
            for (double v : *e)
                putBigEndian (data, (float) (v * gain));
    }

    fs::create_directories (coefficients.parent_path(), ec);
    if (ec)
        return failWith ("Cannot create the folder '" + coefficients.parent_path().string() + "'.");
    // The coefficients first: the chooser lists a set only when both files are there.
    if (! writeWhole (coefficients, data.data(), data.size(), why)
        || ! writeWhole (info, text.data(), text.size(), why))
        return failWith (why);

    Result result;
    result.ok = true;
    result.infoPath = info.string();
    result.coefficientPath = coefficients.string();
    result.sampleRate = outRate;
    result.directions = (int) picks.size();
    result.taps = taps;
    result.rings = (int) rings.size();
    result.message = "Wrote the set '" + options.setName + "': " + std::to_string (result.directions)
                     + " directions on " + std::to_string (result.rings) + " rings, " + std::to_string (taps)
                     + " taps at " + std::to_string (outRate) + " Hz.";
    return result;
}
} // namespace corvelin
