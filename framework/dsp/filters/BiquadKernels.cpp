#include "BiquadKernels.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

void biquadRunMC (int channels, float** in, float** out, uint64_t n, const BiquadCoeffs* coeffs, double** states)
{
    const double b0 = coeffs->b0, b1 = coeffs->b1, b2 = coeffs->b2, a1 = coeffs->a1, a2 = coeffs->a2;
    int ch = 0;

    // Channel pairs run in one loop: two independent recursions hide each other's latency.
    // The older state is subtracted first so only one multiply-subtract sits on the recursion.
    for (; ch + 2 <= channels; ch += 2)
    {
        const float* xl = in[ch];
        const float* xr = in[ch + 1];
        float* yl = out[ch];
        float* yr = out[ch + 1];
        double* sl = states[ch];
        double* sr = states[ch + 1];
        double l0 = sl[0], l1 = sl[1], r0 = sr[0], r1 = sr[1];

        for (uint64_t i = 0; i < n; ++i)
        {
            const double xli = (double) xl[i];
            const double xri = (double) xr[i];
            const double wl = xli - a2 * l1 - a1 * l0;
            const double wr = xri - a2 * r1 - a1 * r0;
            const float outL = (float) (b0 * wl + b1 * l0 + b2 * l1);
            const float outR = (float) (b0 * wr + b1 * r0 + b2 * r1);
            yl[i] = outL;
            yr[i] = outR;
            l1 = l0;
            l0 = wl;
            r1 = r0;
            r0 = wr;
        }

        sl[0] = l0;
        sl[1] = l1;
        sr[0] = r0;
        sr[1] = r1;
        in[ch] += n;
        in[ch + 1] += n;
        out[ch] += n;
        out[ch + 1] += n;
    }

    for (; ch < channels; ++ch)
    {
        const float* x = in[ch];
        float* y = out[ch];
        double* s = states[ch];
        double s0 = s[0], s1 = s[1];

        // Four samples per step with the state rotating through locals; the tail one by one.
        uint64_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const double w0 = (double) x[i] - a2 * s1 - a1 * s0;
            y[i] = (float) (b0 * w0 + b1 * s0 + b2 * s1);
            const double w1 = (double) x[i + 1] - a2 * s0 - a1 * w0;
            y[i + 1] = (float) (b0 * w1 + b1 * w0 + b2 * s0);
            const double w2 = (double) x[i + 2] - a2 * w0 - a1 * w1;
            y[i + 2] = (float) (b0 * w2 + b1 * w1 + b2 * w0);
            const double w3 = (double) x[i + 3] - a2 * w1 - a1 * w2;
            y[i + 3] = (float) (b0 * w3 + b1 * w2 + b2 * w1);
            s1 = w2;
            s0 = w3;
        }
        for (; i < n; ++i)
        {
            const double w = (double) x[i] - a2 * s1 - a1 * s0;
            y[i] = (float) (b0 * w + b1 * s0 + b2 * s1);
            s1 = s0;
            s0 = w;
        }

        s[0] = s0;
        s[1] = s1;
        in[ch] += n;
        out[ch] += n;
    }
}

