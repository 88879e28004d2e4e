// The six-band engine allocates nothing while processing: neither through operator new nor
// through the framework allocator, with all six bands, both band engines, every switch and
// band change moving, key sources and the side-chain EQ changing, learning and the spectrum
// tap running. This binary replaces the global operator new, so it holds nothing else.

#include "AllocationTestSupport.h"
#include "QuorvFx.h"
#include "QxdFx.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

TEST (QxAllocation, ProcessingAllocatesNothingWithEverySwitchMoving)
{
    logSetLevel (5); // the engine's parameter traces are on the path too (without a sink)
    auto fx = std::make_unique<QuorvFx> (48000.0f, 2);
    fx->setNumSideChain (2);
    SpectParams sp;
    sp.setLength (4096, 2);
    sp.sumToMono = true;
    fx->setSpectParams (sp);
    fx->setSpectEnable (true);
    fx->setSpectTap (QuorvFx::tapSideChain);
    fx->setLearning (true);

    constexpr size_t maxBlock = 1024;
    std::vector<std::vector<float>> buffers (4, std::vector<float> (maxBlock));
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f), unit (0.0f, 1.0f);
    auto run = [&] (size_t n) {
        for (auto& b : buffers)
            for (size_t i = 0; i < n; ++i)
                b[i] = sample (rng);
        float* io[4] = { buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data() };
        fx->processBlock (io, io, n);
    };
    for (int block = 0; block < 20; ++block)
        run (512);

    kvtest::AllocationWindow::Counts counts;
    {
        const kvtest::AllocationWindow window;
        for (int block = 0; block < 600; ++block)
        {
            const int b = block % 6;
            fx->bandHi[b % 5].setPending (50.0f + 15000.0f * unit (rng));
            fx->bandSC[b].setPending ((float) (block % 6));
            fx->getBand (b)->thresh.setPending (-60.0f * unit (rng));
            fx->getBand (b)->loGain.setPending (12.0f * unit (rng));
            fx->getBand (b)->hiGain.setPending (-12.0f * unit (rng));
            fx->getBand (b)->enable.setPending ((float) ((block / 7) % 2));
            fx->qxdIn.setPending (-6.0f + 12.0f * unit (rng));
            fx->scEqFreq.setPending (20.0f + 19000.0f * unit (rng));
            if (block % 10 == 0)
            {
                fx->qxdMode.setPending ((float) ((block / 10) % 2));
                fx->qxdXover.setPending ((float) ((block / 10) % 3));
                fx->scEqType.setPending ((float) ((block / 10) % 4));
                fx->qxdLookahead.setPending ((float) ((block / 10) % 4));
            }
            if (block % 25 == 0)
            {
                fx->bandEnable[b].setPending ((float) ((block / 25) % 4));
                fx->limiterParam.setPending ((float) ((block / 25) % 2));
                fx->qxdScMon.setPending ((float) ((block / 25) % 7));
                fx->qxdBypass.setPending ((float) ((block / 50) % 2));
                fx->setBypassLatency ((block / 25) * 17 % 384);
            }
            run (1 + (size_t) (block * 37) % maxBlock);
        }
        window.addTo (counts);
    }
    kvtest::AllocationWindow::expectNone (counts);
    float peak[6], rms[6];
    EXPECT_TRUE (fx->readLearnLevels (peak, rms));
    logSetLevel (3);
}

#include "QxParamTable.h"
#include "QxProcessor.h"

TEST (QxAllocation, ProcessorBlocksAllocateNothingAfterPrepare)
{
    // The whole product path (framework processor, container, engine) at three rates, with
    // parameters moving every block, switches and band changes, and odd block sizes.
    kvtest::writePrefs (QxProcessor::productInfo.productName, { { "LogLevel", "5" } });
    auto processor = std::make_unique<QxProcessor>();
    processor->init();
    kvtest::ProcessorAllocationRun run;
    run.rates = { 48000.0, 44100.0, 96000.0 };
    run.maxBlock = 1024;
    run.channels = 0;
    run.setUp = [&] (double) { processor->setParamNormalized (QxParams::limiterEnable, 1.0f); };
    run.moveParameters = [&] (int block, float phase) {
        processor->setParamNormalized (QxParams::bandParam (block % 6, QxParams::thresh), phase);
        processor->setParamNormalized (QxParams::bandParam (block % 5, QxParams::hi), phase);
        processor->setParamNormalized (QxParams::outputGain, phase);
        processor->setParamNormalized (QxParams::scEqFreq, phase);
        if (block % 50 == 25)
        {
            processor->setParamNormalized (QxParams::dynMode, block % 100 == 25 ? 0.0f : 1.0f);
            processor->setParamNormalized (QxParams::xoverSlope, phase);
            processor->setParamNormalized (QxParams::bandParam (3, QxParams::enable), block % 100 == 25 ? 1.0f : 0.0f);
            processor->setParamNormalized (QxParams::bandParam (1, QxParams::sideChain), phase);
            processor->setParamNormalized (QxParams::scMonitor, block % 100 == 25 ? 0.5f : 0.0f);
        }
    };
    kvtest::expectProcessingAllocatesNothing (*processor, run);
}
