#include "TransientFx.h"

#include "EnvFollower.h"
#include "KvAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
float toEnvDb (float v)
{
    return v <= TransientFx::silenceLinear ? TransientFx::silenceDb : 20.0f * std::log10 (v);
}

// FxParam clamps but lets NaN through; the per-sample gain must never see one.
float finiteOr (float v, float fallback)
{
    return std::isfinite (v) ? v : fallback;
}

float mergeExtreme (float current, float candidate, bool largest)
{
    return largest ? std::max (current, candidate) : std::min (current, candidate);
}
} // namespace

TransientFx::TransientFx (float rate, int channels)
    : Fx (rate, channels, channels, "TransientFx"), numChannels (std::min (std::max (channels, 0), maxChannels)),
      critSec ("critSec")
{
    const auto samples = (uint64_t) (rate * 0.005f);
    blockLength = samples > 0 ? samples : 1;
    fastEnv = kvAllocArray<float> (blockLength);
    slowEnv = kvAllocArray<float> (blockLength);
    attackCurve = kvAllocArray<float> (blockLength);
    sustainCurve = kvAllocArray<float> (blockLength);
    levelScratch = kvAllocArray<float> ((size_t) std::max (numChannels, 1));
    fastFollower = EnvFollower::create (numChannels, rate);
    slowFollower = EnvFollower::create (numChannels, rate);
    inputMeter.init (numChannels);
    outputMeter.init (numChannels);

    FxParam::init (&attGain, this, "attGain", -36.0f, 36.0f, 0.0f, nullptr, false);
    FxParam::init (&susGain, this, "susGain", -36.0f, 36.0f, 0.0f, nullptr, false);
    FxParam::init (&peakMode, this, "peakMode", 0.0f, 1.0f, 1.0f, onPeakModeChanged, true);
    FxParam::init (&normDb, this, "normDb", 1.0f, 60.0f, 30.0f, nullptr, false);
    FxParam::init (&fastDecTime, this, "fastDecTime", 0.0f, 1.0f, 0.02f, onFastDecTimeChanged, true);
    FxParam::init (&slowIncTime, this, "slowIncTime", 0.0f, 1.0f, 0.05f, onSlowIncTimeChanged, true);
    FxParam::init (&slowDecTime, this, "slowDecTime", 0.0f, 1.0f, 0.25f, onSlowDecTimeChanged, true);

    setControlBlockLength (blockLength);
    useControlBlocks = true;
    resetPending = true;
}

TransientFx::~TransientFx()
{
    kvFree (fastEnv);
    kvFree (slowEnv);
    kvFree (attackCurve);
    kvFree (sustainCurve);
    kvFree (levelScratch);
    EnvFollower::free (fastFollower);
    EnvFollower::free (slowFollower);
    inputMeter.free();
    outputMeter.free();
}

void TransientFx::onPeakModeChanged (Fx* owner, FxParam* record)
{
    auto* fx = static_cast<TransientFx*> (owner);
    if (fx->fastFollower != nullptr)
        fx->fastFollower->setMode (record->getValue() != 0.0f ? EnvFollower::peak : EnvFollower::meanSquare);
}

void TransientFx::onFastDecTimeChanged (Fx* owner, FxParam* record)
{
    auto* fx = static_cast<TransientFx*> (owner);
    if (fx->fastFollower != nullptr)
    {
        fx->fastFollower->setAttack (0.0f);
        fx->fastFollower->setRelease (record->getValue() * 1000.0f);
    }
}

void TransientFx::onSlowIncTimeChanged (Fx* owner, FxParam* record)
{
    auto* fx = static_cast<TransientFx*> (owner);
    if (fx->slowFollower != nullptr)
        fx->slowFollower->setAttack (record->getValue() * 1000.0f);
}

void TransientFx::onSlowDecTimeChanged (Fx* owner, FxParam* record)
{
    auto* fx = static_cast<TransientFx*> (owner);
    if (fx->slowFollower != nullptr)
        fx->slowFollower->setRelease (record->getValue() * 1000.0f);
}

