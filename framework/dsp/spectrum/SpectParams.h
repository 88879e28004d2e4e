#pragma once
// Spectrum analyser set-up, copied by value.

#include "KvUtils.h"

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

    /** The smallest power of two not below len, at least 1 and at most 2^30. */
    static int roundUpLength (int len) { return nextPow2 (len); }

    int setLength (int len, int newStepDiv)
    {
        fftLen = winLen = roundUpLength (len);
        stepDiv = newStepDiv;
        return fftLen;
    }
};
