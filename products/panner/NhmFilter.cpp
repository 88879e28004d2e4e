/*
 * Turns an ear angle and distance into one biquad and filters audio with it, gliding between
 * settings so that a change does not click. setParams() gets coefficients from the nearest table
 * entry and either installs them at once or ramps to them. process() spends the ramp sample by
 * sample, then settles on the steady filter or a plain copy. The current coefficients, the steps,
 * the samples remaining and the filter state carry that progress from one block to the next.
 */
#include "NhmFilter.h"

#include "KvAlloc.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double maxOmega = 3.141278494324434;
} // namespace

//==============================================================================
void biquadProcess (const float* in, float* out, uint64_t n, const BiquadCoefs& c, double* state)
{
    double w1 = state[0], w2 = state[1];
    for (uint64_t i = 0; i < n; ++i)
    {
        // Direct form II with a0 taken as 1: the stored values are past w, shared by both halves
        // of the filter. in[i] is read before out[i] is written, so both may be the same buffer.
        const double w = (double) in[i] - c.a1 * w1 - c.a2 * w2;
        out[i] = (float) (c.b0 * w + c.b1 * w1 + c.b2 * w2);
        w2 = w1;
        w1 = w;
    }
    state[0] = w1;
    state[1] = w2;
}

void biquadProcessRamp (const float* in, float* out, uint64_t n, BiquadCoefs& c, const BiquadCoefs& s, double* state)
{
    double w1 = state[0], w2 = state[1];
    for (uint64_t i = 0; i < n; ++i)
    {
        // Stepping before filtering means the last sample of a ramp uses the full target. c
        // belongs to the caller and keeps its progress, so a ramp can be split over several
        // blocks.
        c.b0 += s.b0;
        c.b1 += s.b1;
        c.b2 += s.b2;
        c.a1 += s.a1;
        c.a2 += s.a2;
        const double w = (double) in[i] - c.a1 * w1 - c.a2 * w2;
        out[i] = (float) (c.b0 * w + c.b1 * w1 + c.b2 * w2);
        w2 = w1;
        w1 = w;
    }
    state[0] = w1;
    state[1] = w2;
}

BiquadCoefs biquadSteps (const BiquadCoefs& from, const BiquadCoefs& to, uint64_t n)
{
    // A length of 0 gives zero steps instead of a division by zero.
    const double k = n != 0 ? 1.0 / (double) n : 0.0;
    return { (to.b0 - from.b0) * k, (to.b1 - from.b1) * k, (to.b2 - from.b2) * k, (to.a1 - from.a1) * k,
             (to.a2 - from.a2) * k };
}

BiquadCoefs highShelfDesign (double fs, double f0, double gDb, double q, double scale)
{
    double w;
    if (fs == 0.0)
        w = 2.0 * pi * f0 >= 0.0 ? maxOmega : 1e-4;
    else
        w = 2.0 * pi * f0 / fs;
    // Keeps w strictly between 0 and pi, so half stays within about -pi/4 to pi/4 and the tangent
    // m between -1 and 1.
    w = w < 1e-4 ? 1e-4 : (w > maxOmega ? maxOmega : w);

    const double L = std::pow (10.0, gDb / 20.0);
    const double half = (w - pi / 2.0) / 2.0;
    const double m = std::cos (half) != 0.0 ? std::tan (half) : (std::sin (half) >= 0.0 ? 1e10 : -1e10);
    // This works out as L^-0.25, but at L = 1 the quotient is 0/0, hence the fallback. With gDb =
    // 0, t = u = 1 and v = G = 0, so the numerator is scale times the denominator and the filter
    // is a plain gain.
    const double t = std::fabs (L * L - L) <= 1e-6 ? 1.0 : std::pow ((L - 1.0) / (L * L - L), 0.25);
    const double s = 1.0 / (q > 0.5 ? q : 0.5);
    const double A = t * t + s * t + 1.0, C = t * t - s * t + 1.0, v = 2.0 * (1.0 - t * t);
    const double u = std::sqrt (L) * t, sn = s * u, F = u * u + 1.0, G = 2.0 * (1.0 - u * u);
    const double D = A + v * m + C * m * m;
    const double invD = D != 0.0 ? 1.0 / D : 1e10;
    BiquadCoefs c;
    // The resulting gain is scale at 0 Hz and scale * L at Nyquist: with scale = 1 and gDb = 6.02,
    // 1 and about 2.
    c.b0 = scale * ((sn + F) + G * m + (F - sn) * m * m) * invD;
    c.b1 = scale * (4.0 * F * m + G * (1.0 + m * m)) * invD;
    c.b2 = scale * ((sn + F) * m * m + G * m + (F - sn)) * invD;
    c.a1 = (2.0 * m * (A + C) + v * (1.0 + m * m)) * invD;
    c.a2 = (A * m * m + v * m + C) * invD;
    return c;
}

