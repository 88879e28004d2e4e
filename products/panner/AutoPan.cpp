#include "AutoPan.h"

#include "KvLog.h"

#include <cmath>

namespace
{
const char* const tag = "AutoPan";
constexpr double pi = 3.14159265358979323846;
} // namespace

AutoPan::AutoPan()
{
    slots.reserve (maxSlots);
    slots.push_back ({ 0.0f, 0.0f, 0.0f, 1 });
}

float AutoPan::beatModFactor() const
{
    return beatMod == 1 ? 1.5f : (beatMod == 2 ? 0.6666667f : 1.0f);
}

double AutoPan::clockPosition() const
{
    if (sync != 0)
        return (double) (count - lfoMark) / sampleRate / 60.0 * lfoRate + lfoPhase;
    return beats;
}

void AutoPan::setLfoRate (float rate)
{
    lfoPhase += (double) (count - lfoMark) / sampleRate / 60.0 * lfoRate;
    lfoMark = count;
    lfoRate = rate;
}

void AutoPan::setNumSlots (int n)
{
    numSlots = n;
    while ((int) slots.size() < n)
        slots.push_back ({});
    needsUpdate = true;
}

void AutoPan::setSlotPosition (int i, float x, float y, float z)
{
    if (i >= 0 && i < (int) slots.size())
    {
        slots[(size_t) i].x = x;
        slots[(size_t) i].y = y;
        slots[(size_t) i].z = z;
    }
}

void AutoPan::setSlotEnabled (int i, bool enabled)
{
    if (i >= 0 && i < (int) slots.size())
        slots[(size_t) i].enabled = enabled ? 1 : 0;
}

void AutoPan::updateTransportTime (int64_t newCount, double rate, double newBeats)
{
    if (logGetLevel() >= kvLogDebug)
        logDebug (tag, "updateTransportTime: count %lld sampRate %g beats %g", (long long) newCount, rate, newBeats);
    if (newCount < count)
    {
        if (logGetLevel() >= kvLogDebug)
            logDebug (tag, "resetTransport");
        lfoPhase = 0.0;
        lfoMark = 0;
    }
    sampleRate = rate;
    beats = newBeats;
    count = newCount;
    needsUpdate = true;
}

void AutoPan::resetTransport()
{
    if (logGetLevel() >= kvLogDebug)
        logDebug (tag, "resetTransport");
    count = 0;
    sampleRate = 48000.0;
    beats = 0.0;
    lfoMark = 0;
    lfoPhase = 0.0;
}

int AutoPan::slotIndex (double x, double& frac)
{
    const int n = numSlots;
    double d = 0.0;
    int i = 0;
    switch (seqDir)
    {
        case fwdJump:
        {
            d = std::fmod (x, (double) (n - 1));
            i = (int) std::floor (d);
            frac = d - i;
            break;
        }
        case backward:
        {
            d = std::fmod (-x, (double) n);
            const int f = (int) std::floor (d);
            i = f < 0 ? f + n : f;
            frac = d - f;
            break;
        }
        case bkwdJump:
        {
            d = std::fmod (-x, (double) (n - 1));
            const int f = (int) std::floor (d);
            frac = d - f;
            i = f < 0 ? f + n - 1 : f;
            break;
        }
        case fwdBkwd:
        {
            d = std::fmod (x, (double) (2 * n - 2));
            if (d >= n - 1)
                d = (double) (2 * n - 2) - d;
            i = (int) std::floor (d);
            frac = d - i;
            break;
        }
        default:
        {
            d = std::fmod (x, (double) n);
            i = (int) std::floor (d);
            frac = d - i;
            break;
        }
    }
    fSlotIndex = i + frac;
    if (i < 0 || i >= n)
    {
        if (logGetLevel() >= kvLogCritical)
            logCritical (tag, "slotIndex %d nslot %d fSlotIndex %lf slotFrac %lf slotTicks %lf", i, n, d, frac, x);
        // A clock before its start (negative beats): wrap into the slots rather than read
        // outside them.
        i = ((i % n) + n) % n;
        frac = frac - std::floor (frac);
    }
    return i;
}