void biquadCascadeStereo (int sections, const BiquadCoeffs* const* coeffs, double* const* statesLeft,
                          double* const* statesRight, float* left, float* right, uint64_t n)
{
    if (sections <= 0 || n == 0)
        return;
    constexpr int maxSections = BiquadStereoChain::maxSections;
    if (sections > maxSections)
    {
        biquadCascadeStereo (maxSections, coeffs, statesLeft, statesRight, left, right, n);
        biquadCascadeStereo (sections - maxSections, coeffs + maxSections, statesLeft + maxSections,
                             statesRight + maxSections, left, right, n);
        return;
    }

#if defined(__SSE2__)
    // Left and right in the two lanes of a vector: the same operations, in the same order, as
    // the scalar pair loop of biquadRunMC.
    __m128d b0[maxSections], b1[maxSections], b2[maxSections], a1[maxSections], a2[maxSections];
    __m128d s0[maxSections], s1[maxSections];
    for (int k = 0; k < sections; ++k)
    {
        b0[k] = _mm_set1_pd (coeffs[k]->b0);
        b1[k] = _mm_set1_pd (coeffs[k]->b1);
        b2[k] = _mm_set1_pd (coeffs[k]->b2);
        a1[k] = _mm_set1_pd (coeffs[k]->a1);
        a2[k] = _mm_set1_pd (coeffs[k]->a2);
        s0[k] = _mm_set_pd (statesRight[k][0], statesLeft[k][0]);
        s1[k] = _mm_set_pd (statesRight[k][1], statesLeft[k][1]);
    }
    // Software pipeline: at step i, section k works on sample i - k, fed by what section k - 1
    // made at the step before. The sections of one step do not wait for each other, so the
    // step costs about one section's latency plus the arithmetic of all, not the latency of
    // the whole cascade. Each sample still meets the sections in order with the same values.
    __m128d pending[maxSections + 1] = {}; // pending[k]: the input waiting for section k
    auto runSection = [&] (int k) {
        const __m128d x = pending[k];
        const __m128d w = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (a2[k], s1[k])), _mm_mul_pd (a1[k], s0[k]));
        const __m128d y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (b0[k], w), _mm_mul_pd (b1[k], s0[k])),
                                      _mm_mul_pd (b2[k], s1[k]));
        s1[k] = s0[k];
        s0[k] = w;
        // Rounded to float between sections, as each section's output is a float block.
        pending[k + 1] = _mm_cvtps_pd (_mm_cvtpd_ps (y));
    };
    auto store = [&] (uint64_t j) {
        const __m128 out = _mm_cvtpd_ps (pending[sections]);
        left[j] = _mm_cvtss_f32 (out);
        right[j] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
    };
    const uint64_t depth = (uint64_t) sections - 1;
    const uint64_t steps = n + depth;
    for (uint64_t i = 0; i < steps; ++i)
    {
        if (i < n)
            pending[0] = _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, right[i], left[i]));
        // Last section first: pending[k + 1] is taken before section k replaces it.
        if (i >= depth && i < n)
        {
            for (int k = sections - 1; k >= 0; --k)
                runSection (k);
        }
        else
        {
            for (int k = sections - 1; k >= 0; --k)
                if (i >= (uint64_t) k && i - (uint64_t) k < n)
                    runSection (k);
        }
        if (i >= depth)
            store (i - depth);
    }
    for (int k = 0; k < sections; ++k)
    {
        _mm_storel_pd (&statesLeft[k][0], s0[k]);
        _mm_storeh_pd (&statesRight[k][0], s0[k]);
        _mm_storel_pd (&statesLeft[k][1], s1[k]);
        _mm_storeh_pd (&statesRight[k][1], s1[k]);
    }
#else
    double l0[maxSections], l1[maxSections], r0[maxSections], r1[maxSections];
    for (int k = 0; k < sections; ++k)
    {
        l0[k] = statesLeft[k][0];
        l1[k] = statesLeft[k][1];
        r0[k] = statesRight[k][0];
        r1[k] = statesRight[k][1];
    }
    for (uint64_t i = 0; i < n; ++i)
    {
        float xl = left[i], xr = right[i];
        for (int k = 0; k < sections; ++k)
        {
            const BiquadCoeffs& c = *coeffs[k];
            const double wl = (double) xl - c.a2 * l1[k] - c.a1 * l0[k];
            const double wr = (double) xr - c.a2 * r1[k] - c.a1 * r0[k];
            xl = (float) (c.b0 * wl + c.b1 * l0[k] + c.b2 * l1[k]);
            xr = (float) (c.b0 * wr + c.b1 * r0[k] + c.b2 * r1[k]);
            l1[k] = l0[k];
            l0[k] = wl;
            r1[k] = r0[k];
            r0[k] = wr;
        }
        left[i] = xl;
        right[i] = xr;
    }
    for (int k = 0; k < sections; ++k)
    {
        statesLeft[k][0] = l0[k];
        statesLeft[k][1] = l1[k];
        statesRight[k][0] = r0[k];
        statesRight[k][1] = r1[k];
    }
#endif
}

void BiquadStereoChain::add (float** in, float** out, uint64_t n, const BiquadCoeffs* sectionCoeffs,
                             double* stateLeft, double* stateRight)
{
    if (in[0] != out[0] || in[1] != out[1])
    {
        flush();
        float* x[] = { in[0], in[1] };
        float* y[] = { out[0], out[1] };
        double* s[] = { stateLeft, stateRight };
        biquadRunMC (2, x, y, n, sectionCoeffs, s);
        return;
    }
    if (count > 0 && (out[0] != left || out[1] != right || n != length))
        flush();
    if (count == maxSections)
        flush();
    left = out[0];
    right = out[1];
    length = n;
    coeffs[count] = sectionCoeffs;
    statesLeft[count] = stateLeft;
    statesRight[count] = stateRight;
    ++count;
}

