/*
 * Shows a fixed-size panel with logo, two text lines and an OK button inside a dialog window, and
 * reports how it was dismissed. The panel's clicks go through finish, which calls onResult if set
 * and otherwise ends the modal state of the enclosing window. The window's own close button and
 * Return key end that state directly, without onResult. Result 1 means OK or Return, 0 any other
 * dismissal handled here.
 */
#include "AboutDialog.h"

#include "KvEditorData.h"
#include "KvLog.h"
#include "KvProcessor.h"
#include "KvProductDescription.h"
#include "KvProductIdentity.h"

namespace
{
const char* const tag = "MenuBarComp";

void styleLabel (juce::Label& l, const juce::String& text)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    l.setJustificationType (juce::Justification::topLeft);
    l.setEditable (false, false, false);
    l.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    l.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}
} // namespace

AboutComponent::AboutComponent (KvProcessor& processor)
{
    logoImage = juce::ImageCache::getFromMemory (KvEditorData::maker_logo_png, KvEditorData::maker_logo_pngSize);
    styleLabel (productLabel, getProductDescription (processor));
    productLabel.setBounds (32, 146, 300, 24);
    addAndMakeVisible (productLabel);
    styleLabel (buildDateLabel, "Build date: " + getBuildDate());
    buildDateLabel.setBounds (32, 168, 300, 24);
    addAndMakeVisible (buildDateLabel);
    okButton.setButtonText ("OK");
    okButton.setBounds (137, 232, 79, 24);
    okButton.addListener (this);
    addAndMakeVisible (okButton);
    setSize (348, 272);
}

void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF323E44));
    g.setColour (juce::Colours::black);
    // Images are drawn with the opacity of the current colour, so the opaque black set before
    // keeps the logo at full strength. The placement fits it into the box without changing its
    // proportions.
    g.drawImageWithin (logoImage, 44, 4, 254, 132, juce::RectanglePlacement::centred);
}

void AboutComponent::finish (int result)
{
    if (onResult)
        onResult (result);
    else if (auto* top = getTopLevelComponent())
        top->exitModalState (result);
}

void AboutComponent::mouseDown (const juce::MouseEvent&)
{
    finish (0);
}

void AboutComponent::buttonClicked (juce::Button*)
{
    // The sender is not examined because OK is the only button this object listens to; a second
    // one would need a test here.
    finish (1);
}

AboutDialog::AboutDialog (KvProcessor& processor)
    : juce::DialogWindow ("About", juce::Colour (0xFFF0FFFF), true, true, 1.0f)
{
    // The window takes ownership of the panel and sizes itself to it, so the panel must have set
    // its size in its constructor, before the centring that follows.
    setContentOwned (new AboutComponent (processor), true);
    centreWithSize (getWidth(), getHeight());
    setUsingNativeTitleBar (true);
    setVisible (true);
    setAlwaysOnTop (true);
}

AboutDialog::~AboutDialog()
{
    if (logGetLevel() > 2)
        logInfo (tag, "~AboutDialog");
}

void AboutDialog::closeButtonPressed()
{
    if (logGetLevel() > 2)
        logInfo (tag, "AboutDialog::closeButtonPressed");
    exitModalState (0);
}

bool AboutDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        if (logGetLevel() > 2)
            logInfo (tag, "AboutDialog::keyPressed return");
        exitModalState (1);
        return true;
    }
    // Other keys are reported as unused so that JUCE can offer them elsewhere.
    return false;
}
