// The spectrum analyser: levels of known signals, frame timing, the store's fetch rules and
// the audio thread feeding while the editor fetches.

#include "FreqSegments.h"
#include "Spect.h"
#include "SpectAccum.h"
#include "KvAlloc.h"
#include "KvLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Floats = std::vector<float>;

// Engines made by SpectProc::create must go back through SpectProc::destroy, so the smart pointer
// needs this instead of plain delete.
struct ProcDeleter
{
    void operator() (SpectProc* proc) const { SpectProc::destroy (proc); }
};
using ProcPtr = std::unique_ptr<SpectProc, ProcDeleter>;

// Sets the four framing fields; scaling, mono summing and peak hold keep their SpectParams
// defaults unless a test changes them afterwards.
SpectParams makeParams (int winLen, int fftLen, int winType, int stepDiv)
{
    SpectParams p;
    p.winLen = winLen;
    p.fftLen = fftLen;
    p.winType = winType;
    p.stepDiv = stepDiv;
    return p;
}

ProcPtr makeProc (const SpectParams& p, int numIn)
{
    ProcPtr proc (SpectProc::create (p, numIn));
    EXPECT_NE (proc, nullptr);
    return proc;
}

// Generates a cosine, so with phase 0 the first sample is the positive peak.
Floats sine (double amplitude, double cyclesPerSample, size_t n, double phase = 0.0)
{
    Floats x (n);
    for (size_t t = 0; t < n; ++t)
        x[t] = (float) (amplitude * std::cos (2.0 * M_PI * cyclesPerSample * (double) t + phase));
    return x;
}

/** Feeds channels in blocks that repeat the given sizes. */
template <typename Sink>
void feed (Sink&& sink, const std::vector<Floats>& chans, const std::vector<uint64_t>& blocks)
{
    // The first channel sets the length for all, so the others must be at least as long. At least
    // one block size must be above zero, or the position never advances.
    const size_t total = chans[0].size();
    std::vector<const float*> ptrs (chans.size());
    size_t pos = 0;
    for (size_t b = 0; pos < total; ++b)
    {
        // The last block is cut to what is left: 333 samples in blocks of 1, 100 and 13 end with a
        // block of 4.
        const uint64_t n = std::min<uint64_t> (blocks[b % blocks.size()], total - pos);
        for (size_t c = 0; c < chans.size(); ++c)
            ptrs[c] = chans[c].data() + pos;
        sink (ptrs.data(), n);
        pos += n;
    }
}

// Blocks of 512 are used where the split does not matter to the test.
void feedProc (SpectProc& proc, const std::vector<Floats>& chans, const std::vector<uint64_t>& blocks = { 512 })
{
    feed ([&] (const float* const* p, uint64_t n) { proc.putSamples (p, n); }, chans, blocks);
}

/** One fetched spectrum per channel. */
struct Fetched
{
    std::vector<Floats> chans;
    std::vector<float*> ptrs;

    // Filled with -1, which no power can be, so a bin that a fetch did not write stands out. The
    // pointers refer to the vectors' own buffers, so chans must not be resized afterwards.
    Fetched (int numChannels, int numBins) : chans ((size_t) numChannels, Floats ((size_t) numBins, -1.0f))
    {
        for (auto& c : chans)
            ptrs.push_back (c.data());
    }
    float* const* dst() { return ptrs.data(); }
};

// The number of frames completed once this many samples have been fed. With winLen 8192 and hop
// 4096, 8191 samples give 0, 8192 give 1 and 12288 give 2.
int framesAfter (int64_t samples, int64_t winLen, int64_t hop)
{
    return samples < winLen ? 0 : (int) (1 + (samples - winLen) / hop);
}

// Asymptotic coherent gain and mean square of each window, textbook values.
struct WindowFigures
{
    // Coherent gain is the mean of the window, which scales a tone's amplitude; mean square is the
    // mean of its squares, which the analyser's scaling divides out. A raised cosine a - b cos has
    // mean square a^2 + b^2 / 2, so Hann gives 0.25 + 0.125 = 3/8.
    int type;
    double coherentGain;
    double meanSquare;
};
const WindowFigures windowFigures[] = {
    { 0, 1.0, 1.0 },
    { 1, 0.5, 1.0 / 3.0 },
    { 2, 0.5, 3.0 / 8.0 },
    { 3, 0.54, 0.54 * 0.54 + 0.46 * 0.46 / 2.0 },
    { 7, 0.5, 3.0 / 8.0 }, // unknown types are Hann
};
} // namespace

