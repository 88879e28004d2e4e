#pragma once
// What the limiter window's panels build alike: buttons from table rows, value boxes drawn
// clear on the panel, the level scale beside the meters and the bars' picture.

#include "KvImageStrip.h"
#include "KvPlotScale.h"
#include "KvTextEditor.h"
#include "KvWidgets.h"

class LmEditor;

namespace LmLayout
{
/** A panel's button: image strip, bound parameter (-1 none), whether a click toggles it,
    bounds, component name and information text. */
struct ButtonRow
{
    int strip, param;
    bool toggles;
    int x, y, w, h;
    const char* name;
    const char* info;
};

/** The row's button, added to `buttons` and shown on `panel`, which hears its clicks. */
void addButton (juce::Component& panel, juce::OwnedArray<KvImageButton>& buttons, LmEditor& editor,
                const ButtonRow& row, juce::Button::Listener* listener);

/** A value box as the window draws them: clear, text left with the widgets' font and colour,
    bound to a parameter. */
void styleValueBox (KvTextEditor& box, LmEditor& editor, int param);

/** The scale beside the level meters: -36 to 0 dB over `plotLength` pixels. */
AxisViewLayout levelScaleLayout (int plotLength);

/** The level of a meter image strip as one picture of a bar's size (none without the strip). */
juce::Image barPicture (KvImageStrip* strip, int width, int height);
} // namespace LmLayout
