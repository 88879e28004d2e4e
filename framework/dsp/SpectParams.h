#pragma once
// Spectrum analyser set-up, copied by value.

struct SpectParams
{
    int winLen = 0;
    int winType = 2; // 0 rectangular, 1 triangular, 2 Hann, 3 Hamming; other nonzero: Hann
    int fftLen = 0;
    int stepDiv = 1;
    bool holdMax = false;
    bool sumToMono = false;
    bool divideByWinLen = false;

    SpectParams() = default;
    explicit SpectParams (int len) { setLength (len, 1); }

    /** The smallest power of two not below len, doubling from 1 at most 30 times. */
    static int roundUpLength (int len)
    {
        int n = 1;
        for (int i = 0; i < 30 && n < len; ++i)
            n *= 2;
        return n;
    }

    int setLength (int len, int newStepDiv)
    {
        fftLen = winLen = roundUpLength (len);
        stepDiv = newStepDiv;
        return fftLen;
    }
};
