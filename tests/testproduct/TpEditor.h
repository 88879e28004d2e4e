#pragma once
// The test product's editor, built only from the editor framework so that the framework runs
// through a real host before any product editor exists: knobs with value boxes from a layout
// table, a bypass button, a combo box, a label popup, the information bar and the background.

#include "KvComboBox.h"
#include "KvEditor.h"
#include "KvInfoBar.h"
#include "KvLabelPopupCtl.h"
#include "KvLayoutHelpers.h"

class TpProcessor;

/** The test product's image table, in strip order. */
enum TpStrip
{
    tpKnobStrip,
    tpBypassStrip,
    tpDropDownStrip,
    tpPowerStrip,
    tpLogoSizeStrip,
    tpUndoStrip,
    tpRedoStrip,
    tpArrowLeftStrip,
    tpArrowRightStrip,
    tpABStrip,
    tpCopyStrip,
    tpToolsStrip,
    tpMakerLogoStrip,
    tpBandHandleStrip,
    tpMeterBarStrip,
    tpMeterBackStrip,
    tpNumStrips
};

extern const KvImageTableRow tpImageTable[tpNumStrips];
extern const KvKnobRow tpKnobTable[3];
extern const KvValueBoxPlacement tpValueBoxPlacement;
extern const KvButtonRow tpButtonTable[1];

class TpMainPanel : public KvLayoutPanel, public juce::ComboBox::Listener
{
public:
    TpMainPanel (KvEditor* editor, KvProcessor* processor);
    ~TpMainPanel() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Brings every widget bound to the parameter up to its value. */
    void parameterChanged (int index);

    KvImageComboBox modeBox;
    KvDropDownLabelPopupCtl lookAheadCtl;
};

class TpEditor : public KvEditor, public KvEditor::Listener, private juce::Timer
{
public:
    static constexpr int width = 720;
    static constexpr int height = 470;

    explicit TpEditor (TpProcessor& processor);
    ~TpEditor() override;

    KvInfoBar* getInfoBar() override { return &infoBar; }
    const juce::Font& getWidgetFont() override { return font; }
    juce::LookAndFeel& getWidgetLookAndFeel() override { return lookAndFeel; }
    void editorSettingChanged (juce::String key) override;
    void resized() override;

    /** One parameter poll (the timer's tick). */
    void pollParameters();

    TpMainPanel& getPanel() { return panel; }
    KvBackgroundImageComponent& getBackground() { return background; }

private:
    void timerCallback() override { pollParameters(); }

    KvLookAndFeelv7 lookAndFeel;
    juce::Font font;
    KvBackgroundImageComponent background;
    TpMainPanel panel;
    KvInfoBar infoBar;
    juce::Array<float> cachedValues;
};
