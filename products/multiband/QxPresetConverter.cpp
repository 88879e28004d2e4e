/*
 * Rewrites preset records of older products into the current layout. convertQxPreset picks the
 * path by product name, and convertQxLegacyPreset starts from the default preset's values, then
 * overwrites those the old record can supply. Old values are read through oldValue, so a short
 * record falls back value by value instead of being read past its end.
 */
#include "QxPresetConverter.h"

#include "QxFactoryPresets.h"
#include "QxParamTable.h"

#include <cmath>
#include <string>

namespace
{
using namespace QxParams;

constexpr int oldValueCount = 71;
constexpr int oldEnableOn = 66, oldOutGain = 67, oldLook = 68, oldXover = 69, oldMode = 70;

bool sameNameIgnoringCase (const std::string& a, const char* b)
{
    const size_t n = std::char_traits<char>::length (b);
    // Comparing lengths first keeps a[i] in range and makes this a whole-name match: "Quorvex"
    // does not match "Quorvex 5".
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? (char) (a[i] - 'A' + 'a') : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? (char) (b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

/** The old layout's value at an index, or its neutral value when the record is shorter:
    the new default it maps to (old 66 is an enable: 1). */
float oldValue (const KvPreset& old, int index)
{
    if (index < old.getNumParams())
        return old.params[(size_t) index];
    const std::vector<float>& d = QxFactoryPresets::qxDefaultPreset.params;
    if (index < numBands * paramsPerBand)
    {
        // Index 27 gives band 2, offset 5, whose default sits at new offset 4; the old extra value
        // at offset 1 has no counterpart and reads as 0.
        const int b = index / paramsPerBand, k = index % paramsPerBand;
        return k == 0 ? d[(size_t) bandParam (b, 0)] : (k == 1 ? 0.0f : d[(size_t) bandParam (b, k - 1)]);
    }
    switch (index)
    {
        case oldEnableOn: return 1.0f;
        case oldOutGain: return d[(size_t) outputGain];
        case oldLook: return d[(size_t) lookahead];
        case oldXover: return 0.0f; // maps to 18 dB/oct, the default
        default: return d[(size_t) dynMode];
    }
}
} // namespace

int mapLegacyCrossoverSlope (int oldChoice)
{
    switch (oldChoice)
    {
        case 2: return 0;
        case 1: return 2;
        default: return 1;
    }
}

KvPreset convertQxLegacyPreset (const KvPreset& old, bool keepDynMode)
{
    KvPreset converted (old.name, numParams);
    converted.setPlugName ("Quorvex 7");
    converted.setVersion (707);
    // Values with no old source, such as the key source, keep these defaults.
    converted.putParamRange (QxFactoryPresets::qxDefaultPreset, 0);

    for (int b = 0; b < numBands; ++b)
    {
        converted.params[(size_t) bandParam (b, enable)] = oldValue (old, paramsPerBand * b);
        // New offsets 1..9 are old offsets 2..10; old offset 1 is dropped, the key source stays "Int".
        for (int k = hi; k <= release; ++k)
            converted.params[(size_t) bandParam (b, k)] = oldValue (old, paramsPerBand * b + k + 1);
    }
    // The sense flips: enable 0 becomes bypass 1, and any other value, including the 1 assumed for
    // a short record, becomes bypass 0.
    converted.params[(size_t) bypass] = oldValue (old, oldEnableOn) == 0.0f ? 1.0f : 0.0f;
    converted.params[(size_t) outputGain] = oldValue (old, oldOutGain);
    converted.params[(size_t) lookahead] = oldValue (old, oldLook);
    // A NaN, infinite or huge value must not reach the int cast, which would be undefined; it
    // counts as 0 and so gives slope 1. The cast truncates, so 1.9 counts as 1 and gives 2.
    const float xover = oldValue (old, oldXover);
    converted.params[(size_t) xoverSlope] =
        (float) mapLegacyCrossoverSlope (std::isfinite (xover) && std::abs (xover) < 1e9f ? (int) xover : 0);
    if (keepDynMode)
        converted.params[(size_t) dynMode] = oldValue (old, oldMode);
    return converted;
}

KvPreset convertQxPreset (const KvPreset& record)
{
    const std::string& name = record.getPlugName();
    if (sameNameIgnoringCase (name, "Quorvex 7"))
        return record;
    if (sameNameIgnoringCase (name, "Quorvex 5") || sameNameIgnoringCase (name, "Quorvex 6"))
        return convertQxLegacyPreset (record, true);
    if (sameNameIgnoringCase (name, "Quorvex"))
        return convertQxLegacyPreset (record, false);
    return KvPreset();
}
