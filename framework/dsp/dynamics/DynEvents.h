#pragma once
// Level and gain history of a dynamics module for the gate and compressor history
// displays. The engines emit one DynEvent per control block (and reset events) through
// DynEventI; the owning module keeps them in a DynEventQueue until the editor side
// collects them. The queue is the only data these displays share with the audio thread.

#include "KvTimedCritSec.h"

#include <cstdint>

struct DynEvent
{
    static constexpr int numValues = 2;
    static constexpr int levelIndex = 0;
    static constexpr int gainIndex = 1;
    static constexpr float floorDb = -144.0f;     // a level or gain not above 0 linear
    static constexpr float resetLevelDb = floorDb;
    static constexpr float resetGainDb = 0.0f;

    int64_t sampleCount; // producer's processed samples when made; restarts at 0 on reset
    bool isReset;
    float values[numValues]; // level dB (highest of the block), gain dB (lowest, without makeup)

    float level() const { return values[levelIndex]; }
    float gain() const { return values[gainIndex]; }

    /** 20*log10 (linear), or floorDb when linear is not above 0 (also NaN). Producers
        convert with it so that silence and closed gates read floorDb. */
    static float toDb (float linear);
};

/** Where an engine sends its events; implemented by the owning module. Called on the audio
    thread, and on the thread that resets the effect for reset events. */
class DynEventI
{
public:
    virtual ~DynEventI() = default;
    virtual void writeEvent (int64_t sampleCount, bool isReset, float level, float gain) = 0;
};

/** Bounded FIFO of events, oldest first, guarded by its own lock "critSec". When nobody
    reads (editor closed) the oldest events are dropped silently, so it never holds more than
    `limit`. Storage is fixed: appending never allocates. The lock is held for one append or
    one removal only. */
class DynEventQueue : public DynEventI
{
public:
    static constexpr int limit = 200;

    DynEventQueue();
    ~DynEventQueue() override = default;

    /** Appends the event, dropping from the front while the queue holds limit or more. */
    void writeEvent (int64_t sampleCount, bool isReset, float level, float gain) override;
    void appendEvent (const DynEvent& event);

    /** Moves the oldest event to out; false when the queue is empty. */
    bool readEvent (DynEvent& out);
    /** Moves up to maxCount of the oldest events to out, in order, taking the lock once per
        event; returns the number moved (0 when empty or maxCount < 1). */
    int readEvents (DynEvent* out, int maxCount);

    int size();
    void clear();
    /** Events dropped by the bound since construction. */
    int64_t getDroppedCount();

    KvTimedCritSec& getLock() { return critSec; }

    DynEventQueue (const DynEventQueue&) = delete;
    DynEventQueue& operator= (const DynEventQueue&) = delete;

private:
    void appendLocked (const DynEvent& event);

    KvTimedCritSec critSec;
    DynEvent ring[limit];
    int32_t head = 0;  // oldest event
    int32_t count = 0;
    int64_t dropped = 0;
};
