/*
 * Presents one FxUIParam descriptor to the host as a JUCE parameter and converts between
 * normalised, plain and text forms. Current values pass to and from the descriptor without taking
 * the lock here, while queries for ranges, names or texts hold an EffectLock until they return. A
 * write arriving through setValue is noted as the host's unless an OwnWrite is alive on the same
 * thread. KvBypassParameter maps the host's bypass switch onto a descriptor of the opposite sense.
 */
#include "KvParameter.h"

#include "FxUIParam.h"
#include "KvHostType.h"
#include "KvLog.h"
#include "KvProcessor.h"
#include "ParamDisp.h"

namespace
{
// A count rather than a flag, so OwnWrite scopes can nest, and one per thread, so a scope open
// here does not hide a host write arriving on another thread.
thread_local int ownWrites = 0;
}

KvParameter::KvParameter (int index, FxUIParam* d, KvProcessor* p, int versionHint)
    : juce::AudioProcessorParameter (versionHint), paramIndex (index), descriptor (d), processor (p)
{
}

KvParameter::OwnWrite::OwnWrite()
{
    ++ownWrites;
}

KvParameter::OwnWrite::~OwnWrite()
{
    --ownWrites;
}

void KvParameter::noteHostWrite (float v)
{
    if (ownWrites == 0)
        setHostValue (v);
}

// The host may read the value on any thread, the audio thread included: no lock, and no read
// of the range, flags or curve, which a rebuild of the graph re-initialises (the published
// value is one atomic). Ranges, names and texts are read under the container's lock, which a
// rebuild holds while it re-binds the descriptors and replaces the displays and owned names.
float KvParameter::getValue() const
{
    return descriptor->getPublishedNormalized();
}

void KvParameter::setValue (float newValue)
{
    noteHostWrite (newValue);
    descriptor->setNormalizedWithPickup (newValue);
}

float KvParameter::getDefaultValue() const
{
    const KvProcessor::EffectLock hold (processor);
    return descriptor->toNormalized (descriptor->getDefault());
}

juce::String KvParameter::getName (int maximumStringLength) const
{
    const KvProcessor::EffectLock hold (processor);
    // A maximum below 1 leaves no room for a terminated field: the whole (capped) name.
    const int limit = maximumStringLength < 1 ? 128 : juce::jmin (maximumStringLength, 128);
    // One character is kept back for the terminator: a maximum of 32 gives at most 31 characters,
    // and 0 gives at most 127.
    return juce::String::fromUTF8 (descriptor->getName()).substring (0, limit - 1);
}

juce::String KvParameter::getLabel() const
{
    const KvProcessor::EffectLock hold (processor);
    char unit[FxUIParam::textSize];
    descriptor->getUnitText (unit);
    return juce::String::fromUTF8 (unit);
}

int KvParameter::getNumSteps() const
{
    const KvProcessor::EffectLock hold (processor);
    // Both ends count, so a range of 0 to 3 has 4 steps.
    if (descriptor->isInteger())
        return (int) (descriptor->getMax() - descriptor->getMin() + 1.0f);
    if (processor != nullptr && processor->wrapperType == juce::AudioProcessor::wrapperType_AAX)
        return 2048;
    return 2147483647;
}

bool KvParameter::isDiscrete() const
{
    const KvProcessor::EffectLock hold (processor);
    return descriptor->isInteger();
}

juce::String KvParameter::getText (float normalisedValue, int maximumStringLength) const
{
    const KvProcessor::EffectLock hold (processor);
    char text[FxUIParam::textSize];
    descriptor->getValueText (descriptor->fromNormalized (normalisedValue), text);
    juce::String s = juce::String::fromUTF8 (text);
    if (maximumStringLength > 0 && maximumStringLength < s.length())
        s = s.substring (0, maximumStringLength);
    return s;
}

