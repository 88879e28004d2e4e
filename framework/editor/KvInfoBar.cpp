/*
 * A label that shows either a timed message or the info text of the widget under the mouse. Its
 * timer arbitrates: a running message is left alone, and after it expires each tick rewrites the
 * text and restores the default colour.
 */
#include "KvInfoBar.h"

#include "KvEditor.h"
#include "KvProcessor.h"

namespace
{
juce::int64 wallClock()
{
    return juce::Time::currentTimeMillis();
}

KvInfoBar::Clock infoClock = wallClock;
} // namespace

// The clock is shared by all bars; null brings back the wall clock.
void KvInfoBar::setClock (Clock c)
{
    infoClock = c != nullptr ? c : wallClock;
}

KvInfoBar::KvInfoBar (KvEditor* e, juce::Colour colour) : juce::Label ({}, {}), editor (e), defaultColour (colour)
{
    setColour (juce::Label::textColourId, colour);
    // The editor and its processor must exist by now, since the tick interval is read from them.
    startTimer (editor->getProcessor()->getMeterUpdateMsec());
}

KvInfoBar::~KvInfoBar()
{
    stopTimer();
}

void KvInfoBar::showMessage (const juce::String& text, int milliseconds)
{
    messageShowing = true;
    messageDuration = milliseconds;
    messageStart = infoClock();
    setText (text, juce::dontSendNotification);
}

void KvInfoBar::showColouredMessage (const juce::String& text, juce::Colour colour)
{
    setColour (juce::Label::textColourId, colour);
    showMessage (text, 5000);
}

void KvInfoBar::timerCallback()
{
    if (messageShowing)
    {
        if (infoClock() - messageStart < messageDuration)
            return;
        messageShowing = false;
    }
    // Stays empty when no info client is under the mouse, which clears the bar.
    juce::String text;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    if (auto* under = source.getComponentUnderMouse())
        if (auto* client = dynamic_cast<KvInfoClient*> (under))
            text = client->getInfoText();
    setColour (juce::Label::textColourId, defaultColour);
    setText (text, juce::dontSendNotification);
}
