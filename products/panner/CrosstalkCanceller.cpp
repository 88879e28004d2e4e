/*
 * Cancels loudspeaker crosstalk with a cross-coupled recursive structure: each output is its input
 * minus a filtered, delayed copy of the other output. The filters are either second-order sections
 * or one direct-form IIR per side, as the flags of the design row for the sample rate decide; init
 * allocates that kind and picks the matching process function. Changing the angle selects another
 * column of the same row and reloads coefficients and delays into the existing memory. An optional
 * equaliser follows outside the feedback loop.
 */
#include "CrosstalkCanceller.h"

#include "KvAlloc.h"

#include <cmath>
#include <cstring>

namespace
{
// State values below this magnitude are set to zero after a block, so that decaying feedback does
// not linger in denormal numbers, which are slow to compute with on many processors.
constexpr double flushLevel = 1e-10;

// Stores at writePos and then advances, so between samples writePos points at the oldest entry. A
// read for the current sample has to come before this call.
inline void writeRing (FracDelay& d, float x)
{
    d.buffer[d.writePos] = x;
    if (++d.writePos == d.size)
        d.writePos = 0;
}

void flushRing (FracDelay& d)
{
    for (int32_t i = 0; i < d.size; ++i)
        if (std::fabs (d.buffer[i]) < flushLevel)
            d.buffer[i] = 0.0f;
}

// Variant for section filters and whole-sample delays. The two sides depend on each other's past
// outputs, so the filters run one sample at a time; the equalisers lie outside the loop and can
// take the whole block afterwards.
void processSections (CrosstalkCanceller* c, const float* inL, const float* inR, float* outL, float* outR, uint64_t n)
{
    FracDelay& d1 = c->delay1;
    FracDelay& d2 = c->delay2;
    for (uint64_t i = 0; i < n; ++i)
    {
        // Both inputs are read before either output is written, which lets the caller pass the
        // same buffers for input and output. The mask wraps a negative index: with a mask of 63,
        // writePos 3 and a delay of 5 give -2 & 63 = 62.
        const float r = inR[i] - d1.buffer[(d1.writePos - d1.whole) & d1.mask];
        const float l = inL[i] - d2.buffer[(d2.writePos - d2.whole) & d2.mask];
        outR[i] = r;
        outL[i] = l;
        float yB, yA;
        c->sosB.process (&r, &yB, 1);
        c->sosA.process (&l, &yA, 1);
        // The sides cross here: the filtered right output feeds the delay subtracted from the left
        // input, and the filtered left output the one subtracted from the right.
        writeRing (d2, yB);
        writeRing (d1, yA);
    }
    c->sosA.flushDenormals();
    c->sosB.flushDenormals();
    flushRing (d1);
    flushRing (d2);
    if (c->eqMode != 0)
    {
        c->eqLeft.process (outL, outL, n);
        c->eqRight.process (outR, outR, n);
        c->eqLeft.flushDenormals();
        c->eqRight.flushDenormals();
    }
}

// Same structure with the delay's own read function and either filter kind. The equalisers work on
// outL and outR after l and r have gone to the filters, so equalised samples do not enter the
// feedback.
void processGeneral (CrosstalkCanceller* c, const float* inL, const float* inR, float* outL, float* outR, uint64_t n)
{
    const bool sections = (c->flags & CrosstalkCanceller::flagSections) != 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        const float r = inR[i] - c->delay1.read (&c->delay1);
        const float l = inL[i] - c->delay2.read (&c->delay2);
        outR[i] = r;
        outL[i] = l;
        writeRing (c->delay2, sections ? c->sosB.processSample (r) : c->iirB.processSample (r));
        writeRing (c->delay1, sections ? c->sosA.processSample (l) : c->iirA.processSample (l));
        if (c->eqMode != 0)
        {
            outL[i] = c->eqLeft.processSample (outL[i]);
            outR[i] = c->eqRight.processSample (outR[i]);
        }
    }
    // The filter kind that is not in use has an order or section count of 0 from init's memset, so
    // its flush loop does not run.
    c->sosA.flushDenormals();
    c->sosB.flushDenormals();
    c->iirA.flushDenormals();
    c->iirB.flushDenormals();
    c->eqLeft.flushDenormals();
    c->eqRight.flushDenormals();
    flushRing (c->delay1);
    flushRing (c->delay2);
}
} // namespace

