#pragma once
// A label that shows a value and pops up a menu of all allowed values when clicked; arrow
// keys or other controls can step it. Bound to an integer parameter (the menu lists its value
// texts), or unbound over texts of its own (the owner follows its change messages).

#include "KvImageStrip.h"
#include "KvWidgets.h"

class KvLabelPopupCtl : public juce::Label, public KvParamWidget, public juce::ChangeBroadcaster
{
public:
    KvLabelPopupCtl();

    virtual void stepValue (bool up);
    virtual void setMenuShowing (bool) {}

    int itemIndexOfValue (int v) const;
    int valueOfItem (int i) const;
    /** The binding operation: every value of the bound parameter enabled. */
    void enableAllValues();
    void updateText();
    /** Applies a menu choice (item id, 0 for none). */
    void applyMenuResult (int itemId);
    /** The menu the press would show (also for tests). */
    juce::PopupMenu buildMenu();

    void mouseDown (const juce::MouseEvent& e) override;

    bool hasItemValues = false;
    juce::Array<int> itemValues;
    juce::Array<bool> itemEnabled;
    juce::StringArray itemTexts;
    int selectedValue = -1;

protected:
    class KvParameter* boundParameter() const;
    int boundRange() const;
    int currentPosition() const;
    bool isEnabledItem (int i) const { return i >= 0 && i < itemEnabled.size() && itemEnabled[i]; }
};

class KvDropDownLabelPopupCtl : public KvLabelPopupCtl
{
public:
    void setMenuShowing (bool showing) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    int arrowFrame() const;

    KvImageStrip* arrowStrip = nullptr;
    bool mouseOver = false;
    bool trackHover = true;
    int unused = 0;
    bool menuShowing = false;
};
