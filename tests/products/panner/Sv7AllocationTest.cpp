// The panner's processing paths allocate nothing: neither through operator new nor through
// the framework allocator. This binary replaces the global operator new, so it holds nothing
// else.

#include "BinSynth.h"
#include "BuiltinHrtf.h"
#include "AllocationTestSupport.h"
#include "CrosstalkCanceller.h"
#include "DPanFx.h"
#include "KvDPanC.h"
#include "LargeHall.h"
#include "Sv7ParamTable.h"
#include "Sv7Processor.h"
#include "VirtualSourceFx.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

TEST (Sv7Allocation, BinauralSynthesisAllocatesNothing)
{
    std::unique_ptr<HrtfSet> human (makeHumanHrtf (48000)), kemar (makeKemarHrtf (48000));
    BinSynth synth {};
    ASSERT_TRUE (synth.init ("alloc", human.get()));
    synth.setInterpLength (192);
    // 1024 is the longest block used below, since the length is 1 plus a remainder of 1024.
    std::vector<float> in (1024), left (1024), right (1024);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (0.05 * (double) i);

    // Declared outside the window's scope so that the counts outlive it. They are checked after
    // the window has closed, which keeps the checking itself out of the count.
    kvtest::AllocationWindow::Counts counts;
    {
        const kvtest::AllocationWindow window;
        for (int block = 0; block < 400; ++block)
        {
            // Direction changes (ramped and at once, sign changes of the delay included), filter
            // length changes and a change of set, between blocks of any length.
            synth.setDirection ((float) (block % 7) * 10.0f - 20.0f, (float) (block * 37 % 360), block % 5 != 0);
            // Falls on blocks 25, 75, 125 and so on, with lengths 41, 91, 141 and 191 before the
            // cycle repeats at block 225.
            if (block % 50 == 25)
                synth.setFilterLength (16 + block % 200, true);
            // Block 99 changes to the Kemar set, 199 back to Human, 299 and 399 likewise, so each
            // change really replaces the set in use.
            if (block % 100 == 99)
                synth.setHrtfSet (block % 200 == 99 ? kemar.get() : human.get(), true);
            // Gives lengths from 1 to 1024 in scattered order and never 0: block 0 has 1 sample,
            // block 1 has 98, block 10 has 971 and block 11 wraps round to 44.
            const uint64_t n = 1 + (uint64_t) (block * 97) % 1024;
            synth.process (in.data(), left.data(), right.data(), n);
        }
        window.addTo (counts);
    }
    kvtest::AllocationWindow::expectNone (counts);
    synth.destroy();
}

TEST (Sv7Allocation, VirtualSourcesAllocateNothing)
{
    // Declared before the sources, so the sets are destroyed after them; the sources are handed
    // plain pointers.
    std::unique_ptr<HrtfSet> human (makeHumanHrtf (48000)), kemar (makeKemarHrtf (48000));
    VirtualSourceFx direct ("mono", 48000.0f, human.get(), 100.0f, true);
    VirtualSourceFx reflection ("refl0", 48000.0f, human.get(), 300.0f, false);
    for (VirtualSourceFx* fx : { &direct, &reflection })
        fx->setControlRampLength (960);
    std::vector<float> in (1024), left (1024), right (1024);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (0.05 * (double) i);
    float* ins[1] = { in.data() };
    float* outs[2] = { left.data(), right.data() };
    // One block runs before counting starts, so work done only on the first block is not measured.
    for (VirtualSourceFx* fx : { &direct, &reflection })
        fx->processBlock (ins, outs, 64);

    kvtest::AllocationWindow::Counts counts;
    {
        const kvtest::AllocationWindow window;
        for (int block = 0; block < 300; ++block)
        {
            // Every parameter moving, switches, doppler on and off, and a change of set.
            for (VirtualSourceFx* fx : { &direct, &reflection })
            {
                fx->azim.setPending ((float) (block * 13 % 360) - 180.0f);
                fx->elev.setPending ((float) (block % 9) * 10.0f - 40.0f);
                fx->dist.setPending (1.0f + (float) (block % 40));
                fx->distNoDopp.setPending ((float) (block % 17));
                // The switches turn every 37, 23 and 41 blocks. These periods share no factor, so
                // within 300 blocks they all coincide only at block 0, and otherwise each one
                // changes while the others hold.
                if (block % 37 == 0)
                    fx->doppEnable.setPending ((float) (block / 37 % 2));
                if (block % 23 == 0)
                    fx->enable.setPending ((float) (block / 23 % 2));
                fx->material.setPending ((float) (block % 19));
                fx->distSlopeDb.setPending (-(float) (block % 12));
                fx->distGainDb.setPending ((float) (block % 7) - 3.0f);
                fx->filterLen.setPending ((float) (1 + block % 256));
                if (block % 41 == 0)
                    fx->nhmEnable.setPending ((float) (block / 41 % 2));
                // Blocks 50 and 250 select Kemar and block 150 selects Human. Both sources change
                // set in the same round.
                if (block % 100 == 50)
                    fx->SetHrtf (block % 200 == 50 ? kemar.get() : human.get(), true);
                const uint64_t n = 1 + (uint64_t) (block * 97) % 1024;
                fx->processBlock (ins, outs, n);
            }
        }
        window.addTo (counts);
    }
    kvtest::AllocationWindow::expectNone (counts);
}

