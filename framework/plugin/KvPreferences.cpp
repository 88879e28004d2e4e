// The processor's typed preference getters and setters, the spectrum settings derived from
// them and the framework's choice lists. Getters apply each key's default and limits on
// read; setters store their argument as given.

#include "KvProcessor.h"

#include "SpectParams.h"

namespace
{
// The bounds apply on read, so a stored 5 comes back as 20 and a stored 2000 as 500.
constexpr int meterUpdateMin = 20;
constexpr int meterUpdateMax = 500;
} // namespace

// Until init() has created prefs, this returns the caller's default, so the getters built on it
// work at any time.
int KvProcessor::getIntPref (const juce::String& key, int defaultValue)
{
    return prefs != nullptr ? prefs->getIntValue (key, defaultValue) : defaultValue;
}

bool KvProcessor::getBoolPref (const juce::String& key, bool defaultValue)
{
    return prefs != nullptr ? prefs->getBoolValue (key, defaultValue) : defaultValue;
}

// Without prefs the value is dropped. Otherwise it changes in memory, and the file follows after
// the delay set in init() or when the destructor deletes prefs.
void KvProcessor::setIntPref (const juce::String& key, int value)
{
    if (prefs != nullptr)
        prefs->setValue (key, value);
}

void KvProcessor::setBoolPref (const juce::String& key, bool value)
{
    if (prefs != nullptr)
        prefs->setValue (key, value);
}

int KvProcessor::getLogLevelPref()
{
    return juce::jlimit (0, 5, getIntPref ("LogLevel", 0));
}

void KvProcessor::setLogLevelPref (int value)
{
    setIntPref ("LogLevel", value);
}

int KvProcessor::getMeterUpdateMsec()
{
    return juce::jlimit (meterUpdateMin, meterUpdateMax, getIntPref ("MeterUpdateMsec", 50));
}

void KvProcessor::setMeterUpdateMsec (int value)
{
    setIntPref ("MeterUpdateMsec", value);
}

bool KvProcessor::getDynamicLatencyUpdate()
{
    // updateLatency() asks this while streaming: false keeps a changed latency from the host until
    // an update runs with streaming stopped.
    return getBoolPref ("DynamicLatencyUpdate", true);
}

void KvProcessor::setDynamicLatencyUpdate (bool value)
{
    setBoolPref ("DynamicLatencyUpdate", value);
}

int KvProcessor::getKnobDragMode()
{
    return juce::jlimit (0, 3, getIntPref ("KnobDragMode", 2));
}

void KvProcessor::setKnobDragMode (int value)
{
    setIntPref ("KnobDragMode", value);
}

int KvProcessor::getInterfaceScale()
{
    const int scale = getIntPref ("InterfaceScale", 100);
    // Zero and negative values fall back to 100 instead of being raised to 1; there is no upper
    // limit, so 300 passes through.
    return scale < 1 ? 100 : scale;
}

void KvProcessor::setInterfaceScale (int value)
{
    setIntPref ("InterfaceScale", value);
}

bool KvProcessor::getOverwritePresets()
{
    return getBoolPref ("OverwritePresets", false);
}

void KvProcessor::setOverwritePresets (bool value)
{
    setBoolPref ("OverwritePresets", value);
}

// Fills the caller's object and returns the same reference. Only the length and step divisor come
// from preferences, and neither is limited here.
SpectParams& KvProcessor::getSpectParams (SpectParams& out)
{
    const int stepDiv = getIntPref ("FFTStepDiv", 2);
    out.setLength (getIntPref ("FFTLen", 8192), stepDiv);
    out.winType = 2;
    out.holdMax = false;
    out.sumToMono = true;
    out.divideByWinLen = false;
    return out;
}

juce::Array<int> KvProcessor::getInterfaceScaleChoices()
{
    return { 50, 67, 75, 80, 90, 100, 110, 125, 150, 200 };
}

// Pairs by position with makeMeterUpdateMsecNames(), so change both together. Values must stay
// within meterUpdateMin and meterUpdateMax, or the getter returns a different number from the one
// chosen.
juce::Array<juce::var> makeMeterUpdateMsecValues()
{
    return { 25, 50, 100, 250, 500 };
}

juce::StringArray makeMeterUpdateMsecNames()
{
    return { "25 msec", "50 msec", "100 msec", "250 msec", "500 msec" };
}

juce::Array<juce::var> makeLogLevelValues()
{
    return { 0, 1, 2, 3, 4, 5 };
}

juce::StringArray makeLogLevelNames()
{
    return { "None", "Critical", "Error", "Info", "Debug", "Detailed" };
}

// Must match the 0 to 3 limit in getKnobDragMode(), whose default 2 is "Vertical" in the names
// below.
juce::Array<juce::var> makeKnobDragModeValues()
{
    return { 0, 1, 2, 3 };
}

juce::StringArray makeKnobDragModeNames()
{
    return { "Circular", "Horizontal", "Vertical", "Horizontal & Vertical" };
}
