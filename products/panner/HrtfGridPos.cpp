/*
 * Turns a requested elevation and azimuth into a stored direction of an HRTF set, and blends the
 * filters around a request. The ring and the stored index on it combine into flatIndex, which
 * addresses both the coefficient blocks and the delays. setAzIndex and setAzimuth leave flatIndex
 * stale, so updateFlatIndex has to run before filters or delays are read; setDirection, step and
 * stepRing do that themselves. interpolateHrtf works on cursors of its own and takes just the set
 * from the caller's.
 */
#include "HrtfGridPos.h"

#include "Sv7Helpers.h"

#include <cmath>
#include <cstring>

void HrtfGridPos::init (HrtfSet* s)
{
    set = s;
    ring = azIndex = flatIndex = 0;
    mirrored = false;
}

// Directions lie ring after ring, so the stored counts of the lower rings are added up. With 3 and
// 5 stored on rings 0 and 1, ring 2 at azIndex 1 is direction 9.
void HrtfGridPos::updateFlatIndex()
{
    int32_t index = azIndex;
    for (int32_t r = 0; r < ring; ++r)
        index += set->numStoredAzims[(size_t) r];
    flatIndex = index;
}

void HrtfGridPos::setAzIndex (int32_t i)
{
    const int32_t azims = set->info.numAzims[(size_t) ring];
    // A symmetric ring of 8 azimuths stores indices 0 to 4. Index 6 is past them, so it becomes
    // stored index 8 - 6 = 2 with mirrored set.
    if (set->info.isSymmetric() && i >= set->numStoredAzims[(size_t) ring])
    {
        mirrored = true;
        azIndex = azims - i;
    }
    else
    {
        mirrored = false;
        azIndex = i;
    }
}

void HrtfGridPos::setAzimuth (float azim)
{
    const int32_t azims = set->info.numAzims[(size_t) ring];
    auto h = (int32_t) roundHalfAway ((double) azims * azim / 360.0);
    // Rounding can reach the full count: on 8 azimuths, 350 degrees gives 7.78, rounds to 8 and
    // must wrap to index 0.
    if (h >= azims)
        h = 0;
    setAzIndex (h);
}

bool HrtfGridPos::setDirection (float elev, float azim)
{
    const int32_t oldFlat = flatIndex;
    const bool oldMirrored = mirrored;
    azim = wrapAngle360 (azim);

    const auto& elevs = set->info.elevAngles;
    const int32_t rings = set->info.numElev;
    // The top ring is the default because the loop below finds no ring when elev lies above them
    // all.
    int32_t r = rings - 1;
    if (elev == (float) elevs[0])
        r = 0;
    else
        for (int32_t i = 0; i < rings; ++i)
        {
            const auto e = (float) elevs[(size_t) i];
            if (e == elev)
            {
                r = i;
                break;
            }
            if (e > elev)
            {
                r = i;
                // The elevations ascend, so the first ring above elev and the one before it are
                // the two candidates. With rings at 0 and 10, elev 4 picks 0 and elev 5 picks 10.
                if (i > 0 && elev - (float) elevs[(size_t) i - 1] < e - elev)
                    r = i - 1;
                break;
            }
        }
    ring = r;
    setAzimuth (azim);
    updateFlatIndex();
    return flatIndex != oldFlat || mirrored != oldMirrored;
}

int32_t HrtfGridPos::fullCircleIndex() const
{
    return mirrored ? set->info.numAzims[(size_t) ring] - azIndex : azIndex;
}

void HrtfGridPos::step (bool up)
{
    const int32_t azims = set->info.numAzims[(size_t) ring];
    // Stepping on the full-circle index lets the cursor cross into the mirrored half: on 8
    // symmetric azimuths, up from 4 gives 5, which is stored index 3 mirrored.
    int32_t m = fullCircleIndex() + (up ? 1 : -1);
    if (m >= azims)
        m = 0;
    if (m < 0)
        m = azims - 1;
    setAzIndex (m);
    updateFlatIndex();
}

void HrtfGridPos::stepRing (float azim, bool up)
{
    if (up && ring < set->info.numElev - 1)
        ++ring;
    else if (! up && ring > 0)
        --ring;
    // Rings may differ in their azimuth counts, so the old index means nothing on the new ring and
    // is looked up again from the angle.
    setAzimuth (azim);
    updateFlatIndex();
}

float HrtfGridPos::elevation() const
{
    return (float) set->info.elevAngles[(size_t) ring];
}

float HrtfGridPos::azimuth() const
{
    auto a = (float) (azIndex * 360.0 / set->info.numAzims[(size_t) ring]);
    if (a >= 180.0f)
        a -= 360.0f;
    return mirrored ? -a : a;
}

