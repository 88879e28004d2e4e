#include "EditorTestSupport.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetBank.h"
#include "KvPresetMgr.h"
#include "KvProcessor.h"
#include "SecPresetText.h"
#include "TestSupport.h"
#include "TpfxC.h"
#include "WaitSupport.h"

#include <csignal>
#include <sys/resource.h>

namespace
{
juce::MemoryBlock stateOf (TpProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

void deliverMessages()
{
    kvtest::deliverPendingMessages();
}

juce::File bankFile()
{
    return KvPresetFiles::getUserPresetFile ("Kv Test", true);
}

/** Writes beyond a few bytes fail while it lives, as on a full disk (also for root). */
struct ScopedFullDisk
{
    ScopedFullDisk()
    {
        getrlimit (RLIMIT_FSIZE, &old);
        previous = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 64;
        setrlimit (RLIMIT_FSIZE, &small);
    }
    ~ScopedFullDisk()
    {
        setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, previous);
    }
    rlimit old {};
    void (*previous) (int) = nullptr;
};
} // namespace

TEST (KvPluginPresetMgr, EveryEditIsOneUndoStepAndUndoRestoresTheExactState)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& mgr = editor->getPresetMgr();
    const auto s0 = stateOf (*processor);
    // A knob drag (one gesture) and a switch click: two steps.
    processor->addGestureParam (TpfxC::outGainIndex);
    processor->beginGestures();
    for (float v : { 0.55f, 0.6f, 0.7f })
        processor->setParamNormalizedNotifyingHost (TpfxC::outGainIndex, v);
    processor->endGestures();
    const auto s1 = stateOf (*processor);
    editor->writeParamPlainWithGesture (TpfxC::bypassIndex, 1.0f);
    const auto s2 = stateOf (*processor);
    EXPECT_EQ (mgr.getUndoDepth(), 2);

    mgr.undo();
    EXPECT_EQ (stateOf (*processor), s1);
    mgr.undo();
    EXPECT_EQ (stateOf (*processor), s0);
    EXPECT_FALSE (mgr.canUndo());
    mgr.redo();
    EXPECT_EQ (stateOf (*processor), s1);
    EXPECT_EQ (mgr.getRedoDepth(), 1); // a redo keeps the rest
    mgr.redo();
    EXPECT_EQ (stateOf (*processor), s2);
    mgr.undo();
    // A new edit after an undo empties the redo stack.
    processor->setParamValueNotifyingHost (TpfxC::keyMixIndex, 0.5f);
    EXPECT_FALSE (mgr.canRedo());

    // A preset load is one step, and its undo gives back the list's selection by name.
    editor->getMainList().putPresetByIndex (1);
    editor->getMainList().putPresetByIndex (2);
    mgr.undo();
    EXPECT_EQ (editor->getMainList().getCurrentIndex(), 1);

    mgr.setUndoEnabled (false);
    const int depth = mgr.getUndoDepth();
    const KvPreset earlier = mgr.getCurrentState();
    const auto earlierState = stateOf (*processor);
    processor->setParamValueNotifyingHost (TpfxC::keyMixIndex, 0.25f);
    EXPECT_EQ (mgr.getUndoDepth(), depth);
    // While undo is off, undo, redo (with a redo history there) and a given step do nothing.
    ASSERT_TRUE (mgr.canRedo());
    const auto off = stateOf (*processor);
    mgr.undo();
    mgr.redo();
    mgr.pushUndoState (earlier);
    EXPECT_EQ (stateOf (*processor), off);
    EXPECT_EQ (mgr.getUndoDepth(), depth);
    EXPECT_TRUE (mgr.canRedo());
    // The menu bar does not offer them.
    auto& bar = editor->getMenuBar();
    bar.tick();
    EXPECT_FALSE (bar.getButton (MenuBarComp::undo).isEnabled());
    EXPECT_FALSE (bar.getButton (MenuBarComp::redo).isEnabled());

    // On again, a step of a given state ends the redo history and undoes to exactly that state.
    mgr.setUndoEnabled (true);
    mgr.pushUndoState (earlier);
    EXPECT_EQ (mgr.getUndoDepth(), depth + 1);
    EXPECT_FALSE (mgr.canRedo());
    bar.tick();
    EXPECT_TRUE (bar.getButton (MenuBarComp::undo).isEnabled());
    mgr.undo();
    EXPECT_EQ (stateOf (*processor), earlierState);
}

