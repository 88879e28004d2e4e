/*
 * Turns clicks on the bar into calls on the editor, the processor and the preset manager, and
 * polls them on a timer to show their state. Buttons, layout rows and tooltips share the Control
 * order, so a new control has to be placed alike in all of them. Clicks arrive in buttonClicked;
 * the tools menu answers later through onToolsMenuResult. The power, undo and redo displays follow
 * on the next tick, while the A/B display is set by the click itself. The preset manager may be
 * null, and its actions are then skipped.
 */
#include "MenuBarComp.h"

#include "AboutDialog.h"
#include "KvEditor.h"
#include "KvLaunch.h"
#include "KvLog.h"
#include "KvModalWindow.h"
#include "KvPluginPresetMgr.h"
#include "KvProcessorConfig.h"

namespace
{
const char* const tag = "MenuBarComp";

void logAction (const char* name)
{
    if (logGetLevel() > 2)
        logInfo (tag, "%s", name);
}
} // namespace

MenuBarComp::MenuBarComp (KvEditor* e, const int (*layout)[5], KvPluginPresetMgr* mgr)
    : editor (e), processor (e->getProcessor()), presetMgr (mgr)
{
    presetText = std::make_unique<SecPresetText> (mgr != nullptr && mgr->getNumLists() > 0 ? mgr->getList (0) : nullptr);
    // Indexed by Control; the gaps are the logo and the preset name, which are not buttons.
    KvImageButton* buttons[numControls] = { &powerButton, nullptr,    &sizeButton, &undoButton, &redoButton, &prevButton,
                                            &nextButton,  nullptr,    &abButton,   &copyButton, &toolsButton };
    // Has to precede setStripImage below, which reads the toggle layout when it maps a four-frame
    // strip.
    for (auto* b : { &powerButton, &abButton, &copyButton })
        b->useToggleLayout();
    for (int i = 0; i < numControls; ++i)
        if (buttons[i] != nullptr)
        {
            buttons[i]->setStripImage (editor->getImageStrip (layout[i][0]));
            addAndMakeVisible (buttons[i]);
            // Registers for completed button clicks, not for the press notice of KvClickWidget.
            buttons[i]->addListener (static_cast<juce::Button::Listener*> (this));
        }
    logoComp.strip = editor->getImageStrip (layout[logo][0]);
    logoComp.frame = 0;
    addAndMakeVisible (logoComp);
    presetText->setColour (juce::Label::textColourId, editor->getWidgetTextColour());
    addAndMakeVisible (*presetText);
    setLayout (layout);
    // Started last, when all that timerCallback touches is in place.
    startTimer (processor->getMeterUpdateMsec());
}

MenuBarComp::~MenuBarComp()
{
    // The tick uses presetText and the buttons. Members are destroyed before the Timer base class,
    // so its own stop would come after they are gone.
    stopTimer();
}

juce::Component* MenuBarComp::getComponent (Control c)
{
    // The logo and preset name are answered here because getButton has no case for them and would
    // return the tools button.
    switch (c)
    {
        case logo:
            return &logoComp;
        case presetName:
            return presetText.get();
        case numControls:
            return nullptr;
        default:
            return &getButton (c);
    }
}

void MenuBarComp::placeFromRow (Control c, const int* row)
{
    // numControls has no component, so such a call places nothing.
    if (auto* comp = getComponent (c))
        comp->setBounds (row[1], row[2], row[3], row[4]);
}

void MenuBarComp::setLayout (const int (*layout)[5])
{
    for (int i = 0; i < numControls; ++i)
        placeFromRow ((Control) i, layout[i]);
    repaint();
}

KvImageButton& MenuBarComp::getButton (Control c)
{
    switch (c)
    {
        case power: return powerButton;
        case size: return sizeButton;
        case undo: return undoButton;
        case redo: return redoButton;
        case prev: return prevButton;
        case next: return nextButton;
        case ab: return abButton;
        case copy: return copyButton;
        default: return toolsButton;
    }
}

