/*
 * Converts a whole HRTF set to another sample rate and predicts the size of the result by
 * arithmetic alone. hrtfResampleRatio supplies the fraction that both the prediction and the
 * converter use, so the two must agree on the tap count, and ResampleHrtf stops when they don't.
 * It then walks the stored directions with one cursor on the source and one on the new set,
 * passing both ears through a single converter that is reset between filters. The new set stays
 * owned locally until the last direction is done, so an early return frees it.
 */
#include "HrtfResample.h"

#include "HrtfGridPos.h"
#include "KvLog.h"
#include "ResFast.h"
#include "Sv7Helpers.h"

#include <cmath>
#include <memory>
#include <vector>

bool simplifyRatio (int32_t& num, int32_t& den)
{
    // Small ratios pass through untouched, so the caller has to divide out the common factor
    // first. 48000 from 44100 arrives as 160 / 147 and needs no approximation.
    if (num > 1000 || den > 1000)
    {
        int64_t terms[20] = {};
        const int count = continuedFraction ((double) num / (double) den, terms, 0.0);
        const auto [p, q] = cfConvergent (terms, count);
        num = (int32_t) p;
        den = (int32_t) q;
        return true;
    }
    return false;
}

bool hrtfResampleRatio (int32_t oldRate, int32_t newRate, int32_t& num, int32_t& den)
{
    // An old rate of 0 takes newRate as the divisor, which yields 1 / 0 and is refused by the test
    // on den below.
    const int32_t g = oldRate == 0 ? newRate : gcd (newRate, oldRate);
    num = g != 0 ? newRate / g : 0;
    den = g != 0 ? oldRate / g : 0;
    if (num <= 0 || den <= 0)
        return false;
    simplifyRatio (num, den);
    // Checked again because the approximation replaces both terms.
    return num > 0 && den > 0;
}

int32_t hrtfResampledTaps (int32_t oldRate, int32_t newRate, int32_t numBCoeff)
{
    int32_t num = 0, den = 0;
    if (! hrtfResampleRatio (oldRate, newRate, num, den) || numBCoeff < 1)
        return 0;
    // The aligned converter's output k falls due once (k + 1) den / num inputs are in, so the
    // first needs ceil (den / num) of them (its lead-in), and n inputs give floor (n num / den)
    // outputs. The filter is fed with its lead-in less one.
    const int64_t leadIn = (den + num - 1) / num;
    // From 96000 to 48000 the ratio is 1 / 2 and the lead-in 2, so 128 taps give 129 / 2 = 64
    // outputs. The product is formed in 64 bits and clamped afterwards.
    const int64_t outputs = ((int64_t) numBCoeff + leadIn - 1) * num / den;
    return outputs > INT32_MAX ? INT32_MAX : (int32_t) outputs;
}

int64_t hrtfResampledTotal (int64_t numHrtf, int32_t numACoeff, int32_t numBCoeff, int32_t oldRate, int32_t newRate)
{
    // Just the B taps change with the rate; the A count is carried over as it is. The factor 2 is
    // for the two ears.
    return numHrtf * 2 * ((int64_t) numACoeff + hrtfResampledTaps (oldRate, newRate, numBCoeff));
}

int resampleFilter (ResFast& resampler, const float* input, int inputLength, int skip, int outputLength,
                    float* output, float* scratch, int scratchSize)
{
    // The converter keeps input history, so without this the tail of the previous filter would run
    // into the start of this one.
    resampler.reset();
    int produced = resampler.process (input, inputLength, 1, scratch);
    // Zeros after the filter until the wanted outputs past the latency are out.
    const float zero = 0.0f;
    // Zeros go in one at a time, which stops the flush soon after enough outputs exist. The second
    // condition ends the loop once scratch is full.
    while (produced < skip + outputLength && produced < scratchSize)
        produced += resampler.process (&zero, 1, 1, scratch + produced);
    resampler.reset();

    // When the outputs don't even cover the latency this is negative, and count becomes 0 rather
    // than a negative length.
    const int available = produced - skip;
    const int count = available < outputLength ? (available > 0 ? available : 0) : outputLength;
    for (int i = 0; i < count; ++i)
        output[i] = scratch[skip + i];
    return count;
}

