// The EQ-matching section's reference and band-count labels in process: the menu over the
// user's and the machine's spectrum folders, choosing, stepping through and refusing spectrum
// files, the options it stores, clearing, swapping and saving spectra, and spectra learned from
// sound files against the DSP library's own learner on the same file.

#include "Ov7EqReference.h"
#include "KvInfoBar.h"
#include "NonRegularFileSupport.h"
#include "Ov7EditorTestSupport.h"
#include "Ov7MenuTestSupport.h"
#include "SpectFile.h"
#include "SpectLearner.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

using namespace ov7test;
using Ov7PanelViews::EqNumBandsComponent;
using Ov7PanelViews::EqReferenceComponent;

namespace
{
// Flips the toggle first and silently, as a real click would have done by the time the handler
// runs, then calls the panel's handler directly. Buttons that do not toggle on a click keep their
// state and only reach the handler.
void click (Ov7EditComp& panel, int i)
{
    auto* b = panel.buttons[i];
    if (b->getClickingTogglesState())
        b->setToggleState (! b->getToggleState(), juce::dontSendNotification);
    panel.buttonClicked (b);
}

// The cast is to a reference, so a panel holding another kind of component throws std::bad_cast
// and fails the test instead of handing on a bad pointer.
EqReferenceComponent& referenceOf (OpenEditor& editor)
{
    return dynamic_cast<EqReferenceComponent&> (editor.panel().getEqReference());
}

juce::File fixturePath (const char* name)
{
    return juce::File (KV_TEST_SPECTRA_DIR).getChildFile (name);
}

/** Noise through a first-order low-pass (a falling spectrum), written by JUCE's WAVE writer. */
juce::File writeNoise (const juce::File& file, double rate, double seconds, float level)
{
    // Callers rely on this for the scratch folder itself: nothing else here creates it.
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream opens an existing file at its end, so without the delete a second
    // noise file of the same name would be added behind the first.
    file.deleteFile();
    // AIFF or WAVE by the name's extension, as the learner reads them.
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    // The writer takes over the stream. Its destruction on return completes the header and closes
    // the file, so callers get a file that is ready to read.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    EXPECT_NE (writer, nullptr);
    const int n = (int) (rate * seconds);
    juce::AudioBuffer<float> buffer (2, n);
    // The fixed seed gives the same noise on every call, so two files differ only by rate, length
    // and level.
    juce::Random random (11);
    float state = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // The input lies within -1 to 1 and the filter's gain at DC is 0.1 / (1 - 0.9) = 1, so the
        // state stays within -1 to 1 and level bounds the peak. The RMS is much lower, about 0.13
        // or -17.6 dB: a level of 0.001 gives roughly -78 dB on the left and, at half the
        // amplitude, -84 dB on the right.
        state = 0.9f * state + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
        buffer.setSample (0, i, level * state);
        buffer.setSample (1, i, level * 0.5f * state);
    }
    // The expectation above does not end the function, so a missing writer has to be skipped here.
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    return file;
}

// Only builds the path. A test that writes such a file itself must call writeNoise first, or the
// folder does not exist yet.
juce::File scratch (const char* name)
{
    return juce::File (std::getenv ("HOME")).getChildFile ("scratch").getChildFile (name);
}

juce::String infoText (OpenEditor& editor)
{
    return editor->getInfoBar()->getText();
}
} // namespace

