/*
 * Shows the selected preset's name and turns clicks on it into actions of the preset list and its
 * owner. A click builds a menu whose item ids encode either a preset index or a command, and
 * onPresetMenuResult decodes them later, so both methods must agree on the numbering. Menus,
 * dialogs and file choosers all answer asynchronously, which is why their callbacks hold a safe
 * pointer to the box and look at the list again before acting. The list pointer may be null or
 * exchanged, and the methods using it check it first.
 */
#include "SecPresetText.h"

#include "KvEditor.h"
#include "KvLog.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetMgr.h"
#include "KvProcessor.h"
#include "PresetDialogs.h"

SecPresetText::SecPresetText (KvPresetMgr* l) : juce::Label ({}, {}), list (l)
{
    setJustificationType (juce::Justification::centredLeft);
    // A hint to start with. If the list already has a name to show, updateText replaces it with
    // that preset's own info text.
    setInfoText ("Click to show menu with preset options.");
    updateText();
}

void SecPresetText::setPresetInfoText (const juce::String& info)
{
    // Joins the info and the hint as sentences: both "Warm pad" and "Warm pad." become "Warm pad.
    // Click to show preset menu.", while a blank info leaves the hint alone.
    juce::String text = info.trimEnd();
    if (text.isNotEmpty())
        text << (text.endsWithChar ('.') ? " " : ". ");
    setInfoText (text + "Click to show preset menu.");
}

void SecPresetText::updateText()
{
    if (list == nullptr)
        return;
    const juce::String name = list->getDisplayName();
    // An unchanged name ends the update here, so repeated calls neither redraw the label nor
    // overwrite the info text. The info is thus fetched only together with a new name.
    if (name == getText())
        return;
    setText (name, juce::dontSendNotification);
    setPresetInfoText (list->getSelectedInfo());
}

juce::PopupMenu SecPresetText::buildMenu()
{
    juce::PopupMenu menu, factory, user;
    if (list == nullptr)
        return menu;
    // Preset ids are the list index plus one, since a menu returns 0 when it is dismissed. User
    // presets follow the factory ones: with 10 factory presets, the third user preset has index 12
    // and id 13.
    const int nF = list->getNumFactoryPresets();
    const auto factoryNames = list->getFactoryPresetNames();
    const auto userNames = list->getUserPresetNames();
    for (int i = 0; i < factoryNames.size(); ++i)
        factory.addItem (i + 1, factoryNames[i], loadingEnabled, list->getCurrentIndex() == i);
    for (int i = 0; i < userNames.size(); ++i)
        user.addItem (nF + i + 1, userNames[i], loadingEnabled, list->getCurrentIndex() == nF + i);
    menu.addSubMenu ("Factory", factory, true);
    menu.addSubMenu ("User", user, true);
    menu.addItem (saveAsId, "Save As...");
    // Saving needs a user preset as its target and a change to write. Otherwise the item is shown
    // but disabled.
    menu.addItem (saveId, "Save", list->isUserPresetSelected() && list->isModified());
    if (editsPresetInfo())
        menu.addItem (editInfoId, "Edit info...", list->isUserPresetSelected());
    const bool main = list->isMainList();
    auto* owner = list->getOwner();
    if (main && owner != nullptr)
    {
        const auto legacy = owner->getProcessor()->getLegacyPresetFiles();
        if (! legacy.isEmpty())
        {
            juce::PopupMenu legacyMenu;
            // Only the file name is shown, for either kind of path separator: "C:\Banks\Old.xml"
            // and "Banks/Old.xml" both appear as "Old.xml", as text without the separator passes
            // through whole. The ids are open-ended upwards from legacyBaseId, so it must stay the
            // highest of the menu ids.
            for (int i = 0; i < legacy.size(); ++i)
                legacyMenu.addItem (legacyBaseId + i, legacy[i].fromLastOccurrenceOf ("\\", false, false)
                                                          .fromLastOccurrenceOf ("/", false, false));
            menu.addSubMenu ("Import Legacy", legacyMenu);
        }
        menu.addItem (importId, "Import...");
        menu.addItem (exportId, "Export...");
    }
    menu.addItem (managerId, "User Preset Manager...", list->getNumUserPresets() > 0);
    if (main && owner != nullptr)
        menu.addItem (overwriteId, "Overwrite duplicate names", true, owner->getProcessor()->getOverwritePresets());
    return menu;
}

// Each link from the list to its owner and on to the editor may be absent, and then the answer is
// no.
bool SecPresetText::editsPresetInfo() const
{
    auto* owner = list != nullptr ? list->getOwner() : nullptr;
    return owner != nullptr && owner->getEditor() != nullptr && owner->getEditor()->editsPresetInfo();
}

void SecPresetText::mouseDown (const juce::MouseEvent&)
{
    if (kvIsDisabled (*this))
        return;
    sendClick (this);
    // The call returns before the user has chosen. The modal component manager owns the callback
    // object and deletes it after use.
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition().withTargetComponent (this),
                               new PopUpCallback<SecPresetText> (this, &SecPresetText::onPresetMenuResult));
}

