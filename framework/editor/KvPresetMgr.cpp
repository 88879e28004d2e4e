/*
 * Keeps one list of presets for a contiguous range of parameters, addressed by a single index:
 * factory presets first, user presets after them, -1 for no selection. Loading applies a preset as
 * one undo step, selects it and tells the editor; saving reads the parameters back into a record.
 * User presets are reached through getUserPresetList, which may lead to another list's array, so
 * several lists can show the same ones. Saving and editing end in the owner's saveUserPresets;
 * without an owner the changes stay in memory.
 */
#include "KvPresetMgr.h"

#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvLog.h"
#include "KvParameter.h"
#include "KvPluginPresetMgr.h"
#include "KvProcessor.h"
#include "KvProductInfo.h"
#include "PresetDialogs.h"

#include <cmath>

namespace
{
const char* const tag = "KvPresetMgr";

juce::String str (const std::string& s)
{
    return juce::String::fromUTF8 (s.c_str(), (int) s.size());
}
} // namespace

KvPresetMgr::KvPresetMgr (KvProcessor* p, const juce::String& section, const std::vector<KvPresetData>& table, int count,
                          int first)
    : processor (p), firstParam (first), numParams (count), sectionName (section)
{
    for (const auto& data : table)
        factoryPresets.add (KvPreset (data, count));
    // This name is the key for the list's selection in snapshots and for sorting bank records to
    // lists. Product "Abc" with section "EQ" gives "Abc EQ"; the main list has the bare product
    // name.
    plugName = juce::String (p->getProductInfo().productName);
    if (section.isNotEmpty())
        plugName << " " << section;
}

// The main list: no section, parameters from 0 on. info.factoryPresets must not be null.
KvPresetMgr::KvPresetMgr (KvProcessor* p, const KvProductInfo& info)
    : KvPresetMgr (p, {}, *info.factoryPresets, info.numEffectParams, 0)
{
}

KvPresetMgr::~KvPresetMgr()
{
    if (logGetLevel() > 2)
        logInfo (tag, "~KvPresetMgr");
}

const KvPresetMgr* KvPresetMgr::userSource() const
{
    const KvPresetMgr* m = this;
    // The hop limit ends the walk even if lists were made to point at each other in a circle.
    for (int hops = 0; m->userPresetSource != nullptr && hops < 16; ++hops)
        m = m->userPresetSource;
    return m;
}

KvPresetMgr* KvPresetMgr::userSource()
{
    return const_cast<KvPresetMgr*> (static_cast<const KvPresetMgr*> (this)->userSource());
}

KvPresetArray& KvPresetMgr::getUserPresetList()
{
    return userSource()->userPresets;
}

const KvPresetArray& KvPresetMgr::getUserPresetList() const
{
    return userSource()->userPresets;
}

// With 8 factory presets, index 10 is user preset 2. Apart from -1, an index out of range falls
// back to 0. The reference points into the arrays and does not outlast a change to them.
const KvPreset& KvPresetMgr::getPresetByIndex (int index) const
{
    if (index == -1)
        return blankPreset;
    const int f = getNumFactoryPresets();
    if (index < 0 || index > getNumEntries() - 1)
        index = 0;
    if (index < f)
        return factoryPresets.getReference (index);
    return getUserPresetList().getReference (index - f);
}

juce::String KvPresetMgr::getSelectedName() const
{
    return str (getSelectedPreset().name);
}

juce::String KvPresetMgr::getSelectedInfo() const
{
    return str (getSelectedPreset().info);
}

juce::String KvPresetMgr::getDisplayName() const
{
    return getSelectedName() + (modified ? "*" : "");
}

juce::StringArray KvPresetMgr::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const auto& p : factoryPresets)
        names.add (str (p.name));
    return names;
}

juce::StringArray KvPresetMgr::getUserPresetNames() const
{
    juce::StringArray names;
    for (const auto& p : getUserPresetList())
        names.add (str (p.name));
    return names;
}

bool KvPresetMgr::isUserPresetSelected() const
{
    return currentIndex >= getNumFactoryPresets() && getSelectedName().isNotEmpty();
}

bool KvPresetMgr::isMainList() const
{
    return owner != nullptr && owner->getNumLists() > 0 && owner->getList (0) == this;
}

int KvPresetMgr::clampIndex (int index) const
{
    return index >= 0 && index <= getNumEntries() - 1 ? index : 0;
}

// Records the selection without touching parameters. Negative values mean none, too large ones
// fall back to 0, and the modified mark is cleared.
void KvPresetMgr::setCurrentIndex (int index)
{
    if (index < 0)
        index = -1;
    else if (index > getNumEntries() - 1)
        index = 0;
    currentIndex = index;
    modified = false;
}

