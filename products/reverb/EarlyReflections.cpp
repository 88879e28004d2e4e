/*
 * Two-channel tapped delay: each output sample is the sum of delayed, scaled copies of that
 * channel's input, with delays taken from a reflection pattern stretched by a size factor. Setters
 * store the wanted pattern and size; processCrossfade takes them up when no fade is running,
 * fading from the old taps to the dry input and from there to the new taps. process() plays the
 * tap tables as they stand and does not look at pending changes. With a crossfade length of zero,
 * setPattern and setSize apply their change at once.
 */
#include "EarlyReflections.h"

#include "DelayLine.h"
#include "GainRamp.h"
#include "KvAlloc.h"

#include <algorithm>
#include <cstring>
#include <new>

EarlyReflections* EarlyReflections::create (float sampleRate, float maxSeconds)
{
    void* memory = kvCalloc (sizeof (EarlyReflections));
    if (memory == nullptr)
        return nullptr;
    auto* er = new (memory) EarlyReflections;
    // init() relies on these zeros for scratchLength, and with no taps counted the output is
    // silence until a pattern is loaded.
    std::memset (er, 0, sizeof (EarlyReflections));
    if (! er->init (sampleRate, maxSeconds))
    {
        destroy (er);
        return nullptr;
    }
    return er;
}

void EarlyReflections::destroy (EarlyReflections* er)
{
    if (er == nullptr)
        return;
    // No destructor is run, so release() must free what the object owns.
    er->release();
    kvFree (er);
}

bool EarlyReflections::init (float rate, float maxSeconds)
{
    channels = numChannels;
    sampleRate = rate;
    // At 48000 Hz and 0.5 s, maxDelay is 24000, and the line is rounded up to 32768 so that
    // wrapping an index is one AND with 32767.
    maxDelay = std::max (1, (int32_t) (rate * maxSeconds));
    bufferLength = (int32_t) nextPowerOfTwo ((uint64_t) maxDelay);
    mask = bufferLength - 1;
    writeIndex = 0;
    maxTapCount = maxTaps;
    currentSize = pendingSize = 1.0f;
    pendingFlag = 0;
    phase = 0;
    xfadeRemaining = 0;
    tapGain = GainRamp::create (numChannels);
    passGain = GainRamp::create (numChannels);
    for (int c = 0; c < numChannels; ++c)
        buffers[c] = kvAllocArray<float> ((size_t) bufferLength);
    bool ok = tapGain != nullptr && passGain != nullptr && buffers[0] != nullptr && buffers[1] != nullptr;
    xfadeLength = 0;
    setCrossfadeLength ((int64_t) (rate * 0.005f));
    return ok && scratchLength >= xfadeLength;
}

void EarlyReflections::release()
{
    for (int c = 0; c < numChannels; ++c)
    {
        kvFree (buffers[c]);
        kvFree (scratch[c]);
        buffers[c] = scratch[c] = nullptr;
    }
    GainRamp::destroy (tapGain);
    GainRamp::destroy (passGain);
    tapGain = passGain = nullptr;
}

void EarlyReflections::setCrossfadeLength (int64_t length)
{
    length = std::max<int64_t> (length, 0);
    // Scratch memory only grows, so a shorter length set during a fade still leaves room for what
    // remains of the longer one.
    if (length > scratchLength)
    {
        // Both new buffers must exist before an old one is freed, so a failed allocation leaves
        // the old pair and scratchLength valid.
        float* grown[numChannels] = {};
        for (int c = 0; c < numChannels; ++c)
            grown[c] = kvAllocArray<float> ((size_t) length);
        if (grown[0] == nullptr || grown[1] == nullptr)
        {
            kvFree (grown[0]);
            kvFree (grown[1]);
            // Without room for the fade, changes happen at once.
            length = std::min (length, (int64_t) scratchLength);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
            {
                kvFree (scratch[c]);
                scratch[c] = grown[c];
            }
            scratchLength = (int32_t) length;
        }
    }
    xfadeLength = length;
    if (tapGain != nullptr)
        tapGain->setRampLength ((uint64_t) length);
    if (passGain != nullptr)
        passGain->setRampLength ((uint64_t) length);
}

