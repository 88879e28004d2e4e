/*
 * Filters float audio through a cascade of second-order sections, computing in double.
 * Coefficients are packed as a2, b2, a1, b1 for each section, and every channel keeps two past
 * values per section, the older one first. process spends any pending ramp sample by sample and
 * gives the rest of the block to processSteady, which runs groups of sections over short chunks,
 * two channels at a time. processJobs instead interleaves several small banks that are not ramping
 * and falls back to process for the others. The bank owns its arrays, and a null coeffs marks one
 * that cannot run.
 */
#include "BiquadBank.h"

#include "BiquadCascade.h"
#include "KvAlloc.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#include <initializer_list>
#include <new>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#endif

namespace
{
constexpr uint64_t chunkLength = 64; // samples per pass of a section group over the chunk buffer

/** Four sections over m samples of buf, in place. */
void runFourSections (double* buf, uint64_t m, const double* c, double* s)
{
    // Section j takes its coefficients from c[4 * j] on and its past values from s[2 * j] on.
    // Everything is held in locals during the loop and the past values are written back once at
    // the end.
    const double a20 = c[0], b20 = c[1], a10 = c[2], b10 = c[3];
    const double a21 = c[4], b21 = c[5], a11 = c[6], b11 = c[7];
    const double a22 = c[8], b22 = c[9], a12 = c[10], b12 = c[11];
    const double a23 = c[12], b23 = c[13], a13 = c[14], b13 = c[15];
    double p0 = s[0], q0 = s[1], p1 = s[2], q1 = s[3], p2 = s[4], q2 = s[5], p3 = s[6], q3 = s[7];

    for (uint64_t i = 0; i < m; ++i)
    {
        double x = buf[i];
        // Here p0 is w from two samples ago and q0 from one ago. The leading coefficient b0 is
        // taken as 1, which is why a separate gain exists. With b10 = 1 and the other coefficients
        // 0, the input 1, 0, 0 leaves this section as 1, 1, 0.
        double w = x - a20 * p0 - a10 * q0;
        x = w + b10 * q0 + b20 * p0;
        p0 = q0;
        q0 = w;
        w = x - a21 * p1 - a11 * q1;
        x = w + b11 * q1 + b21 * p1;
        p1 = q1;
        q1 = w;
        w = x - a22 * p2 - a12 * q2;
        x = w + b12 * q2 + b22 * p2;
        p2 = q2;
        q2 = w;
        w = x - a23 * p3 - a13 * q3;
        x = w + b13 * q3 + b23 * p3;
        p3 = q3;
        q3 = w;
        buf[i] = x;
    }

    s[0] = p0, s[1] = q0, s[2] = p1, s[3] = q1, s[4] = p2, s[5] = q2, s[6] = p3, s[7] = q3;
}

#if defined(__SSE2__)
/** K (1..4) sections over the same m samples of two buffers, in place: exactly those sections
    run one after another on each buffer. The buffers share the lanes of one vector, and the
    sections are pipelined by one sample (section j works on sample i - j at step i), so no
    section waits for the one before it within a step. */
template <int K>
void runSectionsPair (double* bufA, double* bufB, uint64_t m, const double* c, double* sa, double* sb)
{
    if (m == 0)
        return;
    __m128d a2[K], b2[K], a1[K], b1[K], p[K], q[K];
    for (int j = 0; j < K; ++j)
    {
        a2[j] = _mm_set1_pd (c[4 * j]);
        b2[j] = _mm_set1_pd (c[4 * j + 1]);
        a1[j] = _mm_set1_pd (c[4 * j + 2]);
        b1[j] = _mm_set1_pd (c[4 * j + 3]);
        // _mm_set_pd takes the high lane first, so bufA occupies the low lane and bufB the high
        // one throughout.
        p[j] = _mm_set_pd (sb[2 * j], sa[2 * j]);
        q[j] = _mm_set_pd (sb[2 * j + 1], sa[2 * j + 1]);
    }
    // pending[j] is the input waiting for section j, and pending[K] is the finished output.
    __m128d pending[K + 1] = {};
    auto section = [&] (int j) {
        const __m128d x = pending[j];
        // The subtractions and additions follow the order of the scalar code; regrouping them
        // would change the rounding.
        const __m128d w = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (a2[j], p[j])), _mm_mul_pd (a1[j], q[j]));
        pending[j + 1] = _mm_add_pd (_mm_add_pd (w, _mm_mul_pd (b1[j], q[j])), _mm_mul_pd (b2[j], p[j]));
        p[j] = q[j];
        q[j] = w;
    };
    // The last section lags K - 1 samples behind the first, so as many extra steps empty the
    // pipeline. With K = 4 and m = 64 there are 67 steps: step 3 delivers sample 0 and step 66
    // delivers sample 63.
    constexpr uint64_t depth = (uint64_t) K - 1;
    for (uint64_t i = 0; i < m + depth; ++i)
    {
        if (i < m)
            pending[0] = _mm_set_pd (bufB[i], bufA[i]);
        // Last section first: pending[j + 1] is taken before section j replaces it.
        if (i >= depth && i < m)
        {
            // In the middle of the block every section has a valid sample, so no test per section
            // is needed.
            for (int j = K - 1; j >= 0; --j)
                section (j);
        }
        else
        {
            // While the pipeline fills or empties, a section runs only if sample i - j exists;
            // otherwise its past values would be advanced by a sample that is not there. Blocks
            // shorter than K are handled wholly here.
            for (int j = K - 1; j >= 0; --j)
                if (i >= (uint64_t) j && i - (uint64_t) j < m)
                    section (j);
        }
        if (i >= depth)
        {
            // Writing in place is possible because index i - depth is never ahead of the input
            // already read.
            _mm_storel_pd (&bufA[i - depth], pending[K]);
            _mm_storeh_pd (&bufB[i - depth], pending[K]);
        }
    }
    for (int j = 0; j < K; ++j)
    {
        _mm_storel_pd (&sa[2 * j], p[j]);
        _mm_storeh_pd (&sb[2 * j], p[j]);
        _mm_storel_pd (&sa[2 * j + 1], q[j]);
        _mm_storeh_pd (&sb[2 * j + 1], q[j]);
    }
}