void BiquadStereoChain::flush()
{
    if (count > 0)
        biquadCascadeStereo (count, coeffs, statesLeft, statesRight, left, right, length);
    count = 0;
}

void biquadRunRampMC (int channels, float** in, float** out, uint64_t n, BiquadCoeffs* coeffs,
                      const BiquadCoeffs* increments, double** states)
{
    const BiquadCoeffs start = *coeffs;
    const BiquadCoeffs d = *increments;
    BiquadCoeffs c = start;

    // Every channel repeats the same additions from the same start, so all of them (and
    // the coefficients left behind) follow one trajectory.
    for (int ch = 0; ch < channels; ++ch)
    {
        c = start;
        const float* x = in[ch];
        float* y = out[ch];
        double* s = states[ch];
        double s0 = s[0], s1 = s[1];

        for (uint64_t i = 0; i < n; ++i)
        {
            c.b0 += d.b0;
            c.b1 += d.b1;
            c.b2 += d.b2;
            c.a1 += d.a1;
            c.a2 += d.a2;
            const double w = (double) x[i] - c.a1 * s0 - c.a2 * s1;
            y[i] = (float) (c.b0 * w + c.b1 * s0 + c.b2 * s1);
            s1 = s0;
            s0 = w;
        }

        s[0] = s0;
        s[1] = s1;
        in[ch] += n;
        out[ch] += n;
    }

    if (channels > 0)
        *coeffs = c;
    else
        for (uint64_t i = 0; i < n; ++i)
        {
            coeffs->b0 += d.b0;
            coeffs->b1 += d.b1;
            coeffs->b2 += d.b2;
            coeffs->a1 += d.a1;
            coeffs->a2 += d.a2;
        }
}

float biquadCrossfadeMC (int channels, float** in, float** out, uint64_t n, const BiquadCoeffs* oldCoeffs,
                         double** oldStates, const BiquadCoeffs* newCoeffs, double** newStates, float position,
                         float increment)
{
    const BiquadCoeffs p = *oldCoeffs;
    const BiquadCoeffs q = *newCoeffs;
    float t = position;

    for (int ch = 0; ch < channels; ++ch)
    {
        t = position;
        const float* x = in[ch];
        float* y = out[ch];
        double* so = oldStates[ch];
        double* sn = newStates[ch];
        double o0 = so[0], o1 = so[1];
        double n0 = sn[0], n1 = sn[1];

        for (uint64_t i = 0; i < n; ++i)
        {
            const double xi = (double) x[i];
            const double wo = xi - p.a1 * o0 - p.a2 * o1;
            const float yo = (float) (p.b0 * wo + p.b1 * o0 + p.b2 * o1);
            const double wn = xi - q.a1 * n0 - q.a2 * n1;
            const float yn = (float) (q.b0 * wn + q.b1 * n0 + q.b2 * n1);
            o1 = o0;
            o0 = wo;
            n1 = n0;
            n0 = wn;
            y[i] = (1.0f - t) * yo + t * yn;
            t += increment;
        }

        so[0] = o0;
        so[1] = o1;
        sn[0] = n0;
        sn[1] = n1;
        in[ch] += n;
        out[ch] += n;
    }

    if (channels <= 0)
        for (uint64_t i = 0; i < n; ++i)
            t += increment;
    return t;
}

FirstOrderCoeffs designHighPass1P (float rate, float freq, float scale)
{
    const FirstOrderCoeffs through { (double) scale, 0.0, 0.0 };
    if (std::isnan (rate) || std::isnan (freq) || freq < 0.0f)
        return through;

    const float f = std::min (freq, rate * 0.5f);
    if (f == 0.0f)
        return through;

    const double p = onePoleCoef (rate, f);
    const double b0 = (1.0 + p) / 2.0 * scale;
    return { b0, -b0, -p };
}

void firstOrderRun (const float* in, float* out, uint64_t n, const FirstOrderCoeffs& coeffs, double* state)
{
    const double b0 = coeffs.b0, b1 = coeffs.b1, a1 = coeffs.a1;
    double s = *state;
    for (uint64_t i = 0; i < n; ++i)
    {
        const double w = (double) in[i] - a1 * s;
        out[i] = (float) (b0 * w + b1 * s);
        s = w;
    }
    *state = s;
}
