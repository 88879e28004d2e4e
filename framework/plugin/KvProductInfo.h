#pragma once
// Per-product constant record read by the framework and the preset code.

#include <cstdint>
#include <vector>

struct KvPresetData;
class KvPreset;

using KvPresetConverter = KvPreset (*) (const KvPreset& preset);

struct KvProductInfo
{
    const char* productName;                          // display name; also folder and file-name stem
    const std::vector<KvPresetData>* factoryPresets;  // may be null
    int32_t numEffectParams;
    int32_t bypassParamIndex;                         // -1: none
    uint8_t bypassParamIsBypass;                      // 1: the parameter at the index is the host bypass
    int32_t productVersion;                           // times 100
    KvPresetConverter presetConverter;                // may be null
    int32_t defaultFactoryPreset;
};
