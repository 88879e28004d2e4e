// The panner's container and host parameter table: contexts and rates, the 87 descriptors with
// their names, ranges, defaults, flags and texts, the distance display's units, the commands,
// the slot-1 guard and the HRTF folders handed to the engine.

#include "DPanFx.h"
#include "KvAlloc.h"
#include "KvDPanC.h"
#include "LargeHall.h"
#include "Sv7ParamTable.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Stands in for the host's folder lookup with two fixed paths, so a test can compare the list it
// gets back entry by entry and in order.
struct Folders : public KvDPanHelper
{
    // The assignment replaces whatever the vector held, so the result doesn't depend on what the
    // caller passed in.
    void getHrtfFolders (std::vector<std::string>& out) override { out = { "/first/folder", "/second" }; }
};

// Builds a container in the order a host does: default context, then the rate, input count and
// helper, then createEffect, which reads the finished context. The helper is kept as a raw
// pointer, so it must outlive the returned container. A failed creation is only recorded by
// EXPECT_TRUE; the container is still returned, without the effect the tests go on to use.
std::unique_ptr<KvDPanC> makeContainer (float rate = 48000.0f, int numIn = 2, KvDPanHelper* helper = nullptr)
{
    auto c = std::make_unique<KvDPanC>();
    auto* ctx = static_cast<KvDPanContext*> (c->createDefaultContext());
    ctx->sampleRate = rate;
    ctx->numIn = numIn;
    ctx->helper = helper;
    EXPECT_TRUE (c->createEffect (ctx));
    return c;
}

// Formats the value passed in, not the one stored in the descriptor, so a text can be checked
// without changing the parameter. The formatting calls receive only a pointer, hence a buffer of
// exactly FxUIParam::textSize.
std::string text (KvDPanC& c, int index, float value, bool unit = false)
{
    char buffer[FxUIParam::textSize];
    if (unit)
        c.getParam (index)->getValueTextWithUnit (value, buffer);
    else
        c.getParam (index)->getValueText (value, buffer);
    return buffer;
}

/** Sets a descriptor as the host does and lets the engine take the value. */
void setParam (KvDPanC& c, int index, float value)
{
    c.getParam (index)->setValue (value);
}

// Runs n zero samples through both channels so that the engine takes values set beforehand;
// settings are checked in the engine only after such a call. The vectors start zeroed, and input
// and output don't share memory. The left output is copied out only when asked for.
void processSilence (KvDPanC& c, int n, std::vector<float>* left = nullptr)
{
    std::vector<float> inL ((size_t) n), inR ((size_t) n), outL ((size_t) n), outR ((size_t) n);
    float* in[2] = { inL.data(), inR.data() };
    float* out[2] = { outL.data(), outR.data() };
    c.process (in, out, (uint64_t) n);
    if (left != nullptr)
        *left = outL;
}
} // namespace

// The pairs probe the edges between neighbouring rates. 46050 lies 1950 from both 44100 and 48000,
// and 184200 lies 7800 from both 176400 and 192000: a tie goes to the lower rate. The middle of
// 11025 and 16000 is 13512.5, so 13512 goes down and 13513 goes up. Rates below the lowest, even
// 1, give 8000.
TEST (KvDPanCTest, EngineRateIsTheNearestStandardRate)
{
    const std::vector<std::pair<int, int>> cases = {
        { 44100, 44100 }, { 50000, 48000 }, { 46050, 44100 }, { 7000, 8000 }, { 192000, 192000 },
        { 11025, 11025 }, { 13512, 11025 }, { 13513, 16000 }, { 100000, 96000 }, { 184200, 176400 }, { 1, 8000 },
    };
    for (const auto& [host, engine] : cases)
        EXPECT_EQ (KvDPanC::nearestSampleRate (host), engine) << host;

    // A host at 50000 Hz gets an engine that runs at 48000, and the block length follows the
    // engine's rate: 960 samples are 20 ms at 48000.
    auto c = makeContainer (50000.0f);
    EXPECT_EQ (c->getEffect()->getSampleRate(), 48000.0f);
    EXPECT_EQ (c->getEngine()->getBlockLength(), 960);
}

