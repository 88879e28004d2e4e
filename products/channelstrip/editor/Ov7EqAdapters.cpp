/*
 * Lets EQ views edit bands and draw curves without knowing the processor's parameter layout. The
 * band adapters turn a band's frequency, width, type and similar properties into parameter
 * indices, read them from the processor on demand and write them through its host-notifying
 * setters. For drawing, getResponse() designs a filter from the current values and fills an array
 * with squared magnitudes, one per grid point, where 1 means no change. The spectrum fetcher
 * passes requests on to the processor's effect.
 */
#include "Ov7EqAdapters.h"

#include "BiquadDesign.h"
#include "ButterworthTables.h"
#include "EqBandView.h"
#include "KvOv7C.h"
#include "LinkedEq2Fx.h"
#include "Ov7ParamTable.h"
#include "Ov7Processor.h"

#include <cmath>

namespace
{
// Bands 0 to 9 are single biquads and may have a gain; the bands from 10 up take the cascade path
// in getResponse() and have none.
constexpr int numGainBands = 10;
// This and the next constant are positions in mainTypeNames, so they must move with that table.
constexpr int typeNotch = 5;
constexpr int typeBandpass = 6;

const char* const mainTypeNames[] = {
    "Parametric", "Low Shelf", "High Shelf", "Vint LS", "Vint HS", "Notch", "Bandpass"
};
const char* const scTypeNames[] = { "Lowpass", "Highpass", "Bandpass", "Notch" };

/** Plain values truncated toward zero, safe for whatever the host sent. */
int toInt (float v)
{
    // Converting NaN, infinity or a float too large for int is undefined in C++, hence this test
    // and the clamp. 2.9 becomes 2, -0.7 becomes 0 and 1e9 becomes 1000. Callers still have to
    // limit the result to their own range.
    if (! std::isfinite (v))
        return 0;
    return (int) juce::jlimit (-1000.0f, 1000.0f, v);
}
} // namespace

namespace Ov7EqColours
{
juce::Colour band (int b)
{
    static const juce::uint32 colours[Ov7Params::numEqBands] = { 0xFFF71306, 0xFF0AE881, 0xFF00C5FD, 0xFFE8E805,
                                                                 0xFFF58B11, 0xFFB0453E, 0xFF1E869D, 0xFFFFC700,
                                                                 0xFF73F00C, 0xFF929D1E, 0xFF3E2ED0, 0xFFCB59ED };
    // An index out of range takes the nearest end's colour instead of reading past the table.
    return juce::Colour (colours[juce::jlimit (0, Ov7Params::numEqBands - 1, b)]);
}

juce::Colour curve (int c)
{
    // One colour per channel route (both, mid, side, left, right).
    static const juce::uint32 colours[5] = { 0xFF90EE90, 0xFFF2DF79, 0xFF6A85E4, 0xFFE3E3E3, 0xFFE55149 };
    return juce::Colour (colours[juce::jlimit (0, 4, c)]);
}
} // namespace Ov7EqColours

//==============================================================================
int NormEqBandIFace::paramOf (int band, int k)
{
    // The offset k within a band is 0 enable, 1 type, 2 route, 3 frequency, 4 width, 5 gain. Only
    // the band is checked here, not k.
    if (band < 0 || band >= Ov7Params::numEqBands)
        return -1;
    return Ov7Params::eqBandParam (band, k);
}

float NormEqBandIFace::get (int band, int k, bool normalised)
{
    const int p = paramOf (band, k);
    // A band that does not exist reads as 0, and set() ignores writes to it, so callers need no
    // range test of their own.
    if (p < 0)
        return 0.0f;
    return normalised ? processor.getParamNormalized (p) : processor.getParamValue (p);
}

void NormEqBandIFace::set (int band, int k, bool normalised, float value)
{
    const int p = paramOf (band, k);
    if (p < 0)
        return;
    if (normalised)
        processor.setParamNormalizedNotifyingHost (p, value);
    else
        processor.setParamValueNotifyingHost (p, value);
}

int NormEqBandIFace::typeOf (int band)
{
    // Limited to the seven named types, unlike getType(), which returns the truncated value as it
    // is.
    return juce::jlimit (0, 6, toInt (get (band, 1, false)));
}

