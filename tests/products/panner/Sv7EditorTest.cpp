// Selvane 7's window in process: its artwork and image table, the parameter poll and view
// settings, the HRTF chooser with its folders (links and loops in them included), undo, the
// converter and its download page, the view and zoom controls, and the spatialization panel.

#include "KvLaunch.h"
#include "NonRegularFileSupport.h"
#include "SofaConvert.h"
#include "Sv7EditorLayout.h"
#include "Sv7EditorTestSupport.h"
#include "WaitSupport.h"

#include <unistd.h>

#include <algorithm>

using namespace sv7test;

namespace
{
/** The window's strip table as the product's documents give it: file, columns, rows. */
struct StripRow
{
    const char* file;
    int columns, rows;
};
// The order matters: the artwork test compares row i with entry i of the window's own image table.
// These 42 rows are followed there by 24 generated ones for the numbered points.
const StripRow stripTable[] = {
    { "3d_switch.png", 1, 8 },
    { "arrow_left.png", 1, 4 },
    { "arrow_right.png", 1, 4 },
    { "a_b_button.png", 1, 8 },
    { "cart_switch.png", 1, 8 },
    { "copy_bank_button.png", 1, 8 },
    { "dotted_quarter_note.png", 1, 8 },
    { "drop_down_button.png", 1, 4 },
    { "knob_2col.png", 2, 128 },
    { "beats_switch.png", 1, 8 },
    { "lfo_switch.png", 1, 8 },
    { "logo.png", 1, 1 },
    { "minus_button.png", 1, 4 },
    { "plus_button.png", 1, 4 },
    { "polar_switch.png", 1, 8 },
    { "power_button.png", 1, 8 },
    { "quarter_note.png", 1, 8 },
    { "rear_switch.png", 1, 8 },
    { "redo_button.png", 1, 4 },
    { "sequencer_switch.png", 1, 8 },
    { "setting_button.png", 1, 8 },
    { "side_switch.png", 1, 8 },
    { "spatializer_switch.png", 1, 8 },
    { "Selvane_7.png", 1, 4 },
    { "toggle_switch.png", 1, 8 },
    { "top_switch.png", 1, 8 },
    { "triplet_quarter_note.png", 1, 8 },
    { "undo_button.png", 1, 4 },
    { "slider_cap.png", 1, 1 },
    { "slider_scale.png", 1, 1 },
    { "slider_back.png", 1, 1 },
    { "slider_fill.png", 1, 1 },
    { "top_side_rear_3d_switch_back.png", 1, 1 },
    { "head_up.png", 1, 1 },
    { "head_side_right.png", 1, 1 },
    { "head_back.png", 1, 1 },
    { "head_up_headphone.png", 1, 1 },
    { "speaker_front.png", 1, 1 },
    { "cursor.png", 1, 1 },
    { "cursor_m_over.png", 1, 1 },
    { "stereo_speakers_l.png", 1, 1 },
    { "stereo_speakers_r.png", 1, 1 },
};

// Finds the artwork under the data folder that the build passes in, so images are read from disk
// and compared with what the window loaded.
juce::File guiFolder()
{
    return juce::File (KV_TEST_COMMON_DATA_DIR)
        .getChildFile ("Korvane")
        .getChildFile ("Selvane 7")
        .getChildFile ("gui");
}

/** A panner whose HRTF folders are the test's: a factory folder and one or more user folders. */
class FolderProcessor : public Sv7Processor
{
public:
    void getHrtfFolders (std::vector<std::string>& out) override
    {
        // Cleared first because the caller's vector is filled by appending; a reused one would
        // otherwise list the folders twice.
        out.clear();
        for (const auto& f : folders)
            out.push_back (f.getFullPathName().toStdString());
    }
    // Static, because makeProcessor builds the processor without being given any folders. A
    // Folders object has to exist before the processor, and only one at a time, as each one
    // replaces this list.
    static inline std::vector<juce::File> folders;
};

// Makes a temporary tree and points FolderProcessor at it: entry 0 is the factory folder, the rest
// are user folders. Tests declare it first, so the tree is removed only after the window and the
// processor are gone.
struct Folders
{
    explicit Folders (int userFolders = 1)
    {
        root.createDirectory();
        FolderProcessor::folders.clear();
        // Runs one past the number of user folders because index 0 is the factory folder, so the
        // default of 1 makes two folders.
        for (int i = 0; i <= userFolders; ++i)
            FolderProcessor::folders.push_back (root.getChildFile (i == 0 ? "factory" : "user" + juce::String (i)));
        for (auto& f : FolderProcessor::folders)
            f.createDirectory();
    }
    ~Folders() { root.deleteRecursively(); }
    const juce::File& factory() const { return FolderProcessor::folders[0]; }
    const juce::File& user (int i = 1) const { return FolderProcessor::folders[(size_t) i]; }

    // Only picks an unused name; the constructor's body then creates the directory.
    juce::File root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sv7-hrtf", "", false);
};

/** Counts the broadcasts of each key. */
struct SettingLog : KvEditor::Listener
{
    // Registers itself for its whole lifetime, so it must be declared after the window it listens
    // to and be destroyed before it.
    explicit SettingLog (KvEditor& e) : editor (e) { editor.addListener (this); }
    ~SettingLog() override { editor.removeListener (this); }
    // The map creates a missing key with 0, so a test can read the count of a key that was never
    // broadcast.
    void editorSettingChanged (juce::String key) override { ++counts[key.toStdString()]; }
    KvEditor& editor;
    std::map<std::string, int> counts;
};

std::string hrtfPath (Sv7Processor& p)
{
    // The processor may have no path yet; that reads as an empty string here.
    const auto path = p.getHrtfPath();
    return path != nullptr ? *path : std::string();
}

/** Ticks the window's timer (blocks through the processor between) until the condition holds. */
bool pollUntil (Sv7Processor& p, Sv7Editor& e, const std::function<bool()>& done)
{
    return kvtest::eventually (
        [&]
        {
            // The block comes first so that the audio side can take over or hand out a load
            // result, then the tick lets the window collect it, and only then is the condition
            // tested.
            processBlocks (p, 1);
            e.timerCallback();
            return done();
        },
        std::chrono::milliseconds (5));
}
} // namespace

