/*
 * Turns the level of the key into one gain per sample and multiplies the band signal by it. The
 * constructor takes the memory for the table, the two followers and the work buffer. Parameter
 * callbacks rebuild the gain table or hand new times to the smoother. Each block then carries one
 * buffer from envelope to target gain to smoothed gain before the audio is multiplied, while two
 * trackers note the envelope and the smoothed gain for the range readers.
 */
#include "QxdVFx.h"

#include "EnvFollower.h"
#include "KvAlloc.h"
#include "LogGainTable.h"
#include "MultiChannelDelay.h"
#include "VectorOps.h"

#include <algorithm>
#include <cmath>

namespace
{
// 16 octaves below level 1 and 2 above: 2^-16 (-96.3 dB) to 4 (+12 dB), ten points an octave.
constexpr LogGainTableSpec tableSpec { 16, 2, 10 };

float trackerDb (float x)
{
    return x > 0.0f ? 20.0f * std::log10 (x) : -144.0f;
}
} // namespace

QxdVFx::QxdVFx (float rate, int channels) : QxdEngine (rate, channels, "QxdVFx")
{
    const int n = std::clamp (numIn, 1, maxChannels);
    gainTable = LogGainTable::create (tableSpec);
    detector = EnvFollower::create (n, rate);
    gainSmoother = EnvFollower::create (1, rate);
    levelBuffer = kvAllocArray<float> (maxBlock);
    memoryOk = memoryOk && gainTable != nullptr && detector != nullptr && gainSmoother != nullptr
               && levelBuffer != nullptr;

    FxParam::init (&enable, this, "enable", 0.0f, 1.0f, 1.0f, &QxdEngine::onEnableChanged, true);
    FxParam::init (&knee, this, "knee", 0.0f, 24.0f, 0.0f, &QxdVFx::onCurveChanged, false);
    FxParam::init (&thresh, this, "thresh", -96.0f, 0.0f, -30.0f, &QxdVFx::onCurveChanged, false);
    FxParam::init (&ratio, this, "ratio", 1.0f, 50.0f, 2.5f, &QxdVFx::onCurveChanged, false);
    FxParam::init (&hiGain, this, "hiGain", -24.0f, 24.0f, 0.0f, &QxdVFx::onGainChanged, false);
    FxParam::init (&loGain, this, "loGain", -24.0f, 24.0f, 0.0f, &QxdVFx::onGainChanged, false);
    // Builds the gain table from thresh, ratio, knee and both gains, so those five must be
    // initialised before this call.
    resetDetector();
    FxParam::init (&attack, this, "attack", 0.1f, 1000.0f, 2.0f, &QxdVFx::onTimeChanged, true);
    FxParam::init (&release, this, "release", 1.0f, 2000.0f, 50.0f, &QxdVFx::onTimeChanged, true);
    FxParam::init (&look, this, "look", 0.0f, 5.0f, 0.0f, &QxdEngine::onLookChanged, true);

    // 4 ms in samples with the fraction cut off: a rate of 44100 gives 176.
    setInterpLength ((uint64_t) ((double) rate * 0.004));
    reset();
}

QxdVFx::~QxdVFx()
{
    LogGainTable::destroy (gainTable);
    EnvFollower::free (detector);
    EnvFollower::free (gainSmoother);
    kvFree (levelBuffer);
}

//==============================================================================
float QxdVFx::gainAtLevel (const QxdGainCurve& c, float level)
{
    // The level must be above 0, as log10 of 0 is minus infinity. Level 0.1 is -20 dB; if the
    // curve answers -6 dB there, the result is about 0.501.
    const float levelDb = 20.0f * std::log10 (level);
    return std::pow (10.0f, QxdGainCurve::gainAt (c, levelDb) / 20.0f);
}

void QxdVFx::fillGainTable (LogGainTable* table, const QxdGainCurve& c)
{
    if (table != nullptr)
        table->fill ([&c] (float level) { return gainAtLevel (c, level); });
}

