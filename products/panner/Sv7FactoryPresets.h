#pragma once
// The panner's built-in presets: the 15 whole-state presets (preset 0 is every new instance's
// state and every parameter's default), the Direct, Reflection, Reverb and Sequencer section
// lists, and the record older presets are converted onto. Built when the module loads and never
// changed afterwards.

#include "KvPreset.h"

#include <cstdint>
#include <vector>

struct Sv7FactoryTable
{
    const char* sectionName; // "" for the main list
    const std::vector<KvPresetData>* presets;
    int32_t numValues;
    int32_t firstParam;
};

namespace Sv7FactoryPresets
{
extern const std::vector<KvPresetData> mainPresets;       // 87 values and "HRIR" each
extern const std::vector<KvPresetData> directPresets;     // X, Y, Z
extern const std::vector<KvPresetData> reflectionPresets; // 18 values from "Left Refl Enable"
extern const std::vector<KvPresetData> reverbPresets;     // 5 values from "Rvb Time"
extern const std::vector<KvPresetData> sequencerPresets;  // 42 values from "Spherical"

constexpr int numTables = 5;
extern const Sv7FactoryTable tables[numTables];

/** Preset 0 with Doppler Enable off, and "HRIR" = "Human". */
extern const KvPresetData conversionBase;
} // namespace Sv7FactoryPresets
