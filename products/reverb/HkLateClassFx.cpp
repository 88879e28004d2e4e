/*
 * Holds the tuning and control-side arithmetic shared by the late-reverb tanks. A decay time goes
 * through a breakpoint table to a loop gain, gains of the scaled bands become dB offsets, and two
 * shelf designs turn these into the coefficients that the per-sample damping reads. Coefficients
 * and modulation depth each exist as a current and a target value, so a running tank glides while
 * a stopped one jumps. The buffer may belong to the tank or be lent to it, and a flag records
 * which.
 */
#include "HkLateClassFx.h"

#include "KvAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// Decay time at size 1 against the loop gain per pass, tuned to each tank; the 48 kHz and
// 192 kHz variants use the same values.
constexpr LinearTable::Breakpoint hallPoints[] {
    { 1.08f, 0.0f },  { 1.29f, 0.1f }, { 1.67f, 0.2f },  { 2.19f, 0.3f },  { 2.48f, 0.4f },  { 3.13f, 0.5f },
    { 4.29f, 0.6f },  { 5.91f, 0.7f }, { 7.0f, 0.8f },   { 13.0f, 0.85f }, { 21.0f, 0.9f },  { 25.0f, 0.92f },
    { 33.0f, 0.94f }, { 49.0f, 0.96f }, { 60.0f, 0.97f }, { 82.0f, 0.98f }, { 180.0f, 0.99f },
};
// Gains must ascend as well as decays, since lookupInverse searches by gain. This table ends at
// 0.952, so any higher gain reads back as 34 s before delay scaling.
constexpr LinearTable::Breakpoint platePoints[] {
    { 1.07f, 0.0f }, { 1.57f, 0.2f }, { 2.11f, 0.3f }, { 2.79f, 0.4f },  { 3.6f, 0.5f },   { 4.75f, 0.6f },
    { 6.52f, 0.7f }, { 9.0f, 0.8f },  { 11.0f, 0.85f }, { 17.0f, 0.9f }, { 22.0f, 0.92f }, { 34.0f, 0.952f },
};

// Both tables start at gain 0. This floor keeps the ratio in getBandGainDb away from log10 (0) and
// from division by zero.
constexpr float minLoopGain = 0.01f;
constexpr float maxLoopGain = 0.99f;
constexpr float maxScaledDecay = 60.0f;
constexpr float depthSlewPerBlock = 0.25f;
constexpr float lfoUpdateRate = 1000.0f;

/** The table read backwards: decay for a loop gain, held at the ends, linear between. */
float lookupInverse (const LinearTable& t, float y)
{
    const LinearTable::Breakpoint* p = t.points;
    const int32_t n = t.count;
    if (n <= 0 || p == nullptr)
        return 0.0f;
    if (y <= p[0].y)
        return p[0].x;
    if (y >= p[n - 1].y)
        return p[n - 1].x;
    if (std::isnan (y))
        return y;
    // The ends are handled above, so points[lo].y <= y < points[hi].y holds throughout and the
    // final slope never divides by zero. With the hall table, y = 0.95 lands between 0.94 and 0.96
    // and gives 33 + 16 / 0.02 * 0.01 = 41 s.
    int32_t lo = 0, hi = n - 1;
    while (lo + 1 < hi)
    {
        const int32_t mid = (lo + hi) / 2;
        if (y >= p[mid].y)
            lo = mid;
        else
            hi = mid;
    }
    return p[lo].x + (p[hi].x - p[lo].x) / (p[hi].y - p[lo].y) * (y - p[lo].y);
}
} // namespace

const LinearTable HkLateClassFx::hallDecayTable { hallPoints, (int32_t) std::size (hallPoints) };
const LinearTable HkLateClassFx::plateDecayTable { platePoints, (int32_t) std::size (platePoints) };

HkLateClassFx::HkLateClassFx (float rate, const char* fxName, int rampedCount, const LinearTable& table)
    : InterpTabFx (rate, 2, 2, fxName, rampedCount), decayTable (table), rateFactor (rate / 44100.0f)
{
    hkReserveDeferredSteps (deferred, maxQueuedSteps); // a plate size change queues six
}

