/*
 * Runs a band's signal path in slices: the key feeds the level detector, the main input passes
 * through the look-ahead delay to the output, and the block gain then scales that output in place.
 * Parameter callbacks copy their values into the block gain. The detector and the block gain are
 * owned here, and the block gain holds a plain pointer to the detector.
 */
#include "QxdCFx.h"

#include "LevelDetector.h"
#include "MultiChannelDelay.h"
#include "QxdBlockGain.h"

#include <algorithm>

QxdCFx::QxdCFx (float rate, int channels) : QxdEngine (rate, channels, "QxdCFx")
{
    // 1.5 ms in whole samples, rounded down: 72 at 48 kHz and 66 at 44.1 kHz.
    blockLength = (uint64_t) ((double) (int64_t) rate * 1.5 / 1000.0);
    const int n = std::clamp (numIn, 1, maxChannels);
    // Both are created before the parameters are registered, so that a callback finds a block gain
    // to write to.
    detector = LevelDetector::create (n, (int) blockLength);
    blockGain = QxdBlockGain::create (rate, n, blockLength, detector);
    memoryOk = memoryOk && detector != nullptr && blockGain != nullptr;

    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, &QxdEngine::onEnableChanged, true);
    FxParam::init (&knee, this, "knee", 0.0f, 24.0f, 0.0f, &QxdCFx::onCurveChanged, true);
    FxParam::init (&thresh, this, "thresh", -96.0f, 0.0f, -30.0f, &QxdCFx::onCurveChanged, true);
    FxParam::init (&ratio, this, "ratio", 1.0f, 50.0f, 2.5f, &QxdCFx::onCurveChanged, true);
    FxParam::init (&hiGain, this, "hiGain", -24.0f, 24.0f, 0.0f, &QxdCFx::onCurveChanged, true);
    FxParam::init (&loGain, this, "loGain", -24.0f, 24.0f, 0.0f, &QxdCFx::onCurveChanged, true);
    FxParam::init (&attack, this, "attack", 0.1f, 1000.0f, 2.0f, &QxdCFx::onAttackChanged, true);
    FxParam::init (&release, this, "release", 1.0f, 2000.0f, 50.0f, &QxdCFx::onReleaseChanged, true);
    FxParam::init (&look, this, "look", 0.0f, 5.0f, 0.0f, &QxdEngine::onLookChanged, true);

    setInterpLength ((uint64_t) ((double) rate * 0.004));
    reset();
}

QxdCFx::~QxdCFx()
{
    // The block gain goes first because it points to the detector.
    QxdBlockGain::destroy (blockGain);
    LevelDetector::destroy (detector);
}

void QxdCFx::onCurveChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdCFx*> (owner);
    if (self->blockGain == nullptr)
        return;
    // The values follow the order of the settings' fields, and one rebuild covers all five.
    self->blockGain->settings = { self->thresh.getValue(), self->loGain.getValue(), self->hiGain.getValue(),
                                  self->ratio.getValue(), self->knee.getValue() };
    self->blockGain->rebuildCurve();
}

void QxdCFx::onAttackChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdCFx*> (owner);
    if (self->blockGain != nullptr)
        self->blockGain->setAttack (self->attack.getValue());
}

void QxdCFx::onReleaseChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdCFx*> (owner);
    if (self->blockGain != nullptr)
        self->blockGain->setRelease (self->release.getValue());
}

void QxdCFx::resetState()
{
    // After a failed allocation the pointers used below may be null.
    if (! memoryOk)
        return;
    blockGain->reset();
    detector->reset();
    lookahead->clear();
}

void QxdCFx::processBody (float* const* in, float* const* out, uint64_t n)
{
    const int channels = numIn;
    const float* key[maxChannels] = {};
    const float* main[maxChannels] = {};
    float* o[maxChannels] = {};
    keyChannels (in, key);
    for (int ch = 0; ch < channels; ++ch)
    {
        main[ch] = in[ch];
        o[ch] = out[ch];
    }

    // The detector takes the key up to the next block start before the block's gain is read.
    while (n > 0)
    {
        const uint64_t left = blockGain->samplesLeftInBlock();
        // No slice may run past a block start, since the gain reads the detector there. After a
        // reset, a call of 100 with 72-sample blocks runs as 72 and 28; the next call begins with
        // the 44 left.
        const uint64_t m = std::min (n, left != 0 ? left : blockLength);
        // The order within a slice is fixed: the detector takes the key before a new block reads
        // its level, and the gain works on what the delay has just written to o.
        detector->process (key, m);
        lookahead->process (main, o, m);
        blockGain->process (o, m);
        for (int ch = 0; ch < channels; ++ch)
        {
            key[ch] += m;
            main[ch] += m;
            o[ch] += m;
        }
        n -= m;
    }
}

bool QxdCFx::readGainRange (float& minDb, float& maxDb)
{
    // Without a block gain the answer is false and the outputs stay untouched.
    return blockGain != nullptr && blockGain->readGainRange (minDb, maxDb);
}

bool QxdCFx::readLevelRange (float& minDb, float& maxDb)
{
    return blockGain != nullptr && blockGain->readLevelRange (minDb, maxDb);
}