//==============================================================================
TEST (Ov7EqReference, TheMenuListsBothFoldersSubFoldersFirst)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& reference = referenceOf (editor);
    const auto user = EqReferenceComponent::getUserFolder();
    // Creates the user folder on the way, which the copies below need.
    ASSERT_TRUE (user.getChildFile ("Rooms").createDirectory());
    fixturePath ("pink").copyFileTo (user.getChildFile ("b"));
    fixturePath ("pink").copyFileTo (user.getChildFile ("a.spect"));
    fixturePath ("pink").copyFileTo (user.getChildFile ("Rooms").getChildFile ("hall"));
    // The machine's folder is read when the menu opens.
    const auto common = juce::File (std::getenv ("HOME")).getChildFile ("common");
    const auto factory = common.getChildFile ("Korvane/Ostavel 7/ReferenceSpectra");
    ASSERT_TRUE (factory.createDirectory());
    fixturePath ("tilt-up-2dB").copyFileTo (factory.getChildFile ("Bright"));
    // Copied into a string before the variable changes, because the pointer from getenv may not
    // outlive setenv.
    const juce::String savedCommon = std::getenv ("KV_COMMON_DATA_DIR");
    // The override spans only this one build of the menu. Later builds in this test look in the
    // usual place again, where the factory folder is missing.
    setenv ("KV_COMMON_DATA_DIR", common.getFullPathName().toRawUTF8(), 1);
    const auto menu = reference.buildMenu();
    setenv ("KV_COMMON_DATA_DIR", savedCommon.toRawUTF8(), 1);

    const auto top = rowsOf (menu);
    ASSERT_EQ (top.size(), 4u);
    EXPECT_EQ (top[0].text, "Actions");
    EXPECT_EQ (top[1].text, "Options");
    EXPECT_EQ (top[2].text, "User spectra");
    EXPECT_EQ (top[3].text, "Factory spectra");
    // File ids start at 25 and follow the order of the walk: sub-folders before files, the user's
    // folder before the machine's. So hall is 25, a.spect 26, b 27 and Bright 28, while the folder
    // row itself takes no number from the sequence.
    const auto users = submenu (menu, { "User spectra" });
    ASSERT_EQ (users.size(), 3u);
    EXPECT_EQ (users[0].text, "Rooms");
    EXPECT_EQ (users[1].text, "a.spect");
    EXPECT_EQ (users[1].id, 26);
    EXPECT_EQ (users[2].text, "b");
    EXPECT_EQ (users[2].id, 27);
    const auto rooms = submenu (menu, { "User spectra", "Rooms" });
    ASSERT_EQ (rooms.size(), 1u);
    EXPECT_EQ (rooms[0].text, "hall");
    EXPECT_EQ (rooms[0].id, 25);
    const auto factories = submenu (menu, { "Factory spectra" });
    ASSERT_EQ (factories.size(), 1u);
    EXPECT_EQ (factories[0].text, "Bright");
    EXPECT_EQ (factories[0].id, 28);
    juce::StringArray paths;
    for (const char* path : { "Rooms/hall", "a.spect", "b" })
        paths.add (user.getChildFile (path).getFullPathName());
    paths.add (factory.getChildFile ("Bright").getFullPathName());
    // The path list keeps the same order as the ids, so a file's index is its id minus 25: Bright,
    // id 28, is entry 3.
    EXPECT_EQ (reference.getPathList(), paths);

    // The chosen file is ticked the next time; a missing folder gives an empty submenu.
    reference.onMenuResult (28);
    // The id was looked up in the list from the last build, so Bright can still be chosen although
    // the folder variable has been set back.
    EXPECT_EQ (reference.getText(), "Bright");
    EXPECT_TRUE (p->isRefSpectStored());
    // This build finds no factory folder, so the list shrinks to the three user files. The chosen
    // Bright is no longer among them and no user row may carry its tick.
    const auto again = reference.buildMenu();
    EXPECT_TRUE (submenu (again, { "Factory spectra" }).empty());
    for (const auto& row : submenu (again, { "User spectra" }))
        EXPECT_FALSE (row.ticked) << row.text;
    reference.onMenuResult (27);
    EXPECT_TRUE (submenu (reference.buildMenu(), { "User spectra" })[2].ticked);
    // "Save Source spectrum As..." waits for a source.
    EXPECT_FALSE (submenu (again, { "Actions" })[0].enabled);
    // A built menu is a snapshot, so the row is enabled only in a menu built after the source was
    // stored.
    p->setSrcSpectStored (true);
    EXPECT_TRUE (submenu (reference.buildMenu(), { "Actions" })[0].enabled);
}

