#include "UpsampledFx.h"

#include "BlockLimiter.h"
#include "GainRamp.h"
#include "KvAlloc.h"
#include "KvLog.h"
#include "PeakKernels.h"
#include "ResFast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const char* const resampleTag = "TruePeakLimiter";
constexpr double pi = 3.14159265358979323846;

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
    for (Fx*& fx : inners)
    {
        if (fx != nullptr)
            kvDelete (fx);
        fx = nullptr;
    }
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
        // The first switch runs when the owner registers the factor record, off the audio
        // thread: every factor's inner effect is built then, so later switches only select.
        if (! self->innersBuilt)
        {
            self->innersBuilt = true;
            for (int j = 0; j <= numFactors; ++j)
            {
                self->inners[j] = self->createInner (self->sampleRate * (float) (1 << j), self->numChannels);
                self->valid = self->valid && self->inners[j] != nullptr;
            }
        }
        const int k = std::clamp ((int) self->factorParam.value, 0, numFactors);
        float saved[16] = {};
        const int count = std::min (self->getInnerParamCount(), 16);
        const bool hadInner = self->inner != nullptr;
        if (hadInner)
            self->readInnerParams (saved);
        self->factorIndex = k;
        self->inner = self->inners[k];
        if (self->inner != nullptr)
            self->renewInner (self->inner);
        if (self->inner != nullptr && hadInner && count > 0)
            self->writeInnerParams (saved);
        // The new chain starts from silence, not from whatever this factor last held.
        if (k > 0 && self->valid)
        {
            self->up[k - 1]->reset();
            self->down[k - 1]->reset();
        }
        self->onChainRestarted();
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
        afterInner (buffers, n);
        return;
    }

    const uint64_t expectedUp = n << k;
    const int m = up[k - 1]->process (buffers, upsampled, (int) n);
    if ((uint64_t) m != expectedUp && logGetLevel() > 0)
        logCritical (resampleTag, "ERROR, unexpected nu %d expected %d", m, (int) expectedUp);
    beforeInner (buffers, n, (uint64_t) m);
    inner->processBlock (upsampled, upsampled, (uint64_t) m);
    const int c = down[k - 1]->process (upsampled, buffers, m);
    if ((uint64_t) c != n && logGetLevel() > 0)
        logCritical (resampleTag, "ERROR, unexpected nd %d expected %d", c, (int) n);
    afterInner (buffers, n);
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
    onChainRestarted();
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
UpsampledTPLimiterFx::UpsampledTPLimiterFx (float hostRate, int channels) : UpsampledFx (hostRate, channels)
{
    guardValid = guard.init (hostRate, numChannels, maxBlock);
    valid = valid && guardValid && buildPrediction();
}

UpsampledTPLimiterFx::~UpsampledTPLimiterFx()
{
    if (guardValid)
        guard.free();
    kvFree (outputPrediction);
    kvFree (levels);
    kvFree (hostLevels);
    for (float*& h : history)
    {
        kvFree (h);
        h = nullptr;
    }
}

namespace
{
/** sin (pi x) / (pi x), given sin (pi f) for the fractional part f of x (x = n + f). */
double sincOf (double x, double sinOfFraction, double fraction)
{
    if (std::fabs (x) < 1e-12)
        return 1.0;
    const double n = std::round (x - fraction);
    const double s = std::fmod (std::fabs (n), 2.0) == 0.0 ? sinOfFraction : -sinOfFraction;
    return s / (pi * x);
}

/** The point of a host sample (of points) that lies on an output sample. */
int outputSamplePoint (int ratio, int residue, int points)
{
    // The output is at input times m - (63 - 1 / r) - residue / r.
    double f = (double) (1 - residue) / ratio;
    f -= std::floor (f);
    return (int) std::lround (f * points) % points;
}
} // namespace

const float* UpsampledTPLimiterFx::getPredictionTaps (int k, bool truePeak) const
{
    if (outputPrediction == nullptr || k < 1 || k > numFactors)
        return nullptr;
    const float* perFactor = outputPrediction + (size_t) (k - 1) * predictionTableSize;
    return truePeak ? perFactor : perFactor + predictionTaps * predictionPoints;
}

int UpsampledTPLimiterFx::getSamplePeakPoint (int k) const
{
    const int r = 1 << std::clamp (k, 1, numFactors);
    const uint64_t delay = 2 * limiterBlockLength ((double) sampleRate * r);
    return outputSamplePoint (r, (int) (delay % (uint64_t) r), predictionPoints);
}