float TransientFx::inputPeakSinceBlockStart() const
{
    float peak = 0.0f;
    if (inputMeter.peaks != nullptr)
        for (int c = 0; c < inputMeter.numChannels; ++c)
            peak = std::max (peak, inputMeter.peaks[c]);
    return peak;
}

void TransientFx::process (float** in, float** out, uint64_t n)
{
    for (int c = 0; c < numOut; ++c)
        if (in[c] != out[c])
            std::memcpy (out[c], in[c], sizeof (float) * n);

    if (n == 0 || fastEnv == nullptr || slowEnv == nullptr || attackCurve == nullptr || sustainCurve == nullptr
        || fastFollower == nullptr || slowFollower == nullptr)
        return;
    n = std::min (n, blockLength); // control blocks guarantee it; the buffers rely on it

    inputMeter.process (out, n);
    fastFollower->process (out, fastEnv, n);
    slowFollower->process (out, slowEnv, n);

    const float att = finiteOr (attGain.getValue(), 0.0f);
    const float sus = finiteOr (susGain.getValue(), 0.0f);
    const float norm = std::max (finiteOr (normDb.getValue(), 30.0f), 1.0f);
    const float attScale = att / norm;
    const float susScale = sus / norm;
    const bool firstCall = blockSamples == 0;

    // Both gains at 0 dB: with finite envelopes every curve value is the (signed) zero scale
    // and the applied gain is exactly 1, so the logarithms and the gain pass can be skipped.
    if (att == 0.0f && sus == 0.0f)
    {
        bool finite = true;
        for (uint64_t i = 0; i < n; ++i)
            finite = finite && std::isfinite (fastEnv[i]) && std::isfinite (slowEnv[i]);

        if (finite)
        {
            const bool silent = inputPeakSinceBlockStart() < silenceLinear;
            const float susValue = silent ? 0.0f : susScale;
            blockAttackDb = firstCall ? attScale : mergeExtreme (blockAttackDb, attScale, att >= 0.0f);
            blockSustainDb = firstCall ? susValue : mergeExtreme (blockSustainDb, susValue, sus >= 0.0f);

            outputMeter.process (out, n);
            blockSamples += n;
            sampleClock += (int64_t) n;
            return;
        }
    }

    for (uint64_t i = 0; i < n; ++i)
    {
        fastEnv[i] = toEnvDb (fastEnv[i]);
        slowEnv[i] = toEnvDb (slowEnv[i]);
    }

    float attExtreme = 0.0f;
    for (uint64_t i = 0; i < n; ++i)
    {
        attackCurve[i] = std::max (0.0f, fastEnv[i] - slowEnv[i]) * attScale;
        attExtreme = i == 0 ? attackCurve[i] : mergeExtreme (attExtreme, attackCurve[i], att >= 0.0f);
    }
    blockAttackDb = firstCall ? attExtreme : mergeExtreme (blockAttackDb, attExtreme, att >= 0.0f);

    // Below -96 dB the slow envelope is only the tail of what was there: no sustain gain on it.
    const bool silent = inputPeakSinceBlockStart() < silenceLinear;
    float susExtreme = 0.0f;
    for (uint64_t i = 0; i < n; ++i)
    {
        sustainCurve[i] = silent ? 0.0f : std::max (0.0f, slowEnv[i] - fastEnv[i]) * susScale;
        susExtreme = i == 0 ? sustainCurve[i] : mergeExtreme (susExtreme, sustainCurve[i], sus >= 0.0f);
    }
    blockSustainDb = firstCall ? susExtreme : mergeExtreme (blockSustainDb, susExtreme, sus >= 0.0f);

    for (uint64_t i = 0; i < n; ++i)
    {
        const float gainDb = std::min (attackCurve[i] + sustainCurve[i], maxAppliedGainDb);
        if (gainDb == 0.0f)
            continue; // a gain of exactly 1
        const float g = std::pow (10.0f, gainDb * 0.05f);
        for (int c = 0; c < numOut; ++c)
            out[c][i] *= g;
    }

    outputMeter.process (out, n);
    blockSamples += n;
    sampleClock += (int64_t) n;
}

