#pragma once
// In-process window tests of an editor's dialogs, file choosers and menus (tests added with
// kv_add_test(... WINDOW)): the editor in a real window as a host shows it, the dialog on top
// found and answered, and the host closing the window from a message it runs inside the loop
// while a dialog is open.

#include "EditorFixtureSupport.h"
#include "WaitSupport.h"
#include "XTestInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kvtest
{
/** Without a window manager the server answers some of JUCE's requests with errors that Xlib's
    default handler treats as fatal; set before any window exists. */
inline const bool lenientXErrorsSet = (kvhost::xtest::installLenientErrorHandler(), true);

inline void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Runs the message loop until the condition holds (true) or the time is up (false): the
    bound only ends a broken test, so by default it is the suite's patience. */
inline bool waitForMessages (const std::function<bool()>& condition, int timeoutMs = patienceMs)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
         ! condition() && juce::Time::getMillisecondCounter() < end;)
        pumpMessages (20);
    return condition();
}

inline int numModal()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

/** The name of the modal window on top (a menu's is "menu"), empty when none. */
inline juce::String topModalName()
{
    auto* top = juce::Component::getCurrentlyModalComponent();
    return top != nullptr ? top->getName() : juce::String();
}

/** The content of the dialog on top as the type asked for (null when it is another). */
template <typename Content>
Content* topContent()
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (juce::Component::getCurrentlyModalComponent());
    return window != nullptr ? dynamic_cast<Content*> (window->getContentComponent()) : nullptr;
}

/** A window of that name on the desktop. */
inline bool onDesktop (const juce::String& name)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i)->getName() == name)
            return true;
    return false;
}

/** Presses OK on every open dialog a while after it started (unless destroyed first): a dialog
    that still ran a loop of its own comes back then. */
struct ConfirmLater : private juce::Timer
{
    ConfirmLater() { startTimer (5000); }
    ~ConfirmLater() override { stopTimer(); }
    void timerCallback() override
    {
        stopTimer();
        while (auto* top = juce::Component::getCurrentlyModalComponent())
            top->exitModalState (1);
    }
};

/** An editor made as a host makes it, in a window of its own, and closed as a host closes it. */
template <typename Processor, typename Editor>
struct EditorWindow
{
    explicit EditorWindow (Processor& p) : editor (std::make_unique<OpenEditorOf<Processor, Editor>> (p))
    {
        window.setContentNonOwned (editor->editor, true);
        window.setVisible (true);
        // What opening the window posted (first layouts, the editor's own set-up) has run.
        deliverPendingMessages();
    }
    ~EditorWindow() { close(); }
    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    Editor& operator*() const { return **editor; }
    Editor* operator->() const { return editor->editor; }
    bool isOpen() const { return editor != nullptr; }

    /** JUCE's plug-in wrappers dismiss every open menu, then the editor is deleted. */
    void close()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        window.clearContentComponent();
        editor = nullptr;
    }

    std::unique_ptr<OpenEditorOf<Processor, Editor>> editor;
    juce::DocumentWindow window { "host", juce::Colours::black, 0, true };
};

template <typename Processor>
struct OwnedProcessor
{
    std::unique_ptr<Processor> processor;
};

/** The same over a processor it owns, deleted after the editor. */
template <typename Processor, typename Editor>
struct ProcessorWindow : OwnedProcessor<Processor>, EditorWindow<Processor, Editor>
{
    explicit ProcessorWindow (std::unique_ptr<Processor> p)
        : OwnedProcessor<Processor> { std::move (p) },
          EditorWindow<Processor, Editor> (*this->processor)
    {
    }
};

/** What was open when the host closed the window. */
struct ClosedWhileOpen
{
    juce::String shown = "(not closed)"; // the modal window on top
    int modal = -1;                      // how many were modal
    bool settled = false;                // the editor gone and nothing modal any more
};

/** Opens something of the editor while a message posted before it (so that a loop the dialog
    ran would run it too) closes the window as a host does; then runs the loop until the editor
    is gone and nothing is modal. */
template <typename Window>
ClosedWhileOpen closeWhileOpen (Window& window, const std::function<void()>& open)
{
    ClosedWhileOpen result;
    juce::MessageManager::callAsync (
        [&]
        {
            result.shown = topModalName();
            result.modal = numModal();
            window.close();
        });
    ConfirmLater confirm;
    open();
    result.settled = waitForMessages ([&] { return ! window.isOpen() && numModal() == 0; });
    // Whatever the closing posted has run, so a late answer would have reached the editor.
    deliverPendingMessages();
    return result;
}
/** Answers the JUCE file chooser on top with a file. */
inline void chooseInDialog (const juce::File& file)
{
    auto* chooser = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (chooser, nullptr);
    std::vector<juce::FileBrowserComponent*> browsers;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
            browsers.push_back (b);
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (*chooser);
    ASSERT_EQ (browsers.size(), 1u);
    browsers[0]->setFileName (file.getFullPathName());
    chooser->exitModalState (1);
}
} // namespace kvtest
