/*
 * Drives an effect through its blocks. processBlock either copies input to output when the effect
 * is disabled, or applies waiting parameters, calls update, announces the start of running and
 * then processes, in one go or cut at control-block boundaries. That order lets update and the
 * processing see the new parameter values. The position within a control block carries over
 * between calls until a reset or stop.
 */
#include "Fx.h"

#include <algorithm>
#include <cstring>

// Channel counts are capped because processBlock copies the pointers into arrays sized by
// maxChannels.
Fx::Fx (float rate, int in, int out, const char* n)
    : paramTable (n), name (n), sampleRate (rate), numIn (std::min (in, maxChannels)), numOut (std::min (out, maxChannels))
{
}

Fx::~Fx() = default;

void Fx::reset()
{
    // Subclasses hear that running has ended before their state is reset.
    onRunningChanged (false);
    running = false;
    controlBlockPos = 0;
    resetState();
    afterReset();
}

FxParam* Fx::findParam (const char* paramName)
{
    return paramTable.find (paramName);
}

void Fx::applyPendingParams()
{
    // Lowered before looking: a value handed over meanwhile raises it again after its flag.
    // Read first, as the steady block finds it low and need not write it.
    if (pendingHint.load (std::memory_order_acquire) == 0 || pendingHint.exchange (0, std::memory_order_acq_rel) == 0)
        return;
    bool waiting = false;
    const int count = paramTable.getCount();
    FxParam* const* items = paramTable.getItems();
    for (int i = 0; i < count; ++i)
    {
        FxParam* p = items[i];
        if (p->pendingFlag.load (std::memory_order_acquire) == 0)
            continue;
        if (p->owner != nullptr && ! p->owner->isIdle())
        {
            // The record's flag stays up while its owner is busy. Raising the hint again below
            // makes the next block retry.
            waiting = true;
            continue;
        }
        if (! p->takePending())
            continue;
        p->setValue (p->pendingValue.load (std::memory_order_relaxed));
    }
    if (waiting)
        notePendingParam();
}

bool Fx::anyParamPending() const
{
    const int count = paramTable.getCount();
    FxParam* const* items = paramTable.getItems();
    for (int i = 0; i < count; ++i)
        if (items[i]->pendingFlag.load (std::memory_order_acquire) != 0)
            return true;
    return false;
}

void Fx::processBlock (float** in, float** out, uint64_t n)
{
    if (! isEnabled())
    {
        for (int c = 0; c < numIn && c < numOut; ++c)
            if (in[c] != out[c])
                std::memcpy (out[c], in[c], sizeof (float) * n);
        return;
    }

    applyPendingParams();
    update();
    if (! running)
    {
        onRunningChanged (true);
        running = true;
    }

    if (! useControlBlocks)
    {
        process (in, out, n);
        if (hasPostProcess)
            postProcess (in, out, n);
        return;
    }

    // Copies, because the pointers advance piece by piece and the caller's arrays must stay as
    // they were.
    float* localIn[maxChannels * 2] = {};
    float* localOut[maxChannels] = {};
    // Side-chain channels follow the main inputs in the same array.
    const int inCount = std::min (numIn + numSc, maxChannels * 2);
    for (int c = 0; c < inCount; ++c)
        localIn[c] = in[c];
    for (int c = 0; c < numOut; ++c)
        localOut[c] = out[c];

    uint64_t remaining = n;
    while (remaining > 0)
    {
        if (controlBlockPos == 0)
            onControlBlock();
        // With length 64, position 48 and 100 samples, the pieces are 16, 64 and 20.
        // onControlBlock runs before the last two, and the next call starts at position 20.
        const uint64_t m = std::min (controlBlockLength - controlBlockPos, remaining);
        process (localIn, localOut, m);
        if (hasPostProcess)
            postProcess (localIn, localOut, m);
        for (int c = 0; c < inCount; ++c)
            localIn[c] += m;
        for (int c = 0; c < numOut; ++c)
            localOut[c] += m;
        controlBlockPos += m;
        if (controlBlockPos >= controlBlockLength)
            controlBlockPos = 0;
        remaining -= m;
    }
}

void Fx::setRunning (bool flag)
{
    onRunningChanged (flag);
    running = flag;
}

void Fx::stop()
{
    onRunningChanged (false);
    running = false;
    // The next start then opens with a new control block.
    controlBlockPos = 0;
}

void Fx::setControlBlockTime (double seconds)
{
    const double samples = seconds * sampleRate;
    // Fractions are dropped: 0.001 s at 44100 Hz gives 44 samples. The minimum of 1 keeps the
    // processing loop advancing.
    controlBlockLength = samples >= 1.0 ? (uint64_t) samples : 1;
}

bool Fx::setControlBlockLength (uint64_t samples)
{
    controlBlockLength = std::max<uint64_t> (samples, 1);
    return true;
}

bool Fx::setInterpEnabled (bool flag)
{
    // The old setting is returned so that a caller can restore it later.
    const bool previous = interpEnabled;
    interpEnabled = flag;
    return previous;
}

void Fx::setNumSideChain (int n)
{
    numSc = n;
    onSideChainChanged();
}
