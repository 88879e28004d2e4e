#pragma once
// The about box: the maker's logo, the product description line and the build date.

#include <juce_audio_processors/juce_audio_processors.h>

class KvProcessor;

class AboutComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit AboutComponent (KvProcessor& processor);
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;

    juce::Label productLabel { "product" }, buildDateLabel { "new label" };
    juce::TextButton okButton { "okButton" };
    juce::Image logoImage;
    std::function<void (int)> onResult; // tests; by default the window's modal state ends

private:
    void finish (int result);
};

class AboutDialog : public juce::DialogWindow
{
public:
    explicit AboutDialog (KvProcessor& processor);
    ~AboutDialog() override;
    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;
};