void HrtfGridPos::filters (const float*& left, const float*& right) const
{
    const float* base = set->coeffs.data() + set->blockOffset (flatIndex);
    const float* first = base;
    const float* second = base + set->blockSize();
    left = mirrored ? second : first;
    right = mirrored ? first : second;
}

float* HrtfGridPos::mutableFilter (bool rightEar)
{
    float* base = set->coeffs.data() + set->blockOffset (flatIndex);
    // Mirroring swaps the ears, so the second block is the right ear when unmirrored and the left
    // ear when mirrored.
    const bool second = rightEar != mirrored;
    return second ? base + set->blockSize() : base;
}

float HrtfGridPos::itd() const
{
    if (! set->info.hasItd())
        return 0.0f;
    const float d = set->itd[(size_t) flatIndex];
    return mirrored ? -d : d;
}

void HrtfGridPos::setItd (float value)
{
    // The sign is undone on storing, so itd() on the same cursor returns the value given here.
    if (set->info.hasItd())
        set->itd[(size_t) flatIndex] = mirrored ? -value : value;
}

//==============================================================================
namespace
{
float wrapPlusMinus180 (float d)
{
    // One correction is enough: with azim in [0, 360) and azimuth() from -180 to 180, a difference
    // stays below 540.
    if (d < -180.0f)
        d += 360.0f;
    else if (d > 180.0f)
        d -= 360.0f;
    return d;
}

/** One ring's pair for azim: the grid point p blended with its neighbour toward azim. */
void ringPair (const HrtfGridPos& p, float azim, float* left, float* right, int length, float& itd)
{
    const float* pl;
    const float* pr;
    p.filters (pl, pr);
    itd = p.itd();

    const float d = wrapPlusMinus180 (azim - p.azimuth());
    if (d != 0.0f)
    {
        HrtfGridPos q = p;
        q.step (d > 0.0f);
        // A ring with a single azimuth steps back onto itself; blending would then divide by zero,
        // so the plain copy below is used.
        if (q.azimuth() != p.azimuth())
        {
            // With p at 45, q at 90 and azim 60, x is 15 / 45, so q contributes a third.
            const float x = d / wrapPlusMinus180 (q.azimuth() - p.azimuth());
            const float* ql;
            const float* qr;
            q.filters (ql, qr);
            for (int i = 0; i < length; ++i)
            {
                left[i] = (1.0f - x) * pl[i] + x * ql[i];
                right[i] = (1.0f - x) * pr[i] + x * qr[i];
            }
            itd = (1.0f - x) * itd + x * q.itd();
            return;
        }
    }
    std::memcpy (left, pl, sizeof (float) * (size_t) length);
    std::memcpy (right, pr, sizeof (float) * (size_t) length);
}
} // namespace

void interpolateHrtf (const HrtfGridPos& cursor, float elev, float azim, float* left, float* right, int length,
                      float& itdOut, float* scratch)
{
    float* aLeft = scratch;
    float* aRight = scratch + length;
    float* bLeft = scratch + 2 * length;
    float* bRight = scratch + 3 * length;

    azim = wrapAngle360 (azim);
    HrtfGridPos p;
    p.init (cursor.set);
    p.setDirection (elev, azim);

    float itdA = 0.0f;
    ringPair (p, azim, aLeft, aRight, length, itdA);

    const float elevA = p.elevation();
    HrtfGridPos b = p;
    if (elev != elevA)
        b.stepRing (azim, elev > elevA);
    // Either elev lies on the ring, or it lies beyond the lowest or highest ring and stepRing
    // stayed put. Leaving here also keeps the divisor of r from being zero.
    if (elev == elevA || b.elevation() == elevA)
    {
        std::memcpy (left, aLeft, sizeof (float) * (size_t) length);
        std::memcpy (right, aRight, sizeof (float) * (size_t) length);
        itdOut = itdA;
        return;
    }

    float itdB = 0.0f;
    ringPair (b, azim, bLeft, bRight, length, itdB);
    // With the nearest ring at 10, the other at 0 and elev 6, r is -4 / -10 = 0.4, whichever side
    // the second ring is on.
    const float r = (elev - elevA) / (b.elevation() - elevA);
    for (int i = 0; i < length; ++i)
    {
        left[i] = (1.0f - r) * aLeft[i] + r * bLeft[i];
        right[i] = (1.0f - r) * aRight[i] + r * bRight[i];
    }
    itdOut = (1.0f - r) * itdA + r * itdB;
}
