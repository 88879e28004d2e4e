// The EQ-fit worker thread: requests in, band sets out by polling, newest request wins, stops
// between band counts without publishing, a cancel drops what is on its way, frees what it
// owns, and never leaves a fit running on its freed arrays.
//
// To catch the worker in the middle of a fit without relying on timing, the allocation hooks
// hold the worker thread at its first allocation (the fit's work buffers) until the test opens
// the gate or asks the worker to stop. A slow step holds it instead until its stop has said it
// timed out.

#include "EqFitWorker.h"

#include "KvAlloc.h"
#include "TestSupport.h"
#include "WaitSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
using Floats = std::vector<float>;
constexpr float rate = 48000.0f;
constexpr int numPoints = 60;

std::atomic<int> liveBlocks { 0 };
std::atomic<bool> gateClosed { false };
std::atomic<bool> workerHeld { false };
std::atomic<EqFitWorker*> gatedWorker { nullptr };
std::thread::id testThread;
// A step that outlasts the stop's time-out: the worker, once held, goes on only when a log line
// names it (the stop's time-out), then finishes the step on its arrays.
std::atomic<bool> slowStep { false };
std::atomic<bool> slowStepEnded { false };
std::string slowWorkerName;

void* gatedAlloc (size_t size)
{
    if (gateClosed && std::this_thread::get_id() != testThread)
    {
        workerHeld = true;
        while (gateClosed && ! (gatedWorker != nullptr && gatedWorker.load()->shouldStop()))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (std::this_thread::get_id() != testThread && slowStep.exchange (false))
    {
        workerHeld = true;
        for (int i = 0; i < 30000 && ! kvtest::LogCapture::anyLineContains (slowWorkerName); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        slowStepEnded = true;
    }
    ++liveBlocks;
    return std::malloc (size);
}

void countedFree (void* p)
{
    if (p != nullptr)
        --liveBlocks;
    std::free (p);
}

/** Waits for a condition the worker brings about; a generous bound keeps a broken worker from
    hanging the suite (it is not a speed requirement). */
template <typename Condition>
bool eventually (Condition condition)
{
    return kvtest::eventually (condition);
}

/** A correction curve of one peaking band at centreHz, and its angles, from the hooks. */
struct Request
{
    float* target = nullptr;
    float* omega = nullptr;
    float centreHz;

    explicit Request (float centre) : centreHz (centre)
    {
        target = kvAllocArray<float> (numPoints);
        omega = kvAllocArray<float> (numPoints);
        for (int i = 0; i < numPoints; ++i)
            omega[i] = (float) (2.0 * M_PI * 20.0 * std::pow (1000.0, i / (double) numPoints) / rate);
        biquadMagDb (designPeaking (rate, centre, 1.0f, 9.0f, 1.0f), omega, target, numPoints);
    }

    /** What the worker must produce for this request. */
    EqFitSet expected() const { return fitEqBandSetsFromCurve (EqFitWorker::bandsPerRequest, target, omega, numPoints, rate); }

    void post (EqFitWorker& w) { w.postRequest (target, omega, numPoints, rate); }
};

bool sameSet (const EqFitSet& a, const EqFitSet& b)
{
    if (a.count != b.count)
        return false;
    for (int k = 0; k < a.count; ++k)
    {
        const EqFitBandList x = a.getList (k), y = b.getList (k);
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i].freq != y[i].freq || x[i].width != y[i].width || x[i].gainDb != y[i].gainDb || x[i].rate != y[i].rate)
                return false;
    }
    return true;
}

class EqFitWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testThread = std::this_thread::get_id();
        liveBlocks = 0;
        gateClosed = false;
        workerHeld = false;
        gatedWorker = nullptr;
        slowStep = slowStepEnded = false;
        kvSetAllocHooks (gatedAlloc, countedFree, nullptr);
    }

    void TearDown() override
    {
        gateClosed = false;
        slowStep = false;
        gatedWorker = nullptr;
        kvSetAllocHooks (nullptr, nullptr, nullptr);
    }

    /** Polls until a result is ready. */
    static EqFitSet collect (EqFitWorker& w)
    {
        EqFitSet out;
        EXPECT_TRUE (eventually ([&] { return w.takeResult (out); }));
        return out;
    }
};
} // namespace

