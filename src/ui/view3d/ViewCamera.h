#pragma once
// The 3D view's camera and its 4 x 4 matrices.
//
// GLMatrix holds floats in OpenGL's column-major order: m[column][row], the
// translation in column 3, ready for glLoadMatrixf. In a product A * B the
// matrix B acts on a point first.

#include <cstdint>

struct GLMatrix
{
    float m[4][4];

    static GLMatrix Identity();
    static GLMatrix Translation(float x, float y, float z);
    static GLMatrix Scale(float x, float y, float z);
    GLMatrix operator*(const GLMatrix& b) const;
    // The point (x, y, z, w) times this matrix, into out[4].
    void Transform(const float in[4], float out[4]) const;
    const float* Data() const { return &m[0][0]; }
};

// Rz(z) * Ry(y) * Rx(x): a point turns about X first, then Y, then Z.
GLMatrix EulerRotationMatrix(float x, float y, float z);
// The view matrix of an eye at `eye` looking at `target` with `up` upwards.
GLMatrix LookAtMatrix(const float eye[3], const float target[3], const float up[3]);

struct ViewCamera
{
    float eyeX = 0, eyeY = 0, eyeZ = 10000;
    float targetX = 0, targetY = 0, targetZ = 0;
    float upX = 0, upY = 1, upZ = 0;
    float panX = 0, panY = 0, panZ = 0;
    float angleX = 0, angleY = 0, angleZ = 0;   // view rotation, radians
    int32_t mode = 0;                           // always 0: orthographic
    float fieldOfView = 0.1f;                   // radians; sets the zoom
    int32_t width = 640, height = 480;          // view size in pixels
    float nearPlane = 0.1f, farPlane = 20000.0f;
    float centreX = 0, centreY = 0, centreZ = 0; // model point shown in the middle
    float rotationX = 0, rotationY = 0, rotationZ = 0; // model rotation, radians
    float scaleX = 1, scaleY = 1, scaleZ = 1;

    // The start values, the settings read once. A field of view outside
    // (0, pi] takes 0.1.
    void Init();
    // The view's size; a width or height below 1 (a hidden or collapsed
    // view) is ignored and the last size kept.
    void SetSize(int w, int h);

    float GetAspect() const;
    // Visible height of the orthographic view for a field of view.
    float HeightForFov(float fov) const;
    GLMatrix GetProjectionMatrix() const;
    GLMatrix GetViewMatrix() const;

    // A field of view the projection can use: outside (0, pi] (or not a
    // number) gives 0.1.
    static float SaneFieldOfView(double fov);
};