// One or two inputs into exactly two outputs are accepted. 192000 Hz is still supported and 200000
// is not, so the rate is refused there even though nearestSampleRate maps any higher host rate to
// a standard one.
TEST (KvDPanCTest, SupportedContexts)
{
    struct Case
    {
        int numIn, numOut;
        float rate;
        bool supported;
    };
    const std::vector<Case> cases = {
        { 2, 2, 48000.0f, true },   { 1, 2, 44100.0f, true },   { 2, 1, 48000.0f, false }, { 3, 2, 48000.0f, false },
        { 2, 2, 192000.0f, true },  { 2, 2, 200000.0f, false }, { 0, 2, 48000.0f, false }, { 1, 1, 48000.0f, false },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.numIn << " in " << k.numOut << " out " << k.rate);
        KvDPanC c;
        auto* ctx = c.createDefaultContext();
        ctx->numIn = k.numIn;
        ctx->numOut = k.numOut;
        ctx->sampleRate = k.rate;
        EXPECT_EQ (c.isContextSupported (ctx), k.supported);
        // createEffect must agree with isContextSupported. A refused context stays with the
        // caller, which deletes it; after a success the test no longer touches it.
        const bool created = c.createEffect (ctx);
        EXPECT_EQ (created, k.supported);
        if (! created)
            delete ctx;
        EXPECT_EQ (c.getEffect() != nullptr, k.supported);
    }
    // The default context, and no mono-to-stereo form of the framework's.
    KvDPanC c;
    // This context never goes to createEffect, so the test owns it and the unique_ptr frees it.
    std::unique_ptr<KvfxContext> ctx (c.createDefaultContext());
    EXPECT_EQ (ctx->sampleRate, 48000.0f);
    EXPECT_EQ (ctx->numIn, 2);
    EXPECT_EQ (ctx->numOut, 2);
    EXPECT_EQ (ctx->numSc, 0);
    EXPECT_EQ (static_cast<KvDPanContext*> (ctx.get())->helper, nullptr);
    EXPECT_FALSE (c.supportsMonoToStereo (true));
}