void QxdVFx::buildGainTable()
{
    const QxdGainCurveSettings s { thresh.getValue(), loGain.getValue(), hiGain.getValue(), ratio.getValue(),
                                   knee.getValue() };
    QxdGainCurve::build (s, curve);
    fillGainTable (gainTable, curve);
}

void QxdVFx::resetDetector()
{
    if (detector != nullptr)
    {
        detector->setMode (EnvFollower::peak);
        detector->setAttack (0.0f);
        detector->setRelease (1.0f);
    }
    buildGainTable();
}

void QxdVFx::presetGainSmoother()
{
    // Puts the smoother at the gain for quiet input, so it need not glide there from an old value:
    // a loGain of -6 dB presets about 0.501.
    if (gainSmoother != nullptr)
        gainSmoother->setEnvelope (std::pow (10.0f, loGain.getValue() / 20.0f));
}

void QxdVFx::assignTimes()
{
    if (gainSmoother == nullptr)
        return;
    // The smoother's input is a gain: with a falling curve the attack makes the gain fall.
    if (isDownward())
    {
        // With loGain 0 and hiGain -12 a loud key takes the gain from 1 down to about 0.25. That
        // fall is the smoother's release, so it gets the user's attack time, and the recovery gets
        // the release time.
        gainSmoother->setRelease (attack.getValue());
        gainSmoother->setAttack (release.getValue());
    }
    else
    {
        gainSmoother->setAttack (attack.getValue());
        gainSmoother->setRelease (release.getValue());
    }
}

void QxdVFx::onCurveChanged (Fx* owner, FxParam*)
{
    auto* self = static_cast<QxdVFx*> (owner);
    // While running, the smoother keeps its envelope and glides to the new curve; a preset here
    // would make the gain jump.
    if (! self->isRunning())
        self->presetGainSmoother();
    self->buildGainTable();
}

void QxdVFx::onGainChanged (Fx* owner, FxParam* record)
{
    // The two gains also decide isDownward, so a change can swap which time belongs to which
    // direction.
    onCurveChanged (owner, record);
    static_cast<QxdVFx*> (owner)->assignTimes();
}

void QxdVFx::onTimeChanged (Fx* owner, FxParam*)
{
    static_cast<QxdVFx*> (owner)->assignTimes();
}

//==============================================================================
void QxdVFx::resetState()
{
    if (detector != nullptr)
        detector->setEnvelope (0.0f);
    presetGainSmoother();
    levelTracker.reset();
    gainTracker.reset();
    // The look-ahead line too: left alone it would replay the audio from before the reset.
    if (lookahead != nullptr)
        lookahead->clear();
}

void QxdVFx::processBody (float* const* in, float* const* out, uint64_t n)
{
    const int channels = numIn;
    const float* key[maxChannels] = {};
    keyChannels (in, key);

    detector->process (key, levelBuffer, n);
    levelTracker.update (levelBuffer, n);
    const LogGainTable& table = *gainTable;
    for (uint64_t i = 0; i < n; ++i)
        levelBuffer[i] = table.lookup (levelBuffer[i]);
    const float* gains[1] = { levelBuffer };
    gainSmoother->process (gains, levelBuffer, n);
    gainTracker.update (levelBuffer, n);
    // The gain was computed from the undelayed key, so with look-ahead it moves before the audio
    // it is applied to. Multiplying has to wait until this call has filled out.
    lookahead->process (in, out, n);
    multiplyChannelsByCurve (out, out, levelBuffer, channels, n);
}

// When the tracker has nothing to give, both outputs keep the values the caller put in them.
bool QxdVFx::readGainRange (float& minDb, float& maxDb)
{
    float lo = 0.0f, hi = 0.0f;
    if (! gainTracker.take (lo, hi))
        return false;
    minDb = trackerDb (lo);
    maxDb = trackerDb (hi);
    return true;
}

bool QxdVFx::readLevelRange (float& minDb, float& maxDb)
{
    float lo = 0.0f, hi = 0.0f;
    if (! levelTracker.take (lo, hi))
        return false;
    minDb = trackerDb (lo);
    maxDb = trackerDb (hi);
    return true;
}
