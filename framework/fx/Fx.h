#pragma once
// Base class of every DSP effect: processes blocks of float samples between arrays of
// channel pointers, owns the table of its FxParam records and applies their pending
// values at the start of every block on the audio thread. Optional control-block mode
// cuts blocks at fixed boundaries so a subclass can update its state once per control block.

#include "FxParam.h"

#include <atomic>
#include <cstdint>

class Fx
{
public:
    static constexpr int maxChannels = 4;

    Fx (float sampleRate, int numIn, int numOut, const char* name);
    virtual ~Fx() = 0;

    virtual void reset();
    virtual FxParam* findParam (const char* paramName);
    virtual void setBypassLatency (int samples) {}
    virtual void update() {}
    virtual bool isEnabled() { return true; }
    virtual void process (float** in, float** out, uint64_t n) = 0;
    virtual void postProcess (float** in, float** out, uint64_t n) {}
    virtual void onControlBlock() {}
    virtual void onRunningChanged (bool nowRunning) {}
    virtual void afterReset() {}
    virtual void resetState() {}
    virtual void onSideChainChanged() {}
    virtual bool isIdle() { return true; }

    /** The driver that containers and parent effects call, on the audio thread. */
    void processBlock (float** in, float** out, uint64_t n);

    void setRunning (bool flag);
    void stop();
    void setControlBlockTime (double seconds);
    bool setControlBlockLength (uint64_t samples);
    bool setInterpEnabled (bool flag);
    bool shouldDeferCallbacks() const { return running && interpEnabled; }
    void setNumSideChain (int n);

    int getNumIn() const { return numIn; }
    int getNumOut() const { return numOut; }
    int getNumSc() const { return numSc; }
    float getSampleRate() const { return sampleRate; }
    const char* getName() const { return name; }
    bool isRunning() const { return running; }
    /** Whether any parameter holds a value not yet applied. */
    bool hasPendingParams() const { return pendingHint.load (std::memory_order_acquire) != 0 && anyParamPending(); }
    /** Called by a record of this effect after it raised its pending flag (any thread): the
        blocks look through the records only after that, so a steady block need not. */
    void notePendingParam() { pendingHint.store (1, std::memory_order_release); }
    FxParamTable& getParamTable() { return paramTable; }

    Fx (const Fx&) = delete;
    Fx& operator= (const Fx&) = delete;

protected:
    FxParamTable paramTable;
    const char* name;
    float sampleRate;
    int32_t numIn;
    int32_t numOut;
    int32_t numSc = 0;
    uint64_t controlBlockLength = 0;
    uint64_t controlBlockPos = 0;
    bool running = false;
    bool useControlBlocks = false;
    bool hasPostProcess = false;
    bool interpEnabled = true;

private:
    void applyPendingParams();
    bool anyParamPending() const;

    // Raised after a record's flag, lowered only by applyPendingParams before it looks, and
    // raised again if it leaves a value waiting: never low while a flag is up.
    std::atomic<int32_t> pendingHint { 0 };
};
