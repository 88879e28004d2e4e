#include "TubeStage.h"

#include "KvAlloc.h"
#include "TS2TableMgr.h"

namespace
{
const float zeroRest[2] = { 0.0f, 0.0f };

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
