// The side-chain EQ band as the shared EQ views see it: the editor answers the view's
// questions (gestures, handle image, colours, display settings) and QxScEqBandIFace maps the
// view's one band onto "SC EQ Type", "SC EQ Freq" and "SC EQ Width".

#include "KvParameter.h"
#include "QxEditor.h"
#include "QxEngineAccess.h"
#include "QxProcessor.h"

#include <cmath>

void QxEditor::beginBandGesture (int, int)
{
    // A handle drag moves frequency and width together: one gesture, one undo step.
    if (qxProcessor.isGestureOpen())
        qxProcessor.endGestures();
    qxProcessor.addGestureParam (QxParams::scEqFreq);
    qxProcessor.addGestureParam (QxParams::scEqWidth);
    qxProcessor.beginGestures();
}

void QxEditor::beginBandsGesture (int type, juce::Array<int> bands)
{
    beginBandGesture (type, bands.isEmpty() ? 0 : bands[0]);
}

void QxEditor::endBandGesture()
{
    if (qxProcessor.isGestureOpen())
        qxProcessor.endGestures();
}

KvImageStrip* QxEditor::getBandHandleStrip (int, int)
{
    return getNumImageStrips() > QxLayout::redPointStrip ? getImageStrip (QxLayout::redPointStrip) : nullptr;
}

bool QxEditor::isBandParameter (int, int index)
{
    return index >= QxParams::scEqType && index <= QxParams::scEqWidth;
}

bool QxEditor::getSpectEnable()
{
    return qxProcessor.getSpectEnable();
}

void QxEditor::getSpectParams (SpectParams& out)
{
    qxProcessor.getSpectParams (out);
}

int QxEditor::getSpectRange()
{
    return qxProcessor.getSpectRange();
}

int QxEditor::getSpectSmooth()
{
    return qxProcessor.getSpectSmooth();
}

int QxEditor::getSpectDecay()
{
    return qxProcessor.getSpectDecay();
}

int QxEditor::getEqGainRange()
{
    return qxProcessor.getGainRange();
}

//==============================================================================
namespace
{
const char* const scEqTypeNames[4] = { "Lowpass", "Highpass", "Notch", "Bandpass" };
} // namespace

float QxScEqBandIFace::getFreq (int, bool normalised)
{
    return normalised ? processor.getParamNormalized (QxParams::scEqFreq)
                      : processor.getParamValue (QxParams::scEqFreq);
}

float QxScEqBandIFace::getGain (int, bool normalised)
{
    return normalised ? 0.5f : 0.0f; // the key filter has no gain
}

float QxScEqBandIFace::getWidth (int, bool normalised)
{
    return normalised ? processor.getParamNormalized (QxParams::scEqWidth)
                      : processor.getParamValue (QxParams::scEqWidth);
}

int QxScEqBandIFace::getType (int)
{
    const float t = processor.getParamValue (QxParams::scEqType);
    return std::isfinite (t) ? juce::jlimit (0, 3, (int) t) : 0;
}

void QxScEqBandIFace::setFreq (int, bool normalised, float value)
{
    setBandValue (QxParams::scEqFreq, normalised, value);
}

void QxScEqBandIFace::setWidth (int, bool normalised, float value)
{
    setBandValue (QxParams::scEqWidth, normalised, value);
}

void QxScEqBandIFace::setType (int, int value)
{
    processor.setParamValueNotifyingHost (QxParams::scEqType, (float) value);
}

bool QxScEqBandIFace::isBandwidth (int band)
{
    const int t = getType (band);
    return t == 2 || t == 3;
}

juce::String QxScEqBandIFace::getTypeName (int type)
{
    return type >= 0 && type < 4 ? scEqTypeNames[type] : "unknown";
}

void QxScEqBandIFace::setBandValue (int index, bool normalised, float value)
{
    if (normalised)
        processor.setParamNormalizedNotifyingHost (index, value);
    else
        processor.setParamValueNotifyingHost (index, value);
}

void QxScEqBandIFace::getResponse (int, const EqFreqGrid& grid, const UnitCirclePoint points[], float out[])
{
    // The container draws the key filter from the design its audio path runs.
    QxEngineAccess::scEqResponse (processor, grid.sampleRate, grid.fLow, grid.fHigh, points, grid.count, out);
    juce::ignoreUnused (editor);
}
