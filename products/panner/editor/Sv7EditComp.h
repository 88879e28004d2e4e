#pragma once
// The single child the window puts over its background: it creates and places the menu bar,
// the views, the view and zoom controls, the HRTF chooser, the section panels (the sequencer
// panel in place of the reflections, reverb and spatialization panels while "showSeq" is on),
// the output-format box and picture, the output gain, the mode switches and the two output
// meters; it decides which view and panels are visible from the view settings, dispatches each
// parameter change to what shows it, and on its timer refreshes the meters and the section
// preset names. Message thread.

#include "KvComboBox.h"
#include "KvEditor.h"
#include "KvMeters.h"
#include "KvTextEditor.h"
#include "KvWidgets.h"

#include <memory>

class Sv7Editor;
class Sv7Processor;
class PanView;
class RoomView;
class DirectComp;
class SpatialComp;
class ReflectionsComp;
class ReverbComp;
class SeqComp;
class OutFmtComp;
class MenuBarComp;
class KvHrtfPopupCtl;
class ViewControl;
class ZoomControl;

class Sv7EditComp : public juce::Component,
                    public KvEditor::Listener,
                    public juce::Slider::Listener,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener,
                    private juce::Timer
{
public:
    explicit Sv7EditComp (Sv7Editor& editor);
    ~Sv7EditComp() override;

    void parameterChanged (int index);
    void editorSettingChanged (juce::String key) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}

    /** Output meters, section preset names and the HRTF chooser's label. */
    void timerCallback() override;

    void setIsPolar (bool polar);
    void setShowSeq (bool show);
    void updateSeqDisplay();
    void updateGridValues();

    PanView& getPanView() const { return *panView; }
    RoomView& getRoomView() const { return *roomView; }
    DirectComp& getDirectComp() const { return *directComp; }
    SpatialComp& getSpatialComp() const { return *spatialComp; }
    ReflectionsComp& getReflectionsComp() const { return *reflectionsComp; }
    ReverbComp& getReverbComp() const { return *reverbComp; }
    SeqComp& getSeqComp() const { return *seqComp; }
    OutFmtComp& getOutFmtComp() const { return *outFmtComp; }
    MenuBarComp& getMenuBar() const { return *menuBar; }
    KvImageKnob& getGainKnob() const { return *knobs[0]; }
    KvTextEditor& getGainBox() const { return *valueBoxes[0]; }
    KvImageComboBox& getOutputFormatBox() const { return *comboBoxes[0]; }
    KvImageMeterBar& getMeter (int channel) const { return channel == 0 ? *leftMeter : *rightMeter; }
    KvValidMeterVal& getLevel (int channel) { return channel == 0 ? leftLevel : rightLevel; }
    KvPeakIndMeterVal& getPeak (int channel) { return channel == 0 ? leftPeak : rightPeak; }
    KvHrtfPopupCtl& getHrtfChooser() const { return *hrtfChooser; }
    ViewControl& getViewControl() const { return *viewControl; }
    ZoomControl& getZoomControl() const { return *zoomControl; }
    /** The switches: 0 spatialization, 1 sequencer, 2 cartesian, 3 polar (the modes), then
        4 Seq Enable, 5 Doppler Enable, 6 NHM Enable. */
    KvImageButton* getModeButton (int i) const { return buttons[i]; }
    /** The meter scale: (position from the bottom, dB) rows. */
    static const float meterScale[9][2];

private:
    void addKnob();
    void addOutputFormatBox();

    Sv7Editor& editor;
    Sv7Processor& processor;
    juce::OwnedArray<KvImageButton> buttons;
    juce::OwnedArray<KvImageKnob> knobs;
    juce::OwnedArray<KvTextEditor> valueBoxes;
    juce::OwnedArray<KvImageComboBox> comboBoxes;
    KvValidMeterVal leftLevel { -100.0f }, rightLevel { -100.0f };
    KvPeakIndMeterVal leftPeak { -100.0f, 24.0f }, rightPeak { -100.0f, 24.0f };
    juce::Image meterImage;
    std::unique_ptr<KvImageMeterBar> leftMeter, rightMeter;
    std::unique_ptr<RoomView> roomView;
    std::unique_ptr<PanView> panView;
    std::unique_ptr<DirectComp> directComp;
    std::unique_ptr<ReflectionsComp> reflectionsComp;
    std::unique_ptr<ReverbComp> reverbComp;
    std::unique_ptr<SpatialComp> spatialComp;
    std::unique_ptr<SeqComp> seqComp;
    std::unique_ptr<OutFmtComp> outFmtComp;
    std::unique_ptr<MenuBarComp> menuBar;
    std::unique_ptr<KvHrtfPopupCtl> hrtfChooser;
    std::unique_ptr<ViewControl> viewControl;
    std::unique_ptr<ZoomControl> zoomControl;
    std::shared_ptr<const std::string> shownHrtfPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sv7EditComp)
};