void runFourSectionsPair (double* bufA, double* bufB, uint64_t m, const double* c, double* sa, double* sb)
{
    runSectionsPair<4> (bufA, bufB, m, c, sa, sb);
}

/** The last 1..3 sections of a cascade, pipelined the same way. */
void runRestPair (int rest, double* bufA, double* bufB, uint64_t m, const double* c, double* sa, double* sb)
{
    // The section count is a template argument, so the run-time value has to be mapped to it. A
    // rest of 0 is normal and does nothing.
    switch (rest)
    {
        case 1: runSectionsPair<1> (bufA, bufB, m, c, sa, sb); break;
        case 2: runSectionsPair<2> (bufA, bufB, m, c, sa, sb); break;
        case 3: runSectionsPair<3> (bufA, bufB, m, c, sa, sb); break;
        default: break;
    }
}
#else
void runFourSectionsPair (double* bufA, double* bufB, uint64_t m, const double* c, double* sa, double* sb)
{
    runFourSections (bufA, m, c, sa);
    runFourSections (bufB, m, c, sb);
}

// Declared ahead because runRestPair below calls it before its definition.
void runOneSectionPair (double* bufA, double* bufB, uint64_t m, const double* c, double* sa, double* sb);

void runRestPair (int rest, double* bufA, double* bufB, uint64_t m, const double* c, double* sa, double* sb)
{
    for (int r = 0; r < rest; ++r)
        runOneSectionPair (bufA, bufB, m, c + 4 * r, sa + 2 * r, sb + 2 * r);
}
#endif

void runOneSection (double* buf, uint64_t m, const double* c, double* s)
{
    const double a2 = c[0], b2 = c[1], a1 = c[2], b1 = c[3];
    double p = s[0], q = s[1];
    for (uint64_t i = 0; i < m; ++i)
    {
        const double w = buf[i] - a2 * p - a1 * q;
        buf[i] = w + b1 * q + b2 * p;
        p = q;
        q = w;
    }
    s[0] = p;
    s[1] = q;
}

