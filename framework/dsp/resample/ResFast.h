#pragma once
// Sample-rate conversion by a fixed rational ratio num / den (output rate / input rate) with
// a polyphase FIR filter.
//
// One low-pass prototype per process is designed on first use and sampled densely. For one
// ratio, ResFastSpec::makeTable builds a ResFastTable from it: for each output phase the count
// of new inputs to read and the taps to apply. Any number of single-channel ResFast converters
// share a table; ResFastMC bundles one per channel. Converters take blocks of any length and
// keep their state between calls, so a stream fed in pieces gives exactly the output of one
// call over the whole stream.
//
// Timing: output k stands for input time (den * (k + 1) - halfSpan) / num, so the delay is
// (32 * max (num, den) - den) / num input samples (ResFastTable::delayInInputs).
// Upsampling keeps the prototype's cutoff (0.976 of the input Nyquist frequency);
// downsampling scales it by num / den, so it sits at 0.976 of the output Nyquist frequency.
//
// Tables, converters and the prototype are built off the audio thread; processing never
// allocates or locks. A table is read-only once built, so converters on any thread may share
// it; a converter belongs to the thread that feeds it.

#include <cstddef>
#include <cstdint>

/** Greatest common divisor by Euclid's algorithm on unsigned remainders; gcd (a, 0) = a. */
int32_t gcd (int32_t a, int32_t b);

/** The converters' dot product of n floats: sixteen partial sums, each taking every
    sixteenth product in order, added up in a fixed tree, then the products past the last
    multiple of sixteen in order. Wider registers are used where the processor has them,
    with the same result bit for bit. */
float resFastDotProduct (const float* a, const float* b, int32_t n);

struct ResFastPoint
{
    float value;
    float slope; // next value - value; the last slope brings the value to 0
};

/** The prototype low-pass: a symmetric impulse response on [start, -start) input samples at
    cutoff 1, unit DC gain (the values sum to pointsPerUnit). Lookup between points is linear.

    Design: a Kaiser-windowed sinc, h (t) = fc sinc (fc t) w (t / 32), fc = 0.97613 of the
    Nyquist frequency, w (x) = (I0 (beta sqrt (1 - x^2)) - 1) / (I0 (beta) - 1) with beta 13.5
    (the window reaches 0 at both ends). Response in fractions of the input Nyquist frequency:
    flat within 0.00001 dB up to 0.84, -0.13 dB at 0.90, -6.0 dB at 0.976, -11.8 dB at 1.0,
    -28.6 dB at 1.04, below -90 dB from 1.10 and below -130 dB from 1.2 on. Beta trades the
    transition against the far stopband: at this length a beta that reaches -140 dB from 1.2
    (14.6) is only -79 dB at 1.10. */
struct ResFastPrototype
{
    static constexpr int32_t defaultNumPoints = 65536;
    static constexpr double cutoff = 0.97613;
    static constexpr double kaiserBeta = 13.5;

    float start;         // -32: time of the first point
    float halfWidth;     // 32: half the support in input samples
    int32_t numPoints;   // 65536
    float pointsPerUnit; // 1024
    const ResFastPoint* points;

    /** The process-wide prototype, designed on the first call (thread-safe) and kept for the
        life of the process. */
    static const ResFastPrototype* get();

    /** The response at t input samples (cutoff 1) by the table's linear lookup; 0 outside. */
    float valueAt (double t) const;
};

/** The phase table of one ratio; read-only once built, freed with freeResFastTable. */
struct ResFastTable
{
    int32_t num, den;         // reduced ratio: output rate / input rate = num / den
    int32_t align;            // 1: a leading phase serves only the first output
    int32_t numPhases;        // num + align
    int32_t firstRepeatPhase; // the phase that follows the last one: align
    int32_t tapsPerPhase;
    int32_t* numToReadTab;    // numPhases: new inputs each phase needs before its output
    float* taps;              // numPhases * tapsPerPhase, phase-major, oldest sample first

    const float* phaseTaps (int32_t phase) const { return taps + (size_t) phase * (size_t) tapsPerPhase; }

    /** The converter's delay in input samples: (32 max (num, den) - den) / num. */
    double delayInInputs() const;
    /** The same delay in output samples. */
    double delayInOutputs() const { return delayInInputs() * num / den; }
};

/** Frees the arrays and the table; null is ignored. */
void freeResFastTable (ResFastTable* table);