TEST (KvPluginPresetMgr, ABSwapsCopiesAndKeepsItsHistoriesPerSlot)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& mgr = editor->getPresetMgr();
    processor->setParamValueNotifyingHost (TpfxC::outGainIndex, 1.0f); // in A
    mgr.toggleAB(); // the first switch to B loads the first built-in preset
    EXPECT_TRUE (mgr.isBActive());
    EXPECT_EQ (processor->getParamValue (TpfxC::outGainIndex), 0.0f);
    EXPECT_EQ (editor->getMainList().getCurrentIndex(), -1);
    EXPECT_FALSE (mgr.canUndo()); // B's history is its own
    processor->setParamValueNotifyingHost (TpfxC::outGainIndex, 2.0f);
    mgr.toggleAB();
    EXPECT_EQ (processor->getParamValue (TpfxC::outGainIndex), 1.0f);
    EXPECT_EQ (mgr.getUndoDepth(), 1); // A's one edit
    mgr.toggleAB();
    EXPECT_EQ (processor->getParamValue (TpfxC::outGainIndex), 2.0f);

    // Copy: the other slot gets the present state, so switching changes nothing.
    const auto before = stateOf (*processor);
    mgr.copyToOtherSlot();
    mgr.toggleAB();
    EXPECT_EQ (stateOf (*processor), before);
}

TEST (KvPluginPresetMgr, ADragGoesOnThroughAnUndoRedoOrSwitchAsOneStepFromTheStateApplied)
{
    // A knob drag (one edit) through an undo, a redo or an A/B switch: its later writes are one
    // step of the active slot, whose undo gives the state the switch applied; a drag that writes
    // nothing more leaves no step, and an undo's redo history stays.
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& mgr = editor->getPresetMgr();
    const auto startDrag = [&]
    {
        processor->addGestureParam (TpfxC::outGainIndex);
        processor->beginGestures();
    };
    const auto write = [&] (float v) { processor->setParamNormalizedNotifyingHost (TpfxC::outGainIndex, v); };

    // Undo, then more drag.
    const auto s0 = stateOf (*processor);
    startDrag();
    write (0.6f);
    mgr.undo();
    EXPECT_EQ (stateOf (*processor), s0);
    EXPECT_TRUE (mgr.isEditing());
    for (float v : { 0.7f, 0.75f, 0.8f })
        write (v);
    processor->endGestures();
    const auto s2 = stateOf (*processor);
    EXPECT_EQ (mgr.getUndoDepth(), 1);
    EXPECT_FALSE (mgr.canRedo()) << "the rest of the drag is a new edit";
    mgr.undo();
    EXPECT_EQ (stateOf (*processor), s0);
    mgr.redo();
    EXPECT_EQ (stateOf (*processor), s2);

    // Undo, and the drag ends without another write: the undo stands as a plain one.
    startDrag();
    write (0.3f);
    mgr.undo();
    processor->endGestures();
    EXPECT_EQ (stateOf (*processor), s2);
    EXPECT_EQ (mgr.getUndoDepth(), 1);
    mgr.redo();
    EXPECT_NE (stateOf (*processor), s2);
    mgr.undo();
    EXPECT_EQ (stateOf (*processor), s2);

    // Undo and redo in one drag: the drag so far, the redone state and the rest of the drag are
    // a step each.
    startDrag();
    write (0.4f);
    const auto s3 = stateOf (*processor);
    mgr.undo();
    mgr.redo();
    EXPECT_EQ (stateOf (*processor), s3);
    for (float v : { 0.5f, 0.55f })
        write (v);
    processor->endGestures();
    EXPECT_EQ (mgr.getUndoDepth(), 3);
    EXPECT_FALSE (mgr.canRedo());
    mgr.undo();
    EXPECT_EQ (stateOf (*processor), s3);
    mgr.undo();
    EXPECT_EQ (stateOf (*processor), s2);

    // An A/B switch: the rest of the drag is one step of B, and A keeps the drag's first part.
    const int depthA = mgr.getUndoDepth();
    startDrag();
    write (0.9f);
    mgr.toggleAB();
    const auto b0 = stateOf (*processor);
    write (0.1f);
    write (0.15f);
    processor->endGestures();
    EXPECT_EQ (mgr.getUndoDepth(), 1);
    mgr.undo();
    EXPECT_EQ (stateOf (*processor), b0);
    mgr.toggleAB();
    EXPECT_EQ (mgr.getUndoDepth(), depthA + 1);
    EXPECT_NEAR (processor->getParamNormalized (TpfxC::outGainIndex), 0.9f, 1e-6f);
}

