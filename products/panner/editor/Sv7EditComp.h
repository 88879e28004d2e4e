#pragma once
// The single child the window puts over its background: it creates and places the views, the
// view and zoom controls, the HRTF chooser, the section panels and the mode switches, decides
// which view and panels are visible from the view settings, dispatches each parameter change
// to what shows it, and refreshes the section preset names on its timer. Message thread.
//
// Built in two stages: the places of the menu bar, the sequencer, reflections and reverb
// panels, the output-format picture and box, the output gain, the Doppler, near-head and
// sequencer switches and the meters are marked below ("second stage").

#include "KvEditor.h"
#include "KvWidgets.h"

#include <memory>

class Sv7Editor;
class Sv7Processor;
class PanView;
class RoomView;
class DirectComp;
class SpatialComp;
class KvHrtfPopupCtl;
class ViewControl;
class ZoomControl;

class Sv7EditComp : public juce::Component,
                    public KvEditor::Listener,
                    public juce::Button::Listener,
                    private juce::Timer
{
public:
    explicit Sv7EditComp (Sv7Editor& editor);
    ~Sv7EditComp() override;

    void parameterChanged (int index);
    void editorSettingChanged (juce::String key) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}

    /** Section preset names and the HRTF chooser's label (the window's second timer). */
    void timerCallback() override;

    void setIsPolar (bool polar);
    void setShowSeq (bool show);
    void updateSeqDisplay();
    void updateGridValues();

    PanView& getPanView() const { return *panView; }
    RoomView& getRoomView() const { return *roomView; }
    DirectComp& getDirectComp() const { return *directComp; }
    SpatialComp& getSpatialComp() const { return *spatialComp; }
    KvHrtfPopupCtl& getHrtfChooser() const { return *hrtfChooser; }
    ViewControl& getViewControl() const { return *viewControl; }
    ZoomControl& getZoomControl() const { return *zoomControl; }
    /** The mode switches: 0 spatialization, 1 sequencer, 2 cartesian, 3 polar. */
    KvImageButton* getModeButton (int i) const { return buttons[i]; }

private:
    Sv7Editor& editor;
    Sv7Processor& processor;
    juce::OwnedArray<KvImageButton> buttons;
    std::unique_ptr<RoomView> roomView;
    std::unique_ptr<PanView> panView;
    std::unique_ptr<DirectComp> directComp;
    std::unique_ptr<SpatialComp> spatialComp;
    std::unique_ptr<KvHrtfPopupCtl> hrtfChooser;
    std::unique_ptr<ViewControl> viewControl;
    std::unique_ptr<ZoomControl> zoomControl;
    std::shared_ptr<const std::string> shownHrtfPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sv7EditComp)
};
