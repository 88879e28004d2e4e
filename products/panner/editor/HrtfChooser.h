#pragma once
// The HRTF set chooser in the window's lower left: a label with a drop-down arrow whose menu
// lists the built-in sets, the sets in the HRTF folders ("Factory" and "User" submenus, their
// subfolders kept) and "Import SOFA data...", which starts the converter program. A chosen set
// goes to the processor as its path, inside one undoable edit; the load's outcome comes back
// on the window's timer. The items are the window's (rebuilt at every opening). Message thread.

#include "KvInfoBar.h"
#include "KvLabelPopupCtl.h"

class Sv7Editor;

class KvHrtfPopupCtl : public KvDropDownLabelPopupCtl, public KvSettableInfoClient
{
public:
    explicit KvHrtfPopupCtl (Sv7Editor& editor);

    void mouseDown (const juce::MouseEvent& e) override;
    void stepValue (bool next) override;
    /** What a menu choice does (0: dismissed). */
    void chooseMenuResult (int result);
    void selectItem (int index);
    void showPath (const juce::String& path);
    void refreshFromProcessor();

private:
    Sv7Editor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvHrtfPopupCtl)
};