//==============================================================================
TEST (Sv7EditorArtwork, EveryStripOfTheTableIsDrawnWithItsGridAndTheWindowLoadsIt)
{
    struct Expected
    {
        juce::String file;
        int columns, rows;
    };
    std::vector<Expected> rows;
    for (const auto& r : stripTable)
        rows.push_back ({ r.file, r.columns, r.rows });
    // Adds three states for each of the eight points, 24 rows, grouped by point as in the window's
    // table.
    for (int n = 1; n <= 8; ++n)
        for (const char* kind : { "normal", "m_over", "select" })
            rows.push_back ({ juce::String::formatted ("point_%d_%s.png", n, kind), 1, 1 });
    // Must stop the test on a mismatch, since the loop below uses one index for both tables.
    ASSERT_EQ ((int) rows.size(), Sv7Layout::numStrips);
    auto p = makeProcessor();
    OpenEditor e (*p);
    ASSERT_NE (e.editor, nullptr);
    for (int i = 0; i < Sv7Layout::numStrips; ++i)
    {
        const juce::String file = rows[(size_t) i].file;
        const auto& row = Sv7Layout::imageTable[i];
        EXPECT_EQ (juce::String (row.fileName), file) << i;
        EXPECT_EQ (row.columns, rows[(size_t) i].columns) << file;
        EXPECT_EQ (row.rows, rows[(size_t) i].rows) << file;
        EXPECT_EQ (row.scale, 2) << file;

        const juce::Image image = juce::ImageFileFormat::loadFrom (guiFolder().getChildFile (file));
        ASSERT_TRUE (image.isValid()) << file;
        // The artwork is drawn at twice the window's size, so each cell needs an even number of
        // pixels. For the knob strip, the width must divide by 4 and the height by 256.
        EXPECT_EQ (image.getWidth() % (2 * row.columns), 0) << file;
        EXPECT_EQ (image.getHeight() % (2 * row.rows), 0) << file;
        const KvImageStrip* strip = e->getImageStrip (i);
        ASSERT_NE (strip, nullptr);
        // The strip's frame size is in image pixels, not window units, so the frames multiplied by
        // the grid give back the whole image.
        EXPECT_EQ (strip->frameWidth * row.columns, image.getWidth()) << file;
        EXPECT_EQ (strip->frameHeight * row.rows, image.getHeight()) << file;
        EXPECT_EQ (strip->totalFrames, row.columns * row.rows) << file;
    }
    const struct
    {
        const char* file;
        int width, height;
    } images[] = { { "background_1.png", 1094, 816 },
                   { "background_2.png", 1094, 816 },
                   { "info_bar.png", 1094, 65 },
                   { "xyz.png", 489, 15 } };
    // These sizes are in window units. The 1094 by 816 background must therefore be an image of
    // 2188 by 1632.
    for (const auto& im : images)
    {
        const juce::Image image = juce::ImageFileFormat::loadFrom (guiFolder().getChildFile (im.file));
        ASSERT_TRUE (image.isValid()) << im.file;
        EXPECT_EQ (image.getWidth(), 2 * im.width) << im.file;
        EXPECT_EQ (image.getHeight(), 2 * im.height) << im.file;
    }
}

//==============================================================================
TEST (Sv7Editor, HostsOpenTheWindowAndItShowsTheCurrentValues)
{
    auto p = makeProcessor();
    EXPECT_TRUE (p->hasEditor());
    // Set before the window opens, so the checks below show that it reads the current values by
    // itself, without a later change or tick.
    setPlain (*p, Sv7Params::reflectGain, -12.0f);
    setPlain (*p, Sv7Params::reflectEnable, 1.0f);
    OpenEditor e (*p);
    ASSERT_NE (e.editor, nullptr);
    SpatialComp& spatial = e.comp().getSpatialComp();
    // The knob holds the normalized value, while the box beside it shows the plain value as text.
    EXPECT_NEAR (spatial.knobs[1]->getValue(), param (*p, Sv7Params::reflectGain).getValue(), 1e-6);
    EXPECT_TRUE (spatial.valueBoxes[1]->getText().startsWith ("-12.0")) << spatial.valueBoxes[1]->getText();
    EXPECT_TRUE (spatial.buttons[1]->getToggleState());
    // Automation afterwards reaches the panel on the next tick.
    setPlain (*p, Sv7Params::reflectGain, -3.0f);
    e->timerCallback();
    EXPECT_TRUE (spatial.valueBoxes[1]->getText().startsWith ("-3.0")) << spatial.valueBoxes[1]->getText();
    EXPECT_EQ (e->getPollPeriod(), 50);
}

TEST (Sv7Editor, OpeningReportsEveryParameterOnceAndAQuietTickNone)
{
    kvtest::ScopedLogCapture log;
    auto p = makeProcessor();
    logSetLevel (3); // the processor's start-up took the level from its preferences
    // Drops what start-up logged, so the count begins with the opening of the window.
    log.take();
    OpenEditor e (*p);
    const auto count = [&]
    {
        std::map<int, int> seen;
        // 28 is the length of the searched text including its last space. The number starts there,
        // and atoi stops at the blank after it: "3 (Width)" counts for index 3.
        for (const auto& text : log.texts())
            if (auto at = text.find ("Sv7Editor parameterChanged: "); at != std::string::npos)
                ++seen[std::atoi (text.c_str() + at + 28)];
        return seen;
    };
    const auto first = count();
    ASSERT_EQ ((int) first.size(), Sv7Params::numParams);
    for (const auto& [index, n] : first)
        EXPECT_EQ (n, 1) << index;
    EXPECT_TRUE (log.anyLineContains ("Sv7Editor parameterChanged: 3 (Width) paramVal "));
    e->timerCallback();
    // The count covers all lines since the window opened, so an unchanged map means that the tick
    // reported nothing.
    EXPECT_EQ (count(), first);
    setPlain (*p, Sv7Params::rvbTime, 2.5f);
    e->timerCallback();
    // One report from the opening and one from this change.
    EXPECT_EQ (count()[Sv7Params::rvbTime], 2);
    logSetLevel (0);
}

