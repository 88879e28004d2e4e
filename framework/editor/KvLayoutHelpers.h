#pragma once
// Places a panel's knobs (each with its value box) and buttons from static layout tables,
// binds them to their parameters, gives them their strips and look-and-feel and registers the
// panel as their listener. The panel then writes the parameters itself.

#include "KvTextEditor.h"
#include "KvWidgets.h"

class KvEditor;

/** Knob table row: parameter (-1 unbound) and its rectangle in the unscaled editor. */
struct KvKnobRow
{
    int param, x, y, width, height;
};

/** The value box's rectangle relative to its knob's top-left corner. */
struct KvValueBoxPlacement
{
    int dx, dy, width, height;
};

struct KvButtonRow
{
    int strip, param;
    bool clickingTogglesState;
    int x, y, width, height, imageAlignment;
};

/** A panel built from layout tables: it owns its widgets and listens to them. */
class KvLayoutPanel : public juce::Component, public juce::Slider::Listener, public juce::Button::Listener
{
public:
    KvLayoutPanel (KvEditor* editor, KvProcessor* processor) : editor (editor), processor (processor) {}
    ~KvLayoutPanel() override;

    KvEditor* editor;
    KvProcessor* processor;
    juce::OwnedArray<KvImageKnob> knobs;
    juce::OwnedArray<KvTextEditor> valueBoxes;
    juce::OwnedArray<KvImageButton> buttons;
};

void addKnobsFromLayout (KvLayoutPanel& panel, const KvKnobRow* rows, int count, int knobStrip,
                         KvValueBoxPlacement box);
void addButtonsFromLayout (KvLayoutPanel& panel, const KvButtonRow* rows, int count);
