#include "TpfxC.h"

#include "KvLog.h"
#include "TpFx.h"

const char* const TpfxC::modeNames[4] = { "Stereo", "Swap", "Left", "Right" };
const char* const TpfxC::lookAheadNames[4] = { "0", "64", "256", "1024" };

int TpfxC::getLatency()
{
    const int index = (int) params[lookAheadIndex].getValue();
    return TpFx::lookAheadSamples[index < 0 ? 0 : (index > 3 ? 3 : index)];
}

bool TpfxC::isContextSupported (const KvfxContext* ctx)
{
    return KvfxC::isContextSupported (ctx) && ctx->numIn >= 1 && ctx->numSc <= 2;
}

bool TpfxC::createEffect (KvfxContext* ctx)
{
    if (logGetLevel() > 2)
        logInfo ("TpfxC", "createEffect");
    if (! isContextSupported (ctx))
        return false;
    context = ctx;
    effect = new TpFx (ctx->sampleRate, ctx->numIn, ctx->numOut, "KvTest");
    effect->setNumSideChain (ctx->numSc);
    params[bypassIndex].init ("Bypass", &onOffDisplay, FxUIParam::integerSteps, effect->findParam ("bypass"));
    params[outGainIndex].init ("Output Gain", &dbDisplay, 0, effect->findParam ("outGain"));
    params[toneFreqIndex].init ("Tone", &hzDisplay, FxUIParam::logarithmic, effect->findParam ("toneFreq"));
    params[modeIndex].init ("Mode", &modeDisplay, FxUIParam::integerSteps, effect->findParam ("mode"));
    params[keyMixIndex].init ("Key Mix", &mixDisplay, 0, effect->findParam ("keyMix"));
    params[lookAheadIndex].initWithCallback ("Look-ahead", &lookAheadDisplay,
                                             FxUIParam::integerSteps | FxUIParam::affectsLatencyFlag,
                                             effect->findParam ("lookAhead"), this, &KvfxC::bypassLatencyCallback);
    return true;
}
