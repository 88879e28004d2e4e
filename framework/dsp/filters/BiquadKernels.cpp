#include "BiquadKernels.h"

#include "VectorOps.h"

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
    constexpr int batch = BiquadStereoChain::maxSections;
    BiquadLaneStage stages[batch];
    for (int first = 0; first < sections; first += batch)
    {
        const int count = std::min (batch, sections - first);
        for (int k = 0; k < count; ++k)
            stages[k] = { { coeffs[first + k], coeffs[first + k] }, { statesLeft[first + k], statesRight[first + k] } };
        biquadCascadeLanes (count, stages, left, right, n);
    }
}

namespace
{
constexpr int maxLaneStages = BiquadStereoChain::maxSections;
constexpr BiquadCoeffs identityCoeffs { 1.0, 0.0, 0.0, 0.0, 0.0 };

#if defined(__SSE2__)
/** masked: some lanes pass their signal on, which their stage's keep mask selects. */
template <bool masked>
void runLanes (int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n)
{
    // Both lanes in one vector: the same operations, in the same order, as the scalar pair loop
    // of biquadRunMC.
    __m128d b0[maxLaneStages], b1[maxLaneStages], b2[maxLaneStages], a1[maxLaneStages], a2[maxLaneStages];
    __m128d s0[maxLaneStages], s1[maxLaneStages], keep[maxLaneStages];
    for (int k = 0; k < stages; ++k)
    {
        const BiquadCoeffs& c0 = stage[k].coeffs[0] != nullptr ? *stage[k].coeffs[0] : identityCoeffs;
        const BiquadCoeffs& c1 = stage[k].coeffs[1] != nullptr ? *stage[k].coeffs[1] : identityCoeffs;
        const double* st0 = stage[k].coeffs[0] != nullptr ? stage[k].states[0] : nullptr;
        const double* st1 = stage[k].coeffs[1] != nullptr ? stage[k].states[1] : nullptr;
        b0[k] = _mm_set_pd (c1.b0, c0.b0);
        b1[k] = _mm_set_pd (c1.b1, c0.b1);
        b2[k] = _mm_set_pd (c1.b2, c0.b2);
        a1[k] = _mm_set_pd (c1.a1, c0.a1);
        a2[k] = _mm_set_pd (c1.a2, c0.a2);
        s0[k] = _mm_set_pd (st1 != nullptr ? st1[0] : 0.0, st0 != nullptr ? st0[0] : 0.0);
        s1[k] = _mm_set_pd (st1 != nullptr ? st1[1] : 0.0, st0 != nullptr ? st0[1] : 0.0);
        keep[k] = _mm_castsi128_pd (_mm_set_epi64x (st1 != nullptr ? 0 : -1, st0 != nullptr ? 0 : -1));
    }
    // Software pipeline: at step i, stage k works on sample i - k, fed by what stage k - 1
    // made at the step before. The stages of one step do not wait for each other, so the
    // step costs about one section's latency plus the arithmetic of all, not the latency of
    // the whole cascade. Each sample still meets the sections in order with the same values.
    __m128d pending[maxLaneStages + 1] = {}; // pending[k]: the input waiting for stage k
    auto runStage = [&] (int k) {
        const __m128d x = pending[k];
        const __m128d w = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (a2[k], s1[k])), _mm_mul_pd (a1[k], s0[k]));
        const __m128d y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (b0[k], w), _mm_mul_pd (b1[k], s0[k])),
                                      _mm_mul_pd (b2[k], s1[k]));
        s1[k] = s0[k];
        s0[k] = w;
        // Rounded to float between sections, as each section's output is a float block.
        const __m128d rounded = _mm_cvtps_pd (_mm_cvtpd_ps (y));
        if constexpr (masked)
            pending[k + 1] = _mm_or_pd (_mm_and_pd (keep[k], x), _mm_andnot_pd (keep[k], rounded));
        else
            pending[k + 1] = rounded;
    };
    auto store = [&] (uint64_t j) {
        const __m128 out = _mm_cvtpd_ps (pending[stages]);
        lane0[j] = _mm_cvtss_f32 (out);
        lane1[j] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
    };
    const uint64_t depth = (uint64_t) stages - 1;
    const uint64_t steps = n + depth;
    for (uint64_t i = 0; i < steps; ++i)
    {
        if (i < n)
            pending[0] = _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, lane1[i], lane0[i]));
        // Last stage first: pending[k + 1] is taken before stage k replaces it.
        if (i >= depth && i < n)
        {
            for (int k = stages - 1; k >= 0; --k)
                runStage (k);
        }
        else
        {
            for (int k = stages - 1; k >= 0; --k)
                if (i >= (uint64_t) k && i - (uint64_t) k < n)
                    runStage (k);
        }
        if (i >= depth)
            store (i - depth);
    }
    for (int k = 0; k < stages; ++k)
    {
        alignas (16) double first[2], second[2];
        _mm_store_pd (first, s0[k]);
        _mm_store_pd (second, s1[k]);
        for (int c = 0; c < 2; ++c)
            if (stage[k].coeffs[c] != nullptr)
            {
                stage[k].states[c][0] = first[c];
                stage[k].states[c][1] = second[c];
            }
    }
}
#endif
} // namespace

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define KV_LANES_AVX512 1
 // GCC 12 warns about the deliberately undefined vectors inside some of these intrinsics.
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
 #include <immintrin.h>
 #pragma GCC diagnostic pop