//==============================================================================
SosCascade* SosCascade::create (int sections)
{
    auto* s = static_cast<SosCascade*> (kvCalloc (sizeof (SosCascade)));
    if (s != nullptr && ! init (s, sections))
    {
        free (s);
        return nullptr;
    }
    return s;
}

bool SosCascade::init (SosCascade* s, int n)
{
    // Zeroing first leaves null pointers if an allocation below fails, which lets the caller
    // release a half-built cascade. Zero sections is a valid result: no arrays, and process merely
    // scales by gain.
    std::memset (s, 0, sizeof (SosCascade));
    s->sections = n > 0 ? n : 0;
    if (s->sections == 0)
        return true;
    s->coefs = kvAllocArray<float> (4 * (size_t) s->sections);
    s->state = kvAllocArray<double> (2 * (size_t) s->sections);
    return s->coefs != nullptr && s->state != nullptr;
}

void SosCascade::release (SosCascade* s)
{
    kvFree (s->coefs);
    kvFree (s->state);
    s->coefs = nullptr;
    s->state = nullptr;
}

void SosCascade::free (SosCascade* s)
{
    if (s == nullptr)
        return;
    release (s);
    kvFree (s);
}

void SosCascade::setCoeffs (const float* num, const float* den, float g)
{
    // num and den hold two values per section, for the delays of one and two samples; the leading
    // coefficients are taken as 1 and the scaling is left to gain. They are interleaved with the
    // two-sample pair first, matching the state order in process, where s[0] is the older value.
    for (int i = 0; i < sections; ++i)
    {
        coefs[4 * i] = den[2 * i + 1];
        coefs[4 * i + 1] = num[2 * i + 1];
        coefs[4 * i + 2] = den[2 * i];
        coefs[4 * i + 3] = num[2 * i];
    }
    gain = g;
    // The history was produced by the previous coefficients, so it is dropped with them.
    clear();
}

void SosCascade::process (const float* in, float* out, uint64_t n)
{
    for (uint64_t k = 0; k < n; ++k)
    {
        double v = in[k];
        for (int i = 0; i < sections; ++i)
        {
            const float* c = coefs + 4 * i;
            double* s = state + 2 * i;
            const double w = v - c[0] * s[0] - c[2] * s[1];
            v = c[1] * s[0] + c[3] * s[1] + w;
            s[0] = s[1];
            s[1] = w;
        }
        out[k] = (float) (gain * v);
    }
}

// Differs from process in precision: the value passed from section to section is rounded to float
// here, whereas process keeps it in double until the end.
float SosCascade::processSample (float x)
{
    float v = x;
    for (int i = 0; i < sections; ++i)
    {
        const float* c = coefs + 4 * i;
        double* s = state + 2 * i;
        const double w = (double) v - c[0] * s[0] - c[2] * s[1];
        v = (float) (c[1] * s[0] + c[3] * s[1] + w);
        s[0] = s[1];
        s[1] = w;
    }
    return gain * v;
}

void SosCascade::clear()
{
    if (state != nullptr)
        std::memset (state, 0, sizeof (double) * 2 * (size_t) sections);
}

void SosCascade::flushDenormals()
{
    for (int i = 0; i < 2 * sections; ++i)
        if (std::fabs (state[i]) < flushLevel)
            state[i] = 0.0;
}

//==============================================================================
DirectFormIir* DirectFormIir::create (int order)
{
    auto* f = static_cast<DirectFormIir*> (kvCalloc (sizeof (DirectFormIir)));
    if (f != nullptr && ! init (f, order))
    {
        free (f);
        return nullptr;
    }
    return f;
}

