#pragma once
// Starts another program from a window (the maker's converter, the desktop's opener for a
// document or a web page): directly, with an argument list of its own and no shell, so no
// text from a file name or a preferences file becomes a command. The started program gets
// /dev/null as its standard streams and none of the host's other descriptors (its audio
// devices, sockets and files stay the host's). The window does not wait: a background thread,
// alive only while a started program runs, reaps each as soon as it ends, so none is left as
// a zombie of the host's. One still running when the module is unloaded is left to the host.

#include <juce_core/juce_core.h>

/** Starts program with the given arguments (not including the program itself). False when it
    could not be started. Message thread. */
bool kvLaunchProgram (const juce::File& program, const juce::StringArray& arguments);

/** Hands a document's path or a web address to the desktop's opener ("xdg-open" from the
    PATH) as its one argument, started as kvLaunchProgram starts a program: a document with an
    execute bit is opened, not run, and quotes, '$' or backticks in the text reach the opener
    as they stand. False when the opener could not be started. Message thread. */
bool kvOpenWithDesktop (const juce::String& documentOrAddress);

/** Programs started here that have not been seen to end (for tests). */
int kvNumLaunchedPrograms();