TEST (Sv7Editor, InformationBarAndCoordinateCaptionsFollowTheViewSettings)
{
    auto p = makeProcessor();
    p->setViewInfo (false);
    OpenEditor e (*p);
    EXPECT_EQ (e->getUnscaledWidth(), 1094);
    EXPECT_EQ (e->getUnscaledHeight(), 816);
    EXPECT_FALSE (e->getInfoBar()->isVisible());
    EXPECT_FALSE (e->getInfoBarBackground().isVisible());

    // "Show info tips:" on in the Preferences dialog, then OK.
    juce::OwnedArray<juce::Value> values;
    // The row components are plain pointers that belong to the test, which deletes them below
    // after their last use.
    juce::Array<juce::PropertyComponent*> rows;
    e->addPreferenceRows (values, rows, false);
    ASSERT_EQ (values.size(), 4);
    EXPECT_EQ (rows[3]->getName(), "Show info tips:");
    values[3]->setValue (true);
    e->applyPreferenceRows (values);
    e->applyPreferences();
    // The information bar adds 50 to the height of 816 checked above.
    EXPECT_EQ (e->getUnscaledHeight(), 866);
    EXPECT_TRUE (e->getInfoBar()->isVisible());
    for (auto* r : rows)
        delete r;

    // Polar (the default) hides the X, Y, Z captions; cartesian shows them.
    EXPECT_FALSE (e->getXyzComponent().isVisible());
    e.comp().setIsPolar (false);
    EXPECT_TRUE (e->getXyzComponent().isVisible());
    // The same 489 by 15 that the artwork test expects for xyz.png, so the captions are shown
    // unstretched.
    EXPECT_EQ (e->getXyzComponent().getBounds(), juce::Rectangle<int> (588, 99, 489, 15));
}

TEST (Sv7Editor, SelectingTheSameSlotDoesNothingAndAnotherIsOneUndoStep)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    SettingLog log (*e);
    const int depth = e.undoDepth();
    // -1 stands for no slot and is already the state of a new window, so this call must leave no
    // undo entry and send nothing.
    e->setSelectedSlot (-1, true);
    EXPECT_EQ (e.undoDepth(), depth);
    EXPECT_EQ (log.counts["selectedSlot"], 0);
    e->setSelectedSlot (2, true);
    EXPECT_EQ (e.undoDepth(), depth + 1);
    EXPECT_EQ (log.counts["selectedSlot"], 1);
    // The snapshot carries the slot: undo brings back none selected.
    e->getPresetManager().undo();
    EXPECT_EQ (e->getSelectedSlot(), -1);
    // The undo has to restore the stored view state as well as the window's own copy.
    EXPECT_EQ (p->getViewStateValue ("selectedSlot"), "-1");
}

TEST (Sv7Editor, TheSequencerPositionIsBroadcastOnlyWhileTheSequencerRuns)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    SettingLog log (*e);
    setPlain (*p, Sv7Params::slotParam (1, 1), -30.0f);
    setPlain (*p, Sv7Params::slotParam (2, 0), 1.0f);
    setPlain (*p, Sv7Params::slotParam (2, 1), 30.0f);
    setPlain (*p, Sv7Params::sync, 1.0f);
    setPlain (*p, Sv7Params::lfoRate, 60.0f);
    // Everything but the enable switch is set by now. These 20 ticks show that running audio and
    // filled slots alone send no position.
    for (int i = 0; i < 20; ++i)
    {
        processBlocks (*p, 4);
        e->timerCallback();
    }
    EXPECT_EQ (log.counts["activePos"], 0);

    setPlain (*p, Sv7Params::seqEnable, 1.0f);
    for (int i = 0; i < 20; ++i)
    {
        processBlocks (*p, 4);
        e->timerCallback();
    }
    EXPECT_GT (log.counts["activePos"], 1);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    p->getContainer()->getSourcePosition (x, y, z);
    // Exact equality holds because no block runs after the last tick, so the container still has
    // the position the window received.
    EXPECT_EQ (e->getActivePos().x, x);
    EXPECT_EQ (e->getActivePos().y, y);

    // Stopped, the last position received stays.
    setPlain (*p, Sv7Params::seqEnable, 0.0f);
    e->timerCallback();
    // The baseline is read after one tick with the sequencer stopped, so that only broadcasts from
    // later ticks would change the count.
    const auto kept = e->getActivePos();
    const int sent = log.counts["activePos"];
    processBlocks (*p, 20);
    e->timerCallback();
    EXPECT_EQ (log.counts["activePos"], sent);
    EXPECT_EQ (e->getActivePos().x, kept.x);
}

