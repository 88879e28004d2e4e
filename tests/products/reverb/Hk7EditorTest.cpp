// Halvesk 7's window in process: the artwork against the strip table, the window's size and
// settings, its named colours and fonts, the preference rows, the parameter poll and the
// reaction to a restored state; its preset menu offers no "Edit info...".

#include "Hk7EditorTestSupport.h"
#include "KvImageStrip.h"
#include "KvProductIdentity.h"

using namespace hk7test;

namespace
{
// Sizes are in screen pixels and the image files hold twice as many in each direction, so the
// checks on files multiply by 2.
struct StripRow
{
    const char* file;
    int columns, rows;
    int width, height; // one frame on screen
};

// The window's image table, row by row, with the on-screen frame size the artwork draws.
const StripRow stripTable[] = {
    { "a_b_button.png", 1, 8, 33, 26 },
    { "arrow_left.png", 1, 4, 18, 26 },
    { "arrow_right.png", 1, 4, 18, 26 },
    { "clock_button.png", 1, 8, 26, 26 },
    { "whole_note_button.png", 1, 8, 26, 26 },
    { "half_note_button.png", 1, 8, 26, 26 },
    { "quarter_note_button.png", 1, 8, 26, 26 },
    { "eighth_note_button.png", 1, 8, 26, 26 },
    { "sixteenth_note_button.png", 1, 8, 26, 26 },
    { "blue_dot.png", 1, 3, 14, 14 },
    { "light_blue_dot.png", 1, 3, 14, 14 },
    { "light_green_dot.png", 1, 3, 14, 14 },
    { "red_dot.png", 1, 3, 14, 14 },
    { "copy_bank_button.png", 1, 8, 26, 26 },
    { "drop_down_button.png", 1, 4, 20, 26 },
    { "knob_2col.png", 2, 128, 36, 36 },
    { "knob_bi_2col.png", 2, 128, 36, 36 },
    { "lock_button.png", 1, 8, 26, 26 },
    { "logo.png", 1, 1, 150, 44 },
    { "power_button.png", 1, 8, 26, 26 },
    { "redo_button.png", 1, 4, 26, 26 },
    { "setting_button.png", 1, 8, 26, 26 },
    { "slider_control_right.png", 1, 1, 12, 10 },
    { "switch.png", 1, 8, 14, 14 },
    { "Halvesk7_logo.png", 1, 4, 129, 30 },
    { "undo_button.png", 1, 4, 26, 26 },
    { "view_button.png", 1, 8, 54, 26 },
    { "zoom_minus_button.png", 1, 4, 16, 16 },
    { "zoom_plus_button.png", 1, 4, 16, 16 },
};

// Whole images: backgrounds and the meters' bar images, screen size.
const StripRow wholeImages[] = {
    { "background.png", 1, 1, 1000, 621 },     { "background_eq.png", 1, 1, 1000, 621 },
    { "background_info.png", 1, 1, 1000, 65 }, { "out_meter.png", 1, 1, 14, 245 },
    { "green_meter.png", 1, 1, 14, 129 },      { "blue_meter.png", 1, 1, 14, 129 },
    { "small_blue_meter.png", 1, 1, 8, 24 },   { "orange_meter.png", 1, 1, 14, 129 },
    { "small_orange_meter.png", 1, 1, 8, 24 },
};

// Reads the file directly, with no window open. JUCE returns an invalid image for a missing or
// unreadable file, which is why the callers test isValid() before they look at the size.
juce::Image readImage (const char* name)
{
    return juce::ImageFileFormat::loadFrom (getGuiFile (product, name));
}
} // namespace

TEST (Hk7EditorArtwork, EveryStripIsDrawnWithItsGridAndTheWindowTableNamesIt)
{
    // The loop below uses one index for both tables, so a difference in length has to stop the
    // test first.
    ASSERT_EQ ((int) std::size (stripTable), hkNumStrips);
    for (int i = 0; i < hkNumStrips; ++i)
    {
        const StripRow& row = stripTable[i];
        const juce::Image image = readImage (row.file);
        ASSERT_TRUE (image.isValid()) << row.file;
        EXPECT_EQ (image.getWidth(), row.columns * row.width * 2) << row.file;
        // For knob_2col.png, two columns of 36 make a file 144 pixels wide, and 128 rows of 36
        // make it 9216 high.
        EXPECT_EQ (image.getHeight(), row.rows * row.height * 2) << row.file;
        // The position counts as well as the name: the window looks strips up by index, as with
        // hkStripEighthNote, so two swapped rows would put the wrong picture on a control.
        EXPECT_STREQ (hk7ImageTable[i].fileName, row.file) << i;
        EXPECT_EQ (hk7ImageTable[i].columns, row.columns) << row.file;
        EXPECT_EQ (hk7ImageTable[i].rows, row.rows) << row.file;
        EXPECT_EQ (hk7ImageTable[i].scale, 2) << row.file;
    }
    // These images have a single frame and are compared by size alone, without looking them up in
    // the window's strip table.
    for (const StripRow& row : wholeImages)
    {
        const juce::Image image = readImage (row.file);
        ASSERT_TRUE (image.isValid()) << row.file;
        EXPECT_EQ (image.getWidth(), row.width * 2) << row.file;
        EXPECT_EQ (image.getHeight(), row.height * 2) << row.file;
    }
}

