#include "KvLabelPopupCtl.h"

#include "KvParameter.h"
#include "KvProcessor.h"

KvLabelPopupCtl::KvLabelPopupCtl() : juce::Label ({}, {})
{
}

KvParameter* KvLabelPopupCtl::boundParameter() const
{
    return dynamic_cast<KvParameter*> (getParameter());
}

int KvLabelPopupCtl::boundRange() const
{
    auto* p = boundParameter();
    return p != nullptr ? (int) p->getMax() - (int) p->getMin() : 0;
}

int KvLabelPopupCtl::itemIndexOfValue (int v) const
{
    return hasItemValues ? itemValues.indexOf (v) : v;
}

int KvLabelPopupCtl::valueOfItem (int i) const
{
    if (! hasItemValues)
        return i;
    return juce::isPositiveAndBelow (i, itemValues.size()) ? itemValues[i] : 0;
}

void KvLabelPopupCtl::enableAllValues()
{
    if (auto* p = boundParameter())
        for (int v = (int) p->getMin(); v <= (int) p->getMax(); ++v)
            itemEnabled.add (true);
}

void KvLabelPopupCtl::updateText()
{
    const KvProcessor::EffectLock hold (processor);
    if (auto* p = boundParameter())
        setText (p->getTextWithUnit (p->getValue()), juce::dontSendNotification);
    else if (getParameter() == nullptr && selectedValue >= 0 && selectedValue < itemTexts.size())
        setText (itemTexts[selectedValue], juce::dontSendNotification);
}

int KvLabelPopupCtl::currentPosition() const
{
    const KvProcessor::EffectLock hold (processor);
    if (auto* p = boundParameter())
        return itemIndexOfValue ((int) p->getPlainValue() - (int) p->getMin());
    return itemIndexOfValue (selectedValue);
}

void KvLabelPopupCtl::stepValue (bool up)
{
    const int d = up ? 1 : -1;
    if (auto* p = boundParameter())
    {
        const int range = boundRange();
        int position = currentPosition();
        // The search ends after one lap even when no position is enabled.
        for (int tries = 0; tries <= range; ++tries)
        {
            position += d;
            if (position > range)
                position = 0;
            if (position < 0)
                position = range;
            if (isEnabledItem (position))
                break;
        }
        if (! isEnabledItem (position))
            return;
        kvWriteParamWithGesture (processor, paramIndex, p->toNormalized ((float) ((int) p->getMin() + valueOfItem (position))));
        updateText();
        sendChangeMessage();
        return;
    }
    if (getParameter() != nullptr || paramIndex >= 0 || selectedValue < 0)
        return;
    const int n = itemTexts.size();
    int position = currentPosition();
    for (int tries = 0; tries < n; ++tries)
    {
        position += d;
        if (position >= n)
            position = 0;
        if (position < 0)
            position = n - 1;
        if (isEnabledItem (position))
            break;
    }
    if (! isEnabledItem (position))
        return;
    selectedValue = valueOfItem (position);
    updateText();
    sendChangeMessage();
}

juce::PopupMenu KvLabelPopupCtl::buildMenu()
{
    juce::PopupMenu menu;
    const KvProcessor::EffectLock hold (processor);
    const int current = currentPosition();
    if (auto* p = boundParameter())
    {
        const int range = boundRange();
        for (int i = 0; i <= range; ++i)
        {
            const int value = valueOfItem (i);
            const auto text = p->getTextWithUnit (range > 0 ? (float) value / (float) range : 0.0f);
            if (text.isEmpty())
                break;
            menu.addItem (i + 1, text, isEnabledItem (i), i == current);
        }
    }
    else if (paramIndex < 0 && selectedValue >= 0)
    {
        for (int i = 0; i < itemTexts.size(); ++i)
            menu.addItem (i + 1, itemTexts[valueOfItem (i)], isEnabledItem (i), i == current);
    }
    return menu;
}

void KvLabelPopupCtl::applyMenuResult (int itemId)
{
    if (itemId <= 0)
        return;
    const int value = valueOfItem (itemId - 1);
    if (boundParameter() != nullptr)
    {
        const int range = boundRange();
        kvWriteParamWithGesture (processor, paramIndex, range > 0 ? (float) value / (float) range : 0.0f);
    }
    else
    {
        selectedValue = value;
    }
    updateText();
    sendChangeMessage();
}

void KvLabelPopupCtl::mouseDown (const juce::MouseEvent&)
{
    if (boundParameter() == nullptr && (paramIndex >= 0 || selectedValue < 0))
        return;
    auto menu = buildMenu();
    setMenuShowing (true);
    juce::Component::SafePointer<KvLabelPopupCtl> self (this);
    const int current = currentPosition();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withItemThatMustBeVisible (current + 1),
                        [self] (int result) {
                            if (self == nullptr)
                                return;
                            self->setMenuShowing (false);
                            self->applyMenuResult (result);
                        });
}

//==============================================================================
void KvDropDownLabelPopupCtl::setMenuShowing (bool showing)
{
    menuShowing = showing;
    repaint();
}

void KvDropDownLabelPopupCtl::mouseEnter (const juce::MouseEvent&)
{
    if (trackHover)
    {
        mouseOver = true;
        repaint();
    }
}

void KvDropDownLabelPopupCtl::mouseExit (const juce::MouseEvent&)
{
    if (trackHover)
    {
        mouseOver = false;
        repaint();
    }
}

int KvDropDownLabelPopupCtl::arrowFrame() const
{
    if (kvIsDisabled (*this))
        return 3;
    if (menuShowing || isMouseButtonDown())
        return 2;
    return mouseOver ? 1 : 0;
}

void KvDropDownLabelPopupCtl::paint (juce::Graphics& g)
{
    if (trackHover && menuShowing)
        mouseOver = false;
    if (arrowStrip != nullptr)
        arrowStrip->drawFrame (g, arrowFrame(), { getWidth() - arrowStrip->getWidth(), 0, arrowStrip->getWidth(), getHeight() });
    getLookAndFeel().drawLabel (g, *this);
}