//==============================================================================
TEST (Sv7HrtfChooser, MenuListsBuiltInSetsFoldersAndImportWithTheCurrentOneTicked)
{
    Folders folders (2);
    writeDummySet (folders.factory(), "CIPIC/CIPIC_003");
    writeDummySet (folders.factory(), "Alpha");
    writeDummySet (folders.user (1), "Mine");
    // A set is a pair of files, the information in name.txt and the coefficients in name. The last
    // argument leaves the coefficients out.
    writeDummySet (folders.user (1), "Orphan", false); // an info file without its coefficients
    writeDummySet (folders.user (2), "Lab/Deep/Subject1");
    auto p = makeProcessor<FolderProcessor>();
    p->setHrtfPath ("kemar", false);
    OpenEditor e (*p);

    const auto entries = hrtfMenu (*e);
    const MenuEntry* kemar = findEntry (entries, "Kemar");
    ASSERT_NE (kemar, nullptr);
    EXPECT_TRUE (kemar->ticked); // any case
    // Menu ids start at 1 because 0 is the result of a dismissed menu. The item index starts at 0,
    // so Kemar has id 3 and index 2.
    EXPECT_EQ (kemar->id, 3);
    EXPECT_EQ (e->hrtfSelected, 2);
    const char* builtins[] = { "Human", "Human2", "Kemar", "Stereo Pan", "Stereo Passthru" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (entries[(size_t) i].path, builtins[i]);
        EXPECT_EQ (entries[(size_t) i].id, i + 1);
    }
    // Factory first with its subfolder, then one "User" submenu per further folder.
    const MenuEntry* cipic = findEntry (entries, "Factory/CIPIC/CIPIC_003");
    ASSERT_NE (cipic, nullptr);
    // Items hold the path relative to their HRTF folder. The "Factory/" in front belongs only to
    // the menu.
    EXPECT_EQ (e->hrtfItems[cipic->id - 1], "CIPIC/CIPIC_003");
    EXPECT_NE (findEntry (entries, "Factory/Alpha"), nullptr);
    EXPECT_NE (findEntry (entries, "User/Mine"), nullptr);
    EXPECT_EQ (findEntry (entries, "User/Orphan"), nullptr);
    const MenuEntry* deep = findEntry (entries, "User/Lab/Deep/Subject1");
    ASSERT_NE (deep, nullptr);
    EXPECT_EQ (e->hrtfItems[deep->id - 1], "Lab/Deep/Subject1");
    // The path of a submenu ends in a slash, so this counts the submenus themselves and not the
    // sets in them.
    int userMenus = 0;
    for (const auto& entry : entries)
        userMenus += entry.path == "User/" ? 1 : 0;
    EXPECT_EQ (userMenus, 2);
    // Files sorted within a folder: Alpha before the CIPIC subfolder's set is listed after it.
    EXPECT_LT (findEntry (entries, "Factory/Alpha")->id, cipic->id);
    // "Import SOFA data..." has the last id.
    EXPECT_EQ (entries.back().path, "Import SOFA data...");
    // One past the last item, which is how the import entry is told apart from a set when its id
    // comes back.
    EXPECT_EQ (entries.back().id, e->hrtfItems.size() + 1);

    // Choosing a subfolder's set shows its name.
    auto& chooser = e.comp().getHrtfChooser();
    // Passes the id as the closed menu would. The processor gets the whole relative path, while
    // the chooser shows only its last part.
    chooser.chooseMenuResult (cipic->id);
    EXPECT_EQ (hrtfPath (*p), "CIPIC/CIPIC_003");
    EXPECT_EQ (chooser.getText(), "CIPIC_003");
}

TEST (Sv7HrtfChooser, EveryChoiceIsOneUndoStepAndDismissingChangesNothing)
{
    Folders folders;
    auto p = makeProcessor<FolderProcessor>();
    p->setHrtfPath ("Human", false);
    OpenEditor e (*p);
    auto& chooser = e.comp().getHrtfChooser();
    const int depth = e.undoDepth();
    // Builds the item list that the result below refers to, so it has to come before each choice
    // by id.
    hrtfMenu (*e);
    chooser.chooseMenuResult (0); // dismissed
    EXPECT_EQ (hrtfPath (*p), "Human");
    EXPECT_EQ (e.undoDepth(), depth);

    chooser.chooseMenuResult (3); // Kemar
    EXPECT_EQ (hrtfPath (*p), "Kemar");
    EXPECT_EQ (e.undoDepth(), depth + 1);
    // The ticked set again: an undo entry, nothing to load.
    hrtfMenu (*e);
    chooser.chooseMenuResult (3);
    EXPECT_EQ (e.undoDepth(), depth + 2);
    EXPECT_EQ (hrtfPath (*p), "Kemar");

    // Two steps back are needed: the first takes back the repeated choice of Kemar, the second the
    // change from Human.
    e->getPresetManager().undo();
    e->getPresetManager().undo();
    EXPECT_EQ (hrtfPath (*p), "Human");
    // The label follows on the window's next tick.
    e.comp().getHrtfChooser().refreshFromProcessor();
    EXPECT_EQ (chooser.getText(), "Human");
    e->getPresetManager().redo();
    EXPECT_EQ (hrtfPath (*p), "Kemar");

    // Stepping wraps around the items of the last menu.
    hrtfMenu (*e);
    // Kemar has index 2, so one step forward gives index 3. The test's folders are empty, which
    // leaves just the five built-in sets to step through.
    chooser.stepValue (true);
    EXPECT_EQ (hrtfPath (*p), "Stereo Pan");
    // With nothing selected, a step back has to land on the last item, index 4.
    e->hrtfSelected = -1;
    chooser.stepValue (false);
    EXPECT_EQ (hrtfPath (*p), "Stereo Passthru");
}

