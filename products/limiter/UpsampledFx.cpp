#include "UpsampledFx.h"

#include "BlockLimiter.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "ResFast.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const resampleTag = "TruePeakLimiter";

ResFastTable* makeTable (int32_t num, int32_t den)
{
    ResFastSpec spec;
    spec.init (num, den);
    return spec.makeTable();
}

void copyBuffers (float* const* dst, const float* const* src, int channels, uint64_t n)
{
    for (int c = 0; c < channels; ++c)
        if (dst[c] != src[c])
            std::memcpy (dst[c], src[c], sizeof (float) * n);
}
} // namespace

UpsampledFx::UpsampledFx (float hostRate, int channels)
    : InterpFx (hostRate, channels, channels, ""), numChannels (std::clamp (channels, 1, Fx::maxChannels))
{
    bool ok = true;
    for (int j = 0; j < numFactors; ++j)
    {
        const int32_t ratio = 2 << j;
        upTables[j] = makeTable (ratio, 1);
        downTables[j] = makeTable (1, ratio);
        up[j] = ResFastMC::create (numChannels, upTables[j]);
        down[j] = ResFastMC::create (numChannels, downTables[j]);
        ok = ok && up[j] != nullptr && down[j] != nullptr;
    }
    for (int c = 0; c < numChannels; ++c)
    {
        upsampled[c] = kvAllocArray<float> (maxBlock * maxRatio);
        ok = ok && upsampled[c] != nullptr;
    }
    processed = GainRamp::create (numChannels);
    valid = ok && processed != nullptr;
    if (processed != nullptr)
        processed->setRampLength (0);
}

UpsampledFx::~UpsampledFx()
{
    for (int j = 0; j < numFactors; ++j)
    {
        ResFastMC::destroy (up[j]);
        ResFastMC::destroy (down[j]);
        freeResFastTable (upTables[j]);
        freeResFastTable (downTables[j]);
    }
    for (float*& b : upsampled)
    {
        kvFree (b);
        b = nullptr;
    }
    GainRamp::destroy (processed);
    if (inner != nullptr)
        kvDelete (inner);
    inner = nullptr;
}

void UpsampledFx::onFactorChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<UpsampledFx*> (owner);
    self->deferCallback (&UpsampledFx::beginFactorSwitch);
    self->deferCallback (&UpsampledFx::commitFactorSwitch);
}

void UpsampledFx::beginFactorSwitch (Fx* fx)
{
    auto* self = static_cast<UpsampledFx*> (fx);
    self->startInterp();
    self->switching = false;
    // The old chain fades out over the ramp (at once when not streaming).
    if (self->processed != nullptr)
        self->processed->setTarget (0.0f, self->shouldDeferCallbacks() && self->interpLength != 0);
}

void UpsampledFx::commitFactorSwitch (Fx* fx)
{
    auto* self = static_cast<UpsampledFx*> (fx);
    {
        KvTimedLock guard (self->lock);
        const int k = std::clamp ((int) self->factorParam.value, 0, numFactors);
        float saved[16] = {};
        const int count = std::min (self->getInnerParamCount(), 16);
        if (self->inner != nullptr)
        {
            self->readInnerParams (saved);
            kvDelete (self->inner);
            self->inner = nullptr;
        }
        self->factorIndex = k;
        self->inner = self->createInner (self->sampleRate * (float) (1 << k), self->numChannels);
        if (self->inner != nullptr && count > 0)
            self->writeInnerParams (saved);
        // The new chain starts from silence, not from whatever this factor last held.
        if (k > 0 && self->valid)
        {
            self->up[k - 1]->reset();
            self->down[k - 1]->reset();
        }
    }
    self->switching = true;
    if (self->processed == nullptr)
        return;
    if (self->shouldDeferCallbacks() && self->interpLength != 0)
    {
        // Silent until the new chain's first output arrives, then faded in (processSteady).
        self->processed->setGain (0.0f);
        self->muteLeft = self->innerLatencyHost();
        if (self->muteLeft == 0)
            self->processed->setTarget (1.0f, true);
    }
    else
    {
        self->processed->setGain (1.0f);
        self->muteLeft = 0;
    }
}

void UpsampledFx::runInner (float** buffers, uint64_t n)
{
    const int k = factorIndex;
    if (inner == nullptr || ! valid)
        return;
    if (k == 0)
    {
        copyBuffers (upsampled, buffers, numChannels, n);
        inner->processBlock (upsampled, upsampled, n);
        copyBuffers (buffers, upsampled, numChannels, n);
        return;
    }

    const uint64_t expectedUp = n << k;
    const int m = up[k - 1]->process (buffers, upsampled, (int) n);
    if ((uint64_t) m != expectedUp && logGetLevel() > 0)
        logCritical (resampleTag, "ERROR, unexpected nu %d expected %d", m, (int) expectedUp);
    inner->processBlock (upsampled, upsampled, (uint64_t) m);
    const int c = down[k - 1]->process (upsampled, buffers, m);
    if ((uint64_t) c != n && logGetLevel() > 0)
        logCritical (resampleTag, "ERROR, unexpected nd %d expected %d", c, (int) n);
}

