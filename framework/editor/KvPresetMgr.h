#pragma once
// One preset list over a contiguous range of processor parameters: the factory presets built
// into the product, then the user's presets, one selected entry, and whether the parameters
// still equal the selected preset. An editor makes a main list (all preset parameters) and
// may add section lists; its KvPluginPresetMgr owns the compare states and keeps the user
// presets of all lists in one bank. It applies presets through the processor and tells the
// editor, so it lives with the editor code. Message thread only.

#include "KvPreset.h"
#include "KvPresetFiles.h"

#include <vector>

namespace juce
{
class Component;
}
class KvProcessor;
class KvPluginPresetMgr;
struct KvProductInfo;

class KvPresetMgr : public KvPresetFiles
{
public:
    /** A section list (or any range): factory table entries resized to count values. */
    KvPresetMgr (KvProcessor* processor, const juce::String& sectionName, const std::vector<KvPresetData>& table,
                 int count, int firstParam);
    /** The main list: the product's factory table over every effect parameter from 0. */
    KvPresetMgr (KvProcessor* processor, const KvProductInfo& info);
    ~KvPresetMgr();

    const KvPreset& getPresetByIndex (int index) const;
    const KvPreset& getSelectedPreset() const { return getPresetByIndex (currentIndex); }
    juce::String getSelectedName() const;
    juce::String getSelectedInfo() const;
    juce::String getDisplayName() const;
    int getCurrentIndex() const { return currentIndex; }
    bool isModified() const { return modified; }
    const juce::String& getPlugName() const { return plugName; }
    const juce::String& getSectionName() const { return sectionName; }
    KvPluginPresetMgr* getOwner() const { return owner; }
    void setOwner (KvPluginPresetMgr* o) { owner = o; }
    KvPresetArray& getUserPresetList();
    const KvPresetArray& getUserPresetList() const;
    KvPresetArray& getOwnUserPresets() { return userPresets; }
    int getNumUserPresets() const { return getUserPresetList().size(); }
    int getNumFactoryPresets() const { return factoryPresets.size(); }
    int getNumEntries() const { return getNumFactoryPresets() + getNumUserPresets(); }
    juce::StringArray getFactoryPresetNames() const;
    juce::StringArray getUserPresetNames() const;
    bool isUserIndexSelected() const { return currentIndex >= getNumFactoryPresets(); }
    bool isUserPresetSelected() const;
    bool isMainList() const;
    int clampIndex (int index) const;
    int getFirstParam() const { return firstParam; }
    int getNumParams() const { return numParams; }
    bool sharesUserPresets() const { return userPresetSource != nullptr; }
    /** The list uses the user presets of another list (followed while that list shares too). */
    void shareUserPresetsOf (KvPresetMgr* source) { userPresetSource = source; }

    void setCurrentIndex (int index);
    /** Selection without clearing the modified flag (reload and compare switch). */
    void setSelectionQuietly (int index)
    {
        currentIndex = index;
        modified = false;
    }
    void putPresetByIndex (int index);
    void nextPreset();
    void previousPreset();

    bool matchesCurrentParams (const KvPreset& preset) const;
    bool updateModified();
    bool updateModifiedForParam (int paramIndex);
    void selectMatchingPreset();
    int findMatchingPreset() const;
    int findPresetByName (const juce::String& name) const;
    void selectPresetByName (const juce::String& name) { setCurrentIndex (findPresetByName (name)); }
    int findPreset (const KvPreset& preset) const;
    static int findUserPreset (const KvPresetArray& users, const juce::String& name);

    /** Adds with the name-clash rule; false when nothing was added (no free copy name). */
    bool addUserPreset (const KvPreset& preset, bool select);
    void saveAsUserPreset (const juce::String& name, const juce::String& info);
    bool saveSelectedPreset();
    void setSelectedInfo (const juce::String& text);
    /** Opens the preset manager window, tied to the component that asks for it (which the list
        outlives); OK takes the edited list, later. */
    void showPresetManager (juce::Component& owner);
    /** What the window's OK does with an edited copy of the user presets. */
    void applyEditedUserPresets (const KvPresetArray& edited, const KvPreset& keptSelection, int keptIndex);
    int clearUserPresets();

    static juce::String makeCopyName (const juce::String& base, const juce::String& suffix, int n);
    static juce::String makeDefaultCopyName (const juce::String& base, int n) { return makeCopyName (base, " - Copy", n); }
    void broadcastPresetLoad();

private:
    const KvPresetMgr* userSource() const;
    KvPresetMgr* userSource();

    KvProcessor* processor;
    int firstParam;
    int numParams;
    int currentIndex = -1;
    KvPresetArray factoryPresets;
    KvPresetArray userPresets;
    KvPresetMgr* userPresetSource = nullptr;
    KvPluginPresetMgr* owner = nullptr;
    bool modified = false;
    juce::String plugName;
    juce::String sectionName;
    KvPreset blankPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvPresetMgr)
};

/** The first of makeCopyName (base, suffix, n) for n = 0 .. 999 not among the names; base
    itself when all are taken. */
juce::String makeUniquePresetName (const juce::StringArray& names, const juce::String& base, const juce::String& suffix);
