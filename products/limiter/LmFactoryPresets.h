#pragma once
// The limiter's built-in presets: nine factory presets over all 19 parameters ("Default"
// first: it also gives every parameter's default), the sixteen loudness targets (two values:
// "Loud Target" and "TruePeak Target", -200 meaning none), and the converter of presets
// written by earlier versions. Built when the module loads and never changed afterwards.

#include "KvPreset.h"

#include <vector>

namespace LmPresets
{
extern const std::vector<KvPresetData> factoryPresets;
extern const std::vector<KvPresetData> loudnessTargets;
/** "Default" with its own description; older presets are converted onto it. */
extern const KvPresetData conversionBase;

constexpr const char* productName = "Lumeric 7";
constexpr const char* targetsProductName = "Lumeric 7 Targets";
constexpr int productVersion = 704;
} // namespace LmPresets

/** By the preset's product name (ASCII case ignored): "Lumeric 7" normalised, "Lumeric 7
    Targets" copied, "Lumeric 5", "Lumeric 6" and "Lumeric" normalised with the bypass value
    inverted (those versions stored "on" where this one stores "bypassed"); anything else
    gives an empty preset. */
KvPreset convertLimiterPreset (const KvPreset& in);
/** A current preset unchanged; otherwise the conversion base's 19 values overwritten by as
    many of in's values as it has, with in's name and info pairs, product "Lumeric 7" 704 and
    an empty description. */
KvPreset normalizeLimiterPreset (const KvPreset& in);
/** normalizeLimiterPreset, then "Bypass" = 1 when in's first value is 0, else 0. */
KvPreset copyPresetInvertFirst (const KvPreset& in);
