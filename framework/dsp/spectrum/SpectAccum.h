#pragma once
// A running average of one-sided power spectra, and a level gate that decides whether a
// spectrum is loud enough to be worth adding.

struct SpectAccum
{
    int fftLen = 0;
    int numBins = 0;          // fftLen / 2 + 1; 0 when fftLen < 1
    float* sum = nullptr;     // numBins, owned
    int count = 0;            // spectra added
    float* average = nullptr; // numBins, owned
    int lastCount = 0;        // count when average was last computed
    float scale = 1.0f;       // applied to the average
    float threshDb = -72.0f;
    float threshPow = 6.3095734e-8f; // 10^(threshDb / 10)

    /** No buffers until init. */
    explicit SpectAccum (float scale);
    ~SpectAccum();

    /** Zeroed buffers for spectra of an fftLen-point FFT; empties the average. */
    void init (int fftLen);
    void freeBuffers();
    void clear();

    /** Adds numBins power values. */
    void add (const float* power);

    /** The mean of the spectra added so far times scale, numBins values (zeros before the
        first add); null without buffers. Valid until the next call that changes the record. */
    float* getAverage();

    /** True when the spectrum's total power divided by fftLen (its mean-square level at the
        analyser's default scaling) reaches the threshold. */
    bool isAboveThreshold (const float* power) const;
    void setThreshDb (float dB);

    /** Input samples the average represents. */
    int getNumSamples() const { return count * fftLen; }

    SpectAccum (const SpectAccum&) = delete;
    SpectAccum& operator= (const SpectAccum&) = delete;
};
