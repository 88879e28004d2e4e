/*
 * Runs a linked filter pair between an encoder and a decoder matrix, so that its two filters can
 * work either on the channels themselves or on the encoded signals. One mode value sets the matrix
 * bypass and the filter link together; process then chains the three stages, and isEnabled keeps
 * the effect running until their transitions are over.
 */
#include "ShufflerBwFx.h"

#include "BwBiquadFx.h"
#include "KvAlloc.h"
#include "LinkedBwFx.h"
#include "ShufflerFx.h"
#include "VectorOps.h"

#include <cmath>
#include <initializer_list>
#include <new>

ShufflerBwFx::ShufflerBwFx (float rate, int channels, const char* n) : Fx (rate, channels, channels, n)
{
    // The matrices exist for stereo only. With other channel counts mode changes have no effect
    // and the input goes straight to the filters.
    if (numIn == 2)
    {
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
    if (self->encoder == nullptr || self->decoder == nullptr || self->linked == nullptr)
        return;

    const float v = self->mode.getValue();
    const int m = std::isnan (v) ? 0 : (int) v;
    // Modes 1 and 2 use the matrices, the rest bypass them; 1 and 3 then run the first filter, 2
    // and 4 the second, 0 both.
    const float through = (m == 1 || m == 2) ? 0.0f : 1.0f;
    self->encoder->bypass.setPending (through);
    self->decoder->bypass.setPending (through);
    self->linked->link.setPending ((m == 1 || m == 3) ? 1.0f : ((m == 2 || m == 4) ? 2.0f : 0.0f));
}

bool ShufflerBwFx::isEnabled()
{
    if (linked == nullptr)
        return false;

    // A matrix switch cut off half way would leave encoder and decoder out of step, and the
    // pair would no longer cancel when the effect next runs.
    for (ShufflerFx* s : { encoder, decoder })
        if (s != nullptr && ! s->isIdle())
            return true;

    BwBiquadFx* c1 = linked->getChild (0);
    BwBiquadFx* c2 = linked->getChild (1);
    // A filter not yet bypassed, or an enable change still pending, needs further blocks, so the
    // parameter alone is not enough.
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

    if (encoder != nullptr)
        encoder->processBlock (in, out, n);
    else
        copyChannels (out, in, numIn, n);
    linked->processBlock (out, out, n);
    if (decoder != nullptr)
        decoder->processBlock (out, out, n);
}

void ShufflerBwFx::afterReset()
{
    for (Fx* fx : { (Fx*) encoder, (Fx*) decoder, (Fx*) linked })
        if (fx != nullptr)
            fx->reset();
}