bool DirectFormIir::init (DirectFormIir* f, int n)
{
    std::memset (f, 0, sizeof (DirectFormIir));
    f->order = n > 0 ? n : 0;
    // At least one element is allocated, so that order 0 still has a state array that reset can
    // clear.
    f->state = kvAllocArray<float> ((size_t) (f->order > 0 ? f->order : 1));
    f->a = kvAllocArray<float> ((size_t) f->order + 1);
    f->b = kvAllocArray<float> ((size_t) f->order + 1);
    return f->state != nullptr && f->a != nullptr && f->b != nullptr;
}

void DirectFormIir::release (DirectFormIir* f)
{
    kvFree (f->state);
    kvFree (f->a);
    kvFree (f->b);
    f->state = f->a = f->b = nullptr;
}

void DirectFormIir::free (DirectFormIir* f)
{
    if (f == nullptr)
        return;
    release (f);
    kvFree (f);
}

void DirectFormIir::setCoeffs (const float* bCoeffs, const float* aCoeffs)
{
    // Unlike the section cascade, the history stays, so a caller that wants a clean start calls
    // reset afterwards. a[0] is copied but not used by processSample, which takes it as 1.
    std::memcpy (b, bCoeffs, sizeof (float) * ((size_t) order + 1));
    std::memcpy (a, aCoeffs, sizeof (float) * ((size_t) order + 1));
}

float DirectFormIir::processSample (float x)
{
    // Order 0 is a plain gain; returning here also avoids the division by zero in the modulo
    // below.
    if (order == 0)
        return b[0] * x;
    // state[(pos - k) mod order] is w[n - k] for k = 1 .. order.
    float w = x;
    for (int k = 1; k <= order; ++k)
        w -= a[k] * state[(pos - k + order) % order];
    float y = b[0] * w;
    for (int k = 1; k <= order; ++k)
        y += b[k] * state[(pos - k + order) % order];
    // For k = order the loops above read state[pos], the oldest value, so it may be overwritten
    // only now. With order 4 and pos 1, k = 3 reads index (1 - 3 + 4) % 4 = 2.
    state[pos] = w;
    if (++pos == order)
        pos = 0;
    return y;
}

void DirectFormIir::reset()
{
    std::memset (state, 0, sizeof (float) * (size_t) (order > 0 ? order : 1));
    pos = 0;
}

void DirectFormIir::flushDenormals()
{
    for (int i = 0; i < order; ++i)
        if (std::fabs (state[i]) < flushLevel)
            state[i] = 0.0f;
}

//==============================================================================
CrosstalkCanceller* CrosstalkCanceller::create (int32_t rate)
{
    auto* c = static_cast<CrosstalkCanceller*> (kvCalloc (sizeof (CrosstalkCanceller)));
    if (c != nullptr && ! init (c, rate))
    {
        free (c);
        return nullptr;
    }
    return c;
}

void CrosstalkCanceller::selectRate (int32_t rate)
{
    // A rate that is not in the table falls back to the first entry; sampleRate then holds the
    // rate of the design, not the requested one.
    rateIndex = 0;
    for (int i = 0; i < crosstalkNumRates; ++i)
        if (design->rates[i] == rate)
        {
            rateIndex = i;
            break;
        }
    sampleRate = design->rates[rateIndex];
    flags = design->rows[rateIndex].flags;
}

bool CrosstalkCanceller::init (CrosstalkCanceller* c, int32_t rate)
{
    std::memset (c, 0, sizeof (CrosstalkCanceller));
    c->design = &crosstalkDesigns;
    c->selectRate (rate);
    // The column has to be chosen before loadDesign reads it, and loadDesign has to wait until the
    // filters and delays below own their memory.
    c->chooseColumn (20);
    c->eqMode = 0;

    const CrosstalkRow& row = c->design->rows[c->rateIndex];
    bool ok = true;
    if ((c->flags & flagSections) != 0)
        ok = SosCascade::init (&c->sosA, row.order / 2) && SosCascade::init (&c->sosB, row.order / 2);
    else
        ok = DirectFormIir::init (&c->iirA, row.order) && DirectFormIir::init (&c->iirB, row.order);
    ok = ok && FracDelay::init (&c->delay1, FracDelay::modeInteger, 40, 0.0f)
         && FracDelay::init (&c->delay2, FracDelay::modeInteger, 40, 0.0f)
         && SosCascade::init (&c->eqLeft, row.eqOrder / 2) && SosCascade::init (&c->eqRight, row.eqOrder / 2);
    if (! ok)
        return false;
    c->loadDesign();
    c->process = (c->flags & flagSections) != 0 ? processSections : processGeneral;
    return true;
}

