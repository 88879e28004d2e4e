#include "Spect.h"

#include "KvLog.h"

Spect::Spect (float rate, int channels) : numChannels (channels), sampleRate (rate)
{
}

Spect::~Spect()
{
    SpectProc::destroy (proc);
}

void Spect::setParams (SpectParams p)
{
    if (logGetLevel() > 2)
        logInfo ("Spect", "setParams fftLen %d winLen %d winType %d stepDiv %d sumToMono %d", p.fftLen, p.winLen,
                 p.winType, p.stepDiv, (int) p.sumToMono);

    SpectProc* const fresh = SpectProc::create (p, numChannels);
    SpectProc* old = nullptr;
    {
        const KvTimedLock guard (lock);
        old = proc;
        proc = fresh;
    }
    // Freed after the swap so the audio thread never waits for it; readers are kept out by
    // the caller's container lock.
    SpectProc::destroy (old);
}

void Spect::setEnable (bool on)
{
    if (logGetLevel() > 2)
        logInfo ("Spect", "setEnable: %d", (int) on);

    enabled.store (on, std::memory_order_relaxed);
    if (! on)
        reset();
}

void Spect::reset()
{
    const KvTimedLock guard (lock);
    if (proc != nullptr)
        proc->reset();
}

void Spect::processSamples (const float* const* chans, uint64_t n)
{
    if (! enabled.load (std::memory_order_relaxed))
        return;

    const KvTimedLock guard (lock);
    // Checked again under the lock: a block that raced setEnable (false) must not publish
    // after the reset that follows it.
    if (proc != nullptr && enabled.load (std::memory_order_relaxed))
        proc->putSamples (chans, n);
}

bool Spect::getSpect (SpectKey key, float* const* dst)
{
    return proc != nullptr && proc->getSpect (key, dst);
}
