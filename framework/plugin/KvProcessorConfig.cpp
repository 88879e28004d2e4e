/*
 * Shares one logger among its users by counting them, and places the manual in the product's
 * common folder.
 */
#include "KvProcessorConfig.h"

#include "KvLog.h"
#include "KvProductIdentity.h"

namespace
{
kv::CritSec loggerSection;
KvLogHandle* loggerHandle = nullptr;
int loggerCount = 0;
} // namespace

KvLogHandle::KvLogHandle (juce::PropertiesFile* prefs)
{
    logInitFromPrefs (prefs);
}

KvLogHandle::~KvLogHandle()
{
    logClose();
}

KvLogHandle* KvProcessorConfig::acquireLogger (juce::PropertiesFile* prefs)
{
    kv::ScopedCritSec guard (loggerSection);
    // The preferences count only when no handle exists; later callers get the running logger and
    // their argument is ignored.
    if (loggerHandle == nullptr)
        loggerHandle = new KvLogHandle (prefs);
    ++loggerCount;
    return loggerHandle;
}

void KvProcessorConfig::releaseLogger()
{
    kv::ScopedCritSec guard (loggerSection);
    // A release at count zero changes nothing, so the count cannot turn negative.
    if (loggerCount > 0 && --loggerCount == 0)
    {
        delete loggerHandle;
        loggerHandle = nullptr;
    }
}

int KvProcessorConfig::getLoggerRefCount()
{
    kv::ScopedCritSec guard (loggerSection);
    return loggerCount;
}

juce::File kvGetManualFile (const char* productName)
{
    return getCommonProductFolder (productName).getChildFile (juce::String (productName) + " Manual.pdf");
}
