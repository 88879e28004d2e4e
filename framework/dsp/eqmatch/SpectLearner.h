#pragma once
// Learns the average power spectrum of a sound file (AIFF or WAVE): Hann windows of about
// fftSeconds with 50 % overlap, all channels summed, frames below the accumulator's threshold
// skipped. Afterwards accum.getAverage() holds key.fftLen / 2 + 1 power values at sampleRate.
// File I/O: not for the audio thread.

#include "KvResult.h"
#include "SpectAccum.h"
#include "SpectData.h"
#include "SpectParams.h"

class AFileIn;

struct SpectLearner
{
    float fftSeconds;         // analysis length
    float learnSeconds = 0.0f; // accepted frames' length after which learning stops; 0 whole file
    AFileIn* reader = nullptr; // owned, null until a file is opened
    float sampleRate = 0.0f;  // the file's
    SpectParams params;
    SpectKey key;
    SpectAccum accum;          // scale 1, threshold -160 dB until the caller sets another

    explicit SpectLearner (float fftSeconds);
    ~SpectLearner();

    /** Reads the whole file (or up to learnSeconds of accepted frames) into accum. Fails only
        when the file cannot be opened ("can't open <path>") or memory runs out; a read error
        part-way ends learning with what was gathered. */
    KvResult learnFromFile (const char* path);

    SpectLearner (const SpectLearner&) = delete;
    SpectLearner& operator= (const SpectLearner&) = delete;
};
