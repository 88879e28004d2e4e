// The on/off and dry/wet wrapper: steady mixes, the fades of a switch while running (the
// child's input fading in, the dry path moving), the child's reset when switched off, the
// parameter lookup, and the wrapper around a real transient shaper.

#include "EnableMixFx.h"
#include "KvAlloc.h"
#include "TransientFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using Floats = std::vector<float>;
using Channels = std::vector<Floats>;

/** Multiplies by a fixed gain and counts its resets: the wrapper's fades show directly. */
class GainChild : public Fx
{
public:
    // Any gain but 1 tells the two paths apart: an input of 0.5 leaves the dry path as 0.5 and the
    // child as 1.5.
    static constexpr float gain = 3.0f;

    explicit GainChild (int channels) : Fx (48000.0f, channels, channels, "GainChild")
    {
        FxParam::init (&dummy, this, "childParam", 0.0f, 1.0f, 0.5f, nullptr, false);
    }
    void process (float** in, float** out, uint64_t n) override
    {
        // Reads as many inputs as there are outputs, which holds because the constructor passes
        // one count for both. With no memory between samples, each output shows the gains applied
        // at that very sample.
        for (int c = 0; c < numOut; ++c)
            for (uint64_t i = 0; i < n; ++i)
                out[c][i] = in[c][i] * gain;
    }
    void resetState() override { ++resets; }

    FxParam dummy;
    int resets = 0;
};

// Feeds the input through fx in blocks and sets param just before sample changeAt. The default
// changeAt is never reached, so nothing changes then. The effect keeps its state between calls, so
// a second run continues from the first. blockSize must be above 0, or the loop never advances.
Channels run (Fx& fx, const Channels& input, size_t blockSize, size_t changeAt = (size_t) -1, FxParam* param = nullptr,
              float value = 0.0f)
{
    Channels out (input.size(), Floats (input[0].size(), 0.0f));
    for (size_t pos = 0; pos < input[0].size();)
    {
        if (pos == changeAt && param != nullptr)
            param->setPending (value);
        size_t n = std::min (blockSize, input[0].size() - pos);
        // Ends the block early so that the next one starts exactly at the change. With blocks of
        // 50 and a change at 1024, the block at 1000 shrinks to 24 samples and the following ones
        // start at 1024, 1074 and so on.
        if (changeAt > pos && changeAt < pos + n)
            n = changeAt - pos;
        std::vector<float*> in, o;
        for (size_t c = 0; c < input.size(); ++c)
        {
            // The effect takes non-const pointers, but it must leave the input alone: tests
            // compare the output with it afterwards.
            in.push_back (const_cast<float*> (input[c].data()) + pos);
            o.push_back (out[c].data() + pos);
        }
        fx.processBlock (in.data(), o.data(), n);
        pos += n;
    }
    return out;
}

TEST (EnableMixFx, SteadyOutputMixesDryAndChild)
{
    for (float mix : { 1.0f, 0.0f, 0.25f, 0.5f })
    {
        SCOPED_TRACE (mix);
        EnableMixFx fx (kvNew<GainChild> (2));
        fx.mix.setPending (mix);
        const Channels x { Floats (1000, 0.5f), Floats (1000, -0.2f) };
        const Channels y = run (fx, x, 100);
        // The last sample is read, long after the start. At mix 0.25 an input of 0.5 gives 0.5 *
        // (0.75 + 0.75) = 0.75.
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (y[(size_t) c][999], x[(size_t) c][0] * ((1.0f - mix) + mix * GainChild::gain), 1e-6f);
    }
}

TEST (EnableMixFx, SwitchingOffFadesToDryThenPassesAndResetsTheChild)
{
    auto* child = kvNew<GainChild> (1);
    EnableMixFx fx (child);
    const size_t changeAt = 1024, total = 3000;
    const Channels x { Floats (total, 0.5f) };
    const Channels y = run (fx, x, 64, changeAt, &fx.enable, 0.0f);

    // Full wet before the switch: 0.5 * 3.
    EXPECT_FLOAT_EQ (y[0][changeAt - 1], 1.5f);
    for (size_t k = 0; k < 128; ++k) // wet 1 -> 0 and dry 0 -> 1 over 128 samples
        ASSERT_NEAR (y[0][changeAt + k], 0.5f * (3.0f * (1.0f - k / 128.0f) + k / 128.0f), 1e-5f) << k;
    // Once the switch has completed the input passes unchanged.
    for (size_t i = changeAt + 256; i < total; ++i)
        ASSERT_EQ (y[0][i], x[0][i]) << i;
    EXPECT_FALSE (fx.isSwitchedOn());
    // Exactly one reset also means that neither the construction nor the first block caused one.
    EXPECT_EQ (child->resets, 1);
}

TEST (EnableMixFx, SwitchingOnFadesTheChildInputWhileWetIsAtMix)
{
    auto* child = kvNew<GainChild> (1);
    EnableMixFx fx (child);
    fx.enable.setPending (0.0f);
    fx.mix.setPending (0.5f);
    const size_t changeAt = 1024, total = 3000;
    const Channels x { Floats (total, 1.0f) };
    const Channels y = run (fx, x, 50, changeAt, &fx.enable, 1.0f);

    EXPECT_EQ (y[0][changeAt - 1], 1.0f);
    // Half-way, at k = 64, dry is 0.75 and wet is 0.75; their sum of 1.5 lies midway between 1 and
    // the final 2.
    for (size_t k = 0; k < 128; ++k)
    {
        const float r = k / 128.0f;
        const float dry = 1.0f - 0.5f * r; // 1 -> 1 - mix
        const float wet = 0.5f * 3.0f * r; // wet at mix, the child's input fading in
        ASSERT_NEAR (y[0][changeAt + k], dry + wet, 1e-5f) << k;
    }
    EXPECT_NEAR (y[0][total - 1], 0.5f + 0.5f * 3.0f, 1e-6f);
    EXPECT_TRUE (fx.isSwitchedOn());
    // Looks for clicks over the whole run, also outside the fade checked above. The sum should
    // rise by 1/128 per sample; the limit is the slope of the wet part alone, so a sudden jump
    // from 1 to 2 fails by far.
    float largest = 0.0f;
    for (size_t i = 1; i < total; ++i)
        largest = std::max (largest, std::abs (y[0][i] - y[0][i - 1]));
    EXPECT_LE (largest, 1.5f / 128.0f * 1.01f);
}

