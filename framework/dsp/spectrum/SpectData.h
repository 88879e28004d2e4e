#pragma once
// The key a reader asks for spectra with, and the locked store an analyser engine
// publishes its power spectra into. The audio thread writes one channel at a time; the
// editor's timers read the newest complete spectrum once.

#include "KvTimedCritSec.h"

#include <atomic>
#include <cstdint>

struct SpectKey
{
    int fftLen = 0;
    int numChannels = 0;

    SpectKey() = default;
    SpectKey (int newFftLen, int newNumChannels) : fftLen (newFftLen), numChannels (newNumChannels) {}

    void set (int newFftLen, int newNumChannels)
    {
        fftLen = newFftLen;
        numChannels = newNumChannels;
    }

    int getFftLen() const { return fftLen; }
    int getNumBins() const { return fftLen / 2 + 1; }

    bool operator== (const SpectKey& other) const { return fftLen == other.fftLen && numChannels == other.numChannels; }
    bool operator!= (const SpectKey& other) const { return ! operator== (other); }
};

struct SpectData
{
    static constexpr int maxChannels = 2;

    int fftLen;
    int numChannels;           // 0 .. maxChannels
    int numBins;               // fftLen / 2 + 1
    std::atomic<bool> newData; // a complete spectrum waits to be fetched; relaxed reads outside the lock
    bool framePartial;         // some, not all, channels of a frame are in: the channels disagree
    KvTimedCritSec lock;       // "SpectData"
    float* spect[maxChannels]; // numBins values per channel, owned
    int numValid;              // complete spectra published

    /** Zero-filled spectra from the allocation hooks. The channel count is limited to
        0 .. maxChannels; see isValid for memory failures. */
    SpectData (int fftLen, int numChannels);
    ~SpectData();

    /** A store in memory from the allocation hooks; null when any of it could not be obtained. */
    static SpectData* create (int fftLen, int numChannels);
    static void destroy (SpectData* data);

    bool isValid() const;

    /** Publishes one channel of a frame: overwrite replaces it, otherwise every bin keeps the
        larger value. The last channel completes the frame. Audio thread; no allocation. */
    void putSpectChan (const float* values, int channel, bool overwrite);

    /** Copies a waiting complete spectrum into dst (the key's channels, numBins floats each)
        and marks it fetched. False, dst untouched, when nothing new is there or the key does
        not match; a mismatch leaves the spectrum waiting for a matching reader. */
    bool getSpect (SpectKey key, float* const* dst);

    /** Zeroes the spectra and drops a waiting one. */
    void clear();

    bool hasNewData() const { return newData.load (std::memory_order_relaxed); }

    SpectData (const SpectData&) = delete;
    SpectData& operator= (const SpectData&) = delete;
};
