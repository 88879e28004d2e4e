/*
 * Wraps a linked filter pair so that it can work on the sum or difference of two channels. A new
 * mode becomes pending values on both matrix bypasses and on the pair's link. Processing then runs
 * encoder, pair and decoder in that order, the last two in place on the output.
 */
#include "ShufflerBwFx.h"

#include "BwBiquadFx.h"
#include "KvAlloc.h"
#include "LinkedBwFx.h"
#include "LinkedFxCommon.h"
#include "ShufflerFx.h"
#include "VectorOps.h"

#include <new>

ShufflerBwFx::ShufflerBwFx (float rate, int channels, const char* n) : Fx (rate, channels, channels, n)
{
    if (numIn == 2)
    {
        // Gain 1 here and 0.5 in the decoder cancel out: 1 and 0.5 encode to 1.5 and 0.5, which
        // decode to 0.5 * 2 = 1 and 0.5 * 1 = 0.5.
        encoder = kvNew<ShufflerFx> (rate, 1.0f);
        decoder = kvNew<ShufflerFx> (rate, 0.5f);
    }
    linked = kvNew<LinkedBwFx> (rate, channels, n);

    FxParam::init (&mode, this, "mode", 0.0f, 4.0f, 0.0f, &ShufflerBwFx::onModeChanged, false);
    FxParam::init (&height, this, "height", -24.0f, 24.0f, 0.0f, nullptr, false);
}

ShufflerBwFx::~ShufflerBwFx()
{
    kvDelete (encoder);
    kvDelete (decoder);
    kvDelete (linked);
}

FxParam* ShufflerBwFx::findParam (const char* paramName)
{
    if (FxParam* own = Fx::findParam (paramName))
        return own;
    return linked != nullptr ? linked->findParam (paramName) : nullptr;
}

void ShufflerBwFx::onModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<ShufflerBwFx*> (owner);
    // Without exactly two channels there are no matrix stages, so a new mode is stored but changes
    // nothing, not even the link.
    if (self->encoder == nullptr || self->decoder == nullptr || self->linked == nullptr)
        return;

    LinkedFxCommon::applyShufflerMode (self->mode.getValue(), self->encoder, self->decoder, self->linked->link);
}

bool ShufflerBwFx::isEnabled()
{
    if (linked == nullptr)
        return false;

    if (LinkedFxCommon::isMatrixSwitching (encoder, decoder))
        return true;

    BwBiquadFx* c1 = linked->getChild (0);
    BwBiquadFx* c2 = linked->getChild (1);
    // A pending "enable" counts as enabled whatever its value, since it takes a block to apply it.
    if ((c1 != nullptr && ! c1->isBypassed()) || (c2 != nullptr && ! c2->isBypassed()) || linked->enable.isPending())
        return true;
    return linked->enable.getValue() == 2.0f;
}

void ShufflerBwFx::process (float** in, float** out, uint64_t n)
{
    if (linked == nullptr)
    {
        copyChannels (out, in, numIn, n);
        return;
    }

    // Matrix stages that would pass the signal through in place are left out.
    if (numIn == 2 && in[0] == out[0] && in[1] == out[1] && LinkedFxCommon::skipsAsIs (encoder, decoder))
    {
        linked->processBlock (out, out, n);
        return;
    }
    LinkedFxCommon::processShuffled (encoder, linked, decoder, in, out, numIn, n);
}

void ShufflerBwFx::afterReset()
{
    LinkedFxCommon::resetAll ({ encoder, decoder, linked });
}
