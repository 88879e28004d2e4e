#include "DynCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Vec2
{
    float x, y;
};

inline float square (float v) { return v * v; }
inline Vec2 scale (Vec2 v, float k) { return { v.x * k, v.y * k }; }
inline Vec2 add (Vec2 a, Vec2 b) { return { a.x + b.x, a.y + b.y }; }
inline Vec2 perpendicular (Vec2 v) { return { v.y, -v.x }; }

inline float distance (Vec2 a, Vec2 b)
{
    const double dx = (double) a.x - (double) b.x;
    const double dy = (double) a.y - (double) b.y;
    return (float) std::sqrt (dx * dx + dy * dy);
}

/** Returns the former length; a zero vector stays as it is. */
inline float normalise (Vec2& v)
{
    const float length = std::sqrt (square (v.x) + square (v.y));
    if (length > 0.0f)
    {
        v.x /= length;
        v.y /= length;
    }
    return length;
}
} // namespace

void DynCurveSettings::buildCurve (DynCurve& c) const
{
    Vec2 sloped = ratio != 0.0f ? Vec2 { 1.0f, 1.0f / ratio } : Vec2 { 0.0f, 1.0f };
    normalise (sloped);

    const float s = (float) (1.0 / std::sqrt (2.0));
    const Vec2 unity { s, s };

    // The sloped segment sits above the corner for compression, below it for expansion.
    const Vec2 lowerDir = ratio > 1.0f ? unity : sloped;
    const Vec2 upperDir = ratio > 1.0f ? sloped : unity;

    const Vec2 corner { threshDb, threshDb + gainDb };
    const Vec2 lower = add (corner, scale (lowerDir, -kneeDb));
    const Vec2 upper = add (corner, scale (upperDir, kneeDb));

    c.kneeX = corner.x;
    c.kneeY = corner.y;
    c.lowerDirX = lowerDir.x;
    c.lowerDirY = lowerDir.y;
    c.upperDirX = upperDir.x;
    c.upperDirY = upperDir.y;

    const float w = upperDir.x * lowerDir.y - lowerDir.x * upperDir.y;
    if (std::abs ((double) w) < 1e-6)
    {
        // Parallel segments: no corner to round.
        c.lowerX = c.upperX = corner.x;
        c.lowerY = c.upperY = corner.y;
        return;
    }

    c.lowerX = lower.x;
    c.lowerY = lower.y;
    c.upperX = upper.x;
    c.upperY = upper.y;

    // The centre is where the normals through both tangent points meet.
    const float t = ((upper.x - lower.x) * upperDir.x + (upper.y - lower.y) * upperDir.y) / w;
    const Vec2 centre = add (lower, scale (perpendicular (lowerDir), t));
    c.centreX = centre.x;
    c.centreY = centre.y;
    c.radius = distance (centre, lower);
}

float DynCurve::outputDb (float x) const
{
    if (x < lowerX)
    {
        if (lowerDirX == 0.0f)
            return -96.0f;
        return lowerY + (x - lowerX) * lowerDirY / lowerDirX;
    }

    if (x < upperX)
    {
        // At the tangent points the radicand is 0 up to rounding; never let it go negative.
        const double dx = (double) (x - centreX);
        const double r = (double) radius;
        return (float) ((double) centreY + std::sqrt (std::max (0.0, r * r - dx * dx)));
    }

    return upperY + (x - upperX) * upperDirY / upperDirX;
}
