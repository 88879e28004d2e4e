#pragma once
// Parameter-bound image widgets: knobs, sliders and buttons that know which host parameter
// they show, draw themselves from image strips, report presses to their owner before reacting
// and offer a text for the information bar. They do not write their parameter: the owning
// panel listens and writes through the processor's gesture and notifying setters.

#include "KvImageStrip.h"
#include "KvInfoBar.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class KvProcessor;

/** Binds a widget to a processor and a parameter index (-1: unbound). */
class KvParamWidget
{
public:
    virtual ~KvParamWidget() = default;
    virtual void setParameter (KvProcessor* p, int index)
    {
        processor = p;
        paramIndex = index;
    }
    /** The host parameter, or null when unbound or out of range. */
    virtual juce::AudioProcessorParameter* getParameter() const;

    KvProcessor* getProcessor() const { return processor; }
    int getParamIndex() const { return paramIndex; }

protected:
    KvProcessor* processor = nullptr;
    int paramIndex = -1;
};

/** Tells its listeners at the start of every mouse press. */
class KvClickWidget
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void widgetClicked (juce::Component* component) = 0;
    };

    virtual ~KvClickWidget() = default;
    void addListener (Listener* l);
    void removeListener (Listener* l);
    void sendClick (juce::Component* component);

private:
    std::vector<Listener*> clickListeners;
};

class KvSlider : public juce::Slider, public KvClickWidget, public KvParamWidget
{
public:
    explicit KvSlider (const juce::String& name);
    using juce::Slider::addListener;
    using KvClickWidget::addListener;
    using juce::Slider::removeListener;
    using KvClickWidget::removeListener;

    /** Binds the slider; during a drag the binding waits until the drag has ended, so that a
        drag writes the parameter its gesture began on to the end. */
    void setParameter (KvProcessor* p, int index) override;
    /** The index the slider shows once any drag under way has ended. */
    int getBoundParamIndex() const { return rebindPending ? pendingIndex : paramIndex; }
    bool isDragUnderway() const { return dragUnderway; }
    void updateDoubleClickDefault();
    void refreshFromParameter();
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void startedDragging() override;
    void stoppedDragging() override;

private:
    bool dragUnderway = false;
    bool rebindPending = false;
    KvProcessor* pendingProcessor = nullptr;
    int pendingIndex = -1;
};

class KvImageKnob : public KvSlider, public KvSettableInfoClient
{
public:
    explicit KvImageKnob (const juce::String& name);

    void setStripImage (KvImageStrip* s);
    KvImageStrip* getStripImage() const { return strip; }
    void enableHighlightFrames() { highlightFrames = true; }
    void skipFirstFrame() { frameOffset = 1; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The frame paintKnob draws for a position (-1 without a strip). */
    int frameFor (float position) const;
    void paintKnob (juce::Graphics& g, int x, int y, int width, int height, float position);

private:
    KvImageStrip* strip = nullptr;
    bool highlightFrames = false;
    bool mouseOver = false;
    bool dragging = false;
    int frameOffset = 0;
};

class KvImageSlider : public juce::Component, public KvParamWidget, public KvSettableInfoClient
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void imageSliderValueChanged (KvImageSlider* slider) = 0;
        virtual void imageSliderDragStarted (KvImageSlider*) {}
        virtual void imageSliderDragEnded (KvImageSlider*) {}
    };

    KvImageSlider() = default;

    void addListener (Listener* l);
    void setStripImage (KvImageStrip* s);
    void setThumbHitSize (int width, int height) { thumbHitSize = { width, height }; }
    /** The point of the thumb image that sits on the track (after setStripImage, which puts it
        at the image's centre). */
    void setThumbCentre (int x, int y) { thumbHalfSize = { x, y }; }
    void setReversed() { reversed = true; }
    void setDoubleClickValue (float v)
    {
        doubleClickValue = v;
        doubleClickEnabled = true;
    }
    void setValue (float v);
    float getValue() const { return reversed ? 1.0f - position : position; }
    void refreshFromParameter();
    int getThumbOffset() const { return thumbOffset; }
    int getTrackLength() const { return trackLength; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    // Set directly by the owner.
    bool horizontal = false;
    bool jumpToClick = false;
    bool interactive = true;
    float thumbOpacity = 1.0f;
    int thumbFrame = 0;
    KvImageStrip* backgroundStrip = nullptr;
    KvImageStrip* fillStrip = nullptr;
    juce::Point<int> backgroundPosition;
    juce::Point<int> fillPosition;

private:
    void notifyValueChanged();
    void notifyDragStarted();
    void notifyDragEnded();
    juce::Point<int> thumbCentre() const;

    int trackLength = 0;
    juce::Point<int> trackOrigin;
    juce::Point<int> thumbHalfSize;
    juce::Point<int> thumbHitSize;
    std::vector<Listener*> listeners;
    float position = 0.0f;
    bool reversed = false;
    KvImageStrip* thumbStrip = nullptr;
    int thumbOffset = 0;
    juce::Point<int> thumbFrameSize;
    juce::Point<int> thumbSize;
    bool dragging = false;
    juce::Point<int> dragAnchor;
    float dragStartPosition = 0.0f;
    bool fineAtAnchor = false;
    bool doubleClickEnabled = false;
    float doubleClickValue = 0.0f;
};

class KvImageButton : public juce::Button, public KvParamWidget, public KvClickWidget, public KvSettableInfoClient
{
public:
    explicit KvImageButton (const juce::String& name);
    using juce::Button::addListener;
    using KvClickWidget::addListener;
    using juce::Button::removeListener;
    using KvClickWidget::removeListener;

    void setStripImage (KvImageStrip* s);
    KvImageStrip* getStripImage() const { return strip; }
    void useToggleLayout() { toggleLayout = true; }
    bool isToggleLayout() const { return toggleLayout; }
    void setImageAlignment (int alignment) { imageAlignment = alignment; }
    int getImageAlignment() const { return imageAlignment; }
    void reverseFrames (int n);
    void setOnFrames (int f);
    void setAllFrames (int f);
    void setDisabledShowsNormal (bool b) { disabledShowsNormal = b; }
    const int* getStateFrames() const { return stateFrames; }
    juce::ModifierKeys getLastModifiers() const { return lastModifiers; }

    /** The frame drawn for the given flags. */
    int frameFor (bool highlighted, bool down) const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    KvImageStrip* strip = nullptr;
    int stateFrames[8] = {};
    bool toggleLayout = false;
    int imageAlignment = 0;
    bool disabledShowsNormal = false;
    juce::ModifierKeys lastModifiers;
};

/** True when the component or one of its parents is disabled. */
bool kvIsDisabled (const juce::Component& c);

/** One host gesture (begin, value, end) around a notifying write of a normalised value: the
    single undo step of a click, a typed value or a menu choice. */
void kvWriteParamWithGesture (KvProcessor* processor, int index, float normalized);

/** Takes every widget of the arrays off its look-and-feel, in order: a window does so before
    the look-and-feel it owns goes. */
template <typename... Widgets>
void kvReleaseLookAndFeels (const Widgets&... widgets)
{
    (
        [&]
        {
            for (auto* w : widgets)
                w->setLookAndFeel (nullptr);
        }(),
        ...);
}
