#pragma once
// A small perspective camera for the editors' 3-D views (the panner's room, the
// reverb's decay relief): world points to pixels and, through Camera3DInverse,
// pixels back to world points. The camera always looks from its eye towards the
// world origin, world +z up on the screen. Plain values on the stack, C math
// only: no allocation, no locks. The matrices are rebuilt only when eye, focal
// or a snapshot change, never per projected point.
//
// World axes: x to the listener's right, y to the front, z up, in the caller's
// units.

namespace kv3d
{
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    /** Unit length when the length is above zero; a zero vector stays zero. */
    static void normalize (Vec3& v);
};

/** Four rows of four; points are row vectors multiplied from the left,
 * translation in the last row. */
struct Mat4
{
    float m[4][4] {};

    static void setIdentity (Mat4& m);
    static void clear (Mat4& m);
    /** out_j = sum_i row_i * m_ij for a 4-component row. */
    static void transform (const float row[4], const Mat4& m, float out[4]);
    /** out_ij = sum_k a_ik * b_kj. */
    static Mat4 multiply (const Mat4& a, const Mat4& b);
};

/** Pixels per projected unit and the pixel position of the projection centre,
 * per axis. */
struct ScreenMapping
{
    float scaleX = 512.0f, offsetX = 512.0f, scaleY = 512.0f, offsetY = 512.0f;
};

struct PixelPoint
{
    float x = 0.0f, y = 0.0f;
};

struct PixelDepth
{
    float x = 0.0f, y = 0.0f, depth = 0.0f; // depth > 0 in front of the eye
};

class Camera3D
{
public:
    Camera3D() = default;

    void setScreenMapping (const ScreenMapping& m) { mapping = m; }
    ScreenMapping getScreenMapping() const { return mapping; }
    /** (size*zoom/2, size/2 + x0, size*zoom/2, size/2 + y0): one square mapping
     * for both axes. */
    static ScreenMapping makeScreenMapping (float size, float zoom, float x0, float y0);

    void setEye (Vec3 v);
    Vec3 getEye() const { return eye; }
    void setFocal (float f);
    float getFocal() const { return focal; }
    /** Keeps the eye's direction, at x world units from the origin. */
    void setEyeDistance (float x);
    /** Keeps the eye's direction, at k focal units from the origin. */
    void setViewDistance (float k);

    void updateViewMatrix();
    const Mat4& getViewMatrix() const { return view; }

    Vec3 toViewSpace (Vec3 p) const;
    PixelPoint project (Vec3 p) const;
    PixelDepth projectWithDepth (Vec3 p) const;
    /** On-screen length of a world segment starting at p, perpendicular to the
     * view direction. */
    float screenLength (Vec3 p, float length) const;

private:
    ScreenMapping mapping;
    Mat4 view;
    float focal = 4.0f;
    Vec3 eye { 0.5f, -1.0f, 0.5f };
};

/** A snapshot of a camera that takes pixels back to world points (mouse-drag
 * rotation). */
class Camera3DInverse
{
public:
    Camera3DInverse() = default;

    void setFromCamera (const Camera3D& camera);
    /** Replaces only the mapping copy, so a drag keeps working at a new zoom. */
    void setScreenMapping (const ScreenMapping& m) { mapping = m; }

    /** The world point at a pixel on the plane depthOffset world units from the
       origin, on the eye's side. */
    Vec3 unproject (PixelPoint pixel, float depthOffset) const;

private:
    Mat4 inverse;
    ScreenMapping mapping;
    Vec3 eye { 0.0f, 0.0f, 0.0f };
    float focal = 0.0f;
};
} // namespace kv3d