void UpsampledFx::processSteady (float** in, float** out, uint64_t n)
{
    runInner (in, n);

    uint64_t start = 0;
    if (muteLeft > 0)
    {
        const uint64_t m = std::min (muteLeft, n);
        for (int c = 0; c < numChannels; ++c)
            std::memset (in[c], 0, sizeof (float) * m);
        muteLeft -= m;
        start = m;
        if (muteLeft == 0 && processed != nullptr)
            processed->setTarget (1.0f, true);
    }
    if (processed != nullptr && start < n && (processed->isRamping() || processed->gain != 1.0f))
    {
        float* rest[Fx::maxChannels] = {};
        for (int c = 0; c < numChannels; ++c)
            rest[c] = in[c] + start;
        processed->process (rest, rest, n - start);
    }
    copyBuffers (out, in, numChannels, n);
}

void UpsampledFx::processInterp (float** in, float** out, uint64_t n)
{
    // The fade-out of a switch: the old chain still runs, its output ramps to silence.
    runInner (in, n);
    if (processed != nullptr)
        processed->process (in, in, n);
    copyBuffers (out, in, numChannels, n);
}

void UpsampledFx::afterReset()
{
    for (int j = 0; j < numFactors; ++j)
    {
        if (up[j] != nullptr)
            up[j]->reset();
        if (down[j] != nullptr)
            down[j]->reset();
    }
    if (inner != nullptr)
        inner->reset();
    muteLeft = 0;
    if (processed != nullptr)
        processed->setGain (1.0f);
}

void UpsampledFx::onInterpLengthChanged (uint64_t length)
{
    if (processed != nullptr)
        processed->setRampLength (length);
}

//==============================================================================
UpsampledTPLimiterFx::~UpsampledTPLimiterFx() = default;

BlockLimiterState* UpsampledTPLimiterFx::getLimiterState()
{
    KvTimedLock guard (lock);
    auto* limiter = static_cast<TPLimiterFx*> (inner);
    return limiter != nullptr && limiter->isValid() ? &limiter->getState() : nullptr;
}

bool UpsampledTPLimiterFx::readGainReduction (float& g)
{
    KvTimedLock guard (lock);
    auto* limiter = static_cast<TPLimiterFx*> (inner);
    if (limiter == nullptr || ! limiter->isValid() || limiter->getState().getMeterCount() == 0)
        return false;
    g = limiter->getState().readGainReduction();
    return true;
}

void UpsampledTPLimiterFx::readInnerParams (float* values)
{
    auto* limiter = static_cast<TPLimiterFx*> (inner);
    if (limiter == nullptr)
        return;
    const BlockLimiterState& s = limiter->getState();
    values[0] = s.getThresholdDb();
    values[1] = s.getCeilingDb();
    values[2] = s.getInputGainDb();
    values[3] = s.getReleaseMs();
    values[4] = s.getAutoRelease() ? 1.0f : 0.0f;
    values[5] = s.getTruePeakMode() ? 1.0f : 0.0f;
}

void UpsampledTPLimiterFx::writeInnerParams (const float* values)
{
    auto* limiter = static_cast<TPLimiterFx*> (inner);
    if (limiter == nullptr || ! limiter->isValid())
        return;
    BlockLimiterState& s = limiter->getState();
    s.setThresholdDb (values[0], false);
    s.setCeilingDb (values[1], false);
    s.setInputGainDb (values[2], false);
    s.setRelease (values[3]);
    s.setAutoRelease (values[4] != 0.0f);
    s.setTruePeakMode (values[5] != 0.0f, false);
}

Fx* UpsampledTPLimiterFx::createInner (float rate, int channels)
{
    return kvNew<TPLimiterFx> (rate, channels);
}

void UpsampledTPLimiterFx::afterReset()
{
    // The resamplers are cleared too: their history would otherwise come back as stale audio
    // the next time the limiter runs.
    for (int j = 0; j < numFactors; ++j)
    {
        if (up[j] != nullptr)
            up[j]->reset();
        if (down[j] != nullptr)
            down[j]->reset();
    }
    muteLeft = 0;
    if (processed != nullptr)
        processed->setGain (1.0f);
    if (BlockLimiterState* s = getLimiterState())
        s->reset();
}

uint64_t UpsampledTPLimiterFx::innerLatencyHost()
{
    auto* limiter = static_cast<TPLimiterFx*> (inner);
    const bool truePeak = limiter != nullptr && limiter->getState().getTruePeakMode();
    return (uint64_t) limiterLatency (sampleRate, factorIndex, truePeak);
}