void MenuBarComp::setPresetLoadingEnabled (bool on)
{
    // timerCallback leaves these two alone, so the setting holds until the next call.
    prevButton.setEnabled (on);
    nextButton.setEnabled (on);
    presetText->setLoadingEnabled (on);
}

void MenuBarComp::setFont (const juce::Font& font)
{
    presetText->setFont (font);
}

const char* const MenuBarComp::standardTooltips[numControls] = {
    "Enables/bypasses the plug-in.",
    "",
    "Click to alternate between last two interface sizes.",
    "Undo the last edit in the current A/B buffer.",
    "Redo the last undo in the current A/B buffer.",
    "Select the previous preset.",
    "Select the next preset.",
    "Click to show menu with preset options.",
    "Alternate between A/B buffers.",
    "Switch to the other A/B buffer while copying settings.",
    "Shows the Tools/Settings menu: interface size, About and the other settings.",
};

void MenuBarComp::setTooltips (const char* const* tips)
{
    // tips needs an entry for each Control up to tools, in enum order. The logo's entry isn't
    // read.
    powerButton.setTooltip (tips[power]);
    sizeButton.setTooltip (tips[size]);
    undoButton.setTooltip (tips[undo]);
    redoButton.setTooltip (tips[redo]);
    prevButton.setTooltip (tips[prev]);
    nextButton.setTooltip (tips[next]);
    presetText->setTooltip (tips[presetName]);
    abButton.setTooltip (tips[ab]);
    copyButton.setTooltip (tips[copy]);
    toolsButton.setTooltip (tips[tools]);
}

void MenuBarComp::buttonClicked (juce::Button* b)
{
    const auto& info = processor->getProductInfo();
    if (b == &powerButton)
    {
        logAction ("doPowerButton");
        if (info.bypassParamIndex >= 0)
        {
            // The click writes the opposite of what is shown. Shown on, a bypass parameter gets 1
            // and an enable parameter gets 0. The button itself changes when timerCallback reads
            // the parameter back.
            const bool shownOn = powerButton.getToggleState();
            const float value = info.bypassParamIsBypass ? (shownOn ? 1.0f : 0.0f) : (shownOn ? 0.0f : 1.0f);
            editor->writeParamPlainWithGesture (info.bypassParamIndex, value);
        }
    }
    else if (b == &undoButton)
    {
        logAction ("doUndoButton");
        if (presetMgr != nullptr)
            presetMgr->undo();
        // Clears the toggle without notification, so this doesn't come back as another click.
        undoButton.setToggleState (false, juce::dontSendNotification);
    }
    else if (b == &redoButton)
    {
        logAction ("doRedoButton");
        if (presetMgr != nullptr)
            presetMgr->redo();
        redoButton.setToggleState (false, juce::dontSendNotification);
    }
    else if (b == &prevButton)
    {
        logAction ("doLeftArrowButton");
        presetText->selectPreviousPreset();
    }
    else if (b == &nextButton)
    {
        logAction ("doRightArrowButton");
        presetText->selectNextPreset();
    }
    else if (b == &abButton || b == &copyButton)
    {
        if (presetMgr != nullptr)
        {
            // Copy goes first and then shares the switch with the A/B button, so the slot switched
            // to already holds the copied settings. Switching first would copy in the other
            // direction, over the settings the user wanted to keep.
            if (b == &copyButton)
            {
                logAction ("doCopyButton");
                presetMgr->copyToOtherSlot();
            }
            logAction ("doBankButton");
            presetMgr->toggleAB();
            const bool isB = presetMgr->isBActive();
            // Both buttons show the active slot. timerCallback doesn't refresh them.
            abButton.setToggleState (isB, juce::dontSendNotification);
            copyButton.setToggleState (isB, juce::dontSendNotification);
        }
    }
    else if (b == &sizeButton)
    {
        // With a previous scale of 0 the click does nothing.
        if (editor->getPreviousInterfaceScale() != 0)
            editor->setGlobalScaleFactor (editor->getPreviousInterfaceScale());
    }
    else if (b == &toolsButton)
    {
        logAction ("doToolsButton");
        // The menu is asynchronous and the bar may be deleted while it is open; the pointer is
        // then null and the choice is dropped.
        juce::Component::SafePointer<MenuBarComp> self (this);
        buildToolsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&toolsButton), [self] (int result) {
            // Alt is read when the choice is made, not when the menu opens. It matters for
            // Preferences alone.
            if (self != nullptr)
                self->onToolsMenuResult (result, juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown());
        });
        toolsButton.setToggleState (false, juce::dontSendNotification);
    }
}