// Multiplies and adds stay separate so that the numbers are the portable kernel's bit for bit.
 #if defined(__clang__) // contracts only within one expression, never across intrinsics
  #define KV_AVX512 __attribute__ ((target ("avx512f")))
 #else
  #define KV_AVX512 __attribute__ ((target ("avx512f"), optimize ("fp-contract=off")))
 #endif
 #define KV_AVX512_INLINE KV_AVX512 __attribute__ ((always_inline)) inline

namespace
{
/** The lane pipeline in vectors of eight doubles: four stages of both lanes to a vector, so
    that up to sixteen stages fit in four vectors (slot p sits in vector p / 4, lanes
    2 (p % 4) and 2 (p % 4) + 1). The stages take the last slots, so the output always leaves
    from the last two lanes; the unused first slots only ever see zeros. Stage k works on
    sample i - D k at step i, taking what its predecessor rounded D steps before (one shift
    across the vectors), so all stages advance at once. With D > 1 a step does not wait for
    the one before it to pass a sample through a whole section: it waits only for each
    section's own recursion, and the steps overlap. The arithmetic, its order and the
    rounding between stages are the portable kernel's. */
template <int V, int D>
struct Lanes512
{
    __m512d b0[V], b1[V], b2[V], a1[V], a2[V], s0[V], s1[V];
    __m512d y[D][V]; // y[p]: the outputs of the last step with i % D == p
    __mmask8 keep[V];

    /** One step with i % D == P. keepSome: some lanes pass their input on. partial: only
        the lanes whose bits are set in active (eight to a vector) advance their states. */
    template <int P, bool keepSome, bool partial>
    KV_AVX512_INLINE void step (__m512d input, __mmask8 inputSlot, uint32_t active)
    {
        __m512d x[V];
        x[0] = _mm512_castsi512_pd (_mm512_alignr_epi64 (_mm512_castpd_si512 (y[P][0]), _mm512_setzero_si512(), 6));
        x[0] = _mm512_mask_mov_pd (x[0], inputSlot, input);
        for (int v = 1; v < V; ++v)
            x[v] = _mm512_castsi512_pd (
                _mm512_alignr_epi64 (_mm512_castpd_si512 (y[P][v]), _mm512_castpd_si512 (y[P][v - 1]), 6));
        for (int v = 0; v < V; ++v)
        {
            const __m512d w = _mm512_sub_pd (_mm512_sub_pd (x[v], _mm512_mul_pd (a2[v], s1[v])), _mm512_mul_pd (a1[v], s0[v]));
            const __m512d out = _mm512_add_pd (_mm512_add_pd (_mm512_mul_pd (b0[v], w), _mm512_mul_pd (b1[v], s0[v])),
                                               _mm512_mul_pd (b2[v], s1[v]));
            const __m512d rounded = _mm512_cvtps_pd (_mm512_cvtpd_ps (out));
            if constexpr (partial)
            {
                const auto on = (__mmask8) (active >> (8 * v));
                s1[v] = _mm512_mask_mov_pd (s1[v], on, s0[v]);
                s0[v] = _mm512_mask_mov_pd (s0[v], on, w);
            }
            else
            {
                s1[v] = s0[v];
                s0[v] = w;
            }
            if constexpr (keepSome)
                y[P][v] = _mm512_mask_mov_pd (rounded, keep[v], x[v]);
            else
                y[P][v] = rounded;
        }
    }
};

/** Sample i of both lanes, as doubles, in every slot. */
KV_AVX512_INLINE __m512d pairAsDoubles512 (const float* lane0, const float* lane1, uint64_t i)
{
    const __m128d pair = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (lane0 + i), _mm_load_ss (lane1 + i)));
    return _mm512_castps_pd (_mm512_broadcast_f32x4 (_mm_castpd_ps (pair)));
}

