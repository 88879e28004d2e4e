/*
 * Tests the list that joins built-in and user presets under one index: lookup, selection, the
 * modified mark, name clashes and stepping. A fixture ties a processor, the list and a preset
 * manager together without an editor. Selecting an entry writes its values to the processor, and
 * the modified state comes from comparing the processor's values with the selected preset. The
 * three built-in presets take indices 0 to 2, so user presets start at 3.
 */
#include "EditorTestSupport.h"
#include "KvPluginPresetMgr.h"
#include "KvPresetMgr.h"
#include "KvProcessor.h"
#include "TpfxC.h"

namespace
{
/** The test product's main list in a preset manager without an editor. */
struct ListFixture
{
    // Members are initialised in the order they are declared, not in the order written here. The
    // processor must stay first, since the list and the manager are both built from it, and the
    // manager is destroyed before the list registered with it.
    ListFixture() : processor (edtest::makeProcessor()), list (processor.get(), TpProcessor::productInfo), mgr (*processor, nullptr)
    {
        mgr.addPresetMgr (&list);
    }
    // Starts from the processor's present values, so the result has a full set of parameters and
    // differs only in name and output gain.
    KvPreset userPreset (const char* name, float gainDb)
    {
        KvPreset p = processor->getPreset();
        p.name = name;
        p.params[TpfxC::outGainIndex] = gainDb;
        return p;
    }
    std::unique_ptr<TpProcessor> processor;
    KvPresetMgr list;
    KvPluginPresetMgr mgr;
};
} // namespace

TEST (KvPresetMgr, FactoryThenUserPresetsInOrder)
{
    ListFixture f;
    f.list.addUserPreset (f.userPreset ("Mine", -3.0f), false);
    f.list.addUserPreset (f.userPreset ("Yours", -6.0f), false);
    EXPECT_EQ (f.list.getFactoryPresetNames(), juce::StringArray ("Default", "Quiet", "Presence"));
    EXPECT_EQ (f.list.getUserPresetNames(), juce::StringArray ("Mine", "Yours"));
    // Five entries make 0 to 4 valid. Index 5 and index -2 fall back to the first preset, while
    // -1, which stands for no selection, gives a preset with an empty name.
    struct Case
    {
        int index;
        const char* name;
    } cases[] = { { 0, "Default" }, { 2, "Presence" }, { 3, "Mine" }, { 4, "Yours" }, { 5, "Default" }, { -2, "Default" }, { -1, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (f.list.getPresetByIndex (c.index).name, c.name) << c.index;
}

TEST (KvPresetMgr, SelectingAppliesAndTheModifiedFlagFollowsEdits)
{
    ListFixture f;
    f.list.putPresetByIndex (1); // Quiet: -12 dB
    EXPECT_EQ (f.processor->getParamValue (TpfxC::outGainIndex), -12.0f);
    EXPECT_EQ (f.list.getDisplayName(), "Quiet");
    f.processor->setParamValueNotifyingHost (TpfxC::outGainIndex, -11.0f);
    EXPECT_TRUE (f.list.updateModified());
    EXPECT_EQ (f.list.getDisplayName(), "Quiet*");
    // The comparison is by value, not by history: returning to -12 clears the mark although two
    // edits were made.
    f.processor->setParamValueNotifyingHost (TpfxC::outGainIndex, -12.0f);
    EXPECT_FALSE (f.list.updateModified());
    f.processor->setParamValueNotifyingHost (TpfxC::outGainIndex, -11.0f);
    f.list.updateModified();
    f.list.putPresetByIndex (1); // reselecting clears it
    EXPECT_FALSE (f.list.isModified());

    // Saving over a user preset clears it too; over a factory preset nothing is saved.
    EXPECT_FALSE (f.list.saveSelectedPreset());
    // The new preset also becomes the selected one, which is why saveSelectedPreset() succeeds
    // below after failing on the built-in preset.
    f.list.saveAsUserPreset ("Mine", "");
    f.processor->setParamValueNotifyingHost (TpfxC::outGainIndex, -2.0f);
    EXPECT_TRUE (f.list.updateModified());
    EXPECT_TRUE (f.list.saveSelectedPreset());
    EXPECT_FALSE (f.list.isModified());
    EXPECT_EQ (f.list.getSelectedPreset().params[TpfxC::outGainIndex], -2.0f);

    // A record shorter than the list compares only its own values.
    KvPreset shortRecord ("s", 1);
    EXPECT_TRUE (f.list.matchesCurrentParams (shortRecord)); // bypass 0 == 0
}

TEST (KvPresetMgr, NameClashesGetCopyNamesOrOverwrite)
{
    ListFixture f;
    EXPECT_TRUE (f.list.addUserPreset (f.userPreset ("Vocal", -1.0f), false));
    EXPECT_TRUE (f.list.addUserPreset (f.userPreset ("Vocal", -2.0f), false));
    EXPECT_TRUE (f.list.addUserPreset (f.userPreset ("Vocal", -3.0f), true));
    EXPECT_EQ (f.list.getUserPresetNames(), juce::StringArray ("Vocal", "Vocal - Copy", "Vocal - Copy (2)"));
    // Three built-in presets plus position 2 among the user presets. Only the third call passed
    // true, which selects the added preset.
    EXPECT_EQ (f.list.getCurrentIndex(), 3 + 2);
    f.processor->setOverwritePresets (true);
    // With overwriting on, the clash replaces the first "Vocal" in place: the count stays 3, its
    // gain becomes -9 and the selection moves to index 3.
    EXPECT_TRUE (f.list.addUserPreset (f.userPreset ("Vocal", -9.0f), true));
    EXPECT_EQ (f.list.getNumUserPresets(), 3);
    EXPECT_EQ (f.list.getUserPresetList().getReference (0).params[TpfxC::outGainIndex], -9.0f);
    EXPECT_EQ (f.list.getCurrentIndex(), 3);
    f.processor->setOverwritePresets (false);
    // Two copy names exist already, so these 97 calls take "Vocal - Copy (3)" to "Vocal - Copy
    // (99)". The next clash finds no free name and is refused.
    for (int n = 3; n <= 99; ++n)
        f.list.addUserPreset (f.userPreset ("Vocal", 0.0f), false);
    EXPECT_FALSE (f.list.addUserPreset (f.userPreset ("Vocal", 0.0f), false)); // all 99 copy names taken
    // A user preset may carry a factory name; lookups find the factory one first.
    f.list.addUserPreset (f.userPreset ("Quiet", 0.0f), false);
    EXPECT_EQ (f.list.findPresetByName ("Quiet"), 1);

    // Number 0 leaves the name as it is. With an empty suffix, number 1 is written out, and the
    // search below goes on to 2 because "A" and "A (1)" are taken.
    EXPECT_EQ (KvPresetMgr::makeCopyName ("X", " - Copy", 0), "X");
    EXPECT_EQ (KvPresetMgr::makeCopyName ("X", "", 1), "X (1)");
    EXPECT_EQ (makeUniquePresetName ({ "A", "A (1)" }, "A", {}), "A (2)");
}

TEST (KvPresetMgr, NextAndPreviousWrap)
{
    ListFixture f;
    // One user preset after the three built-in ones makes 3 the last index, where the steps wrap.
    f.list.addUserPreset (f.userPreset ("Mine", -3.0f), false);
    f.list.previousPreset(); // from no selection: the last entry
    EXPECT_EQ (f.list.getCurrentIndex(), 3);
    f.list.nextPreset();
    EXPECT_EQ (f.list.getCurrentIndex(), 0);
    f.list.previousPreset();
    EXPECT_EQ (f.list.getCurrentIndex(), 3);
}
