/*
 * Keeps the filters of a mono or stereo band on the same settings and runs them. Parameter
 * callbacks carry each change to the children: type, freq, width and slope are passed on as they
 * are, while link and enable share one callback because both decide which child filters. process
 * tries a joint stereo pass first and otherwise handles the channels one by one.
 */
#include "LinkedBwFx.h"

#include "BwBiquadFx.h"
#include "KvAlloc.h"
#include "LinkedFxCommon.h"

#include <new>

LinkedBwFx::LinkedBwFx (float rate, int channels, const char* n) : Fx (rate, channels, channels, n)
{
    child1 = kvNew<BwBiquadFx> (rate, 1, n);
    // For other channel counts child2 stays null, so code using it has to allow for that.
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

void LinkedBwFx::onForwardChanged (Fx* owner, FxParam* record)
{
    // The cast holds because the constructor registers each parameter with this object as its
    // owner.
    auto* self = static_cast<LinkedBwFx*> (owner);
    LinkedFxCommon::forwardToChildren (self->child1, self->child2, record);
}

void LinkedBwFx::onLinkChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<LinkedBwFx*> (owner);
    LinkedFxCommon::applyLink (self->child1, self->child2, self->numIn, self->enable.getValue(), self->link.getValue());
}

bool LinkedBwFx::isBypassed() const
{
    // A child that does not exist counts as bypassed, so a mono band is judged by child1 alone.
    return (child1 == nullptr || child1->isBypassed()) && (child2 == nullptr || child2->isBypassed());
}

void LinkedBwFx::process (float** in, float** out, uint64_t n)
{
    // Linked stereo in its steady state: both channels in one pass.
    if (numIn == 2 && child1 != nullptr && child2 != nullptr && BiquadFx::processSteadyPair (*child1, *child2, in, out, n))
        return;
    LinkedFxCommon::processPerChannel (child1, child2, in, out, numIn, n);
}

void LinkedBwFx::afterReset()
{
    LinkedFxCommon::resetAll ({ child1, child2 });
}