// Pins the numbering that the other tests rely on when they address a parameter by index. Indices
// 0 to 54 are listed row by row; the eight slots follow with four descriptors each, 55 + 8 * 4 =
// 87 in all.
TEST (KvDPanCTest, TheDescriptorTable)
{
    struct Row
    {
        int index;
        const char* name;
        float min, max, def;
        int32_t flags;
    };
    const std::vector<Row> rows = {
        { 0, "X", -100, 100, 0, 0 },
        { 1, "Y", -100, 100, 10, 0 },
        { 2, "Z", -100, 100, 0, 0 },
        { 3, "Width", 0, 180, 30, 0x20 },
        { 4, "Direct Enable", 0, 1, 1, 0x04 },
        { 5, "Reflect Enable", 0, 1, 0, 0x04 },
        { 6, "Reverb Enable", 0, 1, 0, 0x04 },
        { 7, "Direct Gain", -36, 12, 0, 0 },
        { 8, "Reflect Gain", -36, 12, 0, 0 },
        { 9, "Reverb Gain", -36, 12, 0, 0 },
        { 10, "Direct Rolloff", -12, 0, 0, 0 },
        { 11, "Reflect Rolloff", -12, 0, 0, 0 },
        { 12, "Reverb Rolloff", -12, 0, 0, 0 },
        { 13, "Direct FiltLen", 1, 256, 64, 0x04 },
        { 14, "Reflect FiltLen", 1, 256, 16, 0x04 },
        { 15, "Left Refl Enable", 0, 1, 0, 0x04 },
        { 16, "Right Refl Enable", 0, 1, 0, 0x04 },
        { 17, "Front Refl Enable", 0, 1, 0, 0x04 },
        { 18, "Back Refl Enable", 0, 1, 0, 0x04 },
        { 19, "Top Refl Enable", 0, 1, 0, 0x04 },
        { 20, "Bottom Refl Enable", 0, 1, 0, 0x04 },
        { 21, "Left Refl Dist", 1, 100, 10, 0 },
        { 22, "Right Refl Dist", 1, 100, 10, 0 },
        { 23, "Front Refl Dist", 1, 100, 10, 0 },
        { 24, "Back Refl Dist", 1, 100, 10, 0 },
        { 25, "Top Refl Dist", 1, 100, 10, 0 },
        { 26, "Bottom Refl Dist", 1, 100, 10, 0 },
        { 27, "Left Refl Material", 0, 18, 0, 0x04 },
        { 28, "Right Refl Material", 0, 18, 0, 0x04 },
        { 29, "Front Refl Material", 0, 18, 0, 0x04 },
        { 30, "Back Refl Material", 0, 18, 0, 0x04 },
        { 31, "Top Refl Material", 0, 18, 0, 0x04 },
        { 32, "Bottom Refl Material", 0, 18, 0, 0x04 },
        { 33, "Rvb Time", 0.5f, 60, 2.5f, 0x01 },
        { 34, "Rvb Size", 0, 1, 0.5f, 0 },
        { 35, "Rvb EDamp", 20, 20000, 6700, 0x01 },
        { 36, "Rvb LDamp", 20, 20000, 4200, 0x01 },
        { 37, "Rvb Delay", 0, 0.25f, 0, 0x20 },
        { 38, "Output Config", 0, 4, 0, 0x24 },
        { 39, "Gain", -18, 18, 0, 0 },
        { 40, "Doppler Enable", 0, 1, 0, 0x04 },
        { 41, "Bypass", 0, 1, 0, 0x04 },
        { 42, "Mode", 0, 1, 0, 0x24 },
        { 43, "NHM Enable", 0, 1, 1, 0x04 },
        { 44, "Seq Enable", 0, 1, 0, 0x04 },
        { 45, "Spherical", 0, 1, 0, 0x04 },
        { 46, "Sync", 0, 1, 0, 0x04 },
        { 47, "LFO Rate", 0, 200, 120, 0 },
        { 48, "Beat Mul", 0, 8, 4, 0x24 },
        { 49, "Beat Mod", 0, 2, 0, 0x24 },
        { 50, "Seq Dir", 0, 4, 0, 0x24 },
        { 51, "Mute Flyback", 0, 1, 0, 0x04 },
        { 52, "Num Slots", 2, 8, 2, 0x04 },
        { 53, "Interp Shape", 0, 2, 0, 0x24 },
        { 54, "Shape Warp", 0, 1, 0.5f, 0 },
    };
    auto c = makeContainer();
    // Fatal on a mismatch, because the loops below index up to 86 and would otherwise run past a
    // shorter table.
    ASSERT_EQ (c->getNumParams(), 87);
    for (const Row& r : rows)
    {
        SCOPED_TRACE (r.index);
        const FxUIParam* d = c->getParam (r.index);
        EXPECT_STREQ (d->getName(), r.name);
        EXPECT_FLOAT_EQ (d->getMin(), r.min);
        EXPECT_FLOAT_EQ (d->getMax(), r.max);
        EXPECT_FLOAT_EQ (d->getDefault(), r.def);
        // Nothing has been set yet, so the current value must equal the default in a new
        // container.
        EXPECT_FLOAT_EQ (d->getValue(), r.def);
        EXPECT_EQ (d->flags, r.flags);
        // Among these rows only Rvb Time at index 33 has a power other than 1.
        EXPECT_FLOAT_EQ (d->power, r.index == 33 ? 1.572713f : 1.0f);
    }
    for (int s = 1; s <= 8; ++s)
    {
        // Slot 1 starts at 55, slot 2 at 59 and slot 8 at 55 + 4 * 7 = 83, which puts its Z at 86,
        // the last index.
        const int first = 55 + 4 * (s - 1);
        const char* const parts[] = { "Enable", "X", "Y", "Z" };
        for (int k = 0; k < 4; ++k)
        {
            const FxUIParam* d = c->getParam (first + k);
            EXPECT_EQ (std::string (d->getName()), "Slot" + std::to_string (s) + " " + parts[k]);
            // All slot descriptors carry 0x08; Enable adds the 0x04 that the on/off rows above
            // also have.
            EXPECT_EQ (d->flags, k == 0 ? 0x0C : 0x08);
            EXPECT_FLOAT_EQ (d->getMin(), k == 0 ? 0.0f : -100.0f);
            EXPECT_FLOAT_EQ (d->getMax(), k == 0 ? 1.0f : 100.0f);
            // Slot 1 is the only one enabled by default, in line with the guard that keeps it on.
            EXPECT_FLOAT_EQ (d->getDefault(), k == 0 && s == 1 ? 1.0f : 0.0f);
        }
    }
    EXPECT_STREQ (c->getParam (86)->getName(), "Slot8 Z");
    // The late reverb runs fully wet inside the engine.
    EXPECT_FLOAT_EQ (c->getEngine()->getHall()->fxMix.value, 1.0f);
}