TEST (Sv7HrtfChooser, AConvertedSetIsListedNextTimeAndLoadsAFailedOneReportsInRed)
{
    Folders folders;
    auto p = makeProcessor<FolderProcessor>();
    OpenEditor e (*p);
    EXPECT_EQ (findEntry (hrtfMenu (*e), "User/Lab/"), nullptr);

    corvelin::Options o;
    o.sofaPath = KV_LISTEN_SOFA;
    // The slash in the name puts the set into a subfolder Lab, which the menu check above showed
    // to be absent.
    o.setName = "Lab/Subject1";
    o.hrtfFolder = folders.user().getFullPathName().toStdString();
    const corvelin::Result r = corvelin::convert (o);
    ASSERT_TRUE (r.ok) << r.message;

    // The folders are read again each time the menu is built, so the new set appears without
    // reopening the window.
    const auto entries = hrtfMenu (*e);
    const MenuEntry* set = findEntry (entries, "User/Lab/Subject1");
    ASSERT_NE (set, nullptr);
    e.comp().getHrtfChooser().chooseMenuResult (set->id);
    EXPECT_EQ (hrtfPath (*p), "Lab/Subject1");
    // The status carries the name of the set it belongs to. Waiting for that name avoids taking an
    // earlier result for this one.
    ASSERT_TRUE (pollUntil (*p, *e, [&] { return e->getHrtfStatusName() == "Lab/Subject1"; }));
    EXPECT_EQ (e->hrtfStatusLabel.getText(), "OK");
    EXPECT_EQ (e->hrtfStatusLabel.findColour (juce::Label::textColourId), juce::Colour (0xFFFFFFFF));
    // The set was handed over before its result, and plays once the set it replaces is freed
    // (the worker frees the one before at its next round, so that may take a block or two).
    const auto playing = [&] { return juce::String (p->getContainer()->getEngine()->getHrtf()->path); };
    EXPECT_TRUE (pollUntil (*p, *e, [&] { return playing().endsWith ("Lab/Subject1"); })) << playing();

    // A pair whose coefficient file is damaged: the worker's message, in red; the chooser keeps
    // showing the chosen name and the processor keeps its set.
    writeDummySet (folders.user(), "Broken");
    // The set was written after the last menu, so its id exists only in a newly built one.
    const auto again = hrtfMenu (*e);
    const MenuEntry* broken = findEntry (again, "User/Broken");
    ASSERT_NE (broken, nullptr);
    e.comp().getHrtfChooser().chooseMenuResult (broken->id);
    ASSERT_TRUE (pollUntil (*p, *e, [&] { return e->getHrtfStatusName() == "Broken"; }));
    EXPECT_NE (e->hrtfStatusLabel.getText(), "OK");
    EXPECT_TRUE (e->hrtfStatusLabel.getText().contains ("Broken")) << e->hrtfStatusLabel.getText();
    EXPECT_EQ (e->hrtfStatusLabel.findColour (juce::Label::textColourId), juce::Colour (0xFFFF0000));
    EXPECT_EQ (e.comp().getHrtfChooser().getText(), "Broken");
    // Gives the audio side the chance to exchange sets, so that the check below would notice a
    // failed load taking the place of the good one.
    processBlocks (*p, 2);
    EXPECT_TRUE (playing().endsWith ("Lab/Subject1")) << playing();
}

TEST (Sv7HrtfChooser, SetsOfPipesOrDevicesAreNotListedAndOneNamedByTheStateSaysWhyItFails)
{
    // A set folder may hold a named pipe or a link to one or to a device where a header or a
    // coefficient file belongs. The chooser leaves such sets out; a project that names one
    // fails at once, and the window shows the reader's reason after the loader's message.
    Folders folders;
    const juce::File user = folders.user();
    kvtest::NonRegularFiles files (folders.root.getFullPathName().toStdString());
    const auto at = [&] (const char* name) { return user.getChildFile (name).getFullPathName().toStdString(); };
    const auto link = [&] (const std::string& target, const char* name)
    { ASSERT_EQ (symlink (target.c_str(), at (name).c_str()), 0) << name; };
    writeDummySet (user, "Good");
    // Four sets, each with one irregular file: the header is a pipe or a link in the first two,
    // the coefficients a link or a pipe in the last two. The other file of each pair is regular,
    // so that one file alone must keep the set out of the menu.
    user.getChildFile ("PipeHeader").replaceWithText ("x");
    files.addPipe (at ("PipeHeader.txt"));
    user.getChildFile ("LinkedHeader").replaceWithText ("x");
    link (files.all[1].path, "LinkedHeader.txt");
    // Written without coefficients so that the name is free for the link made next.
    writeDummySet (user, "ZeroTaps", false);
    link (files.all[2].path, "ZeroTaps");
    writeDummySet (user, "PipeTaps", false);
    files.addPipe (at ("PipeTaps"));

    auto p = makeProcessor<FolderProcessor>();
    OpenEditor e (*p);
    std::vector<std::string> listed;
    // Only paths under the user folder are kept. The submenu's own row "User/" is among them,
    // which is why two entries are expected.
    for (const auto& entry : hrtfMenu (*e))
        if (entry.path.rfind ("User/", 0) == 0)
            listed.push_back (entry.path);
    EXPECT_EQ (listed, (std::vector<std::string> { "User/", "User/Good" }));

    // Set through the processor, as a loaded project would do, because the menu offers no entry
    // for it.
    p->setHrtfPath ("PipeHeader", false);
    // The worker's outcome, waited for off this thread: a worker held by the pipe is released
    // after the bound (and the test fails) instead of holding the processor's destruction.
    files.withoutWaiting ([&] { EXPECT_TRUE (p->getContainer()->getEngine()->waitForHrtfLoad (60000)); });
    ASSERT_TRUE (pollUntil (*p, *e, [&] { return e->getHrtfStatusName() == "PipeHeader"; }));
    // The loader's prefix with the set's name comes first, then the reader's reason with the full
    // path of the file it could not open.
    const juce::String expected = "error reading HRTF: PipeHeader: Can't open '" + juce::String (at ("PipeHeader.txt"))
                                  + "': is a named pipe, not a regular file";
    EXPECT_EQ (e->hrtfStatusLabel.getText(), expected);
    EXPECT_EQ (e->hrtfStatusLabel.findColour (juce::Label::textColourId), juce::Colour (0xFFFF0000));
    EXPECT_EQ (e->getInfoBar()->getText(), expected);
    processBlocks (*p, 2);
    // No other set was chosen in this test, so the initial one must still be playing after the
    // failed load.
    EXPECT_EQ (juce::String (p->getContainer()->getEngine()->getHrtf()->path), "Human");
}

