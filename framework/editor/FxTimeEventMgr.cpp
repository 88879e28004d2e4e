/*
 * Drains one event source on each update and turns the sample counts of its events into times on
 * the editor's clock. The conversion hangs on a sync point, one clock time paired with one sample
 * count. Resets, jumps, drift and a new rate only mark that point stale; the next update that ends
 * with events in hand sets it anew from the newest one. Entries wait in a scratch queue until
 * then, and only afterwards get their times and join the history.
 */
#include "FxTimeEventMgr.h"

#include "KvLog.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* tag = "FxTimeEventMgr";
FxTimeEventMgr::Clock clockOverride = nullptr;
} // namespace

double FxTimeEventMgr::systemClock()
{
    const int64_t frequency = KvHighResTimer::getTickFrequency();
    return frequency > 0 ? (double) KvHighResTimer::getTicks() / (double) frequency : 0.0;
}

// The override is shared by all readers, so changing it moves every one of them to the other clock
// at once.
void FxTimeEventMgr::setClock (Clock clock)
{
    clockOverride = clock;
}

double FxTimeEventMgr::now()
{
    return clockOverride != nullptr ? clockOverride() : systemClock();
}

FxTimeEventMgr::FxTimeEventMgr (KvfxEventI* s, int index, const char* n, double seconds, float rate)
    : source (s),
      sourceIndex (index),
      name (n != nullptr ? n : ""),
      sampleRate (rate),
      lastUpdateTime (now()),
      historySeconds (seconds)
{
    if (source != nullptr)
        eventDelay = source->getEventDelay (sourceIndex);
}

FxTimeEventMgr::~FxTimeEventMgr()
{
    if (logGetLevel() > 3)
    {
        logDebug (tag, "%s: numEventsRead %d numEventsFlushed %d", name.c_str(), numEventsRead, numEventsFlushed);
        logDebug (tag, "%s: delta time stats: count %d min %g max %g avg %g std %g", name.c_str(), tickStats.getCount(),
                  tickStats.getMin(), tickStats.getMax(), tickStats.getAverage(), tickStats.getStdDev());
    }
}

// Measures from the sync point: with time 10 s at sample 48000 and a rate of 48000, sample 72000
// lies at 10.5 s.
double FxTimeEventMgr::sampleCountToTime (int64_t sampleCount) const
{
    // The sample distance in single precision, as the drift test measures it.
    return syncTime + (double) ((float) (sampleCount - syncSampleCount) / sampleRate);
}

void FxTimeEventMgr::setSampleRate (float rate)
{
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    synced = false;
    // The spacing is a number of samples: it changes with the rate.
    if (source != nullptr)
        eventDelay = source->getEventDelay (sourceIndex);
}

bool FxTimeEventMgr::update()
{
    const double t = now();
    incoming.clear();
    int n = 0;
    do
    {
        n = source != nullptr ? source->readEventValues (sourceIndex, batch, batchSize) : 0;
        for (int i = 0; i < n; ++i)
        {
            const KvfxEvent& e = batch[i];
            if (e.isReset)
            {
                if (logGetLevel() > 3)
                    logDebug (tag, "%s: synchronize event read", name.c_str());
                synced = false;
                // Entries read earlier in this update belong to the stream before the reset and
                // are dropped; the reset itself is still queued below.
                incoming.clear();
            }
            else
            {
                const bool backwards = e.sampleCount < lastSampleCount;
                // With a spacing of 512 samples a step of 1024 passes and one of 1025 forces a new
                // sync. Only a backward step also discards what this update read before it.
                if (backwards || e.sampleCount - lastSampleCount > 2 * (int64_t) eventDelay)
                {
                    if (logGetLevel() > 3)
                        logDebug (tag, "%s: discontinuous data, syncing", name.c_str());
                    synced = false;
                    if (backwards)
                        incoming.clear();
                }
                // Drift is measured once per batch, on its first event, against the time taken
                // when the update began.
                if (i == 0)
                {
                    const double drift = std::abs (sampleCountToTime (e.sampleCount) - t);
                    if (drift > maxDriftSeconds)
                    {
                        if (logGetLevel() > 3)
                            logDebug (tag, "Unexpectedly large delta time %g sec, syncing", drift);
                        synced = false;
                    }
                }
            }
            FxTimedEvent entry;
            entry.sampleCount = e.sampleCount;
            entry.flag = e.isReset ? 1 : 0;
            // Keeps the copy below within both value arrays, whatever count the event reports.
            entry.numValues = std::min (std::max (e.numValues, 0), (int32_t) KvfxEvent::maxValues);
            for (int v = 0; v < entry.numValues; ++v)
                entry.values[v] = e.values[v];
            incoming.push_back (entry);
            lastSampleCount = e.sampleCount;
        }
    } while (n == batchSize);

    if (! synced && ! incoming.empty())
    {
        // The newest event is taken to happen now, so earlier ones fall before it: 4800 samples
        // back at 48000 Hz is 0.1 s ago.
        syncTime = t;
        syncSampleCount = incoming.back().sampleCount;
        if (logGetLevel() > 3)
            logDebug (tag, "%s: syncing: time %.3f sec sampleCount %d", name.c_str(), syncTime, (int) syncSampleCount);
        synced = true;
    }
    for (auto& entry : incoming)
    {
        entry.time = sampleCountToTime (entry.sampleCount);
        history.push_back (entry);
    }
    const bool appended = ! incoming.empty();
    numEventsRead += (int) incoming.size();

    tickStats.addSample (t - lastUpdateTime);
    lastUpdateTime = t;
    flushOld();
    return appended;
}

void FxTimeEventMgr::flushOld()
{
    const double t = now();
    // Stops at the first entry young enough, without looking at those behind it.
    while (! history.empty() && (float) (history.front().time - t) < (float) -historySeconds)
    {
        history.pop_front();
        ++numEventsFlushed;
    }
}
