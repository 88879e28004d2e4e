/*
 * Turns a detector level into an audio gain, one step per block of blockLength samples. process
 * cuts each call at block boundaries; at a block start updateGain evaluates the curve, smooths
 * toward the result and hands the new gain to the ramp, which applies it to the audio. The setters
 * prepare the curve and coefficients in advance. Gain and level extremes reach a reader through
 * the ranges and their sample counters.
 */
#include "QxdBlockGain.h"

#include "GainRamp.h"
#include "KvAlloc.h"
#include "LevelDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr std::memory_order relaxed = std::memory_order_relaxed;

float linearToDb (float x)
{
    return x > 0.0f ? 20.0f * std::log10 (x) : -1e10f;
}
} // namespace

QxdBlockGain* QxdBlockGain::create (float sampleRate, int channels, uint64_t blockLength, LevelDetector* detector)
{
    void* memory = kvCalloc (sizeof (QxdBlockGain));
    if (memory == nullptr)
        return nullptr;
    // Built in place in hook memory, so destroy has to run the destructor itself and return the
    // memory with kvFree; delete would not match.
    auto* g = new (memory) QxdBlockGain;
    if (! init (g, sampleRate, channels, blockLength, detector))
    {
        destroy (g);
        return nullptr;
    }
    return g;
}

bool QxdBlockGain::init (QxdBlockGain* g, float rate, int numChannels, uint64_t length, LevelDetector* levelDetector)
{
    g->sampleRate = rate;
    g->channels = numChannels;
    g->blockLength = length;
    g->detector = levelDetector;
    g->reach = 0.85f;
    g->gainRamp = GainRamp::create (numChannels);
    if (g->gainRamp == nullptr)
        return false;
    g->gainRamp->setRampLength (length);

    // Start-up settings; the engine's parameters replace them at registration.
    g->settings = { -36.0f, 0.0f, 0.0f, 2.0f, 6.0f };
    // The order matters: the coefficients need the rate, block length and reach set above, and
    // reset evaluates the curve and writes to gainRamp.
    g->rebuildCurve();
    g->setRelease (80.0f);
    g->setAttack (20.0f);
    g->reset();
    return true;
}

void QxdBlockGain::destroy (QxdBlockGain* g)
{
    if (g == nullptr)
        return;
    GainRamp::destroy (g->gainRamp);
    g->~QxdBlockGain();
    kvFree (g);
}

void QxdBlockGain::rebuildCurve()
{
    QxdGainCurve::build (settings, curve);
}

void QxdBlockGain::setThresh (float dB)
{
    // Each curve setter rebuilds the whole curve; a caller with several changes can fill settings
    // and call rebuildCurve once.
    settings.threshDb = dB;
    rebuildCurve();
}

void QxdBlockGain::setLoGain (float dB)
{
    settings.loGainDb = dB;
    rebuildCurve();
}

void QxdBlockGain::setHiGain (float dB)
{
    settings.hiGainDb = dB;
    rebuildCurve();
}

void QxdBlockGain::setRatio (float r)
{
    settings.ratio = r;
    rebuildCurve();
}

void QxdBlockGain::setKnee (float dB)
{
    settings.kneeDb = dB;
    rebuildCurve();
}

float QxdBlockGain::smoothingCoef (float ms) const
{
    // At 48 kHz with 72-sample blocks, 20 ms gives exponent 0.075 and 0.15^0.075 = 0.867, so 86.7
    // % of the distance remains after one block. The 0.1 ms minimum prevents a division by zero.
    const double exponent = (double) blockLength * 1000.0 / ((double) std::max (ms, 0.1f) * (double) sampleRate);
    return (float) std::pow (1.0 - (double) reach, exponent);
}

void QxdBlockGain::setAttack (float ms)
{
    attackMs = ms;
    attackCoef = smoothingCoef (ms);
}

void QxdBlockGain::setRelease (float ms)
{
    releaseMs = ms;
    releaseCoef = smoothingCoef (ms);
}

