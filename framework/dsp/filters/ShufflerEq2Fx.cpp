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
        if (offerToChain (in, out, n))
            return;

        // Otherwise sections may wait in the chain only while nothing else here touches the
        // signal: an encoder and decoder that pass it through unchanged, with no switch on its way.
        const bool passes = LinkedFxCommon::passesThrough (encoder) && LinkedFxCommon::passesThrough (decoder);
        if (! passes)
            stereoChain->flush();
        linked->setStereoChain (passes ? stereoChain : nullptr);
    }
    LinkedFxCommon::processShuffled (encoder, linked, decoder, in, out, numIn, n);
}

bool ShufflerEq2Fx::offerToChain (float** in, float** out, uint64_t n)
{
    // A steady band in place hands its section to the chain and leaves out the matrix stages,
    // whose blocks would pass the signal through, or apply the steady matrix that the chain
    // then applies around the mid/side sections it holds.
    const bool inPlace = numIn == 2 && in[0] == out[0] && in[1] == out[1];
    const bool through = LinkedFxCommon::skipsAsIs (encoder, decoder);
    const bool matrix = ! through && LinkedFxCommon::appliesSteadyMatrix (encoder, decoder);
    return inPlace && (through || matrix) && linked->offerSteady (out, n, *stereoChain, matrix);
}

bool ShufflerEq2Fx::offerSteady (float** io, uint64_t n)
{
    // processBlock would find the band enabled (a steady child is), apply nothing, update
    // nothing (no update of its own) and start nothing, so process is all it would do.
    if (linked == nullptr || stereoChain == nullptr || ! running || useControlBlocks || hasPostProcess
        || hasPendingParams())
        return false;
    return offerToChain (io, io, n);
}

void ShufflerEq2Fx::afterReset()
{
    LinkedFxCommon::resetAll ({ encoder, decoder, linked });
}
