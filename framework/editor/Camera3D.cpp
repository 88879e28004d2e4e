/*
 * Projects world points to pixels and takes pixels back to world points. Camera3D folds eye and
 * focal length into one view matrix, and project divides its result by depth before applying the
 * screen mapping. Camera3DInverse copies a camera's state and builds the opposite matrix from the
 * same EyeAngles, so the two must change together. The default view matrix is all zeros: a setter
 * that rebuilds it, or updateViewMatrix, has to run before the first projection.
 */
#include "Camera3D.h"

#include <cmath>
#include <initializer_list>

namespace kv3d
{
namespace
{
// Below this a horizontal or total eye distance counts as zero: no turn, or no
// tilt.
constexpr double degenerate = 1e-9;

/** Cosine and sine of the turn about the vertical axis and of the tilt, from
   the eye. The roots and the degeneracy tests run in double precision on the
   single-precision sums. */
struct EyeAngles
{
    float c = 1.0f, s = 0.0f, cd = 1.0f, sd = 0.0f;

    explicit EyeAngles (Vec3 e)
    {
        const float sumXY = e.x * e.x + e.y * e.y;
        const float dxy = (float) std::sqrt ((double) sumXY);
        // An eye straight above or below the origin has no horizontal direction, so the turn stays
        // at none while the tilt becomes cd = 0, sd = 1 or -1. An eye at (0, -2, 0) gives c = 1, s
        // = 0: looking along +y needs no turn.
        if (std::abs ((double) dxy) >= degenerate)
        {
            c = -e.y / dxy;
            s = e.x / dxy;
        }
        const float d = (float) std::sqrt ((double) (e.z * e.z + dxy * dxy));
        if (std::abs ((double) d) >= degenerate)
        {
            cd = dxy / d;
            sd = e.z / d;
        }
    }
};

// Entries not given stay zero. The indices are not checked, so pass at most four rows of four.
Mat4 rows (std::initializer_list<std::initializer_list<float>> r)
{
    Mat4 m;
    int i = 0;
    for (const auto& row : r)
    {
        int j = 0;
        for (float v : row)
            m.m[i][j++] = v;
        ++i;
    }
    return m;
}

Mat4 diagonal (float a, float b, float c, float d)
{
    return rows ({ { a, 0, 0, 0 }, { 0, b, 0, 0 }, { 0, 0, c, 0 }, { 0, 0, 0, d } });
}

Mat4 translation (float x, float y, float z)
{
    return rows ({ { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { x, y, z, 1 } });
}
} // namespace

void Vec3::normalize (Vec3& v)
{
    const float length = std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0f)
    {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
}

void Mat4::setIdentity (Mat4& m)
{
    m = diagonal (1, 1, 1, 1);
}

void Mat4::clear (Mat4& m)
{
    m = Mat4 {};
}

void Mat4::transform (const float row[4], const Mat4& m, float out[4])
{
    // out must not overlap row, whose entries are all read again for every column.
    for (int j = 0; j < 4; ++j)
        out[j] = row[0] * m.m[0][j] + row[1] * m.m[1][j] + row[2] * m.m[2][j] + row[3] * m.m[3][j];
}

Mat4 Mat4::multiply (const Mat4& a, const Mat4& b)
{
    // The product is built in a local, so the result may be assigned to either operand. With row
    // vectors, a acts first and b second.
    Mat4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return out;
}

//==============================================================================
ScreenMapping Camera3D::makeScreenMapping (float size, float zoom, float x0, float y0)
{
    // Zoom changes the scale but not the centre: size 400, zoom 1.5 and x0 10 give scaleX 300 and
    // offsetX 210.
    return { size * zoom / 2.0f, size / 2.0f + x0, size * zoom / 2.0f, size / 2.0f + y0 };
}

void Camera3D::setEye (Vec3 v)
{
    eye = v;
    updateViewMatrix();
}

void Camera3D::setFocal (float f)
{
    focal = f;
    updateViewMatrix();
}

void Camera3D::setEyeDistance (float x)
{
    // An eye at the origin has no direction and stays there whatever the distance. Passing 0 loses
    // the direction for later calls too.
    Vec3::normalize (eye);
    eye = { eye.x * x, eye.y * x, eye.z * x };
    updateViewMatrix();
}

void Camera3D::setViewDistance (float k)
{
    // Uses the focal length of this moment; a later setFocal does not move the eye, so set the
    // focal length first.
    setEyeDistance (k * focal);
}

void Camera3D::updateViewMatrix()
{
    const EyeAngles a (eye);
    const Mat4 t = translation (-eye.x, -eye.y, -eye.z);
    const Mat4 b = rows ({ { 1, 0, 0, 0 }, { 0, 0, -1, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0, 1 } }); // z-up to y-up
    const Mat4 c = rows ({ { a.c, 0, a.s, 0 }, { 0, 1, 0, 0 }, { -a.s, 0, a.c, 0 }, { 0, 0, 0, 1 } });
    const Mat4 d = rows ({ { 1, 0, 0, 0 }, { 0, a.cd, a.sd, 0 }, { 0, -a.sd, a.cd, 0 }, { 0, 0, 0, 1 } });
    const Mat4 e = diagonal (1, 1, -1, 1);
    const Mat4 f = diagonal (focal, focal, 1, 1);
    // Applied left to right: move the eye to the origin, swap axes, turn, tilt, flip z so that
    // depth is positive in front, then scale x and y by the focal length. Depth stays in world
    // units, and the world origin lands at x = y = 0 with the eye's distance as depth.
    view = Mat4::multiply (Mat4::multiply (Mat4::multiply (Mat4::multiply (Mat4::multiply (t, b), c), d), e), f);
}

Vec3 Camera3D::toViewSpace (Vec3 p) const
{
    const float row[4] { p.x, p.y, p.z, 1.0f };
    float out[4];
    Mat4::transform (row, view, out);
    return { out[0], out[1], out[2] };
}

PixelPoint Camera3D::project (Vec3 p) const
{
    const auto v = toViewSpace (p);
    // Pixel y grows downwards, hence the minus. The depth must not be zero, and a point behind the
    // eye comes out mirrored; projectWithDepth also returns the depth so that a caller can test
    // it.
    return { mapping.offsetX + v.x / v.z * mapping.scaleX, mapping.offsetY - v.y / v.z * mapping.scaleY };
}

PixelDepth Camera3D::projectWithDepth (Vec3 p) const
{
    const auto v = toViewSpace (p);
    return { mapping.offsetX + v.x / v.z * mapping.scaleX, mapping.offsetY - v.y / v.z * mapping.scaleY, v.z };
}

float Camera3D::screenLength (Vec3 p, float length) const
{
    // A NaN x counts as non-zero, as the comparison says.
    Vec3 w = ! (eye.x == 0.0f) ? Vec3 { -eye.y, eye.x, 0.0f } : Vec3 { 0.0f, -eye.z, eye.y };
    const float n = std::sqrt (w.x * w.x + w.y * w.y + w.z * w.z);
    // Both candidates have a zero dot product with the eye vector, so the segment keeps its depth.
    // For eye (0, -2, 0) it is (0, 0, -1); with focal 4 and the default mapping, length 1 at the
    // origin measures 4 / 2 * 512 = 1024 pixels.
    if (n > 0.0f)
        w = { w.x / n, w.y / n, w.z / n };
    const auto a = project (p);
    const auto b = project ({ p.x + length * w.x, p.y + length * w.y, p.z + length * w.z });
    const double dx = (double) b.x - a.x, dy = (double) b.y - a.y;
    return (float) std::sqrt (dx * dx + dy * dy);
}

//==============================================================================
void Camera3DInverse::setFromCamera (const Camera3D& camera)
{
    mapping = camera.getScreenMapping();
    eye = camera.getEye();
    focal = camera.getFocal();

    const EyeAngles a (eye);
    const Mat4 f = diagonal (1.0f / focal, 1.0f / focal, 1, 1);
    const Mat4 e = diagonal (1, 1, -1, 1);
    const Mat4 d = rows ({ { 1, 0, 0, 0 }, { 0, a.cd, -a.sd, 0 }, { 0, a.sd, a.cd, 0 }, { 0, 0, 0, 1 } });
    const Mat4 c = rows ({ { a.c, 0, -a.s, 0 }, { 0, 1, 0, 0 }, { a.s, 0, a.c, 0 }, { 0, 0, 0, 1 } });
    const Mat4 b = rows ({ { 1, 0, 0, 0 }, { 0, 0, 1, 0 }, { 0, -1, 0, 0 }, { 0, 0, 0, 1 } });
    const Mat4 t = translation (eye.x, eye.y, eye.z);
    // Each factor of the view matrix inverted and taken in reverse order: reciprocal focal scale,
    // the same z flip, transposed rotations, opposite translation. The focal length must not be
    // zero.
    inverse = Mat4::multiply (Mat4::multiply (Mat4::multiply (Mat4::multiply (Mat4::multiply (f, e), d), c), b), t);
}

Vec3 Camera3DInverse::unproject (PixelPoint pixel, float depthOffset) const
{
    // Undoes the perspective division by multiplying with a chosen depth. For eye (0, -2, 0) and
    // depthOffset 0.5 the depth is 1.5, and the centre pixel gives the world point (0, -0.5, 0).
    const float depth = (float) std::sqrt ((double) (eye.x * eye.x + eye.y * eye.y + eye.z * eye.z)) - depthOffset;
    const float row[4] { (pixel.x - mapping.offsetX) * depth / mapping.scaleX,
                         -(pixel.y - mapping.offsetY) * depth / mapping.scaleY, depth, 1.0f };
    float out[4];
    Mat4::transform (row, inverse, out);
    return { out[0], out[1], out[2] };
}
} // namespace kv3d
