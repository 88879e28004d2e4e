/*
 * Builds ready-made HRTF sets, either from measured tables or from a formula. The measured makers
 * hand their ring layout and tables to makeMeasured, which fills a set at 44.1 kHz and converts it
 * if another rate is asked for. The pseudo makers use makePseudo, which computes its single taps
 * directly at the requested rate. makeBuiltinHrtf picks a maker by name.
 */
#include "BuiltinHrtf.h"

#include "BuiltinHrtfTables.h"
#include "HrtfResample.h"
#include "KvLog.h"
#include "KvUtils.h"

#include <cmath>
#include <memory>

namespace
{
constexpr int32_t measuredRate = 44100;
constexpr int32_t measuredTaps = 128;

HrtfSet* makeMeasured (const char* name, int32_t numElev, const int32_t* elevs, const int32_t* azims,
                       int32_t flags, const float* delays, const float* coeffs, int32_t rate)
{
    auto* set = new HrtfSet (HrtfInfo (flags, measuredRate, numElev, 0, measuredTaps, elevs, azims));
    set->setData (name, delays, coeffs);
    if (rate == measuredRate)
        return set;

    HrtfSet* resampled = ResampleHrtf (*set, rate);
    if (resampled == nullptr)
    {
        if (logGetLevel() >= kvLogError)
            logError ("DPanFx", "error resampling %s HRTF!", name);
        return set;
    }
    // The converted set is a separate object, so the source set ends here; on the failure path
    // above it is the result and must stay alive.
    delete set;
    return resampled;
}

HrtfSet* makePseudo (const char* name, int32_t rate, bool pan)
{
    const int32_t elev = 0, azims = 72;
    auto* set = new HrtfSet (HrtfInfo (HrtfInfo::symmetric, rate, 1, 0, 1, &elev, &azims));
    // A ring of 72 azimuths has 5 degree steps, and the symmetric layout stores 72 / 2 + 1 = 37 of
    // them (0 to 180 degrees) as left, right pairs.
    float coeffs[2 * 37];
    for (int k = 0; k < 37; ++k)
    {
        if (pan)
        {
            // p is pi/4 in front (both ears 0.707), pi/2 at k = 18 or 90 degrees (left 0, right
            // 1), and pi/4 again behind; cos² + sin² = 1 keeps the power constant.
            const double p = 0.7853981633974483 * (1.0 + std::sin (k * 5.0 * 3.141592653589793 / 180.0));
            coeffs[2 * k] = (float) std::cos (p);
            coeffs[2 * k + 1] = (float) std::sin (p);
        }
        else
        {
            // Both taps are 0 at k = 0 and k = 36, so a source exactly in front or behind gives
            // silence.
            coeffs[2 * k] = 0.0f;
            coeffs[2 * k + 1] = (k >= 1 && k <= 35) ? 1.0f : 0.0f;
        }
    }
    set->setData (name, nullptr, coeffs);
    return set;
}
} // namespace

HrtfSet* makeKemarHrtf (int32_t rate)
{
    // A symmetric ring of n azimuths stores n / 2 + 1, here 8 + 13 + 13 + 13 + 8 + 7 + 2 + 1 = 65,
    // which has to match the length of kemarItd.
    static const int32_t elevs[] = { -40, -20, 0, 20, 40, 60, 80, 90 };
    static const int32_t azims[] = { 14, 24, 24, 24, 14, 12, 3, 1 };
    return makeMeasured ("Kemar", 8, elevs, azims, HrtfInfo::symmetric | HrtfInfo::ITD_extracted, kemarItd, kemarCoeffs, rate);
}

HrtfSet* makeHumanHrtf (int32_t rate)
{
    static const int32_t elevs[] = { -45, -30, -15, 0, 15, 30, 45, 60, 75, 90 };
    static const int32_t azims[] = { 17, 21, 23, 24, 23, 21, 17, 12, 6, 1 };
    return makeMeasured ("Human", 10, elevs, azims, HrtfInfo::symmetric | HrtfInfo::ITD_extracted, humanItd, humanCoeffs, rate);
}

HrtfSet* makeHuman2Hrtf (int32_t rate)
{
    static const int32_t elevs[] = { -36, -18, 0, 18, 36, 54 };
    static const int32_t azims[] = { 12, 12, 12, 12, 12, 12 };
    return makeMeasured ("Human2", 6, elevs, azims, HrtfInfo::ITD_extracted, human2Itd, human2Coeffs, rate);
}

HrtfSet* makeStereoPanHrtf (int32_t rate)
{
    return makePseudo ("Stereo Pan", rate, true);
}

HrtfSet* makeStereoPassthruHrtf (int32_t rate)
{
    return makePseudo ("Stereo Passthru", rate, false);
}

HrtfSet* makeBuiltinHrtf (const char* name, int32_t rate)
{
    if (equalsIgnoreCase (name, "human"))
        return makeHumanHrtf (rate);
    if (equalsIgnoreCase (name, "human2"))
        return makeHuman2Hrtf (rate);
    if (equalsIgnoreCase (name, "kemar"))
        return makeKemarHrtf (rate);
    if (equalsIgnoreCase (name, "Stereo Pan"))
        return makeStereoPanHrtf (rate);
    if (equalsIgnoreCase (name, "Stereo Passthru"))
        return makeStereoPassthruHrtf (rate);
    return nullptr;
}
