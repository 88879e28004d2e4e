/*
 * Turns a stream of samples into overlapping windowed FFT frames and publishes their power
 * spectra. putSamples cuts the input into chunks that end exactly at frame boundaries, writeChunk
 * puts them into the rings, and processBlock unrolls each ring, windows and transforms it, and
 * passes the scaled bins to the store. writePos serves both sides: it is the next slot to write
 * and, in a full ring, the oldest sample. The buffers are sized once in the constructor, and valid
 * keeps the processing methods away from them when the set-up failed.
 */
#include "SpectProc.h"

#include "KvAlloc.h"
#include "KvLog.h"
#include "RealFft.h"
#include "VectorOps.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// At this length the largest index used in processBlock, 2 * last + 1, is 2^30 + 1 and still fits
// an int.
constexpr int64_t largestLength = int64_t { 1 } << 30;

bool isPowerOfTwo (int64_t n)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 1024 & 1023 is 0, 1536 &
    // 1535 is 1024. Length 1 passes.
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

float* makeSpectWindow (int n, int type)
{
    if (n < 1)
        return nullptr;

    float* w = kvAllocArray<float> ((size_t) n);
    if (w == nullptr)
        return nullptr;

    const double twoPi = 2.0 * M_PI;
    switch (type)
    {
        case 0:
            for (int i = 0; i < n; ++i)
                w[i] = 1.0f;
            break;

        case 1:
            // Both branches fill from the two ends inwards. An odd n has a single peak of 1, so n
            // = 5 gives 1/3, 2/3, 1, 2/3, 1/3; an even n has two equal middle values, so n = 4
            // gives 0.25, 0.75, 0.75, 0.25.
            if ((n & 1) != 0)
            {
                for (int i = 0; i <= (n - 1) / 2; ++i)
                    w[i] = w[n - 1 - i] = (float) (2.0 * (i + 1) / (n + 1.0));
            }
            else
            {
                for (int i = 0; i < n / 2; ++i)
                    w[i] = w[n - 1 - i] = (float) ((2.0 * i + 1.0) / n);
            }
            break;

        case 3:
            // With one point the formula below would divide zero by zero.
            if (n == 1)
                w[0] = 1.0f;
            else
                for (int i = 0; i < n; ++i)
                    w[i] = (float) (0.54 - 0.46 * std::cos (twoPi * i / (n - 1.0)));
            break;

        default:
            // Counting from i + 1 over n + 1 steps leaves the zeros just outside the window: n = 3
            // gives 0.5, 1, 0.5.
            for (int i = 0; i < n; ++i)
                w[i] = (float) ((1.0 - std::cos (twoPi * (i + 1.0) / (n + 1.0))) * 0.5);
            break;
    }
    return w;
}

//==============================================================================
SpectProc::SpectProc (SpectParams p, int numIn)
    : params (p),
      numInChannels (numIn < 0 ? 0 : (numIn > maxInChannels ? maxInChannels : numIn)),
      numBufChannels (0),
      hop (1),
      firstDelay (0),
      numBins (0),
      scaleEdge (0.0f),
      scaleMid (0.0f),
      ring {},
      ringLen (0),
      writePos (0),
      sinceFrame (0),
      fftBuf (nullptr),
      power (nullptr),
      window (nullptr),
      data (nullptr),
      fft (nullptr),
      frameCount (0),
      valid (false)
{
    const int stepDiv = params.stepDiv < 1 ? 1 : params.stepDiv;
    hop = params.winLen / stepDiv;
    // A stepDiv above winLen would give a hop of 0; putSamples would then take chunks of 0 samples
    // and never finish its loop.
    if (hop < 1)
        hop = 1;
    if (numInChannels > 0)
        numBufChannels = params.sumToMono ? 1 : (numInChannels < SpectData::maxChannels ? numInChannels
                                                                                         : SpectData::maxChannels);
    numBins = (params.fftLen > 0 ? params.fftLen : 0) / 2 + 1;
    ringLen = params.winLen > 0 ? params.winLen : 0;

    data = SpectData::create (params.fftLen, numBufChannels);

    // fftLen has to be at least winLen because processBlock copies a whole ring into fftBuf and
    // zero-fills the rest.
    const bool usable = numInChannels > 0 && params.winLen >= 1 && isPowerOfTwo (params.fftLen)
                        && params.fftLen <= largestLength && params.fftLen >= params.winLen;
    if (usable)
    {
        const size_t fftLen = (size_t) params.fftLen;
        fftBuf = kvAllocArray<float> (2 * fftLen);
        power = kvAllocArray<float> ((size_t) numBins);
        window = makeSpectWindow (params.winLen, params.winType);
        bool rings = true;
        for (int c = 0; c < numBufChannels; ++c)
        {
            ring[c] = kvAllocArray<float> ((size_t) ringLen);
            rings = rings && ring[c] != nullptr;
        }
        fft = RealFft::create (fftLen);

        valid = data != nullptr && fftBuf != nullptr && power != nullptr && window != nullptr && rings
                && fft != nullptr;
    }

    if (valid)
    {
        // The middle bins get twice the edge scale because each also stands for its
        // negative-frequency twin. A rectangular window of 1024 points has sumSq 1024, so
        // scaleEdge is 1/1024 and scaleMid 2/1024; divideByWinLen divides both by another 1024.
        double sumSq = 0.0;
        for (int i = 0; i < params.winLen; ++i)
            sumSq += (double) window[i] * window[i];
        double e = 1.0 / sumSq;
        if (params.divideByWinLen)
            e /= params.winLen;
        scaleEdge = (float) e;
        scaleMid = (float) (2.0 * e);
    }

    // Also runs for an engine that is not valid, hence the null checks in reset.
    reset();
}

