/*
 * Builds the preference rows, shows them in a modal window and takes the values back on OK. Each
 * row shares its juce::Value with the model, so an edit is already in the model when finish runs.
 * The buttons and the close box only end the modal state, with 1 or 0, and finish acts on that
 * number.
 */
#include "KvPrefsDialog.h"

#include "KvEditor.h"
#include "KvProcessor.h"

KvPrefsModel::KvPrefsModel (KvEditor& e, bool showLogging) : editor (e)
{
    KvProcessor& p = *editor.getProcessor();
    knobDragMode = p.getKnobDragMode();
    rows.add (new juce::ChoicePropertyComponent (knobDragMode, "Knob drag mode:", makeKnobDragModeNames(),
                                                 makeKnobDragModeValues()));
    meterUpdateMsec = p.getMeterUpdateMsec();
    rows.add (new juce::ChoicePropertyComponent (meterUpdateMsec, "Meter update time:", makeMeterUpdateMsecNames(),
                                                 makeMeterUpdateMsecValues()));
    dynamicLatencyUpdate = p.getDynamicLatencyUpdate();
    // A processor with fixed latency gets no such row, and finish checks the same flag before
    // writing the value.
    latencyRowShown = ! p.hasFixedLatency();
    if (latencyRowShown)
        rows.add (new juce::BooleanPropertyComponent (dynamicLatencyUpdate, "Update host latency while streaming:", {}));
    editor.addPreferenceRows (productValues, rows, showLogging);
    // Read even when the row is hidden, because finish writes it back in either case.
    logLevel = p.getLogLevelPref();
    loggingRowShown = showLogging;
    if (showLogging)
        rows.add (new juce::ChoicePropertyComponent (logLevel, "Logging:", makeLogLevelNames(), makeLogLevelValues()));
}

// The array does not own its pointers. Whoever hands the rows to a panel must empty it, or they
// would be deleted twice.
KvPrefsModel::~KvPrefsModel()
{
    // Rows never handed to a panel are ours.
    for (auto* row : rows)
        delete row;
}

juce::StringArray KvPrefsModel::getRowNames() const
{
    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    return names;
}

void KvPrefsModel::finish (int result)
{
    if (result != 1)
        return;
    KvProcessor& p = *editor.getProcessor();
    p.setKnobDragMode ((int) knobDragMode.getValue());
    p.setMeterUpdateMsec ((int) meterUpdateMsec.getValue());
    if (latencyRowShown)
        p.setDynamicLatencyUpdate ((bool) dynamicLatencyUpdate.getValue());
    p.setLogLevelPref ((int) logLevel.getValue());
    editor.applyPreferenceRows (productValues);
    editor.applyPreferences();
    // The settings apply to this session only: say so where the user just pressed OK.
    if (p.getPrefsProblem().isNotEmpty())
        editor.showErrorMessage (p.getPrefsProblem());
}

//==============================================================================
KvPrefsComponent::KvPrefsComponent (juce::PropertyPanel* p) : panel (p)
{
    // The window height follows the rows: for a content height of 200 the buttons span 212 to 236
    // and the component ends at 248.
    const int h = panel->getTotalContentHeight();
    addAndMakeVisible (panel);
    panel->setBounds (0, 1, 500, h);
    okButton.setButtonText (TRANS ("OK"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    okButton.setBounds (396, h + 12, 80, 24);
    cancelButton.setBounds (24, h + 12, 80, 24);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    okButton.addListener (this);
    cancelButton.addListener (this);
    setSize (500, h + 48);
}

void KvPrefsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF323E44));
}

void KvPrefsComponent::buttonClicked (juce::Button* b)
{
    if (auto* top = getTopLevelComponent())
        top->exitModalState (b == &okButton ? 1 : 0);
}

KvPrefsDialog::KvPrefsDialog (std::unique_ptr<juce::PropertyPanel> p)
    : juce::DialogWindow ("Preferences", juce::Colour (0xFFF0FFFF), true, true, 1.0f),
      panel (std::move (p))
{
    // The window owns the component and takes its size, which the centring below relies on. The
    // panel stays with the dialog; the component has only a pointer to it.
    setContentOwned (new KvPrefsComponent (panel.get()), true);
    centreWithSize (getWidth(), getHeight());
    setUsingNativeTitleBar (true);
    setVisible (true);
    setAlwaysOnTop (true);
}

// Counts as Cancel.
void KvPrefsDialog::closeButtonPressed()
{
    exitModalState (0);
}
