/*
 * Drives one Eq2Fx per channel from a single set of band controls. The menu value in type is
 * translated to a design type before it reaches the children, freq, width and height are forwarded
 * unchanged, and link and enable are evaluated together. In stereo, process first offers the pair
 * to the steady path, through the chain if one is set, and falls back to filtering channel by
 * channel.
 */
#include "LinkedEq2Fx.h"

#include "BiquadDesign.h"
#include "Eq2Fx.h"
#include "KvAlloc.h"
#include "LinkedFxCommon.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

namespace
{
// Indexed by the menu value, as is kindNames below; both tables must keep the same order.
constexpr int32_t kindDesignTypes[LinkedEq2Fx::bandKindCount] = {
    EqParametric, EqLowShelf2R, EqHighShelf2R, EqLowShelf2A, EqHighShelf2A, EqNotch, EqBandPass
};

const char* const kindNames[LinkedEq2Fx::bandKindCount] = {
    "Parametric", "Low Shelf", "High Shelf", "Vint LS", "Vint HS", "Notch", "Bandpass"
};
} // namespace

LinkedEq2Fx::LinkedEq2Fx (float rate, int channels) : Fx (rate, channels, channels, "LinkedEq2Fx")
{
    child1 = kvNew<Eq2Fx> (rate);
    if (numIn == 2)
        child2 = kvNew<Eq2Fx> (rate);

    FxParam::init (&type, this, "type", 0.0f, 6.0f, 0.0f, &LinkedEq2Fx::onTypeChanged, false);
    FxParam::init (&link, this, "link", 0.0f, 2.0f, 0.0f, &LinkedEq2Fx::onLinkChanged, false);
    FxParam::init (&freq, this, "freq", 20.0f, 20000.0f, 1000.0f, &LinkedEq2Fx::onForwardChanged, false);
    FxParam::init (&width, this, "width", 0.01f, 5.0f, 1.0f, &LinkedEq2Fx::onForwardChanged, false);
    FxParam::init (&height, this, "height", -24.0f, 24.0f, 0.0f, &LinkedEq2Fx::onForwardChanged, false);
    FxParam::init (&enable, this, "enable", 0.0f, 2.0f, 0.0f, &LinkedEq2Fx::onLinkChanged, true);
}

LinkedEq2Fx::~LinkedEq2Fx()
{
    kvDelete (child1);
    kvDelete (child2);
}

int32_t LinkedEq2Fx::designTypeOfKind (float menuIndex)
{
    // NaN would pass through the clamp below, and lround has no defined result for it.
    if (std::isnan (menuIndex))
        return kindDesignTypes[0];
    // Clamping before rounding keeps huge values within the range of long; the second clamp then
    // limits the index. 2.5 rounds to 3 and gives EqLowShelf2A, while 50 becomes 7, then 6, and
    // gives EqBandPass.
    const long i = std::lround (std::clamp (menuIndex, -1.0f, (float) bandKindCount));
    return kindDesignTypes[std::clamp (i, 0L, (long) bandKindCount - 1)];
}

const char* LinkedEq2Fx::bandKindName (int index)
{
    return index >= 0 && index < bandKindCount ? kindNames[index] : "";
}

void LinkedEq2Fx::onTypeChanged (Fx* owner, FxParam* record)
{
    auto* self = static_cast<LinkedEq2Fx*> (owner);
    // The children expect a design type, not a menu index, so this record cannot go through
    // forwardToChildren like the others.
    const float designType = (float) designTypeOfKind (record->getValue());
    for (Eq2Fx* child : { self->child1, self->child2 })
        if (child != nullptr)
            child->type.setPending (designType);
}

void LinkedEq2Fx::onForwardChanged (Fx* owner, FxParam* record)
{
    auto* self = static_cast<LinkedEq2Fx*> (owner);
    LinkedFxCommon::forwardToChildren (self->child1, self->child2, record);
}

void LinkedEq2Fx::onLinkChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<LinkedEq2Fx*> (owner);
    LinkedFxCommon::applyLink (self->child1, self->child2, self->numIn, self->enable.getValue(), self->link.getValue());
}

bool LinkedEq2Fx::isEnabled()
{
    // A change of enable that is still pending counts as enabled, even while both children are
    // idle. isBypassed looks at the children only, so the two can both be true at that moment.
    if (enable.isPending())
        return true;
    for (Eq2Fx* child : { child1, child2 })
        if (child != nullptr && child->isEnabled())
            return true;
    return false;
}

bool LinkedEq2Fx::isBypassed()
{
    for (Eq2Fx* child : { child1, child2 })
        if (child != nullptr && child->isEnabled())
            return false;
    return true;
}

void LinkedEq2Fx::process (float** in, float** out, uint64_t n)
{
    // Linked stereo in its steady state: both recursions in one loop cost little more than one,
    // and with a chain, in one loop with the neighbouring bands' as well.
    if (numIn == 2 && child2 != nullptr)
    {
        if (stereoChain != nullptr)
        {
            if (Eq2Fx::processSteadyPair (*child1, *child2, in, out, n, *stereoChain))
                return;
            // The chain may still hold sections handed over by earlier bands. They must run before
            // this pair is processed, or the bands would be applied out of order.
            stereoChain->flush();
        }
        else if (Eq2Fx::processSteadyPair (*child1, *child2, in, out, n))
        {
            return;
        }
    }
    // Reached for channel counts other than 2, and for a pair that the steady path has declined.
    LinkedFxCommon::processPerChannel (child1, child2, in, out, numIn, n);
}

void LinkedEq2Fx::afterReset()
{
    LinkedFxCommon::resetAll ({ child1, child2 });
}
