#pragma once
// What the clean (DynCFx) and vintage (DynVFx) dynamics engines share: key-source numbers,
// the side-chain filter's parameter aliases, key selection, the gain-ramp switches of the
// monitor, mix and reset events, the split of a block into buffer-sized chunks and the
// routing of wet, dry and monitored key around each engine's own wet path.
// Nothing here allocates.

#include "DynEvents.h"
#include "Fx.h"
#include "FxParam.h"
#include "GainRamp.h"
#include "KvLog.h"
#include "ScBiquadFx.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace DynEngineCommon
{
inline bool sameNameIgnoringCase (const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    for (; *a != 0 && *b != 0; ++a, ++b)
    {
        const char ca = (*a >= 'A' && *a <= 'Z') ? (char) (*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? (char) (*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

/** "eqType", "eqFreq", "eqWidth" (any case) are the filter's "type", "freq" and "width";
    null for any other name or without a filter. */
inline FxParam* findScFilterParam (ScBiquadFx* scFilter, const char* paramName)
{
    if (scFilter == nullptr)
        return nullptr;
    if (sameNameIgnoringCase (paramName, "eqType"))
        return &scFilter->type;
    if (sameNameIgnoringCase (paramName, "eqFreq"))
        return &scFilter->freq;
    if (sameNameIgnoringCase (paramName, "eqWidth"))
        return &scFilter->width;
    return nullptr;
}

inline uint64_t lookSamples (float ms, float rate)
{
    const double samples = std::round ((double) ms * (double) rate / 1000.0);
    return samples > 0.0 ? (uint64_t) samples : 0;
}

inline bool isFilteredKey (int mode) { return mode == 1 || mode == 3; }
inline bool isPlainKey (int mode) { return mode == 0 || mode == 2; }

/** Key channels for a block: the side-chain when the mode asks for it and one is present
    (a single side-chain channel keys every main channel), else the main input. */
inline void selectKeyChannels (float* const* in, const float** key, int numIn, int numSc, int mode)
{
    const bool external = (mode == 2 || mode == 3) && numSc > 0;
    for (int ch = 0; ch < numIn; ++ch)
        key[ch] = external ? in[numIn + (numSc == numIn ? ch : 0)] : in[ch];
}

inline void fadeGain (GainRamp* ramp, float from, float to, bool ramped)
{
    ramp->setGain (from);
    ramp->setTarget (to, ramped);
}

inline void landRamp (GainRamp* ramp)
{
    if (ramp != nullptr)
        ramp->finishRamp();
}

/** gain == 1 without a ramp is a copy: skipped in place. */
inline bool isUnity (const GainRamp* ramp) { return ! ramp->isRamping() && ramp->gain == 1.0f; }
inline bool isSilent (const GainRamp* ramp) { return ! ramp->isRamping() && ramp->gain == 0.0f; }

inline void setMixTargets (GainRamp* mixWet, GainRamp* mixDry, float wetShare, bool ramped)
{
    if (mixWet == nullptr || mixDry == nullptr)
        return;
    mixWet->setTarget (wetShare, ramped);
    mixDry->setTarget (1.0f - wetShare, ramped);
}

/** The switch gains of a side-chain monitor turning on or off: the output fades between
    the key and whatever the engine's enable state lets through (wet or dry). */
inline void fadeMonitor (bool on, bool enabled, GainRamp* wetIn, GainRamp* wetOut, GainRamp* dry,
                         GainRamp* monitor, bool ramped)
{
    if (on)
    {
        if (enabled)
        {
            fadeGain (wetOut, 1.0f, 0.0f, ramped);
            wetIn->setGain (1.0f);
        }
        else
        {
            fadeGain (dry, 1.0f, 0.0f, ramped);
            wetIn->setGain (0.0f);
            wetOut->setGain (0.0f);
        }
        fadeGain (monitor, 0.0f, 1.0f, ramped);
    }
    else
    {
        if (enabled)
        {
            wetOut->setGain (1.0f);
            fadeGain (wetIn, 0.0f, 1.0f, ramped);
            dry->setGain (0.0f);
        }
        else
        {
            fadeGain (dry, 0.0f, 1.0f, ramped);
            wetIn->setGain (0.0f);
            wetOut->setGain (0.0f);
        }
        fadeGain (monitor, 1.0f, 0.0f, ramped);
    }
}

inline void writeResetEvent (DynEventI* sink, int64_t sampleCount, const char* tag)
{
    if (logGetLevel() >= kvLogDebug)
        logDebug (tag, "writeResetEvent %d", (int) sampleCount);
    if (sink != nullptr)
        sink->writeEvent (sampleCount, true, DynEvent::resetLevelDb, DynEvent::resetGainDb);
}

/** Calls chunk (x, y, m) for consecutive pieces of at most bufferLength samples; x holds the
    main channels followed by the side-chain, y the outputs, both advanced to the piece.
    Control blocks keep n within the buffers; the split only guards direct callers. */
template <typename ChunkFn>
void forEachChunk (float** in, float** out, int numIn, int numSc, uint64_t n, uint64_t bufferLength, ChunkFn&& chunk)
{
    const int inCount = numIn + numSc;
    for (uint64_t done = 0; done < n;)
    {
        const uint64_t m = std::min (n - done, bufferLength);
        float* x[Fx::maxChannels * 2] = {};
        float* y[Fx::maxChannels] = {};
        for (int ch = 0; ch < inCount && ch < Fx::maxChannels * 2; ++ch)
            x[ch] = in[ch] + done;
        for (int ch = 0; ch < numIn; ++ch)
            y[ch] = out[ch] + done;
        chunk (x, y, m);
        done += m;
    }
}

/** A settled chunk: the engine's wet path (which leaves the key in keyBuf) while enabled,
    only the key while a disabled engine is monitored, else a copy. A monitor replaces the
    output by the key. */
template <typename WetFn, typename KeyFn>
void routeSteady (bool enabled, bool monitoring, float* const* x, float* const* y, const float* const* keyBuf,
                  int numIn, uint64_t m, WetFn&& wet, KeyFn&& keyOnly)
{
    if (enabled)
    {
        wet();
        if (monitoring)
            copyChannels (y, keyBuf, numIn, m);
    }
    else if (monitoring)
    {
        // A monitor switched on while disabled has faded to the key: stay there.
        keyOnly();
        copyChannels (y, keyBuf, numIn, m);
    }
    else
    {
        copyChannels (y, x, numIn, m);
    }
}

/** A cross-fading chunk: the dry input plus the wet path between wetIn and wetOut (wet
    processes y in place), with the monitored key from keyBuf on top. The dry path reads
    the input before an in-place output overwrites it. */
template <typename WetFn>
void routeInterp (GainRamp* dry, GainRamp* wetIn, GainRamp* wetOut, GainRamp* monitor, float* const* x, float* const* y,
                  float* const* dryBuf, const float* const* keyBuf, int numIn, uint64_t m, WetFn&& wet)
{
    dry->process (x, dryBuf, m);
    wetIn->process (x, y, m);
    wet();
    wetOut->process (y, y, m);
    addChannels (y, dryBuf, numIn, m);
    monitor->processAdd (keyBuf, y, m);
}

} // namespace DynEngineCommon
