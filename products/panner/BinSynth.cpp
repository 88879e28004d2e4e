#include "BinSynth.h"

#include "KvAlloc.h"
#include "KvLog.h"

#include <cmath>
#include <cstring>

float roundDegrees (float x)
{
    const double v = x;
    return (float) (v > 0.0 ? std::trunc (v + 0.5) : std::trunc (v - 0.5));
}

bool BinSynth::init (const char* sourceName, HrtfSet* s)
{
    *this = BinSynth {};
    name = kvStrDup (sourceName != nullptr ? sourceName : "");
    set = s;
    gridPos.init (s);
    maxFilterLength = maxLength;
    scratch = kvAllocArray<float> (6 * (size_t) maxLength);
    if (name == nullptr || scratch == nullptr || ! firLeft.init (maxLength) || ! firRight.init (maxLength))
        return false;

    requestedLength = filterLength = s->info.numBCoeff < maxLength ? s->info.numBCoeff : maxLength;
    gridPos.setDirection (0.0f, 0.0f);
    const float* l;
    const float* r;
    gridPos.filters (l, r);
    firLeft.setCoeffsNow (l, filterLength);
    firRight.setCoeffsNow (r, filterLength);

    const auto maxDelay = (int32_t) ((float) s->info.sampRate * 0.8f / 1000.0f);
    maxItd = (float) maxDelay;
    itd = clampItd (gridPos.itd());
    delayLeft = itd >= 0.0f;
    return FracDelay::init (&itdDelay, FracDelay::modeLinear, maxDelay, std::fabs (itd));
}

void BinSynth::destroy()
{
    FracDelay::release (&itdDelay);
    firLeft.freeArrays();
    firRight.freeArrays();
    kvFree (name);
    kvFree (scratch);
    name = nullptr;
    scratch = nullptr;
}

void BinSynth::setInterpLength (uint64_t n)
{
    interpLength = n;
    itdDelay.rampLength = n;
    firLeft.setInterpLength (n);
    firRight.setInterpLength (n);
}

void BinSynth::setDirection (float e, float a, bool ramped)
{
    if (ramped && interpLength != 0)
        updateDirection (e, a, false);
    else
        setDirectionNow (e, a);
}

void BinSynth::updateDirection (float e, float a, bool force)
{
    e = roundDegrees (e);
    a = roundDegrees (a);
    if (e == elev && a == azim && ! force)
        return;
    if (logGetLevel() >= kvLogDebug)
        logDebug ("BinSynth", "%s: (az, el) changing from (%f, %f) to (%f, %f)", name, (double) azim, (double) elev,
                  (double) a, (double) e);

    elev = e;
    azim = a;
    float* left = scratch + 4 * maxLength;
    float* right = left + maxLength;
    float newItd = 0.0f;
    interpolateHrtf (gridPos, e, a, left, right, filterLength, newItd, scratch);
    newItd = clampItd (newItd);
    firLeft.setCoeffs (left, filterLength, true);
    firRight.setCoeffs (right, filterLength, true);

    if (logGetLevel() >= kvLogDebug)
        logDebug ("BinSynth", "itd changing from %f to %f\n", (double) itd, (double) newItd);

    // The delayed ear changes only where the line's delay is 0. A new delay of 0 belongs to no
    // side: the line glides to it for the ear it feeds (the ear's sign in itd may be lost, so
    // the side is kept apart from it).
    const bool otherSide = (delayLeft && newItd < 0.0f) || (! delayLeft && newItd > 0.0f);
    // (A glide ends where its steps sum to, within rounding of its target.)
    const bool lineAtZero = std::fabs (itdDelay.delay) < 1e-3f && itdDelay.remaining == 0;
    if (otherSide && lineAtZero && itdPhase == 0)
    {
        delayLeft = newItd > 0.0f;
        itdDelay.rampLength = interpLength;
        itd = newItd;
        itdDelay.setDelay (&itdDelay, std::fabs (newItd));
        return;
    }
    if (! otherSide)
    {
        // A direction that turns back during a sign change ends that change: the same ear
        // stays delayed and glides to the new value.
        if (itdPhase != 0)
        {
            itdPhase = 0;
            phaseLeft = 0;
        }
        itdDelay.rampLength = interpLength;
        itd = newItd;
        itdDelay.setDelay (&itdDelay, std::fabs (newItd));
        return;
    }

    pendingItd = newItd;
    const float a0 = std::fabs (itdDelay.delay), a1 = std::fabs (newItd);
    auto t = (uint64_t) ((float) interpLength * a0 / (a1 + a0));
    if (t < 1)
        t = 1;
    phaseLeft = t;
    phase2Length = interpLength > t ? interpLength - t : 1;
    itdDelay.rampLength = t;
    itdDelay.setDelay (&itdDelay, 0.0f);
    itdPhase = 1;
}