TEST (KvPluginPresetMgr, PowerFollowsTheBypassParameter)
{
    auto processor = edtest::makeProcessor();
    KvPluginPresetMgr mgr (*processor, nullptr);
    EXPECT_TRUE (mgr.isPowerOn());
    mgr.setPowerOn (false);
    EXPECT_EQ (processor->getParamValue (TpfxC::bypassIndex), 1.0f);
    EXPECT_FALSE (mgr.isPowerOn());
}

TEST (PresetSync, ASaveInOneInstanceAppearsInTheOther)
{
    auto pa = edtest::makeProcessor();
    auto pb = edtest::makeProcessor();
    edtest::OpenEditor a (*pa);
    edtest::OpenEditor b (*pb);
    b->getMainList().putPresetByIndex (1);
    pa->setParamValueNotifyingHost (TpfxC::outGainIndex, -4.0f);
    a->getMainList().saveAsUserPreset ("Shared", "from A");
    deliverMessages();
    EXPECT_EQ (b->getMainList().getUserPresetNames(), juce::StringArray ("Shared"));
    EXPECT_EQ (b->getMainList().getCurrentIndex(), 1); // its selection stays
    EXPECT_EQ (a->getMainList().getUserPresetNames(), juce::StringArray ("Shared")); // A did not reload twice
    EXPECT_EQ (pb->getParamValue (TpfxC::outGainIndex), -12.0f); // parameters untouched
}

TEST (PresetSync, InstancesSavingBeforeEitherMessageArrivesLoseNothing)
{
    auto pa = edtest::makeProcessor();
    auto pb = edtest::makeProcessor();
    edtest::OpenEditor a (*pa);
    edtest::OpenEditor b (*pb);
    auto& listA = a->getMainList();
    auto& listB = b->getMainList();
    auto onDisk = []
    {
        KvPresetStack records;
        EXPECT_FALSE (readPresetFile (records, bankFile().getFullPathName().toRawUTF8()).failed);
        juce::StringArray names;
        for (const auto& r : records)
            names.add (juce::String (r.name));
        names.sort (false);
        return names.joinIntoString (", ").toStdString();
    };
    auto sorted = [] (juce::StringArray names)
    {
        names.sort (false);
        return names.joinIntoString (", ").toStdString();
    };

    // Both save in the same turn of the message loop: the two change messages merge into one.
    listA.saveAsUserPreset ("From A", "");
    listB.saveAsUserPreset ("From B", "");
    deliverMessages();
    const std::string both = "From A, From B";
    EXPECT_EQ (onDisk(), both);
    EXPECT_EQ (sorted (listA.getUserPresetNames()), both);
    EXPECT_EQ (sorted (listB.getUserPresetNames()), both);

    // One removes a preset and changes another while the other adds one.
    pa->setParamValueNotifyingHost (TpfxC::outGainIndex, -5.0f);
    listA.putPresetByIndex (listA.findPresetByName ("From B"));
    pa->setParamValueNotifyingHost (TpfxC::outGainIndex, -5.0f);
    ASSERT_TRUE (listA.saveSelectedPreset());
    const KvPreset selected = listA.getSelectedPreset();
    KvPresetArray kept;
    kept.add (selected);
    listA.applyEditedUserPresets (kept, selected, listA.getCurrentIndex()); // "From A" deleted
    listB.saveAsUserPreset ("Third", "");
    deliverMessages();
    const std::string after = "From B, Third";
    EXPECT_EQ (onDisk(), after);
    EXPECT_EQ (sorted (listA.getUserPresetNames()), after);
    EXPECT_EQ (sorted (listB.getUserPresetNames()), after);
    const auto& changed = listB.getPresetByIndex (listB.findPresetByName ("From B"));
    EXPECT_EQ (changed.params[(size_t) TpfxC::outGainIndex], -5.0f);
    EXPECT_EQ (listA.getSelectedName(), "From B"); // A's selection survives the merge
}