TEST (Sv7HrtfChooser, LinksInTheFoldersNeitherLoopNorLeadOutOfThem)
{
    // What a downloaded set pack may bring: two links to their own folder (the walk would
    // branch at every level), one to its parent, one to /, one to a folder outside with a set
    // in it, one to the other HRTF folder. Each real folder is listed once, nothing outside.
    Folders folders;
    writeDummySet (folders.factory(), "F1");
    writeDummySet (folders.user(), "Lab/Subject1");
    // Lies beside the two HRTF folders in the temporary root, so it can be reached only through a
    // link.
    writeDummySet (folders.root, "elsewhere/Stranger");
    const juce::File lab = folders.user().getChildFile ("Lab");
    for (const auto& [name, target] : { std::pair<const char*, juce::String> { "a", "." },
                                        { "b", "." },
                                        { "up", ".." },
                                        { "root", "/" },
                                        { "out", folders.root.getChildFile ("elsewhere").getFullPathName() },
                                        { "factory", folders.factory().getFullPathName() } })
        ASSERT_EQ (symlink (target.toRawUTF8(), lab.getChildFile (name).getFullPathName().toRawUTF8()), 0) << name;
    auto p = makeProcessor<FolderProcessor>();
    OpenEditor e (*p);

    std::vector<std::string> paths;
    for (const auto& entry : hrtfMenu (*e))
        paths.push_back (entry.path);
    // The whole menu is compared in order, so a folder listed twice or a set from outside would
    // show as an extra row.
    const std::vector<std::string> expected = {
        "Human",      "Human2", "Kemar",     "Stereo Pan",        "Stereo Passthru",    "Factory/",
        "Factory/F1", "User/",  "User/Lab/", "User/Lab/Subject1", "Import SOFA data..."
    };
    EXPECT_EQ (paths, expected);
    // Five built-in sets, F1 and Subject1. Submenus and the import entry take no place among the
    // items.
    EXPECT_EQ (e->hrtfItems.size(), 7);
}

TEST (Sv7HrtfChooser, DeepAndCrowdedFoldersAreListedWithinBounds)
{
    Folders folders;
    // A chain of real folders deeper than the menu goes, a set at every level.
    juce::String relative;
    // Makes sets at levels 0 to the limit plus 3, three levels deeper than the menu may show.
    // Level 2, for example, is written as L0/L1/Set2.
    for (int level = 0; level <= Sv7Editor::hrtfMenuMaxDepth + 3; ++level)
    {
        writeDummySet (folders.factory(), relative + "Set" + juce::String (level));
        relative += "L" + juce::String (level) + "/";
    }
    auto p = makeProcessor<FolderProcessor>();
    OpenEditor e (*p);
    int sets = 0, deepest = -1;
    for (const auto& entry : hrtfMenu (*e))
        if (entry.path.rfind ("Factory/", 0) == 0 && entry.path.back() != '/')
        {
            ++sets;
            // The slash after "Factory" is not a level, so one is taken off: "Factory/Set0" is at
            // depth 0 and "Factory/L0/Set1" at depth 1.
            deepest = std::max (deepest, (int) std::count (entry.path.begin(), entry.path.end(), '/') - 1);
        }
    EXPECT_EQ (sets, Sv7Editor::hrtfMenuMaxDepth + 1); // the HRTF folder's own and one per level below
    EXPECT_EQ (deepest, Sv7Editor::hrtfMenuMaxDepth);

    // More sets than the menu takes: it stops at its bound, and the import keeps the last id.
    for (int i = 0; i < Sv7Editor::hrtfMenuMaxEntries + 10; ++i)
        writeDummySet (folders.user(), "Many/S" + juce::String (i));
    const auto entries = hrtfMenu (*e);
    int listed = 0;
    for (const auto& entry : entries)
        listed += entry.path.rfind ("Factory/", 0) == 0 || entry.path.rfind ("User/", 0) == 0 ? 1 : 0;
    // Rows for nested submenus count towards the limit just as sets do; only the rows "Factory/"
    // and "User/" come on top of it.
    EXPECT_EQ (listed, Sv7Editor::hrtfMenuMaxEntries + 2); // the two folders' own submenus besides
    EXPECT_EQ (entries.back().path, "Import SOFA data...");
    EXPECT_EQ (entries.back().id, e->hrtfItems.size() + 1);
}

