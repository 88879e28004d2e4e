#include "Ov7PresetConverter.h"

#include "Ov7FactoryPresets.h"
#include "Ov7ParamTable.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr int32_t currentVersion = 710;
constexpr int32_t legacyStripVersion = 600;
const char* const stripName = "Ostavel 7";
const char* const eqName = "Ostavel 7 EQ";
const char* const compName = "Ostavel 7 Comp";
const char* const gateName = "Ostavel 7 Gate";

// Layout sizes of the older kinds.
constexpr int firstStripSize = 72;
constexpr int legacyStripSize = 103;
constexpr int legacyEqSize = 50;
constexpr int legacyBandSize = 5;
constexpr int legacyDynSize = 13;
constexpr int numLegacyBands = 10;

// Current layout.
constexpr int numParams = Ov7Params::numParams;
constexpr int bandSize = Ov7Params::paramsPerBand;
constexpr int eqSize = Ov7Params::numEqBands * bandSize;
constexpr int dynSize = 14;
constexpr int gateKnee = Ov7Params::firstGate + 1;
constexpr int compKnee = Ov7Params::firstComp + 1;
constexpr int tubeType = 114;
constexpr int hpfParam = Ov7Params::eqBandParam (Ov7Params::hpfBand, 0);
constexpr int lpfParam = Ov7Params::eqBandParam (Ov7Params::lpfBand, 0);
constexpr float q707 = 0.70710677f;

// (source index, target index) pairs; a negative target copies nothing.
constexpr int32_t legacyStripMap[] = { 92, -1, 93, -1, 94, 3, 95, -1, 96, -1, 97, -1, 98, -1, 99, 2, 100, -1, 101, 1 };
constexpr int32_t legacyDynMap[] = { 0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7, 8, 8, -1, 9, 10, 10, -1, 11, 12, 12, 13 };
constexpr int32_t legacyEqFieldMap[] = { 0, 0, 2, 3, 3, 4, 4, 5 };
template <size_t n>
constexpr int numPairs (const int32_t (&)[n])
{
    return (int) (n / 2);
}

// Legacy band type -> band Type; 5 and 6 were the low-pass and high-pass band types.
constexpr float legacyEqTypeMap[] = { 0, 1, 2, 3, 4, 1, 2, 5, 6, 1, 2 };
constexpr int legacyLowpass = 5, legacyHighpass = 6;
constexpr float legacyScBandpass = 8.0f;

// Section positions (the 14 values from Knee).
enum DynPos { pKnee, pThresh, pRatio, pGain, pMix, pAttack, pRelease, pMode, pLook, pScMode, pScMon, pScType, pScFreq, pScWidth };

bool equalsIgnoreCase (const std::string& a, const char* b)
{
    const size_t n = std::char_traits<char>::length (b);
    if (a.size() != n)
        return false;
    auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    for (size_t i = 0; i < n; ++i)
        if (lower (a[i]) != lower (b[i]))
            return false;
    return true;
}

bool isAnyOf (const std::string& plugName, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (equalsIgnoreCase (plugName, n))
            return true;
    return false;
}

/** Truncation toward zero that is defined for every float: NaN reads as the smallest integer,
    magnitudes past the range as its ends. */