TEST (PresetSync, AnEditorReadsTheBankAsItIsOnDiskWhenItOpens)
{
    auto processor = edtest::makeProcessor();
    KvPreset other ("From elsewhere", TpfxC::numParams);
    other.setPlugName ("Kv Test");
    bankFile().getParentDirectory().createDirectory();
    ASSERT_FALSE (writePresetBankXml ({ other }, bankFile().getFullPathName().toRawUTF8()).failed);
    edtest::OpenEditor editor (*processor);
    EXPECT_EQ (editor->getMainList().getUserPresetNames(), juce::StringArray ("From elsewhere"));
}

TEST (PresetSync, AFailedBankWriteKeepsTheOldBankAndTheListsAndSaysSo)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& list = editor->getMainList();
    list.saveAsUserPreset ("Kept", "");
    deliverMessages();
    const auto oldBank = bankFile().loadFileAsString();
    ASSERT_TRUE (oldBank.contains ("Kept"));
    {
        ScopedFullDisk full;
        list.saveAsUserPreset ("Lost on disk", std::string (400, 'x'));
    }
    deliverMessages();
    EXPECT_EQ (bankFile().loadFileAsString(), oldBank);
    EXPECT_EQ (list.getUserPresetNames(), juce::StringArray ("Kept", "Lost on disk"));
    auto* bar = editor->getInfoBar();
    EXPECT_TRUE (bar->getText().startsWith ("Could not save the user presets")) << bar->getText();
    EXPECT_EQ (bar->findColour (juce::Label::textColourId), juce::Colour (0xFFFF0000));
    // Nothing half-written is left beside the bank.
    EXPECT_EQ (bankFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*Presets*").size(), 1);
}

TEST (PresetImportExport, ExportedBankImportsToTheSamePresets)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& list = editor->getMainList();
    const juce::String names[] = { "Quote \" and & amp", "<angle> bracket", juce::String::fromUTF8 ("Grüße, café, Ærø") };
    float gain = -1.0f;
    for (const auto& n : names)
    {
        processor->setParamValueNotifyingHost (TpfxC::outGainIndex, gain -= 1.5f);
        list.saveAsUserPreset (n, "info of " + n);
    }
    const auto exported = kvtest::scratchDir ("export").getChildFile ("bank.xml");
    ASSERT_TRUE (editor->getMenuBar().getPresetText()->exportFile (exported));
    const KvPresetArray before = list.getUserPresetList();

    list.clearUserPresets();
    ASSERT_TRUE (editor->getMenuBar().getPresetText()->importFile (exported));
    ASSERT_EQ (list.getNumUserPresets(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& p = list.getUserPresetList().getReference (i);
        EXPECT_EQ (juce::String::fromUTF8 (p.name.c_str()), names[i]);
        EXPECT_TRUE (p == before.getReference (i));
        EXPECT_EQ (p.info, before.getReference (i).info);
    }
}

TEST (PresetImportExport, ABrokenOrHostileBankIsRefusedWithAMessage)
{
    auto processor = edtest::makeProcessor();
    edtest::OpenEditor editor (*processor);
    auto& list = editor->getMainList();
    list.saveAsUserPreset ("Mine", "");
    deliverMessages();
    const auto bank = bankFile().loadFileAsString();
    const auto dir = kvtest::scratchDir ("import");
    struct Case
    {
        const char* name;
        std::string content;
    } cases[] = {
        { "broken.xml", "<?xml version=\"1.0\"?>\n<presets><preset name=\"x\"><params>" },
        { "huge-index.xml", "<?xml version=\"1.0\"?>\n<presets><preset name=\"x\"><params><param index=\"99999999\" value=\"1\"/></params></preset></presets>" },
        { "not-a-bank.bin", std::string ("\x89PNG\r\n\x1a\n", 8) },
        { "empty.xml", "" },
    };
    for (const auto& c : cases)
    {
        const auto file = dir.getChildFile (c.name);
        file.replaceWithData (c.content.data(), c.content.size());
        editor->getInfoBar()->setText ({}, juce::dontSendNotification);
        EXPECT_FALSE (editor->getMenuBar().getPresetText()->importFile (file)) << c.name;
        EXPECT_EQ (list.getUserPresetNames(), juce::StringArray ("Mine")) << c.name;
        EXPECT_TRUE (editor->getInfoBar()->getText().startsWith ("Could not read " + juce::String (c.name)))
            << editor->getInfoBar()->getText();
    }
    deliverMessages();
    EXPECT_EQ (bankFile().loadFileAsString(), bank);
}