TEST (Sv7Allocation, LateReverbAllocatesNothing)
{
    LargeHall hall (48000.0f);
    std::vector<float> in (1024), left (1024), right (1024);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (0.05 * (double) i);
    float* ins[2] = { in.data(), in.data() };
    float* outs[2] = { left.data(), right.data() };
    hall.processBlock (ins, outs, 64);

    kvtest::AllocationWindow::Counts counts;
    {
        const kvtest::AllocationWindow window;
        for (int block = 0; block < 400; ++block)
        {
            // Every parameter, the three-step size and predelay changes among them.
            FxParam* params[] = { &hall.bypass, &hall.fxMix, &hall.gain, &hall.predelay, &hall.scaleCtl, &hall.dampingFreq,
                                  &hall.bandwidthFreq, &hall.lfoRate, &hall.inputGain_, &hall.lsFreq, &hall.lfRTScale,
                                  &hall.reverbTime, &hall.diffusion };
            // The divisor must equal the number of entries in the list above, 13; a parameter
            // added there is reached only if it grows too.
            FxParam* p = params[block % 13];
            // Steps through ten positions from the minimum to 90 % of the range. Since 10 and 13
            // share no factor, every parameter meets every position once in 130 blocks, about
            // three times over the run.
            p->setPending (p->minValue + (p->maxValue - p->minValue) * (float) ((block * 7) % 10) / 10.0f);
            const uint64_t n = 1 + (uint64_t) (block * 97) % 1024;
            hall.processBlock (ins, outs, n);
        }
        window.addTo (counts);
    }
    kvtest::AllocationWindow::expectNone (counts);
}

TEST (Sv7Allocation, CrosstalkCancellerAllocatesNothing)
{
    CrosstalkCanceller c {};
    ASSERT_TRUE (CrosstalkCanceller::init (&c, 48000));
    std::vector<float> left (1024), right (1024);
    kvtest::AllocationWindow::Counts counts;
    {
        const kvtest::AllocationWindow window;
        for (int block = 0; block < 200; ++block)
        {
            // The input is written afresh for each block because the canceller below works in
            // place and overwrites both buffers. The channels are exact opposites, so there is a
            // difference signal to process.
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = (float) std::sin (0.01 * (double) (i + (size_t) block));
                right[i] = -left[i];
            }
            // Cycles through 10, 20, 30 and 40 as the angle, one step every 20 blocks, so block 80
            // is back at 10.
            if (block % 20 == 0)
                c.setAngle (10 + 10 * (block / 20 % 4));
            if (block % 50 == 49)
                c.reset();
            const uint64_t n = 1 + (uint64_t) (block * 97) % 1024;
            c.process (&c, left.data(), right.data(), left.data(), right.data(), n);
        }
        window.addTo (counts);
    }
    kvtest::AllocationWindow::expectNone (counts);
    CrosstalkCanceller::destroy (&c);
}

