/*
 * Holds a preset's parameter values and info texts, and moves values between presets whose
 * parameter counts or order differ. Info keys and values sit in two parallel vectors joined by
 * index, and the first occurrence of a key decides. Range copying replaces the whole parameter
 * list, while the other transfers keep its size and overwrite only the values both sides have.
 */
#include "KvPreset.h"

#include <algorithm>
#include <limits>

namespace
{
int findFirstKey (const std::vector<std::string>& keys, const std::string& key)
{
    auto it = std::find (keys.begin(), keys.end(), key);
    return it == keys.end() ? -1 : (int) (it - keys.begin());
}
} // namespace

KvPreset::KvPreset (std::string presetName, int numParams)
{
    name = std::move (presetName);
    setNumParams (numParams);
}

KvPreset::KvPreset (const KvPresetData& data, int numParams)
    : KvPresetData (data)
{
    setNumParams (numParams);
}

void KvPreset::setNumParams (int numParams)
{
    // Growing appends 0.0, shrinking drops the tail, and a negative count empties the list.
    params.resize ((size_t) std::max (0, numParams), 0.0f);
}

void KvPreset::setInfoValue (const std::string& key, const std::string& value)
{
    const int index = findFirstKey (infoKeys, key);

    if (index >= 0)
    {
        // A key can lack a value when the record has more keys than values; the gap is filled with
        // empty strings.
        if ((size_t) index >= infoValues.size())
            infoValues.resize ((size_t) index + 1);

        infoValues[(size_t) index] = value;
        return;
    }

    // Keep a ragged record's new pair aligned: the value must land beside its key.
    infoValues.resize (infoKeys.size());
    infoKeys.push_back (key);
    infoValues.push_back (value);
}

bool KvPreset::getInfoValue (const std::string& key, std::string& out) const
{
    const int index = findFirstKey (infoKeys, key);

    if (index < 0 || (size_t) index >= infoValues.size())
        return false;

    out = infoValues[(size_t) index];
    return true;
}

void KvPreset::copyParamRange (const KvPresetData& source, int first, int count)
{
    jassert (first >= 0 && count >= 0 && (size_t) first + (size_t) count <= source.params.size());

    params.assign ((size_t) std::max (0, count), 0.0f);

    for (size_t i = 0; i < params.size(); ++i)
    {
        // The sum is formed in 64 bits so it cannot overflow an int. With first 3, count 4 and
        // five source values, the result is source 3, source 4, 0, 0.
        const auto from = (long long) first + (long long) i;

        if (from >= 0 && (size_t) from < source.params.size())
            params[i] = source.params[(size_t) from];
    }
}

void KvPreset::putParamRange (const KvPresetData& source, int first)
{
    if (first < 0 || (size_t) first >= params.size())
        return;

    // With 10 parameters, first 8 and 5 source values, only 2 are copied.
    const size_t n = std::min (params.size() - (size_t) first, source.params.size());
    std::copy_n (source.params.begin(), n, params.begin() + first);
}

void KvPreset::copyParamsByMap (KvPreset& destination, const KvPresetData& source,
                                const int32_t* map, int count)
{
    const size_t numSource = source.params.size();

    if (map == nullptr || count <= 0 || numSource == 0)
        return;

    // The first pair naming a source index decides, so later pairs for it are ignored.
    constexpr int32_t unnamed = std::numeric_limits<int32_t>::min();
    std::vector<int32_t> targets (numSource, unnamed);

    for (int i = 0; i < count; ++i)
    {
        const int32_t from = map[2 * i];
        const int32_t to = map[2 * i + 1];

        // A negative target is stored as -1, which still claims the source: pairs (2,-1) then
        // (2,5) leave source 2 uncopied.
        if (from >= 0 && (size_t) from < numSource && targets[(size_t) from] == unnamed)
            targets[(size_t) from] = to < 0 ? -1 : to;
    }

    for (size_t i = 0; i < numSource; ++i)
    {
        // Values are written in source order, so when two sources share a target, the higher
        // source index wins.
        const int32_t to = targets[i];

        if (to < 0)
            continue;

        jassert ((size_t) to < destination.params.size());

        if ((size_t) to < destination.params.size())
            destination.params[(size_t) to] = source.params[i];
    }
}

void KvPreset::assignFrom (const KvPresetData& source)
{
    const size_t n = std::min (params.size(), source.params.size());
    std::copy_n (source.params.begin(), n, params.begin());

    // Keys without a value are skipped, and info present only in this preset stays.
    const size_t numPairs = std::min (source.infoKeys.size(), source.infoValues.size());

    for (size_t i = 0; i < numPairs; ++i)
        setInfoValue (source.infoKeys[i], source.infoValues[i]);
}

bool KvPreset::operator== (const KvPreset& other) const
{
    if (params.size() != other.params.size())
        return false;

    // A NaN equals nothing, so a preset containing one differs even from itself.
    for (size_t i = 0; i < params.size(); ++i)
        if (! (params[i] == other.params[i]))
            return false;

    if (infoKeys.size() != other.infoKeys.size())
        return false;

    // Pairs are looked up by key, so their order does not matter; the preset's name is not
    // compared.
    for (const auto& key : infoKeys)
    {
        std::string mine, theirs;
        const bool hasMine = getInfoValue (key, mine);

        if (hasMine != other.getInfoValue (key, theirs) || mine != theirs)
            return false;

        // A key without a paired value must at least be present on the other side.
        if (! hasMine && findFirstKey (other.infoKeys, key) < 0)
            return false;
    }

    return true;
}
