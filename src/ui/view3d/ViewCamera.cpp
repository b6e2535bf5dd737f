/*
 * Builds the matrices that carry a model point to the screen. ViewCamera takes its start values
 * from the settings, and GetViewMatrix chains translations, rotations and scale into eye space.
 * GetProjectionMatrix then maps that space to clip coordinates without perspective, so the field
 * of view acts as zoom. Init puts the size back to its default, so a SetSize call has to come
 * after it.
 */
#include "ui/view3d/ViewCamera.h"

#include "settings/SettingsStruct.h"

#include <cmath>

GLMatrix GLMatrix::Identity()
{
    GLMatrix r{};
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0f;
    return r;
}

GLMatrix GLMatrix::Translation(float x, float y, float z)
{
    GLMatrix r = Identity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

GLMatrix GLMatrix::Scale(float x, float y, float z)
{
    GLMatrix r = Identity();
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

GLMatrix GLMatrix::operator*(const GLMatrix& b) const
{
    GLMatrix r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
        {
            float s = 0.0f;
            // Column c of the product is this matrix applied to column c of b, which is why b acts
            // first.
            for (int k = 0; k < 4; ++k)
                s += m[k][row] * b.m[c][k];
            r.m[c][row] = s;
        }
    return r;
}

// in and out must be different arrays, since out is written while in is still being read.
void GLMatrix::Transform(const float in[4], float out[4]) const
{
    for (int row = 0; row < 4; ++row)
        out[row] = m[0][row] * in[0] + m[1][row] * in[1] + m[2][row] * in[2] + m[3][row] * in[3];
}

GLMatrix EulerRotationMatrix(float x, float y, float z)
{
    // Products and sums run in double and each entry is rounded to float at the end. A quarter
    // turn about Z alone gives column 0 as (0, 1, 0): the X axis turns to Y.
    const double cx = std::cos(x), sx = std::sin(x);
    const double cy = std::cos(y), sy = std::sin(y);
    const double cz = std::cos(z), sz = std::sin(z);
    GLMatrix r = GLMatrix::Identity();
    r.m[0][0] = (float) (cz * cy);
    r.m[0][1] = (float) (sz * cy);
    r.m[0][2] = (float) (-sy);
    r.m[1][0] = (float) (cz * sy * sx - sz * cx);
    r.m[1][1] = (float) (sz * sy * sx + cz * cx);
    r.m[1][2] = (float) (cy * sx);
    r.m[2][0] = (float) (cz * sy * cx + sz * sx);
    r.m[2][1] = (float) (sz * sy * cx - cz * sx);
    r.m[2][2] = (float) (cy * cx);
    return r;
}

namespace
{
void Normalise(float v[3])
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays as it is instead of being divided by zero.
    if (len > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= len;
}

// out must not be a or b, because their components are read after out[0] is set.
void CrossInto(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

GLMatrix LookAtMatrix(const float eye[3], const float target[3], const float up[3])
{
    // Points from the target back to the eye, so the camera looks along its own negative Z axis.
    float b[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    Normalise(b);
    float s[3], u[3];
    CrossInto(up, b, s);
    Normalise(s);
    CrossInto(b, s, u);
    Normalise(u);
    GLMatrix r = GLMatrix::Identity();
    for (int c = 0; c < 3; ++c)
    {
        // The camera's axes become the rows of the rotation, which is the inverse of placing the
        // camera in the world.
        r.m[c][0] = s[c];
        r.m[c][1] = u[c];
        r.m[c][2] = b[c];
    }
    // Moves the eye to the origin: with the default eye at z = 10000 and target at 0, the z
    // translation is -10000.
    r.m[3][0] = -Dot(s, eye);
    r.m[3][1] = -Dot(u, eye);
    r.m[3][2] = -Dot(b, eye);
    return r;
}

float ViewCamera::SaneFieldOfView(double fov)
{
    // NaN fails both comparisons and so gets 0.1 as well.
    return (fov > 0.0 && fov <= 3.1415927) ? (float) fov : 0.1f;
}

void ViewCamera::Init()
{
    *this = ViewCamera();
    panX = (float) gSettings.displayCameraPanX;
    panY = (float) gSettings.displayCameraPanY;
    angleX = (float) gSettings.displayCameraAngleX;
    angleY = (float) gSettings.displayCameraAngleY;
    angleZ = (float) gSettings.displayCameraAngleZ;
    fieldOfView = SaneFieldOfView(gSettings.displayCameraFieldOfView);
    rotationX = (float) gSettings.displayCameraRotationX;
    rotationY = (float) gSettings.displayCameraRotationY;
    rotationZ = (float) gSettings.displayCameraRotationZ;
    scaleX = (float) gSettings.displayCameraScaleX;
    scaleY = (float) gSettings.displayCameraScaleY;
    scaleZ = (float) gSettings.displayCameraScaleZ;
}

void ViewCamera::SetSize(int w, int h)
{
    if (w < 1 || h < 1)
        return;
    width = w;
    height = h;
}

float ViewCamera::GetAspect() const
{
    // Sizes only change through SetSize; a record filled by hand with a size
    // below 1 still gives a usable aspect.
    const int w = width < 1 ? 1 : width;
    const int h = height < 1 ? 1 : height;
    return (float) w / (float) h;
}

float ViewCamera::HeightForFov(float fov) const
{
    // The field of view is measured at distance eyeZ. With eyeZ = 10000 and fov = 0.1 the height
    // is about 1000.8 model units. Unlike the projection, this takes fov as given.
    return 2.0f * eyeZ * std::tan(fov * 0.5f);
}

GLMatrix ViewCamera::GetProjectionMatrix() const
{
    // Half the visible height, about 500.4 with the default values; multiplied by the aspect it is
    // half the width.
    const float h = eyeZ * std::tan(SaneFieldOfView(fieldOfView) * 0.5f);
    const float a = GetAspect();
    GLMatrix r{};
    r.m[0][0] = 1.0f / (h * a);
    r.m[1][1] = 1.0f / h;
    // Depth runs linearly from -1 at the near plane to 1 at the far plane.
    r.m[2][2] = -2.0f / (farPlane - nearPlane);
    r.m[3][2] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    r.m[3][3] = 1.0f;
    return r;
}

GLMatrix ViewCamera::GetViewMatrix() const
{
    const float eye[3] = {eyeX, eyeY, eyeZ};
    const float target[3] = {targetX, targetY, targetZ};
    const float up[3] = {upX, upY, upZ};
    // Each line multiplies from the left, so the steps act on a point in the order written.
    // Centring comes first, so that rotation and scale turn about the centre point, and pan
    // follows the view rotation, so that it shifts along the axes of the view and not of the
    // model.
    GLMatrix r = GLMatrix::Translation(-centreX, -centreY, -centreZ);
    r = EulerRotationMatrix(rotationX, rotationY, rotationZ) * r;
    r = GLMatrix::Scale(scaleX, scaleY, scaleZ) * r;
    r = EulerRotationMatrix(angleX, angleY, angleZ) * r;
    r = GLMatrix::Translation(-panX, -panY, -panZ) * r;
    r = LookAtMatrix(eye, target, up) * r;
    return r;
}
