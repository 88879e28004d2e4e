#pragma once
// Conversion of a linear-frequency power spectrum (bins 0 .. fftLen/2) to dB levels at
// log-spaced display points, either per point from the bins of its band or smoothed over a
// fractional-octave band around it.

/** 10 log10 (power) above 1e-16, else -160 dB. */
float spectPowerToDb (double power);

struct FreqSegments
{
    struct Point
    {
        bool interp; // the band to the next point is narrower than two bins
        int hiBin;   // nearest bin, at most numBins - 1
        int loBin;   // bin at or below the frequency, at most numBins - 1
        float frac;  // position between loBin and loBin + 1
    };

    int fftLen = 0;
    int numBins = 0;
    float scale = 1.0f; // applied to the power before the dB conversion
    float fMin = 0.0f;
    float fMax = 0.0f;
    int numPoints = 0;
    float sampleRate = 0.0f;
    int numValid = 0;   // points below the Nyquist frequency
    int mode = 0;       // 0 mean, 1 minimum, 2 maximum of a point's bins (2 after init)
    Point* table = nullptr; // numPoints + 1 entries, owned

    FreqSegments() = default;
    FreqSegments (float sampleRate, float fMin, float fMax, int numPoints, int fftLen, float scale);
    ~FreqSegments();

    /** numPoints points from fMin by the ratio (fMax / fMin)^(1 / numPoints). A sample rate of
        0 (or below) leaves the record as it is. */
    void init (float sampleRate, float fMin, float fMax, int numPoints, int fftLen, float scale);

    /** numPoints dB values from numBins power values: near points interpolate between bins,
        wider ones take the mean, minimum or maximum of their bins. */
    void mapSpectrum (float* outDb, const float* power) const;

    /** numPoints dB values, each a weighted mean over the bins of a widthOct-octave band
        around the point (kernel 0 rectangular, 1 triangular, other raised cosine); points whose
        band is narrower than two bins interpolate. */
    void mapPowerToDb (float* outDb, const float* power, int kernel, float widthOct) const;

    void freeTable();

    FreqSegments (const FreqSegments&) = delete;
    FreqSegments& operator= (const FreqSegments&) = delete;
};
