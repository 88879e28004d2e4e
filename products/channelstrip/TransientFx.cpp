/*
 * Boosts or cuts attacks and sustains by comparing a fast and a slow envelope of the same input.
 * process copies the input to the output, meters it, runs both followers and applies one gain to
 * all channels, while it records the extreme gains of the running block. onControlBlock then turns
 * the meters and those extremes into a queued event and a merged summary, and starts the next
 * block. The event ring is shared under critSec; the summary is a single atomic word that its
 * reader empties.
 */
#include "TransientFx.h"

#include "EnvFollower.h"
#include "KvAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// FxParam clamps but lets NaN through; the per-sample gain must never see one.
float finiteOr (float v, float fallback)
{
    return std::isfinite (v) ? v : fallback;
}

// Keeps the value farthest out on the side the gain points to: for a boost, 3 and 6 dB give 6; for
// a cut, -3 and -6 dB give -6.
float mergeExtreme (float current, float candidate, bool largest)
{
    return largest ? std::max (current, candidate) : std::min (current, candidate);
}

// Both floats share one word, attack in the low half, so one atomic operation moves them and a
// reader cannot get halves of two different updates.
uint64_t packPair (float attackDb, float sustainDb)
{
    uint32_t a = 0, s = 0;
    std::memcpy (&a, &attackDb, sizeof a);
    std::memcpy (&s, &sustainDb, sizeof s);
    return (uint64_t) a | ((uint64_t) s << 32);
}

void unpackPair (uint64_t word, float& attackDb, float& sustainDb)
{
    const auto a = (uint32_t) word, s = (uint32_t) (word >> 32);
    std::memcpy (&attackDb, &a, sizeof a);
    std::memcpy (&sustainDb, &s, sizeof s);
}
} // namespace

TransientFx::TransientFx (float rate, int channels)
    : Fx (rate, channels, channels, "TransientFx"), numChannels (std::min (std::max (channels, 0), maxChannels)),
      critSec ("critSec")
{
    // Blocks last 5 ms, cut to whole samples: 44100 Hz gives 220. Very low rates would give 0, so
    // the length is at least 1.
    const auto samples = (uint64_t) (rate * 0.005f);
    blockLength = samples > 0 ? samples : 1;
    fastEnv = kvAllocArray<float> (blockLength);
    slowEnv = kvAllocArray<float> (blockLength);
    gainDbCurve = kvAllocArray<float> (blockLength);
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
    kvFree (gainDbCurve);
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

// The value is handed on times 1000, so the default 0.02 becomes 20. The attack is fixed at 0 here
// and has no parameter of its own.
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

// The loudest channel counts. Without a peak array the result is 0, which process treats as
// silence.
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
    // From here on the work is done in place on the copy, so the early return below leaves the
    // signal passed through unchanged.
    for (int c = 0; c < numOut; ++c)
        if (in[c] != out[c])
            std::memcpy (out[c], in[c], sizeof (float) * n);

    if (n == 0 || fastEnv == nullptr || slowEnv == nullptr || gainDbCurve == nullptr
        || fastFollower == nullptr || slowFollower == nullptr)
        return;
    n = std::min (n, blockLength); // control blocks guarantee it; the buffers rely on it

    inputMeter.process (out, n);
    EnvFollower::processPair (*fastFollower, *slowFollower, out, fastEnv, slowEnv, n);

    const float att = finiteOr (attGain.getValue(), 0.0f);
    const float sus = finiteOr (susGain.getValue(), 0.0f);
    // The floor of 1 keeps the divisions below defined. With an attack gain of 12 dB and a norm of
    // 30 the scale is 0.4, so a fast envelope 10 dB above the slow one gets 4 dB.
    const float norm = std::max (finiteOr (normDb.getValue(), 30.0f), 1.0f);
    const float attScale = att / norm;
    const float susScale = sus / norm;
    // onControlBlock zeroes the count but leaves the old extremes in place, so the first call of a
    // block must replace them and later calls merge.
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

            // The shortcut has to keep the meter and both counters going just as the full path
            // does, or event times would fall behind the audio.
            outputMeter.process (out, n);
            blockSamples += n;
            sampleClock += (int64_t) n;
            return;
        }
    }

    // The curves only ever need the difference of the two envelopes in dB, 20 log10 (F / S):
    // one logarithm of their ratio per sample instead of two, and the gain 10^(dB / 20) as a
    // power of two. Both envelopes are floored at the -96 dB of silence first, as the dB
    // conversion floors them. The block's extremes come from the extremes of the ratio.
    constexpr float dbPerOctave = 6.0205999132796239f;  // 20 log10 (2)
    constexpr float octavesPerDb = 0.16609640474436813f; // log2 (10) / 20
    // While the block's input peak stays below silence the sustain scale is 0, so a dying tail is
    // not lifted. The attack scale still applies.
    const bool silent = inputPeakSinceBlockStart() < silenceLinear;
    const float susUsed = silent ? 0.0f : susScale;
    float largestUp = 0.0f, largestDown = 0.0f; // of the difference in dB, each side of 0
    for (uint64_t i = 0; i < n; ++i)
    {
        const float f = std::max (fastEnv[i], silenceLinear);
        const float sl = std::max (slowEnv[i], silenceLinear);
        const float differenceDb = std::log2 (f / sl) * dbPerOctave;
        // std::max returns its first argument when the comparison fails, so a NaN difference
        // counts as 0; with the arguments swapped it would get through. At least one of up and
        // down is 0, so a sample is shaped by the attack or the sustain scale, not both.
        const float up = std::max (0.0f, differenceDb);
        const float down = std::max (0.0f, -differenceDb);
        largestUp = std::max (largestUp, up);
        largestDown = std::max (largestDown, down);
        gainDbCurve[i] = up * attScale + down * susUsed; // the applied gain in dB
    }

    // With the scale's sign, the extreme curve value is the largest difference times it.
    const float attExtreme = largestUp * attScale;
    const float susExtreme = largestDown * susUsed;
    blockAttackDb = firstCall ? attExtreme : mergeExtreme (blockAttackDb, attExtreme, att >= 0.0f);
    blockSustainDb = firstCall ? susExtreme : mergeExtreme (blockSustainDb, susExtreme, sus >= 0.0f);

    for (uint64_t i = 0; i < n; ++i)
    {
        // The cap limits boosts only; cuts are not limited here, and the extremes recorded above
        // are taken before it.
        const float gainDb = std::min (gainDbCurve[i], maxAppliedGainDb);
        const float g = gainDb == 0.0f ? 1.0f : std::exp2 (gainDb * octavesPerDb);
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

    // Queued ahead of the block's own event, so a reader meets the reset before the first values
    // that follow it.
    if (resetPending)
    {
        queueEvent (true, 0.0f, noLevelDb, 0.0f, 0.0f);
        resetPending = false;
    }

    queueEvent (false, std::pow (10.0f, inputLevelDb / 20.0f), inputLevelDb, blockAttackDb, blockSustainDb);

    // Merged into what is pending, or in place of nothing; tried again only when the editor
    // took the pair meanwhile.
    const bool attUp = finiteOr (attGain.getValue(), 0.0f) >= 0.0f;
    const bool susUp = finiteOr (susGain.getValue(), 0.0f) >= 0.0f;
    uint64_t pending = summary.load (std::memory_order_relaxed);
    uint64_t merged = 0;
    // A failed exchange reloads pending, and each pass starts again from the block's own pair. If
    // the word was emptied in between, that pair is stored alone and values already delivered are
    // not merged in again. Relaxed order is enough because the word is the whole message.
    do
    {
        float attackDb = blockAttackDb, sustainDb = blockSustainDb;
        if (pending != noSummary)
        {
            unpackPair (pending, attackDb, sustainDb);
            attackDb = mergeExtreme (attackDb, blockAttackDb, attUp);
            sustainDb = mergeExtreme (sustainDb, blockSustainDb, susUp);
        }
        merged = packPair (attackDb, sustainDb);
    } while (! summary.compare_exchange_weak (pending, merged, std::memory_order_relaxed));
}