//==============================================================================
TEST (SpectWindow, ShapesMatchTheirDefinitions)
{
    struct Case
    {
        int n, type;
        Floats expected;
    };
    // Triangle and Hann place their zeros one step outside the window, so the end samples stay
    // above zero: a 3-point Hann is 0.5, 1, 0.5. Hamming reaches its 0.08 on the end samples
    // themselves. An even triangle has no centre sample and peaks at two equal values. Type -4
    // falls back to Hann.
    const std::vector<Case> cases = {
        { 4, 0, { 1, 1, 1, 1 } },
        { 5, 1, { 1 / 3.0f, 2 / 3.0f, 1, 2 / 3.0f, 1 / 3.0f } },
        { 4, 1, { 0.25f, 0.75f, 0.75f, 0.25f } },
        { 1, 1, { 1 } },
        { 3, 2, { 0.5f, 1, 0.5f } },
        { 1, 2, { 1 } },
        { 3, 3, { 0.08f, 1, 0.08f } },
        { 1, 3, { 1 } },
        { 3, -4, { 0.5f, 1, 0.5f } },
    };
    for (const auto& c : cases)
    {
        float* w = makeSpectWindow (c.n, c.type);
        ASSERT_NE (w, nullptr);
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR (w[i], c.expected[(size_t) i], 1e-6f) << "n " << c.n << " type " << c.type << " i " << i;
        // The caller owns the returned window and must release it with kvFree.
        kvFree (w);
    }
    EXPECT_EQ (makeSpectWindow (0, 2), nullptr);

    // Larger windows stay symmetric and within (0, 1].
    for (int type : { 1, 2, 3 })
        for (int n : { 63, 64 })
        {
            // Lengths 63 and 64 cover both a window with a centre sample and one without.
            float* w = makeSpectWindow (n, type);
            for (int i = 0; i < n; ++i)
            {
                EXPECT_NEAR (w[i], w[n - 1 - i], 1e-6f);
                EXPECT_GT (w[i], 0.0f);
                EXPECT_LE (w[i], 1.0f);
            }
            kvFree (w);
        }
}

//==============================================================================
// A cosine centred on bin k reads A^2 cg^2 N / (2 ms) with the default scaling and
// A^2 cg^2 / (2 ms) with divideByWinLen, for window length N, coherent gain cg and mean
// square ms of the window. Zero padding (fftLen > winLen) does not change the peak.
TEST (SpectProcLevels, BinCentredSineReadsItsLevelInItsBin)
{
    struct Case
    {
        int winLen, fftLen, bin;
        double amplitude;
        bool divideByWinLen;
    };
    const std::vector<Case> cases = {
        { 1024, 1024, 100, 1.0, true },   { 1024, 1024, 37, 0.25, false }, { 4096, 4096, 1000, 0.5, true },
        { 4096, 8192, 2000, 1.0, false }, { 2048, 8192, 333, 0.1, true },  { 8192, 8192, 4000, 0.8, false },
    };

    for (const auto& c : cases)
        for (const auto& wf : windowFigures)
        {
            SpectParams p = makeParams (c.winLen, c.fftLen, wf.type, 2);
            p.divideByWinLen = c.divideByWinLen;
            ProcPtr proc = makeProc (p, 1);
            ASSERT_NE (proc, nullptr);

            // The frequency is set on the padded FFT's grid, not the window's: bin 333 of 8192 is
            // 83.25 cycles in a window of 2048. Two window lengths at a step divisor of 2 complete
            // three frames of the same steady level.
            feedProc (*proc, { sine (c.amplitude, (double) c.bin / c.fftLen, (size_t) c.winLen * 2, 0.3) });

            const int numBins = c.fftLen / 2 + 1;
            Fetched got (1, numBins);
            ASSERT_TRUE (proc->getSpect (proc->getKey(), got.dst()));
            const Floats& P = got.chans[0];

            // For amplitude 1 with Hann and divideByWinLen this is 1 * 0.25 / (2 * 0.375) = 1/3,
            // or -4.77 dB. Without divideByWinLen, 1024 samples raise it by 30.1 dB.
            double expected = c.amplitude * c.amplitude * wf.coherentGain * wf.coherentGain / (2.0 * wf.meanSquare);
            if (! c.divideByWinLen)
                expected *= c.winLen;

            const std::string where = "winLen " + std::to_string (c.winLen) + " fftLen " + std::to_string (c.fftLen)
                                      + " bin " + std::to_string (c.bin) + " type " + std::to_string (wf.type);
            // The gains in the table hold for long windows, so a finite one needs the 0.05 dB
            // margin.
            EXPECT_NEAR (spectPowerToDb (P[(size_t) c.bin]), 10.0 * std::log10 (expected), 0.05) << where;
            EXPECT_EQ (std::max_element (P.begin(), P.end()) - P.begin(), c.bin) << where;
            // Far from the tone only leakage remains.
            EXPECT_LT (spectPowerToDb (P[(size_t) c.bin / 2]), spectPowerToDb (expected) - 20.0) << where;
        }
}

// DC and Nyquist carry their whole power in one bin and get the edge scale only; a mid bin
// holds half the power of its two-sided pair and gets twice the scale.
TEST (SpectProcLevels, EdgeBinsAreScaledOnce)
{
    const int n = 256;
    struct Case
    {
        const char* name;
        Floats signal;
        int bin;
        double power;
    };
    Floats dc ((size_t) n * 2, 0.5f), nyquist ((size_t) n * 2);
    // Alternating signs make half a cycle per sample, which is exactly the Nyquist bin n / 2.
    for (size_t t = 0; t < nyquist.size(); ++t)
        nyquist[t] = (t & 1) != 0 ? -0.25f : 0.25f;
    const std::vector<Case> cases = {
        { "DC", dc, 0, 0.25 },
        { "Nyquist", nyquist, n / 2, 0.0625 },
        { "mid", sine (0.5, 10.0 / n, (size_t) n * 2), 10, 0.125 },
    };

    for (const auto& c : cases)
    {
        // A rectangular window over whole cycles has no leakage, so each signal's power lands in a
        // single bin and can be compared tightly.
        SpectParams p = makeParams (n, n, 0, 1);
        p.divideByWinLen = true;
        ProcPtr proc = makeProc (p, 1);
        feedProc (*proc, { c.signal });
        Fetched got (1, n / 2 + 1);
        ASSERT_TRUE (proc->getSpect (proc->getKey(), got.dst()));
        EXPECT_NEAR (got.chans[0][(size_t) c.bin], c.power, c.power * 1e-4) << c.name;

        // With divideByWinLen the bins add up to the signal power.
        double total = 0.0;
        // This sum would miss if an edge bin were doubled or a mid bin were not: the 0.5 tone
        // needs its 0.125 whole in bin 10.
        for (float v : got.chans[0])
            total += v;
        EXPECT_NEAR (total, c.power, c.power * 1e-4) << c.name;
    }
}

