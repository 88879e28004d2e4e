/*
 * Every way of choosing an HRTF set ends in one index into the window's item list. A menu pick
 * arrives asynchronously through chooseMenuResult, a step comes straight from stepValue, and both
 * call selectItem, which hands the path to the processor. showPath only changes the label, so
 * refreshFromProcessor can use it without setting the path again.
 */
#include "HrtfChooser.h"

#include "Sv7Editor.h"

KvHrtfPopupCtl::KvHrtfPopupCtl (Sv7Editor& e) : editor (e)
{
    setName ({});
    setText ({}, juce::dontSendNotification);
    refreshFromProcessor();
}

void KvHrtfPopupCtl::mouseDown (const juce::MouseEvent&)
{
    juce::PopupMenu menu;
    editor.buildHrtfMenu (menu);
    setMenuShowing (true);
    // The menu answers later, when this control may already be deleted, so the callback checks a
    // SafePointer before touching it.
    juce::Component::SafePointer<KvHrtfPopupCtl> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [self] (int result)
                        {
                            if (self == nullptr)
                                return;
                            self->setMenuShowing (false);
                            self->chooseMenuResult (result);
                        });
}

void KvHrtfPopupCtl::chooseMenuResult (int result)
{
    if (result <= 0)
        return;
    // Menu ids are the item index plus one, since 0 means dismissed: with 5 items, 1 to 5 pick
    // items 0 to 4 and 6 starts the import.
    if (result == editor.hrtfItems.size() + 1)
        editor.importSofaData();
    else
        selectItem (result - 1);
}

void KvHrtfPopupCtl::stepValue (bool next)
{
    const int n = editor.hrtfItems.size();
    if (n == 0)
        return;
    const int current = editor.hrtfSelected;
    int index = next ? current + 1 : current - 1;
    // Stepping wraps at both ends; from -1 (nothing selected), next gives 0 and previous gives the
    // last item.
    if (index >= n)
        index = 0;
    if (index < 0)
        index = n - 1;
    selectItem (index);
}

void KvHrtfPopupCtl::selectItem (int index)
{
    editor.hrtfSelected = index;
    if (index < 0 || index >= editor.hrtfItems.size())
        return;
    const juce::String path = editor.hrtfItems[index];
    Sv7Processor& p = editor.getSv7Processor();
    ParamEditIFace* edit = p.getParamEditIFace();
    if (edit != nullptr)
        edit->beginEdit (true);
    p.setHrtfPath (path, true);
    if (edit != nullptr)
        edit->endEdit();
    showPath (path);
}

void KvHrtfPopupCtl::showPath (const juce::String& path)
{
    const int slash = path.lastIndexOfChar ('/');
    setText (slash >= 0 ? path.substring (slash + 1) : path, juce::dontSendNotification);
}

void KvHrtfPopupCtl::refreshFromProcessor()
{
    const std::shared_ptr<const std::string> path = editor.getSv7Processor().getHrtfPath();
    showPath (path != nullptr ? juce::String::fromUTF8 (path->c_str()) : juce::String());
}
