/*
 * Creates the triode stages, connects them to their lookup tables and runs blocks of samples
 * through pairs of them in place. Setting the tables also decides how a stage looks values up:
 * from one interleaved copy, from one cell shared by three tables, or table by table. New tables
 * bring a new rest pair but leave the states alone, so resetToRest has to follow when a stage
 * should start from it.
 */
#include "TubeStage.h"

#include "KvAlloc.h"
#include "TS2TableMgr.h"

namespace
{
const float zeroRest[2] = { 0.0f, 0.0f };

// Built on the first call and kept until the program ends, so stages can hold the pointer without
// owning it.
const MDTab* zeroTab()
{
    static const LinSplineMDTab tab (tubeFallbackTable());
    return &tab;
}
} // namespace

TubeStage* TubeStage::create (const char* stageName)
{
    auto* stage = kvAllocArray<TubeStage> (1);
    if (stage == nullptr)
        return nullptr;
    stage->name = kvStrDup (stageName != nullptr ? stageName : "_unk");
    if (stage->name == nullptr)
    {
        kvFree (stage);
        return nullptr;
    }
    // Four nulls select the zero tables, so processSample has valid pointers even before real
    // tables arrive.
    stage->setTables (nullptr, nullptr, nullptr, nullptr);
    return stage;
}

void TubeStage::destroy (TubeStage* stage)
{
    if (stage == nullptr)
        return;
    kvFree (stage->name);
    kvFree (stage);
}

void TubeStage::setTables (const MDTab* voTab, const MDTab* ckTab, const MDTab* coTab, const float* restPair)
{
    vo = voTab != nullptr ? voTab : zeroTab();
    ck = ckTab != nullptr ? ckTab : zeroTab();
    co = coTab != nullptr ? coTab : zeroTab();
    rest = restPair != nullptr ? restPair : zeroRest;
    lo0 = ck->breakpoint (1, 0);
    hi0 = ck->breakpoint (1, ck->numPoints (1) - 1);
    lo1 = co->breakpoint (2, 0);
    hi1 = co->breakpoint (2, co->numPoints (2) - 1);

    // Cleared before the checks below, so an early return leaves the stage on the table-by-table
    // path with no pointer to earlier data.
    sharedVo = sharedCk = sharedCo = nullptr;
    packed = nullptr;
    const TabData* data[3] = {};
    const MDTab* tabs[3] = { vo, ck, co };
    for (int n = 0; n < 3; ++n)
    {
        const auto* lin = dynamic_cast<const LinSplineMDTab*> (tabs[n]);
        data[n] = lin != nullptr ? lin->getTable() : nullptr;
        if (data[n] == nullptr || data[n]->numDims != 3)
            return;
    }
    if (LinSplineMDTab::sameGrid (*data[0], *data[1]) && LinSplineMDTab::sameGrid (*data[0], *data[2]))
    {
        sharedVo = data[0];
        sharedCk = data[1];
        sharedCo = data[2];
    }
}

void TubeStage::resetToRest()
{
    s0 = rest[0];
    s1 = rest[1];
}

//==============================================================================

TubeStagePair* TubeStagePair::create()
{
    auto* pair = kvAllocArray<TubeStagePair> (1);
    if (pair == nullptr)
        return nullptr;
    pair->stage1 = TubeStage::create ("1");
    pair->stage2 = TubeStage::create ("2");
    if (pair->stage1 == nullptr || pair->stage2 == nullptr)
    {
        // Both stages were requested before the test, and TubeStage::destroy accepts null, so a
        // half-made pair is released whole.
        destroy (pair);
        return nullptr;
    }
    return pair;
}

void TubeStagePair::destroy (TubeStagePair* pair)
{
    if (pair == nullptr)
        return;
    TubeStage::destroy (pair->stage1);
    TubeStage::destroy (pair->stage2);
    kvFree (pair);
}

void TubeStagePair::setTables (const TubeTableSet& set)
{
    stage1->setTables (set.get (TubeTableSet::vo1), set.get (TubeTableSet::ck1), set.get (TubeTableSet::co1), set.rest);
    stage2->setTables (set.get (TubeTableSet::vo2), set.get (TubeTableSet::ck2), set.get (TubeTableSet::co2), set.rest);
    // The interleaved copy only stands in for the tables it was made from.
    TubeStage* stages[2] = { stage1, stage2 };
    // tabs holds three tables per stage, output first: index 0 belongs to stage 1 and index 3 to
    // stage 2. This has to follow the setTables calls, which reset packed to null.
    for (int s = 0; s < 2; ++s)
        if (stages[s]->sharedVo != nullptr && set.packed[s] != nullptr
            && stages[s]->sharedVo == set.tabs[3 * s].getTable())
            stages[s]->packed = set.packed[s];
}

void TubeStagePair::resetToRest()
{
    stage1->resetToRest();
    stage2->resetToRest();
}

namespace
{
/** Up to two channels, each stage 2 a sample behind its stage 1 (the stage-1 outputs wait in
    held[]); every stage meets its samples in order, so the results are those of a plain loop. */
template <int channels>
void runPipelined (TubeStagePair* const* pairs, float* const* x, int n)
{
    TubeStage* first[channels];
    TubeStage* second[channels];
    float held[channels];
    for (int c = 0; c < channels; ++c)
    {
        first[c] = pairs[c]->stage1;
        second[c] = pairs[c]->stage2;
        // Needs n of at least 1. With n = 3, f0 is made here; the loop makes f1 and writes x[0]
        // from f0, then makes f2 and writes x[1] from f1; the last loop writes x[2] from f2.
        held[c] = first[c]->processSample (x[c][0]);
    }
    for (int i = 1; i < n; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float next = first[c]->processSample (x[c][i]);
            x[c][i - 1] = second[c]->processSample (held[c]);
            held[c] = next;
        }
    for (int c = 0; c < channels; ++c)
        x[c][n - 1] = second[c]->processSample (held[c]);
}
} // namespace

void TubeStagePair::processChannels (TubeStagePair* const* pairs, float* const* x, int channels, int n)
{
    if (n <= 0)
        return;
    // Three channels give one run of two and one run of one.
    int c = 0;
    for (; c + 2 <= channels; c += 2)
        runPipelined<2> (pairs + c, x + c, n);
    for (; c < channels; ++c)
        runPipelined<1> (pairs + c, x + c, n);
}
