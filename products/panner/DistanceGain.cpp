/*
 * Multiplies samples by a gain taken from a distance or set directly. The setters compute a new
 * gain and pass it to glideTo, while the Now forms store it at once and end a running glide.
 * process spends the remaining glide samples first and runs the rest of the block at constant
 * gain. init leaves rampLength at 0, so changes are immediate until a length is set.
 */
#include "DistanceGain.h"

#include "KvAlloc.h"

#include <cmath>
#include <cstring>

DistanceGain* DistanceGain::create (float minDist, float maxDist, float refGain, float exponent)
{
    auto* g = static_cast<DistanceGain*> (kvCalloc (sizeof (DistanceGain)));
    if (g != nullptr)
        init (g, minDist, maxDist, refGain, exponent);
    return g;
}

void DistanceGain::init (DistanceGain* g, float minDist, float maxDist, float refGain, float exponent)
{
    std::memset (g, 0, sizeof (DistanceGain));
    g->minDist = minDist;
    g->maxDist = maxDist;
    g->refGain = refGain;
    g->exponent = exponent;
    g->law = standardLaw;
    g->lawOn = 1;
}

void DistanceGain::free (DistanceGain* g)
{
    kvFree (g);
}

float DistanceGain::standardLaw (const DistanceGain* g, float x)
{
    if (x < g->minDist)
        return g->refGain;
    // At x = minDist the ratio is 1, so the curve joins refGain without a step. With refGain 1,
    // minDist 1, maxDist 10 and exponent 1, x = 4 gives 0.25, and x = 20 is held at 10 and gives
    // 0.1.
    const double d = x < g->maxDist ? x : g->maxDist;
    return (float) ((double) g->refGain * std::pow ((double) g->minDist / d, (double) g->exponent));
}

void DistanceGain::glideTo (float g)
{
    if (rampLength != 0)
    {
        remaining = rampLength;
        // Measured from the current gain, so a call in mid-glide changes the slope without a jump.
        // From 0 to 1 over 4 samples the step is 0.25.
        gainStep = (g - gain) / (float) rampLength;
    }
    else
    {
        gain = g;
        remaining = 0;
    }
}

void DistanceGain::setDistance (float d)
{
    dist = d;
    // With the law off the input is 0, which lies below a positive minDist, so standardLaw returns
    // refGain.
    const float x = lawOn != 0 ? d : 0.0f;
    if (x == lawInput)
        return;
    lawInput = x;
    glideTo (law (this, x));
}

void DistanceGain::setDistanceNow (float d)
{
    dist = d;
    lawInput = lawOn != 0 ? d : 0.0f;
    gain = law (this, lawInput);
    remaining = 0;
}

void DistanceGain::setExponent (float e)
{
    exponent = e;
    glideTo (law (this, lawInput));
}

void DistanceGain::setExponentNow (float e)
{
    exponent = e;
    lawInput = lawOn != 0 ? dist : 0.0f;
    gain = law (this, lawInput);
    remaining = 0;
}

void DistanceGain::setGain (float g)
{
    glideTo (g);
}

void DistanceGain::apply (const float* in, float* out, uint64_t n) const
{
    for (uint64_t i = 0; i < n; ++i)
        out[i] = in[i] * gain;
}

void DistanceGain::applyRamped (const float* in, float* out, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
    {
        out[i] = in[i] * gain;
        gain += gainStep;
    }
}

void DistanceGain::process (const float* in, float* out, uint64_t n)
{
    // With 4 glide samples left and n = 6, 4 samples are ramped and 2 are constant.
    const uint64_t m = remaining < n ? remaining : n;
    applyRamped (in, out, m);
    remaining -= m;
    apply (in + m, out + m, n - m);
}
