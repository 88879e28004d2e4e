#pragma once
// Preset records: plain parameter values with a name, a free information text and
// named information pairs. Strings are UTF-8 bytes in std::string so that lookups by
// name or key are exact byte comparisons.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

/** An entry of a product's built-in preset tables. */
struct KvPresetData
{
    std::string name;
    std::vector<float> params;           // plain values; element i belongs to the list's first parameter + i
    std::vector<std::string> infoKeys;
    std::vector<std::string> infoValues; // parallel to infoKeys; pairs beyond the shorter list do not count
    std::string info;
};

/** The preset record moved around by lists, banks, host state, A/B compare and undo. */
class KvPreset : public KvPresetData
{
public:
    KvPreset() = default;
    KvPreset (std::string presetName, int numParams);
    /** A copy of the data whose value list is cut or zero-extended to numParams. */
    KvPreset (const KvPresetData& data, int numParams);

    KvPreset (const KvPreset&) = default;
    KvPreset (KvPreset&&) = default;
    KvPreset& operator= (const KvPreset&) = default;
    KvPreset& operator= (KvPreset&&) = default;

    int getNumParams() const noexcept { return (int) params.size(); }
    void setNumParams (int numParams);

    const std::string& getPlugName() const noexcept { return plugName; }
    void setPlugName (const std::string& newPlugName) { plugName = newPlugName; }

    int32_t getVersion() const noexcept { return version; }
    void setVersion (int32_t newVersion) noexcept { version = newVersion; }

    void setInfo (const std::string& newInfo) { info = newInfo; }

    /** Replaces the value of the key's first occurrence, or appends the pair. */
    void setInfoValue (const std::string& key, const std::string& value);

    /** The value paired with the key's first occurrence; false (out untouched) when absent. */
    bool getInfoValue (const std::string& key, std::string& out) const;

    /** params becomes source values [first, first + count). */
    void copyParamRange (const KvPresetData& source, int first, int count);

    /** Writes source values from index first on, as far as the record reaches; never grows. */
    void putParamRange (const KvPresetData& source, int first);

    /** map holds count pairs (source index, target index) as 2 * count integers. For each source
        index in ascending order the first pair naming it decides; a negative target copies nothing.
        The destination keeps its length. */
    static void copyParamsByMap (KvPreset& destination, const KvPresetData& source,
                                 const int32_t* map, int count);

    /** Takes the overlapping values and merges the source's pairs in; the record keeps its
        length, name, info, plugName and version. */
    void assignFrom (const KvPresetData& source);

    /** Same values (NaN never equal, +0 == -0) and the same pairs by first occurrence in any
        order; name, info, plugName and version take no part. */
    bool operator== (const KvPreset& other) const;
    bool operator!= (const KvPreset& other) const { return ! operator== (other); }

private:
    std::string plugName;
    int32_t version = 0;
};

/** juce::Array of records with a checked copy accessor and a quiet set(). */
class KvPresetArray : public juce::Array<KvPreset>
{
public:
    using juce::Array<KvPreset>::Array;

    /** A copy of the element, or an empty record when the index is out of range. */
    KvPreset getCopy (int index) const
    {
        return juce::isPositiveAndBelow (index, size()) ? getReference (index) : KvPreset();
    }

    /** Nothing for a negative index, replaces below the size, appends otherwise. */
    void set (int index, const KvPreset& preset)
    {
        if (index >= 0)
            juce::Array<KvPreset>::set (index, preset);
    }
};

/** Undo and redo stacks and bank file contents: push_back, back and pop_back. */
using KvPresetStack = std::vector<KvPreset>;
