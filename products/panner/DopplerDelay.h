#pragma once
// The propagation delay of a virtual source. In doppler mode the delay is fractional (linear
// interpolation) and a new delay is reached by a linear glide, so a moving source changes
// pitch as in air. In plain mode the delay is whole samples and a new delay is reached by
// fading out, jumping and fading in, so there is no pitch change. Requests are held pending
// and applied at the start of the next call in which no glide or fade runs, so a glide or a
// fade always completes. Processing never allocates.

#include <cstdint>

struct DopplerDelay
{
    int32_t plainMode;      // 1 plain, 0 doppler
    float xfadeTarget;      // delay taken at the middle of a plain-mode cross-fade
    int32_t readPos;        // plain-mode read index
    float xfadeGain;        // plain-mode output gain during a cross-fade
    float xfadeStep;
    float step;             // doppler-mode delay change per sample
    int32_t whole;
    float frac;
    float delay;            // samples
    int32_t maxDelay;       // upper bound of requests, at least 1
    float* buffer;
    int32_t size;           // power of two above maxDelay + 1, so both taps at maxDelay fit
    int32_t writePos;
    int32_t mask;
    uint64_t remaining;     // samples left in the glide (doppler) or cross-fade (plain)
    uint64_t rampLength;    // doppler glide length, 256 until set
    uint64_t xfadeLength;   // each half of a plain cross-fade, 256 until set
    const char* name;       // the owner's, not owned
    float pendingPlainDelay;
    bool pendingPlainRamped, pendingPlainSet;
    float pendingDopplerDelay;
    bool pendingDopplerRamped, pendingDopplerSet;
    float pendingMode;      // 1 plain, 0 doppler
    bool pendingModeSet;

    static DopplerDelay* create (int32_t maxDelay, float initialDelay);
    /** False when the ring could not be obtained. */
    static bool init (DopplerDelay* d, int32_t maxDelay, float initialDelay);
    static void release (DopplerDelay* d);
    static void free (DopplerDelay* d);

    float clampDelay (float d) const { return d < 0.0f ? 0.0f : (d > (float) maxDelay ? (float) maxDelay : d); }
    void requestDopplerDelay (float d, bool ramped);
    void requestPlainDelay (float d, bool ramped);
    void requestMode (bool plain, bool deferred);
    void setModeNow (bool plain);
    void startGlide (float d);
    void setDopplerDelayNow (float d);
    void startCrossfade (float d);
    void setPlainDelayNow (float d);

    /** Applies pending requests, then processes; in and out may be the same buffer. */
    void process (const float* in, float* out, uint64_t n);
    void processDoppler (const float* in, float* out, uint64_t n);
    void processPlainWords (const float* in, float* out, uint64_t n);
    /** Zeroes the ring; the plain-mode gain back to 1. */
    void clear();

    void setRampLength (uint64_t n) { rampLength = n; }
    void setCrossfadeLength (uint64_t n) { xfadeLength = n; }
    void setName (const char* n) { name = n; }

private:
    void applyPending();
    void processPlain (const float* in, float* out, uint64_t n);
    void split()
    {
        whole = (int32_t) delay;
        frac = delay - (float) whole;
    }
};