TEST (SpectProcLevels, WhiteNoiseReadsTwiceItsVarianceAtEveryLength)
{
    const double sigma = 0.2;
    // With the default scaling the one-sided noise level does not depend on the length: 2 * 0.2^2
    // = 0.08, or -10.97 dB, for 256, 1024 and 4096 alike.
    const double expectedDb = 10.0 * std::log10 (2.0 * sigma * sigma);
    for (int len : { 256, 1024, 4096 })
    {
        // A fixed seed keeps the noise, and so the margin to the 0.1 dB limit, the same for a
        // given standard library.
        std::mt19937 rng (17);
        std::normal_distribution<float> noise (0.0f, (float) sigma);
        ProcPtr proc = makeProc (makeParams (len, len, 2, 1), 1);
        SpectAccum accum (1.0f);
        accum.init (len);
        Fetched got (1, len / 2 + 1);
        Floats block ((size_t) len);
        for (int frame = 0; frame < 400; ++frame)
        {
            for (auto& v : block)
                v = noise (rng);
            const float* chans[] = { block.data() };
            // With a step divisor of 1 the hop equals the block, so each call completes exactly
            // one frame and the fetch after it must succeed.
            proc->putSamples (chans, block.size());
            ASSERT_TRUE (proc->getSpect (proc->getKey(), got.dst()));
            accum.add (got.chans[0].data());
        }
        const float* avg = accum.getAverage();
        double mean = 0.0;
        // Bins 0 and len / 2 are left out because they get half the scale of the others and would
        // pull the mean down. For length 256 that leaves 127 bins.
        for (int k = 1; k < len / 2; ++k)
            mean += avg[k];
        mean /= len / 2 - 1;
        EXPECT_NEAR (10.0 * std::log10 (mean), expectedDb, 0.1) << "len " << len;
    }
}

// A plain DFT of the windowed, zero-padded newest winLen samples, scaled by hand.
TEST (SpectProcLevels, MatchesAPlainDftOfTheNewestSamplesInAnySplit)
{
    struct Case
    {
        int winLen, fftLen, winType, stepDiv;
        std::vector<uint64_t> blocks;
        size_t total;
    };
    // The block sizes cover one below the hop, uneven splits, exact windows and a single block
    // that holds several frames.
    const std::vector<Case> cases = {
        { 48, 64, 2, 5, { 7 }, 301 },        // hop 9 does not divide winLen: chunks wrap the ring
        { 48, 64, 3, 5, { 1, 100, 13 }, 333 },
        { 64, 64, 1, 4, { 64 }, 256 },
        { 32, 128, 0, 3, { 5, 2 }, 200 },
        { 16, 16, 2, 1, { 1000 }, 100 },
    };

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (const auto& c : cases)
    {
        Floats x (c.total);
        for (auto& v : x)
            v = uniform (rng);

        ProcPtr proc = makeProc (makeParams (c.winLen, c.fftLen, c.winType, c.stepDiv), 1);
        const int hop = c.winLen / c.stepDiv;
        feedProc (*proc, { x }, c.blocks);
        // With winLen 48, hop 9 and 301 samples there are 1 + 253 / 9 = 29 frames. The last ends
        // at 48 + 28 * 9 = 300, so the newest sample belongs to no frame yet and must not appear
        // in the result.
        const int frames = framesAfter ((int64_t) c.total, c.winLen, hop);
        ASSERT_EQ (proc->data->numValid, frames);

        // The last frame ends at the last hop boundary.
        const size_t end = (size_t) c.winLen + (size_t) (frames - 1) * (size_t) hop;
        float* w = makeSpectWindow (c.winLen, c.winType);
        // The power is normalised by the sum of the squared window, which is winLen times its mean
        // square, so different windows read the same noise level.
        double sumSq = 0.0;
        for (int i = 0; i < c.winLen; ++i)
            sumSq += (double) w[i] * w[i];

        Fetched got (1, c.fftLen / 2 + 1);
        ASSERT_TRUE (proc->getSpect (proc->getKey(), got.dst()));
        for (int k = 0; k <= c.fftLen / 2; ++k)
        {
            // Padding zeros add nothing to the sum, so it runs over winLen samples while the phase
            // step still uses fftLen. Starting the phase at the window's first sample is fine
            // because only the magnitude is compared.
            std::complex<double> X = 0.0;
            for (int t = 0; t < c.winLen; ++t)
                X += (double) x[end - (size_t) c.winLen + (size_t) t] * w[t]
                     * std::polar (1.0, -2.0 * M_PI * k * t / c.fftLen);
            // DC and Nyquist have no mirrored partner, so their power is not doubled.
            const double edge = k == 0 || k == c.fftLen / 2;
            const double expected = std::norm (X) / sumSq * (edge ? 1.0 : 2.0);
            // The tolerance is absolute near zero and relative for large bins, since float
            // rounding grows with the value.
            EXPECT_NEAR (got.chans[0][(size_t) k], expected, 1e-4 * (1.0 + expected))
                << "winLen " << c.winLen << " stepDiv " << c.stepDiv << " bin " << k;
        }
        kvFree (w);
    }
}

