#pragma once
// The editor's only ways into the running engine and the container's display curves: only
// QxEngineAccess.cpp sees the container. Every engine read takes the container lock; the
// curves take none. Message thread only.

#include "BiquadResponse.h"
#include "SpectData.h"

class QxProcessor;

namespace QxEngineAccess
{
bool hasEngine (QxProcessor& p);
bool bandGainRange (QxProcessor& p, int band, float& dB);
bool bandLevel (QxProcessor& p, int band, float& dB);
bool limiterReduction (QxProcessor& p, float& peakDb, float& chan1Db, float& chan2Db, float& minGainDb);
bool inputPeak (QxProcessor& p, float& leftDb, float& rightDb);
bool inputRms (QxProcessor& p, float& leftDb, float& rightDb);
bool outputPeak (QxProcessor& p, float& leftDb, float& rightDb);
bool outputRms (QxProcessor& p, float& leftDb, float& rightDb);
bool readLearnLevels (QxProcessor& p, float* peakDb, float* rmsDb);
void setLearning (QxProcessor& p, bool on);
void setSpectEnable (QxProcessor& p, bool on);
/** The analyser's newest spectra when they match the key (container lock, then the store's). */
bool getSpect (QxProcessor& p, SpectKey key, float* const* spectra);

/** The side-chain EQ's power response (three sections) at the n points computeUnitCirclePoints
    gives for sampleRate, lowest and highest (f_i = lowest (highest / lowest)^(i / n)), into out
    (linear). */
void scEqResponse (QxProcessor& p, float sampleRate, float lowest, float highest, const UnitCirclePoint* points, int n,
                   float* out);
/** n points in octaves relative to half the engine's rate, log-spaced from lowest to highest. */
void makeLogFrequencyAxis (QxProcessor& p, float* points, float lowest, float highest, int n);
/** The knee radius (dB) of a "Band%d Knee" choice, as the band engines take it. */
float kneeRadiusDb (float kneeChoice);
/** Summed power response of the active bands (dB, floor -144) with the given band gains. */
void bandResponseDb (QxProcessor& p, const float* points, float* outDb, const float* bandGainsDb, int n);
} // namespace QxEngineAccess
