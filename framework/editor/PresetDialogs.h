#pragma once
// The small modal dialogs of the preset interface (save as, edit info, rename) and the
// content of the user preset manager window (a list of the user presets with rename, delete
// and move). Result 0 is cancel (Cancel, the close button, Escape), anything else confirm
// (OK, Return in the name or info box). Fixed layouts painted 0xFF323E44.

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
        else if (auto* top = self.getTopLevelComponent())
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

/** Runs a content component in a small modal dialog window; the result of the modal loop. */
int runPresetDialog (const juce::String& title, juce::Component* content);

struct PresetSaveAsDialog
{
    /** True when confirmed; then name is the typed text and info empty. */
    static bool run (juce::String& name, juce::String& info);
};

struct EditInfoDialog
{
    static bool run (juce::String& info);
};

struct RenameDialog
{
    static bool run (juce::String& name);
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

/** Runs the "Preset Manager" window over a copy of the user presets; true and the edited
    list when OK was pressed. */
bool runPresetManagerWindow (const KvPresetArray& users, KvPresetArray& edited);
