#pragma once
// The reverb's 43 factory presets. Preset 0 "Default" holds every parameter's default;
// preset 1 "Concert Hall" is applied at start-up.

#include "KvPreset.h"

#include <vector>

namespace Hk7FactoryPresets
{
extern const std::vector<KvPresetData> presets;
constexpr int defaultPreset = 1;
} // namespace Hk7FactoryPresets
