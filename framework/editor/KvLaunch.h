#pragma once
// Starts another program of the maker's (a converter, a helper) from a window: directly, with
// an argument list of its own and no shell, so no text typed anywhere becomes a command. The
// window does not wait; finished programs are reaped at the next start and at shutdown.

#include <juce_core/juce_core.h>

/** Starts program with the given arguments (not including the program itself); its standard
    output and error go nowhere. False when it could not be started. Message thread. */
bool kvLaunchProgram (const juce::File& program, const juce::StringArray& arguments);

/** Programs started by kvLaunchProgram that have not been seen to end (for tests). */
int kvNumLaunchedPrograms();
