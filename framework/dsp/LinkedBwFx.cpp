/*
 * Filters a mono or stereo signal with one single-channel filter per channel, run side by side.
 * Parameter changes are not applied here but passed on to the filters as pending values: the shape
 * settings by name, while enable and link are turned into the two bypass switches.
 */
#include "LinkedBwFx.h"

#include "BwBiquadFx.h"
#include "KvAlloc.h"
#include "VectorOps.h"

#include <cmath>
#include <initializer_list>
#include <new>

namespace
{
/** The integer part of a setting; NaN counts as 0. */
int truncated (float v)
{
    return std::isnan (v) ? 0 : (int) v;
}
} // namespace

LinkedBwFx::LinkedBwFx (float rate, int channels, const char* n) : Fx (rate, channels, channels, n)
{
    child1 = kvNew<BwBiquadFx> (rate, 1, n);
    if (numIn == 2)
        child2 = kvNew<BwBiquadFx> (rate, 1, n);

    FxParam::init (&type, this, "type", 0.0f, 3.0f, 0.0f, &LinkedBwFx::onForwardChanged, false);
    FxParam::init (&link, this, "link", 0.0f, 2.0f, 0.0f, &LinkedBwFx::onLinkChanged, false);
    FxParam::init (&freq, this, "freq", 20.0f, 20000.0f, 1000.0f, &LinkedBwFx::onForwardChanged, false);
    FxParam::init (&width, this, "width", 0.01f, 5.0f, 1.0f, &LinkedBwFx::onForwardChanged, false);
    FxParam::init (&slope, this, "slope", 0.0f, 8.0f, 4.0f, &LinkedBwFx::onForwardChanged, false);
    FxParam::init (&enable, this, "enable", 0.0f, 2.0f, 0.0f, &LinkedBwFx::onLinkChanged, true);
}

LinkedBwFx::~LinkedBwFx()
{
    kvDelete (child1);
    kvDelete (child2);
}

// Matches by name, so a setting reaches a filter only if both use the same name; an unknown name
// is skipped silently.
void LinkedBwFx::onForwardChanged (Fx* owner, FxParam* record)
{
    auto* self = static_cast<LinkedBwFx*> (owner);
    for (BwBiquadFx* child : { self->child1, self->child2 })
        if (child != nullptr)
            if (FxParam* target = child->findParam (record->name))
                target->setPending (record->getValue());
}

void LinkedBwFx::onLinkChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<LinkedBwFx*> (owner);
    // Only exactly 2 switches the filters on. With link at 1 just the first filter runs, at 2 just
    // the second, otherwise both; 1.7 counts as 1. A mono effect ignores link.
    const bool off = self->enable.getValue() != 2.0f;
    const int mode = self->numIn == 1 ? 0 : truncated (self->link.getValue());
    if (self->child1 != nullptr)
        self->child1->bypass.setPending (off || mode == 2 ? 1.0f : 0.0f);
    if (self->child2 != nullptr)
        self->child2->bypass.setPending (off || mode == 1 ? 1.0f : 0.0f);
}

// A missing filter counts as bypassed.
bool LinkedBwFx::isBypassed() const
{
    return (child1 == nullptr || child1->isBypassed()) && (child2 == nullptr || child2->isBypassed());
}

void LinkedBwFx::process (float** in, float** out, uint64_t n)
{
    BwBiquadFx* children[2] = { child1, child2 };
    for (int ch = 0; ch < numIn; ++ch)
    {
        float* x[] = { in[ch] };
        float* y[] = { out[ch] };
        // Channels beyond the second, or without a filter, pass through.
        if (ch < 2 && children[ch] != nullptr)
            children[ch]->processBlock (x, y, n);
        else
            copyChannels (y, x, 1, n);
    }
}

void LinkedBwFx::afterReset()
{
    for (BwBiquadFx* child : { child1, child2 })
        if (child != nullptr)
            child->reset();
}