TEST (Ov7EqReference, AChosenFileBecomesTheReferenceAndStartsTheMatch)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    auto& reference = referenceOf (editor);
    const auto user = EqReferenceComponent::getUserFolder();
    ASSERT_TRUE (user.createDirectory());
    fixturePath ("peak-6dB-1k").copyFileTo (user.getChildFile ("peak"));
    click (panel, 14);
    EXPECT_TRUE (reference.isVisible());
    // The ids mean nothing until a build has filled the path list; 25 is then its only file.
    reference.buildMenu();

    // Logging starts after the mode was switched on, so the log holds only what choosing the file
    // broadcasts.
    KeyLog keys (*editor);
    reference.onMenuResult (25);
    SpectFile expected;
    // Read straight from the fixture with the plain reader, so the stored record is compared with
    // the file and not with what the panel made of it.
    ASSERT_TRUE (expected.read (fixturePath ("peak-6dB-1k").getFullPathName().toRawUTF8()).isOk());
    EXPECT_TRUE (p->isRefSpectStored());
    EXPECT_EQ (p->getRefSpect().values, expected.data);
    EXPECT_EQ (p->getRefSpect().fftLen, expected.fftLen);
    EXPECT_EQ (p->getRefSpect().sampRate, expected.sampRate);
    EXPECT_EQ (p->getRefSpect().format, SpectFile::formatRawMagSquared);
    EXPECT_EQ (reference.getText(), "peak");
    EXPECT_EQ (reference.getSelectedIndex(), 0);
    EXPECT_EQ (keys.keys, juce::StringArray ({ "RefSpect" }));
    EXPECT_TRUE (panel.getMainEqView()->getReferenceView().hasCurve());
}

TEST (Ov7EqReference, DamagedSpectrumFilesAreRefusedWithTheReadersMessage)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        { "sampRate: 48000\nfftLen: 4\nformat: RawMagSquared\n", "missing data command" },
        { "sampRate: 48000\nfftLen: 4\ndata:\n1\n2\n3\n", "missing format command" },
        { "sampRate: 48000\nfftLen: 4\nformat: RawMagSquared\ndata:\n1\n2\n",
          "expected data length equal to fftlen / 2 + 1" },
        { "sampRate: 48000\nfftLen: 4\nformat: RawMagSquared\ndata:\n1\nloud\n3\n", "expected a number on line 6" },
        { "sampRate: 48000\nfftLen: 4\nformat: Wavelets\ndata:\n1\n", "unknown format" },
        { "sampRate: 48000\nfftLen: 4\nformat: RawMagSquared\ndata:\n1\ninf\n3\n",
          "expected finite, non-negative values" },
        { "sampRate: 48000\nfftLen: 4\nformat: RawMagSquared\ndata:\n1\n-2\n3\n",
          "expected finite, non-negative values" },
        { "sampRate: -48000\nfftLen: 4\nformat: RawMagSquared\ndata:\n1\n2\n3\n", "expected a positive sample rate" },
        { "format: FreqSegments\ndata:\n100\n-3\n50\n0\n", "expected increasing frequency segments" },
    };
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& reference = referenceOf (editor);
    const auto user = EqReferenceComponent::getUserFolder();
    ASSERT_TRUE (user.createDirectory());
    // The name sorts before every "damaged" one, so the good file is id 25 and index 0, and
    // damaged file i has id 26 + i.
    fixturePath ("pink").copyFileTo (user.getChildFile ("a good one"));
    for (size_t i = 0; i < std::size (cases); ++i)
        user.getChildFile ("damaged " + juce::String ((int) i)).replaceWithText (cases[i].text);
    reference.buildMenu();
    reference.onMenuResult (25);
    ASSERT_TRUE (p->isRefSpectStored());
    const auto good = p->getRefSpect().values;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].message);
        // The good file is chosen again each round because a refusal clears the stored flag.
        // Without this, the check that the flag was cleared would pass on the leftovers of the
        // round before.
        reference.selectReference (0);
        ASSERT_TRUE (p->isRefSpectStored());
        // Created after the good file was chosen, so that choice's own broadcast is not counted.
        KeyLog keys (*editor);
        reference.onMenuResult (26 + (int) i);
        EXPECT_EQ (infoText (editor), "damaged " + juce::String ((int) i) + ": " + cases[i].message);
        // A refusal takes the reference out of use but leaves the old values and the old name in
        // place, and tells the window's listeners nothing.
        EXPECT_FALSE (p->isRefSpectStored());
        EXPECT_EQ (p->getRefSpect().values, good);
        EXPECT_EQ (reference.getText(), "a good one");
        EXPECT_TRUE (keys.keys.isEmpty());
    }
    // A file gone since the menu listed it.
    ASSERT_TRUE (user.getChildFile ("damaged 0").deleteFile());
    // The menu is not built again, so id 26 still leads to the deleted path and the failure shows
    // up only on opening it.
    reference.onMenuResult (26);
    EXPECT_EQ (infoText (editor), "damaged 0: error opening file");
}

