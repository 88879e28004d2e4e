#pragma once
// The sequencer panel, shown instead of the reflections, reverb and spatialization panels:
// on/off, the "Sequencer" preset box, sync to host beats or a free LFO with its rate, beat
// multiplier and note modifier, direction, slot count, flyback mute, spherical paths and the
// interpolation shape with its warp; below them the slot strip (one small pan view per
// waypoint) and the curve of the current shape. Message thread.

#include "KvComboBox.h"
#include "KvEditor.h"
#include "KvLayoutHelpers.h"
#include "SecPresetText.h"

#include <memory>

class Sv7Editor;
class Sv7Processor;
class PanView;

/** One small pan view per waypoint slot (2 to 8, four to a row), framed to mark the selected
    and the hovered slot and lit on the slot the sequencer plays. Backspace or Delete empties
    the selected slot. */
class SeqSlotComp : public juce::Component, private juce::Timer, public KvEditor::Listener
{
public:
    explicit SeqSlotComp (Sv7Editor& editor);
    ~SeqSlotComp() override;

    void setNumSlots (int count);
    void refreshNumSlots();
    void layoutViews();
    static juce::Rectangle<int> viewBounds (int j);
    int getNumViews() const { return views.size(); }
    PanView* getView (int j) const { return views[j]; }
    void setSlotEnabled (int slot, bool enabled);
    void deleteSlot (int slot);
    void parameterChanged (int index);
    /** The frame colour of a view as paint draws it. */
    juce::Colour frameColour (int j) const;
    /** The slot the strip lights (-1 none), as the last tick found it. */
    int getLitSlot() const { return litSlot; }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void timerCallback() override;
    void editorSettingChanged (juce::String key) override;

private:
    Sv7Editor& editor;
    Sv7Processor& processor;
    juce::OwnedArray<PanView> views;
    int litSlot = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqSlotComp)
};

/** The current interpolation curve: time left to right, progress between two waypoints bottom
    to top, mapped by the engine's own function. */
class ShapeComp : public juce::Component
{
public:
    explicit ShapeComp (Sv7Editor& editor);
    void paint (juce::Graphics& g) override;
    /** The curve's heights (0..1) for a width, as paint draws them. */
    std::vector<float> curve (int width);

private:
    Sv7Editor& editor;
    Sv7Processor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShapeComp)
};

class SeqComp : public KvLayoutPanel, public juce::ComboBox::Listener, public KvEditor::Listener
{
public:
    enum ButtonRow
    {
        onOff = 0,
        previous,
        next,
        beats,
        lfo,
        triplet,
        quarter,
        dotted,
        muteFlyback,
        spherical
    };

    explicit SeqComp (Sv7Editor& editor);
    ~SeqComp() override;

    void parameterChanged (int index);
    void refreshPresetName();
    juce::String getViewLabelText() const;
    void setSyncToBeats (bool beats, bool write);
    /** 0 quarter, 1 dotted, 2 triplet. */
    void setBeatMod (int mod, bool write);
    void setMuteFlyback (bool on, bool write);
    void setSpherical (bool on, bool write);

    KvImageComboBox* getComboBox (int i) const { return comboBoxes[i]; }
    SeqSlotComp& getSlotStrip() const { return *slotStrip; }
    ShapeComp& getShapeDisplay() const { return *shapeDisplay; }
    SecPresetText& getPresetBox() const { return *presetBox; }
    juce::Label& getViewLabel() { return viewLabel; }

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void editorSettingChanged (juce::String key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void resized() override {}

private:
    Sv7Editor& sv7Editor;
    Sv7Processor& sv7;
    juce::OwnedArray<KvImageComboBox> comboBoxes;
    std::unique_ptr<SeqSlotComp> slotStrip;
    std::unique_ptr<ShapeComp> shapeDisplay;
    std::unique_ptr<SecPresetText> presetBox;
    juce::Label viewLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqComp)
};
