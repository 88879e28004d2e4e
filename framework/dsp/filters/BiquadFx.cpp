/*
 * Filters audio through one of two banks and replaces its cascade by running both for a while.
 * Setters only record the wanted cascade; update() turns the latest request into three deferred
 * steps that load the spare bank, cross-fade and swap. Both banks run in processInterp during
 * those steps, while processSteady uses the current bank alone or copies the input. If an
 * allocation is missing, audio is copied through, but the cascade bookkeeping still advances.
 */
#include "BiquadFx.h"

#include "BiquadBank.h"
#include "BiquadCascade.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "VectorOps.h"

#include <algorithm>
#include <utility>

BiquadFx::BiquadFx (float rate, int channels, const char* n) : InterpFx (rate, channels, channels, n)
{
    currentBank = BiquadBank::create (numIn, maxSections);
    spareBank = BiquadBank::create (numIn, maxSections);
    oldGain = GainRamp::create (numIn);
    newGain = GainRamp::create (numIn);
    for (int ch = 0; ch < numIn; ++ch)
        scratch[ch] = kvAllocArray<float> (blockLength);

    // Switching bypass off before a subclass has chosen a cascade needs a non-null one here, since
    // setPendingCascade ignores null.
    designedCascade = getIdentityCascade();

    setControlBlockLength (blockLength);
    useControlBlocks = true;
    setInterpLength (blockLength);

    // Runs now: pending cascade = identity, installed at once by the first block.
    FxParam::init (&bypass, this, "bypass", 0.0f, 1.0f, 1.0f, &BiquadFx::onBypassChanged, true);
}

BiquadFx::~BiquadFx()
{
    BiquadBank::destroy (currentBank);
    BiquadBank::destroy (spareBank);
    GainRamp::destroy (oldGain);
    GainRamp::destroy (newGain);
    for (float* s : scratch)
        kvFree (s);
}

bool BiquadFx::hasMemory() const
{
    if (currentBank == nullptr || spareBank == nullptr || oldGain == nullptr || newGain == nullptr)
        return false;
    // Only the first numIn entries are checked; the rest stay null by design.
    for (int ch = 0; ch < numIn; ++ch)
        if (scratch[ch] == nullptr)
            return false;
    return true;
}

void BiquadFx::onBypassChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<BiquadFx*> (owner);
    self->setPendingCascade (self->bypass.getValue() != 0.0f ? getIdentityCascade() : self->designedCascade);
}

void BiquadFx::setDesignedCascade (const BiquadCascade* cascade)
{
    if (cascade == nullptr)
        return;
    // Stored even while bypassed, so that switching bypass off later requests the latest choice.
    designedCascade = cascade;
    if (bypass.getValue() == 0.0f)
        setPendingCascade (cascade);
}

void BiquadFx::setPendingCascade (const BiquadCascade* cascade)
{
    if (cascade == nullptr)
        return;
    // There is no queue: a newer request overwrites one that has not been loaded yet.
    pendingCascade = cascade;
    changePending = true;
}

void BiquadFx::update()
{
    if (! changePending || ! isIdle())
        return;

    // Cleared before the steps are queued, so a request made during the cycle sets it again and
    // gets a cycle of its own.
    changePending = false;
    deferCallback (&BiquadFx::loadStep);
    deferCallback (&BiquadFx::fadeStep);
    deferCallback (&BiquadFx::swapStep);
}

void BiquadFx::loadStep (Fx* owner)
{
    auto* self = static_cast<BiquadFx*> (owner);
    if (self->hasMemory())
    {
        self->spareBank->loadCascade (self->pendingCascade);
        self->oldGain->setTarget (1.0f, false);
        self->newGain->setTarget (0.0f, false);
    }
    // Kept outside the memory check so that swapStep still has the right cascade to swap in.
    self->spareCascade = self->pendingCascade;
    self->startInterp();
}

void BiquadFx::fadeStep (Fx* owner)
{
    auto* self = static_cast<BiquadFx*> (owner);
    if (self->hasMemory())
    {
        // When false, the gains jump to their targets instead of ramping.
        const bool ramped = self->shouldDeferCallbacks();
        self->oldGain->setTarget (0.0f, ramped);
        self->newGain->setTarget (1.0f, ramped);
    }
    self->startInterp();
}

void BiquadFx::swapStep (Fx* owner)
{
    auto* self = static_cast<BiquadFx*> (owner);
    // Bank and cascade pointers must swap together. The gains keep their end values, which
    // processSteady does not use and the next loadStep resets.
    std::swap (self->currentBank, self->spareBank);
    std::swap (self->currentCascade, self->spareCascade);
    // Compares pointers, so another cascade with identity coefficients would still be run as a
    // filter.
    self->bypassed = self->currentCascade == getIdentityCascade();
}

void BiquadFx::afterReset()
{
    // Both banks are cleared because a change may be under way with the spare already running.
    if (currentBank != nullptr)
        currentBank->clearState();
    if (spareBank != nullptr)
        spareBank->clearState();
}

void BiquadFx::onInterpLengthChanged (uint64_t samples)
{
    if (oldGain != nullptr)
        oldGain->setRampLength (samples);
    if (newGain != nullptr)
        newGain->setRampLength (samples);
}

void BiquadFx::processInterp (float** in, float** out, uint64_t n)
{
    if (! hasMemory())
    {
        copyChannels (out, in, numIn, n);
        return;
    }

    // Control blocks keep n within the scratch buffers; the loop only guards direct callers.
    for (uint64_t done = 0; done < n;)
    {
        // For example, n = 1200 runs as pieces of 512, 512 and 176.
        const uint64_t m = std::min (n - done, blockLength);
        float* x[maxChannels];
        float* y[maxChannels];
        for (int ch = 0; ch < numIn; ++ch)
        {
            x[ch] = in[ch] + done;
            y[ch] = out[ch] + done;
        }

        // The new filter reads the input before an in-place output overwrites it.
        spareBank->process (x, scratch, m);
        newGain->process (scratch, scratch, m);
        currentBank->process (x, y, m);
        oldGain->process (y, y, m);
        addChannels (y, scratch, numIn, m);
        done += m;
    }
}

void BiquadFx::processSteady (float** in, float** out, uint64_t n)
{
    if (bypassed || ! hasMemory())
        copyChannels (out, in, numIn, n);
    else
        currentBank->process (in, out, n);
}

bool BiquadFx::isSteady() const
{
    return running && numIn == 1 && ! bypassed && hasMemory() && ! changePending && ! isRamping()
           && ! hasPendingParams();
}

bool BiquadFx::processSteadyPair (BiquadFx& left, BiquadFx& right, float** in, float** out, uint64_t n)
{
    if (! left.isSteady() || ! right.isSteady())
        return false;
    // processBlock would apply nothing, start nothing and run processSteady piece by piece,
    // and the bank's output does not depend on the pieces.
    if (! BiquadBank::processSteadyPair (*left.currentBank, *right.currentBank, in[0], in[1], out[0], out[1], n))
        return false;
    // Counters move only once the banks have accepted the block. With a control block of 512,
    // position 500 and n = 100 give 600 % 512 = 88.
    for (BiquadFx* fx : { &left, &right })
    {
        fx->sampleCounter += n;
        fx->controlBlockPos = (fx->controlBlockPos + n) % fx->controlBlockLength;
    }
    return true;
}