void EarlyReflections::copyPattern (Pattern& dst, const ReflectionPattern& src)
{
    for (int c = 0; c < numChannels; ++c)
    {
        const ReflectionChannel& s = src.channels[c];
        const int32_t n = std::clamp (s.count, 0, (int32_t) maxTaps);
        dst.channels[c].count = n;
        for (int32_t k = 0; k < n; ++k)
        {
            dst.channels[c].times[k] = s.times[k];
            dst.channels[c].gains[k] = s.gains[k];
        }
    }
}

void EarlyReflections::loadPattern (const ReflectionPattern& pattern)
{
    // Pending is set as well, because a later fade started by setSize() alone copies the whole
    // pending pattern and would bring back an older one.
    copyPattern (pending, pattern);
    copyPattern (current, pattern);
    computeTaps();
}

void EarlyReflections::setPattern (const ReflectionPattern& pattern)
{
    if (xfadeLength == 0)
    {
        loadPattern (pattern);
        return;
    }
    // Several calls before a fade starts leave only the last pattern.
    copyPattern (pending, pattern);
    pendingFlag = 1;
}

void EarlyReflections::setSize (float size)
{
    pendingSize = size;
    if (xfadeLength == 0)
    {
        currentSize = size;
        computeTaps();
        return;
    }
    pendingFlag = 1;
}

void EarlyReflections::setSizeNow (float size)
{
    pendingSize = currentSize = size;
    computeTaps();
}

void EarlyReflections::computeTaps()
{
    for (int c = 0; c < numChannels; ++c)
    {
        const Channel& ch = current.channels[c];
        const int32_t n = std::min (maxTapCount, ch.count);
        tapCount[c] = n;
        for (int32_t k = 0; k < n; ++k)
        {
            // Times are in seconds: 0.0101 s at 48000 Hz and size 1 is 484.8 samples, rounded to
            // 485; size 2 gives 969.6, hence 970.
            const float x = ch.times[k] * sampleRate * currentSize;
            const int32_t d = (int32_t) ((double) x + 0.5);
            // A tap that would reach the end of the line is muted, never wrapped.
            if (d < maxDelay && d >= 0)
            {
                tapDelays[c][k] = d;
                tapGains[c][k] = ch.gains[k];
            }
            else
            {
                // The delay is kept in range even here, since process() reads muted taps too.
                tapDelays[c][k] = maxDelay - 1;
                tapGains[c][k] = 0.0f;
            }
        }
    }
}

void EarlyReflections::clear()
{
    for (int c = 0; c < numChannels; ++c)
        if (buffers[c] != nullptr)
            std::memset (buffers[c], 0, sizeof (float) * (size_t) bufferLength);
}

