/*
 * Asks the X server which top-level windows are visible and copies a rectangle of the screen into
 * opaque 0xAARRGGBB pixels. Each call opens its own connection, closed on whichever path it
 * returns, and keeps nothing between calls. Without a display the window list is empty and the
 * grab returns false.
 */
#include "XScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace kvhost::xgrab
{
namespace
{
struct Connection
{
    Display* display = XOpenDisplay (nullptr);
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

/** Where a mask's bits sit and how many there are. */
void maskShift (unsigned long mask, int& shift, int& bits)
{
    // 0xf800 gives shift 11 and 5 bits. A zero mask gives 0 and 0, which channel turns into 0
    // instead of dividing by zero.
    shift = bits = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1) != 0)
    {
        mask >>= 1;
        ++bits;
    }
}

uint32_t channel (unsigned long pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
    // Stretches the field to 0..255, rounding down: for 5 bits, 31 becomes 255 and 16 becomes 131.
    return (uint32_t) (value * 255 / ((1ul << bits) - 1));
}
} // namespace

std::vector<Window> mappedTopLevelWindows()
{
    std::vector<Window> found;
    Connection c;
    if (c.display == nullptr)
        return found;
    ::Window root = DefaultRootWindow (c.display), rootOut = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (c.display, root, &rootOut, &parent, &children, &count) == 0)
        return found;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a;
        // A window may have gone since XQueryTree listed it; InputOnly windows show nothing.
        if (XGetWindowAttributes (c.display, children[i], &a) == 0 || a.map_state != IsViewable
            || a.c_class != InputOutput)
            continue;
        found.push_back ({ (unsigned long) children[i], a.x, a.y, a.width, a.height });
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

bool grab (int x, int y, int width, int height, std::vector<uint32_t>& pixels, int& grabbedWidth, int& grabbedHeight)
{
    Connection c;
    if (c.display == nullptr)
        return false;
    const int screen = DefaultScreen (c.display);
    // The far edges are taken before x and y are clamped: x = -10 with width 100 gives right = 90
    // and a grab 90 wide. XGetImage fails if the rectangle leaves the screen, so the result can be
    // smaller than asked.
    const int right = std::min (x + width, DisplayWidth (c.display, screen));
    const int bottom = std::min (y + height, DisplayHeight (c.display, screen));
    x = std::max (0, x);
    y = std::max (0, y);
    if (right <= x || bottom <= y)
        return false;
    XImage* image = XGetImage (c.display, DefaultRootWindow (c.display), x, y, (unsigned int) (right - x),
                               (unsigned int) (bottom - y), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    int rs, rb, gs, gb, bs, bb;
    maskShift (image->red_mask, rs, rb);
    maskShift (image->green_mask, gs, gb);
    maskShift (image->blue_mask, bs, bb);
    grabbedWidth = right - x;
    grabbedHeight = bottom - y;
    pixels.resize ((size_t) grabbedWidth * (size_t) grabbedHeight);
    for (int row = 0; row < grabbedHeight; ++row)
        for (int col = 0; col < grabbedWidth; ++col)
        {
            const unsigned long p = XGetPixel (image, col, row);
            pixels[(size_t) row * (size_t) grabbedWidth + (size_t) col] =
                0xff000000u | (channel (p, rs, rb) << 16) | (channel (p, gs, gb) << 8) | channel (p, bs, bb);
        }
    XDestroyImage (image);
    return true;
}
} // namespace kvhost::xgrab
