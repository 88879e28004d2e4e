/*
 * Sends synthetic pointer and key events to the X server and queries its key map and windows. The
 * connection open() returns passes through each call as a void pointer until close() ends it.
 * Events may wait in Xlib's buffer, so flush() follows those that must have arrived.
 */
#include "XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kvhost::xtest
{
namespace
{
Display* d (void* display)
{
    return static_cast<Display*> (display);
}

// Returning is enough to carry on after an error; Xlib ignores the value.
int lenient (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void* open()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;
    int event, error, major, minor;
    if (! XTestQueryExtension (display, &event, &error, &major, &minor))
    {
        XCloseDisplay (display);
        return nullptr;
    }
    return display;
}

void close (void* display)
{
    if (display != nullptr)
        XCloseDisplay (d (display));
}

void move (void* display, int x, int y)
{
    XTestFakeMotionEvent (d (display), -1, x, y, CurrentTime);
}

void button (void* display, int number, bool down)
{
    XTestFakeButtonEvent (d (display), (unsigned) number, down ? True : False, CurrentTime);
}

void key (void* display, const char* keySymName, bool down)
{
    const KeySym sym = XStringToKeysym (keySymName);
    if (sym == NoSymbol)
        return;
    // "a" and "A" usually give the same key code, so the caller must hold Shift itself where
    // needsShift() says so.
    const KeyCode code = XKeysymToKeycode (d (display), sym);
    if (code != 0)
        XTestFakeKeyEvent (d (display), code, down ? True : False, CurrentTime);
}

bool needsShift (void* display, const char* keySymName)
{
    const KeySym sym = XStringToKeysym (keySymName);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode (d (display), sym);
    if (code == 0)
        return false;
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping (d (display), code, 1, &perCode);
    // The unshifted symbol comes first, the shifted one second: on a key mapped to a, A, "A" gives
    // true and "a" false.
    const bool shifted = map != nullptr && map[0] != sym && perCode > 1 && map[1] == sym;
    if (map != nullptr)
        XFree (map);
    return shifted;
}

void flush (void* display)
{
    // Waits until the server has processed the requests; False keeps events already queued.
    XSync (d (display), False);
}

int shownWindows (void* display)
{
    Window root = DefaultRootWindow (d (display)), parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    int shown = 0;
    if (XQueryTree (d (display), root, &root, &parent, &children, &n) == 0)
        return 0;
    for (unsigned int i = 0; i < n; ++i)
    {
        // A window gone since the query reads as not shown (the error handler is lenient).
        XWindowAttributes attributes;
        if (XGetWindowAttributes (d (display), children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            ++shown;
    }
    if (children != nullptr)
        XFree (children);
    return shown;
}

void installLenientErrorHandler()
{
    XSetErrorHandler (lenient);
}
} // namespace kvhost::xtest