TEST (Sv7HrtfChooser, GoToDownloadsHandsThePageToTheDesktopOpenerAsOneArgument)
{
    // The page comes from the preferences file: shell syntax in it must reach the opener as text.
    const juce::File scratch = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File bin = scratch.getChildFile ("bin"), log = scratch.getChildFile ("opened.txt");
    const juce::File ran = scratch.getChildFile ("ran");
    ASSERT_TRUE (bin.createDirectory());
    const juce::File opener = bin.getChildFile ("xdg-open");
    // Stands in for the desktop's opener and records the number of arguments and the first one, so
    // a page split at a blank or a special character would show up in the log.
    ASSERT_TRUE (opener.replaceWithText (
        "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    // Copied into a string before the variable is changed, because the pointer from getenv need
    // not stay valid after setenv.
    const juce::String oldPath (std::getenv ("PATH"));
    // The test's folder goes in front so that its xdg-open is found before an installed one, while
    // the script still finds the system's tools.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    auto p = makeProcessor();
    // Uses both forms of shell command substitution. If either were carried out, the file checked
    // at the end would exist.
    const juce::String page =
        "https://korvane.example/$(touch " + ran.getFullPathName() + ")/`touch " + ran.getFullPathName() + "`";
    ASSERT_NE (p->getPrefs(), nullptr);
    p->getPrefs()->setValue ("CorvelinPage", page);
    ASSERT_EQ (p->getConverterPage(), page);
    OpenEditor e (*p);
    EXPECT_TRUE (e->openConverterPage());
    bool opened = false;
    for (int i = 0; i < 3000 && ! opened; ++i)
    {
        // The newline is the last character the script prints, so seeing it means the line is
        // complete. The loop waits at most 3000 times 10 ms, about 30 seconds.
        opened = log.loadFileAsString().endsWithChar ('\n');
        if (! opened)
            juce::Thread::sleep (10);
    }
    EXPECT_TRUE (opened) << "no opener started";
    EXPECT_EQ (log.loadFileAsString(), "1|" + page + "\n");
    EXPECT_FALSE (ran.exists());
    setenv ("PATH", oldPath.toRawUTF8(), 1);
}

TEST (Sv7HrtfChooser, ImportStartsTheConverterWithoutAShellOrArguments)
{
    // A stand-in converter in a folder whose name a shell would read as commands.
    const juce::File root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sv7-import", "", false);
    const juce::File dir = root.getChildFile ("Korvane tools; touch pwned $(touch pwned2)");
    ASSERT_TRUE (dir.createDirectory());
    const juce::File marker = root.getChildFile ("started.txt");
    const juce::File program = dir.getChildFile ("corvelin");
    // Writes just the number of arguments, so a plain start leaves "0" in the marker file.
    program.replaceWithText ("#!/bin/sh\necho $# > \"" + marker.getFullPathName() + "\"\n", false, false, "\n");
    program.setExecutePermission (true);

    auto p = makeProcessor();
    p->setConverterPath (program.getFullPathName());
    EXPECT_EQ (p->getConverterFile(), program);
    OpenEditor e (*p);
    const auto entries = hrtfMenu (*e);
    const int depth = e.undoDepth();
    const std::string before = hrtfPath (*p);
    e.comp().getHrtfChooser().chooseMenuResult (entries.back().id);
    kvtest::eventually ([&] { return marker.existsAsFile(); });
    ASSERT_TRUE (marker.existsAsFile());
    // A second wait is needed because the shell creates the file for the redirection before echo
    // writes to it, so it can exist and still be empty.
    kvtest::eventually ([&] { return marker.loadFileAsString().trim().isNotEmpty(); });
    EXPECT_EQ (marker.loadFileAsString().trim(), "0"); // no arguments
    // The commands in the folder's name use relative paths, so a shell that ran them would most
    // likely leave the files in the working directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
    // Import is not a set: it must neither change the chosen path nor add an undo step.
    EXPECT_EQ (hrtfPath (*p), before);
    EXPECT_EQ (e.undoDepth(), depth);
    // The count returns to 0 only after the ended program has been collected, which happens some
    // time after it has written its marker.
    kvtest::eventually ([] { return kvNumLaunchedPrograms() == 0; });
    EXPECT_EQ (kvNumLaunchedPrograms(), 0); // reaped
    root.deleteRecursively();

    // Without a setting the converter is where the set-up installs it.
    p->setConverterPath ({});
    EXPECT_EQ (p->getConverterFile(), Sv7Processor::getDefaultConverterFile());
    EXPECT_TRUE (Sv7Processor::getDefaultConverterFile().getFullPathName().endsWith ("Korvane/Corvelin/corvelin"));
}

//==============================================================================
TEST (Sv7ViewControls, ZoomStepsAreClampedAndADragIsOneUndoStep)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    ZoomControl& zoom = e.comp().getZoomControl();
    // Button 0 zooms out and button 1 zooms in; at level 0 only the second has anywhere to go.
    EXPECT_FALSE (zoom.getButton (0)->isEnabled());
    EXPECT_TRUE (zoom.getButton (1)->isEnabled());

    SettingLog log (*e);
    // The request is cut to the highest level, 5, and the jump over several levels is a single
    // broadcast.
    zoom.setZoom (9);
    EXPECT_EQ (p->getPanZoom(), 5);
    EXPECT_EQ (log.counts["panZoom"], 1);
    EXPECT_FALSE (zoom.getButton (1)->isEnabled());
    zoom.setZoom (-3);
    EXPECT_EQ (p->getPanZoom(), 0);

    const int depth = e.undoDepth();
    log.counts.clear();
    KvImageSlider& slider = zoom.getSlider();
    const float y = (float) slider.getHeight() / 2.0f;
    // Ends 40 pixels beyond the slider, so the value has to stop at its maximum. The 20 moves are
    // fine enough to meet every level on the way.
    dragOn (slider, { 8.0f, y }, { (float) slider.getWidth() + 40.0f, y }, 20);
    EXPECT_EQ (p->getPanZoom(), 5);
    EXPECT_EQ (log.counts["panZoom"], 5); // each step crossed, 1 to 5
    EXPECT_EQ (e.undoDepth(), depth + 1);
    EXPECT_FLOAT_EQ (slider.getValue(), 1.0f);
    // Each level doubles the zoom: level 5 gives 2^5 = 32 and level 0 gives 1.
    EXPECT_FLOAT_EQ (e->getZoomFactor(), 32.0f);
    EXPECT_FLOAT_EQ (e.comp().getPanView().getZoom(), 32.0f);

    e->getPresetManager().undo();
    EXPECT_EQ (p->getPanZoom(), 0);
    EXPECT_FLOAT_EQ (slider.getValue(), 0.0f);
    EXPECT_FLOAT_EQ (e.comp().getPanView().getZoom(), 1.0f);

    zoom.buttonClicked (zoom.getButton (1));
    EXPECT_EQ (p->getPanZoom(), 1);
    // The undo took the drag's step off the stack, so the click's step brings the depth back to
    // one above the start.
    EXPECT_EQ (e.undoDepth(), depth + 1);
}

TEST (Sv7ViewControls, ViewButtonsSetTheViewAndTheSequencerProjection)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    ViewControl& view = e.comp().getViewControl();
    const int depth = e.undoDepth();
    clickOn (*view.getButton (1), { 10.0f, 10.0f });
    EXPECT_EQ (p->getViewTab(), 1);
    // A flat view also sets the sequencer's projection, so both numbers change with one click.
    EXPECT_EQ (p->getSeqView(), 1);
    EXPECT_TRUE (view.getButton (1)->getToggleState());
    EXPECT_FALSE (view.getButton (0)->getToggleState());
    EXPECT_EQ (e.comp().getPanView().getView(), PanView::side);
    EXPECT_EQ (e.undoDepth(), depth + 1);

    // 3-D: the room view replaces the pan view, which keeps its orientation.
    clickOn (*view.getButton (3), { 10.0f, 10.0f });
    EXPECT_EQ (p->getViewTab(), 3);
    // The 3-D view has no projection of its own, so the sequencer keeps the side view chosen
    // before.
    EXPECT_EQ (p->getSeqView(), 1);
    EXPECT_TRUE (e.comp().getRoomView().isVisible());
    EXPECT_FALSE (e.comp().getPanView().isVisible());
    EXPECT_EQ (e.comp().getRoomView().getBounds(), e.comp().getPanView().getBounds());
    EXPECT_EQ (e.comp().getPanView().getView(), PanView::side);

    // In 3-D a modified click changes only the sequencer's projection.
    const auto shift = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier;
    auto& rear = *view.getButton (2);
    // The press is sent by hand so that the button sees the Shift key, and the click handler is
    // then called directly.
    rear.mouseDown (mouseAt (rear, { 5.0f, 5.0f }, { 5.0f, 5.0f }, shift));
    view.buttonClicked (&rear);
    EXPECT_EQ (p->getViewTab(), 3);
    EXPECT_EQ (p->getSeqView(), 2);

    // Undo brings the view back and the buttons follow.
    e->getPresetManager().undo();
    e->getPresetManager().undo();
    EXPECT_EQ (p->getViewTab(), 1);
    EXPECT_TRUE (view.getButton (1)->getToggleState());
    EXPECT_FALSE (view.getButton (3)->getToggleState());
    EXPECT_TRUE (e.comp().getPanView().isVisible());
}