/** The last slot's output to sample j of both lanes (already rounded: exact). */
KV_AVX512_INLINE void storeLastPair512 (__m512d y, float* lane0, float* lane1, uint64_t j)
{
    const __m128 out = _mm_cvtpd_ps (_mm_castps_pd (_mm512_extractf32x4_ps (_mm512_castpd_ps (y), 3)));
    _mm_store_ss (lane0 + j, out);
    _mm_store_ss (lane1 + j, _mm_shuffle_ps (out, out, 1));
}

template <int V, int D, bool keepSome>
struct Run512
{
    Lanes512<V, D> lanes;
    float* lane0;
    float* lane1;
    uint64_t n, depth;
    int pad;
    __mmask8 inputSlot;

    /** A step of the fill or the drain: stage k (slot pad + k) has started once D k <= i
        and rests again once its last sample is done (i >= n + D k). */
    template <int P>
    KV_AVX512_INLINE void edgeStep (uint64_t i)
    {
        const uint64_t started = std::min<uint64_t> ((uint64_t) pad + i / D + 1, 4 * V);
        uint64_t mask = (1ull << (2 * started)) - 1;
        if (i >= n)
            mask &= ~((1ull << (2 * ((uint64_t) pad + (i - n) / D + 1))) - 1);
        const __m512d input = i < n ? pairAsDoubles512 (lane0, lane1, i) : _mm512_setzero_pd();
        lanes.template step<P, keepSome, true> (input, inputSlot, (uint32_t) mask);
        if (i >= depth)
            storeLastPair512 (lanes.y[P][V - 1], lane0, lane1, i - depth);
    }

    template <int P>
    KV_AVX512_INLINE void steadyStep (uint64_t i)
    {
        lanes.template step<P, keepSome, false> (pairAsDoubles512 (lane0, lane1, i), inputSlot, 0);
        storeLastPair512 (lanes.y[P][V - 1], lane0, lane1, i - depth);
    }

    template <int P = 0>
    KV_AVX512_INLINE void edgeStepAt (uint64_t i)
    {
        if constexpr (P < D)
        {
            if (i % D == (uint64_t) P)
                edgeStep<P> (i);
            else
                edgeStepAt<P + 1> (i);
        }
    }

    template <int P = 0>
    KV_AVX512_INLINE void steadyStepAt (uint64_t i)
    {
        if constexpr (P < D)
        {
            if (i % D == (uint64_t) P)
                steadyStep<P> (i);
            else
                steadyStepAt<P + 1> (i);
        }
    }

    template <int P = 0>
    KV_AVX512_INLINE void steadyRound (uint64_t i)
    {
        if constexpr (P < D)
        {
            steadyStep<P> (i + P);
            steadyRound<P + 1> (i);
        }
    }

