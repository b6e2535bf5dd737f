/*
 * Checks the camera's projection and view matrices against numbers worked out by hand, and checks
 * that unusable sizes and fields of view still give finite matrices. Each test calls Init first,
 * which sets the start values and takes the field of view from gSettings, then changes the fields
 * it is about. Points are sent through the matrices, so a wrong order of turning, scaling or
 * moving shows up as a wrong coordinate.
 */
#include "ui/view3d/ViewCamera.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using SceneTest::SettingsFixture;

class CameraTest : public SettingsFixture
{
};

// Clip coordinates of a model point.
void Project(const ViewCamera& cam, float x, float y, float z, float out[4])
{
    // The view matrix acts on the point first, then the projection.
    const GLMatrix m = cam.GetProjectionMatrix() * cam.GetViewMatrix();
    const float in[4] = {x, y, z, 1};
    m.Transform(in, out);
}

bool AllFinite(const GLMatrix& m)
{
    for (auto& col : m.m)
        for (float v : col)
            if (!std::isfinite(v))
                return false;
    return true;
}

TEST_F(CameraTest, StartValues)
{
    ViewCamera cam;
    cam.Init();
    EXPECT_EQ(cam.width, 640);
    EXPECT_EQ(cam.height, 480);
    EXPECT_FLOAT_EQ(cam.eyeZ, 10000.0f);
    EXPECT_FLOAT_EQ(cam.angleX, -0.52359879f);
    EXPECT_FLOAT_EQ(cam.angleY, -0.52359879f);
    EXPECT_FLOAT_EQ(cam.fieldOfView, 0.1f);
    EXPECT_NEAR(cam.HeightForFov(cam.fieldOfView), 1000.83, 0.01);

    // The projection is parallel: half the visible height is 10000 * tan(0.05) = 500.417, and the
    // width is 640/480 times the height, so the X scale is 2 / 1334.44 = 0.00149875. The first
    // index is the column, which makes m[3][2] the depth offset.
    const GLMatrix p = cam.GetProjectionMatrix();
    EXPECT_NEAR(p.m[0][0], 0.00149875, 1e-8);
    EXPECT_NEAR(p.m[1][1], 1.0 / 500.417, 1e-8);
    EXPECT_NEAR(p.m[2][2], -2.0 / (20000 - 0.1), 1e-9);
    EXPECT_NEAR(p.m[3][2], -(20000 + 0.1) / (20000 - 0.1), 1e-6);
    EXPECT_EQ(p.m[3][3], 1.0f);
    EXPECT_EQ(p.m[0][1], 0.0f);

    // Turned about X first (no effect on a point on X), then about Y.
    const GLMatrix v = cam.GetViewMatrix();
    const float in[4] = {100, 0, 0, 1};
    float out[4];
    v.Transform(in, out);
    // The turn of -30 degrees about Y gives 100 * cos 30 = 86.603 on X and +50 on Z; the eye
    // distance then makes that 50 - 10000 = -9950.
    EXPECT_NEAR(out[0], 86.603, 1e-3);
    EXPECT_NEAR(out[1], 0.0, 1e-3);
    EXPECT_NEAR(out[2], -9950.0, 1e-2);
    EXPECT_NEAR(out[3], 1.0, 1e-6);
}

TEST_F(CameraTest, ModelViewOrder)
{
    ViewCamera cam;
    cam.Init();
    cam.angleX = cam.angleY = 0;
    // Centre first, then the model rotation, scale, view angles and pan.
    cam.centreX = 10;
    cam.rotationZ = 1.5707964f;
    cam.scaleY = 2;
    cam.panX = 5;
    const float in[4] = {20, 0, 0, 1};
    float out[4];
    cam.GetViewMatrix().Transform(in, out);
    // (20 - 10) turned 90 degrees about Z -> (0, 10), scaled -> (0, 20), panned -> (-5, 20).
    EXPECT_NEAR(out[0], -5.0, 1e-4);
    // Scaling before the turn would leave 10 here, since the point then has no Y to double.
    EXPECT_NEAR(out[1], 20.0, 1e-4);
    EXPECT_NEAR(out[2], -10000.0, 1e-3);
}

TEST_F(CameraTest, EulerRotationTurnsXThenYThenZ)
{
    // With Y turned first, the point would stay on its axis and end at (0, 0, 1), so the result
    // tells the two orders apart.
    const GLMatrix r = EulerRotationMatrix(1.5707964f, 1.5707964f, 0);
    // (0, 1, 0) about X by 90 -> (0, 0, 1); about Y by 90 -> (1, 0, 0).
    const float in[4] = {0, 1, 0, 1};
    float out[4];
    r.Transform(in, out);
    EXPECT_NEAR(out[0], 1.0, 1e-6);
    EXPECT_NEAR(out[1], 0.0, 1e-6);
    EXPECT_NEAR(out[2], 0.0, 1e-6);
}

TEST_F(CameraTest, SizesBelowOneAreIgnored)
{
    ViewCamera cam;
    cam.Init();
    // Differs from the 640 by 480 of Init, so a refused size that fell back to the start values
    // would be noticed.
    cam.SetSize(800, 600);
    for (auto size : {std::pair<int, int>{0, 600}, {800, 0}, {-5, -5}, {0, 0}})
    {
        cam.SetSize(size.first, size.second);
        EXPECT_EQ(cam.width, 800);
        EXPECT_EQ(cam.height, 600);
    }
    // A record filled by hand still gives finite matrices.
    cam.width = 0;
    cam.height = 0;
    // Zero by zero would make the aspect ratio 0/0, which is NaN.
    EXPECT_TRUE(AllFinite(cam.GetProjectionMatrix()));
    EXPECT_TRUE(AllFinite(cam.GetViewMatrix()));
    float out[4];
    Project(cam, 100, 0, 0, out);
    EXPECT_TRUE(std::isfinite(out[0]));
}

TEST_F(CameraTest, FieldOfViewOutsideItsRangeTakesTheDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double setting;
        float expected;
    } cases[] = {{0.0, 0.1f}, {-0.5, 0.1f}, {3.2, 0.1f}, {nan, 0.1f}, {1e300, 0.1f}, {3.1415927, 3.1415927f}, {0.5, 0.5f}};
    for (const auto& c : cases)
    {
        // Has to come before Init, which reads the setting.
        gSettings.displayCameraFieldOfView = c.setting;
        ViewCamera cam;
        cam.Init();
        EXPECT_FLOAT_EQ(cam.fieldOfView, c.expected) << c.setting;
        EXPECT_TRUE(AllFinite(cam.GetProjectionMatrix())) << c.setting;
    }
    // Set directly, a bad value never reaches the matrix either.
    ViewCamera cam;
    cam.Init();
    // An angle of 0 means a visible height of 0, which the projection would otherwise divide by.
    cam.fieldOfView = 0;
    EXPECT_TRUE(AllFinite(cam.GetProjectionMatrix()));
}

} // namespace
