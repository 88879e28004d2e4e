#pragma once
// Writes HRTF file pairs for the reader tests and the fuzz corpus: the info text and the
// big-endian coefficient file, scrambled with the product's own word stream when asked.

#include "HrtfSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace sv7test
{
inline std::string infoText (const HrtfSet& set, int32_t declaredNumHrtf)
{
    std::string text = "% written by the tests\n%% displayName: Test set\n";
    text += std::to_string (set.info.sampRate) + " " + std::to_string (set.info.numElev) + " "
            + std::to_string (declaredNumHrtf) + " " + std::to_string (set.info.flags) + " "
            + std::to_string (set.info.numBCoeff) + " " + std::to_string (set.info.numACoeff) + "\n";
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto& values = pass == 0 ? set.info.elevAngles : set.info.numAzims;
        for (size_t r = 0; r < values.size(); ++r)
            text += (r > 0 ? " " : "") + std::to_string (values[r]);
        text += "\n";
    }
    char line[64];
    for (float d : set.itd)
    {
        std::snprintf (line, sizeof (line), "%.9g\n", (double) d);
        text += line;
    }
    return text;
}

/** The coefficients as the file stores them: big-endian words, scrambled when the header
    says encrypted. */
inline std::vector<uint8_t> coefficientBytes (const HrtfSet& set)
{
    std::vector<uint8_t> bytes;
    bytes.reserve (set.coeffs.size() * 4);
    HrtfScrambler scrambler;
    const bool scrambled = (set.info.flags & HrtfInfo::encrypted) != 0;
    for (float c : set.coeffs)
    {
        uint32_t w;
        std::memcpy (&w, &c, 4);
        if (scrambled)
            w ^= scrambler.next();
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((uint8_t) (w >> shift));
    }
    return bytes;
}

inline void writeBytes (const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen (path.c_str(), "wb");
    ASSERT_NE (f, nullptr) << path;
    if (size > 0)
        std::fwrite (data, 1, size, f);
    std::fclose (f);
}

inline void writeText (const std::string& path, const std::string& text)
{
    writeBytes (path, text.data(), text.size());
}

inline void writePair (const HrtfSet& set, const std::string& path)
{
    writeText (hrtfInfoPath (path), infoText (set, set.numHrtf));
    const auto bytes = coefficientBytes (set);
    writeBytes (path, bytes.data(), bytes.size());
}

/** A small set with recognisable data: coefficient i is (i % 97 - 48) / 64 and delay d is
    d * 0.25 - 3 (inside the limit for 44.1 kHz). */
inline HrtfSet makeTestSet (int32_t flags, int32_t taps = 16)
{
    const int32_t elevs[] = { -20, 0, 40, 90 };
    const int32_t azims[] = { 8, 12, 6, 1 };
    HrtfSet set (HrtfInfo (flags, 44100, 4, 0, taps, elevs, azims));
    for (size_t i = 0; i < set.coeffs.size(); ++i)
        set.coeffs[i] = (float) ((int) (i % 97) - 48) / 64.0f;
    for (size_t d = 0; d < set.itd.size(); ++d)
        set.itd[d] = (float) d * 0.25f - 3.0f;
    return set;
}
} // namespace sv7test