/** A temporary record from which a table is built: init, optionally set align, makeTable. */
struct ResFastSpec
{
    int32_t num, den;      // reduced ratio
    int32_t tapsPerPhase;  // 2 halfSpan / num
    uint8_t align;         // 0 after init
    const ResFastPrototype* prototype;
    int32_t halfWidth;     // the prototype's half width (32)
    int32_t halfSpan;      // halfWidth * max (num, den): the filter half-length in fine units
    int32_t step;          // den: the advance per output in fine units
    int32_t maxNumDen;
    float cutoffScale;     // 1 / max (den / num, 1)
    int32_t pos;           // running output position in fine units
    int32_t pos0;          // den - halfSpan

    /** Reduces num / den by their greatest common divisor and fills the geometry. */
    void init (int32_t num, int32_t den);

    /** A new table, or null: after an Error log line (tag "ResFast") when the geometry is
        inconsistent (num or den not positive, den 0 among them); silently when memory could
        not be obtained or num * den exceeds 2^30 or the taps 2^26 floats. */
    ResFastTable* makeTable();
};

/** The abstract converter. Counts are samples per channel; every call accepts 0. */
struct ResClass
{
    virtual ~ResClass() = default;
    /** Clears the history and restarts at the first phase. */
    virtual void reset() = 0;
    /** Consumes n inputs (in[0], in[stride], ...) and writes every output whose inputs are
        complete to out[0], out[stride], ...; returns the number of outputs written. */
    virtual int process (const float* in, int n, int stride, float* out) = 0;
    /** The same on 16-bit samples (full scale 32768), outputs rounded and clipped. */
    virtual int processShort (const int16_t* in, int n, int stride, int16_t* out) = 0;
    /** The number of outputs that n further inputs would produce; the state is unchanged. */
    virtual int outputsFor (int n) const = 0;

    // Converters live in memory from the allocation hooks; new gives null when none was
    // obtained (use the create functions, which also check the history).
    static void* operator new (size_t size) noexcept;
    static void operator delete (void* memory) noexcept;
};

/** A ring of the most recent inputs; writePos is the next slot to write and holds the oldest.
    Every sample is also written length slots further on, into a mirror of the ring, so the
    history from oldest to newest is always samples[writePos .. writePos + length). */
struct SampleRing
{
    int32_t length;
    float* samples; // 2 * length: the ring, then its mirror
    int32_t writePos;

    /** A zeroed ring of length samples; false when no memory was obtained. */
    bool init (int32_t length);
    void release();
    void clear();
    void push (float x)
    {
        samples[writePos] = samples[writePos + length] = x;
        if (++writePos == length)
            writePos = 0;
    }
};

/** One channel on a shared table (not owned; it must outlive the converter). */
struct ResFast : ResClass
{
    const ResFastTable* table;
    SampleRing history; // tapsPerPhase samples
    int32_t phase;      // current output phase
    int32_t partial;    // inputs already read towards the current phase

    explicit ResFast (const ResFastTable* table);
    ~ResFast() override;

    /** Null for a null table or when memory could not be obtained. */
    static ResFast* create (const ResFastTable* table);
    static void destroy (ResFast* converter) { delete converter; }

    void reset() override;
    /** Outputs never pass the inputs consumed, so with num <= den in and out may be the same
        buffer; otherwise they must not overlap. */
    int process (const float* in, int n, int stride, float* out) override;
    int processShort (const int16_t* in, int n, int stride, int16_t* out) override;
    int outputsFor (int n) const override;
    /** Another name of outputsFor. */
    int numOutputs (int n) const { return outputsFor (n); }

private:
    template <typename Sample, typename Load, typename Store>
    int run (const Sample* in, int n, int stride, Sample* out, Load load, Store store);
    float dot (const float* phaseTaps) const;
};

/** One ResFast per channel (1 to 4) on one shared table, fed together. */
struct ResFastMC : ResClass
{
    static constexpr int maxChannels = 4;

    int32_t numChannels;
    ResFast* channels[maxChannels]; // owned; null beyond numChannels

    /** The channel count is limited to 1..maxChannels. */
    ResFastMC (int numChannels, const ResFastTable* table);
    ~ResFastMC() override;

    /** Null for a null table or when memory could not be obtained. */
    static ResFastMC* create (int numChannels, const ResFastTable* table);
    static void destroy (ResFastMC* converter) { delete converter; }

    void reset() override;
    /** One buffer per channel, stride 1; returns the count of the last channel (all channels
        give the same count). Overlap rules as for ResFast::process. */
    int process (const float* const* in, float* const* out, int n);
    int processShort (const int16_t* const* in, int16_t* const* out, int n);
    /** Interleaved buffers: channel c reads in[c + i * stride] and writes out[c + k * stride]
        (stride >= numChannels, usually equal). */
    int process (const float* in, int n, int stride, float* out) override;
    int processShort (const int16_t* in, int n, int stride, int16_t* out) override;
    int outputsFor (int n) const override;
};
