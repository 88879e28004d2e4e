/*
 * Builds the TpFx graph for a context and binds each user-facing parameter to a record inside it.
 * Records are found by name, so the strings here must match those the graph's stages register.
 */
#include "TpfxC.h"

#include "KvLog.h"
#include "TpFx.h"

// The order follows the tests in TpGainFx::process: 1 swaps, 2 copies left, 3 copies right.
const char* const TpfxC::modeNames[4] = { "Stereo", "Swap", "Left", "Right" };
// These must list the same values, in the same order, as TpFx::lookAheadSamples.
const char* const TpfxC::lookAheadNames[4] = { "0", "64", "256", "1024" };
const char* const TpfxC::eqEnableNames[3] = { "Free", "Off", "On" };
const char* const TpfxC::eqTypeNames[7] = { "Parametric", "Low Shelf", "High Shelf", "Vint LS", "Vint HS", "Notch", "Bandpass" };

TpFx* TpfxC::getGraph() const
{
    return static_cast<TpFx*> (effect);
}

int TpfxC::getLatency()
{
    const int index = (int) params[lookAheadIndex].getValue();
    // The index is clamped to the table, so choice 2 reports 256 samples and anything above 3
    // reports 1024.
    return TpFx::lookAheadSamples[index < 0 ? 0 : (index > 3 ? 3 : index)];
}

bool TpfxC::isContextSupported (const KvfxContext* ctx)
{
    // TpFx::process falls back to input numIn - 1, so at least one input is required.
    return KvfxC::isContextSupported (ctx) && ctx->numIn >= 1 && ctx->numSc <= 2;
}

bool TpfxC::createEffect (KvfxContext* ctx)
{
    if (logGetLevel() > 2)
        logInfo ("TpfxC", "createEffect");
    // An unsupported context is turned down before the context or the graph is assigned.
    if (! isContextSupported (ctx))
        return false;
    context = ctx;
    // The graph must exist before the descriptors are set up, since each one looks up its record
    // in it.
    effect = new TpFx (ctx->sampleRate, ctx->numIn, ctx->numOut, "KvTest");
    effect->setNumSideChain (ctx->numSc);
    params[bypassIndex].init ("Bypass", &onOffDisplay, FxUIParam::integerSteps, effect->findParam ("bypass"));
    params[outGainIndex].init ("Output Gain", &dbDisplay, 0, effect->findParam ("outGain"));
    params[toneFreqIndex].init ("Tone", &hzDisplay, FxUIParam::logarithmic, effect->findParam ("toneFreq"));
    params[modeIndex].init ("Mode", &modeDisplay, FxUIParam::integerSteps, effect->findParam ("mode"));
    params[keyMixIndex].init ("Key Mix", &mixDisplay, 0, effect->findParam ("keyMix"));
    // Look-ahead alone carries the latency flag and a callback, because its value decides what
    // getLatency returns.
    params[lookAheadIndex].initWithCallback ("Look-ahead", &lookAheadDisplay,
                                             FxUIParam::integerSteps | FxUIParam::affectsLatencyFlag,
                                             effect->findParam ("lookAhead"), this, &KvfxC::bypassLatencyCallback);
    params[eqEnableIndex].init ("EQ Enable", &eqEnableDisplay, FxUIParam::integerSteps, effect->findParam ("eq.enable"));
    params[eqTypeIndex].init ("EQ Type", &eqTypeDisplay, FxUIParam::integerSteps, effect->findParam ("eq.type"));
    params[eqFreqIndex].init ("EQ Freq", &eqFreqDisplay, FxUIParam::logarithmic, effect->findParam ("eq.freq"));
    params[eqWidthIndex].init ("EQ Width", &eqWidthDisplay, 0, effect->findParam ("eq.width"));
    params[eqGainIndex].init ("EQ Gain", &dbDisplay, 0, effect->findParam ("eq.height"));
    return true;
}
