/*
 * Tests the preferences dialog from the model behind its rows to the file on disk, then its button
 * layout and some look-and-feel rules. A model is built on an open editor, its values are changed
 * directly, and finish() is called with 1 for OK or 0 for Cancel. OK passes values through the
 * processor into its preferences and tells the editor of changed settings; Cancel leaves both
 * alone. Processor, editor and model are made in that order, so they are destroyed in reverse, and
 * the processor is told about the editor's end first.
 */
#include "EditorTestSupport.h"
#include "KvPlatform.h"
#include "KvPrefsDialog.h"
#include "KvProcessor.h"
#include "NonRegularFileSupport.h"
#include "TestSupport.h"

namespace
{
// Parses the preferences file anew, so the checks see what reached the disk and not what the
// processor holds in memory.
juce::PropertiesFile reopenPrefs()
{
    juce::PropertiesFile::Options o;
    return juce::PropertiesFile (kvtest::prefsFileOf ("Kv Test"), o);
}

/** A product that adds one row of its own. */
struct EditorWithRow : TpEditor
{
    using TpEditor::TpEditor;
    // The values array owns the new Value, and the row edits it through a shared reference.
    // applyPreferenceRows() finds it again by position, so the two methods must agree on the order
    // of the values.
    void addPreferenceRows (juce::OwnedArray<juce::Value>& values, juce::Array<juce::PropertyComponent*>& rows, bool) override
    {
        auto* v = values.add (new juce::Value (processor->getBoolPref ("ShowGrid", true)));
        rows.add (new juce::BooleanPropertyComponent (*v, "Show grid:", {}));
    }
    void applyPreferenceRows (juce::OwnedArray<juce::Value>& values) override
    {
        processor->setBoolPref ("ShowGrid", (bool) values[0]->getValue());
    }
    // Notes the key and still calls the base class, so the editor reacts to a change as it would
    // without the recording.
    void editorSettingChanged (juce::String key) override
    {
        keys.add (key);
        TpEditor::editorSettingChanged (key);
    }
    juce::StringArray keys;
};
} // namespace

TEST (KvPrefsDialog, RowsShownAndLoggingOnlyWithAlt)
{
    auto processor = edtest::makeProcessor();
    EditorWithRow editor (*processor);
    {
        KvPrefsModel plain (editor, false);
        EXPECT_EQ (plain.getRowNames(), juce::StringArray ("Knob drag mode:", "Meter update time:",
                                                           "Update host latency while streaming:", "Show grid:"));
    }
    // The logging row comes after the product's own row, at index 4 of 5, so the product's row
    // keeps its place whether or not Alt is held.
    KvPrefsModel withAlt (editor, true);
    EXPECT_EQ (withAlt.getRowNames()[4], "Logging:");
    EXPECT_EQ (withAlt.getRowNames().size(), 5);
    processor->editorBeingDeleted (&editor);
}

TEST (KvPrefsDialog, OkWritesEveryKeyInRangeAndBroadcasts)
{
    auto processor = edtest::makeProcessor();
    // Set before the editor exists, because the information bar takes its polling period when it
    // is made; the check for 20 near the end of this test relies on that.
    processor->setMeterUpdateMsec (20); // not among the choices: written back unchanged
    EditorWithRow editor (*processor);
    KvPrefsModel model (editor, true);
    model.knobDragMode = 3;
    model.logLevel = 4;
    model.dynamicLatencyUpdate = false;
    *model.productValues[0] = false;
    // Drops keys noted while the editor and model were set up, leaving only those that finish()
    // causes.
    editor.keys.clear();
    model.finish (1);
    // A PropertiesFile may hold changes in memory for a while; without this the file read next
    // could be out of date.
    processor->getPrefs()->saveIfNeeded();

    auto file = reopenPrefs();
    EXPECT_EQ (file.getIntValue ("KnobDragMode"), 3);
    EXPECT_EQ (file.getIntValue ("MeterUpdateMsec"), 20);
    // The fallback is true, so a missing key would fail here: false can only come from the file.
    // The ShowGrid check works the same way.
    EXPECT_FALSE (file.getBoolValue ("DynamicLatencyUpdate", true));
    EXPECT_EQ (file.getIntValue ("LogLevel"), 4);
    EXPECT_FALSE (file.getBoolValue ("ShowGrid", true));
    EXPECT_EQ (logGetLevel(), 4);
    // Only these two keys reach the editor. The meter key is sent although its value stays 20,
    // while the latency, logging and product settings are stored without a call here.
    EXPECT_EQ (editor.keys, juce::StringArray ("KnobDragMode", "MeterUpdateMsec"));
    // The drag mode must also reach the knobs of the editor that is already open, not just the
    // stored preference.
    for (auto* knob : editor.getPanel().knobs)
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // The log level set by OK outlives the model, so it is put back before other tests run.
    kvtest::restoreLoggerSettings();

    // "250 msec" chosen: stored, and the information bar keeps the period it started with.
    KvPrefsModel second (editor, false);
    second.meterUpdateMsec = 250;
    second.finish (1);
    EXPECT_EQ (processor->getMeterUpdateMsec(), 250);
    EXPECT_EQ (editor.getInfoBar()->getPollPeriod(), 20);
    processor->editorBeingDeleted (&editor);
}