TEST (KvDPanCTest, ValueTexts)
{
    auto c = makeContainer();
    struct Case
    {
        int index;
        float value;
        bool unit;
        const char* text;
    };
    // Some texts aren't the plain number. Width below 10 reads "Mono" with or without a unit. Beat
    // Mul steps in powers of two around index 4: 0 is 1/16, 4 is 1, 5 is x2 and 8 is x16. Rvb
    // Delay is stored in seconds but shown in milliseconds, so 0.033 reads "33".
    const std::vector<Case> cases = {
        { 3, 9.9f, false, "Mono" },          { 3, 9.9f, true, "Mono" },
        { 3, 10.0f, true, "10 deg" },        { 3, 30.0f, false, "30" },
        { 48, 4.0f, false, "1" },            { 48, 0.0f, false, "1/16" },
        { 48, 8.0f, false, "x16" },          { 48, 5.0f, false, "x2" },
        { 49, 1.0f, false, "dotted" },       { 49, 2.0f, false, "triplet" },
        { 50, 4.0f, false, "Fwd-Bkwd" },     { 53, 2.0f, false, "Sinusoid" },
        { 37, 0.25f, true, "250 ms" },       { 37, 0.033f, false, "33" },
        { 38, 0.0f, false, "Headphones" },   { 38, 3.0f, false, "Spkrs 30 deg" },
        { 42, 1.0f, false, "Binaural to spkr" }, { 27, 0.0f, false, "Perfect reflector" },
        { 32, 12.0f, false, "Curtain" },     { 32, 18.0f, false, "Audience" },
        { 0, -3.0f, true, "-3.00 ft" },      { 4, 1.0f, false, "On" },
        { 7, -6.0f, true, "-6.0 dB" },       { 33, 2.5f, true, "2.5 sec" },
        { 34, 0.4f, true, "40 %" },          { 35, 6700.0f, false, "6700" },
        { 54, 0.5f, false, "0.500" },        { 13, 64.0f, false, "64" },
    };
    for (const Case& k : cases)
        EXPECT_EQ (text (*c, k.index, k.value, k.unit), k.text) << k.index << " " << k.value;

    // Typed text goes back through the same scaling: 120 ms becomes 0.12 s. "X4" is matched
    // regardless of case and is two doublings above index 4, hence 6.
    EXPECT_NEAR (c->getParam (37)->textToValue ("120"), 0.12f, 1e-6f);
    EXPECT_NEAR (c->getParam (48)->textToValue ("X4"), 6.0f, 1e-6f);
    // An index outside the list still gives a name: -1 gives that of index 0, and 9 gives a
    // loudspeaker name.
    EXPECT_EQ (std::string (KvDPanC::getOutputConfigName (-1)), "Headphones");
    EXPECT_EQ (std::string (KvDPanC::getOutputConfigName (2)), "Spkrs 20 deg");
    EXPECT_EQ (std::string (KvDPanC::getOutputConfigName (9)), "Spkrs 40 deg");
}

// A unit in the typed text wins over the display's unit; a bare number is taken in the display's
// unit. So "1" is 3.2808 ft when metric, while "3 ft" stays 3 and is shown as 3 / 3.2808 = 0.91.
// Units are read in either case, and in "1 mft" the feet win.
TEST (KvDPanCTest, DistancesAreStoredInFeetAndShownInEitherUnit)
{
    auto c = makeContainer();
    FxUIParam* x = c->getParam (0);
    struct Case
    {
        bool metric;
        const char* typed;
        float stored;
        const char* shown;
    };
    const std::vector<Case> cases = {
        { true, "1", 3.280839895f, "1.00" },  { true, "3 ft", 3.0f, "0.91" }, { true, "2 m", 6.56167979f, "2.00" },
        { true, "3 F", 3.0f, "0.91" },        { false, "1 m", 3.280839895f, "3.28" }, { false, "2", 2.0f, "2.00" },
        { false, "1 mft", 1.0f, "1.00" },     { false, "-4 M", -13.1233596f, "-13.12" },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.typed);
        // Must come before textToValue, since both the reading of a bare number and the text shown
        // afterwards depend on it.
        c->setMetric (k.metric);
        const float v = x->textToValue (k.typed);
        EXPECT_NEAR (v, k.stored, 1e-4f);
        EXPECT_EQ (text (*c, 0, v), k.shown);
    }
    c->setMetric (true);
    // Index 85 is Slot8 Y, so the unit switch reaches the slot positions too: 10 ft / 3.2808 =
    // 3.05 m.
    EXPECT_EQ (text (*c, 85, 10.0f, true), "3.05 m");
    c->setMetric (true); // a second call changes nothing
    EXPECT_TRUE (c->isMetric());
    EXPECT_EQ (text (*c, 21, 10.0f, true), "3.05 m");
    c->setMetric (false);
    EXPECT_EQ (text (*c, 21, 10.0f, true), "10.00 ft");
    // The stored values stay in feet.
    EXPECT_FLOAT_EQ (c->getParam (21)->getValue(), 10.0f);
}

