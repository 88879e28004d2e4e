#pragma once
// The X server's test extension behind a plain interface, so that no X header
// (whose macros clash with JUCE's names) reaches a file that includes JUCE.

namespace kvhost::xtest
{
void* open();
void close (void* display);
void move (void* display, int x, int y);
void button (void* display, int number, bool down);
/** keySymName as XStringToKeysym takes it ("Shift_L", "a", "Return"). */
void key (void* display, const char* keySymName, bool down);
/** Whether the key's symbol needs Shift on this keyboard map (capitals, most
 * punctuation). */
bool needsShift (void* display, const char* keySymName);
void flush (void* display);
/** How many top-level windows the server shows (a popup menu adds one while it is up). */
int shownWindows (void* display);
/** Makes the X errors a window without a window manager gets (BadAtom)
 * harmless. */
void installLenientErrorHandler();
} // namespace kvhost::xtest
