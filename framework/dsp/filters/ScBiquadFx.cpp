#include "ScBiquadFx.h"

ScBiquadFx::ScBiquadFx (float rate, int channels, const char* n) : BwBiquadFx (rate, channels, n)
{
    FxParam::init (&enable, this, "enable", 0.0f, 2.0f, 2.0f, &ScBiquadFx::onEnableChanged, true);
    FxParam::init (&mode, this, "mode", 0.0f, 4.0f, 0.0f, nullptr, false);
    FxParam::init (&height, this, "height", -24.0f, 24.0f, 0.0f, nullptr, false);
}

void ScBiquadFx::onEnableChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<ScBiquadFx*> (owner);
    const float through = self->enable.getValue() == 2.0f ? 0.0f : 1.0f;

    // "bypass" comes before "enable" in the table, so a pending value would wait a block.
    // Before the first block that would filter a switched-off side chain for a moment and
    // then fade out; set it at once instead, which installs the right filter immediately.
    if (self->isRunning())
        self->bypass.setPending (through);
    else
        self->bypass.setValue (through);
}