float AutoPan::shapeValue (float x, int shape, float warp)
{
    if (shape == exponential)
    {
        const float p = warp <= 0.5f ? 1.0f + 9.0f * (1.0f - 2.0f * warp) : 1.0f / (1.0f + 9.0f * (2.0f * warp - 1.0f));
        return std::pow (x, p);
    }
    if (shape == sinusoid)
    {
        const float s = (float) ((std::sin (pi * x - pi / 2.0) + 1.0) / 2.0);
        if (warp > 0.5f)
        {
            const float w = 2.0f * warp - 1.0f;
            return (1.0f - w) * s + w * x;
        }
        const float ramp = x < 0.25f ? 0.0f : (x > 0.75f ? 1.0f : (x - 0.25f) * 2.0f);
        return (2.0f * warp) * s + (1.0f - 2.0f * warp) * ramp;
    }
    if (warp >= 0.5f)
    {
        const float e = 1.0f - (2.0f * warp - 1.0f) * 0.95f;
        return x <= e ? x / e : 1.0f;
    }
    const float c = (1.0f - 2.0f * warp) * 0.95f;
    return x >= c ? (x - c) / (1.0f - c) : 0.0f;
}

void applyInterpShape (float* values, int count, int shape, float warp)
{
    for (int i = 0; i < count; ++i)
        values[i] = AutoPan::shapeValue (values[i], shape, warp);
}

void AutoPan::activePos()
{
    const int n = numSlots < (int) slots.size() ? numSlots : (int) slots.size();
    const double previousIndex = fSlotIndex;
    const double clock = clockPosition();
    const double length = (double) beatModFactor() * beatMul;
    double frac = 0.0;
    const int index = slotIndex (clock / length, frac);

    int g = 0, next = 0, h = 0, back = 0;
    for (int k = 1; k < n; ++k)
    {
        const int s = ((index + k) % n + n) % n;
        if (slots[(size_t) s].enabled != 0)
        {
            g = s;
            next = k;
            break;
        }
    }
    for (int k = 1; k < n; ++k)
    {
        const int s = ((index - k) % n + n) % n;
        if (slots[(size_t) s].enabled != 0)
        {
            h = s;
            back = k;
            break;
        }
    }

    double b = 0.0;
    const bool indexEnabled = slots[(size_t) index].enabled != 0;
    if (indexEnabled && next > 0)
    {
        h = index;
        b = frac / next;
    }
    else if (indexEnabled)
    {
        g = h = index;
        b = 0.0;
    }
    else if (g == h)
        b = 0.0;
    else
        b = (back + frac) / (double) (back + next);

    currentSlot = index;
    switch (seqDir)
    {
        case forward: flyback = g == 0; break;
        case backward: flyback = h == 0; break;
        case fwdJump:
        case bkwdJump: flyback = std::fabs (fSlotIndex - previousIndex) > 0.5; break;
        default: flyback = false; break;
    }

    const float r = shapeValue ((float) b, interpShape, shapeWarp);
    const float u = 1.0f - r;
    const AutoPanSlot& from = slots[(size_t) h];
    const AutoPanSlot& to = slots[(size_t) g];
    if (spherical)
    {
        auto polar = [] (const AutoPanSlot& s, double& az, double& el, double& d) {
            az = std::atan2 (s.x, s.y) * 180.0 / pi;
            el = std::atan2 (s.z, std::sqrt ((double) s.x * s.x + (double) s.y * s.y)) * 180.0 / pi;
            d = std::sqrt ((double) s.x * s.x + (double) s.y * s.y + (double) s.z * s.z);
        };
        double az1, el1, d1, az2, el2, d2;
        polar (from, az1, el1, d1);
        polar (to, az2, el2, d2);
        if (az2 - az1 > 180.0)
            az2 -= 360.0;
        else if (az2 - az1 <= -180.0)
            az2 += 360.0;
        const double az = (u * az1 + r * az2) * pi / 180.0, el = (u * el1 + r * el2) * pi / 180.0, d = u * d1 + r * d2;
        position[0] = (float) (std::sin (az) * std::cos (el) * d);
        position[1] = (float) (std::cos (az) * std::cos (el) * d);
        position[2] = (float) (std::sin (el) * d);
    }
    else
    {
        position[0] = u * from.x + r * to.x;
        position[1] = u * from.y + r * to.y;
        position[2] = u * from.z + r * to.z;
    }
    if (logGetLevel() >= kvLogDebug)
        logDebug (tag, "activePos: x %f y %f z %f", (double) position[0], (double) position[1], (double) position[2]);
    needsUpdate = false;
}

int AutoPan::getCurrentSlot()
{
    if (needsUpdate)
        activePos();
    return currentSlot;
}

bool AutoPan::isFlyback()
{
    if (needsUpdate)
        activePos();
    return flyback;
}

void AutoPan::getPosition (float& x, float& y, float& z)
{
    activePos();
    lastPosition (x, y, z);
}

void AutoPan::lastPosition (float& x, float& y, float& z) const
{
    x = position[0];
    y = position[1];
    z = position[2];
}