    KV_AVX512_INLINE void run()
    {
        // Step i feeds sample i to the first stage and takes sample i - depth from the last.
        const uint64_t steps = n + depth;
        uint64_t i = 0;
        for (; i < std::min (depth, steps); ++i)
            edgeStepAt (i);
        for (; i < n && i % D != 0; ++i)
            steadyStepAt (i);
        for (; i + D <= n; i += D)
            steadyRound (i);
        for (; i < n; ++i)
            steadyStepAt (i);
        for (; i < steps; ++i)
            edgeStepAt (i);
    }
};

template <int V, int D, bool keepSome>
KV_AVX512 void runLanes512 (int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n)
{
    constexpr int slots = 4 * V;
    const int pad = slots - stages; // 0 .. 3: the first vector always holds the first stage
    alignas (64) double c[5][8 * V], st[2][8 * V];
    uint32_t keepBits = 0;
    for (int p = 0; p < slots; ++p)
        for (int ch = 0; ch < 2; ++ch)
        {
            const int k = p - pad, lane = 2 * p + ch;
            const bool on = k >= 0 && stage[k].coeffs[ch] != nullptr;
            const BiquadCoeffs& q = on ? *stage[k].coeffs[ch] : identityCoeffs;
            c[0][lane] = q.b0;
            c[1][lane] = q.b1;
            c[2][lane] = q.b2;
            c[3][lane] = q.a1;
            c[4][lane] = q.a2;
            st[0][lane] = on ? stage[k].states[ch][0] : 0.0;
            st[1][lane] = on ? stage[k].states[ch][1] : 0.0;
            if (k >= 0 && ! on)
                keepBits |= 1u << lane;
        }
    Run512<V, D, keepSome> r;
    for (int v = 0; v < V; ++v)
    {
        r.lanes.b0[v] = _mm512_load_pd (c[0] + 8 * v);
        r.lanes.b1[v] = _mm512_load_pd (c[1] + 8 * v);
        r.lanes.b2[v] = _mm512_load_pd (c[2] + 8 * v);
        r.lanes.a1[v] = _mm512_load_pd (c[3] + 8 * v);
        r.lanes.a2[v] = _mm512_load_pd (c[4] + 8 * v);
        r.lanes.s0[v] = _mm512_load_pd (st[0] + 8 * v);
        r.lanes.s1[v] = _mm512_load_pd (st[1] + 8 * v);
        for (int p = 0; p < D; ++p)
            r.lanes.y[p][v] = _mm512_setzero_pd();
        r.lanes.keep[v] = (__mmask8) (keepBits >> (8 * v));
    }
    r.lane0 = lane0;
    r.lane1 = lane1;
    r.n = n;
    r.depth = (uint64_t) D * (uint64_t) (stages - 1);
    r.pad = pad;
    r.inputSlot = (__mmask8) (3u << (2 * pad));
    r.run();

    for (int v = 0; v < V; ++v)
    {
        _mm512_store_pd (st[0] + 8 * v, r.lanes.s0[v]);
        _mm512_store_pd (st[1] + 8 * v, r.lanes.s1[v]);
    }
    for (int k = 0; k < stages; ++k)
        for (int ch = 0; ch < 2; ++ch)
            if (stage[k].coeffs[ch] != nullptr)
            {
                const int lane = 2 * (k + pad) + ch;
                stage[k].states[ch][0] = st[0][lane];
                stage[k].states[ch][1] = st[1][lane];
            }
}

#ifndef KV_LANES_DELAY
 #define KV_LANES_DELAY 2
#endif

template <bool keepSome>
KV_AVX512 void runLanesAvx512 (int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n)
{
    constexpr int D = KV_LANES_DELAY;
    switch ((stages + 3) / 4)
    {
        case 1: runLanes512<1, D, keepSome> (stages, stage, lane0, lane1, n); break;
        case 2: runLanes512<2, D, keepSome> (stages, stage, lane0, lane1, n); break;
        case 3: runLanes512<3, D, keepSome> (stages, stage, lane0, lane1, n); break;
        default: runLanes512<4, D, keepSome> (stages, stage, lane0, lane1, n); break;
    }
}
} // namespace
#endif

