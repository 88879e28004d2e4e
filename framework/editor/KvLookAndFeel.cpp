#include "KvLookAndFeel.h"

#include "KvComboBox.h"
#include "KvTextEditor.h"
#include "KvWidgets.h"

juce::Colour KvLookAndFeelv7::buttonFill (juce::Button& button, const juce::Colour& backgroundColour, bool highlighted,
                                          bool down)
{
    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                      .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    if (down || highlighted)
        colour = colour.contrasting (down ? 0.2f : 0.05f);
    if (button.getToggleState())
        colour = juce::Colour (toggleOnColour);
    return colour;
}

void KvLookAndFeelv7::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                            bool highlighted, bool down)
{
    const float cornerSize = 6.0f;
    auto bounds = button.getLocalBounds().toFloat().reduced (0.5f, 0.5f);
    g.setColour (buttonFill (button, backgroundColour, highlighted, down));
    const bool flatOnLeft = button.isConnectedOnLeft(), flatOnRight = button.isConnectedOnRight();
    const bool flatOnTop = button.isConnectedOnTop(), flatOnBottom = button.isConnectedOnBottom();
    if (flatOnLeft || flatOnRight || flatOnTop || flatOnBottom)
    {
        juce::Path path;
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerSize,
                                  cornerSize, ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
                                  ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom));
        g.fillPath (path);
        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.fillRoundedRectangle (bounds, cornerSize);
        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
    }
}

bool KvLookAndFeelv7::wantsOutline (juce::TextEditor& editor)
{
    const bool enabled = editor.isEnabled() && (editor.getParentComponent() == nullptr || editor.getParentComponent()->isEnabled());
    return enabled && editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
}

void KvLookAndFeelv7::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! wantsOutline (editor))
        return;
    g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

void KvLookAndFeelv7::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                    juce::ComboBox& box)
{
    auto* image = dynamic_cast<KvImageComboBox*> (&box);
    if (image == nullptr || image->arrowStrip == nullptr)
        return;
    const int frame = image->arrowFrame();
    const int w = image->arrowWidth();
    image->arrowStrip->drawFrame (g, frame, { width - w, 0, w, height });
}

juce::Font KvLookAndFeelv7::getComboBoxFont (juce::ComboBox& box)
{
    if (auto* image = dynamic_cast<KvImageComboBox*> (&box))
        return image->getFont();
    return juce::LookAndFeel_V4::getComboBoxFont (box);
}

juce::Label* KvLookAndFeelv7::createComboBoxTextBox (juce::ComboBox&)
{
    return new KvLabel();
}

void KvLookAndFeelv7::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    if (auto* image = dynamic_cast<KvImageComboBox*> (&box))
    {
        label.setBounds (image->textArea());
        label.setFont (image->getFont());
        return;
    }
    juce::LookAndFeel_V4::positionComboBoxText (box, label);
}

void KvLookAndFeelv7::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float, float, juce::Slider& slider)
{
    if (auto* knob = dynamic_cast<KvImageKnob*> (&slider))
        knob->paintKnob (g, x, y, width, height, sliderPos);
}

juce::Rectangle<int> KvPropCompLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& c)
{
    const int w = c.getWidth(), h = c.getHeight();
    const int x = w * 2 / 3;
    return { x, 0, w - x, h - 1 };
}
