#pragma once
// Where a product's preset banks lie: its user bank, and the
// text bank that version 5 of a product kept. (The preset lists, KvPresetMgr, are editor code.)

#include <juce_core/juce_core.h>

class KvPresetFiles
{
public:
    /** userApplicationData/Korvane/<product>/<product> Presets.xml (".txt" when xml is false). */
    static juce::File getUserPresetFile (const char* productName, bool xml);

    /** localAppData/Korvane/<versionName> Presets.txt; an empty File when the system has no
        local application-data folder. */
    static juce::File getLegacyPresetFile (const char* versionName = "Ostavel 5");
};