#if KV_LANES_AVX512
 #define KV_LANES_AVX2 1
 #if defined(__clang__)
  #define KV_AVX2 __attribute__ ((target ("avx2")))
 #else
  #define KV_AVX2 __attribute__ ((target ("avx2"), optimize ("fp-contract=off")))
 #endif
 #define KV_AVX2_INLINE KV_AVX2 __attribute__ ((always_inline)) inline

namespace
{
/** The lane pipeline of runLanes512 in vectors of four doubles, for processors without
    AVX-512: two stages of both lanes to a vector (slot p in vector p / 2, lanes 2 (p % 2) and
    2 (p % 2) + 1), up to sixteen stages in eight vectors. With an odd count of stages the first
    slot is unused and only ever sees zeros. Same steps, same arithmetic in the same order. */
template <int V, int D>
struct Lanes256
{
    __m256d b0[V], b1[V], b2[V], a1[V], a2[V], s0[V], s1[V];
    __m256d y[D][V]; // y[p]: the outputs of the last step with i % D == p
    __m256d keep[V];

    /** Lanes whose bits (four to a vector) are set, as a blend mask. */
    static KV_AVX2_INLINE __m256d laneMask (uint32_t bits)
    {
        const __m256i bit = _mm256_set_epi64x (8, 4, 2, 1);
        return _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (_mm256_set1_epi64x (bits & 15u), bit), bit));
    }

    /** One step with i % D == P; as Lanes512::step. padded: the first slot is unused and the
        input goes to the second. */
    template <int P, bool keepSome, bool partial>
    KV_AVX2_INLINE void step (__m256d input, __m256d padded, uint32_t active)
    {
        __m256d x[V];
        x[0] = _mm256_blendv_pd (_mm256_permute2f128_pd (input, y[P][0], 0x20), _mm256_permute2f128_pd (input, input, 0x08),
                                 padded);
        for (int v = 1; v < V; ++v)
            x[v] = _mm256_permute2f128_pd (y[P][v - 1], y[P][v], 0x21);
        for (int v = 0; v < V; ++v)
        {
            const __m256d w = _mm256_sub_pd (_mm256_sub_pd (x[v], _mm256_mul_pd (a2[v], s1[v])), _mm256_mul_pd (a1[v], s0[v]));
            const __m256d out = _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (b0[v], w), _mm256_mul_pd (b1[v], s0[v])),
                                               _mm256_mul_pd (b2[v], s1[v]));
            const __m256d rounded = _mm256_cvtps_pd (_mm256_cvtpd_ps (out));
            if constexpr (partial)
            {
                const __m256d on = laneMask (active >> (4 * v));
                s1[v] = _mm256_blendv_pd (s1[v], s0[v], on);
                s0[v] = _mm256_blendv_pd (s0[v], w, on);
            }
            else
            {
                s1[v] = s0[v];
                s0[v] = w;
            }
            if constexpr (keepSome)
                y[P][v] = _mm256_blendv_pd (rounded, x[v], keep[v]);
            else
                y[P][v] = rounded;
        }
    }
};

/** Sample i of both lanes, as doubles, in both slots. */
KV_AVX2_INLINE __m256d pairAsDoubles256 (const float* lane0, const float* lane1, uint64_t i)
{
    const __m128d pair = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (lane0 + i), _mm_load_ss (lane1 + i)));
    return _mm256_insertf128_pd (_mm256_castpd128_pd256 (pair), pair, 1);
}

/** The last slot's output to sample j of both lanes (already rounded: exact). */
KV_AVX2_INLINE void storeLastPair256 (__m256d y, float* lane0, float* lane1, uint64_t j)
{
    const __m128 out = _mm_cvtpd_ps (_mm256_extractf128_pd (y, 1));
    _mm_store_ss (lane0 + j, out);
    _mm_store_ss (lane1 + j, _mm_shuffle_ps (out, out, 1));
}

template <int V, int D, bool keepSome>
struct Run256
{
    Lanes256<V, D> lanes;
    float* lane0;
    float* lane1;
    uint64_t n, depth;
    int pad;
    __m256d padded;