/** One section over the same m samples of two buffers; the two recursions overlap. */
[[maybe_unused]] void runOneSectionPair (double* bufA, double* bufB, uint64_t m, const double* c, double* sa, double* sb)
{
    // Both channels share one set of coefficients but keep separate past values. The SSE2 build
    // has no call to this function, hence the attribute.
    const double a2 = c[0], b2 = c[1], a1 = c[2], b1 = c[3];
    double pa = sa[0], qa = sa[1], pb = sb[0], qb = sb[1];
    for (uint64_t i = 0; i < m; ++i)
    {
        const double wa = bufA[i] - a2 * pa - a1 * qa;
        const double wb = bufB[i] - a2 * pb - a1 * qb;
        bufA[i] = wa + b1 * qa + b2 * pa;
        bufB[i] = wb + b1 * qb + b2 * pb;
        pa = qa;
        qa = wa;
        pb = qb;
        qb = wb;
    }
    sa[0] = pa;
    sa[1] = qa;
    sb[0] = pb;
    sb[1] = qb;
}
} // namespace

// Reorders coefficients given as pairs (b1, b2) and (a1, a2) into the order a2, b2, a1, b1 that
// the section loops read. For section 1, aPairs[2] goes to dst[6] and aPairs[3] to dst[4]. Both
// leading coefficients are implied to be 1, and dst needs room for 4 * sections values.
void packBiquadCoeffs (int sections, double* dst, const double* bPairs, const double* aPairs)
{
    for (int k = 0; k < sections; ++k)
    {
        dst[4 * k] = aPairs[2 * k + 1];
        dst[4 * k + 1] = bPairs[2 * k + 1];
        dst[4 * k + 2] = aPairs[2 * k];
        dst[4 * k + 3] = bPairs[2 * k];
    }
}

//==============================================================================
BiquadBank* BiquadBank::create (int channels, int sections)
{
    void* memory = kvCalloc (sizeof (BiquadBank));
    if (memory == nullptr)
        return nullptr;

    auto* bank = new (memory) BiquadBank;
    // A failed init has already released its arrays, so only the record itself is left to free.
    if (! init (bank, channels, sections))
    {
        kvFree (memory);
        return nullptr;
    }
    return bank;
}

bool BiquadBank::init (BiquadBank* bank, int numChannels, int sections)
{
    if (bank == nullptr)
        return false;

    // Zeroing makes all array pointers null, which lets freeArrays run after a partial failure. It
    // also forgets arrays the bank already had, so call init only on a bank that holds none.
    std::memset (static_cast<void*> (bank), 0, sizeof (BiquadBank));
    // Values out of range are adjusted without an error: zero channels or sections become one.
    bank->channels = std::clamp (numChannels, 1, maxChannels);
    bank->maxSections = std::max (sections, 1);
    bank->activeSections = bank->maxSections;

    const size_t packed = 4 * (size_t) bank->maxSections;
    // coeffs is the set in use, target the set a ramp leads to, deltas the change per sample, and
    // work the scratch copy that moves during a ramp.
    bank->coeffs = kvAllocArray<double> (packed);
    bank->work = kvAllocArray<double> (packed);
    bank->deltas = kvAllocArray<double> (packed);
    bank->target = kvAllocArray<double> (packed);
    bool ok = bank->coeffs != nullptr && bank->work != nullptr && bank->deltas != nullptr && bank->target != nullptr;
    for (int ch = 0; ch < bank->channels; ++ch)
    {
        bank->state[ch] = kvAllocArray<double> (2 * (size_t) bank->maxSections);
        ok = ok && bank->state[ch] != nullptr;
    }

    if (! ok)
        freeArrays (bank);
    return ok;
}

void BiquadBank::destroy (BiquadBank* bank)
{
    if (bank == nullptr)
        return;
    // The record is freed as well, so this suits a bank from create and not one set up by init in
    // storage of another kind.
    freeArrays (bank);
    kvFree (bank);
}

void BiquadBank::freeArrays (BiquadBank* bank)
{
    if (bank == nullptr)
        return;

    // The pointers are set to null so that later calls see the bank as empty; process and the
    // coefficient setters test coeffs for that.
    for (double** p : { &bank->coeffs, &bank->work, &bank->deltas, &bank->target })
    {
        kvFree (*p);
        *p = nullptr;
    }
    for (double*& s : bank->state)
    {
        kvFree (s);
        s = nullptr;
    }
    bank->rampRemaining = 0;
}