//==============================================================================
TEST (Sv7SpatialPanel, SwitchesWriteWithoutAGestureAndKnobsInOne)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    SpatialComp& s = e.comp().getSpatialComp();
    HostLog log (*p);

    KvImageButton& reflect = *s.buttons[1];
    ASSERT_EQ (reflect.getParamIndex(), Sv7Params::reflectEnable);
    const bool wasOn = reflect.getToggleState();
    // Follows the order of a real click: the button changes its state first, then the panel is
    // told. The change is silent so that the panel handles it only once.
    reflect.setToggleState (! wasOn, juce::dontSendNotification);
    s.buttonClicked (&reflect);
    EXPECT_EQ (param (*p, Sv7Params::reflectEnable).getValue(), wasOn ? 0.0f : 1.0f);
    reflect.setToggleState (wasOn, juce::dontSendNotification);
    s.buttonClicked (&reflect);
    EXPECT_EQ (param (*p, Sv7Params::reflectEnable).getValue(), wasOn ? 1.0f : 0.0f);
    // Two writes give a single "v", so repeated writes are logged as one. The absence of "b" and
    // "e" shows that no gesture was opened or closed.
    EXPECT_EQ (log.of (Sv7Params::reflectEnable), "v");

    log.clear();
    KvImageKnob& gain = *s.knobs[0];
    s.sliderDragStarted (&gain);
    gain.setValue (0.3, juce::sendNotificationSync);
    gain.setValue (0.35, juce::sendNotificationSync);
    s.sliderDragEnded (&gain);
    // Both values fall between one begin and one end, so the host sees the whole drag as a single
    // gesture.
    EXPECT_EQ (log.of (Sv7Params::directGain), "bve");
    EXPECT_NEAR (param (*p, Sv7Params::directGain).getValue(), 0.35f, 1e-6f);
    EXPECT_EQ (log.touched(), std::vector<int> { Sv7Params::directGain });

    // An index the panel does not show changes nothing in it.
    const juce::String before = s.valueBoxes[2]->getText();
    s.parameterChanged (33);
    EXPECT_EQ (s.valueBoxes[2]->getText(), before);
}

TEST (Sv7SpatialPanel, FilterLengthBoxesListTheLengthsInRangeAndValueBoxesTabInTableOrder)
{
    auto p = makeProcessor();
    OpenEditor e (*p);
    SpatialComp& s = e.comp().getSpatialComp();
    for (int i = 0; i < 2; ++i)
    {
        KvImageComboBox& box = *s.getComboBox (i);
        const int index = i == 0 ? Sv7Params::directFiltLen : Sv7Params::reflectFiltLen;
        KvParameter& k = param (*p, index);
        juce::StringArray expected;
        // The lengths offered are the powers of two from 8 to 256 that lie within the parameter's
        // own range, so the two boxes may differ in length.
        for (int length : { 8, 16, 32, 64, 128, 256 })
            if (length >= (int) k.getMin() && length <= (int) k.getMax())
                expected.add (k.getText (k.toNormalized ((float) length), 128));
        ASSERT_EQ (box.getNumItems(), expected.size());
        for (int n = 0; n < expected.size(); ++n)
            EXPECT_EQ (box.getItemText (n), expected[n]);
        EXPECT_EQ (box.getText(), k.getText (k.getValue(), 128));
        // A choice writes the parameter.
        box.setSelectedItemIndex (0, juce::sendNotificationSync);
        // The item's text starts with the number, which getIntValue reads, so the parameter is
        // compared with what the user saw in the list.
        EXPECT_EQ ((int) k.getPlainValue(), expected[0].getIntValue());
    }
    // Read-only until focus mode.
    EXPECT_FALSE (s.getComboBox (0)->isTextEditable());
    e->enterFocusMode();
    EXPECT_TRUE (s.getComboBox (0)->isTextEditable());
    e->exitFocusMode();
    EXPECT_FALSE (s.getComboBox (0)->isTextEditable());
    // The order starts at 1 because JUCE takes 0 to mean that no explicit order is set.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (s.valueBoxes[i]->getExplicitFocusOrder(), i + 1);
    // Only the knob mentions Shift, since fine tuning belongs to dragging and not to typing a
    // value.
    EXPECT_EQ (s.knobs[0]->getInfoText(), "Set the mix gain of the direct sound. Hold Shift for fine tune.");
    EXPECT_EQ (s.valueBoxes[0]->getInfoText(), "Set the mix gain of the direct sound.");
}
