#pragma once
// A named recursive critical section that measures how long its callers wait, and its
// scoped guard. The wait statistics are reported to the log when it is destroyed.

#include "KvHighResTimer.h"
#include "KvPlatform.h"

class KvTimedCritSec
{
public:
    explicit KvTimedCritSec (const char* name);
    ~KvTimedCritSec();

    void enter();
    void exit();

    const char* getName() const { return name; }
    const KvStats& getWaitStats() const { return waitTimer.stats; }

    KvTimedCritSec (const KvTimedCritSec&) = delete;
    KvTimedCritSec& operator= (const KvTimedCritSec&) = delete;

private:
    const char* name;
    kv::CritSec section;
    KvHighResTimer waitTimer;
};

class KvTimedLock
{
public:
    explicit KvTimedLock (KvTimedCritSec& cs) : section (cs) { section.enter(); }
    ~KvTimedLock() { section.exit(); }
    KvTimedLock (const KvTimedLock&) = delete;
    KvTimedLock& operator= (const KvTimedLock&) = delete;

private:
    KvTimedCritSec& section;
};
