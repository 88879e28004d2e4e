#pragma once
// Event sources a container offers to the editor's history views. A source is a
// container-defined index (e.g. one per dynamics module); events come oldest first.

#include "DynEvents.h"

class KvfxEventI
{
public:
    virtual ~KvfxEventI() = default;

    /** Moves up to maxCount of the source's pending events into buffer; returns how many
        were moved (0 for an unknown source). */
    virtual int readEvents (int source, DynEvent* buffer, int maxCount) = 0;

    /** Samples between a sample being processed and its event being emitted. */
    virtual int getEventDelay (int source) = 0;
};
