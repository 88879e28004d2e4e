/*
 * Gives two channels a ramped gain each and derives both gains from one position through a cosine
 * law. The right gain is the left law read at the mirrored position, 1 - position. Setting a
 * position only hands targets to the ramps; process applies them to the audio. The ramps must
 * exist before any length or target is set, so both create functions build them first.
 */
#include "StereoWidth.h"

#include "KvAlloc.h"

#include <cmath>
#include <new>

namespace
{
constexpr float halfPi = 3.1415927f / 2.0f;

float clampPosition (float w)
{
    if (std::isnan (w))
        return 0.5f; // the centre leaves both channels untouched
    return w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
}
} // namespace

GainPair* GainPair::create()
{
    void* memory = kvCalloc (sizeof (GainPair));
    if (memory == nullptr)
        return nullptr;

    auto* pair = new (memory) GainPair {};
    if (! pair->createRamps())
    {
        destroy (pair);
        return nullptr;
    }
    return pair;
}

void GainPair::destroy (GainPair* pair)
{
    if (pair == nullptr)
        return;

    pair->freeRamps();
    kvFree (pair);
}

bool GainPair::createRamps()
{
    left = GainRamp::create (1);
    right = GainRamp::create (1);
    // One ramp may exist when the other failed; the caller's destroy releases it through
    // freeRamps.
    if (left == nullptr || right == nullptr)
        return false;

    setRampLength (defaultRampLength);
    return true;
}

void GainPair::freeRamps()
{
    GainRamp::destroy (left);
    GainRamp::destroy (right);
    left = right = nullptr;
}

void GainPair::setRampLength (uint64_t samples)
{
    left->setRampLength (samples);
    right->setRampLength (samples);
}

void GainPair::process (float* channel0, float* channel1, uint64_t n)
{
    // The address of the local pointer serves as a one-entry channel list, passed as both input
    // and output.
    left->process (&channel0, &channel0, n);
    right->process (&channel1, &channel1, n);
}

//==============================================================================
StereoWidth* StereoWidth::create()
{
    void* memory = kvCalloc (sizeof (StereoWidth));
    if (memory == nullptr)
        return nullptr;

    auto* width = new (memory) StereoWidth {};
    width->scale = 1.4142135f;
    width->centreHold = 1;
    if (! width->createRamps())
    {
        destroy (width);
        return nullptr;
    }
    width->setWidth (0.5f, false);
    return width;
}

void StereoWidth::destroy (StereoWidth* width)
{
    if (width == nullptr)
        return;

    width->freeRamps();
    kvFree (width);
}

float StereoWidth::gainFor (float w) const
{
    w = clampPosition (w);
    if (centreHold != 0 && w < 0.5f)
        w = 0.5f;
    // At 0.75 the left gain is cos(67.5 degrees) * 1.414, about 0.54. The right is read at 0.25,
    // which centreHold raises to 0.5, giving 1 instead of about 1.31.
    return std::cos (w * halfPi) * scale;
}

void StereoWidth::setWidth (float w, bool ramped)
{
    position = clampPosition (w);
    left->setTarget (gainFor (position), ramped);
    right->setTarget (gainFor (1.0f - position), ramped);
}