float NormEqBandIFace::getFreq (int band, bool n)
{
    return get (band, 3, n);
}
float NormEqBandIFace::getWidth (int band, bool n)
{
    return get (band, 4, n);
}
int NormEqBandIFace::getEnable (int band)
{
    return toInt (get (band, 0, false));
}
int NormEqBandIFace::getType (int band)
{
    return toInt (get (band, 1, false));
}
int NormEqBandIFace::getRoute (int band)
{
    // Limited to the five routes that Ov7EqColours::curve() has colours for.
    return juce::jlimit (0, 4, toInt (get (band, 2, false)));
}

float NormEqBandIFace::getGain (int band, bool n)
{
    // Without a gain the result is 0 in both the plain and the normalised form.
    return hasGain (band) ? get (band, 5, n) : 0.0f;
}

void NormEqBandIFace::setFreq (int band, bool n, float v)
{
    set (band, 3, n, v);
}
void NormEqBandIFace::setWidth (int band, bool n, float v)
{
    set (band, 4, n, v);
}
void NormEqBandIFace::setEnable (int band, int v)
{
    set (band, 0, false, (float) v);
}
void NormEqBandIFace::setType (int band, int v)
{
    set (band, 1, false, (float) v);
}
void NormEqBandIFace::setRoute (int band, int v)
{
    set (band, 2, false, (float) v);
}

void NormEqBandIFace::setGain (int band, bool n, float v)
{
    // While a band is a notch or bandpass its stored gain is left untouched, so it is back when
    // the type changes to one with gain.
    if (hasGain (band))
        set (band, 5, n, v);
}

bool NormEqBandIFace::hasGain (int band)
{
    if (band < 0 || band >= numGainBands)
        return false;
    // The type is read afresh, so the answer can change whenever the band's type does.
    const int t = getType (band);
    return t != typeNotch && t != typeBandpass;
}

bool NormEqBandIFace::isBandwidth (int band)
{
    if (band < 0 || band >= numGainBands)
        return false;
    const int t = getType (band);
    // Parametric, notch and bandpass widths count as bandwidths; for the shelves the answer is
    // false.
    return t == 0 || t == typeNotch || t == typeBandpass;
}

int NormEqBandIFace::getDefaultType (float f)
{
    // Both limits belong to the shelves: 40 Hz gives a low shelf, 41 Hz a parametric band and
    // 10000 Hz a high shelf.
    return f <= 40.0f ? 1 : (f >= 10000.0f ? 2 : 0);
}

juce::String NormEqBandIFace::getTypeName (int type)
{
    return mainTypeNames[juce::jlimit (0, 6, type)];
}

void NormEqBandIFace::createBand (int band, int route, float f)
{
    // 2 is the one enable value for which getResponse() draws a band.
    setEnable (band, 2);
    // The type has to be written before the width and gain, because both steps below read it back.
    setType (band, getDefaultType (f));
    setRoute (band, route);
    setFreq (band, false, f);
    // A parametric band starts with width 1, a shelf with about 0.707. At 30 Hz the band becomes a
    // low shelf with width 0.707 and gain 0.
    setWidth (band, false, getType (band) == 0 ? 1.0f : std::sqrt (2.0f) / 2.0f);
    if (hasGain (band))
        setGain (band, false, 0.0f);
}

