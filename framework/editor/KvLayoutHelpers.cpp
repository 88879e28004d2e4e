#include "KvLayoutHelpers.h"

#include "KvEditor.h"

KvLayoutPanel::~KvLayoutPanel()
{
    // Value boxes leave the editor's focus list before the knobs they follow go.
    valueBoxes.clear();
    knobs.clear();
    buttons.clear();
}

void addKnobsFromLayout (KvLayoutPanel& panel, const KvKnobRow* rows, int count, int knobStrip, KvValueBoxPlacement box)
{
    auto& lf = panel.editor->getWidgetLookAndFeel();
    for (int n = 0; n < count; ++n)
    {
        const auto& row = rows[n];
        const juce::String name = juce::String::formatted ("knob %d", n);
        auto* knob = panel.knobs.add (new KvImageKnob (name));
        panel.addAndMakeVisible (knob);
        knob->addListener (&panel);
        knob->setRange (0.0, 1.0, 0.0);
        knob->setParameter (panel.processor, row.param);
        if (auto* strip = panel.editor->getImageStrip (knobStrip))
        {
            if (strip->columns == 2)
                knob->enableHighlightFrames();
            knob->setStripImage (strip);
        }
        knob->repaint();
        knob->setBounds (row.x, row.y, row.width, row.height);
        if (&knob->getLookAndFeel() != &lf)
            knob->setLookAndFeel (&lf);

        auto* valueBox = new KvTextEditor (name, panel.editor);
        valueBox->setBounds (row.x + box.dx, row.y + box.dy, box.width, box.height);
        valueBox->setLookAndFeel (&lf);
        valueBox->setIndents (4, 0);
        valueBox->setJustification (juce::Justification::centredLeft);
        valueBox->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        valueBox->setColour (juce::TextEditor::textColourId, panel.editor->getWidgetTextColour());
        valueBox->applyColourToAllText (panel.editor->getWidgetTextColour());
        valueBox->setParameter (panel.processor, row.param);
        valueBox->setExplicitFocusOrder (n + 1);
        panel.addAndMakeVisible (valueBox);
        panel.valueBoxes.add (valueBox);
    }
}

void addButtonsFromLayout (KvLayoutPanel& panel, const KvButtonRow* rows, int count)
{
    for (int n = 0; n < count; ++n)
    {
        const auto& row = rows[n];
        auto* button = new KvImageButton ({});
        button->setStripImage (panel.editor->getImageStrip (row.strip));
        button->setBounds (row.x, row.y, row.width, row.height);
        panel.addAndMakeVisible (button);
        button->addListener (static_cast<juce::Button::Listener*> (&panel));
        button->setClickingTogglesState (row.clickingTogglesState);
        button->setImageAlignment (row.imageAlignment);
        button->KvParamWidget::setParameter (panel.processor, row.param);
        panel.buttons.add (button);
    }
}
