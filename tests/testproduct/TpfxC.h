#pragma once
// The test product's effect container: two descriptors over a TpFx graph.

#include "KvfxC.h"
#include "ParamDisp.h"

class TpfxC : public KvfxC
{
public:
    static constexpr int numParams = 2;

    TpfxC() : KvfxC (numParams) {}
    bool createEffect (KvfxContext* ctx) override;

private:
    PD_onOff onOffDisplay;
    PD_dB dbDisplay;
};
