/*
 * Passes each call on to one delay line per channel, so all channels get the same settings while
 * every line keeps its own ring and fade state. During construction the channel count tracks the
 * lines that exist, which lets one release path serve both finished and half-built objects.
 */
#include "MultiChannelDelay.h"

#include "KvAlloc.h"

#include <new>

MultiChannelDelay* MultiChannelDelay::create (int numChannels, uint64_t maxDelay)
{
    if (numChannels < 0)
        return nullptr;

    void* memory = kvMalloc (sizeof (MultiChannelDelay));
    if (memory == nullptr)
        return nullptr;

    auto* delay = new (memory) MultiChannelDelay;
    // Set before anything can fail, because destroy reads it and placement new leaves it unset.
    delay->numChannels = 0;
    // Zero channels still ask for one slot, so a null result means failure and not an empty
    // request.
    delay->lines = kvAllocArray<DelayLine*> ((size_t) (numChannels > 0 ? numChannels : 1));
    if (delay->lines == nullptr)
    {
        destroy (delay);
        return nullptr;
    }

    // numChannels counts the lines made so far, so destroy frees exactly those on failure.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        delay->lines[ch] = DelayLine::create (maxDelay);
        if (delay->lines[ch] == nullptr)
        {
            destroy (delay);
            return nullptr;
        }
        delay->numChannels = ch + 1;
    }
    return delay;
}

void MultiChannelDelay::destroy (MultiChannelDelay* delay)
{
    if (delay == nullptr)
        return;

    if (delay->lines != nullptr)
        for (int ch = 0; ch < delay->numChannels; ++ch)
            DelayLine::destroy (delay->lines[ch]);

    kvFree (delay->lines);
    kvFree (delay);
}

void MultiChannelDelay::setDelay (uint64_t samples, bool fade)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        DelayLine* line = lines[ch];
        if (fade)
            line->setDelayFaded (line->clampDelay (samples));
        else
            line->setDelay (line->clampDelay (samples));
    }
}

void MultiChannelDelay::setFadeLength (uint64_t samples)
{
    for (int ch = 0; ch < numChannels; ++ch)
        lines[ch]->setFadeLength (samples);
}

void MultiChannelDelay::clear()
{
    for (int ch = 0; ch < numChannels; ++ch)
        lines[ch]->clear();
}

void MultiChannelDelay::restart()
{
    for (int ch = 0; ch < numChannels; ++ch)
        lines[ch]->restart();
}

void MultiChannelDelay::process (const float* const* in, float* const* out, uint64_t n)
{
    // Both in and out must hold numChannels pointers; each channel runs its whole block before the
    // next starts.
    for (int ch = 0; ch < numChannels; ++ch)
        lines[ch]->process (in[ch], out[ch], n);
}
