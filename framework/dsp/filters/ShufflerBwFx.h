#pragma once
// A LinkedBwFx that can act on the sum (mid) or difference (side) of a stereo pair: for two
// channels it sits between an encoding and a decoding ShufflerFx, switched by "mode"
// (0 Linked, 1 Mid, 2 Side, 3 Left, 4 Right). While no filter runs and "enable" is not 2 the
// whole effect is disabled and copies its input.

#include "Fx.h"
#include "FxParam.h"

#include <cstdint>

class LinkedBwFx;
class ShufflerFx;

class ShufflerBwFx : public Fx
{
public:
    ShufflerBwFx (float sampleRate, int channels, const char* name);
    ~ShufflerBwFx() override;

    /** Its own parameters first, then those of its LinkedBwFx. */
    FxParam* findParam (const char* paramName) override;
    bool isEnabled() override;
    void process (float** in, float** out, uint64_t n) override;
    void afterReset() override;

    LinkedBwFx* getLinked() const { return linked; }
    ShufflerFx* getEncoder() const { return encoder; }
    ShufflerFx* getDecoder() const { return decoder; }

    FxParam mode;   // 0..4, stereo only
    FxParam height; // stored only, dB

    static void onModeChanged (Fx* owner, FxParam* record);

private:
    ShufflerFx* encoder = nullptr;
    ShufflerFx* decoder = nullptr;
    LinkedBwFx* linked = nullptr;
};