    /** A step of the fill or the drain, as Run512::edgeStep. */
    template <int P>
    KV_AVX2_INLINE void edgeStep (uint64_t i)
    {
        const uint64_t started = std::min<uint64_t> ((uint64_t) pad + i / D + 1, 2 * V);
        uint64_t mask = (1ull << (2 * started)) - 1;
        if (i >= n)
            mask &= ~((1ull << (2 * ((uint64_t) pad + (i - n) / D + 1))) - 1);
        const __m256d input = i < n ? pairAsDoubles256 (lane0, lane1, i) : _mm256_setzero_pd();
        lanes.template step<P, keepSome, true> (input, padded, (uint32_t) mask);
        if (i >= depth)
            storeLastPair256 (lanes.y[P][V - 1], lane0, lane1, i - depth);
    }

    template <int P>
    KV_AVX2_INLINE void steadyStep (uint64_t i)
    {
        lanes.template step<P, keepSome, false> (pairAsDoubles256 (lane0, lane1, i), padded, 0);
        storeLastPair256 (lanes.y[P][V - 1], lane0, lane1, i - depth);
    }

    template <int P = 0>
    KV_AVX2_INLINE void edgeStepAt (uint64_t i)
    {
        if constexpr (P < D)
        {
            if (i % D == (uint64_t) P)
                edgeStep<P> (i);
            else
                edgeStepAt<P + 1> (i);
        }
    }

    template <int P = 0>
    KV_AVX2_INLINE void steadyStepAt (uint64_t i)
    {
        if constexpr (P < D)
        {
            if (i % D == (uint64_t) P)
                steadyStep<P> (i);
            else
                steadyStepAt<P + 1> (i);
        }
    }

    template <int P = 0>
    KV_AVX2_INLINE void steadyRound (uint64_t i)
    {
        if constexpr (P < D)
        {
            steadyStep<P> (i + P);
            steadyRound<P + 1> (i);
        }
    }

    KV_AVX2_INLINE void run()
    {
        const uint64_t steps = n + depth;
        uint64_t i = 0;
        for (; i < std::min (depth, steps); ++i)
            edgeStepAt (i);
        for (; i < n && i % D != 0; ++i)
            steadyStepAt (i);
        for (; i + D <= n; i += D)
            steadyRound (i);
        for (; i < n; ++i)
            steadyStepAt (i);
        for (; i < steps; ++i)
            edgeStepAt (i);
    }
};

template <int V, int D, bool keepSome>
KV_AVX2 void runLanes256 (int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n)
{
    constexpr int slots = 2 * V;
    const int pad = slots - stages; // 0 or 1: the first vector always holds the first stage
    alignas (32) double c[5][4 * V], st[2][4 * V];
    uint32_t keepBits = 0;
    for (int p = 0; p < slots; ++p)
        for (int ch = 0; ch < 2; ++ch)
        {
            const int k = p - pad, lane = 2 * p + ch;
            const bool on = k >= 0 && stage[k].coeffs[ch] != nullptr;
            const BiquadCoeffs& q = on ? *stage[k].coeffs[ch] : identityCoeffs;
            c[0][lane] = q.b0;
            c[1][lane] = q.b1;
            c[2][lane] = q.b2;
            c[3][lane] = q.a1;
            c[4][lane] = q.a2;
            st[0][lane] = on ? stage[k].states[ch][0] : 0.0;
            st[1][lane] = on ? stage[k].states[ch][1] : 0.0;
            if (k >= 0 && ! on)
                keepBits |= 1u << lane;
        }
    Run256<V, D, keepSome> r;
    for (int v = 0; v < V; ++v)
    {
        r.lanes.b0[v] = _mm256_load_pd (c[0] + 4 * v);
        r.lanes.b1[v] = _mm256_load_pd (c[1] + 4 * v);
        r.lanes.b2[v] = _mm256_load_pd (c[2] + 4 * v);
        r.lanes.a1[v] = _mm256_load_pd (c[3] + 4 * v);
        r.lanes.a2[v] = _mm256_load_pd (c[4] + 4 * v);
        r.lanes.s0[v] = _mm256_load_pd (st[0] + 4 * v);
        r.lanes.s1[v] = _mm256_load_pd (st[1] + 4 * v);
        for (int p = 0; p < D; ++p)
            r.lanes.y[p][v] = _mm256_setzero_pd();
        r.lanes.keep[v] = Lanes256<V, D>::laneMask (keepBits >> (4 * v));
    }
    r.lane0 = lane0;
    r.lane1 = lane1;
    r.n = n;
    r.depth = (uint64_t) D * (uint64_t) (stages - 1);
    r.pad = pad;
    r.padded = pad != 0 ? _mm256_castsi256_pd (_mm256_set1_epi64x (-1)) : _mm256_setzero_pd();
    r.run();

    for (int v = 0; v < V; ++v)
    {
        _mm256_store_pd (st[0] + 4 * v, r.lanes.s0[v]);
        _mm256_store_pd (st[1] + 4 * v, r.lanes.s1[v]);
    }
    for (int k = 0; k < stages; ++k)
        for (int ch = 0; ch < 2; ++ch)
            if (stage[k].coeffs[ch] != nullptr)
            {
                const int lane = 2 * (k + pad) + ch;
                stage[k].states[ch][0] = st[0][lane];
                stage[k].states[ch][1] = st[1][lane];
            }
}

