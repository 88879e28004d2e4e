#pragma once
// Every control of Halvesk 7's window: the menu bar, 30 knobs with value boxes and labels,
// 10 buttons, 2 combo boxes, the threshold sliders, the meters with their read-outs and scales,
// and the five displays (early and late damping, time response, decay relief, character).
// Two layouts: the normal view and the detailed view, where one area shows either the time
// response or the two damping displays. Each user edit is one host gesture and one undo step;
// the window's parameter poll brings the controls up to date and repaints only the displays
// whose parameters changed. Message thread only.

#include "EdrComp.h"
#include "Hk7EditorLayout.h"
#include "Hk7TimeComp.h"
#include "HkEqComp.h"
#include "KvCapsLabel.h"
#include "KvComboBox.h"
#include "KvEditor.h"
#include "KvLayoutHelpers.h"
#include "KvMeters.h"
#include "KvPeakText.h"
#include "KvPlotScale.h"
#include "MenuBarComp.h"
#include "RvbCtlComp.h"

#include <functional>
#include <memory>

class Hk7Editor;
class Hk7Processor;

class Hk7EditComp : public KvLayoutPanel,
                    public KvEditor::Listener,
                    public juce::ComboBox::Listener,
                    public KvImageSlider::Listener,
                    private juce::Timer,
                    public KvClickWidget::Listener
{
public:
    /** The three tempo-sync pairs: time knob rows and their clock and note buttons. */
    enum SyncPair
    {
        dryPair,
        wetPair,
        envPair,
        numPairs
    };

    explicit Hk7EditComp (Hk7Editor& editor);
    ~Hk7EditComp() override;

    void parameterChanged (int index);
    void editorSettingChanged (juce::String key) override;
    void updateLayout();
    /** Stores the view choice (true: damping displays) and lays out the detailed view again. */
    void setDampingView (bool damping);

    // Widget listeners.
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void imageSliderValueChanged (KvImageSlider* slider) override;
    void imageSliderDragStarted (KvImageSlider* slider) override;
    void imageSliderDragEnded (KvImageSlider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void widgetClicked (juce::Component* widget) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // Menus: built and applied apart from showing them, so each choice can be checked.
    using MenuShower = std::function<void (const juce::PopupMenu& menu, juce::Component& target,
                                           std::function<void (int choice)> done)>;
    /** Shows a menu at its button and reports the choice (0: dismissed); asynchronous. The
        callers' `done` checks that the panel still exists. */
    MenuShower showMenu = [] (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> done) {
        juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                                              std::move (done));
    };
    juce::PopupMenu buildNoteMenu (SyncPair pair);
    void applyNoteChoice (SyncPair pair, int choice);
    juce::PopupMenu buildViewMenu();
    void applyViewChoice (int choice);

    /** One meter read and bar refresh (the timer's tick). */
    void readMeters();
    void resetPeaks();

    // Parts, for the window, the tests and the benchmark.
    static int syncParamOf (SyncPair pair);
    int getNoteMemory (SyncPair pair) const { return noteMemory[pair]; }
    KvImageKnob& getKnob (int row) { return *knobs[row]; }
    KvTextEditor& getValueBox (int row) { return *valueBoxes[row]; }
    KvCapsLabel& getKnobLabel (int row) { return *knobLabels[row]; }
    KvImageButton& getButton (int row) { return *buttons[row]; }
    KvImageComboBox& getCombo (int row) { return *combos[row]; }
    KvCapsLabel& getSectionLabel (int row) { return *sectionLabels[row]; }
    KvImageSlider& getEnvThreshSlider() { return envThreshSlider; }
    KvImageSlider& getDuckThreshSlider() { return duckThreshSlider; }
    KvImageMeterBar& getMeter (int m) { return *meterBars[m]; }
    AxisView& getOutputAxis() { return *outputAxis; }
    /** Meter axes beside the envelope input, envelope gain, ducker input and ducker gain bars. */
    AxisView& getMeterAxis (int k) { return *meterAxes[k]; }
    KvPeakText& getPeakText (int channel) { return channel == 0 ? peakL : peakR; }
    KvPeakResetCtl& getPeakReset() { return peakReset; }
    MenuBarComp& getMenuBar() { return *menuBar; }
    HkEqEarlyResp& getEarlyDamping() { return *earlyDamping; }
    HkEqLateResp& getLateDamping() { return *lateDamping; }
    Hk7TimeComp& getTimeResponse() { return *timeResponse; }
    EdrComp& getDecayRelief() { return *decayRelief; }
    RvbCtlComp& getCharacter() { return *character; }
    juce::Component& getPanel (int panel);
    int getMeterPeriod() const { return getTimerInterval(); }

private:
    void timerCallback() override { readMeters(); }
    void rebindKnob (int row, int param);
    void bindBoxToKnob (int row);
    void setSyncButtons (SyncPair pair, float plain);
    void setGainRange (bool ducker, int range);
    void placeOutputMeters (bool detailed);
    void writePlain (int index, float plain);
    void writeNormalized (int index, float normalized);
    bool isTimeResponseParam (int index) const;
    int knobRowOf (const juce::Component* c) const;
    int valueBoxRowOf (const juce::Component* c) const;
    int buttonRowOf (const juce::Component* c) const;
    void showNoteMenu (SyncPair pair);
    void showViewMenu();

    Hk7Editor& hkEditor;
    Hk7Processor& hk;
    juce::OwnedArray<KvCapsLabel> knobLabels;
    juce::OwnedArray<KvImageComboBox> combos;
    juce::OwnedArray<KvCapsLabel> sectionLabels;
    KvImageSlider envThreshSlider, duckThreshSlider;
    std::unique_ptr<MenuBarComp> menuBar;

    KvValidMeterVal outValL { -144.0f }, outValR { -144.0f };
    KvPeakIndMeterVal outPeakL { -144.0f, 24.0f }, outPeakR { -144.0f, 24.0f };
    KvValidMeterVal envInVal { -144.0f }, envGainVal { -144.0f }, duckInVal { -144.0f };
    KvValidMeterVal duckGainVal { 0.0f, true };
    std::unique_ptr<KvImageMeterBar> meterBars[Hk7Layout::numMeters];
    juce::Image meterImages[Hk7Layout::numMeters];
    KvPeakText peakL { -144.0f, false, false, false }, peakR { -144.0f, false, false, false };
    KvPeakResetCtl peakReset;
    std::unique_ptr<AxisView> outputAxis;
    std::unique_ptr<AxisView> meterAxes[4];

    std::unique_ptr<HkEqEarlyResp> earlyDamping;
    std::unique_ptr<HkEqLateResp> lateDamping;
    std::unique_ptr<Hk7TimeComp> timeResponse;
    std::unique_ptr<EdrComp> decayRelief;
    std::unique_ptr<RvbCtlComp> character;

    int noteMemory[numPairs] { 3, 3, 3 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Hk7EditComp)
};
