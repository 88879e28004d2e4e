#include "EqFitWorker.h"

#include "KvAlloc.h"

#include <chrono>
#include <thread>

namespace
{
constexpr int pollMs = 10;
constexpr int destructorStopMs = 200;
} // namespace

EqFitWorker::EqFitWorker()
{
    // One band count's refinement can outlast a stop's time-out on a loaded machine; it reads
    // this object's arrays, so the thread is waited for, never left behind.
    detachOnTimeout = false;
}

EqFitWorker::~EqFitWorker()
{
    // run() uses this object, so it must have returned before anything here goes away; the
    // owner's stop normally did that already and this one returns at once.
    stop (destructorStopMs);
    {
        const KvTimedLock hold (requestLock);
        freeCurves();
        pending = false;
    }
    freeWorkCurves();
}

void EqFitWorker::freeCurves()
{
    kvFree (targetDb);
    kvFree (omega);
    targetDb = omega = nullptr;
}

void EqFitWorker::freeWorkCurves()
{
    kvFree (workTargetDb);
    kvFree (workOmega);
    workTargetDb = workOmega = nullptr;
}

void EqFitWorker::postRequest (float* newTargetDb, float* newOmega, int newNumPoints, float newSampleRate)
{
    const KvTimedLock hold (requestLock);
    if (pending)
        freeCurves();
    numBands = bandsPerRequest;
    targetDb = newTargetDb;
    omega = newOmega;
    numPoints = newNumPoints;
    sampleRate = newSampleRate;
    requestGeneration = generation.load();
    pending = true;
}

void EqFitWorker::cancelRequests()
{
    {
        const KvTimedLock hold (requestLock);
        if (pending)
            freeCurves();
        pending = false;
        ++generation;
    }
    const KvTimedLock hold (resultLock);
    ready = false;
}

bool EqFitWorker::isPending()
{
    const KvTimedLock hold (requestLock);
    return pending;
}

bool EqFitWorker::takeRequest()
{
    const KvTimedLock hold (requestLock);
    if (! pending)
        return false;

    freeWorkCurves();
    workNumBands = numBands;
    workTargetDb = targetDb;
    workOmega = omega;
    workNumPoints = numPoints;
    workSampleRate = sampleRate;
    workGeneration = requestGeneration;
    targetDb = omega = nullptr;
    pending = false;
    return true;
}

void EqFitWorker::publishResult (const EqFitSet& set)
{
    publish (set, generation.load());
}

void EqFitWorker::publish (const EqFitSet& set, uint32_t ofGeneration)
{
    const KvTimedLock hold (resultLock);
    result = set;
    resultGeneration = ofGeneration;
    ready = true;
}

bool EqFitWorker::isResultReady()
{
    const KvTimedLock hold (resultLock);
    return ready && resultGeneration == generation.load();
}

bool EqFitWorker::takeResult (EqFitSet& out)
{
    const KvTimedLock hold (resultLock);
    if (! ready)
        return false;
    ready = false;
    // A fit that finished just after a cancel still publishes; it is dropped here.
    if (resultGeneration != generation.load())
        return false;
    out = result;
    return true;
}

void EqFitWorker::run()
{
    while (! shouldStop())
    {
        if (takeRequest())
        {
            const EqFitBandList bands = fitEqBandsGreedy (workTargetDb, workNumPoints, workOmega, workNumBands,
                                                          workSampleRate);
            EqFitSet set (workNumBands);
            bool stale = false;
            for (int k = 1; k <= workNumBands && ! stale; ++k)
            {
                if (shouldStop())
                    return;
                stale = workGeneration != generation.load();
                if (! stale)
                    set.setList (k - 1, refineEqBands (workTargetDb, workOmega, workNumPoints, bands, k));
            }
            if (! stale)
                publish (set, workGeneration);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
}