void TransientFx::resetState()
{
    inputMeter.clear();
    outputMeter.clear();
    if (fastFollower != nullptr)
        fastFollower->setEnvelope (0.0f);
    if (slowFollower != nullptr)
        slowFollower->setEnvelope (0.0f);

    // This event still carries the old sampleClock, so it must come before the clock is zeroed.
    // The reset event follows at the next control block, stamped with the restarted clock.
    queueEvent (false, 0.0f, noLevelDb, 0.0f, 0.0f);
    sampleClock = 0;
    blockSamples = 0;
    blockAttackDb = 0.0f;
    blockSustainDb = 0.0f;
    inputLevelDb = noLevelDb;
    outputLevelDb = noLevelDb;
    summary.store (noSummary, std::memory_order_relaxed);
    resetPending = true;
}

void TransientFx::queueEvent (bool isReset, float inFactor, float inDb, float attDb, float susDb)
{
    const TransientEvent event { sampleClock, isReset, { inFactor, inDb, attDb, susDb, attDb + susDb } };
    KvTimedLock lock (critSec);
    // A full ring drops its oldest events, so the newest one gets in without waiting for a reader
    // to make room.
    while (ringCount >= eventLimit)
    {
        ringHead = (ringHead + 1) % eventLimit;
        --ringCount;
    }
    ring[(ringHead + ringCount) % eventLimit] = event;
    ++ringCount;
}

// Moves out up to maxCount events, oldest first; the rest stay queued for the next call.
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

// Reading and emptying are one exchange, so an update that arrives around it is neither lost nor
// delivered twice. With nothing pending the arguments are left untouched.
bool TransientFx::readGainSummary (float& attackDb, float& sustainDb)
{
    const uint64_t taken = summary.exchange (noSummary, std::memory_order_relaxed);
    if (taken == noSummary)
        return false;
    unpackPair (taken, attackDb, sustainDb);
    return true;
}
