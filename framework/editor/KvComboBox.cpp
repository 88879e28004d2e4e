/*
 * Fills a combo box from a parameter's value texts and maps between item ids, plain values and
 * normalized values. There are two numberings: without a list of offered values an id is the plain
 * value's distance from the minimum plus one, and with a list it is the value's place among those
 * offered. Binding, selecting and reading back must agree on the numbering in use. The image
 * variant adds the geometry, hover state and separate text click of a box with a drawn arrow.
 */
#include "KvComboBox.h"

#include "KvParameter.h"
#include "KvProcessor.h"
#include "KvTextEditor.h"

#include <cmath>

KvComboBox::KvComboBox (const juce::String& name) : juce::ComboBox (name)
{
}

KvParameter* KvComboBox::getKvParameter() const
{
    return dynamic_cast<KvParameter*> (getParameter());
}

int KvComboBox::minValue() const
{
    auto* p = getKvParameter();
    return p != nullptr ? (int) p->getMin() : 0;
}

int KvComboBox::maxValue() const
{
    auto* p = getKvParameter();
    return p != nullptr ? (int) p->getMax() : 0;
}

// Set itemValues before calling this, as the items are built here and not again when the list
// changes.
void KvComboBox::setParameter (KvProcessor* proc, int index)
{
    KvParamWidget::setParameter (proc, index);
    clear (juce::dontSendNotification);
    auto* p = getKvParameter();
    if (p == nullptr)
        return;
    const KvProcessor::EffectLock hold (processor);
    const int lo = minValue(), hi = maxValue();
    const int v = (int) p->getPlainValue();
    if (itemValues.isEmpty())
    {
        // Ids start at 1 because JUCE keeps 0 for no selection: in a range of 2 to 5, value 4 gets
        // id 3. A value with an empty text is left out but still uses up its id.
        for (int g = lo; g <= hi; ++g)
        {
            const auto text = p->getTextWithUnit (p->toNormalized ((float) g));
            if (text.isNotEmpty())
                addItem (text, g - lo + 1);
        }
        setSelectedId (v - lo + 1, juce::dontSendNotification);
        return;
    }
    int id = 1;
    bool found = false;
    // Ids are given in ascending value order, while selectValue takes them from positions in
    // itemValues. The list must therefore be ascending, within the range and without duplicates
    // for the two to match.
    for (int g = lo; g <= hi; ++g)
    {
        if (! itemValues.contains (g))
            continue;
        const auto text = p->getText (p->toNormalized ((float) g), 128);
        if (text.isNotEmpty())
            addItem (text, id);
        if (g == v)
        {
            setSelectedId (id, juce::dontSendNotification);
            found = true;
        }
        ++id;
    }
    // A current value that is not offered is still shown as text, with no item selected.
    if (! found)
    {
        setSelectedId (0, juce::dontSendNotification);
        setText (p->getTextWithUnit (p->getValue()), juce::dontSendNotification);
    }
}

void KvComboBox::refreshFromParameter()
{
    const KvProcessor::EffectLock hold (processor);
    if (auto* p = getKvParameter())
        selectValue (p->getValue());
}

void KvComboBox::selectValue (float normalized)
{
    auto* p = getKvParameter();
    if (p == nullptr)
        return;
    const int plain = (int) p->fromNormalized (normalized);
    if (itemValues.isEmpty())
    {
        setSelectedId (plain - minValue() + 1, juce::dontSendNotification);
        return;
    }
    const int pos = itemValues.indexOf (plain);
    if (pos >= 0)
    {
        setSelectedId (pos + 1, juce::dontSendNotification);
        return;
    }
    setSelectedId (0, juce::dontSendNotification);
    setText (p->getTextWithUnit (normalized), juce::dontSendNotification);
}

// With a list of offered values the shown text is parsed instead of the id, since it may belong to
// a value that has no item.
float KvComboBox::getSelectedValue()
{
    if (itemValues.isEmpty())
        return (float) (getSelectedId() + minValue() - 1);
    auto* p = getKvParameter();
    if (p == nullptr)
        return 0.0f;
    return juce::jlimit ((float) minValue(), (float) maxValue(), p->getPlainValueForText (getText()));
}

void KvComboBox::setInfoText (const juce::String& text)
{
    KvSettableInfoClient::setInfoText (text);
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<KvLabel*> (child))
            label->setInfoText (text);
}

void KvComboBox::mouseDown (const juce::MouseEvent& e)
{
    sendClick (this);
    juce::ComboBox::mouseDown (e);
}

// The base class builds a new inner label here, so the info text has to be handed to it again.
void KvComboBox::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<KvLabel*> (child))
            label->setInfoText (infoText);
}

//==============================================================================
KvImageComboBox::KvImageComboBox() : KvComboBox ({})
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

// Grows the box by the inset above, below and to the right: 10, 20, 100, 16 with an inset of 1
// becomes 10, 19, 101, 18. textArea takes the vertical part off again.
void KvImageComboBox::setComboBounds (int x, int y, int width, int height)
{
    setBounds (x, y - inset, width + inset, height + 2 * inset);
}

juce::Rectangle<int> KvImageComboBox::textArea() const
{
    return { 0, inset, getWidth() + inset - arrowWidth(), getHeight() - 2 * inset };
}

// The order sets the priority: disabled wins over an open popup, and that over hovering.
int KvImageComboBox::arrowFrame() const
{
    if (kvIsDisabled (*this))
        return 3;
    if (isPopupActive())
        return 2;
    return mouseOver ? 1 : 0;
}

void KvImageComboBox::mouseEnter (const juce::MouseEvent& e)
{
    if (trackHover)
    {
        mouseOver = true;
        repaint();
    }
    KvComboBox::mouseEnter (e);
}

void KvImageComboBox::mouseExit (const juce::MouseEvent& e)
{
    if (trackHover)
    {
        mouseOver = false;
        repaint();
    }
    KvComboBox::mouseExit (e);
}

void KvImageComboBox::mouseDown (const juce::MouseEvent& e)
{
    // The press may come from the inner label, so its position is converted to this box first. The
    // text callback runs before the base class handles the press, which still follows.
    const auto p = e.getEventRelativeTo (this).getPosition();
    const auto area = textArea();
    if (p.x >= 0 && p.y >= inset && p.x < area.getRight() && p.y < getHeight() - inset && textClickCallback != nullptr)
        textClickCallback (textClickContext);
    KvComboBox::mouseDown (e);
}