TEST_F (EqFitWorkerTest, FitsARequestAndHandsTheResultOutOnce)
{
    {
        EqFitWorker worker;
        EqFitSet out;
        EXPECT_FALSE (worker.takeResult (out)) << "nothing before a request";
        ASSERT_TRUE (worker.start());

        Request r (700.0f);
        const EqFitSet want = r.expected();
        r.post (worker);
        const EqFitSet got = collect (worker);

        ASSERT_EQ (got.count, 10);
        for (int k = 1; k <= 10; ++k)
            EXPECT_EQ ((int) got.getList (k - 1).size(), k);
        EXPECT_TRUE (sameSet (got, want));
        EXPECT_NEAR (got.getList (0)[0].freq, 700.0f, 20.0f);
        EXPECT_NEAR (got.getList (0)[0].gainDb, 9.0f, 0.5f);

        EXPECT_FALSE (worker.takeResult (out)) << "a result is handed out once";
        EXPECT_TRUE (worker.stop (kvtest::patienceMs));
        EXPECT_FALSE (worker.isRunning());
    }
    EXPECT_EQ (liveBlocks, 0) << "the request's arrays and the work buffers are freed";
}

TEST_F (EqFitWorkerTest, NewerRequestReplacesAPendingOne)
{
    EqFitWorker worker;
    Request first (200.0f), second (3000.0f);
    const EqFitSet want = second.expected();
    const int before = liveBlocks;

    first.post (worker);
    EXPECT_TRUE (worker.isPending());
    second.post (worker);
    EXPECT_EQ (liveBlocks, before - 2) << "the replaced request's two arrays are freed at once";

    ASSERT_TRUE (worker.start());
    EXPECT_TRUE (sameSet (collect (worker), want));
    EXPECT_FALSE (worker.isPending());
    EXPECT_TRUE (worker.stop (kvtest::patienceMs));
}

TEST_F (EqFitWorkerTest, RequestsCrossWhileAFitRuns)
{
    EqFitWorker worker;
    Request first (200.0f), second (3000.0f), third (9000.0f);
    const EqFitSet wantFirst = first.expected(), wantThird = third.expected();

    gateClosed = true;
    ASSERT_TRUE (worker.start());
    first.post (worker);
    ASSERT_TRUE (eventually ([] { return workerHeld.load(); }));

    // The worker is inside the fit: posting and polling neither wait for it nor disturb it.
    EXPECT_FALSE (worker.isPending());
    second.post (worker);
    third.post (worker);
    EqFitSet out;
    EXPECT_FALSE (worker.takeResult (out));
    EXPECT_TRUE (worker.isPending());

    gateClosed = false;
    // The first result, possibly already replaced by the next; then only the newest request.
    EqFitSet got = collect (worker);
    if (sameSet (got, wantFirst))
        got = collect (worker);
    EXPECT_TRUE (sameSet (got, wantThird));
    EXPECT_FALSE (worker.isPending());
    EXPECT_TRUE (worker.stop (kvtest::patienceMs));
    EXPECT_FALSE (worker.takeResult (out)) << "the second request was never fitted";
}

TEST_F (EqFitWorkerTest, StopDuringAFitPublishesNothing)
{
    EqFitWorker worker;
    gatedWorker = &worker; // the gate opens when the stop is requested
    gateClosed = true;
    ASSERT_TRUE (worker.start());
    Request (500.0f).post (worker);
    ASSERT_TRUE (eventually ([] { return workerHeld.load(); }));

    EXPECT_TRUE (worker.stop (kvtest::patienceMs));
    EXPECT_FALSE (worker.isRunning());
    EqFitSet out;
    EXPECT_FALSE (worker.takeResult (out));
}

