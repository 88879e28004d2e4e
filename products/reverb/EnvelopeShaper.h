#pragma once
// Attack-hold-release envelope triggered by the input level, for gated and reverse-style
// reverbs. While armed, a detected level above the threshold starts the attack: the envelope
// rises exponentially toward 1 (time constant: the attack time) through attack plus hold,
// then falls 60 dB over the release time. It re-arms only once the detected level has fallen
// 12 dB below the threshold, so a level hovering at the threshold does not retrigger. The
// detector is a peak hold with a 4 ms exponential decay over both channels.

#include <atomic>
#include <cstdint>

struct EnvelopeShaper
{
    int32_t channels;
    float sampleRate;
    float threshold;       // linear
    float attackMs;
    float attackCoef;
    float releaseTauMs;
    float releaseCoef;
    float envelope;        // 0 .. 1
    float holdMs;
    int32_t state;         // 0 armed, 1 attack and hold, 2 release
    int32_t countdown;     // samples left in state 1
    int32_t attackHoldLength;
    float detectorLevel;
    float detectorCoef;
    float rearmRatio;      // 10^(-12/20)
    // Meter peaks: written by the audio thread, read and cleared by the editor.
    std::atomic<float> inputPeak;
    std::atomic<float> envelopePeak;
    std::atomic<int64_t> processedCount;

    void init (float sampleRate);
    /** 1 / (sampleRate x ms / 1000), limited to 1. */
    float coefForMs (float ms) const;

    void setThresholdDb (float dB);
    void setAttackMs (float ms);
    void setHoldMs (float ms);
    /** The envelope then falls 60 dB in ms. */
    void setReleaseMs (float ms);
    void setReleaseTau (float ms);
    void setDetectorDecayMs (float ms);
    void setHysteresisDb (float dB);
    void updateAttackHoldSamples();

    /** curve[i] = the envelope after input sample i (both channels). */
    void process (const float* const* inputs, float* curve, int64_t n);
    /** Input and envelope peaks in dB since the last read (-144 for 0), then cleared; false
        (both -144) when nothing was processed since. */
    bool readMeters (float& inputDb, float& envelopeDb);
    void reset();
};
