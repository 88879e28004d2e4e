// libFuzzer target for the spectrum text reader: any bytes must give a result without a
// crash, and a file the reader accepts must satisfy what it promises (bin count, increasing
// segments) and be safe to convert, match and fit as the EQ match does.

#include "EqFit.h"
#include "KvAlloc.h"
#include "SpectFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
void checkAccepted (const SpectFile& s)
{
    if (s.format == SpectFile::formatFreqSegments)
    {
        if (s.data.size() % 2 != 0)
            std::abort();
        for (size_t i = 2; i < s.data.size(); i += 2)
            if (! (s.data[i] > s.data[i - 2]))
                std::abort();
    }
    else if (s.format == SpectFile::formatRawMagSquared || s.format == SpectFile::formatRawMagnitude)
    {
        if (s.fftLen == 0 || s.sampRate == 0.0f || (long long) s.data.size() != (long long) (s.fftLen / 2) + 1)
            std::abort();
    }
    else
    {
        std::abort();
    }
}

void exercise (const SpectFile& s)
{
    (void) s.meanLevel();
    std::vector<float> power;
    s.segmentsToPower (power, 44100.0f);
    if (power.size() != 513)
        std::abort();

    EqMatchSettings settings (48000.0f);
    settings.numPoints = settings.pointsForSpacing (1.0f / 3.0f);
    float* db = s.toLogFreqDb (settings.fMin, settings.fMax, settings.numPoints, settings.smoothOct, true);
    kvFree (db);

    SpectFile flat;
    flat.format = SpectFile::formatFreqSegments;
    flat.data = { 1000.0f, 0.0f };
    float* curve = computeEqMatchCurve (s, flat, settings, false);
    float* omega = settings.makeOmegaGrid();
    if (curve != nullptr && omega != nullptr)
    {
        for (int i = 0; i < settings.numPoints; ++i)
            if (curve[i] > settings.maxCorrectionDb || curve[i] < -settings.maxCorrectionDb)
                std::abort();
        const EqFitSet set = fitEqBandSetsFromCurve (2, curve, omega, settings.numPoints, settings.sampleRate);
        if (set.count != 2 || set.getList (1).size() != 2)
            std::abort();
    }
    kvFree (curve);
    kvFree (omega);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // fmemopen refuses an empty buffer; an empty file is the same as no bytes to read.
    static char empty = 0;
    FILE* f = size > 0 ? fmemopen (const_cast<uint8_t*> (data), size, "r") : fmemopen (&empty, 1, "r");
    if (f == nullptr)
        return 0;
    if (size == 0)
        std::fgetc (f);

    SpectFile s;
    const KvResult r = s.readStream (f);
    std::fclose (f);

    if (r.isFailed())
    {
        if (r.message.empty())
            std::abort();
        return 0;
    }
    checkAccepted (s);
    exercise (s);
    return 0;
}
