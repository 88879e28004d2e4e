#pragma once
// The one-line information bar along the bottom of a product window. While the mouse rests on
// a component that offers an information text, the bar shows it; other code can show a
// message for a fixed time (errors in red for 5000 ms). The bar polls the component under the
// mouse on its timer, so widgets need no listeners of their own.

#include <juce_gui_basics/juce_gui_basics.h>

class KvEditor;

/** A component's one-line information text. */
class KvInfoClient
{
public:
    virtual ~KvInfoClient() = default;
    virtual juce::String getInfoText() = 0;
};

/** An information text that the owner sets. */
class KvSettableInfoClient : public KvInfoClient
{
public:
    juce::String getInfoText() override { return infoText; }
    virtual void setInfoText (const juce::String& text) { infoText = text; }

protected:
    juce::String infoText;
};

class KvInfoBar : public juce::Label, private juce::Timer
{
public:
    /** The timer period is the MeterUpdateMsec preference, read once here. */
    KvInfoBar (KvEditor* editor, juce::Colour colour);
    ~KvInfoBar() override;

    void showMessage (const juce::String& text, int milliseconds);
    /** A message in the given colour for 5000 ms. */
    void showColouredMessage (const juce::String& text, juce::Colour colour);

    bool isShowingMessage() const { return messageShowing; }
    int getPollPeriod() const { return getTimerInterval(); }
    juce::Colour getDefaultColour() const { return defaultColour; }

    /** Wall-clock milliseconds; tests substitute a clock of their own. */
    using Clock = juce::int64 (*)();
    static void setClock (Clock clock);

    /** One timer tick (tests call it directly). */
    void tick() { timerCallback(); }

private:
    void timerCallback() override;

    KvEditor* editor;
    bool messageShowing = false;
    juce::int64 messageStart = 0;
    int messageDuration = 0;
    juce::Colour defaultColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvInfoBar)
};
