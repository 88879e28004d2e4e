#pragma once
// Running statistics, the high-resolution block/lock timer that feeds them and the
// flush-to-zero helpers that bracket every processed block.

#include <cstdint>

/** Running minimum, maximum, mean and (shifted) variance of a series of samples. */
struct KvStats
{
    double minimum = 0.0;
    double maximum = 0.0;
    double sum = 0.0;
    double first = 0.0; // shift for the variance, keeps sumDevSq accurate
    double sumDev = 0.0;
    double sumDevSq = 0.0;
    int32_t sampleCount = 0;

    int addSample (double x);
    double getAverage() const;
    double getStdDev() const;
    double getMin() const { return minimum; }
    double getMax() const { return maximum; }
    int getCount() const { return sampleCount; }
    void clearStats();
};

class KvHighResTimer
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void onOverrun (double elapsedSeconds, double thresholdSeconds) = 0;
    };

    KvStats stats;
    int64_t startTicks = 0; // 0: never started
    double threshold = 0.0;
    Listener* listener = nullptr;

    void clear();
    void start();
    void stop();
    /** Detailed-level log line "<name> count .. min .. max .. avg .. ms". */
    void report (const char* name) const;

    static int64_t getTicks();
    static int64_t getTickFrequency();
    static double ticksToSeconds (int64_t ticks);
};

// SSE control word helpers: flush-to-zero (0x8000) and denormals-are-zero (0x0040).
uint32_t getFpControl();
void setFpControl (uint32_t value);
constexpr uint32_t ftzDazBits() { return 0x8040u; }
void saveAndSetFtzDaz (uint32_t& saved);
void restoreFpControl (uint32_t saved);

/** Sets FTZ/DAZ for its scope and restores the previous mode, also on an exception. */
class KvScopedFtzDaz
{
public:
    KvScopedFtzDaz() { saveAndSetFtzDaz (saved); }
    ~KvScopedFtzDaz() { restoreFpControl (saved); }
    KvScopedFtzDaz (const KvScopedFtzDaz&) = delete;
    KvScopedFtzDaz& operator= (const KvScopedFtzDaz&) = delete;

private:
    uint32_t saved = 0;
};