int32_t truncate (float v)
{
    if (std::isnan (v) || v <= (float) std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v >= (float) std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return (int32_t) v;
}

const std::vector<float>& defaults()
{
    return Ov7FactoryPresets::mainPresets.front().params;
}

// Values that stand in for what a short source lacks, chosen so that a missing part converts
// as absent or neutral: bands and sections off, the strip processing, dynamics at "Default".

std::vector<float> neutralDynamics (bool forGate)
{
    const int first = forGate ? gateKnee : compKnee;
    std::vector<float> v (legacyDynSize, 0.0f);
    for (int p = 0; p < numPairs (legacyDynMap); ++p)
        if (legacyDynMap[2 * p + 1] >= 0)
            v[(size_t) legacyDynMap[2 * p]] = defaults()[(size_t) (first + legacyDynMap[2 * p + 1])];
    v[8] = 0.0f;              // side-chain "Int"
    v[10] = legacyScBandpass; // side-chain filter as in "Default"
    return v;
}

std::vector<float> neutralEq()
{
    std::vector<float> v;
    for (int k = 0; k < numLegacyBands; ++k)
        v.insert (v.end(), { 0.0f, 0.0f, 1000.0f, 1.0f, 0.0f }); // off, parametric, 1 kHz, 1 oct, 0 dB
    return v;
}

std::vector<float> neutralLegacyStrip()
{
    std::vector<float> v = neutralEq();
    const std::vector<float> gate = neutralDynamics (true), comp = neutralDynamics (false);
    v.push_back (0.0f);
    v.insert (v.end(), gate.begin(), gate.end());
    v.push_back (0.0f);
    v.insert (v.end(), comp.begin(), comp.end());
    v.push_back (0.0f);
    v.insert (v.end(), comp.begin(), comp.end());
    // EQ order (ahead), 93, EQ on, low-pass off at 20 kHz, high-pass off at 20 Hz, output gain,
    // processing on, limiter on (as the conversion base), 102.
    v.insert (v.end(), { 1.0f, 0.0f, 1.0f, 0.0f, 20000.0f, 0.0f, 20.0f, 0.0f, 1.0f, 1.0f, 0.0f });
    jassert ((int) v.size() == legacyStripSize);
    return v;
}

std::vector<float> neutralFirstStrip()
{
    const std::vector<float>& d = defaults();
    auto gate = [&d] (int pos) { return d[(size_t) (gateKnee + pos)]; };
    auto comp = [&d] (int pos) { return d[(size_t) (compKnee + pos)]; };
    std::vector<float> v = neutralEq();
    v.insert (v.end(), {
                           0.0f, 1.0f, 1.0f,                                                   // 50, EQ order, EQ on
                           0.0f, gate (pKnee), gate (pThresh), gate (pRatio), gate (pAttack), gate (pRelease), // gate
                           0.0f, comp (pKnee), comp (pThresh), comp (pRatio), comp (pAttack), comp (pRelease), // comp
                           comp (pGain), comp (pMode), comp (pLook),
                           0.0f, 0.0f, 0.0f, 1.0f, // gate gain, 69, output gain, processing on
                       });
    jassert ((int) v.size() == firstStripSize);
    return v;
}

/** The source cut or padded to its layout's length. */
KvPreset fitToLayout (const KvPreset& source, const std::vector<float>& neutral)
{
    KvPreset fitted (source.name, (int) neutral.size());
    for (size_t i = 0; i < neutral.size(); ++i)
        fitted.params[i] = i < source.params.size() ? source.params[i] : neutral[i];
    return fitted;
}

KvPreset section (const KvPreset& source, int first, int count)
{
    KvPreset s;
    s.copyParamRange (source, first, count);
    return s;
}

void putValues (KvPreset& record, int first, std::initializer_list<float> values)
{
    for (float v : values)
        record.params[(size_t) first++] = v;
}
} // namespace

KvPreset convertCurrentPreset (const KvPreset& source)
{
    KvPreset converted (source);
    // Version 709 wrote the two tube types the wrong way round.
    if (equalsIgnoreCase (source.getPlugName(), stripName) && source.getVersion() == 709)
    {
        converted.setVersion (currentVersion);
        if (converted.getNumParams() > tubeType)
            converted.params[tubeType] = converted.params[tubeType] == 1.0f ? 0.0f : 1.0f;
    }
    return converted;
}

