#pragma once
// The channel strip's built-in presets: the whole-strip table, whose first record "Default"
// also supplies every parameter's default, and the Gate, Comp and EQ section tables. They
// are built when the module is loaded and never change afterwards, so any thread may read
// them without a lock.

#include "KvPreset.h"

#include <cstdint>
#include <vector>

/** One built-in table with the parameter range its records cover. */
struct Ov7FactoryTable
{
    const char* sectionName; // "" for the whole strip
    const std::vector<KvPresetData>* presets;
    int32_t numValues;  // values per record in the list
    int32_t firstParam; // value k of a record sets parameter firstParam + k
};

namespace Ov7FactoryPresets
{
// Objects rather than accessor functions: the product record takes the main table's
// address in a constant initialiser, which must not depend on initialisation order.
extern const std::vector<KvPresetData> mainPresets; // 123 values (the last four 122)
extern const std::vector<KvPresetData> gatePresets; // 14 values from "Gate Knee"
extern const std::vector<KvPresetData> compPresets; // 14 values from "Comp Knee"
extern const std::vector<KvPresetData> eqPresets;   // 72 values from "EQ1 Enable"

constexpr int numTables = 4;
/** In the order the editor builds its lists: main, Gate, Comp, EQ. */
extern const Ov7FactoryTable tables[numTables];

/** The whole-strip record older presets are converted onto: "Default" with a few values of
    the versions that wrote them. */
extern const KvPresetData conversionBase;

/** The record of that name in a table, or null. */
const KvPresetData* find (const std::vector<KvPresetData>& table, const char* name);
} // namespace Ov7FactoryPresets
