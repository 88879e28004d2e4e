// The 3-D views' camera: pixels from world points and back, with the eyes the
// views use and the degenerate ones.

#include "Camera3D.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kv3d;

namespace
{
Camera3D cameraAt (Vec3 eye, float focal = 4.0f, ScreenMapping mapping = {})
{
    Camera3D c;
    c.setScreenMapping (mapping);
    c.setFocal (focal);
    c.setEye (eye);
    return c;
}

float length (Vec3 v)
{
    return std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z);
}

bool allFinite (const Mat4& m)
{
    for (auto& row : m.m)
        for (float v : row)
            if (! std::isfinite (v))
                return false;
    return true;
}
} // namespace

TEST (Camera3D, TheDefaultCameraPutsTheOriginAtTheCentreWithZUpAndXRight)
{
    Camera3D c;
    c.updateViewMatrix();
    const auto o = c.project ({ 0, 0, 0 });
    EXPECT_NEAR (o.x, 512.0f, 1e-3f);
    EXPECT_NEAR (o.y, 512.0f, 1e-3f);
    EXPECT_LT (c.project ({ 0, 0, 1 }).y, o.y);
    EXPECT_GT (c.project ({ 1, 0, 0 }).x, o.x);
    // The origin lies |eye| in front of the eye.
    EXPECT_NEAR (c.projectWithDepth ({ 0, 0, 0 }).depth, length (c.getEye()), 1e-5f);
}

TEST (Camera3D, ProjectingAndUnprojectingReturnsTheWorldPoint)
{
    // Eyes as the room view and the decay relief place them, plus awkward
    // directions.
    const Vec3 eyes[] = { { 0.5f, -1.0f, 0.5f },  { 0.0f, -600.0f, 0.0f }, { 300.0f, -400.0f, 250.0f },
                          { -2.0f, 3.0f, -1.0f }, { 0.0f, 0.0f, 5.0f },    { 0.0f, 0.0f, -5.0f },
                          { 1e-12f, 0.0f, 3.0f } };
    const Vec3 points[] = { { 0, 0, 0 }, { 1, 2, 3 }, { -4.5f, 0.25f, 1.5f }, { 10, -10, 0 }, { 0.001f, 0, -2 } };
    const float zooms[] = { 0.25f, 1.0f, 8.0f };
    for (const auto& eye : eyes)
        for (float zoom : zooms)
        {
            auto c = cameraAt (eye, 4.0f, Camera3D::makeScreenMapping (400.0f, zoom, 3.0f, -7.0f));
            c.setViewDistance (150.0f); // the room view keeps its eye 150 focal units away
            Camera3DInverse inv;
            inv.setFromCamera (c);
            for (const auto& p : points)
            {
                const auto pd = c.projectWithDepth (p);
                ASSERT_GT (pd.depth, 0.0f);
                // The plane at p's view depth lies |eye| - depth from the origin.
                const auto back = inv.unproject ({ pd.x, pd.y }, length (c.getEye()) - pd.depth);
                const float tolerance = 1e-4f * std::max (1.0f, length (c.getEye()) / 100.0f);
                EXPECT_NEAR (back.x, p.x, tolerance) << eye.x << " " << eye.y << " " << eye.z << " zoom " << zoom;
                EXPECT_NEAR (back.y, p.y, tolerance) << eye.x << " " << eye.y << " " << eye.z << " zoom " << zoom;
                EXPECT_NEAR (back.z, p.z, tolerance) << eye.x << " " << eye.y << " " << eye.z << " zoom " << zoom;
            }
        }
}

TEST (Camera3D, DegenerateEyesGiveFiniteMatrices)
{
    // Straight above the origin: no turn, still a finite view that keeps x to the
    // right.
    auto above = cameraAt ({ 0, 0, 10 });
    EXPECT_TRUE (allFinite (above.getViewMatrix()));
    EXPECT_GT (above.project ({ 1, 0, 0 }).x, above.project ({ 0, 0, 0 }).x);

    // At the origin: the pure axis swap, depth flip and focal scale.
    auto origin = cameraAt ({ 0, 0, 0 }, 2.0f);
    ASSERT_TRUE (allFinite (origin.getViewMatrix()));
    const auto v = origin.toViewSpace ({ 1, 2, 3 });
    EXPECT_FLOAT_EQ (v.x, 2.0f * 1.0f);
    EXPECT_FLOAT_EQ (v.y, 2.0f * 3.0f);
    EXPECT_FLOAT_EQ (v.z, 2.0f); // y is the front: depth

    // Normalising a zero eye leaves it at the origin.
    origin.setEyeDistance (5.0f);
    EXPECT_EQ (length (origin.getEye()), 0.0f);
    origin.setViewDistance (150.0f);
    EXPECT_EQ (length (origin.getEye()), 0.0f);
}

TEST (Camera3D, DistanceSettersKeepTheDirection)
{
    auto c = cameraAt ({ 3, -4, 0 }, 4.0f);
    c.setEyeDistance (10.0f);
    EXPECT_NEAR (c.getEye().x, 6.0f, 1e-5f);
    EXPECT_NEAR (c.getEye().y, -8.0f, 1e-5f);
    c.setViewDistance (150.0f); // 150 focal units
    EXPECT_NEAR (length (c.getEye()), 600.0f, 1e-3f);
    EXPECT_NEAR (c.getEye().x / c.getEye().y, -0.75f, 1e-6f);
}

TEST (Camera3D, ScreenLengthFollowsFocalDistanceAndMapping)
{
    const ScreenMapping mapping = Camera3D::makeScreenMapping (300.0f, 2.0f, 0.0f, 0.0f); // 300 px per unit
    for (const Vec3 eye : { Vec3 { 2, -5, 1 }, Vec3 { -7, -1, 3 }, Vec3 { 0, -6, 2 } })
    {
        const auto c = cameraAt (eye, 4.0f, mapping);
        EXPECT_EQ (c.screenLength ({ 0, 0, 0 }, 0.0f), 0.0f);
        if (eye.x != 0.0f) // the segment lies across the view direction
        {
            EXPECT_NEAR (c.screenLength ({ 0, 0, 0 }, 0.5f), 4.0f * 0.5f * mapping.scaleX / length (eye), 1e-3f);
        }
        // Twice as far, half as long.
        auto far = c;
        far.setEyeDistance (2.0f * length (eye));
        EXPECT_NEAR (far.screenLength ({ 0, 0, 0 }, 1.0f), 0.5f * c.screenLength ({ 0, 0, 0 }, 1.0f), 1e-3f);
    }
}

TEST (Camera3D, TheInverseIsASnapshotWhoseMappingCanFollowTheZoom)
{
    auto c = cameraAt ({ 100, -300, 120 }, 4.0f, Camera3D::makeScreenMapping (500.0f, 1.0f, 0, 0));
    Camera3DInverse inv;
    inv.setFromCamera (c);
    const Vec3 p { 1.5f, -2.0f, 0.75f };
    // The camera zooms in; the snapshot takes the new mapping only and still
    // finds p.
    c.setScreenMapping (Camera3D::makeScreenMapping (500.0f, 4.0f, 0, 0));
    inv.setScreenMapping (c.getScreenMapping());
    const auto pd = c.projectWithDepth (p);
    const auto back = inv.unproject ({ pd.x, pd.y }, length (c.getEye()) - pd.depth);
    EXPECT_NEAR (back.x, p.x, 1e-4f);
    EXPECT_NEAR (back.y, p.y, 1e-4f);
    EXPECT_NEAR (back.z, p.z, 1e-4f);
}