void NormEqBandIFace::getResponse (int band, const EqFreqGrid& grid, const UnitCirclePoint points[], float out[])
{
    // Filled before any early return, so a band that is off yields a flat curve of 1 and not stale
    // data. The array must hold grid.count values.
    std::fill (out, out + grid.count, 1.0f);
    if (getEnable (band) != 2 || grid.count < 1)
        return;
    const float rate = grid.sampleRate;
    const float freq = getFreq (band, false);
    if (band < numGainBands)
    {
        const int type = typeOf (band);
        // Notch and bandpass ignore whatever gain is still stored in the parameter.
        const float gain = (type == typeNotch || type == typeBandpass) ? 0.0f : get (band, 5, false);
        const BiquadDesign design { rate, freq, getWidth (band, false), gain, 1.0f };
        const int code = LinkedEq2Fx::designTypeOfKind ((float) type);
        BiquadSection::multiplyMagSquared (designBiquad (code, design), points, out, grid.count);
        // A narrow peak or notch falls between grid points: its centre value goes on the
        // nearest one, so the drawn curve reaches it.
        if (code == EqParametric || code == EqNotch || code == EqBandPass)
        {
            // The height is in dB and the array holds squared magnitudes, hence the division by 10
            // and not 20: a 6 dB peak gives about 3.98, a notch 1e-12 and a bandpass 1. The value
            // replaces the computed one at that point.
            const float h = code == EqParametric ? gain : (code == EqNotch ? -120.0f : 0.0f);
            out[gridIndexOf (grid, freq)] = std::pow (10.0f, h / 10.0f);
        }
        return;
    }
    // For these bands the width parameter supplies the lookup's whole-number last argument,
    // rounded to nearest, so 3.6 becomes 4. The fourth argument, where the other adapter passes
    // its width, stays at 1.
    const auto* cascade =
        lookupBwBiquadCoeffs (getType (band), rate, freq, 1.0f, (int) std::lround (getWidth (band, false)));
    // When the lookup finds no cascade the curve stays flat.
    if (cascade != nullptr)
        multiplyCascadeMagSquared (*cascade, points, out, grid.count);
}

//==============================================================================
float Ov7Adapters::ScEqBandIFace::get (int index, bool normalised)
{
    // Unlike the main adapter's get(), this takes a parameter index rather than a band, and does
    // not check it.
    return normalised ? processor.getParamNormalized (index) : processor.getParamValue (index);
}

void Ov7Adapters::ScEqBandIFace::set (int index, bool normalised, float value)
{
    if (normalised)
        processor.setParamNormalizedNotifyingHost (index, value);
    else
        processor.setParamValueNotifyingHost (index, value);
}

float Ov7Adapters::ScEqBandIFace::getFreq (int, bool n)
{
    // This adapter serves a single band, so the band argument is ignored. Its parameters lie side
    // by side: type, then frequency, then width.
    return get (typeParam() + 1, n);
}
float Ov7Adapters::ScEqBandIFace::getWidth (int, bool n)
{
    return get (typeParam() + 2, n);
}
float Ov7Adapters::ScEqBandIFace::getGain (int, bool n)
{
    // No gain parameter exists here, so the answer is a constant: 0 as a plain value, the middle
    // of the range when normalised.
    return n ? 0.5f : 0.0f;
}
int Ov7Adapters::ScEqBandIFace::getType (int)
{
    return toInt (get (typeParam(), false));
}
void Ov7Adapters::ScEqBandIFace::setFreq (int, bool n, float v)
{
    set (typeParam() + 1, n, v);
}
void Ov7Adapters::ScEqBandIFace::setWidth (int, bool n, float v)
{
    set (typeParam() + 2, n, v);
}
void Ov7Adapters::ScEqBandIFace::setType (int, int v)
{
    set (typeParam(), false, (float) v);
}

juce::String Ov7Adapters::ScEqBandIFace::getTypeName (int type)
{
    return scTypeNames[juce::jlimit (0, 3, type)];
}

void Ov7Adapters::ScEqBandIFace::getResponse (int, const EqFreqGrid& grid, const UnitCirclePoint points[], float out[])
{
    std::fill (out, out + grid.count, 1.0f);
    // The type is clamped because getType() can return values outside the four known ones. The
    // band has no enable test, so its curve is computed whatever its state.
    const auto* cascade = lookupBwBiquadCoeffs (juce::jlimit (0, 3, getType (0)), grid.sampleRate, getFreq (0, false),
                                                getWidth (0, false), 4);
    if (cascade != nullptr)
        multiplyCascadeMagSquared (*cascade, points, out, grid.count);
}

//==============================================================================
bool Ov7SpectFetcher::fetch (SpectKey key, float* const* dst)
{
    auto* c = dynamic_cast<KvOv7C*> (processor.getEffect());
    // The cast gives null for a missing effect or one of another class; the result is then false
    // and dst is left as it was.
    return c != nullptr && c->getSpect (kind, key, dst);
}