void BiquadBank::setCoeffs (const double* bPairs, const double* aPairs, double newGain)
{
    if (coeffs == nullptr)
        return;
    // Takes effect at once: a running ramp is abandoned and the past values are cleared. Both
    // arrays must hold activeSections pairs, so the count has to be right before the call.
    gain = newGain;
    rampRemaining = 0;
    packBiquadCoeffs (activeSections, coeffs, bPairs, aPairs);
    clearState();
}

void BiquadBank::loadCascade (const BiquadCascade* cascade)
{
    if (cascade == nullptr || coeffs == nullptr)
        return;
    // Set before setCoeffs, which packs exactly this many sections. A cascade longer than
    // maxSections is cut to its first maxSections sections.
    activeSections = std::clamp (cascade->sections, 1, maxSections);
    setCoeffs (cascade->b, cascade->a, cascade->gain);
}

void BiquadBank::setActiveSections (int n)
{
    // Only the count changes. Sections that come into use keep whatever coefficients and past
    // values they had, so raising the count calls for setCoeffs afterwards.
    activeSections = std::clamp (n, 1, maxSections);
}

void BiquadBank::copyCoeffs (const BiquadBank& source)
{
    if (coeffs == nullptr || source.coeffs == nullptr)
        return;
    activeSections = std::clamp (source.activeSections, 1, maxSections);
    // These are the source's current values: if it is in the middle of a ramp, this bank receives
    // the intermediate set and stays on it.
    std::copy (source.coeffs, source.coeffs + 4 * activeSections, coeffs);
    gain = source.gain;
    rampRemaining = 0;
    clearState();
}

void BiquadBank::clearState()
{
    // Clears the room for maxSections, not just the active ones, so nothing stale is left in
    // sections that are idle now.
    for (int ch = 0; ch < channels; ++ch)
        if (state[ch] != nullptr)
            std::fill (state[ch], state[ch] + 2 * maxSections, 0.0);
}

void BiquadBank::startRamp (int sections, const double* bPairs, const double* aPairs, double newGain)
{
    if (coeffs == nullptr)
        return;

    const int n = std::clamp (sections, 1, maxSections);
    // Without a ramp length the switch is immediate and clears the past values, whereas the ramp
    // below keeps those of the sections already running.
    if (rampLength <= 0)
    {
        activeSections = n;
        setCoeffs (bPairs, aPairs, newGain);
        return;
    }

    // Sections joining the cascade begin as pass-through with nothing stored in them.
    for (int k = activeSections; k < n; ++k)
    {
        // With all four coefficients zero, w and the output both equal the input, so a new section
        // joins without a jump.
        std::fill (coeffs + 4 * k, coeffs + 4 * k + 4, 0.0);
        for (int ch = 0; ch < channels; ++ch)
            state[ch][2 * k] = state[ch][2 * k + 1] = 0.0;
    }

    // When the count shrinks, the surplus sections leave at once instead of being faded out;
    // should they return in a later ramp, the loop above resets them.
    activeSections = n;
    packBiquadCoeffs (n, target, bPairs, aPairs);
    targetGain = newGain;
    const double h = (double) (1.0f / (float) rampLength);
    gainIncrement = (targetGain - gain) * h;
    // The steps start from the values in use now, which processRamp keeps up to date, so a ramp
    // begun during another continues from where that one stands.
    for (int i = 0; i < 4 * n; ++i)
        deltas[i] = (target[i] - coeffs[i]) * h;
    rampRemaining = rampLength;
}

void BiquadBank::startRamp (const BiquadCascade* cascade)
{
    if (cascade != nullptr)
        startRamp (cascade->sections, cascade->b, cascade->a, cascade->gain);
}

