#pragma once
// The editor's reader of one DSP event queue (a dynamics module's level and gain, a transient
// shaper's level and gains): on every display tick it drains the queue through the effect
// container's event interface, places each event on the editor's clock by its sample count,
// keeps the events of the last few seconds in order, and synchronises the two clocks again
// whenever the stream restarts, jumps or drifts. The history views of the products own one
// each and draw its history. Message thread only; the reader holds no lock (the container's
// reads take theirs).

#include "KvHighResTimer.h"
#include "KvfxEventI.h"

#include <cstdint>
#include <deque>
#include <string>

/** One event of a history: where it lies on the editor's clock and what it carried. */
struct FxTimedEvent
{
    double time = 0.0;       // seconds on the editor's clock
    int64_t sampleCount = 0; // the producer's sample count
    int32_t flag = 0;        // non-zero: a synchronisation (reset) event
    int32_t numValues = 0;
    float values[KvfxEvent::maxValues] = {};
};

class FxTimeEventMgr
{
public:
    static constexpr int batchSize = 100;
    /** A drift between the audio's clock and the editor's beyond this re-synchronises. */
    static constexpr double maxDriftSeconds = 0.25;

    /** The clock every time is on: seconds of the high-resolution counter. */
    using Clock = double (*)();
    static double systemClock();
    /** Tests substitute a clock of their own (null: the system clock). Message thread. */
    static void setClock (Clock clock);
    static double now();

    /** source may be null (nothing is ever read); the event spacing is asked of it once. */
    FxTimeEventMgr (KvfxEventI* source, int sourceIndex, const char* name, double historySeconds, float sampleRate);
    /** Writes the closing log lines. */
    ~FxTimeEventMgr();

    /** Reads everything queued, appends it and drops entries older than the history length;
        true when at least one event was appended. */
    bool update();
    /** Drops the leading entries older than the history length. */
    void flushOld();
    double sampleCountToTime (int64_t sampleCount) const;
    /** A new rate of the effect (the host prepared it anew): the next events synchronise, and
        the event spacing is asked again. */
    void setSampleRate (float rate);
    float getSampleRate() const { return sampleRate; }

    int size() const { return (int) history.size(); }
    bool isEmpty() const { return history.empty(); }
    const FxTimedEvent& operator[] (int i) const { return history[(size_t) i]; }

    bool isSynced() const { return synced; }
    int getEventDelay() const { return eventDelay; }
    int getNumEventsRead() const { return numEventsRead; }
    int getNumEventsFlushed() const { return numEventsFlushed; }
    const KvStats& getTickStats() const { return tickStats; }

    FxTimeEventMgr (const FxTimeEventMgr&) = delete;
    FxTimeEventMgr& operator= (const FxTimeEventMgr&) = delete;

private:
    std::deque<FxTimedEvent> history;
    KvfxEventI* source;
    int sourceIndex;
    std::string name;
    float sampleRate;
    bool synced = false;
    int eventDelay = 0;
    int64_t lastSampleCount = 0;
    int64_t syncSampleCount = 0;
    double syncTime = 0.0;
    double lastUpdateTime;
    int numEventsRead = 0;
    int numEventsFlushed = 0;
    double historySeconds;
    KvStats tickStats;
    // The batch read from the source and the entries of one update, kept between updates.
    KvfxEvent batch[batchSize];
    std::deque<FxTimedEvent> incoming;
};
