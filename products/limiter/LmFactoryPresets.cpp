/*
 * Holds the built-in presets and loudness targets, and brings presets of other versions into the
 * current layout. Full presets are copies of one default row with single values replaced by
 * parameter index, so a change to that row reaches each of them. The same row is the base for
 * conversion, where it fills in values that an older preset lacks. convertLimiterPreset is the
 * entry point and picks the treatment by product name.
 */
#include "LmFactoryPresets.h"

#include "KvUtils.h"
#include "LmParams.h"

namespace
{
KvPresetData preset (const char* name, std::vector<float> values, const char* description)
{
    KvPresetData p;
    p.name = name;
    p.params = std::move (values);
    p.info = description;
    return p;
}

// clang-format off
//                                      Byp Lim  Thr  Rel   Ceil Dith Bits Shape Mute AutoR TP Loud Sync LTarget TPTarget InG Up IL Ovf
const std::vector<float> defaultValues { 0,  1,  -6,  100, -0.1f, 0,  16,  3,    0,   1,    0, 1,   1,   -200,   -200,    0,  0, 0, 0 };

std::vector<float> with (std::vector<float> values, std::initializer_list<std::pair<int, float>> changes)
{
    // The index is not checked against the vector's size, so it must be one of the LmParams
    // positions of a full row. values is a copy, which leaves the default row as it was.
    for (const auto& [index, value] : changes)
        values[(size_t) index] = value;
    return values;
}

using namespace LmParams;

// The limiter is off, so the material is measured without limiting, while the target is already
// filled in for the later match. Threshold and ceiling keep their defaults.
std::vector<float> cdMastering (float loudTargetLufs)
{
    return with (defaultValues, { { limiterEnable, 0 }, { ditherEnable, 1 }, { loudTarget, loudTargetLufs }, { truePeakTarget, -0.1f } });
}
// clang-format on

KvPresetData target (const char* name, float lufs, float dbtp, const char* description)
{
    return preset (name, { lufs, dbtp }, description);
}
} // namespace

// Objects in one source file are initialised in the order of their definitions, so defaultValues
// must stay above this list and conversionBase. Initialisers of globals in other files must not
// read them, as the order between files is not fixed.
const std::vector<KvPresetData> LmPresets::factoryPresets {
    preset ("Default", defaultValues,
            "The Default preset defines all the default control values, obtained by double-clicking on a control."),
    preset ("Analyze", with (defaultValues, { { limiterEnable, 0 }, { threshold, -0.1f }, { truePeakEnable, 1 } }),
            "The Analyze preset disables the limiter and enables loudness display. Now play your audio to analyze."),
    preset ("CD Mastering High", cdMastering (-9),
            "High compression CD master preset. First play audio to analyze, then click MATCH to set limiter parameters."),
    preset ("CD Mastering Med", cdMastering (-15),
            "Medium compression CD master preset. First play audio to analyze, then click MATCH to set limiter parameters."),
    preset ("CD Mastering Low", cdMastering (-18),
            "Low compression CD master preset. First play audio to analyze, then click MATCH to set limiter parameters."),
    preset ("DVD Mastering", with (cdMastering (-16), { { bits, 24 }, { noiseShape, 10 } }),
            "DVD mastering using low compression. First play audio to analyze, then click MATCH to set limiter parameters."),
    preset ("Track Peak Limit Soft", with (defaultValues, { { noiseShape, 1 } }), "Preset to apply soft limiting."),
    preset ("Track Peak Limit Med", with (defaultValues, { { threshold, -12 }, { noiseShape, 1 } }),
            "Preset to apply medium limiting."),
    preset ("Track Peak Limit Hard", with (defaultValues, { { threshold, -24 }, { noiseShape, 1 } }),
            "Preset to apply hard limiting."),
};

const KvPresetData LmPresets::conversionBase = preset ("Default", defaultValues, "Default preset applies 6 dB gain and limits to -0.1 dB");

// The two values of an entry are not the start of a full parameter row: they are the loudness in
// LUFS, then the true peak in dBTP.
const std::vector<KvPresetData> LmPresets::loudnessTargets {
    target ("None", -200, -200, "No target selected."),
    target ("EBU R128", -23, -1, "Broadcast targets recommended by EBU."),
    target ("ATSC A/85", -24, -2, "Broadcast targets recommended by ATSC."),
    target ("AES Music Streaming", -16, -1, "Music streaming targets recommended by AES."),
    target ("Amazon Music", -14, -2, "Amazon Music settings."),
    target ("Apple Music", -16, -1, "Apple Music settings."),
    target ("CD high", -9, -0.1f, "High compression (loud) CD mastering targets."),
    target ("CD med", -15, -0.1f, "Medium compression CD mastering targets."),
    target ("CD low", -18, -0.1f, "Low compression CD mastering targets."),
    target ("Pandora", -14, -1, "Pandora streaming settings."),
    target ("Podcast", -16, -1, "Generic podcast settings."),
    target ("Spotify", -14, -1, "Spotify streaming settings."),
    target ("Spotify Loud", -11, -2, "Spotify loud streaming settings."),
    target ("Spotify Quiet", -23, -1, "Spotify quiet streaming settings."),
    target ("Tidal", -14, -1, "Tidal streaming settings."),
    target ("YouTube", -14, -1, "YouTube streaming settings."),
};

KvPreset normalizeLimiterPreset (const KvPreset& in)
{
    // Name, version and count must all match. The name is compared with case here, so "lumeric 7"
    // gets past convertLimiterPreset but is rebuilt below with the exact name.
    if (in.getPlugName() == LmPresets::productName && in.getVersion() == LmPresets::productVersion
        && in.getNumParams() == LmParams::numParams)
        return in;
    // Starting from the full base keeps the result at 19 values: a preset with 16 replaces the
    // first 16 and leaves the last three at their defaults.
    KvPreset out (LmPresets::conversionBase, LmParams::numParams);
    out.name = in.name;
    out.info.clear();
    out.setPlugName (LmPresets::productName);
    out.setVersion (LmPresets::productVersion);
    out.assignFrom (in);
    return out;
}

KvPreset copyPresetInvertFirst (const KvPreset& in)
{
    KvPreset out = normalizeLimiterPreset (in);
    // Tests the input, not the converted copy: for a preset without values the copy holds the
    // base's Bypass of 0, and inverting that would switch bypass on. As written, 0 gives 1, while
    // 1 or no value gives 0.
    out.params[0] = ! in.params.empty() && in.params[0] == 0.0f ? 1.0f : 0.0f;
    return out;
}

KvPreset convertLimiterPreset (const KvPreset& in)
{
    const char* plugName = in.getPlugName().c_str();
    if (equalsIgnoreCase (plugName, LmPresets::productName))
        return normalizeLimiterPreset (in);
    // Targets must not be normalised: their two levels would land in Bypass and Limiter Enable of
    // a full row.
    if (equalsIgnoreCase (plugName, LmPresets::targetsProductName))
        return in;
    if (equalsIgnoreCase (plugName, "Lumeric 5") || equalsIgnoreCase (plugName, "Lumeric 6")
        || equalsIgnoreCase (plugName, "Lumeric"))
        return copyPresetInvertFirst (in);
    // An unknown product is reported only through the empty preset, so callers have to check for
    // it.
    return KvPreset();
}
