#pragma once
// The effect container between the processor and a product's DSP graph. It owns the
// processing context, the graph (one Fx), the table of host-side parameter descriptors,
// the host transport as last delivered, the lock "critSec" and the block statistics.
// Each product derives one and builds its graph and descriptor table in createEffect.

#include "FxUIParam.h"
#include "KvHighResTimer.h"
#include "KvTimedCritSec.h"
#include "KvfxContext.h"

#include <atomic>
#include <cstdint>

class Fx;

class KvfxC
{
public:
    explicit KvfxC (int numParams);
    virtual ~KvfxC();

    virtual KvfxContext* createDefaultContext();
    virtual bool isNewContext (const KvfxContext* ctx);
    virtual bool isContextSupported (const KvfxContext* ctx);
    /** Builds the graph and fills the descriptors; takes ctx on success. */
    virtual bool createEffect (KvfxContext* ctx) = 0;
    virtual void deleteEffect();
    virtual bool recreateEffect (KvfxContext* ctx);
    virtual void process (float** in, float** out, uint64_t n);
    virtual void processUntimed (float** in, float** out, uint64_t n);
    virtual void reset();
    virtual int getNumParams() { return numParams; }
    virtual int64_t command (int code, void* data) { return 0; }
    virtual int getLatency() { return 0; }
    virtual bool hasFixedLatency() { return true; }
    virtual bool usesPlayPosition() { return false; }
    virtual void onSetPlayPosition() {}
    virtual void setNumSideChain (int n);
    virtual bool supportsMonoToStereo (bool isStandalone) { return isStandalone; }
    virtual bool getNamedValue (const char* name, double* value) { return false; }

    FxUIParam* getParam (int index);
    KvfxContext* getContext() const { return context; }
    Fx* getEffect() const { return effect; }
    void setPlayPosition (const KvfxPlayPosition& position);
    const KvfxPlayPosition& getPlayPosition() const { return playPosition; }
    void setBypassLatencyPending() { bypassLatencyPending.store (true, std::memory_order_relaxed); }
    /** Usable as a descriptor change callback with the container as context. */
    static void bypassLatencyCallback (FxUIParam*, void* container);
    KvTimedCritSec& getLock() { return lock; }

    const KvHighResTimer& getBlockTimes() const { return blockTimes; }
    const KvStats& getBlockLengths() const { return blockLengths; }
    int getNumOverruns() const { return numOver; }
    /** Input samples that were NaN or infinite and went into the graph as 0. */
    uint64_t getNumNonFiniteInput() const { return numNonFiniteInput; }
    /** Blocks whose output was not finite, after which the graph's state was cleared. */
    int getNumNonFiniteResets() const { return numNonFiniteResets; }

    KvfxC (const KvfxC&) = delete;
    KvfxC& operator= (const KvfxC&) = delete;

protected:
    KvfxContext* context = nullptr;
    Fx* effect = nullptr;
    int32_t numParams;
    FxUIParam* params;
    KvHighResTimer blockTimes;
    KvStats blockLengths;
    int32_t numOver = 0;
    KvfxPlayPosition playPosition;
    KvTimedCritSec lock { "critSec" };
    std::atomic<bool> bypassLatencyPending { false };

private:
    void silenceNonFiniteInput (float** in, uint64_t n);
    void clearAfterNonFiniteOutput (float** out, uint64_t n);

    uint64_t numNonFiniteInput = 0;
    int32_t numNonFiniteResets = 0;
};