TEST (SpectProcLevels, SumToMonoAveragesTheChannels)
{
    const int n = 512;
    const Floats tone = sine (0.5, 20.0 / n, n);
    const Floats silence (n, 0.0f);

    auto binLevel = [&] (int numIn, const std::vector<Floats>& chans) {
        SpectParams p = makeParams (n, n, 2, 1);
        p.sumToMono = true;
        ProcPtr proc = makeProc (p, numIn);
        // Summing happens before the transform, so the key has one channel however many inputs
        // there are.
        EXPECT_EQ (proc->getKey(), SpectKey (n, 1));
        feedProc (*proc, chans);
        Fetched got (1, n / 2 + 1);
        EXPECT_TRUE (proc->getSpect (proc->getKey(), got.dst()));
        return got.chans[0][20];
    };

    const float one = binLevel (1, { tone });
    // The amplitude times Hann's gain is 0.5 * 0.5 = 0.25, so the bin reads 0.0625 / 0.75 * 512 =
    // 42.7, or 16.3 dB.
    EXPECT_NEAR (spectPowerToDb (one), 10.0 * std::log10 (0.25 * 0.25 / (2 * 3.0 / 8.0) * n), 0.05);
    EXPECT_NEAR (binLevel (2, { tone, tone }), one, one * 1e-5);
    // In one channel of two the amplitude halves: -6 dB.
    EXPECT_NEAR (binLevel (2, { tone, silence }), one / 4.0f, one * 1e-5);
    // Eight equal channels read the same as one because the sum is divided by the channel count.
    EXPECT_NEAR (binLevel (8, std::vector<Floats> (8, tone)), one, one * 1e-5);
}

TEST (SpectProcLevels, BadInputStaysFinite)
{
    const int n = 1024;
    // The sign flips every 7 samples, so the period of 14 does not fit the window and leaks
    // widely.
    Floats square ((size_t) n * 3);
    for (size_t t = 0; t < square.size(); ++t)
        square[t] = (t / 7) % 2 != 0 ? 1.0f : -1.0f;
    struct Case
    {
        const char* name;
        Floats signal;
    };
    const std::vector<Case> cases = {
        { "silence", Floats ((size_t) n * 3, 0.0f) },
        { "DC", Floats ((size_t) n * 3, 1.0f) },
        { "full-scale square", square },
    };

    for (const auto& c : cases)
        for (int type : { 0, 1, 2, 3 })
            for (bool divide : { false, true })
            {
                SpectParams p = makeParams (n, n * 2, type, 4);
                p.divideByWinLen = divide;
                ProcPtr proc = makeProc (p, 2);
                const float* none[] = { nullptr, nullptr };
                // Null channel pointers have to be accepted when the sample count is zero.
                proc->putSamples (none, 0);
                // Empty blocks between real ones must neither advance the framing nor disturb the
                // samples already collected.
                feedProc (*proc, { c.signal, c.signal }, { 0, 100, 0, 33 });
                Fetched got (2, n + 1);
                ASSERT_TRUE (proc->getSpect (proc->getKey(), got.dst())) << c.name;
                for (const auto& chan : got.chans)
                    for (float v : chan)
                    {
                        ASSERT_TRUE (std::isfinite (v)) << c.name << " type " << type;
                        ASSERT_GE (v, 0.0f) << c.name;
                        ASSERT_TRUE (std::isfinite (spectPowerToDb (v)));
                    }
                if (c.signal[0] == 0.0f)
                {
                    // Silence has power 0, whose logarithm is minus infinity; the dB floor is what
                    // keeps it finite.
                    EXPECT_EQ (spectPowerToDb (got.chans[0][5]), -160.0f);
                }
            }
}