void KvPresetMgr::putPresetByIndex (int index)
{
    if (index < 0 || index > getNumEntries() - 1)
        index = 0;
    // A copy, so the preset stays valid through the calls below even if one of them changes the
    // user array.
    const KvPreset preset = getPresetByIndex (index);
    if (logGetLevel() > 2)
        logInfo (tag, "putPresetByIndex %d (%s)", index, preset.name.c_str());
    if (owner != nullptr)
    {
        // The undo snapshot is taken here and must hold the state before the preset.
        owner->beginEdit (true);
        processor->applyPreset (preset, true, firstParam);
        owner->endEdit();
    }
    setCurrentIndex (index);
    // The main preset may also have changed parameters that the other lists cover, so they look
    // for their matching preset again. A main list has an owner by definition, hence no null
    // check.
    if (isMainList())
        owner->selectMatchingPresets (true);
    broadcastPresetLoad();
    if (! preset.info.empty() && owner != nullptr && owner->getEditor() != nullptr)
        if (auto* bar = owner->getEditor()->getInfoBar())
            bar->showMessage (str (preset.info), 2000);
}

void KvPresetMgr::nextPreset()
{
    const int n = getNumEntries();
    // Wraps round: with 10 entries, 9 is followed by 0. No selection (-1) also leads to 0.
    putPresetByIndex (currentIndex + 1 > n - 1 ? 0 : currentIndex + 1);
}

void KvPresetMgr::previousPreset()
{
    const int n = getNumEntries();
    // Both 0 and no selection (-1) lead to the last entry.
    putPresetByIndex (currentIndex - 1 < 0 ? n - 1 : currentIndex - 1);
}

bool KvPresetMgr::matchesCurrentParams (const KvPreset& preset) const
{
    // A record with fewer parameters is judged on those it has; one with none matches any state.
    const int n = std::min (preset.getNumParams(), numParams);
    const KvProcessor::EffectLock hold (processor);
    for (int i = 0; i < n; ++i)
    {
        // A parameter presets leave alone says nothing about which preset is in use.
        if (processor->isParamExcludedFromPreset (firstParam + i))
            continue;
        auto* p = dynamic_cast<KvParameter*> (processor->getHostParameter (firstParam + i));
        if (p == nullptr)
            continue;
        // Presets hold plain values while getValue is normalised, so both are compared as
        // normalised. The tolerance absorbs rounding: 0.5 and 0.5000005 count as equal.
        if (std::abs (p->toNormalized (preset.params[(size_t) i]) - p->getValue()) > 1e-6f)
            return false;
    }
    return true;
}

bool KvPresetMgr::updateModified()
{
    modified = ! matchesCurrentParams (getSelectedPreset());
    return modified;
}

bool KvPresetMgr::updateModifiedForParam (int paramIndex)
{
    // A parameter outside the range cannot alter the mark, so the full comparison is spared. With
    // first parameter 10 and 4 parameters, only 10 to 13 lead to one.
    if (paramIndex >= firstParam && paramIndex < firstParam + numParams)
        return updateModified();
    return modified;
}

// The first match wins, so a factory preset goes before a user preset with equal values. No match
// gives -1, which selectMatchingPreset turns into no selection.
int KvPresetMgr::findMatchingPreset() const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (matchesCurrentParams (getPresetByIndex (i)))
            return i;
    return -1;
}

void KvPresetMgr::selectMatchingPreset()
{
    setCurrentIndex (findMatchingPreset());
}

// Names must match exactly. One that exists in both parts gives the factory index, and an empty
// name finds nothing.
int KvPresetMgr::findPresetByName (const juce::String& name) const
{
    if (name.isEmpty())
        return -1;
    const std::string n = name.toStdString();
    for (int i = 0; i < factoryPresets.size(); ++i)
        if (factoryPresets.getReference (i).name == n)
            return i;
    const auto& users = getUserPresetList();
    for (int i = 0; i < users.size(); ++i)
        if (users.getReference (i).name == n)
            return getNumFactoryPresets() + i;
    return -1;
}

int KvPresetMgr::findPreset (const KvPreset& preset) const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (getPresetByIndex (i) == preset)
            return i;
    return -1;
}

// Returns a position in the user array, not a list index: callers add the number of factory
// presets.
int KvPresetMgr::findUserPreset (const KvPresetArray& users, const juce::String& name)
{
    const std::string n = name.toStdString();
    for (int i = 0; i < users.size(); ++i)
        if (users.getReference (i).name == n)
            return i;
    return -1;
}

// For "Lead" and suffix " copy", n = 0, 1, 2 give "Lead", "Lead copy", "Lead copy (2)". With an
// empty suffix they give "Lead", "Lead (1)", "Lead (2)".
juce::String KvPresetMgr::makeCopyName (const juce::String& base, const juce::String& suffix, int n)
{
    if (n <= 0)
        return base;
    if (n == 1)
        return suffix.isEmpty() ? base + " (1)" : base + suffix;
    return base + suffix + " (" + juce::String (n) + ")";
}

juce::String makeUniquePresetName (const juce::StringArray& names, const juce::String& base, const juce::String& suffix)
{
    // Starts at 0, so a free base name comes back unchanged. If all 1000 candidates are taken the
    // base is returned although it is in use.
    for (int n = 0; n <= 999; ++n)
    {
        const auto candidate = KvPresetMgr::makeCopyName (base, suffix, n);
        if (! names.contains (candidate))
            return candidate;
    }
    return base;
}

