#pragma once
// Per-product factory object without data: creates the product's effect container and hands
// out the product's two process-wide shared objects, the logger and the preset-change manager.
// Both are reference counted under a critical section of their own: the first acquisition
// creates, the last release destroys.

#include "KvPlatform.h"

#include <juce_core/juce_core.h>

namespace juce { class PropertiesFile; }
class KvfxC;
class KvPresetChangeMgr;

/** The logger handle: creating it starts the logger from the preferences, destroying it
    closes the log file. */
class KvLogHandle
{
public:
    explicit KvLogHandle (juce::PropertiesFile* prefs);
    ~KvLogHandle();
};

class KvProcessorConfig
{
public:
    virtual ~KvProcessorConfig() = default;
    virtual KvfxC* createEffect() = 0;
    virtual KvLogHandle* acquireLogger (juce::PropertiesFile* prefs);
    virtual void releaseLogger();
    virtual KvPresetChangeMgr* acquirePresetChangeMgr() = 0;
    virtual void releasePresetChangeMgr() = 0;
    virtual juce::File getManualFile() = 0;

    /** Number of live logger handles in this module (for tests and diagnostics). */
    static int getLoggerRefCount();
};

/** A module-wide object of type T shared through acquire/release with a reference count. */
template <typename T>
class KvSharedObject
{
public:
    static T* acquire()
    {
        kv::ScopedCritSec guard (section());
        if (object() == nullptr)
            object() = new T();
        ++count();
        return object();
    }

    static void release()
    {
        kv::ScopedCritSec guard (section());
        if (count() > 0 && --count() == 0)
        {
            delete object();
            object() = nullptr;
        }
    }

    static int getRefCount()
    {
        kv::ScopedCritSec guard (section());
        return count();
    }

private:
    static kv::CritSec& section() { static kv::CritSec cs; return cs; }
    static T*& object() { static T* p = nullptr; return p; }
    static int& count() { static int n = 0; return n; }
};

/** The configuration pattern every product follows: its own KvPresetChangeMgr subclass shared
    through KvSharedObject, and the manual file named after the product. */
template <typename PresetChangeMgrType>
class KvProcessorConfigT : public KvProcessorConfig
{
public:
    explicit KvProcessorConfigT (const char* productName) : productName (productName) {}

    KvPresetChangeMgr* acquirePresetChangeMgr() override { return KvSharedObject<PresetChangeMgrType>::acquire(); }
    void releasePresetChangeMgr() override { KvSharedObject<PresetChangeMgrType>::release(); }
    juce::File getManualFile() override;

private:
    const char* productName;
};

juce::File kvGetManualFile (const char* productName);

template <typename PresetChangeMgrType>
juce::File KvProcessorConfigT<PresetChangeMgrType>::getManualFile()
{
    return kvGetManualFile (productName);
}