TEST (Ov7EqReference, PipesAndDevicesAreNeitherListedNorReadAndTheWindowSaysWhy)
{
    // A spectrum folder or a chooser may offer a named pipe or a link to one or to a device:
    // reading one would hold the window waiting for a writer, or read without end.
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& reference = referenceOf (editor);
    const auto user = EqReferenceComponent::getUserFolder();
    ASSERT_TRUE (user.createDirectory());
    fixturePath ("pink").copyFileTo (user.getChildFile ("pink"));
    fixturePath ("pink").copyFileTo (user.getChildFile ("soon a pipe"));
    // Adds its special files to the same folder as the two regular ones, so the list below shows
    // that they are left out.
    kvtest::NonRegularFiles others (user.getFullPathName().toStdString());
    reference.buildMenu();
    juce::StringArray listed;
    for (const auto& path : reference.getPathList())
        listed.add (juce::File (path).getFileName());
    EXPECT_EQ (listed, juce::StringArray ({ "pink", "soon a pipe" }));

    // One replaced by a pipe after the menu listed it.
    const auto replaced = user.getChildFile ("soon a pipe");
    // The regular file has to go first, since a pipe cannot be created under a name in use. The
    // path list still holds this path, so leaving pipes out of the menu is not enough: the reading
    // has to check again.
    ASSERT_TRUE (replaced.deleteFile());
    others.addPipe (replaced.getFullPathName().toStdString());
    others.withoutWaitingHere ([&] { reference.onMenuResult (26); });
    EXPECT_EQ (infoText (editor), "soon a pipe: error opening file: is a named pipe, not a regular file");
    EXPECT_FALSE (p->isRefSpectStored());

    // Sound files to learn from, as the chooser may hand them over.
    const char* const kinds[] = { "is a named pipe, not a regular file", "is a named pipe, not a regular file",
                                  "is a device, not a regular file" };
    // The messages run parallel to the first three special files, so their order must match: two
    // that lead to a pipe, then one that leads to a device.
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (others.all[i].what);
        const juce::File sound (others.all[i].path + ".wav");
        // The link gives the special file a sound file's name, so the refusal must come from what
        // the link leads to and not from its extension. The message names the link.
        ASSERT_EQ (::symlink (others.all[i].path.c_str(), sound.getFullPathName().toRawUTF8()), 0);
        // Starts as true so that the expectation also fails if the learner is never run.
        bool learned = true;
        others.withoutWaitingHere ([&] { learned = reference.learnFromFile (true, sound); });
        EXPECT_FALSE (learned);
        EXPECT_EQ (infoText (editor), sound.getFileName() + ": Can't open: " + kinds[i]);
    }
}

TEST (Ov7EqReference, PreviousAndNextStepThroughTheListAndWrap)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& panel = editor.panel();
    auto& reference = referenceOf (editor);
    click (panel, 14);
    // Before the menu was opened the list is empty: either button clears the selection.
    for (int button : { 26, 27 })
    {
        // Puts a text there first, so that the empty text below shows the button cleared it.
        reference.setText ("left over", juce::dontSendNotification);
        click (panel, button);
        EXPECT_EQ (reference.getSelectedIndex(), -1);
        EXPECT_EQ (reference.getText(), "");
    }
    const auto user = EqReferenceComponent::getUserFolder();
    ASSERT_TRUE (user.createDirectory());
    // Listed alphabetically, these are one, three, two at index 0, 1 and 2, with ids 25 to 27.
    for (const char* name : { "one", "three", "two" })
        fixturePath ("pink").copyFileTo (user.getChildFile (name));
    reference.buildMenu();
    reference.onMenuResult (25);
    // Button 26 steps back and 27 forward. From index 0, back wraps to 2; forward then wraps to 0
    // and goes on through 1 and 2 to 0 again.
    const struct
    {
        int button, index;
        const char* shown;
    } steps[] = { { 26, 2, "two" }, { 27, 0, "one" }, { 27, 1, "three" }, { 27, 2, "two" }, { 27, 0, "one" } };
    for (const auto& s : steps)
    {
        click (panel, s.button);
        EXPECT_EQ (reference.getSelectedIndex(), s.index);
        EXPECT_EQ (reference.getText(), s.shown);
    }
}

