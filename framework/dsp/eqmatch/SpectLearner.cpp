/*
 * Streams a sound file in small blocks through a spectrum processor and gathers the spectra that
 * exceed the accumulator's threshold. The file is opened first, because its rate and channel count
 * determine the transform length and the buffer sizes. Samples arrive interleaved and are split by
 * channel for the processor. The reader stays owned by the learner after it is closed, until the
 * next run or destruction.
 */
#include "SpectLearner.h"

#include "AFileIn.h"
#include "KvAlloc.h"
#include "KvUtils.h"
#include "SpectProc.h"
#include "VectorOps.h"

namespace
{
constexpr int framesPerRead = 256;
constexpr size_t maxMessageLength = 255;
constexpr int hannWindow = 2;
} // namespace

SpectLearner::SpectLearner (float seconds) : fftSeconds (seconds), accum (1.0f)
{
    params.winType = hannWindow;
    params.stepDiv = 1;
    accum.setThreshDb (-160.0f);
}

SpectLearner::~SpectLearner()
{
    delete reader;
    accum.freeBuffers();
}

KvResult SpectLearner::learnFromFile (const char* path)
{
    // Releases the reader of an earlier run, so one learner can be used for several files.
    delete reader;
    reader = newAFileIn (getSoundFileType (path));
    if (reader == nullptr || ! reader->open (path))
    {
        std::string message = formatString ("can't open %s\n", path != nullptr ? path : "");
        if (message.size() > maxMessageLength)
            message.resize (maxMessageLength);
        return KvResult::error (message);
    }

    const int numCh = reader->numChannels();
    sampleRate = (float) reader->sampleRate();

    // At 48000 Hz, 0.5 seconds asks for 24000 samples, which roundUpLength then turns into the
    // transform length.
    const int fftLen = SpectParams::roundUpLength ((int64_t) (sampleRate * fftSeconds));
    params.winLen = fftLen;
    params.winType = hannWindow;
    params.fftLen = fftLen;
    params.stepDiv = 2;
    params.holdMax = false;
    params.sumToMono = true;
    params.divideByWinLen = false;

    SpectProc* proc = SpectProc::create (params, numCh);
    float* spectrum = kvAllocArray<float> ((size_t) (fftLen / 2 + 1));
    float* channels = kvAllocArray<float> ((size_t) (framesPerRead * numCh));
    float* interleaved = kvAllocArray<float> ((size_t) (framesPerRead * numCh));
    KvResult result;
    if (proc != nullptr && spectrum != nullptr && channels != nullptr && interleaved != nullptr)
    {
        key = proc->getKey();
        accum.init (fftLen);

        float* chanPtrs[SpectProc::maxInChannels] = {};
        // Each channel gets its own run of 256 samples, so channel 1 starts at offset 256.
        for (int c = 0; c < numCh; ++c)
            chanPtrs[c] = channels + c * framesPerRead;
        float* const spectPtrs[1] = { spectrum };

        const auto limit = (int64_t) (sampleRate * learnSeconds);
        // Both the end of the file and a read error give a count that is not positive, and either
        // ends the loop.
        for (int64_t n = reader->readFloat (interleaved, framesPerRead); n > 0;
             n = reader->readFloat (interleaved, framesPerRead))
        {
            // A damaged float file's NaN or infinity would make every spectrum after it (and
            // so the match) NaN: it counts as silence.
            zeroNonFinite (interleaved, (uint64_t) (n * numCh));
            for (int64_t i = 0; i < n; ++i)
                for (int c = 0; c < numCh; ++c)
                    chanPtrs[c][i] = interleaved[i * numCh + c];
            proc->putSamples (chanPtrs, (uint64_t) n);

            if (proc->getSpect (key, spectPtrs) && accum.isAboveThreshold (spectrum))
            {
                accum.add (spectrum);
                // Each accepted frame counts with its full length despite the overlap. With fftLen
                // 4096 and a limit of 48000 samples, learning stops after 12 frames (49152), as 11
                // make only 45056. A limit of 0 disables the test.
                if (limit > 0 && (int64_t) accum.count * fftLen > limit)
                    break;
            }
        }
    }
    else
    {
        result = KvResult::error ("not enough memory");
    }

    kvFree (interleaved);
    kvFree (channels);
    kvFree (spectrum);
    SpectProc::destroy (proc);
    reader->close();
    return result;
}
