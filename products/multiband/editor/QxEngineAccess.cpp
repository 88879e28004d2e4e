#include "QxEngineAccess.h"

#include "KvQxdC.h"
#include "QxParamTable.h"
#include "QxProcessor.h"
#include "QxdFx.h"

#include <cmath>

namespace QxEngineAccess
{
bool hasEngine (QxProcessor& p)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getEngine() != nullptr;
}

bool bandGainRange (QxProcessor& p, int band, float& dB)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getBandGainRange (band, dB);
}

bool bandLevel (QxProcessor& p, int band, float& dB)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getBandLevel (band, dB);
}

bool limiterReduction (QxProcessor& p, float& peakDb, float& chan1Db, float& chan2Db, float& minGainDb)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getLimiterReduction (peakDb, chan1Db, chan2Db, minGainDb);
}

bool inputPeak (QxProcessor& p, float& l, float& r)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getInputPeak (l, r);
}

bool inputRms (QxProcessor& p, float& l, float& r)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getInputRms (l, r);
}

bool outputPeak (QxProcessor& p, float& l, float& r)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getOutputPeak (l, r);
}

bool outputRms (QxProcessor& p, float& l, float& r)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getOutputRms (l, r);
}

bool readLearnLevels (QxProcessor& p, float* peakDb, float* rmsDb)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->readLearnLevels (peakDb, rmsDb);
}

void setLearning (QxProcessor& p, bool on)
{
    if (KvQxdC* c = p.getContainer())
        c->setLearning (on);
}

void setSpectEnable (QxProcessor& p, bool on)
{
    if (KvQxdC* c = p.getContainer())
        c->setSpectEnable (on);
}

bool getSpect (QxProcessor& p, SpectKey key, float* const* spectra)
{
    KvQxdC* c = p.getContainer();
    return c != nullptr && c->getSpect (key, spectra);
}

void scEqResponse (QxProcessor& p, float sampleRate, float lowest, float highest, const UnitCirclePoint* points, int n,
                   float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = 1.0f;
    KvQxdC* c = p.getContainer();
    if (c == nullptr || n < 1 || ! (sampleRate > 0.0f))
        return;
    const BiquadDesign request { sampleRate, p.getParamValue (QxParams::scEqFreq),
                                 p.getParamValue (QxParams::scEqWidth), 0.0f, 1.0f };
    const float t = p.getParamValue (QxParams::scEqType);
    const int type = std::isfinite (t) ? (int) t : 0;
    const QxDisplayCurves::Axis axis { sampleRate, lowest, highest, n };
    // The key filter is three equal sections in cascade.
    for (int s = 0; s < 3; ++s)
        c->getScEqCurve (type, request, axis, points, out);
}

void makeLogFrequencyAxis (QxProcessor& p, float* points, float lowest, float highest, int n)
{
    if (KvQxdC* c = p.getContainer())
        c->makeLogFrequencyAxis (points, lowest, highest, n);
    else
        QxDisplayCurves::makeLogFrequencyAxis (48000.0f, points, lowest, highest, n);
}

float kneeRadiusDb (float kneeChoice)
{
    const int k = std::isfinite (kneeChoice) ? juce::jlimit (0, qxdKneeTypeCount - 1, (int) kneeChoice) : 0;
    return qxdKneeTypes[k].radiusDb;
}

void bandResponseDb (QxProcessor& p, const float* points, float* outDb, const float* bandGainsDb, int n)
{
    if (KvQxdC* c = p.getContainer())
        c->getBandResponseDb (points, outDb, bandGainsDb, n);
    else
        for (int i = 0; i < n; ++i)
            outDb[i] = -144.0f;
}
} // namespace QxEngineAccess