TEST (Ov7EqReference, OptionsStoreTheirPreferencesAndTellTheWindow)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& reference = referenceOf (editor);
    const struct
    {
        int id;
        const char* key;
        int stored;
    } choices[] = { { 4, "LearnTime", 1 },        { 6, "LearnTime", 5 },        { 9, "LearnTime", 50 },
                    { 10, "LearnThreshDb", -48 }, { 12, "LearnThreshDb", -96 }, { 14, "LearnThreshDb", -144 } };
    for (const auto& c : choices)
    {
        reference.buildMenu();
        reference.onMenuResult (c.id);
        // The fallback of 0 is none of the expected values, so a preference that was not stored
        // fails the check.
        EXPECT_EQ (p->getIntPref (c.key, 0), c.stored) << c.id;
    }
    // The last choice above was id 14, so -144 dB, the fourth row, holds the tick.
    const auto ticks = submenu (reference.buildMenu(), { "Options", "Learn gate level" });
    ASSERT_EQ (ticks.size(), 4u);
    EXPECT_EQ (ticks[3].text, "-144 dB");
    EXPECT_TRUE (ticks[3].ticked);
    EXPECT_FALSE (ticks[1].ticked);

    // A null broadcast marks the options that are stored without telling the window.
    const struct
    {
        int id;
        const char* key;
        bool defaultValue;
        const char* broadcast;
    } toggles[] = { { 18, "PlotEqMatchOnEqAxis", true, "PlotEqMatchOnEqAxis" },
                    { 19, "AutoSaveRef", false, nullptr },
                    { 20, "LearnEntireFile", true, nullptr },
                    { 21, "TaperEdges", true, "TaperEdges" },
                    { 22, "DrawEqBandFillsDuringEqMatch", false, "DrawEqBandFillsDuringEqMatch" } };
    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.key);
        // Each option is switched twice, away from its default and back, which also leaves it as
        // it was found.
        for (bool expected : { ! t.defaultValue, t.defaultValue })
        {
            KeyLog keys (*editor);
            reference.buildMenu();
            reference.onMenuResult (t.id);
            // The fallback is the opposite of the expected value, so a preference that was not
            // stored cannot pass.
            EXPECT_EQ (p->getBoolPref (t.key, ! expected), expected);
            EXPECT_EQ (keys.keys, t.broadcast != nullptr ? juce::StringArray ({ t.broadcast }) : juce::StringArray());
        }
    }
}

TEST (Ov7EqReference, ClearAndSwapMoveTheStoredSpectra)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& reference = referenceOf (editor);
    // Only the source is stored, so the swap also has to carry an empty side across: the reference
    // gains the values and the source loses its flag.
    p->getSrcSpect().values = { 1.0f, 2.0f };
    p->setSrcSpectStored (true);
    reference.setText ("chosen", juce::dontSendNotification);
    {
        KeyLog keys (*editor);
        reference.onMenuResult (17);
        // One swap announces both spectra, the reference first.
        EXPECT_EQ (keys.keys, juce::StringArray ({ "RefSpect", "SrcSpect" }));
    }
    EXPECT_TRUE (p->isRefSpectStored());
    EXPECT_FALSE (p->isSrcSpectStored());
    EXPECT_EQ (p->getRefSpect().values, (std::vector<float> { 1.0f, 2.0f }));
    // The swapped-in spectrum did not come from the chosen file, so the file's name goes.
    EXPECT_EQ (reference.getText(), "");
    reference.onMenuResult (17);
    EXPECT_TRUE (p->isSrcSpectStored());
    EXPECT_FALSE (p->isRefSpectStored());

    KeyLog keys (*editor);
    reference.onMenuResult (16);
    EXPECT_FALSE (p->isSrcSpectStored());
    // Set directly on the processor, which adds no key to the log; the two keys expected below
    // come from the two clears alone.
    p->setRefSpectStored (true);
    reference.onMenuResult (15);
    EXPECT_FALSE (p->isRefSpectStored());
    EXPECT_EQ (keys.keys, juce::StringArray ({ "SrcSpect", "RefSpect" }));
}