TEST_F (EqFitWorkerTest, StopsWhileIdleAndWithoutEverStarting)
{
    EqFitWorker idle;
    ASSERT_TRUE (idle.start());
    EXPECT_TRUE (idle.stop (kvtest::patienceMs));
    EXPECT_FALSE (idle.isRunning());

    EqFitWorker never;
    EXPECT_TRUE (never.stop (kvtest::patienceMs));
}

TEST_F (EqFitWorkerTest, DestroyingFreesAPendingRequest)
{
    {
        EqFitWorker worker;
        Request (1000.0f).post (worker);
        EXPECT_EQ (liveBlocks, 2);
    }
    EXPECT_EQ (liveBlocks, 0);

    // Also with the thread running and a result never collected.
    {
        EqFitWorker worker;
        ASSERT_TRUE (worker.start());
        Request (1000.0f).post (worker);
        ASSERT_TRUE (eventually ([&] { return ! worker.isPending(); }));
        Request (2000.0f).post (worker);
        EXPECT_TRUE (worker.stop (kvtest::patienceMs));
    }
    EXPECT_EQ (liveBlocks, 0);
}

TEST_F (EqFitWorkerTest, AStepOutlastingTheStopIsWaitedForAndNothingIsFreedUnderIt)
{
    // Stopped by its owner with the usual 200 ms, or only by its destructor.
    for (bool ownerStops : { true, false })
    {
        SCOPED_TRACE (ownerStops ? "owner's stop" : "destructor");
        kvtest::ScopedLogCapture logged;
        logSetLevel (2);
        liveBlocks = 0;
        slowStepEnded = false;
        std::string name;
        {
            EqFitWorker worker;
            name = slowWorkerName = worker.getName();
            ASSERT_TRUE (worker.start());
            slowStep = true;
            Request (800.0f).post (worker);
            ASSERT_TRUE (eventually ([] { return workerHeld.load(); }));
            if (ownerStops)
            {
                EXPECT_TRUE (worker.stop (200)) << "the thread was left running on its own";
                EXPECT_TRUE (slowStepEnded.load());
                EXPECT_FALSE (worker.isRunning());
                EqFitSet out;
                EXPECT_FALSE (worker.takeResult (out));
                EXPECT_EQ (liveBlocks, 2) << "only the worker's copy of the request is left";
            }
        }
        workerHeld = false;
        // The thread ended inside the destructor's stop, before anything of it was freed.
        EXPECT_TRUE (slowStepEnded.load());
        EXPECT_EQ (liveBlocks, 0);
        const auto texts = logged.texts();
        ASSERT_EQ (texts.size(), 1u);
        EXPECT_EQ (texts[0], name + " stop timed out after 200 ms, waiting for the thread to end\n");
    }
}

TEST_F (EqFitWorkerTest, ACancelDropsThePendingRequestTheFitUnderWayAndAResultNotTaken)
{
    EqFitWorker worker;
    ASSERT_TRUE (worker.start());
    EqFitSet out;

    // A result published and not yet taken.
    Request first (300.0f);
    first.post (worker);
    ASSERT_TRUE (eventually ([&] { return worker.isResultReady(); }));
    worker.cancelRequests();
    EXPECT_FALSE (worker.isResultReady());
    EXPECT_FALSE (worker.takeResult (out));

    // A fit under way, with a newer request waiting behind it.
    Request second (1200.0f), third (5000.0f), fourth (150.0f);
    const EqFitSet want = fourth.expected();
    gateClosed = true;
    second.post (worker);
    ASSERT_TRUE (eventually ([] { return workerHeld.load(); }));
    third.post (worker);
    const int before = liveBlocks;
    worker.cancelRequests();
    EXPECT_FALSE (worker.isPending());
    EXPECT_EQ (liveBlocks, before - 2) << "the waiting request's arrays are freed at once";
    gateClosed = false;

    // The next request's result is the first one handed out: the one under way published nothing.
    fourth.post (worker);
    EXPECT_TRUE (sameSet (collect (worker), want));
    EXPECT_FALSE (worker.takeResult (out));
    EXPECT_TRUE (worker.stop (200));
}