SpectProc::~SpectProc()
{
    SpectData::destroy (data);
    RealFft::destroy (fft);
    for (int c = 0; c < SpectData::maxChannels; ++c)
        kvFree (ring[c]);
    kvFree (fftBuf);
    kvFree (power);
    kvFree (window);
}

SpectProc* SpectProc::create (SpectParams p, int numIn)
{
    void* memory = kvMalloc (sizeof (SpectProc));
    if (memory == nullptr)
        return nullptr;

    auto* proc = new (memory) SpectProc (p, numIn);
    if (! proc->isValid())
    {
        destroy (proc);
        return nullptr;
    }
    return proc;
}

void SpectProc::destroy (SpectProc* proc)
{
    if (proc == nullptr)
        return;

    proc->~SpectProc();
    kvFree (proc);
}

void SpectProc::reset()
{
    for (int c = 0; c < numBufChannels; ++c)
        if (ring[c] != nullptr)
            std::memset (ring[c], 0, (size_t) ringLen * sizeof (float));

    // The first frame waits for a full ring, later ones for a hop: winLen 1024 and hop 256 give a
    // firstDelay of 768, so frames fall after 1024, 1280, 1536 samples. putSamples sets it to 0
    // after the first frame.
    firstDelay = ringLen > hop ? ringLen - hop : 0;
    writePos = 0;
    sinceFrame = 0;
    if (data != nullptr)
        data->clear();
}

void SpectProc::writeChunk (const float* const* chans, int64_t offset, int64_t pos, int64_t m)
{
    // The mono mix is the average of all inputs, built in place in ring 0. Without it, inputs
    // beyond the buffer channels are ignored.
    if (params.sumToMono)
    {
        float* const dst = ring[0] + pos;
        copyFloats (dst, chans[0] + offset, (uint64_t) m);
        for (int c = 1; c < numInChannels; ++c)
            addFloats (dst, chans[c] + offset, (uint64_t) m);
        if (numInChannels > 1)
            scaleFloats (dst, (uint64_t) m, 1.0f / (float) numInChannels);
        return;
    }

    for (int c = 0; c < numBufChannels; ++c)
        copyFloats (ring[c] + pos, chans[c] + offset, (uint64_t) m);
}

void SpectProc::putSamples (const float* const* chans, uint64_t n)
{
    if (! valid)
        return;

    int64_t offset = 0;
    while (n > 0)
    {
        // At least 1, as sinceFrame goes back to 0 whenever it reaches the boundary, and at most
        // ringLen, so a chunk wraps no more than once. With winLen 10 and hop 3, a chunk of 3 at
        // writePos 9 is split into 1 sample at the end and 2 at the start, leaving writePos at 2.
        const int64_t needed = firstDelay + hop - sinceFrame;
        const int64_t m = n < (uint64_t) needed ? (int64_t) n : needed;

        // A chunk crosses the ring's end only when the hop does not divide winLen.
        const int64_t first = m < ringLen - writePos ? m : ringLen - writePos;
        writeChunk (chans, offset, writePos, first);
        if (first < m)
            writeChunk (chans, offset + first, 0, m - first);

        // Has to be up to date before processBlock runs, which starts reading at writePos.
        writePos += m;
        if (writePos >= ringLen)
            writePos -= ringLen;

        sinceFrame += m;
        if (sinceFrame >= firstDelay + hop)
        {
            sinceFrame = 0;
            firstDelay = 0;
            processBlock();
        }

        offset += m;
        n -= (uint64_t) m;
    }
}

void SpectProc::processBlock()
{
    if (! valid)
        return;

    const int64_t fftLen = params.fftLen;
    // When writePos is 0 the tail is the whole ring and the second copy below moves nothing. If
    // called before the ring has filled, the oldest part of the frame is the zeros left by reset.
    const int64_t tail = ringLen - writePos;
    const int last = numBins - 1;

    for (int c = 0; c < numBufChannels; ++c)
    {
        // Oldest sample first.
        std::memcpy (fftBuf, ring[c] + writePos, (size_t) tail * sizeof (float));
        std::memcpy (fftBuf + tail, ring[c], (size_t) writePos * sizeof (float));
        multiplyFloats (fftBuf, window, (uint64_t) ringLen);
        std::memset (fftBuf + ringLen, 0, (size_t) (fftLen - ringLen) * sizeof (float));

        fft->forward (fftBuf);

        for (int k = 0; k <= last; ++k)
        {
            const float re = fftBuf[2 * k], im = fftBuf[2 * k + 1];
            power[k] = (re * re + im * im) * scaleMid;
        }
        // Recomputed rather than rescaled so that a single-bin spectrum (fftLen 1) gets
        // the edge scale once.
        power[0] = (fftBuf[0] * fftBuf[0] + fftBuf[1] * fftBuf[1]) * scaleEdge;
        power[last] = (fftBuf[2 * last] * fftBuf[2 * last] + fftBuf[2 * last + 1] * fftBuf[2 * last + 1]) * scaleEdge;

        // Peaks are held only while a spectrum waits; once it is fetched, the next frame starts
        // afresh. A fetch between two channels is refused by framePartial, so it cannot lower the
        // flag halfway through a frame.
        const bool overwrite = ! (params.holdMax && data->newData.load (std::memory_order_relaxed));
        data->putSpectChan (power, c, overwrite);
    }

    if (frameCount % 50 == 0 && logGetLevel() > 3)
        logDebug ("Spect", "processBlock: numBlocks %d", frameCount);
    frameCount = frameCount < INT_MAX ? frameCount + 1 : 0;
}

bool SpectProc::getSpect (SpectKey key, float* const* dst)
{
    return data != nullptr && data->getSpect (key, dst);
}
