/*
 * Turns a measured level into a gain once per block and applies it to the audio as a ramp. The
 * curve and ballistics setters only store values, so a change is heard from the next boundary,
 * where onBoundary reads the detector, smooths the gain and aims gainRamp at it. toBoundary ties
 * the two rates together: process counts it down, and the owner reads it to size its calls. The
 * detector must have seen a block's key before process gets that block's audio.
 */
#include "BlockGainComputer.h"

#include "GainRamp.h"
#include "KvAlloc.h"
#include "LevelDetector.h"

#include <algorithm>
#include <cmath>
#include <new>

BlockGainComputer* BlockGainComputer::create (float rate, int numChannels, float blockMs, LevelDetector* levelDetector)
{
    if (numChannels < 1 || numChannels > maxChannels || ! (rate > 0.0f))
        return nullptr;

    void* memory = kvCalloc (sizeof (BlockGainComputer));
    if (memory == nullptr)
        return nullptr;

    auto* c = new (memory) BlockGainComputer;
    c->sampleRate = rate;
    c->channels = numChannels;
    // A block of 0 samples would never reach a boundary.
    const double len = std::round ((double) rate * (double) blockMs / 1000.0);
    // The upper bound keeps the cast to int32_t in range. At 44100 Hz and 1.5 ms, 66.15 rounds to
    // 66 samples.
    c->blockLen = len >= 1.0 ? (int32_t) std::min (len, (double) (1 << 24)) : 1;
    c->ratio = 1.0f;
    c->smoothedGain = 1.0f;
    c->targetGain = 1.0f;
    c->levelDb = floorDb;
    c->settle = defaultSettle;
    c->detector = levelDetector;

    c->gainRamp = GainRamp::create (numChannels);
    c->makeupRamp = GainRamp::create (numChannels);
    if (c->gainRamp == nullptr || c->makeupRamp == nullptr)
    {
        destroy (c);
        return nullptr;
    }
    c->gainRamp->setRampLength ((uint64_t) c->blockLen);
    c->makeupRamp->setRampLength ((uint64_t) c->blockLen);
    c->makeupRamp->setGain (1.0f);

    // Both coefficients are computed from sampleRate, blockLen and settle, so these calls must
    // follow their assignments.
    c->setAttack (defaultAttackMs);
    c->setRelease (defaultReleaseMs);
    c->rebuildCurve();
    c->reset();
    return c;
}

void BlockGainComputer::destroy (BlockGainComputer* c)
{
    if (c == nullptr)
        return;

    // create also comes here when a ramp could not be made, so either pointer may be null.
    GainRamp::destroy (c->gainRamp);
    GainRamp::destroy (c->makeupRamp);
    kvFree (c);
}

void BlockGainComputer::setThreshold (float dB)
{
    thresholdDb = dB;
    rebuildCurve();
}

void BlockGainComputer::setRatio (float r)
{
    ratio = r;
    rebuildCurve();
}

void BlockGainComputer::setKnee (float dB)
{
    kneeDb = dB;
    rebuildCurve();
}

void BlockGainComputer::rebuildCurve()
{
    const DynCurveSettings settings { 0, ratio, thresholdDb, 0.0f, kneeDb };
    settings.buildCurve (curve);
}

float BlockGainComputer::coefForTime (float ms) const
{
    if (! (ms > 0.0f))
        return 1.0f;
    // With 72-sample blocks at 48 kHz and 20 ms this is 0.075, and 0.15^0.075 = 0.867 of the
    // distance is kept per block; after 13.3 blocks 15 % is left.
    const double blocksPerTime = (double) blockLen * 1000.0 / ((double) sampleRate * (double) ms);
    return (float) std::pow (1.0 - (double) settle, blocksPerTime);
}

void BlockGainComputer::setAttack (float ms)
{
    attackMs = ms;
    attackCoef = coefForTime (ms);
}

void BlockGainComputer::setRelease (float ms)
{
    releaseMs = ms;
    releaseCoef = coefForTime (ms);
}

void BlockGainComputer::setMakeup (float dB, bool ramped)
{
    makeupDb = dB;
    makeupRamp->setTarget ((float) std::pow (10.0, (double) dB / 20.0), ramped);
}

void BlockGainComputer::onBoundary()
{
    toBoundary = blockLen;
    levelDb = detector != nullptr ? detector->readLevel() : floorDb;

    const float g = curve.outputDb (levelDb) - levelDb;
    gainDb = g > floorDb ? g : floorDb; // NaN floors too
    targetGain = (float) std::pow (10.0, (double) gainDb / 20.0);

    // Compressor: a rising gain releases. Gate or expander: a rising gain opens (attack).
    const float coef = (targetGain > smoothedGain) == (ratio > 1.0f) ? releaseCoef : attackCoef;
    // Threshold -30, ratio 2.5, no knee and level -20: the curve gives -26, so gainDb is -6 and
    // targetGain 0.501. From 1, with a coefficient of 0.867, the gain moves to 0.934.
    smoothedGain = targetGain - (targetGain - smoothedGain) * coef;
    gainRamp->setTarget (smoothedGain, true);

    meterMinGain = std::min (meterMinGain, smoothedGain);
    meterMaxLevel = std::max (meterMaxLevel, levelDb);
    ++meterBlocks;
}

void BlockGainComputer::process (float* const* channelData, uint64_t n)
{
    float* p[maxChannels] = { channelData[0], channels > 1 ? channelData[1] : nullptr };

    uint64_t remaining = n;
    while (remaining > 0)
    {
        // Right after a reset toBoundary is 0: the first pass computes a gain and processes
        // nothing.
        const uint64_t chunk = std::min (remaining, (uint64_t) toBoundary);
        toBoundary -= (int64_t) chunk;
        // The boundary is handled before the chunk that completes the block is ramped, so a block
        // passed in one call already moves towards the gain measured from its own key.
        if (toBoundary == 0)
            onBoundary();

        gainRamp->process (p, p, chunk);
        makeupRamp->process (p, p, chunk);
        for (int ch = 0; ch < channels; ++ch)
            p[ch] += chunk;
        remaining -= chunk;
    }
}

void BlockGainComputer::reset()
{
    smoothedGain = 1.0f;
    gainRamp->setGain (1.0f);
    makeupRamp->finishRamp();
    if (detector != nullptr)
        detector->reset();
    meterMinGain = 1.0f;
    meterMaxLevel = meterLevelIdleDb;
    meterBlocks = 0;
    toBoundary = 0;
}

bool BlockGainComputer::readMeters (float& level, float& gain)
{
    level = meterMaxLevel;
    // The floor on gainDb keeps the smoothed gain above 0, so the logarithm stays finite.
    gain = (float) (20.0 * std::log10 ((double) meterMinGain));
    meterMaxLevel = meterLevelIdleDb;
    meterMinGain = 1.0f;
    meterBlocks = 0;
    return true;
}