TEST (Ov7EqReference, SavingTheSourceWritesASpectrumFileInTheUserFolder)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& reference = referenceOf (editor);
    SpectFile pink;
    ASSERT_TRUE (pink.read (fixturePath ("pink").getFullPathName().toRawUTF8()).isOk());
    p->getSrcSpect().format = pink.format;
    p->getSrcSpect().sampRate = pink.sampRate;
    p->getSrcSpect().fftLen = pink.fftLen;
    p->getSrcSpect().values = pink.data;
    p->setSrcSpectStored (true);
    const auto folder = EqReferenceComponent::getUserFolder();
    // The checks below that nothing was written rest on the folder being absent at the start.
    ASSERT_FALSE (folder.exists());

    juce::String answer;
    // Stands in for the name dialog and answers at once. It holds the answer by reference, so it
    // gives whatever the string contains when the save is chosen: empty now, "my mix" later.
    reference.askName = [&answer] (std::function<void (const juce::String&)> named) { named (answer); };
    reference.onMenuResult (1);
    EXPECT_FALSE (folder.exists()); // an empty name writes nothing
    reference.askName = [] (std::function<void (const juce::String&)>) {}; // cancelled: never answers
    reference.onMenuResult (1);
    EXPECT_FALSE (folder.exists());

    answer = "my mix";
    // Installed again because the cancelled version replaced it.
    reference.askName = [&answer] (std::function<void (const juce::String&)> named) { named (answer); };
    reference.onMenuResult (1);
    SpectFile saved;
    ASSERT_TRUE (saved.read (folder.getChildFile ("my mix").getFullPathName().toRawUTF8()).isOk());
    EXPECT_EQ (saved.format, SpectFile::formatRawMagSquared);
    EXPECT_EQ (saved.fftLen, pink.fftLen);
    EXPECT_EQ (saved.sampRate, pink.sampRate);
    ASSERT_EQ (saved.data.size(), pink.data.size());
    // The values pass through decimal text, so they are compared with a relative tolerance of
    // 1e-5. A value of zero must come back exactly.
    for (size_t i = 0; i < pink.data.size(); ++i)
        EXPECT_NEAR (saved.data[i], pink.data[i], std::abs (pink.data[i]) * 1e-5f) << i;
    // It is listed the next time the menu opens.
    EXPECT_EQ (submenu (reference.buildMenu(), { "User spectra" })[0].text, "my mix");
}

