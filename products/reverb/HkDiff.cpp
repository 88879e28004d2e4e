/*
 * Runs both channels' allpass chains in one circular buffer whose origin, index, steps down by one
 * per sample, so a stored value moves one position further from the origin each time. setDelays
 * fixes the positions from the sample rate, onDiffusionChanged sets coefficient targets, and run
 * does the audio for both the gliding and the steady case.
 */
#include "HkDiff.h"

#include "HkAllpass.h"
#include "KvAlloc.h"

#include <cstring>

namespace
{
constexpr uint32_t bufferMask = HkDiff::bufferSize - 1;
} // namespace

HkDiff::HkDiff (float rate) : InterpTabFx (rate, 2, 2, "HkDiff", 2), rateFactor (rate / 44100.0f)
{
    setDelays();
    buffer = kvAllocArray<float> (bufferSize);
    setInterpLength ((uint64_t) ((double) sampleRate * 0.03));
    FxParam::init (&diffusion, this, "Diffusion", 0.0f, 1.0f, 0.5f, &HkDiff::onDiffusionChanged, true);
    reset();
}

HkDiff::~HkDiff()
{
    kvFree (buffer);
}

// At 44100 Hz the right channel spans 0, 163, 759 and the left 760, 1046, 1519, so both are
// delayed by 759 samples. leftEnd must stay below bufferSize or positions would wrap onto each
// other; at 192 kHz it is 6609.
void HkDiff::setDelays()
{
    l = (int32_t) (759.0f * rateFactor);
    rightMid = (int32_t) (163.0f * rateFactor);
    leftStart = 1 + l;
    leftMid = 1 + l + (int32_t) (286.0f * rateFactor);
    leftEnd = 1 + 2 * l;
}

void HkDiff::resetState()
{
    if (buffer != nullptr)
        std::memset (buffer, 0, sizeof (float) * bufferSize);
}

void HkDiff::onDiffusionChanged (Fx* owner, FxParam* record)
{
    auto* self = static_cast<HkDiff*> (owner);
    // The default 0.5 gives 0.375 and 0.3125, and 1 gives 0.75 and 0.625; staying below 1 keeps
    // the feedback stable.
    const float v = 2.0f * record->value;
    self->setTarget (&self->g1, 0.375f * v);
    self->setTarget (&self->g2, 0.3125f * v);
    self->startInterp();
}

template <bool ramping>
void HkDiff::run (float** in, float** out, uint64_t n)
{
    float* const b = buffer;
    if (b == nullptr)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::memset (out[ch], 0, sizeof (float) * n);
        return;
    }
    auto pos = [this] (int32_t p) { return (uint32_t) (index + p) & bufferMask; };
    for (uint64_t j = 0; j < n; ++j)
    {
        if (ramping)
            advanceInterpVars();
        const float a = g1.current, c = g2.current;
        // Both inputs are read before either output is written, so in and out may be the same
        // buffers.
        b[pos (leftStart)] = in[0][j];
        b[pos (0)] = in[1][j];

        // Right: 0 -> 163a -> l. Left: 1 + l -> 1 + l + 286a -> 1 + 2l. The right output stored
        // at l reaches 1 + l a sample later, where the next left input overwrites it.
        hkAllpass (b, pos (0), pos (rightMid), a);
        hkAllpass (b, pos (rightMid), pos (l), c);
        out[1][j] = b[pos (l)];
        hkAllpass (b, pos (leftStart), pos (leftMid), a);
        hkAllpass (b, pos (leftMid), pos (leftEnd), c);
        out[0][j] = b[pos (leftEnd)];

        index = (index - 1) & (int32_t) bufferMask;
    }
}

void HkDiff::processInterp (float** in, float** out, uint64_t n)
{
    run<true> (in, out, n);
}

void HkDiff::processSteady (float** in, float** out, uint64_t n)
{
    run<false> (in, out, n);
}