KvPreset convertFirstStrip (const KvPreset& source)
{
    static const std::vector<float> neutral = neutralFirstStrip();
    const KvPreset s = fitToLayout (source, neutral);
    auto in = [&s] (int i) { return s.params[(size_t) i]; };

    KvPreset r (source.name, legacyStripSize);
    r.setVersion (legacyStripVersion);
    auto& out = r.params;

    for (int i = 0; i < legacyEqSize; ++i)
        out[(size_t) i] = in (i);
    // The first version had no low-pass and high-pass band types: its 3 and up are 5 and up.
    for (int k = 0; k < numLegacyBands; ++k)
        if (out[(size_t) (legacyBandSize * k + 1)] > 2.0f)
            out[(size_t) (legacyBandSize * k + 1)] += 2.0f;

    // Gate: on, knee, thresh, ratio, (gain), attack, release; side-chain notch at 100 Hz.
    putValues (r, 50, { in (53), in (54), in (55), in (56), 0.0f, in (57), in (58) });
    putValues (r, 61, { 7.0f, 100.0f, 1.0f });
    // Compressor: on, knee, thresh, ratio, gain, attack, release, mode, look.
    putValues (r, 64, { in (59), in (60), in (61), in (62), in (65), in (63), in (64), in (66), in (67) });
    putValues (r, 75, { 7.0f, 100.0f, 1.0f });
    // The third block repeats the compressor, switched off.
    out[78] = 0.0f;
    for (int i = 0; i < legacyDynSize; ++i)
        out[(size_t) (79 + i)] = out[(size_t) (65 + i)];

    // A gate gain on a switched-off gate switches it on at ratio 1, so the gain still applies.
    if (in (53) == 1.0f)
        out[54] = in (68);
    else if (std::abs (in (68)) >= 1.0f)
    {
        out[50] = 1.0f;
        out[53] = 1.0f;
        out[54] = in (68);
    }

    putValues (r, 92, { in (51), in (50), in (52), 0.0f, 20000.0f, 0.0f, 20.0f, in (70), in (71), 0.0f });
    return r;
}

KvPreset convertLegacyStrip (const KvPreset& source)
{
    static const std::vector<float> neutral = neutralLegacyStrip();
    const KvPreset s = fitToLayout (source, neutral);
    auto in = [&s] (int i) { return s.params[(size_t) i]; };

    KvPreset r (source.name, numParams);
    r.setPlugName (stripName);
    r.setVersion (currentVersion);
    r.assignFrom (Ov7FactoryPresets::conversionBase);
    r.params[4] = 0.5f; // pan
    r.params[5] = 0.5f; // width

    r.putParamRange (convertLegacyEq (section (s, 0, legacyEqSize)), Ov7Params::firstEqBand);
    r.putParamRange (convertLegacyGate (section (s, 51, legacyDynSize)), gateKnee);
    r.putParamRange (convertLegacyComp (section (s, 65, legacyDynSize)), compKnee);
    r.params[Ov7Params::gateEnable] = in (50);
    r.params[Ov7Params::compEnable] = in (64);
    KvPreset::copyParamsByMap (r, s, legacyStripMap, numPairs (legacyStripMap));

    // Slot route codes: 0 gate, 1 tube, 2 EQ, 3 transient shaper, 4 compressor.
    if (in (92) != 0.0f)
        putValues (r, Ov7Params::firstSlot, { 0, 1, 2, 3, 4 });
    else
        putValues (r, Ov7Params::firstSlot, { 0, 1, 3, 4, 2 });

    r.params[Ov7Params::bypass] = in (100) == 0.0f ? 1.0f : 0.0f;

    // The strip-level filters replace whatever the EQ section made of them.
    if (in (95) != 0.0f)
        putValues (r, lpfParam, { 2.0f, 0.0f, 0.0f, in (96), 8.0f });
    if (in (97) != 0.0f)
        putValues (r, hpfParam, { 2.0f, 1.0f, 0.0f, in (98), 8.0f });
    return r;
}