HkLateClassFx::~HkLateClassFx()
{
    if (ownsBuffer)
        kvFree (buffer);
}

void HkLateClassFx::attachBuffer (float* shared, int32_t bufferSize)
{
    // The mask wraps positions only if bufferSize is a power of two: 65536 gives 0xFFFF. It is set
    // before the early return because a lent buffer needs it too.
    mask = bufferSize - 1;
    if (shared != nullptr)
    {
        buffer = shared;
        ownsBuffer = false;
        return;
    }
    buffer = kvAllocArray<float> ((size_t) bufferSize);
    ownsBuffer = buffer != nullptr;
}

void HkLateClassFx::clearBufferAndStates()
{
    if (buffer != nullptr)
        std::memset (buffer, 0, sizeof (float) * (size_t) (mask + 1));
    // Only the filter memories are cleared; the damping coefficients and their ramps stay as they
    // are.
    std::memset (dampState, 0, sizeof (dampState));
}

void HkLateClassFx::endInterp()
{
    InterpTabFx::endInterp();
    for (int k = 0; k < 2; ++k)
    {
        // Copying the target removes the rounding error summed up over the per-sample steps, and
        // zero steps stop any later advance from drifting.
        dampCurrent[k] = dampTarget[k];
        dampStep[k] = {};
    }
}

float HkLateClassFx::getLoopGain (float decaySeconds, float delayScale)
{
    // The table is tuned for size 1, so the decay is divided by the delay scale first: 6 s at
    // scale 2 reads the entry for 3 s. getDecayForGain multiplies by the same scale on the way
    // back.
    const float g = decayTable.lookup (decaySeconds / delayScale);
    return std::clamp (g, minLoopGain, maxLoopGain);
}

float HkLateClassFx::getDecayForGain (float gain, float delayScale)
{
    return lookupInverse (decayTable, std::clamp (gain, minLoopGain, maxLoopGain)) * delayScale;
}

float HkLateClassFx::getBandGainDb (float scale, float decaySeconds, float delayScale)
{
    // The cap applies to the scaled band alone: 20 s at scale 4 is treated as 60 s, not 80 s. A
    // scale of 1 gives 0 dB for decays up to 60 s.
    const float scaled = std::min (maxScaledDecay, scale * decaySeconds);
    return 20.0f * std::log10 (getLoopGain (scaled, delayScale) / getLoopGain (decaySeconds, delayScale));
}

void HkLateClassFx::getDampingDesigns (const HkDampingParams& p, BiquadDesign& lowShelf, BiquadDesign& highShelf)
{
    const float s = getDelayScale (p.size);
    const float gLo = getBandGainDb (p.loScale, p.decay, s);
    const float gMid = getBandGainDb (p.midScale, p.decay, s);
    const float gHi = getBandGainDb (p.hiScale, p.decay, s);
    // The mid gain becomes an overall factor carried by the high shelf, so each shelf needs just
    // its difference from mid. For -1, -3 and -6 dB the shelves get +2 and -3 dB, and the factor
    // is about 0.708.
    lowShelf = { sampleRate, p.loFreq, 0.0f, gLo - gMid, 1.0f };
    highShelf = { sampleRate, p.hiFreq, 0.0f, gHi - gMid, (float) std::pow (10.0, gMid / 20.0) };
}

void HkLateClassFx::getDecayCurve (const HkDampingParams& p, float* values, const HkUnitPoint* points, int count)
{
    if (values == nullptr || points == nullptr || count <= 0)
        return;
    // Here the scales themselves are turned into dB, without the loop-gain table, so the curve
    // shows decay factors. They must be positive for the logarithm.
    const float m = 20.0f * std::log10 (p.midScale);
    const BiquadDesign lo { sampleRate, p.loFreq, 0.0f, 20.0f * std::log10 (p.loScale) - m, 1.0f };
    const BiquadDesign hi { sampleRate, p.hiFreq, 0.0f, 20.0f * std::log10 (p.hiScale) - m,
                            (float) std::pow (10.0, m / 20.0) };
    // Squared magnitudes are multiplied into the array, hence the start at 1 and the square root
    // at the end.
    std::fill (values, values + count, 1.0f);
    HkResponse::multiplyMagSquared (designBiquad (EqLowShelf2, lo), points, values, count);
    HkResponse::multiplyMagSquared (designBiquad (EqHighShelf2, hi), points, values, count);
    for (int i = 0; i < count; ++i)
        values[i] = std::sqrt (values[i]);
}