void BinSynth::setDirectionNow (float e, float a)
{
    e = roundDegrees (e);
    a = roundDegrees (a);
    float* left = scratch + 4 * maxLength;
    float* right = left + maxLength;
    float newItd = 0.0f;
    interpolateHrtf (gridPos, e, a, left, right, filterLength, newItd, scratch);

    itd = clampItd (newItd);
    delayLeft = itd >= 0.0f;
    phaseLeft = 0;
    itdPhase = 0;
    itdDelay.rampLength = interpLength;
    itdDelay.setDelayNow (&itdDelay, std::fabs (itd));
    firLeft.setCoeffsNow (left, filterLength);
    firRight.setCoeffsNow (right, filterLength);
    elev = e;
    azim = a;
}

void BinSynth::recomputeDirection (bool ramped)
{
    if (ramped && interpLength != 0)
        updateDirection (elev, azim, true);
    else
        setDirectionNow (elev, azim);
}

void BinSynth::setHrtfSet (HrtfSet* newSet, bool ramped)
{
    set = newSet;
    gridPos.set = newSet;
    gridPos.setDirection (elev, azim);
    filterLength = requestedLength < newSet->info.numBCoeff ? requestedLength : newSet->info.numBCoeff;
    recomputeDirection (ramped);
}

void BinSynth::setFilterLength (int n, bool ramped)
{
    n = n > maxFilterLength ? maxFilterLength : (n < 1 ? 1 : n);
    if (n == requestedLength)
        return;
    requestedLength = n;
    const int32_t length = n < set->info.numBCoeff ? n : set->info.numBCoeff;
    if (length == filterLength)
        return;
    filterLength = length;
    recomputeDirection (ramped);
}

void BinSynth::refreshFilterLength (bool ramped, bool force)
{
    const int32_t length = requestedLength < set->info.numBCoeff ? requestedLength : set->info.numBCoeff;
    if (length == filterLength && ! force)
        return;
    filterLength = length;
    recomputeDirection (ramped);
}

void BinSynth::render (const float* in, float* left, float* right, uint64_t n)
{
    if (delayLeft)
    {
        itdDelay.process (&itdDelay, in, left, n);
        firLeft.processCrossfade (left, left, n);
        firRight.processCrossfade (in, right, n);
    }
    else
    {
        itdDelay.process (&itdDelay, in, right, n);
        firRight.processCrossfade (right, right, n);
        firLeft.processCrossfade (in, left, n);
    }
}

void BinSynth::process (const float* in, float* left, float* right, uint64_t n)
{
    while (n > 0)
    {
        if (phaseLeft == 0)
        {
            render (in, left, right, n);
            return;
        }
        const uint64_t m = phaseLeft < n ? phaseLeft : n;
        render (in, left, right, m);
        in += m;
        left += m;
        right += m;
        n -= m;
        phaseLeft -= m;
        if (phaseLeft != 0)
            continue;
        if (itdPhase == 0)
        {
            itdDelay.rampLength = interpLength;
        }
        else
        {
            itdDelay.rampLength = phase2Length;
            phaseLeft = phase2Length;
            itd = pendingItd;
            delayLeft = itd > 0.0f;
            itdDelay.setDelay (&itdDelay, std::fabs (itd));
            itdPhase = 0;
        }
    }
}

void BinSynth::clear()
{
    firLeft.clear();
    firRight.clear();
    FracDelay::clear (&itdDelay);
}