// Writing 0 to Slot1 Enable (55) leaves it at 1, while Slot2 Enable (59) follows both ways, which
// shows that the guard covers slot 1 and not its neighbour.
TEST (KvDPanCTest, SlotOneCannotBeSwitchedOff)
{
    auto c = makeContainer();
    setParam (*c, 55, 0.0f);
    EXPECT_EQ (c->getParam (55)->getValue(), 1.0f);
    setParam (*c, 59, 1.0f);
    EXPECT_EQ (c->getParam (59)->getValue(), 1.0f);
    setParam (*c, 59, 0.0f);
    EXPECT_EQ (c->getParam (59)->getValue(), 0.0f);
    // The engine has to process before its sequencer is checked. The sequencer counts slots from
    // 0, so getSlot (0) is Slot1.
    processSilence (*c, 960);
    EXPECT_TRUE (c->getEngine()->getSequencer().getSlot (0).enabled);
    EXPECT_FALSE (c->getEngine()->getSequencer().getSlot (1).enabled);
}

// Two containers that differ only in Mode (42) must give identical samples, compared without
// tolerance. Both get X = -5, so the source sits off its default position.
TEST (KvDPanCTest, ModeChangesNoSound)
{
    auto a = makeContainer(), b = makeContainer();
    setParam (*b, 42, 1.0f);
    setParam (*a, 0, -5.0f);
    setParam (*b, 0, -5.0f);
    std::vector<float> x (4800);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * (float) std::sin (0.05 * (double) i);
    std::vector<float> outA[2], outB[2];
    // The outputs are sized before the pointer arrays below are filled; a later resize could move
    // the storage and leave those pointers dangling.
    for (auto* out : { outA, outB })
        for (int ch = 0; ch < 2; ++ch)
            out[ch].resize (x.size());
    // Each container gets its own copy of the input, so nothing one run does to its buffers can
    // reach the other.
    std::vector<float> inA[2] = { x, x }, inB[2] = { x, x };
    float* ia[2] = { inA[0].data(), inA[1].data() };
    float* ib[2] = { inB[0].data(), inB[1].data() };
    float* oa[2] = { outA[0].data(), outA[1].data() };
    float* ob[2] = { outB[0].data(), outB[1].data() };
    a->process (ia, oa, x.size());
    b->process (ib, ob, x.size());
    EXPECT_EQ (outA[0], outB[0]);
    EXPECT_EQ (outA[1], outB[1]);
}

TEST (KvDPanCTest, PendingNameKeepsOnlyTheLatest)
{
    // No engine: nothing takes the name away.
    KvDPanC c;
    EXPECT_EQ (c.takePendingHrtfPath(), nullptr);
    EXPECT_EQ (c.command ('z', const_cast<char*> ("Kemar")), 0);
    // Nothing has taken the first name yet, so this one replaces it instead of queueing behind it.
    c.command ('z', const_cast<char*> ("Human2"));
    // Taking the name empties the slot and passes ownership to the caller, who releases it with
    // kvFree; a second take gives null.
    char* name = c.takePendingHrtfPath();
    ASSERT_NE (name, nullptr);
    EXPECT_STREQ (name, "Human2");
    kvFree (name);
    EXPECT_EQ (c.takePendingHrtfPath(), nullptr);

    // Without an engine: no result, no meters, unknown codes do nothing.
    HrtfLoadResult* r = reinterpret_cast<HrtfLoadResult*> (&c);
    // The pointer starts out non-null and must never be followed. Only if the command writes null
    // itself can the check below pass.
    c.command ('{', &r);
    EXPECT_EQ (r, nullptr);
    // The odd starting values show what is written: valid drops from 7 to 0, while the two levels
    // stay as they were.
    KvDPanC::MeterRecord m { 1.0f, 2.0f, 7 };
    c.command ('y', &m);
    EXPECT_EQ (m.leftDb, 1.0f);
    EXPECT_EQ (m.rightDb, 2.0f);
    EXPECT_EQ (m.valid, 0);
    EXPECT_EQ (c.command ('q', nullptr), 0);
}

