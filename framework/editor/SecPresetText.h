#pragma once
// The clickable preset name box above a preset list: the selected preset's name, with "*"
// when the parameters differ from it, and on a click the preset menu (factory and user
// presets, save, import and export, the user preset manager, the duplicate-name option; in the
// products whose user writes the presets' info texts also "Edit info..." and the info field of
// "Save As..."). Loading presets can be switched off while the rest of the menu stays.
// Every action is the list's, the plug-in preset manager's or a dialog's.

#include "KvInfoBar.h"
#include "KvWidgets.h"

#include <memory>

class KvPresetMgr;

/** Hands a menu result to a member of its target, unless the target is gone meanwhile. */
template <typename Target>
class PopUpCallback : public juce::ModalComponentManager::Callback
{
public:
    PopUpCallback (Target* t, void (Target::*f) (int)) : target (t), function (f) {}
    void modalStateFinished (int result) override
    {
        if (auto* t = target.getComponent())
            (t->*function) (result);
    }

private:
    juce::Component::SafePointer<Target> target;
    void (Target::*function) (int);
};

class SecPresetText : public juce::Label, public KvClickWidget, public KvSettableInfoClient
{
public:
    enum MenuIds
    {
        saveAsId = 1000,
        saveId = 1001,
        importId = 1002,
        exportId = 1003,
        editInfoId = 1004,
        overwriteId = 1005,
        managerId = 1006,
        legacyBaseId = 1007
    };

    explicit SecPresetText (KvPresetMgr* list);

    void mouseDown (const juce::MouseEvent& e) override;
    juce::PopupMenu buildMenu();
    /** The editor asks for "Edit info..." and the info field of "Save As...". */
    bool editsPresetInfo() const;
    void onPresetMenuResult (int result);
    void updateText();
    void setPresetInfoText (const juce::String& info);
    void selectNextPreset() { selectAdjacentPreset (true); }
    void selectPreviousPreset() { selectAdjacentPreset (false); }
    void selectAdjacentPreset (bool next);
    /** Off: the menu shows the presets greyed, and neither a preset chosen from it nor a step
        to the next or previous one loads anything. Saving, importing, exporting and the preset
        manager stay, as none of them changes a parameter. */
    void setLoadingEnabled (bool on) { loadingEnabled = on; }
    bool isLoadingEnabled() const { return loadingEnabled; }
    /** "Import..." and "Export...": a file chooser that returns at once and imports or exports
        the chosen file later, unless the box is gone by then. */
    void doImport();
    void doExport();
    /** Imports a bank file into the lists and saves the user bank; false (and a message in the
        information bar) when the file is refused. */
    bool importFile (const juce::File& file);
    bool exportFile (const juce::File& file);
    /** The dialogs return at once and act once confirmed, unless the box is gone by then. */
    void saveAs();
    /** Saves as a new user preset with the name (an empty name is refused with a message). */
    bool saveAsName (const juce::String& name, const juce::String& info);
    bool save();
    void editInfo();
    void openPresetManager();
    void showMenuHint() { setInfoText ("Click to show menu with preset options."); }
    KvPresetMgr* getList() const { return list; }
    /** Another list (a panel that edits one of several targets); call updateText after. */
    void setList (KvPresetMgr* l) { list = l; }

private:
    void launchChooser (const char* title, const char* pattern, int flags,
                        void (SecPresetText::*use) (const juce::File&));
    void importChosenFile (const juce::File& file) { importFile (file); }
    void exportChosenFile (const juce::File& file) { exportFile (file); }

    KvPresetMgr* list;
    bool loadingEnabled = true;
    std::unique_ptr<juce::FileChooser> chooser;
};
