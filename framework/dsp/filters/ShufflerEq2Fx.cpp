#include "ShufflerEq2Fx.h"

#include "BiquadKernels.h"
#include "KvAlloc.h"
#include "LinkedEq2Fx.h"
#include "LinkedFxCommon.h"
#include "ShufflerFx.h"
#include "VectorOps.h"

#include <new>

ShufflerEq2Fx::ShufflerEq2Fx (float rate, int channels) : Fx (rate, channels, channels, "ShufflerEq2Fx")
{
    if (numIn == 2)
    {
        encoder = kvNew<ShufflerFx> (rate, 1.0f);
        decoder = kvNew<ShufflerFx> (rate, 0.5f);
    }
    linked = kvNew<LinkedEq2Fx> (rate, channels);

    FxParam::init (&mode, this, "mode", 0.0f, 4.0f, 0.0f, &ShufflerEq2Fx::onModeChanged, false);
}

ShufflerEq2Fx::~ShufflerEq2Fx()
{
    kvDelete (encoder);
    kvDelete (decoder);
    kvDelete (linked);
}

FxParam* ShufflerEq2Fx::findParam (const char* paramName)
{
    if (FxParam* own = Fx::findParam (paramName))
        return own;
    return linked != nullptr ? linked->findParam (paramName) : nullptr;
}

void ShufflerEq2Fx::onModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<ShufflerEq2Fx*> (owner);
    if (self->encoder == nullptr || self->decoder == nullptr || self->linked == nullptr)
        return;

    LinkedFxCommon::applyShufflerMode (self->mode.getValue(), self->encoder, self->decoder, self->linked->link);
}

bool ShufflerEq2Fx::isEnabled()
{
    if (linked == nullptr)
        return false;

    if (LinkedFxCommon::isMatrixSwitching (encoder, decoder))
        return true;
    return linked->isEnabled();
}

void ShufflerEq2Fx::process (float** in, float** out, uint64_t n)
{
    if (linked == nullptr)
    {
        copyChannels (out, in, numIn, n);
        return;
    }

    if (stereoChain != nullptr)
    {
        // Sections may wait in the chain only while nothing else here touches the signal: an
        // encoder and decoder that pass it through unchanged, with no switch on its way.
        const bool through = LinkedFxCommon::passesThrough (encoder) && LinkedFxCommon::passesThrough (decoder);
        if (! through)
            stereoChain->flush();
        linked->setStereoChain (through ? stereoChain : nullptr);
    }
    LinkedFxCommon::processShuffled (encoder, linked, decoder, in, out, numIn, n);
}

void ShufflerEq2Fx::afterReset()
{
    LinkedFxCommon::resetAll ({ encoder, decoder, linked });
}
