#pragma once
// Event sources a container offers to the editor's history views. A source is a
// container-defined index (e.g. one per dynamics module); events come oldest first.
//
// Two reads: readEvents gives the two values of a dynamics event (DynEvent); readEventValues
// gives every value a source produces (up to KvfxEvent::maxValues), for sources whose events
// carry more than two (a transient shaper: level and three gains). A source is drained by
// one reader; both reads move events out of the same queue.

#include "DynEvents.h"

#include <cstdint>

/** One history event with all of its values. */
struct KvfxEvent
{
    static constexpr int maxValues = 8;

    int64_t sampleCount = 0; // producer's processed samples when made
    bool isReset = false;
    int32_t numValues = 0;
    float values[maxValues] = {};
};

class KvfxEventI
{
public:
    virtual ~KvfxEventI() = default;

    /** Moves up to maxCount of the source's pending events into buffer; returns how many
        were moved (0 for an unknown source). */
    virtual int readEvents (int source, DynEvent* buffer, int maxCount) = 0;

    /** Samples between a sample being processed and its event being emitted. */
    virtual int getEventDelay (int source) = 0;

    /** As readEvents, with every value of each event. The default widens the source's
        DynEvents (two values); a container whose source has more overrides it. */
    virtual int readEventValues (int source, KvfxEvent* buffer, int maxCount)
    {
        int moved = 0;
        DynEvent e {};
        while (buffer != nullptr && moved < maxCount && readEvents (source, &e, 1) == 1)
        {
            KvfxEvent& out = buffer[moved++];
            out = KvfxEvent {};
            out.sampleCount = e.sampleCount;
            out.isReset = e.isReset;
            out.numValues = DynEvent::numValues;
            for (int v = 0; v < DynEvent::numValues; ++v)
                out.values[v] = e.values[v];
        }
        return moved;
    }
};
