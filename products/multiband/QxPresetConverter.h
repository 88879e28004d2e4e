#pragma once
// Turns preset records written by earlier versions of Quorvex into records of the current
// layout. The kind of a record is told by its product name (ASCII case ignored, whole name),
// never by its version. Stateless: any thread may run it. Presets read from bank files pass
// through it; the host state does not.

#include "KvPreset.h"

/** "Quorvex 7": an unchanged copy (any version). "Quorvex 5" and "Quorvex 6": the old layout
    converted with its "Dyn Mode"; "Quorvex" (no version): converted with the default mode.
    Any other product: an empty record. */
KvPreset convertQxPreset (const KvPreset& record);

/** The old layout (71 values: six blocks of eleven with an extra value at offset 1 and no key
    source, then Bypass-as-enable, Output Gain, Lookahead, Crossover, Dyn Mode) onto
    "Default": 78 values, product "Quorvex 7", version 707, the old name, no description or
    information pairs. Old values missing from a short record read as the old layout's
    neutral ones (those "Default" gives), so a truncated record still converts sanely. */
KvPreset convertQxLegacyPreset (const KvPreset& old, bool keepDynMode);

/** Old crossover choice to the new one: 2 -> 0, 1 -> 2, anything else -> 1. */
int mapLegacyCrossoverSlope (int oldChoice);
