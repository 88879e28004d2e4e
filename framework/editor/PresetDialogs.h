#pragma once
// The small modal dialogs of the preset interface (save as, with or without the optional info,
// edit info, rename) and the content of the user preset
// manager window (a list of the user presets with rename, delete and move). Result 0 is cancel (Cancel, the close
// button, Escape), anything else confirm (OK, Return in the name or info box). Fixed layouts painted 0xFF323E44. Every
// dialog returns at once and answers later, tied to the component that opened it (kvShowModalWindow): a host may close
// the editor while one is open.

#include "KvPreset.h"

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

/** How a dialog's content ends: by default the top-level window's modal state ends with the
    result; tests substitute their own. */
struct KvDialogContent
{
    std::function<void (int)> onResult;
    void finish (juce::Component& self, int result)
    {
        if (onResult)
            onResult (result);
        else
            endModalState (self, result);
    }
    static void endModalState (juce::Component& self, int result)
    {
        if (auto* top = self.getTopLevelComponent())
            top->exitModalState (result);
    }
};

class SaveAsPresetComponent : public juce::Component, public juce::TextEditor::Listener, public juce::Button::Listener,
                              public KvDialogContent
{
public:
    explicit SaveAsPresetComponent (const juce::String& initialName);
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override { finish (*this, 1); }
    void buttonClicked (juce::Button* b) override { finish (*this, b == &okButton ? 1 : 0); }
    juce::String getPresetName() const { return presetName.getText(); }

    juce::Label label { "new label", "Preset Name:" };
    juce::TextEditor presetName;
    juce::TextButton cancelButton { "cancelButton" }, okButton { "OK" };
};

class EditInfoComponent : public juce::Component, public juce::TextEditor::Listener, public juce::Button::Listener,
                          public KvDialogContent
{
public:
    explicit EditInfoComponent (const juce::String& info);
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override { finish (*this, 1); }
    void buttonClicked (juce::Button* b) override { finish (*this, b == &okButton ? 1 : 0); }
    juce::String getInfoText() const { return infoText.getText(); }

    juce::TextButton cancelButton { "cancelButton" }, okButton { "OK" };
    juce::TextEditor infoText;
    juce::Label infoLabel { {}, "Set optional info:" };
};

/** The "Save As" content of the products whose presets carry an info text the user writes:
    the name and the optional info. Return confirms in the name box only. */
class SaveAsPresetInfoComponent : public juce::Component,
                                  public juce::TextEditor::Listener,
                                  public juce::Button::Listener,
                                  public KvDialogContent
{
public:
    SaveAsPresetInfoComponent();
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override { finish (*this, 1); }
    void buttonClicked (juce::Button* b) override { finish (*this, b == &okButton ? 1 : 0); }
    juce::String getPresetName() const { return presetName.getText(); }
    juce::String getInfoText() const { return infoText.getText(); }

    juce::Label label { "new label", "Preset Name:" };
    juce::TextEditor presetName;
    juce::Label infoLabel { {}, "Optional Info:" };
    juce::TextEditor infoText;
    juce::TextButton cancelButton { "cancelButton" }, okButton { "OK" };
};

/** Shows a content component (taken over) in a small modal dialog window tied to `owner` and
    returns at once; `done` gets the result unless the owner went first. */
void runPresetDialog (const juce::String& title, juce::Component* content, juce::Component& owner,
                      std::function<void (int result)> done);

struct PresetSaveAsDialog
{
    using Confirmed = std::function<void (const juce::String& name, const juce::String& info)>;
    /** Asks for a name, and with askInfo for an optional info too; once OK is pressed,
        `confirmed` gets the typed texts (the info empty without askInfo). */
    static void run (juce::Component& owner, bool askInfo, Confirmed confirmed);
};

struct EditInfoDialog
{
    /** Shows the info text for editing; once OK is pressed, `confirmed` gets the new text. */
    static void run (juce::Component& owner, const juce::String& info,
                     std::function<void (const juce::String& info)> confirmed);
};

struct RenameDialog
{
    /** Shows the name for editing; once OK is pressed, `confirmed` gets the new text. */
    static void run (juce::Component& owner, const juce::String& name,
                     std::function<void (const juce::String& name)> confirmed);
};

class PresetListEditor;

class PresetListItemModel : public juce::ListBoxModel
{
public:
    explicit PresetListItemModel (PresetListEditor& e) : editor (e) {}
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void deleteKeyPressed (int) override;
    void selectedRowsChanged (int) override {}

private:
    PresetListEditor& editor;
};

class PresetListEditor : public juce::Component
{
public:
    PresetListEditor();
    ~PresetListEditor() override;
    void resized() override;

    void setPresets (const KvPresetArray& presets);
    const KvPresetArray& getPresets() const { return presets; }
    juce::ListBox& getListBox() { return listBox; }

    void renameSelected();
    /** The rename of a row with the unique-name rule; false for an empty name. */
    bool renameRow (int row, const juce::String& newName);
    void deleteSelected();
    void moveSelectedUp();
    void moveSelectedDown();

private:
    juce::Array<int> selectedRows() const;

    PresetListItemModel model { *this };
    juce::ListBox listBox;
    KvPresetArray presets;
};

class PresetMgrComponent : public juce::Component, public juce::Button::Listener, public KvDialogContent
{
public:
    PresetMgrComponent();
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;

    void setPresets (const KvPresetArray& p) { list.setPresets (p); }
    const KvPresetArray& getPresets() const { return list.getPresets(); }
    PresetListEditor& getListEditor() { return list; }

    PresetListEditor list;
    juce::TextButton renameButton { "Rename" }, deleteButton { "Delete" }, upButton { "Move Up" },
        downButton { "Move Dn" }, cancelButton { "Cancel" }, okButton { "OK" };
};

/** Shows the "Preset Manager" window over a copy of the user presets, tied to `owner`; once OK
    is pressed, `confirmed` gets the edited list. */
void runPresetManagerWindow (juce::Component& owner, const KvPresetArray& users,
                             std::function<void (const KvPresetArray& edited)> confirmed);
