#include "TpfxC.h"

#include "KvLog.h"
#include "TpFx.h"

bool TpfxC::createEffect (KvfxContext* ctx)
{
    if (logGetLevel() > 2)
        logInfo ("TpfxC", "createEffect");
    if (! isContextSupported (ctx))
        return false;
    context = ctx;
    auto* fx = new TpFx (ctx->sampleRate, ctx->numIn, ctx->numOut, "KvTest");
    effect = fx;
    effect->setNumSideChain (ctx->numSc);
    params[0].init ("Bypass", &onOffDisplay, FxUIParam::integerSteps, effect->findParam ("bypass"));
    params[1].init ("Output Gain", &dbDisplay, 0, effect->findParam ("outGain"));
    return true;
}
