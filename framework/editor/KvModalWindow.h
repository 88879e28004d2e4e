#pragma once
// The editor's dialogs, shown without a nested message loop. A host may delete the editor (and
// the processor) while a dialog of it is open: closing a project does. Each dialog is tied to
// the component that opened it: it closes when that component is deleted, and its answer
// reaches only a component that still exists. File choosers need no helper: one that a
// component owns is deleted with it, and JUCE drops its callback then.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Shows a top-level window modally and returns at once; the window is taken over. Once it is
    dismissed, its result goes to `done` and the window is deleted. When `owner` is deleted
    first, the window is deleted with it and `done` is never called. */
void kvShowModalWindow (juce::Component* window, juce::Component& owner, std::function<void (int result)> done);
