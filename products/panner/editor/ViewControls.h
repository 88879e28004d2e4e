#pragma once
// The two small controls above the pan view: the view buttons (top, right side, rear, 3-D) and
// the zoom slider with its minus and plus buttons (six steps, zoom 2 to the power of the step).
// Both write the view preferences inside undoable edits, broadcast the key and follow it, so
// undo, redo and the other controls keep them in step. Message thread.

#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvWidgets.h"

class Sv7Editor;
class Sv7Processor;

class ViewControl : public juce::Component,
                    public KvEditor::Listener,
                    public juce::Button::Listener,
                    public KvSettableInfoClient
{
public:
    explicit ViewControl (Sv7Editor& editor);
    ~ViewControl() override;

    void selectView (int view, bool sequencerOnly);
    KvImageButton* getButton (int i) const { return buttons[i]; }

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void editorSettingChanged (juce::String key) override;

private:
    Sv7Editor& editor;
    Sv7Processor& processor;
    juce::OwnedArray<KvImageButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewControl)
};

class ZoomControl : public juce::Component,
                    public KvEditor::Listener,
                    public juce::Button::Listener,
                    public KvImageSlider::Listener,
                    public KvSettableInfoClient
{
public:
    explicit ZoomControl (Sv7Editor& editor);
    ~ZoomControl() override;

    void setZoom (int step);
    KvImageButton* getButton (int i) const { return buttons[i]; }
    KvImageSlider& getSlider() const { return *slider; }

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void editorSettingChanged (juce::String key) override;
    void imageSliderValueChanged (KvImageSlider* s) override;
    void imageSliderDragStarted (KvImageSlider* s) override;
    void imageSliderDragEnded (KvImageSlider* s) override;

private:
    Sv7Editor& editor;
    Sv7Processor& processor;
    juce::OwnedArray<KvImageButton> buttons;
    std::unique_ptr<KvImageSlider> slider;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomControl)
};
