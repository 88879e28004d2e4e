#pragma once
// Processing context of an effect container and the host transport as it holds it.

#include <cstdint>

class KvfxContext
{
public:
    float sampleRate = 48000.0f;
    int32_t numIn = 2;
    int32_t numSc = 0;
    int32_t numOut = 2;

    virtual ~KvfxContext() = default;
    virtual bool equals (const KvfxContext* other) const;
};

struct KvfxPlayPosition
{
    int64_t samplePos = 0;
    double seconds = 0.0;
    double beats = 0.0;
    double tempo = 120.0;
    double sampleRate = 48000.0;
    uint8_t isPlaying = 1;
    uint8_t isReset = 1;
    int64_t nextSamplePos = 0;

    void reset (double rate);
    void advanceBySamplesAbsolute (int64_t n);
};
