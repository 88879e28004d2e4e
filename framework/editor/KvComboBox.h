#pragma once
// Combo boxes over parameters with a few discrete values: the items are the parameter's own
// value texts, and the box selects the item of the current value. The owning panel listens
// and writes the parameter; the box only reads it.

#include "KvImageStrip.h"
#include "KvInfoBar.h"
#include "KvWidgets.h"

class KvComboBox : public juce::ComboBox, public KvParamWidget, public KvClickWidget, public KvSettableInfoClient
{
public:
    explicit KvComboBox (const juce::String& name);
    using juce::ComboBox::addListener;
    using KvClickWidget::addListener;
    using juce::ComboBox::removeListener;
    using KvClickWidget::removeListener;

    /** Binds and rebuilds the items. */
    void setParameter (KvProcessor* p, int index) override;
    void refreshFromParameter();
    void selectValue (float normalized);
    /** The plain value of the current choice. */
    float getSelectedValue();
    void setInfoText (const juce::String& text) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;

    /** Plain values offered (empty: every value from the minimum to the maximum). */
    juce::Array<int> itemValues;

protected:
    class KvParameter* getKvParameter() const;
    int minValue() const;
    int maxValue() const;
};

/** The drop-down arrow of an image combo box or label control. */
struct KvDropDownHelper
{
    KvImageStrip* arrowStrip = nullptr;
    bool mouseOver = false;
    bool trackHover = true;
    int inset = 0;

    void setStripImage (KvImageStrip* s) { arrowStrip = s; }
    void setInset() { inset = 1; }
    int arrowWidth() const { return arrowStrip != nullptr ? arrowStrip->getWidth() : 0; }
};

class KvImageComboBox : public KvComboBox, public KvDropDownHelper
{
public:
    KvImageComboBox();

    void setFont (const juce::Font& f) { font = f; }
    const juce::Font& getFont() const { return font; }
    void setComboBounds (int x, int y, int width, int height);
    juce::Rectangle<int> textArea() const;
    /** The arrow frame drawn for the current state. */
    int arrowFrame() const;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    using TextClickCallback = void (*) (void* context);
    TextClickCallback textClickCallback = nullptr;
    void* textClickContext = nullptr;

private:
    juce::Font font;
};