void SecPresetText::onPresetMenuResult (int result)
{
    // Zero means the menu was closed without a choice. The list is checked again, because it can
    // have been exchanged while the menu was open.
    if (result <= 0 || list == nullptr)
        return;
    auto* owner = list->getOwner();
    if (result <= 999)
    {
        // A menu shown before loading was switched off answers here too.
        if (! loadingEnabled)
            return;
        if (logGetLevel() > 2)
            logInfo ("SecPresetText", "user selecting preset index %d, presetMgr %s", result - 1, list->getPlugName().toRawUTF8());
        list->putPresetByIndex (result - 1);
        updateText();
        return;
    }
    switch (result)
    {
        case saveAsId: saveAs(); break;
        case saveId: save(); break;
        case importId: doImport(); break;
        case exportId: doExport(); break;
        case editInfoId: editInfo(); break;
        case overwriteId:
            // Toggles the value as it is now, not as it was ticked when the menu was built.
            if (owner != nullptr)
                owner->getProcessor()->setOverwritePresets (! owner->getProcessor()->getOverwritePresets());
            break;
        case managerId: openPresetManager(); break;
        default:
            if (result >= legacyBaseId && owner != nullptr)
            {
                const int i = result - legacyBaseId;
                if (logGetLevel() > 2)
                    logInfo ("SecPresetText", "import legacy index %d", i);
                // The files are asked for again rather than kept from the menu, so the index is
                // checked against the current number.
                const auto legacy = owner->getProcessor()->getLegacyPresetFiles();
                if (i < legacy.size())
                    importFile (juce::File (legacy[i]));
            }
            break;
    }
}

void SecPresetText::selectAdjacentPreset (bool next)
{
    if (list == nullptr || ! loadingEnabled)
        return;
    const int n = list->getNumEntries();
    const int c = list->getCurrentIndex();
    // Steps wrap around at both ends. With 5 entries, next from 4 gives 5 > 4 and so 0, and
    // previous from 0 gives -1 < 0 and so 4.
    list->putPresetByIndex (next ? (c + 1 > n - 1 ? 0 : c + 1) : (c - 1 < 0 ? n - 1 : c - 1));
    updateText();
}

bool SecPresetText::importFile (const juce::File& file)
{
    auto* owner = list != nullptr ? list->getOwner() : nullptr;
    if (owner == nullptr)
        return false;
    // A failed import returns before the save, so it does not cause the user bank to be written.
    if (owner->importPresetFile (file).failed)
        return false;
    owner->saveUserPresets();
    return true;
}

bool SecPresetText::exportFile (const juce::File& file)
{
    auto* owner = list != nullptr ? list->getOwner() : nullptr;
    return owner != nullptr && ! owner->writeUserPresetFile (file).failed;
}

// Shared by import and export, which differ in title, pattern, flags and the member that receives
// the file. That member must return void, hence the small wrappers around importFile and
// exportFile. A new call replaces the previous chooser.
void SecPresetText::launchChooser (const char* title, const char* pattern, int flags,
                                   void (SecPresetText::*use) (const juce::File&))
{
    // The chooser is the box's: deleted with it (which closes it and drops the callback).
    chooser = std::make_unique<juce::FileChooser> (title, juce::File(), pattern, true);
    juce::Component::SafePointer<SecPresetText> self (this);
    chooser->launchAsync (flags,
                          [self, use] (const juce::FileChooser& c)
                          {
                              const auto file = c.getResult();
                              // Cancelling the chooser yields an empty file, which must not reach
                              // the import or export.
                              if (self != nullptr && file != juce::File())
                                  (self.getComponent()->*use) (file);
                          });
}

void SecPresetText::doImport()
{
    launchChooser ("Select file to open", "*",
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   &SecPresetText::importChosenFile);
}

void SecPresetText::doExport()
{
    launchChooser ("Save file as", "*.xml",
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   &SecPresetText::exportChosenFile);
}

bool SecPresetText::saveAsName (const juce::String& name, const juce::String& info)
{
    if (list == nullptr)
        return false;
    // The trimmed text serves the test only, so that a name of mere spaces counts as empty. An
    // accepted name is passed on as typed.
    if (name.trim().isEmpty())
    {
        if (auto* owner = list->getOwner())
            owner->reportError ("A preset needs a name: nothing was saved.");
        return false;
    }
    list->saveAsUserPreset (name, info);
    return true;
}

void SecPresetText::saveAs()
{
    juce::Component::SafePointer<SecPresetText> self (this);
    PresetSaveAsDialog::run (*this, editsPresetInfo(),
                             [self] (const juce::String& name, const juce::String& info)
                             {
                                 if (self != nullptr)
                                     self->saveAsName (name, info);
                             });
}

bool SecPresetText::save()
{
    return list != nullptr && list->saveSelectedPreset();
}

void SecPresetText::editInfo()
{
    if (list == nullptr)
        return;
    // Index and name together identify the preset the dialog is opened on, as either alone could
    // match another one later. With 10 factory presets and index 12 at opening, a text confirmed
    // after the selection has moved to 3 is not stored.
    const int index = list->getCurrentIndex();
    const juce::String name = list->getSelectedName();
    juce::Component::SafePointer<SecPresetText> self (this);
    EditInfoDialog::run (*this, list->getSelectedInfo(),
                         [self, index, name] (const juce::String& info)
                         {
                             if (self == nullptr || self->list == nullptr)
                                 return;
                             auto* l = self->list;
                             // Stored only into the user preset the dialog was opened on (a host
                             // may load another state meanwhile).
                             if (index >= l->getNumFactoryPresets() && l->getCurrentIndex() == index
                                 && l->getSelectedName() == name)
                                 l->setSelectedInfo (info);
                             self->setInfoText (info);
                         });
}

void SecPresetText::openPresetManager()
{
    if (list != nullptr)
        list->showPresetManager (*this);
}