bool UpsampledTPLimiterFx::buildPrediction()
{
    outputPrediction = kvAllocArray<float> ((uint64_t) numFactors * predictionTableSize);
    levels = kvAllocArray<float> (maxBlock * maxRatio);
    hostLevels = kvAllocArray<float> (maxBlock);
    bool ok = outputPrediction != nullptr && levels != nullptr && hostLevels != nullptr;
    for (int c = 0; c < numChannels; ++c)
    {
        history[c] = kvAllocArray<float> (2 * predictionTaps);
        ok = ok && history[c] != nullptr;
    }
    if (! ok || ! valid)
        return false;

    // The chain's response to an impulse, measured through converters on its own tables. The
    // limiter delays the upsampled signal by 2 blocks plus the true-peak delay: where that is
    // not a whole number of host samples the downsampler meets the images at another phase,
    // so the residue of the delay is part of the chain.
    constexpr int impulseLength = 256;
    std::vector<float> impulse (impulseLength, 0.0f), mid (impulseLength * maxRatio + maxRatio),
        response (impulseLength);
    impulse[0] = 1.0f;
    for (int k = 1; k <= numFactors; ++k)
    {
        const int r = 1 << k;
        const double limiterRate = (double) sampleRate * r;
        for (bool truePeak : { false, true })
        {
            const uint64_t delay =
                2 * limiterBlockLength (limiterRate) + (truePeak ? (uint64_t) truePeakDelayLength (limiterRate) : 0);
            const int residue = (int) (delay % (uint64_t) r);
            ResFast* u = ResFast::create (upTables[k - 1]);
            ResFast* d = ResFast::create (downTables[k - 1]);
            if (u == nullptr || d == nullptr)
            {
                ResFast::destroy (u);
                ResFast::destroy (d);
                return false;
            }
            std::fill (mid.begin(), mid.end(), 0.0f);
            u->process (impulse.data(), impulseLength, 1, mid.data() + residue);
            d->process (mid.data(), impulseLength * r, 1, response.data());
            ResFast::destroy (u);
            ResFast::destroy (d);

            // The output at input time tau + delay is sum_j x[j] q (tau - j), q the response
            // between its samples (band-limited). Point p of host sample t is at input time
            // t - 31 + p / 8, from the inputs t - 63 .. t (tap b on input t - 63 + b; tap 0 is
            // 0). True-peak mode takes all 8 points (point-minor, for the kernel), sample-peak
            // mode the one on the output's samples (in a row).
            const double chainDelay = 63.0 - 1.0 / r + (double) residue / r;
            float* perFactor = outputPrediction + (size_t) (k - 1) * predictionTableSize;
            const int only = outputSamplePoint (r, residue, predictionPoints);
            for (int p = 0; p < predictionPoints; ++p)
            {
                if (! truePeak && p != only)
                    continue;
                double fraction = (double) p / predictionPoints + chainDelay;
                fraction -= std::floor (fraction);
                const double sinOfFraction = std::sin (pi * fraction);
                for (int b = 0; b < predictionTaps; ++b)
                {
                    double q = 0.0;
                    if (b > 0)
                    {
                        const double u0 = 32.0 + (double) p / predictionPoints - b + chainDelay;
                        for (int m = 0; m < impulseLength; ++m)
                            q += response[(size_t) m] * sincOf (u0 - m, sinOfFraction, fraction);
                    }
                    if (truePeak)
                        perFactor[b * predictionPoints + p] = (float) q;
                    else
                        perFactor[predictionTaps * predictionPoints + b] = (float) q;
                }
            }
        }
    }
    onChainRestarted();
    return true;
}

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
    return limiter != nullptr && limiter->isValid() && limiter->getState().readGainReduction (g);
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
    auto* limiter = kvNew<TPLimiterFx> (rate, channels);
    if (limiter != nullptr && ! limiter->isValid())
    {
        kvDelete (limiter);
        return nullptr;
    }
    // At the host rate the guard's long interpolator reads what the own one would.
    if (limiter != nullptr && rate == sampleRate)
        limiter->getState().ownInterpolator = false;
    return limiter;
}

void UpsampledTPLimiterFx::renewInner (Fx* fx)
{
    auto* limiter = static_cast<TPLimiterFx*> (fx);
    limiter->reset();
    limiter->getState().renew();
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
    onChainRestarted();
    muteLeft = 0;
    if (processed != nullptr)
        processed->setGain (1.0f);
    if (BlockLimiterState* s = getLimiterState())
        s->reset();
}

BlockLimiterState* UpsampledTPLimiterFx::innerState() const
{
    auto* limiter = static_cast<TPLimiterFx*> (inner);
    return limiter != nullptr && limiter->isValid() ? &limiter->getState() : nullptr;
}