//==============================================================================
void BiquadBank::process (float* const* in, float* const* out, uint64_t n)
{
    if (coeffs == nullptr || n == 0)
        return;

    uint64_t done = 0;
    if (rampRemaining > 0)
    {
        // A ramp can span several calls. With 100 samples to go and blocks of 64, the first call
        // ramps all 64 samples; the second ramps 36 and runs the other 28 with the final set.
        const uint64_t m = std::min ((uint64_t) rampRemaining, n);
        processRamp (in, out, m);
        rampRemaining -= (int64_t) m;
        if (rampRemaining == 0)
        {
            // Repeated additions gather rounding errors, and the step itself was rounded as a
            // float, so the exact target replaces the sum at the end.
            std::copy (target, target + 4 * activeSections, coeffs);
            gain = targetGain;
        }
        done = m;
    }

    if (done == n)
        return;

    float* restIn[maxChannels];
    float* restOut[maxChannels];
    for (int ch = 0; ch < channels; ++ch)
    {
        restIn[ch] = in[ch] + done;
        restOut[ch] = out[ch] + done;
    }
    processSteady (restIn, restOut, n - done);
}

namespace
{
/** The jobs sample by sample, in list order within each sample, every channel of a job before
    the next job. States are kept channel by channel side by side (s[job][value][channel]),
    so the channels of a section step can share vector operations. */
template <int jobs, int channels>
void runJobs (const BiquadBank::Job* job, uint64_t n)
{
    // The arrays have room for two sections in each job, the most that processJobs lets through.
    // With one section, the past values of the second are neither loaded, used nor stored.
    double c[jobs][8];
    alignas (16) double st[jobs][4][channels];
    double g[jobs];
    bool two[jobs];
    const float* in[jobs][channels];
    float* out[jobs][channels];
    for (int j = 0; j < jobs; ++j)
    {
        const BiquadBank& b = *job[j].bank;
        two[j] = b.activeSections == 2;
        std::fill (c[j], c[j] + 8, 0.0);
        std::copy (b.coeffs, b.coeffs + 4 * b.activeSections, c[j]);
        g[j] = b.gain;
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int k = 0; k < 2 * b.activeSections; ++k)
                st[j][k][ch] = b.state[ch][k];
            in[j][ch] = job[j].in[ch];
            out[j][ch] = job[j].out[ch];
        }
    }

    // Since jobs take turns within a sample, a job may read the output of an earlier job in the
    // list: sample i is already written when it gets there.
    for (uint64_t i = 0; i < n; ++i)
        for (int j = 0; j < jobs; ++j)
        {
            alignas (16) double x[channels];
            for (int ch = 0; ch < channels; ++ch)
                x[ch] = (double) in[j][ch][i];
            for (int section = 0; section < 2; ++section)
            {
                if (section == 1 && ! two[j])
                    break;
                const double* cs = c[j] + 4 * section;
                double* s0 = st[j][2 * section];
                double* s1 = st[j][2 * section + 1];
                for (int ch = 0; ch < channels; ++ch)
                {
                    const double w = x[ch] - cs[0] * s0[ch] - cs[2] * s1[ch];
                    x[ch] = w + cs[3] * s1[ch] + cs[1] * s0[ch];
                    s0[ch] = s1[ch];
                    s1[ch] = w;
                }
            }
            // The gain is applied in double, before the only rounding to float.
            for (int ch = 0; ch < channels; ++ch)
                out[j][ch][i] = (float) (x[ch] * g[j]);
        }

    for (int j = 0; j < jobs; ++j)
    {
        // Only the active sections are written back; a bank with room for a single section has no
        // more than two values per channel.
        const BiquadBank& b = *job[j].bank;
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < 2 * b.activeSections; ++k)
                b.state[ch][k] = st[j][k][ch];
    }
}

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
/** The stereo case with both channels of a section step in one vector; the arithmetic is
    the scalar loop's, operation for operation, so the results are the same bit for bit. */