juce::PopupMenu MenuBarComp::buildToolsMenu()
{
    juce::PopupMenu menu, sizes;
    const auto choices = processor->getInterfaceScaleChoices();
    const int current = processor->getInterfaceScale();
    // The item id carries the list index: with sizeBaseId 7, the third size gets 9, and
    // onToolsMenuResult takes 7 off again. Sizes that don't fit the display are greyed, and the
    // current one is ticked.
    for (int i = 0; i < choices.size(); ++i)
        sizes.addItem (sizeBaseId + i, juce::String::formatted ("%d%%", choices[i]), editor->fitsDisplay (choices[i]),
                       choices[i] == current);
    // The submenu is handed over by value, so it has to be filled before this line.
    menu.addSubMenu ("Size", sizes);
    menu.addItem (aboutId, "About");
    menu.addItem (manualId, "Open User Manual");
    menu.addItem (prefsId, "Preferences...");
    return menu;
}

void MenuBarComp::doAbout()
{
    logAction ("doAbout");
    // Closed with the menu bar, so it never outlives the window it belongs to.
    kvShowModalWindow (new AboutDialog (*processor), *this, nullptr);
}

bool MenuBarComp::openManual()
{
    logAction ("doOpenManual");
    const juce::File manual = processor->getConfig()->getManualFile();
    // The file itself goes to the opener as its one argument: JUCE's own opening on Linux runs
    // a file that has an execute bit as a program, and passes the path through a shell.
    return manual.existsAsFile() && kvOpenWithDesktop (manual.getFullPathName());
}

void MenuBarComp::onToolsMenuResult (int result, bool altHeld)
{
    // JUCE reports 0 when the menu is closed without a choice.
    if (result <= 0)
        return;
    if (result == aboutId)
        doAbout();
    else if (result == manualId)
        openManual();
    else if (result == prefsId)
    {
        logAction ("doPrefs");
        editor->showPreferences (altHeld);
    }
    else if (result >= sizeBaseId)
    {
        const auto choices = processor->getInterfaceScaleChoices();
        // The list is fetched again after the menu closes, so the index is checked against its
        // present length.
        if (result - sizeBaseId < choices.size())
            editor->setGlobalScaleFactor (choices[result - sizeBaseId]);
    }
}

void MenuBarComp::timerCallback()
{
    presetText->updateText();
    const auto& info = processor->getProductInfo();
    if (info.bypassParamIndex >= 0)
    {
        const float v = processor->getParamValue (info.bypassParamIndex);
        // Anything but exactly 0 counts as set: 0.3 shows a bypass parameter as off and an enable
        // parameter as on.
        const bool shownOn = info.bypassParamIsBypass ? v == 0.0f : v != 0.0f;
        // The button is touched on a real change alone, and without notification, so following the
        // host doesn't write the parameter back.
        if (powerButton.getToggleState() != shownOn)
            powerButton.setToggleState (shownOn, juce::dontSendNotification);
    }
    if (presetMgr != nullptr)
    {
        // While undo is off the two would do nothing: shown off, not offered.
        const bool undoOn = presetMgr->isUndoEnabled();
        if (undoButton.isEnabled() != (undoOn && presetMgr->canUndo()))
            undoButton.setEnabled (undoOn && presetMgr->canUndo());
        if (redoButton.isEnabled() != (undoOn && presetMgr->canRedo()))
            redoButton.setEnabled (undoOn && presetMgr->canRedo());
    }
}
