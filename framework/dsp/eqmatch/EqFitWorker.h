#pragma once
// Runs the EQ-match fit on a thread of its own. The editor posts a correction curve and later
// collects the fitted band sets by polling. The request and the result cross under two
// separate locks, neither held during a fit, so posting never waits for a fit. Only the newest
// posted request is fitted; an uncollected result is replaced by the next one.
//
// Calling order (message thread): construct, start(), any postRequest/takeResult/cancelRequests,
// stop (200), destroy. A stop during a fit takes effect between band counts and publishes
// nothing. The fit works on this object's arrays, so a stop never leaves the thread detached:
// when one band count's refinement outlasts the time-out, the stop waits for it to end.

#include "EqFit.h"
#include "KvThread.h"
#include "KvTimedCritSec.h"

#include <atomic>
#include <cstdint>

class EqFitWorker : public KvThread
{
public:
    static constexpr int bandsPerRequest = 10;

    EqFitWorker();
    /** Stops the thread (200 ms) if the owner has not, then frees every array and result. */
    ~EqFitWorker() override;

    /** Takes ownership of both arrays (numPoints values each, from the allocation hooks) and
        replaces, freeing it, any request not yet taken by the worker. */
    void postRequest (float* targetDb, float* omega, int numPoints, float sampleRate);

    /** A copy of the newest result, once: true when one was ready. */
    bool takeResult (EqFitSet& out);

    /** Drops the pending request and every result of a request posted before this call: a fit
        under way is abandoned at its next band count and never handed out, nor is a result not
        yet taken. */
    void cancelRequests();

    void run() override;

    /** Moves a pending request into the worker's copy; false when none is pending. */
    bool takeRequest();
    /** Publishes set as the result of the newest request. */
    void publishResult (const EqFitSet& set);

    /** Frees the pending request's arrays; the caller holds the request lock. */
    void freeCurves();
    /** Frees the worker copy's arrays (worker thread, or after the thread has ended). */
    void freeWorkCurves();

    /** True while a posted request waits for the worker. */
    bool isPending();
    /** True while a published result waits to be taken. */
    bool isResultReady();

private:
    void publish (const EqFitSet& set, uint32_t ofGeneration);

    // Counts cancelRequests calls: a request carries the count at its posting, and a fit or
    // result of an older count is stale.
    std::atomic<uint32_t> generation { 0 };

    KvTimedCritSec requestLock { "critSec" };
    bool pending = false;
    int numBands = 0;
    float* targetDb = nullptr;
    float* omega = nullptr;
    int numPoints = 0;
    float sampleRate = 0.0f;
    uint32_t requestGeneration = 0;

    KvTimedCritSec resultLock { "critSec" };
    bool ready = false;
    EqFitSet result;
    uint32_t resultGeneration = 0;

    // The worker's own copy of the request, fitted without a lock.
    int workNumBands = 0;
    float* workTargetDb = nullptr;
    float* workOmega = nullptr;
    int workNumPoints = 0;
    float workSampleRate = 0.0f;
    uint32_t workGeneration = 0;
};
