#include "EqFitWorker.h"

#include "KvAlloc.h"

#include <chrono>
#include <thread>

namespace
{
constexpr int pollMs = 10;
constexpr int destructorStopMs = 200;
} // namespace

EqFitWorker::EqFitWorker() = default;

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
    pending = true;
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
    targetDb = omega = nullptr;
    pending = false;
    return true;
}

void EqFitWorker::publishResult (const EqFitSet& set)
{
    const KvTimedLock hold (resultLock);
    result = set;
    ready = true;
}

bool EqFitWorker::takeResult (EqFitSet& out)
{
    const KvTimedLock hold (resultLock);
    if (! ready)
        return false;
    out = result;
    ready = false;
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
            for (int k = 1; k <= workNumBands; ++k)
            {
                if (shouldStop())
                    return;
                set.setList (k - 1, refineEqBands (workTargetDb, workOmega, workNumPoints, bands, k));
            }
            publishResult (set);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
}
