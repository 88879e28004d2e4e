#pragma once
// A spectrum with its analysis set-up, as EQ matching compares them, and its small
// line-oriented text file:
//
//   sampRate: 48000
//   fftLen: 1024
//   format: RawMagSquared
//   info: free text, one line
//   data:
//   <one value per line>
//
// Lines starting with '#' are comments anywhere. Keywords are case-insensitive and need their
// colon. The raw formats hold fftLen / 2 + 1 bins (DC to Nyquist); FreqSegments holds
// (frequency Hz, level dB) pairs with strictly increasing frequencies.

#include "KvResult.h"

#include <cstdio>
#include <string>
#include <vector>

struct SpectFile
{
    enum Format : int
    {
        formatUnknown = 0,
        formatRawMagSquared = 1, // power per FFT bin
        formatRawMagnitude = 2,  // magnitude per FFT bin
        formatFreqSegments = 3   // frequency, dB, frequency, dB ...
    };

    int format = formatUnknown;
    float sampRate = 0.0f;
    std::vector<float> data;
    int fftLen = 0;
    int rawMarker = 0; // set by setRawMagSquared; not part of the file
    std::string info;

    /** Writes the file; fails only when it cannot be created (write errors are not checked).
        Only a regular file is written (after links): a named pipe or a device is refused
        without waiting, with its kind in the message. */
    KvResult write (const char* path) const;

    /** Reads into this record (read into a fresh one: fields the file does not name keep their
        values). A failed read leaves the record partly filled. Only a regular file is read, as
        write above. */
    KvResult read (const char* path);
    /** read from an open text stream, which stays open. */
    KvResult readStream (FILE* file);

    /** "RawMagSquared", "RawMagnitude", "FreqSegments", else "Unknown". */
    static const char* formatName (int format);

    /** Pairs of a FreqSegments record, else 0. */
    int numSegments() const;
    float* getData() { return data.data(); }
    const float* getData() const { return data.data(); }
    int getFftLen() const { return fftLen; }

    /** A RawMagSquared record of the fftLen / 2 + 1 power values. */
    void setRawMagSquared (const float* power, int fftLen, float sampRate);

    /** Mean linear power: of the bins (a RawMagnitude record's squared), of the segment curve
        sampled at 48 kHz, or 0 for an unknown format. */
    float meanLevel() const;

    /** numPoints dB values at fMin * (fMax / fMin)^(i / numPoints), from the allocation hooks
        (the caller frees them with kvFree; null when no memory was obtained). Raw spectra are
        smoothed with a raised-cosine kernel widthOct octaves wide and read as power (a
        RawMagnitude record is not squared here); segments are interpolated in log frequency. */
    float* toLogFreqDb (float fMin, float fMax, int numPoints, float widthOct, bool divideByFftLen) const;

    /** The segment curve as 513 linear power values from 0 Hz to sampleRate / 2, interpolated
        in log frequency; 0 dB flat without segments. */
    void segmentsToPower (std::vector<float>& out, float sampleRate) const;

private:
    /** Raw bins usable without reading past data: fftLen / 2 + 1, or fewer when data is short. */
    int numRawBins() const;
};
