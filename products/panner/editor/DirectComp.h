#pragma once
// The direct-sound panel: the source position as X, Y, Z or as azimuth, elevation and distance
// (three window-side parameters that write X, Y, Z when changed), the stereo width and the
// direct-sound switch. With a sequencer slot selected, the three coordinate controls and the
// preset box work on that slot's waypoint instead. A coordinate drag keeps the slot and the form
// it began with to the end. Message thread.

#include "FxUIParam.h"
#include "KvEditor.h"
#include "KvParameter.h"
#include "KvTextEditor.h"
#include "KvWidgets.h"
#include "ParamDisp.h"
#include "SecPresetText.h"

#include <array>
#include <memory>

class Sv7Editor;
class Sv7Processor;
class DirectComp;

/** A coordinate knob: in polar form it shows the panel's polar parameter for its place. */
class CoordSlider : public KvImageKnob
{
public:
    CoordSlider (const juce::String& name, DirectComp& panel) : KvImageKnob (name), panel (panel) {}
    juce::AudioProcessorParameter* getParameter() const override;

private:
    DirectComp& panel;
};

/** A coordinate value box: the same choice of parameter, and its own commit (one gesture of
    X, Y and Z in polar form). */
class CoordTextEditor : public KvTextEditor
{
public:
    CoordTextEditor (const juce::String& name, KvEditor* editor, DirectComp& panel)
        : KvTextEditor (name, editor),
          panel (panel)
    {
    }
    juce::AudioProcessorParameter* getParameter() const override;
    void commitText() override;

private:
    DirectComp& panel;
};

class DirectComp : public juce::Component,
                   public juce::Slider::Listener,
                   public juce::Button::Listener,
                   public KvEditor::Listener
{
public:
    explicit DirectComp (Sv7Editor& editor);
    ~DirectComp() override;

    void setCoordinateBase (int base);
    int getCoordinateBase() const { return base; }
    void setPolar (bool flag);
    bool isPolar() const { return polar; }
    /** The polar parameter for a bound index (0 azimuth, 1 elevation, else distance). */
    KvParameter* getPolarParameter (int index) const;
    void updatePolarFromXyz();
    void refreshCoordinateWidgets();
    void updateTooltips();
    void parameterChanged (int index);
    void refreshPresetName();
    static int slotEnableParamIndex (int s) { return 4 * s + 55; }

    /** The callback of the three polar descriptors: X, Y and Z from azimuth, elevation and
        distance, written with host notification. */
    void applyPolarToXyz();

    Sv7Processor& getProcessor() const { return processor; }
    CoordSlider* getCoordKnob (int i) const { return coordKnobs[(size_t) i].get(); }
    CoordTextEditor* getCoordBox (int i) const { return coordBoxes[(size_t) i].get(); }
    KvImageKnob* getWidthKnob() const { return widthKnob.get(); }
    KvTextEditor* getWidthBox() const { return widthBox.get(); }
    KvImageButton* getButton (int i) const { return buttons[i]; }
    juce::Label& getHeading() { return heading; }
    SecPresetText& getPresetBox() { return *presetBox; }
    float getLastAzimuth() const { return lastAzimuth; }
    float getLastElevation() const { return lastElevation; }

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void editorSettingChanged (juce::String key) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    static void polarChanged (FxUIParam*, void* context);
    void setupKnob (KvImageKnob& knob, int row);
    void setupValueBox (KvTextEditor& box, int row);
    void setWidgetTooltip (int pair, const juce::String& sentence);
    int coordinateIndex (juce::Slider* slider) const;
    /** Binds the coordinate controls, heading and preset box to the selected slot (or the
        source). */
    void showSelectedSlot();
    /** Shows the coordinates in the form the processor holds (polar or cartesian). */
    void showForm();
    KvPresetMgr* currentPresetList() const;

    Sv7Editor& editor;
    Sv7Processor& processor;
    juce::OwnedArray<KvImageButton> buttons;
    bool polar = false;
    int base = 0;
    float lastAzimuth = 0.0f, lastElevation = 0.0f;
    PD_simple angleDisplay { "%.0f", "deg" };
    PD_dist distDisplay;
    std::array<FxUIParam, 3> descriptors;
    std::array<std::unique_ptr<KvParameter>, 3> polarParams;
    std::array<std::unique_ptr<CoordSlider>, 3> coordKnobs;
    std::array<std::unique_ptr<CoordTextEditor>, 3> coordBoxes;
    std::unique_ptr<KvImageKnob> widthKnob;
    std::unique_ptr<KvTextEditor> widthBox;
    juce::Label heading;
    std::unique_ptr<SecPresetText> presetBox;
    bool writingPolar = false;
    bool coordinateDrag = false;   // a coordinate knob is being dragged
    bool selectionPending = false; // the selection changed during that drag
    bool formPending = false;      // the polar or cartesian form changed during that drag

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectComp)
};