void HkLateClassFx::updateDamping()
{
    const HkDampingParams p { loFreq.value, loScale.value, midScale.value, hiFreq.value,
                              hiScale.value, decay.value, size.value };
    BiquadDesign lo {}, hi {};
    getDampingDesigns (p, lo, hi);
    dampTarget[0] = designBiquad (EqLowShelf2, lo);
    dampTarget[1] = designBiquad (EqHighShelf2, hi);

    if (shouldDeferCallbacks() && interpLength != 0)
    {
        startInterp();
        const double inv = (double) invInterpLength;
        for (int k = 0; k < 2; ++k)
        {
            // Steps start from the current coefficients, not the previous target, so a change in
            // the middle of a glide continues without a jump.
            dampStep[k].b0 = (dampTarget[k].b0 - dampCurrent[k].b0) * inv;
            dampStep[k].b1 = (dampTarget[k].b1 - dampCurrent[k].b1) * inv;
            dampStep[k].b2 = (dampTarget[k].b2 - dampCurrent[k].b2) * inv;
            dampStep[k].a1 = (dampTarget[k].a1 - dampCurrent[k].a1) * inv;
            dampStep[k].a2 = (dampTarget[k].a2 - dampCurrent[k].a2) * inv;
        }
        return;
    }
    for (int k = 0; k < 2; ++k)
    {
        dampCurrent[k] = dampTarget[k];
        dampStep[k] = {};
    }
}

void HkLateClassFx::onDampingChanged (Fx* owner, FxParam*)
{
    static_cast<HkLateClassFx*> (owner)->updateDamping();
}

void HkLateClassFx::followValue (Fx* owner, FxParam& record, float value, FxParamCallback onChanged)
{
    const float v = record.clamp (value);
    if (v != record.value)
    {
        // Stored before the callback, because callbacks such as onDampingChanged read the records
        // again.
        record.value = v;
        onChanged (owner, &record);
    }
}

void HkLateClassFx::setDepthTarget (float depth, float maxExcursionAt44k)
{
    // At 48 kHz, depth 0.5 of 10 samples becomes about 5.44 samples, which slewDepth reaches from
    // zero in 22 calls.
    depthTarget = rateFactor * depth * maxExcursionAt44k;
    if (! shouldDeferCallbacks())
        depthCurrent = depthTarget;
}

void HkLateClassFx::slewDepth()
{
    if (depthTarget > depthCurrent)
        depthCurrent += std::min (depthSlewPerBlock, depthTarget - depthCurrent);
    else if (depthTarget < depthCurrent)
        depthCurrent -= std::min (depthSlewPerBlock, depthCurrent - depthTarget);
}

void HkLateClassFx::readOffset (const WavetableLfo& lfo, int32_t& whole, float& frac) const
{
    const float offset = lfo.getOutput() * depthCurrent;
    // The cast truncates toward zero, so the fraction keeps the sign of the offset: -2.25 splits
    // into -2 and -0.25.
    whole = (int32_t) offset;
    frac = offset - (float) whole;
}

void HkLateClassFx::initLfo (WavetableLfo& lfo, const WavetableLfo::Point* table)
{
    lfo.init (1.0f, lfoUpdateRate, table, 0.0f);
}

bool hkSetPendingByName (Fx* fx, const char* name, float value)
{
    if (fx == nullptr || name == nullptr)
        return false;
    FxParamTable& table = fx->getParamTable();
    for (int i = 0; i < table.getCount(); ++i)
    {
        FxParam* p = table.get (i);
        if (p != nullptr && std::strcmp (p->name, name) == 0)
        {
            p->setPending (value);
            return true;
        }
    }
    return false;
}

void hkReserveDeferredSteps (ArrayList& deferred, int steps)
{
    InterpCallback none = nullptr;
    for (int i = 0; i < steps; ++i)
        deferred.push (&none);
    // This empties the whole queue, so call it before any real step is queued.
    while (deferred.pop (&none))
    {
    }
}
