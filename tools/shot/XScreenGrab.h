#pragma once
// What the X server shows, behind a plain interface (no X header reaches a file that includes
// JUCE): the top-level windows on the screen and the pixels of a part of it. Popup menus and
// dialogs are windows of their own, outside the editor a snapshot draws, so they are taken
// from the screen. Each call opens a connection of its own, so any thread may call.

#include <cstdint>
#include <vector>

namespace kvhost::xgrab
{
struct Window
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

/** The mapped top-level windows, bottom of the stack first; empty without a display. */
std::vector<Window> mappedTopLevelWindows();

/** The screen's pixels in the rectangle (clipped to the screen), as 0xAARRGGBB with alpha
    255, row by row; false without a display or when nothing of it lies on the screen. */
bool grab (int x, int y, int width, int height, std::vector<uint32_t>& pixels, int& grabbedWidth, int& grabbedHeight);
} // namespace kvhost::xgrab