template <bool keepSome>
KV_AVX2 void runLanesAvx2 (int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n)
{
    constexpr int D = KV_LANES_DELAY;
    switch ((stages + 1) / 2)
    {
        case 1: runLanes256<1, D, keepSome> (stages, stage, lane0, lane1, n); break;
        case 2: runLanes256<2, D, keepSome> (stages, stage, lane0, lane1, n); break;
        case 3: runLanes256<3, D, keepSome> (stages, stage, lane0, lane1, n); break;
        case 4: runLanes256<4, D, keepSome> (stages, stage, lane0, lane1, n); break;
        case 5: runLanes256<5, D, keepSome> (stages, stage, lane0, lane1, n); break;
        case 6: runLanes256<6, D, keepSome> (stages, stage, lane0, lane1, n); break;
        case 7: runLanes256<7, D, keepSome> (stages, stage, lane0, lane1, n); break;
        default: runLanes256<8, D, keepSome> (stages, stage, lane0, lane1, n); break;
    }
}
} // namespace
#endif

namespace
{
bool passesSomeLane (int stages, const BiquadLaneStage* stage)
{
    bool masked = false;
    for (int k = 0; k < stages; ++k)
        masked = masked || stage[k].coeffs[0] == nullptr || stage[k].coeffs[1] == nullptr;
    return masked;
}

/** Up to maxLaneStages stages, with the portable kernel. */
void cascadeLanesPortable (int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n)
{
#if defined(__SSE2__)
    if (passesSomeLane (stages, stage))
        runLanes<true> (stages, stage, lane0, lane1, n);
    else
        runLanes<false> (stages, stage, lane0, lane1, n);
#else
    for (int k = 0; k < stages; ++k)
    {
        float* lanes[] = { lane0, lane1 };
        for (int c = 0; c < 2; ++c)
            if (stage[k].coeffs[c] != nullptr)
            {
                float* x[] = { lanes[c] };
                double* s[] = { stage[k].states[c] };
                biquadRunMC (1, x, x, n, stage[k].coeffs[c], s);
            }
    }
#endif
}

#if KV_LANES_AVX2
void cascadeLanesAvx2 (int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n)
{
    if (passesSomeLane (stages, stage))
        runLanesAvx2<true> (stages, stage, lane0, lane1, n);
    else
        runLanesAvx2<false> (stages, stage, lane0, lane1, n);
}
#endif

#if KV_LANES_AVX512
void cascadeLanesAvx512 (int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n)
{
    if (passesSomeLane (stages, stage))
        runLanesAvx512<true> (stages, stage, lane0, lane1, n);
    else
        runLanesAvx512<false> (stages, stage, lane0, lane1, n);
}
#endif

using LaneKernel = void (*) (int, const BiquadLaneStage*, float*, float*, uint64_t);

LaneKernel laneKernelOf (BiquadLaneKernel kernel)
{
    switch (kernel)
    {
        case BiquadLaneKernel::portable: return &cascadeLanesPortable;
#if KV_LANES_AVX512
        case BiquadLaneKernel::avx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f") ? &cascadeLanesAvx512 : nullptr;
#endif
#if KV_LANES_AVX2
        case BiquadLaneKernel::avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") ? &cascadeLanesAvx2 : nullptr;
#endif
        default: return nullptr;
    }
}

LaneKernel chooseLaneKernel()
{
    if (LaneKernel wide = laneKernelOf (BiquadLaneKernel::avx512))
        return wide;
    if (LaneKernel wide = laneKernelOf (BiquadLaneKernel::avx2))
        return wide;
    return &cascadeLanesPortable;
}

// Constant-initialised, so a caller running before the choice is made still finds a kernel.
LaneKernel laneKernel = &cascadeLanesPortable;
[[maybe_unused]] const bool laneKernelChosen = (laneKernel = chooseLaneKernel(), true);

void cascadeLanesWith (LaneKernel kernel, int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n)
{
    if (n == 0)
        return;
    for (int first = 0; first < stages; first += maxLaneStages)
        kernel (std::min (maxLaneStages, stages - first), stage + first, lane0, lane1, n);
}
} // namespace

