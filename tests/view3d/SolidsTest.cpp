/*
 * Checks the box, cylinder and slot builders and the step that turns a mesh into lit triangles,
 * using plain arithmetic on the arrays they fill. The tests build solids from small dimensions
 * whose corners and counts can be worked out by hand. ExpectClosedOutward then judges the winding,
 * reading corners through VertexOf once array sizes and indices are known to fit.
 */
#include "ui/view3d/GLMesh.h"
#include "ui/view3d/SolidMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Coordinates lie flat, three to a vertex, so vertex 2 starts at element 6. The index is not
// checked here; callers must keep it below vertexCount.
Vector3 VertexOf(const SolidMesh& m, int i)
{
    return Vector3(m.vertices[(size_t) i * 3], m.vertices[(size_t) i * 3 + 1], m.vertices[(size_t) i * 3 + 2]);
}

// Every triangle's right-handed normal points away from the inner point,
// and every index names a vertex.
void ExpectClosedOutward(const SolidMesh& m, const Vector3& inside, const char* what)
{
    // A failed ASSERT leaves only this helper, so the calling test carries on with its next
    // statement.
    ASSERT_EQ(m.indices.size(), (size_t) m.triangleCount * 3) << what;
    ASSERT_EQ(m.vertices.size(), (size_t) m.vertexCount * 3) << what;
    for (int t = 0; t < m.triangleCount; ++t)
    {
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_GE(m.indices[(size_t) t * 3 + k], 0) << what;
            ASSERT_LT(m.indices[(size_t) t * 3 + k], m.vertexCount) << what;
        }
        const Vector3 a = VertexOf(m, m.indices[(size_t) t * 3]);
        const Vector3 b = VertexOf(m, m.indices[(size_t) t * 3 + 1]);
        const Vector3 c = VertexOf(m, m.indices[(size_t) t * 3 + 2]);
        // The cross product is twice the triangle's area long, so a triangle without area gives 0
        // and fails the strict comparison below.
        const Vector3 n = Vector3::Minus(b, a).Cross(Vector3::Minus(c, a));
        const Vector3 centroid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
        EXPECT_GT(n.Dot(Vector3::Minus(centroid, inside)), 0.0) << what << " triangle " << t;
    }
}

TEST(SolidsTest, BoxVerticesAndOutwardNormals)
{
    SolidMesh m;
    MakeBoxMesh(m, 0, 1, 0, 2, 0, 3);
    EXPECT_EQ(m.vertexCount, 8);
    EXPECT_EQ(m.triangleCount, 12);
    const double expected[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m.vertices[(size_t) i * 3 + k], expected[i][k]);
    ExpectClosedOutward(m, Vector3(0.5, 1, 1.5), "box");
}

TEST(SolidsTest, CylinderRingsAndCone)
{
    SolidMesh m;
    // Four segments give 2 x 4 + 2 = 10 vertices and 4 x 4 = 16 triangles. The last two arguments
    // are diameters, hence the radius of 1 expected below.
    MakeCylinderMesh(4, m, 0, 10, 2, 2);
    EXPECT_EQ(m.vertexCount, 10);
    EXPECT_EQ(m.triangleCount, 16);
    // The first ring at 0, 90, 180 and 270 degrees.
    EXPECT_NEAR(VertexOf(m, 0).x, 1, 1e-12);
    EXPECT_NEAR(VertexOf(m, 1).y, 1, 1e-12);
    EXPECT_NEAR(VertexOf(m, 2).x, -1, 1e-12);
    EXPECT_NEAR(VertexOf(m, 3).y, -1, 1e-12);
    ExpectClosedOutward(m, Vector3(0, 0, 5), "cylinder");
    SolidMesh many;
    MakeCylinderMesh(36, many, -1, 4, 6, 3);
    ExpectClosedOutward(many, Vector3(0, 0, 1), "frustum");
    // A zero second diameter collapses that ring to its centre.
    SolidMesh cone;
    MakeCylinderMesh(8, cone, 0, 5, 4, 0);
    // With eight segments the first ring takes vertices 0 to 7 and the second 8 to 15.
    for (int i = 8; i < 16; ++i)
    {
        EXPECT_EQ(VertexOf(cone, i).x, 0.0);
        EXPECT_EQ(VertexOf(cone, i).z, 5.0);
    }
}

TEST(SolidsTest, SlotPrism)
{
    const float a[3] = {0, 0, 0}, b[3] = {10, 5, 0};
    for (int n : {2, 3, 4, 5, 8, 9, 24})
    {
        SolidMesh m;
        MakeSlotMesh(n, a, b, 4, 3, m);
        EXPECT_EQ(m.vertexCount, 2 * n + 4) << n;
        EXPECT_EQ(m.triangleCount, 4 * n + 4) << n;
        // (Three segments give no convex outline to test against.)
        if (n >= 4)
            ExpectClosedOutward(m, Vector3(5, 2.5, 2), ("slot of " + std::to_string(n)).c_str());
        // An odd count places one vertex more around B than around A.
        int nearA = 0;
        // The first n vertices form one outline. Its ends have radius 1.5, so 1.6 leaves room for
        // rounding, while B is about 11.2 away. For n = 5, two vertices count as near A and three
        // belong to B.
        for (int j = 0; j < n; ++j)
            if (Vector3::Distance(VertexOf(m, j), Vector3(0, 0, 0)) < 1.6)
                ++nearA;
        EXPECT_EQ(nearA, n / 2) << n;
    }
    // A = B: a round prism, phi 0.
    SolidMesh round;
    MakeSlotMesh(12, a, a, 2, 2, round);
    for (int j = 0; j < 12; ++j)
        EXPECT_NEAR(std::hypot(VertexOf(round, j).x, VertexOf(round, j).y), 1.0, 1e-6);
}

TEST(SolidsTest, CountsThatDescribeNoSolidLeaveTheRecordEmpty)
{
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    // Two segments are refused here, although a slot accepts two.
    for (int n : {-1000000, -1, 0, 1, 2})
    {
        SolidMesh m;
        MakeCylinderMesh(n, m, 0, 1, 1, 1);
        EXPECT_EQ(m.vertexCount, 0) << n;
        EXPECT_EQ(m.triangleCount, 0) << n;
        EXPECT_TRUE(m.vertices.empty() && m.indices.empty()) << n;
    }
    for (int n : {-5, 0, 1})
    {
        SolidMesh m;
        MakeSlotMesh(n, a, b, 1, 1, m);
        EXPECT_EQ(m.vertexCount, 0) << n;
        EXPECT_EQ(m.triangleCount, 0) << n;
    }
}

TEST(SolidsTest, SolidMeshScratchHasFlatOutwardNormals)
{
    SolidMesh box;
    MakeBoxMesh(box, 0, 1, 0, 1, 0, 1);
    MeshScratch<LitVertex> s;
    FillSolidScratch(s, box);
    // 12 triangles x 3 corners: corners are not shared, so each face can carry its own normal.
    ASSERT_EQ(s.vertices.size(), 36u);
    for (int t = 0; t < 12; ++t)
    {
        const LitVertex& v = s.vertices[(size_t) t * 3];
        EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0, 1e-6);
        // Outward: along the normal the face lies on the far side of the centre.
        EXPECT_GT((v.x - 0.5f) * v.nx + (v.y - 0.5f) * v.ny + (v.z - 0.5f) * v.nz, 0.0f) << t;
    }
}

} // namespace