HrtfSet* ResampleHrtf (const HrtfSet& set, int32_t newRate, HrtfResampleStatus* status,
                       const std::function<bool()>& stopRequested)
{
    const auto fail = [status] (HrtfResampleStatus why) -> HrtfSet*
    {
        if (status != nullptr)
            *status = why;
        return nullptr;
    };
    if (status != nullptr)
        *status = HrtfResampleStatus::done;

    const int32_t oldRate = set.info.sampRate;
    int32_t num = 0, den = 0;
    if (! hrtfResampleRatio (oldRate, newRate, num, den) || set.info.numBCoeff < 1)
        return fail (HrtfResampleStatus::badRatio);
    // Cross-multiplying tests whether num / den still equals newRate / oldRate exactly, so the
    // message appears just for approximated ratios. The 64-bit casts keep the products from
    // overflowing.
    if (logGetLevel() >= kvLogInfo && (int64_t) num * oldRate != (int64_t) den * newRate)
        logInfo ("resampleHrtf", "simplified ratio from %d / %d to %d / %d", newRate, oldRate, num, den);

    ResFastSpec spec {};
    spec.init (num, den);
    spec.align = 1;
    std::unique_ptr<ResFastTable, void (*) (ResFastTable*)> table (spec.makeTable(), freeResFastTable);
    if (table == nullptr)
        return fail (HrtfResampleStatus::badRatio);
    // The converter is built on the table. Locals are destroyed in reverse order, so declaring it
    // second means it goes before the table it was built from.
    std::unique_ptr<ResFast, void (*) (ResFast*)> resampler (ResFast::create (table.get()), ResFast::destroy);
    if (resampler == nullptr)
        return fail (HrtfResampleStatus::badRatio);

    const int oldTaps = set.info.numBCoeff;
    const int n = hrtfResampledTaps (oldRate, newRate, oldTaps); // what the converter gives, checked below
    // The latency is rounded to a whole number of outputs, since filters can only be shifted by
    // whole taps here.
    const int skip = (int) std::lround (table->delayInOutputs());
    if (n < 1)
        return fail (HrtfResampleStatus::badRatio);
    // Compares the arithmetic of hrtfResampledTaps with the converter's own count for the same
    // input: the filter plus its lead-in less one.
    if (const int given = resampler->numOutputs (oldTaps + table->numToReadTab[0] - 1); given != n)
    {
        if (logGetLevel() >= kvLogError)
            logError ("ResampleHrtf", "error, resFast gives %d taps, not %d\n", given, n);
        return fail (HrtfResampleStatus::failed);
    }

    // Raising the rate multiplies the taps: a set that a file may hold can grow twenty-fold and
    // more, so the converted set gets the file's bound before anything is sized from it.
    const int64_t total = hrtfResampledTotal (set.numHrtf, set.info.numACoeff, oldTaps, oldRate, newRate);
    if (total > HrtfFileLimits::maxTotalFloats)
    {
        if (logGetLevel() >= kvLogError)
            logError ("ResampleHrtf", "error, set at %d Hz would hold %lld floats, limit %lld\n", newRate,
                      (long long) total, (long long) HrtfFileLimits::maxTotalFloats);
        return fail (HrtfResampleStatus::tooLarge);
    }

    // Flags, elevations and azimuth counts are copied unchanged, so both sets have the same grid
    // and a direction has the same flatIndex in each.
    HrtfInfo header = set.info;
    header.sampRate = newRate;
    header.numBCoeff = n;
    std::unique_ptr<HrtfSet> out (new HrtfSet (header));
    out->path = set.path;

    // Room for the filter, the latency and the resampler's whole support in flush zeros.
    const int scratchSize = skip + n + 4 * table->tapsPerPhase + 8;
    std::vector<float> scratch ((size_t) scratchSize);
    const float rho = (float) newRate / (float) oldRate;
    // More taps per second would raise the sum of a filter, and with it the level. Doubling the
    // rate gives rho 2 and a gain of 0.5.
    const float gain = 1.0f / rho;

    HrtfSet& source = const_cast<HrtfSet&> (set); // the cursor only reads through it here
    for (int32_t r = 0; r < set.info.numElev; ++r)
    {
        for (int32_t k = 0; k < set.numStoredAzims[(size_t) r]; ++k)
        {
            if (stopRequested && stopRequested())
                return fail (HrtfResampleStatus::cancelled);

            const auto elev = (float) set.info.elevAngles[(size_t) r];
            // The angle leads setDirection back to index k: on 8 azimuths, k = 3 gives 135
            // degrees, which rounds to 3 again. As k stays below the stored count, neither cursor
            // ends up mirrored.
            const float azim = (float) k * (float) (360.0 / set.info.numAzims[(size_t) r]);
            HrtfGridPos from, to;
            from.init (&source);
            to.init (out.get());
            from.setDirection (elev, azim);
            to.setDirection (elev, azim);

            for (bool rightEar : { false, true })
            {
                const float* src = from.mutableFilter (rightEar);
                float* dst = to.mutableFilter (rightEar);
                const int written = resampleFilter (*resampler, src, oldTaps, skip, n, dst, scratch.data(), scratchSize);
                if (written != n)
                {
                    if (logGetLevel() >= kvLogError)
                        logError ("ResampleHrtf", "error, resFast produced %d samples, expected %d\n", written, n);
                    return fail (HrtfResampleStatus::failed);
                }
                // Finite taps near the float's limit can sum to infinity in the converter; such a
                // set would feed the sources infinite filters.
                bool finite = true;
                for (int i = 0; i < n; ++i)
                {
                    dst[i] *= gain;
                    finite = finite && std::isfinite (dst[i]);
                }
                if (! finite)
                {
                    if (logGetLevel() >= kvLogError)
                        logError ("ResampleHrtf", "error, direction %d of %d at %d Hz is not finite\n", to.flatIndex,
                                  set.numHrtf, newRate);
                    return fail (HrtfResampleStatus::notFinite);
                }
            }
            if (set.info.hasItd())
            {
                // Delays are counted in samples, so they grow with the rate: 20 samples at 44100
                // become 40 at 88200.
                const float delay = from.itd() * rho;
                if (! std::isfinite (delay))
                    return fail (HrtfResampleStatus::notFinite);
                to.setItd (delay);
            }
        }
    }
    // Ownership passes to the caller only here, once all directions have been converted.
    return out.release();
}