TEST (Ov7EqReference, ASoundFileLearnsWhatTheLibraryLearnerLearns)
{
    const struct
    {
        double rate;
        bool entireFile;
        int learnTime;
        // The expected lengths equal the first power of two not below a quarter of the rate: 44100
        // / 4 = 11025 gives 16384, 32000 / 4 = 8000 gives 8192, and 96000 / 4 = 24000 gives 32768.
        int fftLen;
        const char* name;
    } cases[] = { { 44100.0, true, 2, 16384, "noise.wav" },   { 48000.0, true, 2, 16384, "noise.wav" },
                  { 48000.0, false, 1, 16384, "noise.wav" },  { 32000.0, true, 2, 8192, "noise.wav" },
                  { 44100.0, false, 1, 16384, "noise.aiff" }, { 96000.0, true, 2, 32768, "noise.aif" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << " at " << c.rate << " entire " << c.entireFile);
        auto p = makeProcessor();
        OpenEditor editor (*p);
        auto& reference = referenceOf (editor);
        p->setLearnEntireFile (c.entireFile);
        p->setLearnTime (c.learnTime);
        p->setLearnThreshDb (-96);
        // Three seconds is longer than either learn time, so a learner that ignored the
        // entire-file option would average a different stretch of noise.
        const auto file = writeNoise (scratch (c.name), c.rate, 3.0, 0.5f);

        for (bool isReference : { true, false })
        {
            KeyLog keys (*editor);
            ASSERT_TRUE (reference.learnFromFile (isReference, file));
            // The reference result: the library's learner with the same gate level and length,
            // where 0 seconds stands for the entire file.
            SpectLearner library (0.25f);
            library.accum.setThreshDb (-96.0f);
            library.learnSeconds = c.entireFile ? 0.0f : (float) c.learnTime;
            ASSERT_TRUE (library.learnFromFile (file.getFullPathName().toRawUTF8()).isOk());
            // Points into the learner's own accumulator, so it is good only while library lives.
            const float* average = library.accum.getAverage();
            const auto& learned = isReference ? p->getRefSpect() : p->getSrcSpect();
            EXPECT_TRUE (isReference ? p->isRefSpectStored() : p->isSrcSpectStored());
            EXPECT_EQ (learned.format, SpectFile::formatRawMagSquared);
            EXPECT_EQ (learned.sampRate, (float) c.rate);
            EXPECT_EQ (learned.fftLen, c.fftLen);
            EXPECT_EQ (learned.count, 1);
            EXPECT_TRUE (learned.info.empty());
            ASSERT_EQ (learned.values.size(), (size_t) c.fftLen / 2 + 1);
            // Compared exactly, without a tolerance: the panel must run the same computation on
            // the same samples, not merely a similar one.
            EXPECT_EQ (learned.values, std::vector<float> (average, average + c.fftLen / 2 + 1));
            EXPECT_EQ (keys.keys, juce::StringArray ({ isReference ? "RefSpect" : "SrcSpect" }));
        }
        // The source was learned last, so this also shows that learning a source leaves the
        // reference's name alone.
        EXPECT_EQ (reference.getText(), c.name);
    }
}

TEST (Ov7EqReference, ALearnedReferenceIsSavedUnderTheSoundFilesName)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& reference = referenceOf (editor);
    p->setAutoSaveRef (true);
    const auto folder = EqReferenceComponent::getUserFolder();
    // Only the last extension is dropped: snare.take2.wav keeps its inner dot, and a name without
    // an extension is used as it is.
    const struct
    {
        const char* sound;
        const char* saved;
    } cases[] = { { "kick.wav", "kick" }, { "snare.take2.wav", "snare.take2" }, { "room", "room" } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (reference.learnFromFile (true, writeNoise (scratch (c.sound), 48000.0, 1.0, 0.5f)));
        SpectFile saved;
        ASSERT_TRUE (saved.read (folder.getChildFile (c.saved).getFullPathName().toRawUTF8()).isOk()) << c.sound;
        EXPECT_EQ (saved.data.size(), p->getRefSpect().values.size());
    }
    // Off, nothing more is saved; a folder that cannot be written says so.
    p->setAutoSaveRef (false);
    // Learning still succeeds with the option off; only the file is left out.
    ASSERT_TRUE (reference.learnFromFile (true, writeNoise (scratch ("hat.wav"), 48000.0, 1.0, 0.5f)));
    EXPECT_FALSE (folder.getChildFile ("hat").exists());
    p->setAutoSaveRef (true);
    // A folder now sits where the spectrum file would go, so the file cannot be created. Learning
    // still returns true, since only the save failed, and the message names the sound file.
    ASSERT_TRUE (folder.getChildFile ("blocked").createDirectory());
    ASSERT_TRUE (reference.learnFromFile (true, writeNoise (scratch ("blocked.wav"), 48000.0, 1.0, 0.5f)));
    EXPECT_EQ (infoText (editor), "blocked.wav: error creating file");
}

