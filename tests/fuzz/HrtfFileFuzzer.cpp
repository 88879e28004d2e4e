// libFuzzer target for the user HRTF file pair: the first two bytes give the length of the
// info text (little-endian), the rest after it is the coefficient file. Any bytes must give a
// result without a crash; a pair both readers accept must hold what the set promises, and
// must be safe to resample and render: its resampled set comes out finite (the readers' bounds
// leave the converter nothing to overflow, so it never has to refuse one as not finite).

#include "HrtfResample.h"
#include "HrtfSet.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
FILE* openBytes (const uint8_t* data, size_t size, const char* mode)
{
    // fmemopen refuses an empty buffer; an empty file is the same as no bytes to read.
    static char empty = 0;
    if (size == 0)
    {
        FILE* f = fmemopen (&empty, 1, mode);
        if (f != nullptr)
            std::fgetc (f);
        return f;
    }
    return fmemopen (const_cast<uint8_t*> (data), size, mode);
}

void checkAccepted (const HrtfSet& set)
{
    int64_t stored = 0;
    for (int32_t s : set.numStoredAzims)
        stored += s;
    if (stored != set.numHrtf || (int64_t) set.info.elevAngles.size() != set.info.numElev)
        std::abort();
    if ((int64_t) set.coeffs.size() != (int64_t) set.numHrtf * set.numCoeffPerHrtf)
        std::abort();
    if (set.itd.size() != (set.info.hasItd() ? (size_t) set.numHrtf : 0))
        std::abort();
    for (float c : set.coeffs)
        if (! std::isfinite (c) || std::fabs (c) > HrtfFileLimits::maxCoeffMagnitude)
            std::abort();
    for (float d : set.itd)
        if (! std::isfinite (d) || std::fabs (d) > HrtfFileLimits::maxItdSamples (set.info.sampRate))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t infoSize = (size_t) data[0] | ((size_t) data[1] << 8);
    if (infoSize > size - 2)
        infoSize = size - 2;
    const uint8_t* info = data + 2;
    const uint8_t* coeffs = info + infoSize;
    const size_t coeffSize = size - 2 - infoSize;

    HrtfSet set;
    set.path = "fuzz";
    FILE* f = openBytes (info, infoSize, "r");
    if (f == nullptr)
        return 0;
    const bool infoOk = set.parseInfo (f);
    std::fclose (f);
    if (! infoOk)
    {
        if (set.errorText.empty())
            std::abort();
        return 0;
    }

    f = openBytes (coeffs, coeffSize, "rb");
    if (f == nullptr)
        return 0;
    const bool coeffsOk = set.readCoefficientsFrom (f);
    std::fclose (f);
    if (! coeffsOk)
    {
        if (set.errorText.empty())
            std::abort();
        return 0;
    }
    checkAccepted (set);

    // Small accepted sets also go through resampling; large ones would only slow the fuzzer.
    if (set.numHrtf > 0 && set.coeffs.size() < 20000 && set.info.sampRate != 48000)
    {
        HrtfResampleStatus status = HrtfResampleStatus::done;
        std::unique_ptr<HrtfSet> resampled (ResampleHrtf (set, 48000, &status));
        if (status == HrtfResampleStatus::notFinite)
            std::abort();
        if (resampled != nullptr)
            checkAccepted (*resampled);
    }
    return 0;
}