void QxdBlockGain::setRampLength (uint64_t samples)
{
    if (gainRamp != nullptr)
        gainRamp->setRampLength (samples);
}

void QxdBlockGain::updateGain (float levelDb)
{
    lastLevelDb = levelDb;
    // A reading at the floor is kept out of the minimum, so silence does not hide the quietest
    // real level; it still counts for the maximum.
    levelRange.widen (levelDb > floorDb ? levelDb : MinMaxPair::none, levelDb);

    const float g = QxdGainCurve::gainAt (curve, levelDb);
    const double target = std::pow (10.0, (double) std::max (floorDb, g) / 20.0);
    const double current = (double) gainRamp->gain;
    const bool falling = settings.loGainDb > settings.hiGainDb;
    // With loGain above hiGain a falling gain takes the attack time and a rising one the release
    // time; otherwise, equal settings included, the roles swap. From 1.0 toward 0.5 with
    // coefficient 0.867 the next gain is about 0.934.
    const double coef = (falling == (target > current)) ? (double) releaseCoef : (double) attackCoef;
    const float next = (float) (target - (target - current) * coef);

    gainRange.widen (next, next);

    if (gainRamp->rampLength == 0 || next == gainRamp->gain)
        gainRamp->setGain (next);
    else
        gainRamp->setTarget (next, true);
}

void QxdBlockGain::process (float* const* outputs, uint64_t n)
{
    float* out[GainRamp::maxChannels] = {};
    for (int ch = 0; ch < channels; ++ch)
        out[ch] = outputs[ch];

    while (n > 0)
    {
        // samplesLeft survives between calls: with 72-sample blocks a first call of 100 runs as 72
        // and 28, and the next one finishes the remaining 44 before a new gain is computed.
        // blockLength must not be 0, or the loop would not advance.
        if (samplesLeft == 0)
        {
            samplesLeft = blockLength;
            updateGain (detector != nullptr ? detector->readLevel() : floorDb);
        }
        const uint64_t m = std::min (n, samplesLeft);
        gainRamp->process (out, out, m);
        for (int ch = 0; ch < channels; ++ch)
            out[ch] += m;
        samplesLeft -= m;
        // Released after the block's gain and level: a reader that takes a count sees them.
        gainSamples.fetch_add (m, std::memory_order_release);
        levelSamples.fetch_add (m, std::memory_order_release);
        n -= m;
    }
}

void QxdBlockGain::resetGain()
{
    gainRamp->setGain ((float) std::pow (10.0, (double) QxdGainCurve::gainAt (curve, floorDb) / 20.0));
}

void QxdBlockGain::resetGainRange()
{
    gainRange.clear();
    gainSamples.store (0, relaxed);
}

void QxdBlockGain::resetLevelRange()
{
    levelRange.clear();
    levelSamples.store (0, relaxed);
}

void QxdBlockGain::reset()
{
    resetGain();
    resetGainRange();
    resetLevelRange();
    samplesLeft = 0;
    lastLevelDb = 0.0f;
}

bool QxdBlockGain::readGainRange (float& minDb, float& maxDb)
{
    // The samples first: a read that finds some finds their gains too, unless the last read
    // took those while their block started.
    float lo = 0.0f, hi = 0.0f;
    if (gainSamples.exchange (0, std::memory_order_acquire) == 0 || ! gainRange.take (lo, hi))
        return false;
    minDb = linearToDb (lo);
    maxDb = linearToDb (hi);
    return true;
}

bool QxdBlockGain::readLevelRange (float& minDb, float& maxDb)
{
    float lo = 0.0f, hi = 0.0f;
    if (levelSamples.exchange (0, std::memory_order_acquire) == 0 || ! levelRange.take (lo, hi))
        return false;
    minDb = lo < MinMaxPair::none ? lo : 0.0f;
    maxDb = hi;
    return true;
}

bool QxdBlockGain::takeNewSamples()
{
    // Shares its counter with readGainRange, so a call here makes that one report nothing until
    // more samples are processed; the collected gains stay for then.
    return gainSamples.exchange (0, relaxed) != 0;
}