float KvParameter::getValueForText (const juce::String& text) const
{
    // getPlainValueForText takes the same lock again, so EffectLock has to be re-entrant on one
    // thread. Holding it here keeps the range the same between reading the text and normalising
    // the result.
    const KvProcessor::EffectLock hold (processor);
    return descriptor->toNormalized (getPlainValueForText (text));
}

bool KvParameter::isAutomatable() const
{
    if (processor != nullptr)
    {
        const int bypassIndex = processor->getProductInfo().bypassParamIndex;
        // When the processor's bypass parameter is a different object, this one at the bypass
        // index refuses automation, whatever its descriptor says.
        if (bypassIndex >= 0 && paramIndex == bypassIndex && processor->getBypassParameter() != this)
            return false;
    }
    return descriptor->isAutomatable();
}

float KvParameter::toNormalized (float plain) const
{
    const KvProcessor::EffectLock hold (processor);
    return descriptor->toNormalized (plain);
}

float KvParameter::fromNormalized (float normalized) const
{
    const KvProcessor::EffectLock hold (processor);
    return descriptor->fromNormalized (normalized);
}

float KvParameter::getPlainValue() const
{
    return descriptor->getValue();
}

float KvParameter::getMin() const
{
    const KvProcessor::EffectLock hold (processor);
    return descriptor->getMin();
}

float KvParameter::getMax() const
{
    const KvProcessor::EffectLock hold (processor);
    return descriptor->getMax();
}

float KvParameter::getDefaultPlain() const
{
    const KvProcessor::EffectLock hold (processor);
    return descriptor->getDefault();
}

// Goes straight to the descriptor: no listener is told and no host write is noted.
void KvParameter::setPlainValue (float plain)
{
    descriptor->setValue (plain);
}

void KvParameter::setPlainValueNotifyingHost (float plain)
{
    const float n = toNormalized (plain);
    {
        // The scope ends before the listeners are called, so a host that answers the message by
        // calling setValue on this thread is still noted as a host write.
        const OwnWrite own;
        setValue (n);
    }
    sendValueChangedMessageToListeners (n);
}

bool KvParameter::affectsLatency() const
{
    return descriptor->affectsLatency();
}

juce::String KvParameter::getTextWithUnit (float normalized) const
{
    const KvProcessor::EffectLock hold (processor);
    char text[FxUIParam::textSize];
    descriptor->getValueTextWithUnit (descriptor->fromNormalized (normalized), text);
    return juce::String::fromUTF8 (text);
}

float KvParameter::getPlainValueForText (const juce::String& text) const
{
    const KvProcessor::EffectLock hold (processor);
    return descriptor->textToValue (text.toRawUTF8());
}

KvBypassParameter::KvBypassParameter (int index, FxUIParam* d, KvProcessor* p) : KvParameter (index, d, p, 1)
{
}

float KvBypassParameter::getValue() const
{
    return descriptor->getPublishedNormalized() == 0.0f ? 1.0f : 0.0f;
}

void KvBypassParameter::setValue (float v)
{
    // Returns before noteHostWrite, so an ignored write neither records a host value nor reaches
    // the descriptor.
    if (KvHostType::isInAAXAudioSuite (*static_cast<juce::AudioProcessor*> (processor)))
    {
        if (logGetLevel() > 2)
            logInfo ("KvProcessor", "ignoring KvBypassParameter::setValue %f in AAX AudioSuite", (double) v);
        return;
    }
    if (logGetLevel() > 2)
        logInfo ("KvProcessor", "KvBypassParameter::setValue %f", (double) v);
    noteHostWrite (v);
    // The host's value is noted in its own sense but passed on inverted: 1 and 0.3 both send 0 to
    // the descriptor, which getValue reports as 1, and 0 sends 1.
    descriptor->setNormalizedWithPickup (v != 0.0f ? 0.0f : 1.0f);
}

juce::String KvBypassParameter::getName (int) const
{
    return "Bypass";
}

juce::String KvBypassParameter::getText (float v, int) const
{
    return v != 0.0f ? "On" : "Off";
}