TEST (EnableMixFx, MixChangeWhileRunningRamps)
{
    EnableMixFx fx (kvNew<GainChild> (1));
    const size_t total = 2000;
    const Channels x { Floats (total, 1.0f) };
    const Channels y = run (fx, x, 37, 500, &fx.mix, 0.0f);
    EXPECT_FLOAT_EQ (y[0][499], 3.0f);
    EXPECT_FLOAT_EQ (y[0][total - 1], 1.0f);
    float largest = 0.0f;
    for (size_t i = 1; i < total; ++i)
        largest = std::max (largest, std::abs (y[0][i] - y[0][i - 1]));
    // The fall from 3 to 1 over 128 samples is 2/128 per sample; the 1 % on top leaves room for
    // rounding.
    EXPECT_LE (largest, 2.0f / 128.0f * 1.01f);
}

TEST (EnableMixFx, ResetResetsTheChildAndLandsTheRamps)
{
    auto* child = kvNew<GainChild> (1);
    EnableMixFx fx (child);
    const Channels x { Floats (300, 1.0f) };
    // Only 100 samples follow the change, fewer than the 128 of a ramp, so the reset meets one
    // still moving. If it went on instead, the next run would start near 1.44.
    run (fx, x, 100, 200, &fx.mix, 0.0f); // the mix ramp is half-way at the end
    fx.reset();
    EXPECT_EQ (child->resets, 1);
    const Channels y = run (fx, Channels { Floats (10, 1.0f) }, 10);
    EXPECT_EQ (y[0][0], 1.0f) << "dry only, at once";
}

TEST (EnableMixFx, ResetAfterSwitchesMadeBeforeRunningKeepsTheirGains)
{
    // Switches made before the first block jump their gains; a later reset must leave
    // those gains, not land on ramp targets that the jumps never set.
    for (float enable : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (enable);
        EnableMixFx fx (kvNew<GainChild> (1));
        fx.enable.setPending (enable);
        fx.mix.setPending (0.5f);
        run (fx, Channels { Floats (10, 1.0f) }, 10);
        fx.reset();
        const Channels y = run (fx, Channels { Floats (10, 1.0f) }, 10);
        // Switched on, half dry and half child give 0.5 + 1.5 = 2. Switched off, the mix of 0.5
        // must not weaken the dry path, so the input stays 1.
        const float expected = enable != 0.0f ? 0.5f + 0.5f * GainChild::gain : 1.0f;
        EXPECT_NEAR (y[0][9], expected, 1e-6f);
    }
}

TEST (EnableMixFx, FindsItsOwnParametersThenTheChilds)
{
    auto* shaper = kvNew<TransientFx> (48000.0f, 2);
    EnableMixFx fx (shaper);
    EXPECT_EQ (fx.child(), shaper);
    EXPECT_EQ (fx.findParam ("mix"), &fx.mix);
    EXPECT_EQ (fx.findParam ("enable"), &fx.enable);
    // Comparing addresses shows that the lookup returns the child's own parameter, not a copy.
    EXPECT_EQ (fx.findParam ("attGain"), &shaper->attGain);
    EXPECT_EQ (fx.findParam ("susGain"), &shaper->susGain);
    EXPECT_EQ (fx.findParam ("nothing"), nullptr);
    EXPECT_EQ (fx.getNumIn(), 2);
    EXPECT_EQ (fx.getSampleRate(), 48000.0f);
}

TEST (EnableMixFx, SwitchingTheShaperOffAndOnQueuesAResetEvent)
{
    auto* shaper = kvNew<TransientFx> (48000.0f, 1);
    EnableMixFx fx (shaper);
    fx.findParam ("attGain")->setPending (12.0f);
    Channels x { Floats (48000, 0.0f) };
    // Bursts of 4800 samples alternate with equal silences, giving the shaper attacks to detect.
    // The switch at 10000 falls inside the second burst, which starts at 9600.
    for (size_t i = 0; i < x[0].size(); ++i)
        x[0][i] = (i / 4800) % 2 == 0 ? 0.3f * (float) std::sin (0.05 * (double) i) : 0.0f;
    run (fx, x, 512, 10000, &fx.enable, 0.0f);
    std::vector<TransientEvent> ev (64);
    // Takes the events of the first run out of the way, since the next read must begin with the
    // reset.
    shaper->readEvents (ev.data(), 64);

    // Back on: the shaper restarts from its reset, and the history hears of it first.
    const Channels shortRun { Floats (x[0].begin(), x[0].begin() + 2000) };
    run (fx, shortRun, 512, 100, &fx.enable, 1.0f);
    const int count = shaper->readEvents (ev.data(), 64);
    // Stops here when nothing was read, because ev would still hold entries from the earlier read.
    ASSERT_GT (count, 0);
    EXPECT_TRUE (ev[0].isReset);
    EXPECT_EQ (ev[0].sampleCount, 0);
    EXPECT_TRUE (fx.isSwitchedOn());
}
} // namespace
