/*
 * Every route starts from a full-size record holding the Default preset and then overwrites chosen
 * entries, so whatever a route doesn't write stays at Default. convertLegacyPreset picks the route
 * by product name. Version 5/6 values pass through legacyParamMap first, and the entries that need
 * more than a copy are set afterwards. The first version's values are placed one at a time, beside
 * fixed settings. Old records may be short, so each read checks the length first.
 */
#include "Hk7PresetConverter.h"

#include "Hk7FactoryPresets.h"
#include "HkParamTable.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
using namespace HkParams;

const char* const productName = "Halvesk 7";
constexpr float nepersToDb = 8.685889f; // 20 log10(e)
constexpr float plateModDepth = 0.27272728f;

// Version 5/6 index -> current index: ReflType through Env Attack keep their places.
struct MapEntry
{
    int oldIndex, newIndex;
};
// Old indices 0 and 20 are absent because neither is a plain copy; convertVersion56Preset sets
// their targets itself, and lookupLegacyParam answers -1 for both.
constexpr MapEntry legacyParamMap[] {
    { 1, 1 },   { 2, 2 },   { 3, 3 },   { 4, 4 },   { 5, 5 },   { 6, 6 },   { 7, 7 },   { 8, 8 },   { 9, 9 },
    { 10, 10 }, { 11, 11 }, { 12, 12 }, { 13, 13 }, { 14, 14 }, { 15, 15 }, { 16, 16 }, { 17, 17 }, { 18, 18 },
    { 19, envHold }, { 21, dryDelay }, { 22, wetDelay }, { 23, wetMix }, { 24, lateMix }, { 25, outputGain },
    { 26, diffusion },
};

// The length test has to come first: std::equal walks the whole of a and would run past the end of
// a shorter b. Only A to Z are folded, whatever the locale.
bool equalsIgnoreCase (const std::string& a, const char* b)
{
    const std::string other (b);
    return a.size() == other.size()
           && std::equal (a.begin(), a.end(), other.begin(), [] (char x, char y) {
                  auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
                  return lower (x) == lower (y);
              });
}

/** A record of the current product named after the old one, holding "Default" throughout. */
KvPreset startFrom (const KvPreset& in)
{
    KvPreset out (in.name, numParams);
    out.setPlugName (productName);
    out.setVersion (Hk7PresetConverter::currentVersion);
    out.assignFrom (Hk7FactoryPresets::presets.front());
    return out;
}

/** An old value, or the fallback when the old record is too short to hold it. */
float old (const KvPreset& in, int index, float fallback)
{
    return index < in.getNumParams() ? in.params[(size_t) index] : fallback;
}
} // namespace

int Hk7PresetConverter::lookupLegacyParam (int oldIndex)
{
    for (const MapEntry& e : legacyParamMap)
        if (e.oldIndex == oldIndex)
            return e.newIndex;
    return -1;
}

void Hk7PresetConverter::applyLegacyParamMap (std::vector<float>& values, const std::vector<float>& oldValues)
{
    // An entry missing on either side is skipped, so values keeps what it held there.
    for (const MapEntry& e : legacyParamMap)
        if ((size_t) e.oldIndex < oldValues.size() && (size_t) e.newIndex < values.size())
            values[(size_t) e.newIndex] = oldValues[(size_t) e.oldIndex];
}

KvPreset Hk7PresetConverter::convertVersion56Preset (const KvPreset& in)
{
    KvPreset out = startFrom (in);
    applyLegacyParamMap (out.params, in.params);
    // The old release was a time constant of the exponential; now it is the time to fall 60 dB.
    if (in.getNumParams() > 20)
        out.params[envRelease] = nepersToDb * in.params[20] / 60.0f;
    // The old value is an on switch and the new one a bypass, hence the inversion: 0 gives 1,
    // anything else gives 0. A record without the value counts as on.
    out.params[bypass] = old (in, 0, 1.0f) == 0.0f ? 1.0f : 0.0f;
    // Must follow the map, which brings in the old algorithm choice. 1 is "Plate"; Hall keeps the
    // modulation depth of Default.
    if (out.params[lateAlg] == 1.0f)
        out.params[modDepth] = plateModDepth;
    return out;
}