// A free name is appended; a taken one is replaced or stored under a copy name, depending on the
// overwrite preference. Returns false, with nothing added, when all 99 copy names are taken. The
// bank is not written here.
bool KvPresetMgr::addUserPreset (const KvPreset& preset, bool select)
{
    auto& users = getUserPresetList();
    const juce::String name = str (preset.name);
    const int clash = findUserPreset (users, name);
    if (clash < 0)
    {
        users.add (preset);
        if (select)
            setCurrentIndex (getNumFactoryPresets() + users.size() - 1);
        return true;
    }
    if (processor->getOverwritePresets())
    {
        // Replaced in place, so the indices of the other user presets do not shift.
        users.set (clash, preset);
        if (select)
            setCurrentIndex (getNumFactoryPresets() + clash);
        return true;
    }
    for (int n = 1; n <= 99; ++n)
    {
        const auto candidate = makeDefaultCopyName (name, n);
        if (findUserPreset (users, candidate) < 0)
        {
            KvPreset copy (preset);
            copy.name = candidate.toStdString();
            users.add (copy);
            if (select)
                setCurrentIndex (getNumFactoryPresets() + users.size() - 1);
            return true;
        }
    }
    return false;
}

void KvPresetMgr::saveAsUserPreset (const juce::String& name, const juce::String& info)
{
    KvPreset record;
    // The main list stores the processor's own full record; a section list builds one from its
    // parameter range.
    if (isMainList())
        record = processor->getPreset();
    else
    {
        record = KvPreset (name.toStdString(), numParams);
        // Needed for reading back: recordsPerList assigns a record to a list by this name.
        record.setPlugName (plugName.toStdString());
        record.setVersion (processor->getProductInfo().productVersion);
        for (int i = 0; i < numParams; ++i)
            record.params[(size_t) i] = processor->getParamValue (firstParam + i);
    }
    // The record taken from the processor does not have the new name yet, so it is set for both
    // cases. addUserPreset may still alter it on a clash.
    record.name = name.toStdString();
    record.setInfo (info.toStdString());
    addUserPreset (record, true);
    if (owner != nullptr)
        owner->saveUserPresets();
}

// Overwrites only the parameter values of the selected user preset; its name and info stay.
// Returns false for a factory preset or no selection.
bool KvPresetMgr::saveSelectedPreset()
{
    if (! isUserPresetSelected())
        return false;
    KvPreset& record = getUserPresetList().getReference (currentIndex - getNumFactoryPresets());
    // A record with fewer parameters than the list covers is extended first, as the loop writes
    // all of them.
    if (record.getNumParams() < numParams)
        record.setNumParams (numParams);
    for (int i = 0; i < numParams; ++i)
        record.params[(size_t) i] = processor->getParamValue (firstParam + i);
    modified = false;
    if (owner != nullptr)
        owner->saveUserPresets();
    return true;
}

void KvPresetMgr::setSelectedInfo (const juce::String& text)
{
    // Factory texts are fixed, and -1 falls under this test too.
    if (currentIndex < getNumFactoryPresets())
        return;
    getUserPresetList().getReference (currentIndex - getNumFactoryPresets()).setInfo (text.toStdString());
    if (owner != nullptr)
        owner->saveUserPresets();
}

// Empties the array of the source list when presets are shared. The count returned is that of the
// entries left, all of them factory presets.
int KvPresetMgr::clearUserPresets()
{
    getUserPresetList().clear();
    if (currentIndex >= getNumFactoryPresets())
    {
        currentIndex = -1;
        modified = false;
    }
    return getNumFactoryPresets();
}

void KvPresetMgr::applyEditedUserPresets (const KvPresetArray& edited, const KvPreset& kept, int keptIndex)
{
    getUserPresetList() = edited;
    // Editing may have moved the selected user preset, so it is looked up by content; if no equal
    // record is left the selection becomes -1. Factory indices are unaffected.
    if (keptIndex >= getNumFactoryPresets())
    {
        currentIndex = findPreset (kept);
        updateModified();
    }
    if (owner != nullptr)
        owner->saveUserPresets();
}

// The parameter owner is a component and hides the member of the same name in this method.
void KvPresetMgr::showPresetManager (juce::Component& owner)
{
    // Copied by value, since the callback uses them when the edited array is about to replace the
    // one they came from.
    const KvPreset kept = getSelectedPreset();
    const int keptIndex = currentIndex;
    // The list outlives the components that show it (the owner among them).
    runPresetManagerWindow (owner, getUserPresetList(),
                            [this, kept, keptIndex] (const KvPresetArray& edited)
                            { applyEditedUserPresets (edited, kept, keptIndex); });
}

void KvPresetMgr::broadcastPresetLoad()
{
    // The main list sends "PresetLoad", a section "EQ" sends "PresetLoadEQ", so a receiver can
    // tell which list loaded.
    if (owner != nullptr && owner->getEditor() != nullptr)
        owner->getEditor()->sendSettingChanged ("PresetLoad" + sectionName);
}