TEST (Hk7EditorArtwork, TheOpenWindowLoadsEveryStripAtItsOnScreenSize)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto p = makeProcessor();
    OpenEditor e (*p);
    ASSERT_NE (e.editor, nullptr);
    ASSERT_EQ (e->getNumImageStrips(), hkNumStrips);
    for (int i = 0; i < hkNumStrips; ++i)
    {
        const KvImageStrip* strip = e->getImageStrip (i);
        ASSERT_TRUE (strip->isValid()) << stripTable[i].file;
        // The strip reports the size of one frame on screen, after dividing by the grid and by the
        // scale of 2: a knob frame 72 pixels wide in the file must come out as 36.
        EXPECT_EQ (strip->getWidth(), stripTable[i].width) << stripTable[i].file;
        EXPECT_EQ (strip->getHeight(), stripTable[i].height) << stripTable[i].file;
    }
}

//==============================================================================
namespace
{
// Sets JUCE's global modifier state for one scope. The destructor restores it even when a failed
// assertion leaves the test early, so a key held here does not leak into other tests.
struct ScopedModifiers
{
    explicit ScopedModifiers (juce::ModifierKeys m) : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = m;
    }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};
} // namespace

// A processor that is merely initialised must report no editor and return null when asked for one,
// while the one from makeProcessor() does both the other way round. The two answers have to agree,
// since a host may ask either question first.
TEST (Hk7Editor, HasAWindowExactlyWhenItHasAWindowMaker)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Hk7Processor bare;
    bare.init();
    EXPECT_FALSE (bare.hasEditor());
    EXPECT_EQ (bare.createEditor(), nullptr);
    auto p = makeProcessor();
    EXPECT_TRUE (p->hasEditor());
    OpenEditor e (*p);
    EXPECT_NE (e.editor, nullptr);
}

TEST (Hk7Editor, SizeFollowsTheInformationBarAndTheScaleDefaultsTo100)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto p = makeProcessor();
    // A stored scale of 0 stands for no usable choice; opening the window must turn it into 100,
    // as checked below.
    p->setIntPref ("InterfaceScale", 0);
    {
        OpenEditor e (*p);
        EXPECT_EQ (e->getWidth(), 1000);
        EXPECT_EQ (e->getHeight(), 671);
        EXPECT_TRUE (e->getInfoBar()->isVisible());
        // The bar begins 15 pixels above the lower edge of the main component (606 against 621)
        // and ends at 654, inside the window's 671.
        EXPECT_EQ (e->getInfoBar()->getBounds(), juce::Rectangle<int> (23, 606, 954, 48));
        EXPECT_EQ (p->getInterfaceScale(), 100);
        EXPECT_EQ (e.comp().getBounds(), juce::Rectangle<int> (0, 0, 1000, 621));
        // Choice 3 toggles the bar and stores the result with the processor, which is why the
        // second window below opens without it.
        e.comp().applyViewChoice (3);
        EXPECT_EQ (e->getHeight(), 621);
        EXPECT_FALSE (e->getInfoBackground().isVisible());
    }
    // The next window starts from the stored choice.
    OpenEditor e (*p);
    EXPECT_EQ (e->getHeight(), 621);
    EXPECT_FALSE (e->getInfoBar()->isVisible());
}

TEST (Hk7Editor, TimersFollowTheMeterPeriodWithinItsLimits)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto p = makeProcessor();
    OpenEditor e (*p);
    EXPECT_EQ (e->getPollPeriod(), 50);
    EXPECT_EQ (e.comp().getMeterPeriod(), 50);
    // The stored period is limited to 20 to 500 ms: 5 is raised to 20, 120 passes unchanged and
    // 9000 is cut to 500. The window's poll and the component's meters have separate periods, and
    // both must follow the setting.
    for (auto [stored, expected] : { std::pair { 5, 20 }, std::pair { 120, 120 }, std::pair { 9000, 500 } })
    {
        p->setIntPref ("MeterUpdateMsec", stored);
        e->sendSettingChanged ("MeterUpdateMsec");
        EXPECT_EQ (e->getPollPeriod(), expected) << stored;
        EXPECT_EQ (e.comp().getMeterPeriod(), expected) << stored;
    }
}