// Loading happens on a worker, so the result is polled for. Each result is handed out once and
// then belongs to the caller, who deletes it.
TEST (KvDPanCTest, LoadResultIsHandedOutOnce)
{
    auto c = makeContainer();
    HrtfLoadResult* r = reinterpret_cast<HrtfLoadResult*> (c.get());
    c->command ('{', &r);
    EXPECT_EQ (r, nullptr);

    c->command ('z', const_cast<char*> ("kemar"));
    // The condition fetches as well as tests, so it has to stop at the first non-null result:
    // another '{' would overwrite r with null and lose it.
    kvtest::eventually (
        [&]
        {
            c->command ('{', &r);
            return r != nullptr;
        },
        std::chrono::milliseconds (5));
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->name, "kemar");
    EXPECT_FALSE (r->failed);
    delete r;
    // r still holds the deleted address here; the command replaces it with null because the result
    // has already been given away.
    c->command ('{', &r);
    EXPECT_EQ (r, nullptr);
    // The engine's current set is checked after a processing call. Its path reads "Kemar", whereas
    // the result keeps the name as it was requested, "kemar".
    processSilence (*c, 64);
    EXPECT_EQ (c->getEngine()->getHrtf()->path, "Kemar");

    // A name the worker cannot load.
    c->command ('z', const_cast<char*> ("no such set"));
    // r is null again from the last poll, so the wait can't end on the old result. A failed load
    // also delivers a result, which carries the message and must be deleted like any other.
    kvtest::eventually (
        [&]
        {
            c->command ('{', &r);
            return r != nullptr;
        },
        std::chrono::milliseconds (5));
    ASSERT_NE (r, nullptr);
    EXPECT_TRUE (r->failed);
    EXPECT_EQ (r->message, "HRTF not found: no such set");
    delete r;
}

// Before any audio there is nothing valid to read. Silence then gives the floor of -144 dB on both
// sides, even after only 480 samples, half an engine block.
TEST (KvDPanCTest, MetersReadThePeaksSinceTheLastRead)
{
    auto c = makeContainer();
    KvDPanC::MeterRecord m { 0.0f, 0.0f, 0 };
    c->command ('y', &m);
    EXPECT_EQ (m.valid, 0);
    processSilence (*c, 480);
    c->command ('y', &m);
    EXPECT_EQ (m.valid, 1);
    EXPECT_EQ (m.leftDb, -144.0f);
    EXPECT_EQ (m.rightDb, -144.0f);
    float l = 5.0f, r = 5.0f;
    // The 'y' command has already consumed the peaks, and getMeterLevels draws on the same ones,
    // so it finds nothing new.
    EXPECT_FALSE (c->getMeterLevels (l, r));
}

TEST (KvDPanCTest, FoldersComeFromTheHelperBeforeTheEngineExists)
{
    // Declared before the container so that it is destroyed after it; the context holds only a raw
    // pointer to it.
    Folders helper;
    auto c = makeContainer (48000.0f, 2, &helper);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ (c->getHrtfFolders(), (std::vector<std::string> { "/first/folder", "/second" }));
    auto d = makeContainer();
    EXPECT_TRUE (d->getHrtfFolders().empty());
}

// With Slot1 X at -10 and Slot2 X at 10, a position of 0.25 beats is a quarter of the way between
// them: -10 + 0.25 * 20 = -5. The current slot is still 0, the one being left.
TEST (KvDPanCTest, TransportReachesTheSequencer)
{
    auto c = makeContainer();
    setParam (*c, 44, 1.0f);  // Seq Enable
    setParam (*c, 56, -10.0f); // Slot1 X
    setParam (*c, 59, 1.0f);  // Slot2 Enable
    setParam (*c, 60, 10.0f); // Slot2 X
    KvfxPlayPosition t;
    // Comes first so that it can't undo the position fields set after it.
    t.reset (48000.0);
    t.beats = 0.25;
    t.samplePos = 6000;
    t.isPlaying = 1;
    c->setPlayPosition (t);
    processSilence (*c, 960);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    c->getSourcePosition (x, y, z);
    EXPECT_NEAR (x, -5.0f, 1e-4f);
    EXPECT_EQ (c->getCurrentSlot(), 0);

    // The editor's curve.
    float values[3] = { 0.0f, 0.5f, 1.0f };
    // Shapes the array in place. With shape 1 and warp 0 the midpoint becomes 0.5 to the 10th
    // power, about 0.00098, hence the very small tolerance.
    c->applyInterpShape (values, 3, 1, 0.0f);
    EXPECT_NEAR (values[1], std::pow (0.5f, 10.0f), 1e-7f);
}