BiquadCoefs highShelfDesignQ (double fs, double f0, double gDb, double scale)
{
    return highShelfDesign (fs, f0, gDb, 0.70710677, scale);
}

FirstOrderShelf firstOrderShelfDesign (double fs, double f0, double gDb, double scale)
{
    // At 0 dB h, r and o are all zero and leave no quadratic to solve for the pole.
    if (gDb == 0.0)
        return { scale, 0.0, 0.0 };
    const double h = std::pow (10.0, gDb / 20.0) - 1.0;
    double w = fs == 0.0 ? (2.0 * pi * f0 >= 0.0 ? maxOmega : 1e-4) : 2.0 * pi * f0 / fs;
    w = w < 1e-4 ? 1e-4 : (w > maxOmega ? maxOmega : w);
    const double c = std::cos (w);
    const double r = 4.0 * h * h * (1.0 + c) + 8.0 * h;
    const double o = 2.0 * c * (h * h + 2.0 * h) + 2.0 * h * h;
    const double e = r * r - 4.0 * o * o;
    const double root = e < 0.0 ? 0.0 : std::sqrt (e);
    // The pole solves o*p*p + r*p + o = 0, whose roots multiply to 1. r has the sign of gDb, so
    // boost and cut take opposite signs of root to reach the smaller one.
    double pole;
    if (o == 0.0)
        pole = gDb > 0.0 ? 1e10 : -1e10;
    else
        pole = gDb > 0.0 ? (root - r) / (2.0 * o) : (-r - root) / (2.0 * o);
    if (std::fabs (pole) >= 1.0)
        return { 1.0, 0.0, 0.0 };
    return { scale * (h + 2.0 + pole * h) / 2.0, scale * (2.0 * pole + h + pole * h) / 2.0, pole };
}

//==============================================================================
int nhmDistanceIndex (float d)
{
    if (d <= nhmDistances[0])
        return 0;
    if (d >= nhmDistances[nhmNumDistances - 1])
        return nhmNumDistances - 1;
    int lo = 0, hi = nhmNumDistances - 1;
    // Keeps nhmDistances[lo] <= d < nhmDistances[hi], which needs an ascending table. Once they
    // are neighbours the nearer wins, and a tie goes to the lower index.
    while (lo + 1 < hi)
    {
        const int mid = (lo + hi) / 2;
        if (nhmDistances[mid] <= d)
            lo = mid;
        else
            hi = mid;
    }
    return d - nhmDistances[lo] > nhmDistances[lo + 1] - d ? lo + 1 : lo;
}

