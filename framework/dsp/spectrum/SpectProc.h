#pragma once
// The short-time FFT analyser engine: overlapping windowed frames of the input, a one-sided
// power spectrum per channel, published into its SpectData store. Everything is allocated
// when the engine is built; feeding it allocates nothing and the FFT of a frame runs inside
// the caller's block at each hop boundary.
//
// Power scale: bins are divided by the sum of the squared window (doubled between DC and
// Nyquist), so white noise of variance s^2 reads 2 s^2 in every bin at any FFT length. With
// divideByWinLen the bins add up to the signal power instead.

#include "SpectData.h"
#include "SpectParams.h"

#include <cstdint>

struct RealFft;

/** n window values from the allocation hooks, freed by the caller with kvFree; null for n < 1.
    type 0 rectangular, 1 triangular, 3 Hamming, any other Hann; the triangle and Hann have no
    zero end points. */
float* makeSpectWindow (int n, int type);

struct SpectProc
{
    static constexpr int maxInChannels = 8;

    SpectParams params;
    int numInChannels;    // 1 .. 2, up to maxInChannels with sumToMono
    int numBufChannels;   // 1 with sumToMono, else min (numInChannels, SpectData::maxChannels)
    int64_t hop;          // winLen / stepDiv, at least 1
    int64_t firstDelay;   // samples needed beyond one hop before the next frame
    int numBins;          // fftLen / 2 + 1
    float scaleEdge;      // DC and Nyquist
    float scaleMid;       // the bins between them
    float* ring[SpectData::maxChannels]; // ringLen samples per buffer channel
    int64_t ringLen;      // winLen
    int64_t writePos;
    int64_t sinceFrame;   // samples taken since the last frame
    float* fftBuf;        // 2 * fftLen: the frame, then its bins as (re, im) pairs
    float* power;         // numBins
    float* window;        // winLen
    SpectData* data;      // owned store
    RealFft* fft;         // owned, fftLen points
    int frameCount;       // for the debug log
    bool valid;           // parameters usable and all memory obtained

    /** Builds a reset engine. Parameters it cannot run (winLen < 1, fftLen not a power of two
        or below winLen, no input channel) leave it inert: no frames, nothing to fetch. */
    SpectProc (SpectParams params, int numInChannels);
    ~SpectProc();

    /** An engine in memory from the allocation hooks; null for unusable parameters or when
        memory could not be obtained. Plans an FFT, so not for the audio thread. */
    static SpectProc* create (SpectParams params, int numInChannels);
    static void destroy (SpectProc* proc);

    bool isValid() const { return valid; }

    /** Audio input, numInChannels channels of n samples; analyses a frame at every hop boundary. */
    void putSamples (const float* const* chans, uint64_t n);
    /** Analyses the newest winLen samples of every buffer channel and publishes them. */
    void processBlock();

    bool getSpect (SpectKey key, float* const* dst);
    /** Empties the rings and the store; the next frame comes after winLen samples. */
    void reset();
    /** The key a reader must fetch with. */
    SpectKey getKey() const { return SpectKey (params.fftLen, numBufChannels); }

    SpectProc (const SpectProc&) = delete;
    SpectProc& operator= (const SpectProc&) = delete;

private:
    void writeChunk (const float* const* chans, int64_t offset, int64_t pos, int64_t m);
};
