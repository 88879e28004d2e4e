#pragma once
// One spectrum tap point of a product's DSP graph, and the interface through which the
// editor fetches the newest spectra.
//
// Threads and locks: the audio thread feeds processSamples, holding the "spect" lock for the
// whole block and the engine store's "SpectData" lock for each published channel. The
// message thread calls setParams/setEnable/reset under the owner's container lock (order:
// container, "spect", "SpectData"). Readers take only the store's lock and must hold the
// container lock around the call so the engine cannot be replaced meanwhile.

#include "KvTimedCritSec.h"
#include "SpectData.h"
#include "SpectParams.h"
#include "SpectProc.h"
#include "SpectTapIFace.h"

#include <atomic>
#include <cstdint>

/** Editor-side access to a product's spectra. */
class SpectFetcher
{
public:
    virtual ~SpectFetcher() = default;

    /** Copies the newest spectra (key.numChannels arrays of key.getNumBins() floats) into dst
        and returns true when new spectra were there and matched the key; otherwise false with
        dst untouched. */
    virtual bool fetch (SpectKey key, float* const* dst) = 0;
};

class Spect
{
public:
    /** Disabled and without an engine until setParams and setEnable (true). */
    Spect (float sampleRate, int numChannels);
    ~Spect();

    /** Replaces the engine with a new, empty one; without an engine when the parameters
        cannot be run. Message thread; allocates. */
    void setParams (SpectParams params);
    /** Switching off drops input and empties the engine. */
    void setEnable (bool on);
    void reset();

    /** The tap's block; nothing happens while disabled. Audio thread. */
    void processSamples (const float* const* chans, uint64_t n);

    /** The engine's fetch; false without an engine. */
    bool getSpect (SpectKey key, float* const* dst);

    int getNumChannels() const { return numChannels; }
    float getSampleRate() const { return sampleRate; }
    bool isEnabled() const { return enabled.load (std::memory_order_relaxed); }
    /** The engine, for fetchers (key, store); null before setParams. Same locking as getSpect. */
    SpectProc* getProc() const { return proc; }

    Spect (const Spect&) = delete;
    Spect& operator= (const Spect&) = delete;

private:
    SpectProc* proc = nullptr;
    KvTimedCritSec lock { "spect" };
    std::atomic<bool> enabled { false };
    int numChannels;
    float sampleRate; // kept for the owner; the analysis does not use it
};
