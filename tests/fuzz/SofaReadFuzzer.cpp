// libFuzzer target for Corvelin's reading of a SOFA file: the bytes are the file. Any file must
// give a result without a crash; a refused file must say why; a measurement that is taken must
// hold what it promises (every array as long as its dimensions say, values finite, delays not
// negative, elevations on the sphere), and the set it plans must be one the panner's reader
// takes and its resampler keeps within bounds at every engine rate.
//
// The mutations are those of a damaged or hostile measurement that libmysofa loads without
// complaint, which the converter has to catch: a dimension declaring another size than its
// arrays hold (libmysofa reads it from the digits of the dimension's NAME text), an array gone
// (its variable renamed), values that are no number or out of range. Random bytes in the HDF5
// structure would test libmysofa's own parser instead, which in the version Debian 12 ships
// runs for ever on some damaged headers; the seeds are SOFA files made with
// tools/data/make-sofa-fixtures.py, valid and damaged.

#include "HrtfFileLimits.h"
#include "HrtfResample.h"
#include "SofaConvert.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
/** Where the byte pattern occurs in the input. */
std::vector<size_t> find (const uint8_t* data, size_t size, const void* pattern, size_t length)
{
    std::vector<size_t> at;
    for (const uint8_t* p = data; p + length <= data + size;)
    {
        const void* hit = memmem (p, (size_t) (data + size - p), pattern, length);
        if (hit == nullptr)
            break;
        at.push_back ((size_t) (static_cast<const uint8_t*> (hit) - data));
        p = static_cast<const uint8_t*> (hit) + 1;
    }
    return at;
}

/** Gives a dimension another declared size: the digits after its NAME text, right-aligned. */
bool mutateDimension (uint8_t* data, size_t size, std::minstd_rand& random)
{
    const char marker[] = "This is a netCDF dimension but not a netCDF variable.";
    const auto at = find (data, size, marker, sizeof (marker) - 1);
    if (at.empty())
        return false;
    const size_t start = at[random() % at.size()] + sizeof (marker) - 1;
    size_t end = start;
    while (end < size && (data[end] == ' ' || (data[end] >= '0' && data[end] <= '9')))
        ++end;
    if (end == start)
        return false;
    static const uint64_t sizes[] = { 0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 50, 160, 1000, 65536, 4294967295ull };
    const uint64_t value = random() % 3 == 0 ? (uint64_t) random() % 100000 : sizes[random() % std::size (sizes)];
    char text[32];
    std::snprintf (text, sizeof (text), "%*llu", (int) (end - start), (unsigned long long) value);
    if (std::strlen (text) != end - start)
        return false;
    std::memcpy (data + start, text, end - start);
    return true;
}

/** Renames one of the arrays the conversion reads, so that libmysofa no longer finds it. */
bool mutateName (uint8_t* data, size_t size, std::minstd_rand& random)
{
    static const char* const names[] = { "Data.IR", "SourcePosition", "ReceiverPosition", "Data.SamplingRate",
                                         "Data.Delay" };
    const char* name = names[random() % std::size (names)];
    const auto at = find (data, size, name, std::strlen (name));
    if (at.empty())
        return false;
    uint8_t& c = data[at[random() % at.size()] + random() % std::strlen (name)];
    c = (uint8_t) (c ^ 0x20); // another letter case (or another punctuation mark)
    return true;
}

/** Replaces a value the seeds hold (a rate, a position, a response tap) by a hostile one. */
bool mutateValue (uint8_t* data, size_t size, std::minstd_rand& random)
{
    static const double known[] = { 48000.0, 96000.0, 192000.0, 1.2,  90.0,  180.0, 270.0,
                                    1.0,     0.5,     0.25,     0.09, -0.09, 3.0 };
    static const double hostile[] = { std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1e300,
                                      -1e300,
                                      3.5e38,
                                      1e-310,
                                      -1.0,
                                      0.0,
                                      7999.0,
                                      8000.0,
                                      768000.0,
                                      768001.0,
                                      44100.5,
                                      -90.0,
                                      90.0,
                                      90.5,
                                      -720.0,
                                      1e9 };
    const double from = known[random() % std::size (known)];
    const auto at = find (data, size, &from, sizeof (from));
    if (at.empty())
        return false;
    const double to = hostile[random() % std::size (hostile)];
    std::memcpy (data + at[random() % at.size()], &to, sizeof (to));
    return true;
}
} // namespace

// libmysofa 1.3.1 (Debian 12) leaks parts of some files it refuses, inside its own reader;
// whatever it returns is freed here. Leaks of the converter's own stay reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmysofa.so\n";
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t, unsigned int seed)
{
    std::minstd_rand random (seed);
    const int count = 1 + (int) (random() % 3);
    for (int done = 0, tries = 0; done < count && tries < 20; ++tries)
    {
        const unsigned kind = random() % 3;
        const bool changed = kind == 0   ? mutateDimension (data, size, random)
                             : kind == 1 ? mutateName (data, size, random)
                                         : mutateValue (data, size, random);
        done += changed ? 1 : 0;
    }
    return size;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    corvelin::Measurement m;
    std::string why;
    if (! corvelin::readMeasurementData (data, size, "fuzz.sofa", m, why))
    {
        if (why.empty())
            std::abort();
        return 0;
    }
    if (m.count() < 1 || m.length < 1 || m.elevations.size() != m.count()
        || m.responses.size() != m.count() * 2 * m.length)
        std::abort();
    if (m.sampleRate < HrtfFileLimits::minSampRate || m.sampleRate > HrtfFileLimits::maxSampRate)
        std::abort();
    for (size_t i = 0; i < m.count(); ++i)
        if (! std::isfinite (m.azimuths[i]) || ! (m.elevations[i] >= -90.0 && m.elevations[i] <= 90.0))
            std::abort();
    for (float v : m.responses)
        if (! std::isfinite (v))
            std::abort();
    if (m.delays.size() != m.count() * 2)
        std::abort();
    for (double d : m.delays)
        if (! (std::isfinite (d) && d >= 0.0))
            std::abort();

    corvelin::SetPlan plan;
    if (! corvelin::planSet (m, plan, why))
    {
        if (why.empty())
            std::abort();
        return 0;
    }
    if (plan.rings.empty() || (int) plan.rings.size() > HrtfFileLimits::maxNumElev || plan.taps < 1
        || plan.taps > HrtfFileLimits::maxBCoeff)
        std::abort();
    int64_t directions = 0;
    for (size_t r = 0; r < plan.rings.size(); ++r)
    {
        const corvelin::Ring& ring = plan.rings[r];
        if (ring.elevation < -90 || ring.elevation > 90 || ring.azimuths < 1 || ring.azimuths > HrtfFileLimits::maxAzims
            || (r > 0 && ring.elevation <= plan.rings[r - 1].elevation))
            std::abort();
        directions += ring.azimuths;
    }
    if ((int64_t) plan.picks.size() != directions || ! HrtfFileLimits::fitsTotal (directions, 2 * plan.taps))
        std::abort();
    for (size_t pick : plan.picks)
        if (pick >= m.count())
            std::abort();
    for (int32_t rate : hrtfEngineRates)
        if (rate != m.sampleRate
            && hrtfResampledTotal (directions, 0, plan.taps, m.sampleRate, rate) > HrtfFileLimits::maxTotalFloats)
            std::abort();
    return 0;
}