template <int jobs>
void runJobsStereo (const BiquadBank::Job* job, uint64_t n)
{
    __m128d c[jobs][8];
    __m128d st[jobs][4];
    __m128d g[jobs];
    bool two[jobs];
    const float* in[jobs][2];
    float* out[jobs][2];
    for (int j = 0; j < jobs; ++j)
    {
        const BiquadBank& b = *job[j].bank;
        two[j] = b.activeSections == 2;
        // The bound keeps a bank allocated for one section from being read past its four
        // coefficients.
        for (int k = 0; k < 8; ++k)
            c[j][k] = _mm_set1_pd (k < 4 * b.activeSections ? b.coeffs[k] : 0.0);
        for (int k = 0; k < 4; ++k)
            st[j][k] = k < 2 * b.activeSections ? _mm_set_pd (b.state[1][k], b.state[0][k]) : _mm_setzero_pd();
        g[j] = _mm_set1_pd (b.gain);
        for (int ch = 0; ch < 2; ++ch)
        {
            in[j][ch] = job[j].in[ch];
            out[j][ch] = job[j].out[ch];
        }
    }

    for (uint64_t i = 0; i < n; ++i)
        for (int j = 0; j < jobs; ++j)
        {
            __m128d x = _mm_set_pd ((double) in[j][1][i], (double) in[j][0][i]);
            for (int section = 0; section < 2; ++section)
            {
                if (section == 1 && ! two[j])
                    break;
                const __m128d* cs = c[j] + 4 * section;
                __m128d& s0 = st[j][2 * section];
                __m128d& s1 = st[j][2 * section + 1];
                const __m128d w = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (cs[0], s0)), _mm_mul_pd (cs[2], s1));
                x = _mm_add_pd (_mm_add_pd (w, _mm_mul_pd (cs[3], s1)), _mm_mul_pd (cs[1], s0));
                s0 = s1;
                s1 = w;
            }
            // The conversion leaves the two results in the lowest float lanes. The first is stored
            // directly, and the shuffle moves the second down for its own store.
            const __m128 y = _mm_cvtpd_ps (_mm_mul_pd (x, g[j]));
            _mm_store_ss (out[j][0] + i, y);
            _mm_store_ss (out[j][1] + i, _mm_shuffle_ps (y, y, 1));
        }

    for (int j = 0; j < jobs; ++j)
    {
        const BiquadBank& b = *job[j].bank;
        // _mm_store_pd needs an address aligned to 16 bytes.
        alignas (16) double lanes[2];
        for (int k = 0; k < 2 * b.activeSections; ++k)
        {
            _mm_store_pd (lanes, st[j][k]);
            b.state[0][k] = lanes[0];
            b.state[1][k] = lanes[1];
        }
    }
}
#endif

// Turns the run-time channel count into a template argument. Anything but 2 is run as one channel,
// so the caller has to admit only 1 or 2.
template <int jobs>
void runJobsFor (const BiquadBank::Job* job, int channels, uint64_t n)
{
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    if (channels == 2)
    {
        runJobsStereo<jobs> (job, n);
        return;
    }
#endif
    if (channels == 2)
        runJobs<jobs, 2> (job, n);
    else
        runJobs<jobs, 1> (job, n);
}
} // namespace

void BiquadBank::processJobs (const Job* jobs, int count, uint64_t n)
{
    if (n == 0 || count <= 0)
        return;
    bool together = count <= maxJobs;
    // If the first bank is null, the loop below meets it at once and chooses the fallback, so the
    // 0 is not used as a real count.
    const int channels = jobs[0].bank != nullptr ? jobs[0].bank->channels : 0;
    for (int j = 0; j < count && together; ++j)
    {
        const BiquadBank* b = jobs[j].bank;
        // The interleaved loops use fixed coefficients and one common channel count, so a single
        // bank that is ramping, longer or differently shaped sends the whole list to the fallback.
        together = b != nullptr && b->coeffs != nullptr && b->channels == channels && channels <= 2
                   && b->rampRemaining == 0 && b->activeSections <= 2;
    }
    if (! together)
    {
        // Here each bank processes its whole block before the next one starts. A job fed by an
        // earlier job's output still finds it complete, and jobs without a bank are skipped.
        for (int j = 0; j < count; ++j)
            if (jobs[j].bank != nullptr)
                jobs[j].bank->process (jobs[j].in, jobs[j].out, n);
        return;
    }
    // The default case runs exactly four jobs, so raising maxJobs above 4 would need further
    // cases.
    switch (count)
    {
        case 1: runJobsFor<1> (jobs, channels, n); break;
        case 2: runJobsFor<2> (jobs, channels, n); break;
        case 3: runJobsFor<3> (jobs, channels, n); break;
        default: runJobsFor<4> (jobs, channels, n); break;
    }
}