// Releases the members but not the object itself, which suits an embedded or half-initialised
// canceller; free does both. The IIR checks skip the pair that init did not build.
void CrosstalkCanceller::destroy (CrosstalkCanceller* c)
{
    SosCascade::release (&c->sosA);
    SosCascade::release (&c->sosB);
    if (c->iirA.a != nullptr || c->iirA.state != nullptr)
        DirectFormIir::release (&c->iirA);
    if (c->iirB.a != nullptr || c->iirB.state != nullptr)
        DirectFormIir::release (&c->iirB);
    FracDelay::release (&c->delay1);
    FracDelay::release (&c->delay2);
    SosCascade::release (&c->eqLeft);
    SosCascade::release (&c->eqRight);
}

void CrosstalkCanceller::free (CrosstalkCanceller* c)
{
    if (c == nullptr)
        return;
    destroy (c);
    kvFree (c);
}

void CrosstalkCanceller::chooseColumn (int32_t degrees)
{
    const int32_t* angles = design->angles;
    if (degrees <= angles[0])
        angleIndex = 0;
    else if (degrees >= angles[crosstalkNumAngles - 1])
        angleIndex = crosstalkNumAngles - 1;
    else
        for (int i = 1; i < crosstalkNumAngles; ++i)
            if (angles[i] > degrees)
            {
                // Picks the nearer neighbour, and a tie goes to the larger angle: between columns
                // at 10 and 20, 14 gives 10 and 15 gives 20. This relies on ascending angles;
                // requests beyond either end were clamped above.
                angleIndex = degrees - angles[i - 1] < angles[i] - degrees ? i - 1 : i;
                break;
            }
    angle = angles[angleIndex];
}

void CrosstalkCanceller::setAngle (int32_t degrees)
{
    chooseColumn (degrees);
    loadDesign();
}

void CrosstalkCanceller::loadDesign()
{
    const CrosstalkDesign& d = currentDesign();
    if ((flags & flagSections) != 0)
    {
        // The table's num and den are read in the layout of the active filter: two per section
        // here, order + 1 values starting at index 0 for the direct form, which takes no separate
        // gain.
        sosA.setCoeffs (d.num, d.den, d.gain);
        sosB.setCoeffs (d.num, d.den, d.gain);
    }
    else
    {
        iirA.setCoeffs (d.num, d.den);
        iirB.setCoeffs (d.num, d.den);
    }
    // Adding one half before truncating rounds a positive delay to the nearest whole sample, as
    // the integer delay lines need: 7.6 becomes 8 and 7.4 becomes 7.
    const float whole = std::trunc (d.delay + 0.5f);
    delay1.setDelayNow (&delay1, whole);
    delay2.setDelayNow (&delay2, whole);
    // The mode number doubles as its flag bit: mode 1 needs bit 1 and mode 2 needs bit 2, so an
    // equaliser the row does not offer is not loaded.
    for (int k = 1; k <= 2; ++k)
        if (eqMode == k && (flags & k) != 0)
        {
            eqLeft.setCoeffs (d.eq[k - 1].num, d.eq[k - 1].den, d.eq[k - 1].gain);
            eqRight.setCoeffs (d.eq[k - 1].num, d.eq[k - 1].den, d.eq[k - 1].gain);
        }
}

void CrosstalkCanceller::reset()
{
    sosA.clear();
    sosB.clear();
    // reset writes to the state array without checking it, and the pair that init did not build
    // has none; the cascades' clear makes that check itself.
    if (iirA.state != nullptr)
        iirA.reset();
    if (iirB.state != nullptr)
        iirB.reset();
    eqLeft.clear();
    eqRight.clear();
    FracDelay::clear (&delay1);
    FracDelay::clear (&delay2);
}