void biquadCascadeLanes (int stages, const BiquadLaneStage* stage, float* lane0, float* lane1, uint64_t n)
{
    cascadeLanesWith (laneKernel, stages, stage, lane0, lane1, n);
}

bool biquadLaneKernelAvailable (BiquadLaneKernel kernel)
{
    return laneKernelOf (kernel) != nullptr;
}

bool biquadUseLaneKernel (BiquadLaneKernel kernel)
{
    LaneKernel run = laneKernelOf (kernel);
    if (run != nullptr)
        laneKernel = run;
    return run != nullptr;
}

void biquadCascadeLanesWith (BiquadLaneKernel kernel, int stages, const BiquadLaneStage* stage, float* lane0,
                             float* lane1, uint64_t n)
{
    if (LaneKernel run = laneKernelOf (kernel))
        cascadeLanesWith (run, stages, stage, lane0, lane1, n);
}

//==============================================================================
void BiquadStereoChain::prepare (float** io, uint64_t n, bool sumAndDifference)
{
    if (count > 0 && (io[0] != left || io[1] != right || n != length || sumAndDifference != midSide))
        flush();
    if (sections == maxSections)
        flush();
    left = io[0];
    right = io[1];
    length = n;
    midSide = sumAndDifference;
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
    prepare (out, n, false);
    // After everything held on either lane.
    const int k = std::max (depth[0], depth[1]);
    if (k == count)
        stages[count++] = {};
    stages[k] = { { sectionCoeffs, sectionCoeffs }, { stateLeft, stateRight } };
    depth[0] = depth[1] = k + 1;
    ++sections;
}

void BiquadStereoChain::addLane (float** io, uint64_t n, int lane, bool sumAndDifference,
                                 const BiquadCoeffs* sectionCoeffs, double* state)
{
    const int c = lane != 0 ? 1 : 0;
    prepare (io, n, sumAndDifference);
    // After what this lane holds; the other lane's sections are independent of it.
    const int k = depth[c];
    if (k == count)
        stages[count++] = {};
    stages[k].coeffs[c] = sectionCoeffs;
    stages[k].states[c] = state;
    depth[c] = k + 1;
    ++sections;
}

void BiquadStereoChain::flush()
{
    if (count > 0)
    {
        if (midSide)
            sumDiffScaled (left, right, 1.0f, length);
        biquadCascadeLanes (count, stages, left, right, length);
        if (midSide)
        {
            // As the decoding matrix computes it: 0.5 m + 0.5 s and -0.5 s + 0.5 m.
            for (uint64_t i = 0; i < length; ++i)
            {
                const float m = left[i];
                const float s = right[i];
                left[i] = m * 0.5f + s * 0.5f;
                right[i] = s * -0.5f + m * 0.5f;
            }
        }
    }
    count = 0;
    sections = 0;
    depth[0] = depth[1] = 0;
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
