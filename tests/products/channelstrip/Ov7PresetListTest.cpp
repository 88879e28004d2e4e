// The channel strip's preset lists on its processor, without its editor: the main list and the
// "Gate", "Comp" and "EQ" section lists over their parameter ranges.

#include "KvPluginPresetMgr.h"
#include "KvPresetMgr.h"
#include "Ov7FactoryPresets.h"
#include "Ov7Processor.h"

#include <gtest/gtest.h>

namespace
{
// Runs during static initialisation, before a test body can construct a processor. The final 0
// keeps a value that is already in the environment, and setenv still returns 0 then.
const bool tablesNamed = setenv ("KV_COMMON_DATA_DIR", KV_TEST_COMMON_DATA_DIR, 0) == 0;

// The lists hold a pointer to the processor, so it must outlive this object. Members are built in
// declaration order and destroyed in reverse, so mgr goes before the four lists registered with
// it.
struct Lists
{
    // The two numbers are the parameter count, then the first index: gate covers 79 to 92, comp 94
    // to 107 and eq 6 to 77.
    explicit Lists (Ov7Processor& p)
        : main (&p, p.getProductInfo()),
          gate (&p, "Gate", Ov7FactoryPresets::gatePresets, 14, 79),
          comp (&p, "Comp", Ov7FactoryPresets::compPresets, 14, 94),
          eq (&p, "EQ", Ov7FactoryPresets::eqPresets, 72, 6),
          mgr (p, nullptr)
    {
        for (auto* l : { &main, &gate, &comp, &eq })
            mgr.addPresetMgr (l);
    }
    KvPresetMgr main, gate, comp, eq;
    KvPluginPresetMgr mgr;
};

// Snapshots parameters 0 to 122 by index, so two results can be compared element by element.
std::vector<float> valuesOf (Ov7Processor& p)
{
    std::vector<float> v;
    for (int i = 0; i < 123; ++i)
        v.push_back (p.getParamValue (i));
    return v;
}
} // namespace

TEST (Ov7PresetLists, SectionListsTouchOnlyTheirParameterRanges)
{
    auto p = std::make_unique<Ov7Processor>();
    p->init();
    Lists lists (*p);
    EXPECT_EQ (lists.gate.getPlugName(), "Ostavel 7 Gate");
    EXPECT_EQ (lists.eq.getPlugName(), "Ostavel 7 EQ");
    // Here the first index comes before the count, the reverse of the constructor arguments in
    // Lists.
    struct Case
    {
        KvPresetMgr* list;
        int first, count;
    } cases[] = { { &lists.gate, 79, 14 }, { &lists.comp, 94, 14 }, { &lists.eq, 6, 72 } };
    for (const auto& c : cases)
    {
        // Without a second preset the loop below, which starts at 1, would check nothing.
        ASSERT_GT (c.list->getNumFactoryPresets(), 1);
        for (int index = 1; index < c.list->getNumFactoryPresets(); ++index)
        {
            const auto before = valuesOf (*p);
            c.list->putPresetByIndex (index);
            const auto after = valuesOf (*p);
            for (int i = 0; i < 123; ++i)
            {
                // The range is half open: for gate, 79 + 14 = 93 is already outside.
                if (i < c.first || i >= c.first + c.count)
                {
                    EXPECT_EQ (after[(size_t) i], before[(size_t) i])
                        << c.list->getSectionName() << " " << index << " param " << i;
                }
            }
            EXPECT_EQ (c.list->getCurrentIndex(), index);
            EXPECT_FALSE (c.list->isModified());
            // The list's values are the parameters now.
            EXPECT_TRUE (c.list->matchesCurrentParams (c.list->getSelectedPreset()));
        }
    }
}

TEST (Ov7PresetLists, LoadingAMainPresetReselectsTheSections)
{
    auto p = std::make_unique<Ov7Processor>();
    p->init();
    Lists lists (*p);
    lists.main.putPresetByIndex (0); // "Default"
    for (auto* section : { &lists.gate, &lists.comp, &lists.eq })
        EXPECT_EQ (section->getCurrentIndex(), section->findMatchingPreset()) << section->getSectionName();
    // A gate preset loaded afterwards leaves the other lists' selections alone.
    const int compBefore = lists.comp.getCurrentIndex();
    lists.gate.putPresetByIndex (1);
    EXPECT_EQ (lists.comp.getCurrentIndex(), compBefore);
    // One undo step per load; undoing restores the gate's values.
    EXPECT_TRUE (lists.mgr.canUndo());
    // Reverts the gate load alone, the latest step, not the main preset before it.
    lists.mgr.undo();
    EXPECT_TRUE (lists.gate.matchesCurrentParams (lists.gate.getPresetByIndex (lists.gate.findMatchingPreset())));
}
