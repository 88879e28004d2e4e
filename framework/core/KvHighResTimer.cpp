/*
 * Collects running statistics of timed intervals and switches the SSE control word. The timer
 * takes a tick count at start and turns the difference at stop into seconds. It adds that to the
 * statistics, which need no stored samples, and tells the listener when the threshold is exceeded.
 * The control word helpers return the old word so that the caller can put it back.
 */
#include "KvHighResTimer.h"

#include "KvLog.h"
#include "KvPlatform.h"

#include <cmath>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define KV_HAS_MXCSR 1
#endif

int KvStats::addSample (double x)
{
    if (sampleCount == 0)
    {
        first = x;
        minimum = x;
        maximum = x;
    }
    else
    {
        if (x < minimum)
            minimum = x;
        if (x > maximum)
            maximum = x;
    }
    ++sampleCount;
    sum += x;
    const double dev = x - first;
    sumDev += dev;
    sumDevSq += dev * dev;
    return sampleCount;
}

double KvStats::getAverage() const
{
    return sampleCount < 1 ? 0.0 : sum / sampleCount;
}

double KvStats::getStdDev() const
{
    if (sampleCount < 1)
        return 0.0;
    const double n = sampleCount;
    // Taking deviations from the first sample leaves the variance unchanged but keeps the squares
    // small. Samples 1000 and 1002 give sumDev 2 and sumDevSq 4, so the variance is (4 - 4 / 2) /
    // 2 = 1. Rounding can leave a tiny negative value, which the next line turns into 0.
    const double var = (sumDevSq - sumDev * sumDev / n) / n;
    return var > 0.0 ? std::sqrt (var) : 0.0;
}

void KvStats::clearStats()
{
    *this = KvStats();
}

void KvHighResTimer::clear()
{
    // The threshold survives, but the listener must be set again.
    stats.clearStats();
    startTicks = 0;
    listener = nullptr;
}

void KvHighResTimer::start()
{
    startTicks = getTicks();
}

void KvHighResTimer::stop()
{
    if (startTicks == 0)
        return;
    const double elapsed = ticksToSeconds (getTicks() - startTicks);
    stats.addSample (elapsed);
    if (listener != nullptr && elapsed > threshold)
        listener->onOverrun (elapsed, threshold);
}

void KvHighResTimer::report (const char* name) const
{
    if (logGetLevel() > 4)
        logDetail ("KvHighResTimer", "%s count %d min %g max %g avg %g ms", name != nullptr ? name : "",
                   stats.getCount(), stats.getMin() * 1000.0, stats.getMax() * 1000.0, stats.getAverage() * 1000.0);
}

int64_t KvHighResTimer::getTicks()
{
    return kv::perfCounter();
}

int64_t KvHighResTimer::getTickFrequency()
{
    return kv::perfFrequency();
}

double KvHighResTimer::ticksToSeconds (int64_t ticks)
{
    return (double) ticks / (double) getTickFrequency();
}

uint32_t getFpControl()
{
#ifdef KV_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

void setFpControl (uint32_t value)
{
#ifdef KV_HAS_MXCSR
    _mm_setcsr (value);
#else
    (void) value;
#endif
}

void saveAndSetFtzDaz (uint32_t& saved)
{
    saved = getFpControl();
    setFpControl (saved | ftzDazBits());
}

void restoreFpControl (uint32_t saved)
{
    setFpControl (saved);
}
