#pragma once
// The preferences dialog: the preferences every product shares plus the product's own rows.
// KvPrefsModel holds the rows and their values while the dialog is open; OK writes them to
// the preferences file and lets the editor apply them, anything else writes nothing. The dialog
// returns at once (KvEditor::showPreferences).

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KvEditor;

class KvPrefsModel
{
public:
    /** Reads the preferences into the rows (the logging row only with showLogging). */
    KvPrefsModel (KvEditor& editor, bool showLogging);
    ~KvPrefsModel();

    /** Result 1 (OK) writes every shown value, the product's rows and applies them; any other
        result writes nothing. */
    void finish (int result);

    juce::StringArray getRowNames() const;
    juce::Value knobDragMode, meterUpdateMsec, dynamicLatencyUpdate, logLevel;
    juce::OwnedArray<juce::Value> productValues;
    juce::Array<juce::PropertyComponent*> rows; // handed to the panel, which owns them
    bool latencyRowShown = false;
    bool loggingRowShown = false;

private:
    KvEditor& editor;
};

class KvPrefsComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit KvPrefsComponent (juce::PropertyPanel* panel);
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void buttonClicked (juce::Button* b) override;

    juce::TextButton okButton { "okButton" }, cancelButton { "cancelButton" };

private:
    juce::PropertyPanel* panel;
};

class KvPrefsDialog : public juce::DialogWindow
{
public:
    /** The dialog keeps the panel. */
    explicit KvPrefsDialog (std::unique_ptr<juce::PropertyPanel> panel);
    void closeButtonPressed() override;

private:
    std::unique_ptr<juce::PropertyPanel> panel;
};
