/*
 * Wraps a linked effect in an encoder and a decoder matrix. The first stage reads the input and
 * writes the output buffer, and the others work there in place. A mode change sets both matrix
 * bypasses and the link as pending values in one go, since the three stages have to agree.
 */
#include "ShufflerEq2Fx.h"

#include "KvAlloc.h"
#include "LinkedEq2Fx.h"
#include "ShufflerFx.h"
#include "VectorOps.h"

#include <cmath>
#include <initializer_list>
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
    // Own parameters come first, so mode is answered here; other names go to the linked effect,
    // and the result is null if that is missing.
    if (FxParam* own = Fx::findParam (paramName))
        return own;
    return linked != nullptr ? linked->findParam (paramName) : nullptr;
}

void ShufflerEq2Fx::onModeChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<ShufflerEq2Fx*> (owner);
    if (self->encoder == nullptr || self->decoder == nullptr || self->linked == nullptr)
        return;

    const float v = self->mode.getValue();
    // The fraction is dropped and NaN counts as 0. Mode 2 gives bypass 0 and link 2, mode 4 bypass
    // 1 and link 2, mode 0 bypass 1 and link 0.
    const int m = std::isnan (v) ? 0 : (int) v;
    const float through = (m == 1 || m == 2) ? 0.0f : 1.0f;
    self->encoder->bypass.setPending (through);
    self->decoder->bypass.setPending (through);
    self->linked->link.setPending ((m == 1 || m == 3) ? 1.0f : ((m == 2 || m == 4) ? 2.0f : 0.0f));
}

bool ShufflerEq2Fx::isEnabled()
{
    if (linked == nullptr)
        return false;

    // A matrix switch cut off half way would leave encoder and decoder out of step, and the
    // pair would no longer cancel when the effect next runs.
    for (ShufflerFx* s : { encoder, decoder })
        if (s != nullptr && ! s->isIdle())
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

    if (encoder != nullptr)
        encoder->processBlock (in, out, n);
    else
        copyChannels (out, in, numIn, n);
    linked->processBlock (out, out, n);
    if (decoder != nullptr)
        decoder->processBlock (out, out, n);
}

void ShufflerEq2Fx::afterReset()
{
    for (Fx* fx : { (Fx*) encoder, (Fx*) decoder, (Fx*) linked })
        if (fx != nullptr)
            fx->reset();
}
