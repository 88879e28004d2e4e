#pragma once
// Turns presets saved by earlier versions of the reverb into records of the current table.
// The kind of a record is told by its product name (ASCII case ignored): the current
// product's records pass unchanged, versions 5 and 6 and the first version are converted,
// anything else comes back empty. Stateless: any thread may run it.

#include "KvPreset.h"

#include <vector>

namespace Hk7PresetConverter
{
constexpr int currentVersion = 702;

KvPreset convertLegacyPreset (const KvPreset& in);
/** Versions 5 and 6: the 27-value layout mapped by legacyParamMap, release and bypass rules. */
KvPreset convertVersion56Preset (const KvPreset& in);
/** The first version: ten values. */
KvPreset convertVersion1Preset (const KvPreset& in);

/** The new index of an index of the version 5/6 layout, -1 when it has none. */
int lookupLegacyParam (int oldIndex);
/** values[new] = oldValues[old] for every mapped index present in both. */
void applyLegacyParamMap (std::vector<float>& values, const std::vector<float>& oldValues);
} // namespace Hk7PresetConverter
