#pragma once
// Conversion of presets written by versions 5 and 6 of the panner: whole-state presets in the
// older parameter layout (position in polar or cartesian form, distances in metres or feet, the
// HRTF set as a number) and the older section presets. Current presets pass unchanged; presets
// of any other product become an empty record.

#include "KvPreset.h"

KvPreset convertSv7Preset (const KvPreset& preset);
KvPreset convertSv7WholePreset (const KvPreset& preset);
KvPreset convertSv7DirectPreset (const KvPreset& preset);
KvPreset convertSv7ReverbPreset (const KvPreset& preset);
KvPreset convertSv7ReflectionPreset (const KvPreset& preset);
/** Values 0 to 2 (X, Y, Z) of result from the old preset's position, times scale. */
void setPositionFromLegacy (const KvPreset& old, double scale, KvPreset& result);
/** The "HRIR" name of an old HRTF set number. */
std::string legacyHrtfName (float number);
