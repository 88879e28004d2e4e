#include "KvTimedCritSec.h"

KvTimedCritSec::KvTimedCritSec (const char* n) : name (n)
{
    waitTimer.clear();
}

KvTimedCritSec::~KvTimedCritSec()
{
    waitTimer.report (name);
}

void KvTimedCritSec::enter()
{
    // Each caller times its own wait (a shared start time would race between waiters);
    // the statistics are updated once the section is held, so they are written under it.
    const int64_t start = KvHighResTimer::getTicks();
    section.enter();
    waitTimer.stats.addSample (KvHighResTimer::ticksToSeconds (KvHighResTimer::getTicks() - start));
}

void KvTimedCritSec::exit()
{
    section.exit();
}
