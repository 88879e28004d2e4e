#pragma once
// One table-driven triode stage: a two-state system whose output and per-sample state
// increments are looked up as functions of (input, s0, s1), and the pair of stages that makes
// one tube type. Records come from the allocation hooks; processing never allocates.

#include "TS2TableMgr.h"

#include <cstdint>

/** Rest states (s0, s1) of the tube types; both stages of a type share one pair. */
struct TubeRest
{
    static constexpr float x[2] = { 1.3834078f, 193.77351f };
    static constexpr float u[2] = { 3.0318148f, 83.879021f };
};

struct TubeStage
{
    double s0;            // first state
    double s1;            // second state
    float lo0, hi0;       // range of s0: axis 1 of the CK table
    float lo1, hi1;       // range of s1: axis 2 of the CO table
    char* name;           // "_unk" when created without one
    const MDTab* vo;      // output, not owned
    const MDTab* ck;      // increment of s0, not owned
    const MDTab* co;      // increment of s1, not owned
    const float* rest;    // rest (s0, s1), not owned
    int32_t sampleCount;
    // The three tables' data when they share one grid (as generated tables do): one located
    // cell then serves all three lookups. Null otherwise.
    const TabData* sharedVo;
    const TabData* sharedCk;
    const TabData* sharedCo;
    // The three tables interleaved (TS2TableMgr::getPackedStage): one vector blend serves all
    // three. Set through TubeStagePair::setTables; null otherwise.
    const float* packed;

    /** A stage on the built-in zero tables, states 0; null when no memory was obtained. */
    static TubeStage* create (const char* name = nullptr);
    static void destroy (TubeStage* stage);

    /** Stores the tables (null ones stand for the built-in zero table) and takes the state
        ranges from the CK and CO axes; the states stay as they are. */
    void setTables (const MDTab* voTab, const MDTab* ckTab, const MDTab* coTab, const float* restPair);
    void resetToRest();

    /** Output for x from the states before the update; then the states advance by their
        increments and are clamped to their ranges. Inline, so that a caller can interleave
        independent stages: each is one long chain of dependent lookups. */
    [[gnu::always_inline]] float processSample (float x)
    {
        const float a = (float) s0;
        const float b = (float) s1;
        float y, d0, d1;
        if (packed != nullptr)
        {
            float r[3];
            LinSplineMDTab::blend3Packed (packed, LinSplineMDTab::locate3 (*sharedVo, x, a, b), r);
            y = r[0];
            d0 = r[1];
            d1 = r[2];
        }
        else if (sharedVo != nullptr)
        {
            const LinSplineMDTab::Cell3 cell = LinSplineMDTab::locate3 (*sharedVo, x, a, b);
            y = LinSplineMDTab::blend3 (sharedVo->values, cell);
            d0 = LinSplineMDTab::blend3 (sharedCk->values, cell);
            d1 = LinSplineMDTab::blend3 (sharedCo->values, cell);
        }
        else
        {
            y = vo->eval3 (x, a, b);
            d0 = ck->eval3 (x, a, b);
            d1 = co->eval3 (x, a, b);
        }

        s1 += d1;
        s0 += d0;

        if (s0 < lo0)
            s0 = lo0;
        else if (s0 > hi0)
            s0 = hi0;
        if (s1 < lo1)
            s1 = lo1;
        else if (s1 > hi1)
            s1 = hi1;

        ++sampleCount;
        return y;
    }
};

struct TubeStagePair
{
    TubeStage* stage1; // owned, "1"
    TubeStage* stage2; // owned, "2"

    /** Null when no memory was obtained. */
    static TubeStagePair* create();
    static void destroy (TubeStagePair* pair);

    /** Stage 1 gets VO1, CK1, CO1, stage 2 VO2, CK2, CO2, both the set's rest pair. */
    void setTables (const TubeTableSet& set);
    void resetToRest();

    float processSample (float x) { return stage2->processSample (stage1->processSample (x)); }

    /** Channel c's n samples through pairs[c], in place: exactly what processSample gives sample
        after sample. Each stage is one long chain of dependent lookups, so the loop runs the
        second stages one sample behind the first, and two channels side by side, to keep up to
        four independent chains in flight. */
    static void processChannels (TubeStagePair* const* pairs, float* const* x, int channels, int n);
};