TEST (Ov7EqReference, ASoundFileThatCannotBeLearnedChangesNothing)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& reference = referenceOf (editor);
    // One-value spectra that no learner would produce, so any overwriting shows at once.
    p->getSrcSpect().values = { 1.0f };
    p->setSrcSpectStored (true);
    p->getRefSpect().values = { 2.0f };
    p->setRefSpectStored (true);
    reference.setText ("before", juce::dontSendNotification);

    // Comes first because it also creates the scratch folder that the hand-written files below
    // need.
    const auto good = writeNoise (scratch ("good.wav"), 48000.0, 1.0, 0.5f);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    const auto cut = scratch ("cut.wav");
    // Twenty bytes end inside the WAVE header, before any samples.
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), 20));
    const auto text = scratch ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not a sound file at all"));
    const auto silence = writeNoise (scratch ("silence.wav"), 48000.0, 1.0, 0.0f);
    // About -80 dB: below the default gate level of -72 dB.
    const auto quiet = writeNoise (scratch ("quiet.wav"), 48000.0, 1.0, 1.0e-3f);
    // A null text marks failures whose wording comes from the file reader. For those the test asks
    // only that something follows the name and the two characters ": ".
    const struct
    {
        juce::File file;
        const char* shownAfterName;
    } cases[] = { { cut, nullptr },
                  { text, nullptr },
                  { scratch ("missing.wav"), nullptr },
                  { silence, "nothing above the learn gate level" },
                  { quiet, "nothing above the learn gate level" } };
    // Each file is tried for both sides, and both stored spectra are checked every time, so a
    // failed learn may not touch the other side either.
    for (const auto& c : cases)
        for (bool isReference : { true, false })
        {
            SCOPED_TRACE (c.file.getFileName());
            KeyLog keys (*editor);
            EXPECT_FALSE (reference.learnFromFile (isReference, c.file));
            EXPECT_EQ (p->getSrcSpect().values, std::vector<float> { 1.0f });
            EXPECT_EQ (p->getRefSpect().values, std::vector<float> { 2.0f });
            EXPECT_TRUE (p->isSrcSpectStored());
            EXPECT_TRUE (p->isRefSpectStored());
            EXPECT_EQ (reference.getText(), "before");
            EXPECT_TRUE (keys.keys.isEmpty());
            const auto shown = infoText (editor);
            EXPECT_TRUE (shown.startsWith (c.file.getFileName() + ": ")) << shown;
            if (c.shownAfterName != nullptr)
                EXPECT_EQ (shown, c.file.getFileName() + ": " + c.shownAfterName);
            else
                EXPECT_GT (shown.length(), c.file.getFileName().length() + 2);
        }
    // A lower gate level lets the quiet file through.
    p->setLearnThreshDb (-96);
    // The same file that was refused above now replaces the one-value source, so the gate level
    // alone had kept it out.
    EXPECT_TRUE (reference.learnFromFile (false, quiet));
    EXPECT_GT (p->getSrcSpect().values.size(), 1u);
}

TEST (Ov7EqReference, TheBandCountMenuOffersOneToNine)
{
    auto p = makeProcessor();
    OpenEditor editor (*p);
    auto& count = dynamic_cast<EqNumBandsComponent&> (editor.panel().getEqNumBands());
    EXPECT_EQ (count.getText(), "4");
    auto rows = rowsOf (count.buildMenu());
    ASSERT_EQ (rows.size(), 9u);
    for (int n = 1; n <= 9; ++n)
    {
        EXPECT_EQ (rows[(size_t) n - 1].text, juce::String (n));
        EXPECT_EQ (rows[(size_t) n - 1].id, n);
        EXPECT_EQ (rows[(size_t) n - 1].ticked, n == 4);
    }
    KeyLog keys (*editor);
    count.onMenuResult (7);
    EXPECT_EQ (p->getEqFitNumBands(), 7);
    EXPECT_EQ (count.getText(), "7");
    EXPECT_EQ (keys.keys, juce::StringArray ({ "EqFitNumBands" }));
    // JUCE menus report 0 when they are dismissed without a choice, so the count has to stay at 7.
    count.onMenuResult (0);
    EXPECT_EQ (p->getEqFitNumBands(), 7);
    // The panel's buttons reach 10, which the menu does not tick.
    click (editor.panel(), 14);
    // Five steps up from 7 would reach 12; the count stops at 10.
    for (int i = 0; i < 5; ++i)
        click (editor.panel(), 29);
    EXPECT_EQ (p->getEqFitNumBands(), 10);
    EXPECT_EQ (count.getText(), "10");
    for (const auto& row : rowsOf (count.buildMenu()))
        EXPECT_FALSE (row.ticked) << row.text;
}
