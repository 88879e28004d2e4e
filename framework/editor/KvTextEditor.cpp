/*
 * Carries a typed text from the click to the parameter. A press enters focus mode and takes the
 * keyboard focus, gaining focus remembers the text, and losing it commits a text that differs. The
 * commit checks that the parameter can read the text, writes the value and shows it again in the
 * parameter's own format. Refreshes from the parameter are held back while the box has the focus.
 */
#include "KvTextEditor.h"

#include "KvEditor.h"
#include "KvParameter.h"
#include "KvProcessor.h"

#include <algorithm>

bool kvIsReadableValueText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const juce::String t = text.trim();
    if (t.isEmpty())
        return false;
    // A digit anywhere, or "inf" as in "-inf dB", is accepted without asking the parameter.
    if (t.containsAnyOf ("0123456789") || t.containsIgnoreCase ("inf"))
        return true;
    // A word is readable only when it is one of the parameter's own value texts.
    const int steps = parameter.getNumSteps();
    // One step would divide by zero below, and the upper limit keeps the search short: JUCE's
    // default step count for a continuous parameter is huge. Three steps try 0, 0.5 and 1.
    if (steps <= 1 || steps > 1000)
        return false;
    auto* kv = dynamic_cast<KvParameter*> (&parameter);
    for (int i = 0; i < steps; ++i)
    {
        const float v = (float) i / (float) (steps - 1);
        if (parameter.getText (v, 128).trim().equalsIgnoreCase (t)
            || (kv != nullptr && kv->getTextWithUnit (v).trim().equalsIgnoreCase (t)))
            return true;
    }
    return false;
}

KvTextEditor::KvTextEditor (const juce::String& name, KvEditor* e) : juce::TextEditor (name), editor (e)
{
    setWantsKeyboardFocus (false);
    setSelectAllWhenFocused (true);
    if (editor != nullptr)
        editor->addFocusWidget (this);
}

KvTextEditor::~KvTextEditor()
{
    // The editor was given a bare pointer to this box, so it must outlive the box and be told
    // before the box goes.
    if (editor != nullptr)
        editor->removeFocusWidget (this);
}

void KvTextEditor::setParameter (KvProcessor* p, int index)
{
    KvParamWidget::setParameter (p, index);
    refreshFromParameter();
}

void KvTextEditor::refreshFromParameter()
{
    // The panels poll while the user types (automation keeps moving the value): the typed
    // text stays until the box commits it on losing the focus.
    if (isBeingEdited())
        return;
    if (kvIsDisabled (*this) && showDisabledText)
    {
        setText (disabledText, true);
        return;
    }
    // Without a KvParameter the text stays as it is and the processor is not touched.
    if (auto* p = dynamic_cast<KvParameter*> (getParameter()))
        setText (p->getTextWithUnit (processor->getParamNormalized (paramIndex)), true);
}

void KvTextEditor::addListener (Listener* l)
{
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void KvTextEditor::commitText()
{
    // Listeners hear both calls, last added first, even when the text is refused and nothing is
    // written.
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
        listeners[(size_t) i]->textValueWillChange (this);
    if (auto* p = dynamic_cast<KvParameter*> (getParameter()))
    {
        // A text the parameter cannot read would otherwise land on some arbitrary value
        // (the display's fallback); it changes nothing and the value's text comes back.
        if (kvIsReadableValueText (*p, getText()))
        {
            const float v = p->getValueForText (getText());
            kvWriteParamWithGesture (processor, paramIndex, v);
            setText (p->getTextWithUnit (v), true);
        }
        else
        {
            setText (p->getTextWithUnit (processor->getParamNormalized (paramIndex)), true);
        }
    }
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
        listeners[(size_t) i]->textValueChanged (this);
}

void KvTextEditor::mouseDown (const juce::MouseEvent& e)
{
    if (kvIsDisabled (*this))
        return;
    sendClick (this);
    if (editor == nullptr || editor->isFocusMode())
    {
        juce::TextEditor::mouseDown (e);
        return;
    }
    // Focus mode comes first because the constructor left the box refusing keyboard focus. This
    // press does not reach the text editor, so it sets no caret; gaining focus selects the whole
    // text, and typing replaces it.
    editor->enterFocusMode();
    if (isShowing())
        grabKeyboardFocus();
}

void KvTextEditor::focusGained (FocusChangeType cause)
{
    textAtFocus = getText();
    juce::TextEditor::focusGained (cause);
}

void KvTextEditor::focusLost (FocusChangeType cause)
{
    // Passing through a box without a change writes nothing, so a value shown rounded is not
    // overwritten by its own display text.
    if (getText() != textAtFocus)
        commitText();
    juce::TextEditor::focusLost (cause);
    repaint();
}

bool KvTextEditor::keyPressed (const juce::KeyPress& key)
{
    // Neither key commits here or restores the old text; a changed text is handled when the focus
    // goes. Returning true keeps the key from travelling further.
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::escapeKey)
    {
        if (editor != nullptr)
            editor->exitFocusMode();
        return true;
    }
    return juce::TextEditor::keyPressed (key);
}