void TransientFx::onControlBlock()
{
    inputLevelDb = noLevelDb;
    outputLevelDb = noLevelDb;
    if (levelScratch != nullptr)
    {
        if (inputMeter.readDb (levelScratch, true))
            inputLevelDb = *std::max_element (levelScratch, levelScratch + std::max (inputMeter.numChannels, 1));
        if (outputMeter.readDb (levelScratch, true))
            outputLevelDb = *std::max_element (levelScratch, levelScratch + std::max (outputMeter.numChannels, 1));
    }
    blockSamples = 0;

    if (resetPending)
    {
        queueEvent (true, 0.0f, noLevelDb, 0.0f, 0.0f);
        resetPending = false;
    }

    queueEvent (false, std::pow (10.0f, inputLevelDb / 20.0f), inputLevelDb, blockAttackDb, blockSustainDb);

    if (summaryCount.load (std::memory_order_acquire) == 0)
    {
        summaryAttackDb.store (blockAttackDb, std::memory_order_relaxed);
        summarySustainDb.store (blockSustainDb, std::memory_order_relaxed);
    }
    else
    {
        const bool attUp = finiteOr (attGain.getValue(), 0.0f) >= 0.0f;
        const bool susUp = finiteOr (susGain.getValue(), 0.0f) >= 0.0f;
        summaryAttackDb.store (mergeExtreme (summaryAttackDb.load (std::memory_order_relaxed), blockAttackDb, attUp),
                               std::memory_order_relaxed);
        summarySustainDb.store (mergeExtreme (summarySustainDb.load (std::memory_order_relaxed), blockSustainDb, susUp),
                                std::memory_order_relaxed);
    }
    summaryCount.fetch_add (1, std::memory_order_release);
}

void TransientFx::resetState()
{
    inputMeter.clear();
    outputMeter.clear();
    if (fastFollower != nullptr)
        fastFollower->setEnvelope (0.0f);
    if (slowFollower != nullptr)
        slowFollower->setEnvelope (0.0f);

    queueEvent (false, 0.0f, noLevelDb, 0.0f, 0.0f);
    sampleClock = 0;
    blockSamples = 0;
    blockAttackDb = 0.0f;
    blockSustainDb = 0.0f;
    inputLevelDb = noLevelDb;
    outputLevelDb = noLevelDb;
    summaryCount.store (0, std::memory_order_relaxed);
    summaryAttackDb.store (0.0f, std::memory_order_relaxed);
    summarySustainDb.store (0.0f, std::memory_order_relaxed);
    resetPending = true;
}

void TransientFx::queueEvent (bool isReset, float inFactor, float inDb, float attDb, float susDb)
{
    const TransientEvent event { sampleClock, isReset, { inFactor, inDb, attDb, susDb, attDb + susDb } };
    KvTimedLock lock (critSec);
    while (ringCount >= eventLimit)
    {
        ringHead = (ringHead + 1) % eventLimit;
        --ringCount;
    }
    ring[(ringHead + ringCount) % eventLimit] = event;
    ++ringCount;
}

int TransientFx::readEvents (TransientEvent* out, int maxCount)
{
    if (out == nullptr || maxCount < 1)
        return 0;
    KvTimedLock lock (critSec);
    int moved = 0;
    while (moved < maxCount && ringCount > 0)
    {
        out[moved++] = ring[ringHead];
        ringHead = (ringHead + 1) % eventLimit;
        --ringCount;
    }
    return moved;
}

int TransientFx::getQueuedEventCount()
{
    KvTimedLock lock (critSec);
    return ringCount;
}

bool TransientFx::readGainSummary (float& attackDb, float& sustainDb)
{
    if (summaryCount.load (std::memory_order_acquire) == 0)
        return false;
    attackDb = summaryAttackDb.load (std::memory_order_relaxed);
    sustainDb = summarySustainDb.load (std::memory_order_relaxed);
    summaryCount.store (0, std::memory_order_release);
    return true;
}