namespace
{
/** Waits for the engine's worker to publish its next load result (it loads off the audio thread). */
bool waitForLoad (Sv7Processor& p)
{
    // Stays false when no result arrives in time, so callers see a timeout and a failed load
    // alike.
    bool ok = false;
    kvtest::eventually (
        [&]
        {
            // The command fills in the pointer when a result is there and leaves null otherwise,
            // which means try again. The receiver owns the result, so its flag is read before it
            // is deleted.
            HrtfLoadResult* r = nullptr;
            p.getContainer()->command (KvDPanC::commandHrtfResult, &r);
            if (r == nullptr)
                return false;
            ok = ! r->failed;
            delete r;
            return true;
        },
        std::chrono::milliseconds (5));
    return ok;
}
} // namespace

TEST (Sv7Allocation, ProcessBlockAllocatesNothingAfterPrepare)
{
    // Logging at its most detailed level puts the per-block log lines on the path too.
    kvtest::writePrefs (Sv7Processor::productInfo.productName, { { "LogLevel", "5" } });
    // Created after the preferences are written, because the log level is taken from them at
    // start-up.
    auto processor = std::make_unique<Sv7Processor>();
    processor->init();
    using namespace Sv7Params;

    kvtest::ProcessorAllocationRun run;
    run.rates = { 48000.0, 44100.0, 96000.0 };
    run.maxBlock = 1024;
    run.blocks = 400;
    run.releaseAfterEachRate = false;
    run.setUp = [&] (double) {
        // The name the new engine was handed (at start-up, or again after re-creation).
        ASSERT_TRUE (waitForLoad (*processor));
        for (int index : { reflectEnable, reverbEnable, dopplerEnable, seqEnable, slotParam (2, 0), slotParam (3, 0) })
            processor->setParamValue (index, 1.0f);
        processor->setParamValue (outputConfig, 2.0f);
        processor->setParamValue (numSlots, 3.0f);
        processor->setParamValue (Sv7Params::sync, 1.0f);
        processor->setParamValue (lfoRate, 200.0f);
    };
    run.beforeCounting = [&] (double rate) {
        // A set loaded and waiting for the audio thread, which takes it inside the window.
        processor->setHrtfPath (rate == 44100.0 ? "Human" : "Kemar", false);
        ASSERT_TRUE (waitForLoad (*processor));
    };
    run.moveParameters = [&] (int block, float phase) {
        processor->setParamNormalized (x, phase);
        processor->setParamNormalized (z, 1.0f - phase);
        processor->setParamNormalized (width, phase);
        processor->setParamNormalized (gain, phase);
        processor->setParamNormalized (slotParam (2, 1), phase);
        // Blocks 20, 100 and 180 take the first value of each pair, blocks 60, 140 and 220 the
        // second. Every switch is therefore crossed in both directions while the continuous
        // parameters above move on each block.
        if (block % 40 == 20)
        {
            const bool on = block % 80 == 20;
            processor->setParamValue (seqEnable, on ? 0.0f : 1.0f);
            processor->setParamValue (directFiltLen, on ? 200.0f : 32.0f);
            processor->setParamValue (reflectFiltLen, on ? 8.0f : 64.0f);
            processor->setParamValue (outputConfig, on ? 4.0f : 0.0f);
            processor->setParamValue (rvbSize, on ? 0.9f : 0.2f);
            processor->setParamValue (rvbDelay, on ? 0.2f : 0.01f);
            processor->setParamValue (firstWallMaterial, on ? 18.0f : 3.0f);
            processor->setParamValue (nhmEnable, on ? 0.0f : 1.0f);
        }
        // Blocks 200 to 299 run bypassed, so entering bypass, staying there and leaving it are all
        // counted.
        if (block == 200 || block == 300)
            processor->setParamValue (bypass, block == 200 ? 1.0f : 0.0f);
    };
    run.afterCounting = [&] (double rate) {
        // Shows that the waiting set was really taken over during the run; without this, the
        // exchange could have been skipped and the count would still be zero.
        EXPECT_EQ (processor->getContainer()->getEngine()->getHrtf()->path, rate == 44100.0 ? "Human" : "Kemar");
    };
    kvtest::expectProcessingAllocatesNothing (*processor, run);
}
