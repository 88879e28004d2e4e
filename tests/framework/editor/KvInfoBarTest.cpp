/*
 * Checks when the info bar's messages end and what colour they have, how often the bar polls, the
 * text a combo box hands to its label, and an editor without a bar. Message times run on a fake
 * clock that the test moves by hand, so ends are checked to the millisecond without waiting. The
 * bar notices an expired message in tick, so each step moves the clock first and ticks afterwards.
 */
#include "EditorTestSupport.h"
#include "KvComboBox.h"
#include "KvInfoBar.h"
#include "KvProcessor.h"
#include "TestSupport.h"

namespace
{
juce::int64 fakeNow = 0;
juce::int64 fakeClock()
{
    return fakeNow;
}

// Puts the bar on the fake clock and takes it off again at the end of the scope, so later tests
// are not left with a stopped clock. Declared before the editor, it is destroyed after it.
struct ScopedFakeClock
{
    ScopedFakeClock()
    {
        fakeNow = 1000000;
        KvInfoBar::setClock (fakeClock);
    }
    ~ScopedFakeClock() { KvInfoBar::setClock (nullptr); }
};
} // namespace

TEST (KvInfoBar, PollPeriodFromThePreferenceReadOnce)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    struct Case
    {
        // The period is limited to 20 to 500 ms. A pref of -1 is never written: it marks the case
        // where the preference is removed, which gives 50.
        int pref, period;
    } cases[] = { { 10, 20 }, { 1000, 500 }, { 100, 100 }, { -1, 50 } };
    for (const auto& c : cases)
    {
        if (c.pref < 0)
            processor->getPrefs()->removeValue ("MeterUpdateMsec");
        else
            processor->setMeterUpdateMsec (c.pref);
        KvInfoBar bar (editor.editor, juce::Colours::white);
        EXPECT_EQ (bar.getPollPeriod(), c.period) << c.pref;
        // No case expects 250, so a bar that read the preference again would be caught.
        processor->setMeterUpdateMsec (250);
        EXPECT_EQ (bar.getPollPeriod(), c.period); // taken at construction only
    }
}

TEST (KvInfoBar, TimedMessagesAndErrorsInRed)
{
    ScopedFakeClock clock;
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    KvInfoBar& bar = *editor->getInfoBar();
    const juce::Colour normal (0xFFD3D3D3), red (0xFFFF0000);

    editor->showErrorMessage ("disk full");
    EXPECT_EQ (bar.getText(), "disk full");
    EXPECT_EQ (bar.findColour (juce::Label::textColourId), red);
    fakeNow += 4999;
    bar.tick();
    EXPECT_EQ (bar.getText(), "disk full"); // still within 5000 ms
    // A preset name (2000 ms) replaces the error text but keeps the red until it ends.
    bar.showMessage ("Quiet", 2000);
    EXPECT_EQ (bar.getText(), "Quiet");
    EXPECT_EQ (bar.findColour (juce::Label::textColourId), red);
    // The new message began at 4999 ms and lasts 2000, so it ends at 6999. This step reaches 6998,
    // well past the error's own end at 5000, which therefore no longer counts.
    fakeNow += 1999;
    bar.tick();
    EXPECT_TRUE (bar.isShowingMessage());
    // Exactly 2000 ms have now passed: a message ends when its time is reached, not one tick
    // later.
    fakeNow += 1;
    bar.tick();
    EXPECT_FALSE (bar.isShowingMessage());
    EXPECT_EQ (bar.findColour (juce::Label::textColourId), normal);

    bar.showColouredMessage ("saved", juce::Colours::green);
    EXPECT_EQ (bar.findColour (juce::Label::textColourId), juce::Colours::green);
    fakeNow += 5000;
    bar.tick();
    EXPECT_FALSE (bar.isShowingMessage());
}

TEST (KvInfoBar, ComboBoxLabelCarriesTheInformationText)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& box = editor->getPanel().modeBox;
    box.setInfoText ("Mode: Stereo");
    // Without the count, the loop would also pass if the box had no such label.
    int labels = 0;
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<KvLabel*> (child))
        {
            ++labels;
            EXPECT_EQ (label->getInfoText(), "Mode: Stereo");
        }
    EXPECT_EQ (labels, 1);
}

TEST (KvEditor, ErrorMessageWithoutABarDoesNothing)
{
    auto processor = edtest::makeProcessor();
    struct Bare : KvEditor
    {
        using KvEditor::KvEditor;
    } bare (*processor);
    bare.showErrorMessage ("nobody listens"); // no bar: nothing happens, nothing fails
    EXPECT_EQ (bare.getInfoBar(), nullptr);
    // This editor was made directly, not through OpenEditor, so the test itself tells the
    // processor that it is going away.
    processor->editorBeingDeleted (&bare);
}