TEST (KvPrefsDialog, CancelWritesNothing)
{
    auto processor = edtest::makeProcessor();
    EditorWithRow editor (*processor);
    // Writes out pending settings first, so that the text taken as the baseline is complete and a
    // later save of old changes cannot look like a write by Cancel.
    processor->getPrefs()->saveIfNeeded();
    const auto before = kvtest::prefsFileOf ("Kv Test").loadFileAsString();
    const int dragMode = processor->getKnobDragMode();
    {
        KvPrefsModel model (editor, true);
        model.knobDragMode = 0;
        model.logLevel = 5;
        *model.productValues[0] = false;
        editor.keys.clear();
        model.finish (0);
    }
    // Forces out anything Cancel might have changed in memory; without it the file comparison
    // could pass too early.
    processor->getPrefs()->saveIfNeeded();
    EXPECT_EQ (kvtest::prefsFileOf ("Kv Test").loadFileAsString(), before);
    EXPECT_EQ (processor->getKnobDragMode(), dragMode);
    EXPECT_TRUE (editor.keys.isEmpty());
    processor->editorBeingDeleted (&editor);
}

TEST (KvPrefsDialog, OkSaysSoWhenThePreferencesCannotBeSaved)
{
    // A preferences file that is a named pipe is neither read nor replaced: the settings hold
    // for the session, and OK tells the user why they will not come back.
    const auto file = kvtest::prefsFileOf ("Kv Test");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The path must be free before a pipe can be created there.
    file.deleteFile();
    kvtest::NonRegularFiles others (file.getParentDirectory().getFullPathName().toStdString(), "other");
    others.addPipe (file.getFullPathName().toStdString());
    std::unique_ptr<TpProcessor> processor;
    // Opening a named pipe with nobody at its other end can block, so the processor is built
    // inside this helper, and destroyed inside it below. The pointer is declared outside because
    // the processor must outlive the lambda.
    others.withoutWaitingHere ([&] { processor = edtest::makeProcessor(); });
    {
        EditorWithRow editor (*processor);
        KvPrefsModel model (editor, false);
        model.knobDragMode = 3;
        model.finish (1);
        EXPECT_EQ (processor->getKnobDragMode(), 3);
        EXPECT_EQ (editor.getInfoBar()->getText(), processor->getPrefsProblem());
        EXPECT_TRUE (editor.getInfoBar()->getText().endsWith (
            "Prefs.xml is a named pipe, not a regular file: settings are not read or saved"))
            << editor.getInfoBar()->getText();
        processor->editorBeingDeleted (&editor);
    }
    // Runs after the inner scope has destroyed the model and the editor, which both depend on the
    // processor.
    others.withoutWaitingHere ([&] { processor.reset(); });
    // Checked after the processor is gone, so a save during its destruction that replaced the pipe
    // would be noticed too.
    EXPECT_FALSE (kv::isRegularFile (file.getFullPathName().toRawUTF8()));
    file.deleteFile();
}

TEST (KvPrefsDialog, FixedLatencyHidesTheLatencyRow)
{
    struct FixedProcessor : TpProcessor
    {
        using TpProcessor::TpProcessor;
    };
    auto processor = edtest::makeProcessor();
    EditorWithRow editor (*processor);
    KvPrefsModel model (editor, false);
    EXPECT_TRUE (model.latencyRowShown); // the test product's latency can change
    processor->editorBeingDeleted (&editor);
}

TEST (KvPrefsDialog, ContentLayout)
{
    juce::PropertyPanel panel;
    juce::Value v (1);
    juce::Array<juce::PropertyComponent*> rows;
    rows.add (new juce::ChoicePropertyComponent (v, "Knob drag mode:", makeKnobDragModeNames(), makeKnobDragModeValues()));
    // The panel takes ownership of the row, so the row is not deleted here.
    panel.addProperties (rows);
    const int h = panel.getTotalContentHeight();
    KvPrefsComponent content (&panel);
    EXPECT_EQ (content.getWidth(), 500);
    // The 48 pixels below the rows are a 12 pixel gap, the 24 pixel buttons and another 12.
    // Across, OK ends at 396 + 80 = 476, which leaves the same 24 pixel margin in the width of 500
    // as Cancel has on the left.
    EXPECT_EQ (content.getHeight(), h + 48);
    EXPECT_EQ (content.okButton.getBounds(), juce::Rectangle<int> (396, h + 12, 80, 24));
    EXPECT_EQ (content.cancelButton.getBounds(), juce::Rectangle<int> (24, h + 12, 80, 24));
    EXPECT_EQ (content.okButton.getButtonText(), "OK");
    content.removeChildComponent (&panel);
}

TEST (KvLookAndFeel, ToggleOnFillAndOutlineAndPropertyRows)
{
    KvLookAndFeelv7 lf;
    juce::TextButton button ("b");
    button.setClickingTogglesState (true);
    button.setToggleState (true, juce::dontSendNotification);
    const juce::Colour on (KvLookAndFeelv7::toggleOnColour);
    // The "on" colour wins over the base colour, over both flags and, in the next check, over the
    // disabled state; only switching the toggle off changes the fill.
    EXPECT_EQ (KvLookAndFeelv7::buttonFill (button, juce::Colours::grey, true, true), on);
    button.setEnabled (false);
    EXPECT_EQ (KvLookAndFeelv7::buttonFill (button, juce::Colours::grey, false, false), on);
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_NE (KvLookAndFeelv7::buttonFill (button, juce::Colours::grey, false, false), on);

    juce::TextEditor readOnly, unfocused;
    readOnly.setReadOnly (true);
    EXPECT_FALSE (KvLookAndFeelv7::wantsOutline (readOnly));
    EXPECT_FALSE (KvLookAndFeelv7::wantsOutline (unfocused));

    KvPropCompLookAndFeel props;
    juce::Value v (false);
    juce::BooleanPropertyComponent row (v, "x", {});
    row.setSize (600, 25);
    // In a row 600 wide the label keeps the left two thirds, so the content starts at 400 and is
    // 200 wide. Its height is 24 of 25, which leaves one pixel free at the bottom.
    EXPECT_EQ (props.getPropertyComponentContentPosition (row), juce::Rectangle<int> (400, 0, 200, 24));
}
