#pragma once
// Turns preset records written by earlier versions of the channel strip, and by the former
// separate EQ, gate and compressor products, into records of the current layout. The kind
// of a record is told by its plugName (ASCII case ignored). Stateless: any thread may run it.

#include "KvPreset.h"

/** The current product's record of the source: whole-strip kinds give 123 values with plugName
    "Ostavel 7", section kinds the section list's values and name ("Ostavel 7 EQ", ... Comp,
    ... Gate), all version 710. Current records pass unchanged but for the tube-type repair of
    version 709; records of an unknown kind come back empty. */
KvPreset convertPresetByPlugName (const KvPreset& source);

// The steps, each from a source record to a new one. Sources shorter than their layout read
// their missing values as neutral ones: off for bands and sections, on for the strip,
// "Default" for dynamics settings; values past the layout are ignored.

/** "Ostavel 7" and its sections: a copy, with version 709's swapped tube types put right. */
KvPreset convertCurrentPreset (const KvPreset& source);
/** First-version strip (72 values) to the legacy strip layout (103 values, version 600). */
KvPreset convertFirstStrip (const KvPreset& source);
/** Legacy strip (103 values) to the whole current strip. */
KvPreset convertLegacyStrip (const KvPreset& source);
/** Legacy dynamics section (13 values) to the 14 values from Knee; missing values read as the
    "Default" of the gate (forGate) or of the compressor. */
KvPreset convertLegacyDynamics (const KvPreset& source, bool forGate);
KvPreset convertLegacyGate (const KvPreset& source);
KvPreset convertLegacyComp (const KvPreset& source);
/** Legacy EQ section (ten bands of five values) to the twelve bands of six values. */
KvPreset convertLegacyEq (const KvPreset& source);