KvPreset convertLegacyDynamics (const KvPreset& source, bool forGate)
{
    static const std::vector<float> neutralGate = neutralDynamics (true), neutralComp = neutralDynamics (false);
    const KvPreset s = fitToLayout (source, forGate ? neutralGate : neutralComp);

    KvPreset r (source.name, dynSize);
    r.setVersion (currentVersion);
    KvPreset::copyParamsByMap (r, s, legacyDynMap, numPairs (legacyDynMap));

    const int32_t m = truncate (s.params[8]);
    r.params[pScMode] = m <= 0 ? 0.0f : m <= 3 ? 1.0f : m <= 6 ? 3.0f : 0.0f;

    const int32_t t = truncate (s.params[10]);
    r.params[pScType] = t == 5 ? 0.0f : t == 6 ? 1.0f : t == 7 ? 3.0f : 2.0f;
    // Low-pass and high-pass side-chain filters take a slope, not a width.
    if (r.params[pScType] == 0.0f || r.params[pScType] == 1.0f)
        r.params[pScWidth] = 4.0f;

    r.params[pMix] = 1.0f;
    return r;
}

KvPreset convertLegacyGate (const KvPreset& source)
{
    KvPreset r = convertLegacyDynamics (source, true);
    r.setPlugName (gateName);
    return r;
}

KvPreset convertLegacyComp (const KvPreset& source)
{
    KvPreset r = convertLegacyDynamics (source, false);
    r.setPlugName (compName);
    return r;
}

KvPreset convertLegacyEq (const KvPreset& source)
{
    static const std::vector<float> neutral = neutralEq();
    const KvPreset s = fitToLayout (source, neutral);

    KvPreset r (source.name, eqSize);
    r.setPlugName (eqName);
    r.setVersion (currentVersion);

    float lpEnable = 0.0f, lpFreq = 10000.0f, lpSlope = 4.0f;
    float hpEnable = 0.0f, hpFreq = 100.0f, hpSlope = 4.0f;

    for (int k = 0; k < numLegacyBands; ++k)
    {
        const KvPreset legacy = section (s, legacyBandSize * k, legacyBandSize);
        KvPreset band ("", bandSize);
        KvPreset::copyParamsByMap (band, legacy, legacyEqFieldMap, numPairs (legacyEqFieldMap));

        const int32_t t = truncate (legacy.params[1]);
        band.params[1] = t >= 0 && t <= 10 ? legacyEqTypeMap[t] : 0.0f;

        // A switched-on low-pass or high-pass band becomes the EQ's filter of that kind.
        if (legacy.params[0] != 0.0f && (t == legacyLowpass || t == legacyHighpass))
        {
            if (t == legacyLowpass)
            {
                lpFreq = legacy.params[2];
                lpEnable = 2.0f;
                lpSlope = 0.0f;
            }
            else
            {
                hpFreq = legacy.params[2];
                hpEnable = 2.0f;
                hpSlope = 0.0f;
            }
            band.params[0] = 0.0f;
        }
        if (t == 1 || t == 2)
            band.params[4] = q707;
        band.params[2] = 0.0f;
        r.putParamRange (band, bandSize * k);
    }

    putValues (r, bandSize * Ov7Params::hpfBand, { hpEnable, 1.0f, 0.0f, hpFreq, hpSlope, 0.0f });
    putValues (r, bandSize * Ov7Params::lpfBand, { lpEnable, 0.0f, 0.0f, lpFreq, lpSlope, 0.0f });
    return r;
}

KvPreset convertPresetByPlugName (const KvPreset& source)
{
    const std::string& name = source.getPlugName();
    if (isAnyOf (name, { stripName, eqName, compName, gateName }))
        return convertCurrentPreset (source);
    if (equalsIgnoreCase (name, "Ostavel"))
        return convertLegacyStrip (convertFirstStrip (source));
    if (isAnyOf (name, { "Ostavel 5", "Ostavel 6" }))
        return convertLegacyStrip (source);
    if (isAnyOf (name, { "Ostavel 5 EQ", "Ostavel 6 EQ" }))
        return convertLegacyEq (source);
    if (isAnyOf (name, { "Ostavel 5 Comp", "Ostavel 6 Comp" }))
        return convertLegacyComp (source);
    if (isAnyOf (name, { "Ostavel 5 Gate", "Ostavel 6 Gate" }))
        return convertLegacyGate (source);
    return KvPreset();
}
