/*
 * Fills a SolidMesh with the corner points and triangles of a box, a cylinder or frustum, or a
 * slot. Each generator clears the record, appends vertices in a fixed order and then names them by
 * index, so the order of the AddVertex calls and the index arithmetic must change together.
 * AddVertex and AddTriangle keep the two counts in step with the arrays, which hold three numbers
 * per vertex and three per triangle.
 */
#include "ui/view3d/SolidMesh.h"

#include "core/Vector3.h"

#include <cmath>

void SolidMesh::Clear()
{
    triangleCount = 0;
    vertexCount = 0;
    // The vectors keep their capacity, so a record that is refilled can reuse its memory.
    indices.clear();
    vertices.clear();
}

namespace
{
// The coordinates come by value, which lets MakeSlotMesh pass elements of mesh.vertices itself:
// they are copied before push_back can move the array.
void AddVertex(SolidMesh& mesh, double x, double y, double z)
{
    mesh.vertices.push_back(x);
    mesh.vertices.push_back(y);
    mesh.vertices.push_back(z);
    ++mesh.vertexCount;
}

void AddTriangle(SolidMesh& mesh, int32_t a, int32_t b, int32_t c)
{
    mesh.indices.push_back(a);
    mesh.indices.push_back(b);
    mesh.indices.push_back(c);
    ++mesh.triangleCount;
}

constexpr double kTwoPi = 6.283185307179586;
} // namespace

void MakeBoxMesh(SolidMesh& mesh, double x1, double x2, double y1, double y2, double z1, double z2)
{
    mesh.Clear();
    const double zs[2] = {z1, z2};
    // Corners 0 to 3 lie at z1 and 4 to 7 at z2, so corner i + 4 is above corner i. The index
    // table below relies on this.
    for (double z : zs)
    {
        AddVertex(mesh, x1, y1, z);
        AddVertex(mesh, x2, y1, z);
        AddVertex(mesh, x2, y2, z);
        AddVertex(mesh, x1, y2, z);
    }
    static const int32_t tris[12][3] = {{3, 1, 0}, {3, 2, 1}, {7, 4, 5}, {7, 5, 6}, {3, 0, 4}, {3, 4, 7},
                                        {1, 2, 6}, {1, 6, 5}, {0, 1, 5}, {0, 5, 4}, {2, 3, 7}, {2, 7, 6}};
    for (const auto& t : tris)
        AddTriangle(mesh, t[0], t[1], t[2]);
}

void MakeCylinderMesh(int n, SolidMesh& mesh, double z1, double z2, double d1, double d2)
{
    mesh.Clear();
    if (n < 3)
        return;
    const double step = kTwoPi / n;
    // Indices: 0 to n - 1 are the ring at z1, n to 2n - 1 the ring at z2, 2n and 2n + 1 the cap
    // centres. With n = 3 that makes 8 vertices and 12 triangles. A zero diameter puts a whole
    // ring on the axis but keeps this layout.
    for (int i = 0; i < n; ++i)
        AddVertex(mesh, std::cos(i * step) * d1 / 2, std::sin(i * step) * d1 / 2, z1);
    for (int i = 0; i < n; ++i)
        AddVertex(mesh, std::cos(i * step) * d2 / 2, std::sin(i * step) * d2 / 2, z2);
    AddVertex(mesh, 0, 0, z1);
    AddVertex(mesh, 0, 0, z2);
    auto next = [n](int i) { return i < n - 1 ? i + 1 : 0; };
    for (int i = 0; i < n; ++i)
        AddTriangle(mesh, 2 * n, next(i), i);
    for (int i = 0; i < n; ++i)
        AddTriangle(mesh, 2 * n + 1, n + i, n + next(i));
    for (int i = 0; i < n; ++i)
    {
        // Both triangles of a side face share the diagonal from i to n + next(i).
        AddTriangle(mesh, i, n + next(i), n + i);
        AddTriangle(mesh, i, next(i), n + next(i));
    }
}

void MakeSlotMesh(int n, const float a[3], const float b[3], double height, double width, SolidMesh& mesh)
{
    mesh.Clear();
    if (n < 2)
        return;
    const double r = width / 2;
    const double step = kTwoPi / n;
    // With an odd count the end at b gets the extra vertex: n = 5 gives 2 to a and 3 to b.
    const int h = n / 2;
    const double phi = AngleOfF(b[0] - a[0], b[1] - a[1]);
    for (int j = 0; j < n; ++j)
    {
        // Starting a quarter turn and half a step past the direction from a to b makes the first h
        // points face away from b. With n = 8 they sit at 112.5, 157.5, 202.5 and 247.5 degrees
        // from that direction, and the other four surround b.
        const double angle = phi + kTwoPi / 4 + step / 2 + j * step;
        const float* c = j < h ? a : b;
        AddVertex(mesh, c[0] + r * std::cos(angle), c[1] + r * std::sin(angle), c[2]);
    }
    for (int j = 0; j < n; ++j)
        AddVertex(mesh, mesh.vertices[(size_t) j * 3], mesh.vertices[(size_t) j * 3 + 1],
                  mesh.vertices[(size_t) j * 3 + 2] + height);
    AddVertex(mesh, a[0], a[1], a[2]);
    AddVertex(mesh, b[0], b[1], b[2]);
    AddVertex(mesh, a[0], a[1], (double) a[2] + height);
    AddVertex(mesh, b[0], b[1], (double) b[2] + height);

    const int ca = 2 * n, cb = 2 * n + 1, ta = 2 * n + 2, tb = 2 * n + 3;
    for (int j = 0; j <= h - 2; ++j)
        AddTriangle(mesh, ca, j + 1, j);
    // The arcs are joined by a quad of h - 1, h, cb and ca, cut into two triangles. The pair at
    // 108 closes the other side through 0 and n - 1.
    AddTriangle(mesh, ca, h, h - 1);
    AddTriangle(mesh, ca, cb, h);
    for (int j = h; j <= n - 2; ++j)
        AddTriangle(mesh, cb, j + 1, j);
    AddTriangle(mesh, cb, ca, 0);
    AddTriangle(mesh, cb, 0, n - 1);
    for (int j = 0; j <= h - 2; ++j)
        AddTriangle(mesh, ta, n + j, n + j + 1);
    AddTriangle(mesh, ta, n + h - 1, n + h);
    AddTriangle(mesh, ta, n + h, tb);
    for (int j = h; j <= n - 2; ++j)
        AddTriangle(mesh, tb, n + j, n + j + 1);
    AddTriangle(mesh, tb, n, ta);
    AddTriangle(mesh, tb, 2 * n - 1, n);
    auto next = [n](int j) { return j < n - 1 ? j + 1 : 0; };
    for (int j = 0; j < n; ++j)
    {
        AddTriangle(mesh, j, n + next(j), n + j);
        AddTriangle(mesh, j, next(j), n + next(j));
    }
}