void EarlyReflections::process (const float* const* in, float* const* out, int64_t n)
{
    if (n <= 0)
        return;
    const int32_t w0 = writeIndex;
    // Every tap delay is below maxDelay <= bufferLength. When the whole block fits beside the
    // longest delay, all its samples are written first and each tap is then read as one
    // contiguous run; otherwise sample by sample (write, then read), which is the definition.
    const bool blockWise = (int64_t) maxDelay - 1 + n <= (int64_t) bufferLength;
    for (int c = 0; c < numChannels; ++c)
    {
        float* const buf = buffers[c];
        const float* const x = in[c];
        float* const y = out[c];
        const int32_t taps = tapCount[c];
        const int32_t* const delays = tapDelays[c];
        const float* const gains = tapGains[c];
        // With maxDelay 24000 and a line of 32768, blocks of up to 8769 samples take this path;
        // one more would overwrite the oldest sample the longest delay still needs.
        if (blockWise)
        {
            for (int64_t i = 0; i < n; ++i)
                buf[(w0 + i) & mask] = x[i];
            // Cleared only after the input is in the line, so a channel's input and output may be
            // the same buffer.
            std::fill (y, y + n, 0.0f);
            for (int32_t k = 0; k < taps; ++k)
            {
                const float g = gains[k];
                // The AND also wraps negative values: write index 5 and delay 10 give -5, which
                // lands on 32763 in a line of 32768.
                int32_t r = (w0 - delays[k]) & mask;
                int64_t i = 0;
                while (i < n)
                {
                    const int64_t run = std::min<int64_t> (n - i, bufferLength - r);
                    const float* src = buf + r;
                    float* dst = y + i;
                    for (int64_t j = 0; j < run; ++j)
                        dst[j] += g * src[j];
                    i += run;
                    r = 0;
                }
            }
        }
        else
        {
            for (int64_t i = 0; i < n; ++i)
            {
                const int32_t w = (w0 + (int32_t) i) & mask;
                buf[w] = x[i];
                float sum = 0.0f;
                for (int32_t k = 0; k < taps; ++k)
                    sum += buf[(w - delays[k]) & mask] * gains[k];
                y[i] = sum;
            }
        }
    }
    // Moved on after the loop, because both channels start from the same index.
    writeIndex = (int32_t) ((w0 + n) & mask);
}

void EarlyReflections::processCrossfadeChunk (const float* const* in, float* const* out, int64_t n)
{
    // The dry copy is taken first, because process() overwrites the input when working in place. n
    // must not exceed scratchLength, which the caller ensures by cutting chunks at xfadeRemaining.
    passGain->process (in, scratch, (uint64_t) n);
    process (in, out, n);
    tapGain->process (out, out, (uint64_t) n);
    for (int c = 0; c < numChannels; ++c)
        for (int64_t i = 0; i < n; ++i)
            out[c][i] += scratch[c][i];
}

void EarlyReflections::processCrossfade (const float* const* in, float* const* out, int64_t n)
{
    // A change made during a fade stays pending until a later call finds phase 0, so two fades
    // cannot overlap.
    if (phase == 0 && pendingFlag != 0 && tapGain != nullptr && passGain != nullptr)
    {
        // The tap tables still hold the old taps; the new ones arrive at the quiet point.
        current = pending;
        currentSize = pendingSize;
        tapGain->setGain (1.0f);
        tapGain->setTarget (0.0f, true);
        passGain->setGain (0.0f);
        passGain->setTarget (1.0f, true);
        xfadeRemaining = xfadeLength;
        phase = 1;
        pendingFlag = 0;
        // Reached when the length was set to zero after a change had been flagged.
        if (xfadeLength == 0)
        {
            computeTaps();
            tapGain->setGain (1.0f);
            passGain->setGain (0.0f);
            phase = 0;
        }
    }

    const float* localIn[numChannels] = { in[0], in[1] };
    float* localOut[numChannels] = { out[0], out[1] };
    // With a fade length of 240 and a block of 512, the loop does 240 samples down and 240 up, and
    // leaves 32 for the plain call below. A shorter block keeps phase and xfadeRemaining for the
    // next call.
    while (n > 0 && xfadeRemaining > 0)
    {
        const int64_t m = std::min (xfadeRemaining, n);
        processCrossfadeChunk (localIn, localOut, m);
        xfadeRemaining -= m;
        n -= m;
        for (int c = 0; c < numChannels; ++c)
        {
            localIn[c] += m;
            localOut[c] += m;
        }
        if (xfadeRemaining == 0 && phase == 1)
        {
            // The tables are swapped here because the old taps have faded out and the dry input
            // covers the jump in delays.
            computeTaps();
            tapGain->setGain (0.0f);
            tapGain->setTarget (1.0f, true);
            passGain->setGain (1.0f);
            passGain->setTarget (0.0f, true);
            xfadeRemaining = xfadeLength;
            phase = 2;
        }
        else if (xfadeRemaining == 0 && phase == 2)
        {
            phase = 0;
        }
    }
    if (n > 0)
        process (localIn, localOut, n);
}