void UpsampledTPLimiterFx::onChainRestarted()
{
    for (float* h : history)
        if (h != nullptr)
            std::memset (h, 0, sizeof (float) * 2 * predictionTaps);
    historyWrite = 0;
    levelCarry = 0.0f;
    clipLevel = clipTarget = 0.0f;
    clipHoldLeft = 0;
    if (guardValid)
    {
        const BlockLimiterState* s = innerState();
        guard.active = s != nullptr && s->getTruePeakMode();
        guard.setOversampled (factorIndex > 0);
        guard.reset();
        guardStreaming = false;
    }
}

void UpsampledTPLimiterFx::beforeInner (float** hostBuffers, uint64_t n, uint64_t m)
{
    BlockLimiterState* s = innerState();
    if (s == nullptr || outputPrediction == nullptr || n == 0)
        return;
    const int k = factorIndex;
    const int r = 1 << k;
    const bool truePeak = s->getTruePeakMode();
    const float* taps = getPredictionTaps (k, truePeak);

    constexpr uint32_t length = predictionTaps;
    for (uint64_t i = 0; i < n; ++i)
    {
        float level = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            float* ring = history[c];
            ring[historyWrite] = ring[historyWrite + length] = hostBuffers[c][i];
        }
        historyWrite = historyWrite + 1 == length ? 0 : historyWrite + 1;
        for (int c = 0; c < numChannels; ++c)
        {
            // The window, oldest first, is ring[historyWrite .. historyWrite + length): every
            // point in true-peak mode, the one on the output's samples in sample-peak mode.
            const float* window = history[c] + historyWrite;
            level = std::max (level, truePeak ? peakOfPoints (taps, window, (int32_t) length)
                                              : std::fabs (resFastDotProduct (taps, window, (int32_t) length)));
        }
        hostLevels[i] = level;
    }

    // The points of the block's host sample t lie on its upsampled samples r (t + 1) - 1 ..
    // r (t + 2) - 2, where the upsampler puts input time t - 31 + p / 8: the first upsampled
    // samples of a block take the previous block's last level.
    const auto ratio = (uint64_t) r;
    std::fill (levels, levels + std::min (ratio - 1, m), levelCarry);
    for (uint64_t t = 0; t < n; ++t)
    {
        const uint64_t from = std::min (ratio * (t + 1) - 1, m), to = std::min (ratio * (t + 2) - 1, m);
        std::fill (levels + from, levels + to, hostLevels[t]);
    }
    levelCarry = hostLevels[n - 1];
    s->setExternalLevels (levels, m);
}

uint64_t UpsampledTPLimiterFx::ceilingHoldLength() const
{
    return (uint64_t) limiterLatency (sampleRate, UpsampledFx::numFactors, true) + limiterBlockLength (sampleRate) + 1;
}

void UpsampledTPLimiterFx::afterInner (float** hostBuffers, uint64_t n)
{
    const BlockLimiterState* s = innerState();
    if (s == nullptr)
        return;
    // A lowered ceiling reaches the output only after what was limited to the higher one has
    // passed: the clip keeps the higher one that long, so it never cuts into the change.
    const float ceiling = s->ceiling;
    if (ceiling >= clipLevel)
    {
        clipLevel = clipTarget = ceiling;
        clipHoldLeft = 0;
    }
    else if (ceiling != clipTarget)
    {
        clipTarget = ceiling;
        clipHoldLeft = ceilingHoldLength();
    }
    const float level = clipLevel;
    if (guardValid)
    {
        // A change of true-peak mode reaches the guard here: its delay fades once audio has
        // passed, as the limiter's own does while the effect runs.
        if (s->getTruePeakMode() != guard.active)
            guard.setActive (s->getTruePeakMode(), guardStreaming);
        guard.process (hostBuffers, n, level);
        guardStreaming = true;
    }
    if (factorIndex > 0)
        for (int c = 0; c < numChannels; ++c)
        {
            float* x = hostBuffers[c];
            for (uint64_t i = 0; i < n; ++i)
                x[i] = std::clamp (x[i], -level, level);
        }
    if (clipHoldLeft > 0)
    {
        clipHoldLeft -= std::min (clipHoldLeft, n);
        if (clipHoldLeft == 0)
            clipLevel = clipTarget;
    }
}

uint64_t UpsampledTPLimiterFx::innerLatencyHost()
{
    auto* limiter = static_cast<TPLimiterFx*> (inner);
    const bool truePeak = limiter != nullptr && limiter->getState().getTruePeakMode();
    return (uint64_t) limiterLatency (sampleRate, factorIndex, truePeak);
}