TEST (Hk7Editor, PreferenceRowsStoreBothMeterRangesAndTheMetersFollow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto p = makeProcessor();
    p->setDetailedView (true);
    OpenEditor e (*p);
    juce::OwnedArray<juce::Value> values;
    juce::Array<juce::PropertyComponent*> rows;
    e->addPreferenceRows (values, rows, true);
    // The sizes are asserted because the lines below index both arrays. Rows and values correspond
    // by position, envelope first and ducker second.
    ASSERT_EQ (rows.size(), 2);
    ASSERT_EQ (values.size(), 2);
    EXPECT_EQ (rows[0]->getName(), "Envelope meter range");
    EXPECT_EQ (rows[1]->getName(), "Ducker gain meter range");
    EXPECT_EQ ((int) values[0]->getValue(), 72);
    EXPECT_EQ ((int) values[1]->getValue(), 24);
    values[0]->setValue (24);
    values[1]->setValue (48);
    // The edited values go back in the order in which they were added. The processor's ranges and
    // the meters are checked after both apply calls, which run in this order.
    e->applyPreferenceRows (values);
    e->applyPreferences();
    EXPECT_EQ (p->getEnvGainRange(), 24);
    EXPECT_EQ (p->getDuckGainRange(), 48);
    EXPECT_FLOAT_EQ (e.comp().getMeter (Hk7Layout::envGain).getMinValue(), -24.0f);
    EXPECT_FLOAT_EQ (e.comp().getMeter (Hk7Layout::duckGainSmall).getMinValue(), -48.0f);
    // The rows arrive as plain pointers in a juce::Array, which does not delete them, and no
    // property panel takes them over here, so the test has to. The values sit in an OwnedArray and
    // free themselves.
    for (auto* row : rows)
        delete row;
}

TEST (Hk7Editor, PeakReadOutsResetForTheirGroupOrAModifier)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto p = makeProcessor();
    OpenEditor e (*p);
    // Puts a fresh peak of about -6 dB into the read-outs by playing the dry input at 0.5, and
    // reports whether it is held. A reset can then be told from a read-out that was empty anyway.
    auto hold = [&]
    {
        setNormalized (*p, HkParams::wetMix, 0.0f);
        processBlocks (*p, 20, 0.5f);
        e.comp().readMeters();
        return e.comp().getPeakText (0).getHeldValue() > -10.0f;
    };
    ASSERT_TRUE (hold());
    // The output read-outs belong to group 2, so a reset for group 1 must leave them; with a
    // modifier held, the same call for group 1 must clear them.
    e->resetPeakHold (1);
    EXPECT_TRUE (e.comp().getPeakText (0).getHeldValue() > -10.0f);
    e->resetPeakHold (2);
    EXPECT_EQ (e.comp().getPeakText (0).getHeldValue(), -144.0f);
    for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                       juce::ModifierKeys::rightButtonModifier })
    {
        // The peak is set up before the modifier is held, and the modifier is released at the end
        // of each pass, so the next set-up runs without it.
        ASSERT_TRUE (hold());
        ScopedModifiers held (mods);
        e->resetPeakHold (1);
        EXPECT_EQ (e.comp().getPeakText (1).getHeldValue(), -144.0f) << mods;
    }
}

// The state is taken from a processor without a window and loaded into one whose window is already
// open, so the controls start from other values and have to catch up.
TEST (Hk7Editor, ARestoredStateReachesEveryControlAtOnce)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto source = makeProcessor();
    setPlain (*source, HkParams::wetDelaySync, 4.0f);
    setPlain (*source, HkParams::lateDecay, 7.5f);
    setPlain (*source, HkParams::lateAlg, 1.0f);
    setPlain (*source, HkParams::envEnable, 1.0f);
    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto p = makeProcessor();
    OpenEditor e (*p);
    const int relief = e.comp().getDecayRelief().getRepaintRequests();
    p->setStateInformation (state.getData(), (int) state.getSize());
    // Change messages are normally delivered later by the message loop, which the test does not
    // run. Sending this one synchronously makes the window react before the checks.
    p->getChangeBroadcaster().sendSynchronousChangeMessage();
    auto& c = e.comp();
    // A wet sync of 4 has to do more than move a value: it rebinds knob 5 to the scale parameter,
    // lights the note button and gives it the 1/8 image.
    EXPECT_EQ (c.getKnob (5).getParamIndex(), HkParams::wetDelayScale);
    EXPECT_TRUE (c.getButton (Hk7Layout::wetNote).getToggleState());
    EXPECT_EQ (c.getButton (Hk7Layout::wetNote).getStripImage(), e->getImageStrip (hkStripEighthNote));
    EXPECT_NEAR (c.getKnob (3).getValue(), p->getParamNormalized (HkParams::lateDecay), 1e-6);
    EXPECT_EQ (c.getValueBox (3).getText(), "7.5 sec");
    EXPECT_EQ (c.getCombo (1).getText(), "Plate");
    EXPECT_TRUE (c.getButton (Hk7Layout::envSwitch).getToggleState());
    EXPECT_GT (c.getDecayRelief().getRepaintRequests(), relief);
}

TEST (Hk7Editor, ThePresetMenuOffersNoEditInfo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto p = makeProcessor();
    OpenEditor e (*p);
    auto* box = e.comp().getMenuBar().getPresetText();
    box->getList()->putPresetByIndex (0);
    const auto rows = kvtest::menuRows (box->buildMenu());
    // The menu must have more than four rows, or the loop below could pass on an empty menu
    // without having tested anything.
    ASSERT_GT (rows.size(), 4u);
    for (const auto& row : rows)
        EXPECT_NE (row.id, (int) SecPresetText::editInfoId) << row.text;
}