KvPreset Hk7PresetConverter::convertVersion1Preset (const KvPreset& in)
{
    KvPreset out = startFrom (in);
    float* v = out.params.data();
    v[bypass] = old (in, 0, 1.0f) == 0.0f ? 1.0f : 0.0f;
    v[reflType] = 0.0f;
    v[reflSize] = 1.0f;

    v[edLoFreq] = 200.0f;
    v[edLoGain] = 0.0f;
    v[edMidGain] = 0.0f;
    v[edHiFreq] = 2000.0f;
    v[edHiGain] = 0.0f;
    // Old value 6 is a single damping frequency, with 20000 meaning none. Above 640 it becomes the
    // high corner: 5000 gives edHiFreq 5000 with -24 dB above it. Up to and including 640 it
    // becomes the low corner: 400 gives edLoFreq 400, -12 dB in the middle and -24 dB at the top.
    const float early = old (in, 6, 20000.0f);
    if (early != 20000.0f)
    {
        if (early > 640.0f)
        {
            v[edHiFreq] = early;
            v[edHiGain] = -24.0f;
        }
        else
        {
            v[edLoFreq] = early;
            v[edMidGain] = -12.0f;
            v[edHiGain] = -24.0f;
        }
    }

    v[ldLoFreq] = 200.0f;
    v[ldMidScale] = 1.0f;
    v[ldHiFreq] = 2000.0f;
    v[ldHiScale] = 1.0f;
    // The same split for the late reverb, with decay factors instead of gains: 3000 gives ldHiFreq
    // 3000 and ldHiScale 0.25.
    const float lateFreq = old (in, 7, 20000.0f);
    if (lateFreq != 20000.0f)
    {
        if (lateFreq > 640.0f)
        {
            v[ldHiFreq] = lateFreq;
            v[ldHiScale] = 0.25f;
        }
        else
        {
            v[ldLoFreq] = lateFreq;
            v[ldMidScale] = 0.5f;
            v[ldHiScale] = 0.25f;
        }
    }
    v[ldLoScale] = old (in, 8, v[ldLoScale]);

    v[lateAlg] = 0.0f;
    v[lateDecay] = old (in, 3, v[lateDecay]);
    // 1 gives 1.5 and 0.6 gives 1.0; below 0.2 the floor of 0.5 takes over.
    if (in.getNumParams() > 4)
        v[lateSize] = std::max (0.5f, 1.25f * in.params[4] + 0.25f);
    v[envEnable] = 0.0f;
    v[envThresh] = -36.0f;
    v[envAttack] = 1.0f;

    // The rest of the first version's values, where their meanings sit in this table.
    v[envHold] = 250.0f;
    v[envRelease] = 50.0f;
    v[dryDelay] = 0.0f;
    // The table holds milliseconds: 0.02 becomes 20.
    v[wetDelay] = old (in, 5, 0.0f) * 1000.0f;
    v[wetMix] = old (in, 1, v[wetMix]);
    v[lateMix] = 1.0f;
    v[outputGain] = old (in, 2, v[outputGain]);
    v[diffusion] = old (in, 9, v[diffusion]);
    return out;
}

KvPreset Hk7PresetConverter::convertLegacyPreset (const KvPreset& in)
{
    const std::string& name = in.getPlugName();
    if (equalsIgnoreCase (name, productName))
        return in;
    if (equalsIgnoreCase (name, "Halvesk 5") || equalsIgnoreCase (name, "Halvesk 6"))
        return convertVersion56Preset (in);
    if (equalsIgnoreCase (name, "Halvesk"))
        return convertVersion1Preset (in);
    return KvPreset();
}