NhmEntry nhmEntry (const NhmParams& p)
{
    if (p.modelOn == 0)
        return { 0, 1.0f, 0.0f, 0.0f };
    // fmin and fmax drop a NaN operand, so a NaN angle becomes 0 and the cast below stays defined.
    // Columns are 5 degrees apart: 92 / 5 = 18.4 gives 18, 93 / 5 = 18.6 gives 19.
    const float angle = std::fmin (180.0f, std::fmax (0.0f, p.earAngle));
    int angleIndex = (int) std::round (angle / 5.0f);
    angleIndex = angleIndex > nhmNumAngles - 1 ? nhmNumAngles - 1 : angleIndex;
    const float distance = std::fmin (1.5f, std::fmax (0.13625f, p.distanceMetres));
    return nhmTable[nhmDistanceIndex (distance)][angleIndex];
}

BiquadCoefs nhmDesign (const NhmFilter* f, const NhmParams& p)
{
    const NhmEntry e = nhmEntry (p);
    if (e.kind == 0)
        return { e.gain, 0.0, 0.0, 0.0, 0.0 };
    if (e.kind == 1)
    {
        const float nyquist = f->sampleRate / 2.0f;
        const float freq = e.frequency < 0.0f ? 0.0f : (e.frequency < nyquist ? e.frequency : nyquist);
        if (freq == nyquist)
            return { e.gain, 0.0, 0.0, 0.0, 0.0 };
        // A one-pole low-pass: the factor 1 - pole makes the gain at 0 Hz equal e.gain whatever
        // the pole.
        const double pole = onePoleCoef (f->sampleRate, freq);
        return { (1.0 - pole) * e.gain, 0.0, 0.0, -pole, 0.0 };
    }
    return highShelfDesign (f->sampleRate, e.frequency, e.shelfDb, 0.70710677, e.gain);
}

//==============================================================================
NhmFilter* NhmFilter::create (float sampleRate)
{
    auto* f = static_cast<NhmFilter*> (kvCalloc (sizeof (NhmFilter)));
    // A failed allocation skips init() and reaches the caller as null.
    if (f != nullptr)
        init (f, sampleRate);
    return f;
}

void NhmFilter::init (NhmFilter* f, float sampleRate)
{
    *f = NhmFilter {};
    f->sampleRate = sampleRate;
}

void NhmFilter::free (NhmFilter* f)
{
    kvFree (f);
}

void NhmFilter::startRamp (const NhmParams& params)
{
    currentParams = params;
    target = nhmDesign (this, params);
    steps = biquadSteps (current, target, rampLength);
    remaining = rampLength;
}

void NhmFilter::setParams (const NhmParams& params, bool ramped)
{
    if (ramped && rampLength != 0)
    {
        // A ramp that has not yet used a sample can be restarted from current. Once under way it
        // runs to its end, and the new settings wait in a single slot that a further call in
        // mid-ramp overwrites.
        if (remaining == 0 || remaining >= rampLength)
            startRamp (params);
        else
        {
            pendingParams = params;
            pendingSet = true;
        }
        return;
    }
    currentParams = params;
    target = current = nhmDesign (this, params);
    remaining = 0;
    pendingSet = false;
    active = params.modelOn;
}

void NhmFilter::process (const float* in, float* out, uint64_t n)
{
    while (n > 0)
    {
        if (remaining == 0 && pendingSet)
        {
            startRamp (pendingParams);
            pendingSet = false;
        }
        if (remaining != 0)
        {
            // The block is split where the ramp ends: with 100 samples remaining and n = 256, 100
            // are ramped and the loop returns for the other 156.
            const uint64_t m = remaining < n ? remaining : n;
            biquadProcessRamp (in, out, m, current, steps, state);
            remaining -= m;
            if (remaining == 0)
            {
                // Replaces the summed steps with the exact target, removing their rounding error.
                // active changes only now, so switching the model off glides to unity gain before
                // the plain copy takes over.
                current = target;
                active = currentParams.modelOn;
            }
            in += m;
            out += m;
            n -= m;
            continue;
        }
        if (active != 0)
            biquadProcess (in, out, n, current, state);
        else if (in != out)
            std::memcpy (out, in, sizeof (float) * n);
        return;
    }
}
