#pragma once
// Value boxes and focus mode. A value box shows its parameter's value with the unit and takes
// a typed value, but normally never holds the keyboard focus, so the host keeps its key
// presses. Clicking one puts the editor into focus mode: every value box then takes focus,
// Tab walks them in layout order, and Return, Escape or a click on the background leaves it.
// A changed text is committed when its box loses focus.

#include "KvInfoBar.h"
#include "KvWidgets.h"

#include <vector>

class KvEditor;

class KvTextEditor : public juce::TextEditor, public KvParamWidget, public KvClickWidget, public KvSettableInfoClient
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void textValueWillChange (KvTextEditor* box) = 0;
        virtual void textValueChanged (KvTextEditor* box) = 0;
    };

    KvTextEditor (const juce::String& name, KvEditor* editor);
    ~KvTextEditor() override;

    void setParameter (KvProcessor* p, int index) override;
    /** Shows the parameter's current text, except while the box is being edited. */
    void refreshFromParameter();
    /** The box holds the keyboard focus: the user is typing in it. */
    bool isBeingEdited() const { return hasKeyboardFocus (true); }
    void addListener (Listener* l);
    using juce::TextEditor::addListener;
    using KvClickWidget::addListener;
    void setDisabledText (const juce::String& text) { disabledText = text; }
    void setShowDisabledText (bool b) { showDisabledText = b; }

    /** Parses the text through the parameter and writes it in one host gesture. A text the
        parameter cannot read changes nothing and brings the value's text back. */
    virtual void commitText();

    void mouseDown (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    bool showDisabledText = true;
    juce::String disabledText;
    juce::String textAtFocus;
    KvEditor* editor;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvTextEditor)
};

/** True when a text names a value of the parameter: it holds a number, or it is one of the
    parameter's value texts (with or without unit). */
bool kvIsReadableValueText (juce::AudioProcessorParameter& parameter, const juce::String& text);

/** A label that carries an information text (combo boxes use it for their text part). */
class KvLabel : public juce::Label, public KvSettableInfoClient
{
public:
    KvLabel() : juce::Label ({}, {}) {}
};

/** Offers no default component, so opening an editor gives no widget the keyboard focus. */
class KvKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
};