TEST (SpectLevels, DbFloorsAtMinus160)
{
    struct Case
    {
        double power;
        float db;
    };
    // Values on both sides of the floor: 2e-16 still converts to -156.99 dB, while 1e-16 reaches
    // -160. Zero, negative and NaN powers, which have no usable logarithm, must read the floor
    // too.
    const std::vector<Case> cases = {
        { 1.0, 0.0f },  { 0.5, -3.0103f }, { 100.0, 20.0f }, { 1e-15, -150.0f }, { 2e-16, -156.9897f },
        { 1e-16, -160.0f }, { 1e-17, -160.0f }, { 0.0, -160.0f },  { -1.0, -160.0f }, { NAN, -160.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (spectPowerToDb (c.power), c.db, 1e-3f) << c.power;
}

//==============================================================================
TEST (SpectProcTiming, FirstFrameAfterWinLenThenOnePerHop)
{
    struct Case
    {
        int winLen, stepDiv;
        std::vector<uint64_t> blocks;
    };
    // The blocks 8191, 1, 4095, 2 stop one short of the first frame, complete it, stop one short
    // of the second at 12287 and then step over it. Blocks of 20000 complete several frames in one
    // call.
    const std::vector<Case> cases = {
        { 8192, 2, { 4096 } }, { 8192, 2, { 1 } },     { 8192, 2, { 100, 7, 3000 } }, { 8192, 2, { 20000 } },
        { 8192, 2, { 8191, 1, 4095, 2 } }, { 1024, 8, { 127 } }, { 1024, 0, { 300 } }, // a step divisor of 0 is 1
        { 1000, 3, { 77 } },                                                             // hop 333
        { 1, 1, { 5 } },
    };

    for (const auto& c : cases)
    {
        SpectParams p = makeParams (c.winLen, (int) nextPow2 (c.winLen), 2, c.stepDiv);
        ProcPtr proc = makeProc (p, 1);
        // Integer division gives 1000 / 3 = 333. The hop is never below 1, or the framing could
        // not advance.
        const int64_t hop = std::max (1, c.winLen / std::max (1, c.stepDiv));
        EXPECT_EQ (proc->hop, hop);

        // Five hops past the first frame plus 17 samples: 28689 samples for winLen 8192 and hop
        // 4096, which makes six frames and leaves a partial hop pending for the reset below to
        // drop.
        const int64_t total = c.winLen + hop * 5 + 17;
        Floats x ((size_t) total, 0.1f);
        int64_t pos = 0;
        feed (
            [&] (const float* const* chans, uint64_t n) {
                proc->putSamples (chans, n);
                pos += (int64_t) n;
                // Checked after each block, so a frame that comes too early or too late is caught
                // where it happens and not just in the final count.
                ASSERT_EQ (proc->data->numValid, framesAfter (pos, c.winLen, hop))
                    << "winLen " << c.winLen << " stepDiv " << c.stepDiv << " at " << pos;
            },
            { x }, c.blocks);

        // A reset starts over: winLen samples before the next frame.
        proc->reset();
        // Read after the reset, so the test does not depend on whether a reset keeps the frame
        // count.
        const int before = proc->data->numValid;
        const float* chans[] = { x.data() };
        proc->putSamples (chans, (uint64_t) c.winLen - 1);
        EXPECT_EQ (proc->data->numValid, before);
        proc->putSamples (chans, 1);
        EXPECT_EQ (proc->data->numValid, before + 1);
    }
}

//==============================================================================
class SpectStoreTest : public ::testing::Test
{
protected:
    static constexpr int n = 64;

    // A rectangular window with divideByWinLen makes a constant level L read L^2 in bin 0, so the
    // tests can use simple values.
    void SetUp() override
    {
        SpectParams p = makeParams (n, n, 0, 1);
        p.divideByWinLen = true;
        proc = makeProc (p, 2);
    }

    /** One frame of DC at the given levels, left and right. */
    void frame (float left, float right)
    {
        // With a step divisor of 1, n samples are one window and one hop, so each call publishes
        // exactly one frame.
        feedProc (*proc, { Floats (n, left), Floats (n, right) });
    }

    ProcPtr proc;
    Fetched got { 2, n / 2 + 1 };
};

TEST_F (SpectStoreTest, NewSpectraAreFetchedOnce)
{
    EXPECT_FALSE (proc->getSpect (proc->getKey(), got.dst())) << "nothing before the first frame";
    frame (0.5f, 0.25f);
    EXPECT_TRUE (proc->data->hasNewData());
    ASSERT_TRUE (proc->getSpect (SpectKey (n, 2), got.dst()));
    EXPECT_FLOAT_EQ (got.chans[0][0], 0.25f);
    EXPECT_FLOAT_EQ (got.chans[1][0], 0.0625f);

    // Marks the destination, so that a refused fetch that still wrote something would show.
    got.chans[0][0] = -1.0f;
    EXPECT_FALSE (proc->getSpect (SpectKey (n, 2), got.dst()));
    EXPECT_EQ (got.chans[0][0], -1.0f) << "a failed fetch leaves dst alone";

    frame (1.0f, 0.0f);
    ASSERT_TRUE (proc->getSpect (SpectKey (n, 2), got.dst()));
    EXPECT_FLOAT_EQ (got.chans[0][0], 1.0f);
    EXPECT_EQ (got.chans[1][0], 0.0f);
}

TEST_F (SpectStoreTest, MismatchedKeyLeavesTheSpectrumWaiting)
{
    frame (0.5f, 0.5f);
    // These differ from the store's key in length, channel count or both, including a negative
    // length. A smaller key must be refused as well, although its data would fit.
    const std::vector<SpectKey> wrong = { SpectKey(), SpectKey (n * 2, 2), SpectKey (n, 1), SpectKey (n / 2, 2),
                                          SpectKey (-n, 2) };
    for (const auto& key : wrong)
    {
        EXPECT_FALSE (proc->getSpect (key, got.dst())) << key.fftLen << " " << key.numChannels;
        EXPECT_EQ (got.chans[0][0], -1.0f);
        // A refused key must not use up the spectrum, or the reader with the right key would lose
        // it.
        EXPECT_TRUE (proc->data->hasNewData());
    }
    EXPECT_TRUE (proc->getSpect (SpectKey (n, 2), got.dst()));
    EXPECT_FLOAT_EQ (got.chans[0][0], 0.25f);
}

TEST_F (SpectStoreTest, HoldMaxKeepsThePeakUntilFetched)
{
    for (bool holdMax : { false, true })
    {
        // A copy, because assigning the new engine to proc destroys the one that owns these
        // parameters.
        SpectParams p = proc->params;
        p.holdMax = holdMax;
        proc = makeProc (p, 2);
        frame (0.5f, 0.1f);
        frame (1.0f, 0.2f);
        frame (0.25f, 0.3f);
        ASSERT_TRUE (proc->getSpect (proc->getKey(), got.dst()));
        // Left powers arrive as 0.25, 1 and 0.0625, so peak hold gives 1 and plain mode the
        // newest. The right channel rises to 0.09, so both modes agree there.
        EXPECT_FLOAT_EQ (got.chans[0][0], holdMax ? 1.0f : 0.0625f) << holdMax;
        EXPECT_FLOAT_EQ (got.chans[1][0], 0.09f) << holdMax;

        // After a fetch the next frame replaces the held values.
        frame (0.5f, 0.1f);
        // The fetch ends the hold: 0.25 replaces the held 1.0 even though it is lower.
        ASSERT_TRUE (proc->getSpect (proc->getKey(), got.dst()));
        EXPECT_FLOAT_EQ (got.chans[0][0], 0.25f) << holdMax;
        EXPECT_FLOAT_EQ (got.chans[1][0], 0.01f) << holdMax;
    }
}

TEST_F (SpectStoreTest, ResetAndClearDropTheWaitingSpectrum)
{
    frame (0.5f, 0.5f);
    proc->reset();
    EXPECT_FALSE (proc->data->hasNewData());
    EXPECT_FALSE (proc->getSpect (proc->getKey(), got.dst()));
    // A reset also zeroes the stored values, so an old spectrum cannot be read from the array
    // directly.
    EXPECT_EQ (proc->data->spect[0][0], 0.0f);

    frame (0.5f, 0.5f);
    // Clearing the store alone has the same effect on a fetch as resetting the engine.
    proc->data->clear();
    EXPECT_FALSE (proc->getSpect (proc->getKey(), got.dst()));
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < n / 2 + 1; ++k)
            ASSERT_EQ (proc->data->spect[c][k], 0.0f);
}

TEST_F (SpectStoreTest, HalfPublishedFrameIsNotFetched)
{
    frame (0.5f, 0.5f);
    Floats loud (n / 2 + 1, 9.0f);
    // Writes the left channel past the engine. The right one still holds the earlier frame, so the
    // fetch has to wait for channel 1 although a complete frame was ready before.
    proc->data->putSpectChan (loud.data(), 0, true);
    EXPECT_FALSE (proc->getSpect (proc->getKey(), got.dst())) << "left and right would come from two frames";
    proc->data->putSpectChan (loud.data(), 1, true);
    ASSERT_TRUE (proc->getSpect (proc->getKey(), got.dst()));
    EXPECT_EQ (got.chans[0][0], 9.0f);
    EXPECT_EQ (got.chans[1][0], 9.0f);
}

TEST_F (SpectStoreTest, FetchIntoTheStoresOwnArraysSkipsTheCopy)
{
    frame (0.5f, 0.5f);
    // Passing the store's own arrays reads the values in place; the fetch still counts and clears
    // the new-data flag.
    EXPECT_TRUE (proc->getSpect (proc->getKey(), proc->data->spect));
    EXPECT_FLOAT_EQ (proc->data->spect[0][0], 0.25f);
    EXPECT_FALSE (proc->data->hasNewData());
}

TEST (SpectProcCreate, UnusableParametersGiveNoEngine)
{
    struct Case
    {
        const char* name;
        SpectParams params;
        int numIn;
    };
    // Each row breaks one requirement: a length that is set, a power-of-two FFT, an FFT no shorter
    // than the window, and at least one channel.
    const std::vector<Case> cases = {
        { "default record", SpectParams(), 1 },
        { "fftLen not a power of two", makeParams (100, 100, 2, 1), 1 },
        { "fftLen below winLen", makeParams (128, 64, 2, 1), 1 },
        { "no channels", SpectParams (256), 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SpectProc::create (c.params, c.numIn), nullptr) << c.name;

        // Built directly it stays inert.
        SpectProc proc (c.params, c.numIn);
        EXPECT_FALSE (proc.isValid()) << c.name;
        Floats x (1024, 1.0f);
        const float* chans[] = { x.data() };
        // Without channels there is no input to hand over, so only the fetch is tried.
        if (c.numIn > 0)
            proc.putSamples (chans, x.size());
        Fetched got (1, 1024);
        EXPECT_FALSE (proc.getSpect (proc.getKey(), got.dst())) << c.name;
    }

    // More than two channels without summing keep the first two.
    ProcPtr wide = makeProc (SpectParams (64), 4);
    // Four inputs still give a two-channel key, so a reader needs just two destination arrays.
    EXPECT_EQ (wide->getKey(), SpectKey (64, 2));
}

//==============================================================================
class SpectTapTest : public ::testing::Test
{
protected:
    static constexpr int n = 256;

    // With a rectangular window and divideByWinLen, a constant level L reads L^2 in bin 0, as in
    // the store tests.
    SpectParams params()
    {
        SpectParams p (n);
        p.winType = 0;
        p.divideByWinLen = true;
        return p;
    }

    // Sends the same level to both channels through the tap, so the enable state and the current
    // engine decide whether it is analysed.
    void play (float level, size_t samples)
    {
        const Floats x (samples, level);
        const float* chans[] = { x.data(), x.data() };
        spect.processSamples (chans, samples);
    }

    Spect spect { 48000.0f, 2 };
    Fetched got { 2, n / 2 + 1 };
};

TEST_F (SpectTapTest, ProcessesOnlyWhenEnabledWithAnEngine)
{
    EXPECT_EQ (spect.getNumChannels(), 2);
    EXPECT_FLOAT_EQ (spect.getSampleRate(), 48000.0f);
    EXPECT_FALSE (spect.isEnabled());
    EXPECT_FALSE (spect.getSpect (SpectKey (n, 2), got.dst())) << "no engine";

    // Enabling comes before any engine exists, so processing must tolerate a missing one.
    spect.setEnable (true);
    play (0.5f, n * 2);
    EXPECT_FALSE (spect.getSpect (SpectKey (n, 2), got.dst())) << "no engine yet";

    spect.setEnable (false);
    spect.setParams (params());
    ASSERT_NE (spect.getProc(), nullptr);
    EXPECT_EQ (spect.getProc()->getKey(), SpectKey (n, 2));
    // Two windows fed while disabled must leave nothing behind.
    play (0.5f, n * 2);
    EXPECT_FALSE (spect.getSpect (SpectKey (n, 2), got.dst())) << "disabled";

    spect.setEnable (true);
    // Exactly one window after enabling, so one frame is ready and both channels read 0.5^2 =
    // 0.25.
    play (0.5f, n);
    ASSERT_TRUE (spect.getSpect (SpectKey (n, 2), got.dst()));
    EXPECT_FLOAT_EQ (got.chans[1][0], 0.25f);
}

TEST_F (SpectTapTest, DisablingClearsTheWaitingSpectrum)
{
    spect.setParams (params());
    spect.setEnable (true);
    play (0.5f, n);
    ASSERT_TRUE (spect.getProc()->data->hasNewData());
    // Disabling drops the frame that was waiting, so a later reader cannot take a stale spectrum
    // for a current one.
    spect.setEnable (false);
    EXPECT_FALSE (spect.getSpect (SpectKey (n, 2), got.dst()));

    // Re-enabled it starts over: a full window before the next frame.
    spect.setEnable (true);
    // One sample short of a window: if any of the n samples from before the disable still counted,
    // a frame would appear here.
    play (0.5f, n - 1);
    EXPECT_FALSE (spect.getSpect (SpectKey (n, 2), got.dst()));
    play (0.5f, 1);
    EXPECT_TRUE (spect.getSpect (SpectKey (n, 2), got.dst()));
}

TEST_F (SpectTapTest, NewParamsStartAnEmptyEngine)
{
    spect.setParams (params());
    spect.setEnable (true);
    play (0.5f, n);

    SpectParams bigger = params();
    bigger.setLength (n * 2, 2);
    // The new engine replaces the old one together with its unfetched frame, and no samples carry
    // over, so a full window of 512 is needed.
    spect.setParams (bigger);
    EXPECT_FALSE (spect.getSpect (SpectKey (n * 2, 2), got.dst()));
    // The longer FFT has 512 / 2 + 1 = 257 bins, more than the fixture's destination holds.
    Fetched wide (2, n + 1);
    play (0.5f, n * 2 - 1);
    EXPECT_FALSE (spect.getSpect (SpectKey (n * 2, 2), wide.dst()));
    play (0.5f, 1);
    EXPECT_FALSE (spect.getSpect (SpectKey (n, 2), got.dst())) << "old key";
    EXPECT_TRUE (spect.getSpect (SpectKey (n * 2, 2), wide.dst()));

    // A default record is unusable, so setting it removes the engine, and playing and fetching go
    // back to doing nothing.
    spect.setParams (SpectParams());
    EXPECT_EQ (spect.getProc(), nullptr);
    play (0.5f, n * 4);
    EXPECT_FALSE (spect.getSpect (SpectKey (n * 2, 2), wide.dst()));
}

TEST_F (SpectTapTest, LogsAtTheirLevels)
{
    // Static because the sink is a plain function pointer and its lambda cannot capture locals.
    // The mutex covers log calls from more than one thread.
    static std::vector<std::string> lines;
    static std::mutex linesLock;
    lines.clear();
    // The log level is shared by the whole process, so it is saved here and restored before the
    // checks.
    const int previousLevel = logGetLevel();
    logSetSink (
        [] (FILE*, int, const char* line) {
            const std::lock_guard<std::mutex> guard (linesLock);
            lines.emplace_back (line);
        },
        nullptr);
    logSetLevel (kvLogDetail);

    {
        // The inner scope destroys the tap while the sink is still installed; otherwise the line
        // logged on destruction would be missed.
        Spect tap (44100.0f, 2);
        tap.setParams (params());
        tap.setEnable (true);
        // One call with 101 windows makes frames 0 to 100, so a line every 50 frames appears at 0,
        // 50 and 100.
        const Floats x ((size_t) n * 101, 0.25f);
        const float* chans[] = { x.data(), x.data() };
        tap.processSamples (chans, x.size());
        // Asks for one channel from a two-channel engine to provoke the mismatch message.
        tap.getSpect (SpectKey (n, 1), got.dst());
    }
    logSetLevel (previousLevel);
    logSetSink (nullptr, nullptr);

    auto count = [] (const std::string& text) {
        return std::count_if (lines.begin(), lines.end(),
                              [&] (const std::string& l) { return l.find (text) != std::string::npos; });
    };
    EXPECT_EQ (count ("setParams fftLen 256 winLen 256 winType 0 stepDiv 1 sumToMono 0"), 1);
    EXPECT_EQ (count ("setEnable: 1"), 1);
    EXPECT_EQ (count ("processBlock: numBlocks 0"), 1);
    EXPECT_EQ (count ("processBlock: numBlocks 50"), 1);
    EXPECT_EQ (count ("processBlock: numBlocks 100"), 1);
    EXPECT_EQ (count ("processBlock: numBlocks"), 3) << "every 50 frames";
    EXPECT_EQ (count ("putSpectChan: numValid"), 3);
    EXPECT_EQ (count ("getSpect: parameter mismatch"), 1);
    EXPECT_EQ (count ("SpectData count"), 1) << "the store reports its lock when destroyed";
}

//==============================================================================
// The audio thread feeds while a reader fetches in a loop and the message thread swaps
// engines, all under the documented lock order. Every frame is a tone plus DC at a level
// unique to the frame, so a fetched spectrum shows which frame(s) it came from.
TEST (SpectThreads, ReaderNeverSeesAMixedFrameAndNothingDeadlocks)
{
    constexpr int n = 256, bin = 16, frames = 3000;
    Spect spect (48000.0f, 2);
    // Held by the reader and the swapper around each use of the tap. The audio side never takes
    // it, so an engine swap has to be kept apart from processing inside the tap itself.
    std::mutex container; // the product's effect container lock

    auto paramsFor = [] (int len) {
        SpectParams p (len);
        p.winType = 0;
        p.divideByWinLen = true;
        return p;
    };
    spect.setParams (paramsFor (n));
    spect.setEnable (true);

    std::atomic<bool> done { false };
    std::atomic<int> fetched { 0 }, bad { 0 };

    std::thread reader ([&] {
        // Sized for the longer FFT of 512, 257 bins, so either engine's spectrum fits.
        std::vector<Floats> dst (2, Floats (n + 1));
        float* ptrs[] = { dst[0].data(), dst[1].data() };
        float lastLevel = -1.0f;
        int lastLen = 0;
        for (bool last = false; ! last;)
        {
            // Read before the fetch, so one more full pass runs after done is set and picks up the
            // last frames.
            last = done.load();
            const std::lock_guard<std::mutex> guard (container);
            // The pointer is good only while the container lock is held, since the swapper
            // replaces the engine under the same lock.
            SpectProc* proc = spect.getProc();
            if (proc == nullptr || ! spect.getSpect (proc->getKey(), ptrs))
                continue;
            const int len = proc->getKey().fftLen;
            // Keeps the same frequency at both lengths: bin 16 of 256 is bin 32 of 512.
            const int k = bin * len / n;
            // DC a reads a^2 in bin 0, the tone of amplitude a reads a^2/2 in its bin; the
            // right channel is the left one at half amplitude.
            const float dc = dst[0][0], tone = dst[0][(size_t) k];
            const float level = std::sqrt (dc);
            // The margin still separates neighbouring frames at the top level: near a = 1 a step
            // of 1/3000 changes a^2 by 6.7e-4, so a right channel from another frame is off by
            // about 1.7e-4 of dc, above the 1e-4 allowed.
            const bool consistent = std::fabs (tone - dc / 2) <= 1e-4f * dc
                                    && std::fabs (dst[1][0] - dc / 4) <= 1e-4f * dc
                                    && std::fabs (dst[1][(size_t) k] - tone / 4) <= 1e-4f * dc;
            // Each frame is fetched at most once, newest last.
            const bool newer = len != lastLen || level > lastLevel;
            // Levels rise with each block, so an equal level means the same frame was fetched
            // twice and a lower one an older frame. The order starts again when the length
            // changes.
            if (! consistent || ! newer)
                ++bad;
            lastLevel = level;
            lastLen = len;
            ++fetched;
        }
    });

    // Done is not set until this thread has been joined, so all 20 swaps run, and the last one (i
    // = 19) leaves an engine of length n.
    std::thread swapper ([&] {
        for (int i = 0; i < 20 && ! done.load(); ++i)
        {
            const std::lock_guard<std::mutex> guard (container);
            spect.setParams (paramsFor (i % 2 == 0 ? n * 2 : n));
            // Enabling a tap that is already on takes the control path once more while audio is
            // running.
            if (i % 5 == 0)
                spect.setEnable (true);
        }
    });

    // Engines change between blocks and every frame of either length covers whole blocks; a
    // level step at a block boundary leaves bins 0 and k in the same ratio.
    std::vector<Floats> block (2, Floats (n));
    auto play = [&] (int f) {
        // The level grows by 1/3000 per block, which makes it unique to the block. It keeps
        // growing in the extra blocks at the end, so the newest-last check holds there too.
        const float a = 0.01f + (float) f / frames;
        for (int t = 0; t < n; ++t)
        {
            // Sixteen whole cycles fit in a block, so the tone continues without a phase jump from
            // block to block.
            block[0][(size_t) t] = a + a * (float) std::cos (2.0 * M_PI * bin * t / n);
            block[1][(size_t) t] = block[0][(size_t) t] * 0.5f;
        }
        const float* chans[] = { block[0].data(), block[1].data() };
        spect.processSamples (chans, n);
    };
    int f = 0;
    for (; f < frames; ++f)
    {
        play (f);
        // Gives the reader and the swapper a chance to run between blocks, so the three threads
        // overlap.
        if (f % 16 == 0)
            std::this_thread::yield();
    }
    // Joined before the closing blocks, so that these go to an engine that is no longer replaced.
    swapper.join();
    // The last engine gets a frame of either length, so the reader's final pass has one.
    for (int end = f + 4; f < end; ++f)
        play (f);
    // Set after the last blocks have been played, so the reader's final pass can see their
    // spectrum.
    done = true;
    reader.join();

    EXPECT_EQ (bad.load(), 0);
    // Without a single fetch the check on bad would pass without having tested anything.
    EXPECT_GT (fetched.load(), 0);
}
