#pragma once
// Quorvex 7's 29 built-in presets, in the order the preset list shows them. "Default" holds
// every parameter's default (the host's double-click value and the start-up state); 1 to 3
// are empty one-, three- and six-band templates; the others are starting points for typical
// jobs. Built when the module is loaded and never changed, so any thread may read them.

#include "KvPreset.h"

#include <vector>

namespace QxFactoryPresets
{
constexpr int numPresets = 29;

// Objects rather than accessors: the product record takes the list's address in a constant
// initialiser, which must not depend on initialisation order.
extern const std::vector<KvPresetData> presets;

/** "Default" again with an empty description: what converted older presets start from. */
extern const KvPresetData qxDefaultPreset;

/** The record of that name, or null. */
const KvPresetData* find (const char* name);
} // namespace QxFactoryPresets