void BiquadBank::processPair (BiquadBank& a, BiquadBank& b, float* const* in, float* const* outA, float* const* outB,
                              uint64_t n)
{
    // Bank a comes first for each sample, so outA must not share memory with in unless b is meant
    // to filter the output of a.
    const Job jobs[2] = { { &a, in, outA }, { &b, in, outB } };
    processJobs (jobs, 2, n);
}

void BiquadBank::processSteady (float* const* in, float* const* out, uint64_t n)
{
    // Seven sections, for example, make one group of four and a rest of three.
    const int groups = activeSections / 4;
    const int rest = activeSections % 4;
    double buf[chunkLength];
    double bufB[chunkLength];
    int ch = 0;

    for (; ch + 2 <= channels; ch += 2)
    {
        const float* xa = in[ch];
        const float* xb = in[ch + 1];
        float* ya = out[ch];
        float* yb = out[ch + 1];
        double* sa = state[ch];
        double* sb = state[ch + 1];

        // The past values live in state between chunks, so the split does not affect the result;
        // 150 samples are done as 64, 64 and 22.
        for (uint64_t start = 0; start < n; start += chunkLength)
        {
            const uint64_t m = std::min (chunkLength, n - start);
            for (uint64_t i = 0; i < m; ++i)
            {
                buf[i] = (double) xa[start + i];
                bufB[i] = (double) xb[start + i];
            }

            // After the groups, k is the index of the first remaining section; coefficients
            // advance by four values per section and past values by two.
            int k = 0;
            for (int g = 0; g < groups; ++g, k += 4)
                runFourSectionsPair (buf, bufB, m, coeffs + 4 * k, sa + 2 * k, sb + 2 * k);
            runRestPair (rest, buf, bufB, m, coeffs + 4 * k, sa + 2 * k, sb + 2 * k);

            for (uint64_t i = 0; i < m; ++i)
            {
                ya[start + i] = (float) (buf[i] * gain);
                yb[start + i] = (float) (bufB[i] * gain);
            }
        }
    }

    // Runs once when the channel count is odd, for the channel left without a partner.
    for (; ch < channels; ++ch)
    {
        const float* x = in[ch];
        float* y = out[ch];
        double* s = state[ch];

        for (uint64_t start = 0; start < n; start += chunkLength)
        {
            const uint64_t m = std::min (chunkLength, n - start);
            for (uint64_t i = 0; i < m; ++i)
                buf[i] = (double) x[start + i];

            int k = 0;
            for (int g = 0; g < groups; ++g, k += 4)
                runFourSections (buf, m, coeffs + 4 * k, s + 2 * k);
            for (int r = 0; r < rest; ++r, ++k)
                runOneSection (buf, m, coeffs + 4 * k, s + 2 * k);

            for (uint64_t i = 0; i < m; ++i)
                y[start + i] = (float) (buf[i] * gain);
        }
    }
}

void BiquadBank::processRamp (float* const* in, float* const* out, uint64_t n)
{
    const int values = 4 * activeSections;
    double g = gain;

    // Every channel starts from the stored set and repeats the same additions, so the
    // channels share one trajectory and the last one leaves it behind in work.
    for (int ch = 0; ch < channels; ++ch)
    {
        std::copy (coeffs, coeffs + values, work);
        g = gain;
        const float* x = in[ch];
        float* y = out[ch];
        double* s = state[ch];

        for (uint64_t i = 0; i < n; ++i)
        {
            double v = (double) x[i];
            for (int k = 0; k < activeSections; ++k)
            {
                double* c = work + 4 * k;
                double* st = s + 2 * k;
                const double w = v - c[0] * st[0] - c[2] * st[1];
                v = w + c[3] * st[1] + c[1] * st[0];
                st[0] = st[1];
                st[1] = w;
            }
            // The values move only after all sections have used them, so each sample sees one
            // consistent set and the first sample still uses the starting one. A gain going from 0
            // to 1 in 4 samples is applied as 0, 0.25, 0.5 and 0.75; process then sets it to 1.
            for (int j = 0; j < values; ++j)
                work[j] += deltas[j];
            y[i] = (float) (v * g);
            g += gainIncrement;
        }
    }

    // Stored only after the last channel, because each channel starts again from coeffs; storing
    // it earlier would put the next channel ahead on the ramp. process does the counting down of
    // rampRemaining.
    std::copy (work, work + values, coeffs);
    gain = g;
}
