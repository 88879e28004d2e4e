/*
 * Old presets are recognised by their product name and rebuilt as records carrying a current name
 * and version. convertSv7Preset chooses the route: whole presets are laid over a factory base and
 * remapped index by index, direct presets shrink to a position, and reverb and reflection presets
 * are copied and relabelled. The whole and direct routes share setPositionFromLegacy, which
 * accepts either stored form of the position. The input preset is left unmodified.
 */
#include "Sv7PresetConverter.h"

#include "KvUtils.h"
#include "Sv7FactoryPresets.h"
#include "Sv7ParamTable.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int32_t currentVersion = 708;
constexpr double metresToFeet = 3.28084;

/** {old index, new index}: old 7..42 became 3..38, 44 Gain, 46 Doppler Enable. */
struct MapEntry
{
    int oldIndex, newIndex;
};

// The old indices that yield -1 include 0 to 6, 43 and 45; the whole-preset conversion reads those
// separately as position, unit and HRTF number.
int mapIndex (int oldIndex)
{
    if (oldIndex >= 7 && oldIndex <= 42)
        return oldIndex - 4;
    if (oldIndex == 44)
        return 39;
    if (oldIndex == 46)
        return 40;
    return -1;
}

bool nameIs (const std::string& name, const char* expected)
{
    return equalsIgnoreCase (name.c_str(), expected);
}

/** Value i of an old preset; a shorter preset reads 0 there. */
double oldValue (const KvPreset& p, int i)
{
    return i < p.getNumParams() ? (double) p.params[(size_t) i] : 0.0;
}
} // namespace

std::string legacyHrtfName (float number)
{
    // The fraction is dropped before matching, so 1.9 counts as 1. Numbers 1000 to 1199 lose their
    // offset and are padded to three digits: 1003 gives "CIPIC/CIPIC_003".
    const auto n = (int) std::trunc (number);
    if (n == 1)
        return "KEMAR";
    if (n >= 1000 && n <= 1199)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "CIPIC/CIPIC_%03d", n - 1000);
        return text;
    }
    return "Human";
}

void setPositionFromLegacy (const KvPreset& old, double s, KvPreset& result)
{
    double x, y, z;
    // Value 6 selects the form: zero means azimuth, elevation and radius in values 0 to 2,
    // otherwise X, Y and Z are in 3 to 5. A preset too short to have value 6 reads as polar.
    if (oldValue (old, 6) == 0.0)
    {
        const double a = oldValue (old, 0) * 3.14159265358979323846 / 180.0;
        const double e = oldValue (old, 1) * 3.14159265358979323846 / 180.0;
        const double r = oldValue (old, 2);
        // Azimuth 0 points along +Y and 90 along +X. With azimuth 90, elevation 0, radius 2 and
        // scale 1, the result is X = 2 with Y and Z practically 0.
        x = s * r * std::cos (e) * std::sin (a);
        y = s * r * std::cos (e) * std::cos (a);
        z = s * r * std::sin (e);
    }
    else
    {
        x = s * oldValue (old, 3);
        y = s * oldValue (old, 4);
        z = s * oldValue (old, 5);
    }
    // Grows a short record but leaves a longer one alone, so a whole preset keeps its other
    // values.
    if (result.getNumParams() < 3)
        result.setNumParams (3);
    result.params[0] = (float) x;
    result.params[1] = (float) y;
    result.params[2] = (float) z;
}

KvPreset convertSv7WholePreset (const KvPreset& p)
{
    KvPreset out (p.name, Sv7Params::numParams);
    out.setPlugName ("Selvane 7");
    out.setVersion (currentVersion);
    // Supplies the values that have no old counterpart. It must precede the position and the
    // mapped values, which it would otherwise overwrite, and the base must be long enough for the
    // indexed writes below.
    out.params = Sv7FactoryPresets::conversionBase.params;
    const auto& base = Sv7FactoryPresets::conversionBase;
    for (size_t i = 0; i < base.infoKeys.size() && i < base.infoValues.size(); ++i)
        out.setInfoValue (base.infoKeys[i], base.infoValues[i]);

    // A nonzero value 43 leaves distances as they are; zero, or a preset without that value, means
    // metres to be turned into feet.
    const double scale = oldValue (p, 43) != 0.0 ? 1.0 : metresToFeet;
    setPositionFromLegacy (p, scale, out);
    for (int j = 0; j < p.getNumParams(); ++j)
    {
        const int target = mapIndex (j);
        if (target < 0)
            continue;
        // Among the mapped values only the six wall distances are lengths to be scaled. Old index
        // 27 lands on 23, and 2 metres there becomes about 6.56.
        const bool wallDistance = target >= Sv7Params::firstWallDist && target < Sv7Params::firstWallDist + 6;
        out.params[(size_t) target] = (float) (p.params[(size_t) j] * (wallDistance ? scale : 1.0));
    }
    // The old layout's bypass is not carried over, so a converted preset starts with the effect
    // active whatever the base holds.
    out.params[Sv7Params::bypass] = 0.0f;
    out.setInfoValue ("HRIR", legacyHrtfName ((float) oldValue (p, 45)));
    return out;
}

KvPreset convertSv7DirectPreset (const KvPreset& p)
{
    KvPreset out (p.name, 3);
    out.setPlugName ("Selvane 7 Direct");
    out.setVersion (currentVersion);
    // A scale of 1 keeps the stored distances in their own unit.
    setPositionFromLegacy (p, 1.0, out);
    return out;
}

KvPreset convertSv7ReverbPreset (const KvPreset& p)
{
    KvPreset out (p);
    out.setPlugName ("Selvane 7 Reverb");
    out.setVersion (currentVersion);
    return out;
}

KvPreset convertSv7ReflectionPreset (const KvPreset& p)
{
    KvPreset out (p);
    out.setPlugName ("Selvane 7 Reflection");
    out.setVersion (currentVersion);
    // For these two names values 6 to 11 are multiplied into feet, as far as the preset has them;
    // under other names the numbers stay as stored.
    if (nameIs (p.name, "Big space") || nameIs (p.name, "Large room"))
        for (int i = 6; i < 12 && i < out.getNumParams(); ++i)
            out.params[(size_t) i] = (float) (out.params[(size_t) i] * metresToFeet);
    return out;
}

KvPreset convertSv7Preset (const KvPreset& p)
{
    const std::string& product = p.getPlugName();
    // Current presets return before any relabelling, so their own version number is kept.
    for (const char* current : { "Selvane 7", "Selvane 7 Direct", "Selvane 7 Reverb", "Selvane 7 Reflection", "Selvane 7 Sequencer" })
        if (nameIs (product, current))
            return p;
    if (nameIs (product, "Selvane 5") || nameIs (product, "Selvane 6"))
        return convertSv7WholePreset (p);
    if (nameIs (product, "Selvane 5 Direct") || nameIs (product, "Selvane 6 Direct"))
        return convertSv7DirectPreset (p);
    if (nameIs (product, "Selvane 5 Reverb") || nameIs (product, "Selvane 6 Reverb"))
        return convertSv7ReverbPreset (p);
    if (nameIs (product, "Selvane 5 Reflection") || nameIs (product, "Selvane 6 Reflection"))
        return convertSv7ReflectionPreset (p);
    return KvPreset();
}
