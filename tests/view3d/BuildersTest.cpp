#include "ui/view3d/GLMesh.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using SceneTest::ColourOf;

const juce::Colour kA(0xff102030), kB(0xffa0b0c0);

MeshScratch<ColourVertex> Line(float length, float step, int k = 0)
{
    MeshScratch<ColourVertex> s;
    const float a[3] = {1, 2, 3}, b[3] = {1 + length, 2, 3};
    MakeDottedLine(s, a, b, step, kA, kB, k);
    return s;
}

TEST(BuildersTest, DottedLineCases)
{
    const struct
    {
        float length, step;
        size_t dots;
    } cases[] = {{0, 1, 0}, {0.4f, 1, 1}, {1.2f, 1, 2}, {10, 1, 11}, {500, 1, 501}, {10, 2.5f, 5}, {2.5f, 1, 4},
                 {1.5f, 1, 3}, {10, -1, 1}};
    for (const auto& c : cases)
    {
        const auto s = Line(c.length, c.step);
        EXPECT_EQ(s.vertices.size(), c.dots) << c.length << " / " << c.step;
        EXPECT_EQ(s.indices.size(), c.dots);
        if (c.dots > 0)
        {
            // The end point last, in colour A.
            EXPECT_FLOAT_EQ(s.vertices.back().x, 1 + c.length);
            EXPECT_EQ(ColourOf(s.vertices.back()), kA);
        }
    }
    // Length 10, step 1, k = 0: the first dot in B, the rest in A.
    const auto ten = Line(10, 1);
    EXPECT_EQ(ColourOf(ten.vertices[0]), kB);
    for (size_t i = 1; i < ten.vertices.size(); ++i)
        EXPECT_EQ(ColourOf(ten.vertices[i]), kA) << i;
    for (size_t i = 0; i < ten.vertices.size(); ++i)
    {
        EXPECT_FLOAT_EQ(ten.vertices[i].x, 1.0f + (float) i);
        EXPECT_EQ(ten.indices[i], (int32_t) i);
    }
    // k picks which dot of each ten takes colour B.
    const auto k9 = Line(30, 1, 9);
    for (size_t i = 0; i + 1 < k9.vertices.size(); ++i)
        EXPECT_EQ(ColourOf(k9.vertices[i]), i % 10 == 9 ? kB : kA) << i;
    // Below one step: only the end point, index 0.
    EXPECT_EQ(Line(0.4f, 1).indices[0], 0);
    // n = 1: the start point and the end point.
    const auto one = Line(1.2f, 1);
    EXPECT_FLOAT_EQ(one.vertices[0].x, 1.0f);
    EXPECT_FLOAT_EQ(one.vertices[1].x, 2.2f);
}

TEST(BuildersTest, DottedLinesAreCappedAndNonFiniteLengthsGiveNone)
{
    for (float length : {1e8f, 2e6f, 3.4e38f})
    {
        const auto s = Line(length, 1);
        EXPECT_EQ(s.vertices.size(), (size_t) kMaxDotsPerLine) << length;
        // Spaced evenly along the whole line.
        EXPECT_NEAR(s.vertices[1].x - s.vertices[0].x, length / (kMaxDotsPerLine - 1), length * 1e-6);
    }
    EXPECT_EQ(Line(1, 1e-9f).vertices.size(), (size_t) kMaxDotsPerLine);
    EXPECT_EQ(Line(10, 0).vertices.size(), (size_t) kMaxDotsPerLine);
    EXPECT_EQ(Line(10, std::nanf("")).vertices.size(), (size_t) kMaxDotsPerLine);
    for (float bad : {std::nanf(""), INFINITY, -INFINITY})
    {
        MeshScratch<ColourVertex> s;
        const float a[3] = {0, 0, 0}, b[3] = {bad, 0, 0};
        MakeDottedLine(s, a, b, 1, kA, kB, 0);
        EXPECT_TRUE(s.vertices.empty()) << bad;
        const float c[3] = {-3e38f, 0, 0}, d[3] = {3e38f, 0, 0};
        MakeDottedLine(s, c, d, 1, kA, kB, 0);
        EXPECT_TRUE(s.vertices.empty()) << "difference beyond float";
    }
}

TEST(BuildersTest, RevolutionBandAndRevolvedSolid)
{
    MeshScratch<LitVertex> band;
    const float centre[3] = {0, 0, 0};
    MakeRevolutionBand(band, 4, centre, 2, 10, 1, 2, 0);
    ASSERT_EQ(band.vertices.size(), 8u);
    ASSERT_EQ(band.indices.size(), 24u);
    // Axis Z: ring direction (sin a, cos a, 0); far ring at c along the axis.
    EXPECT_NEAR(band.vertices[0].y, 2.0f, 1e-6);
    EXPECT_NEAR(band.vertices[0].z, 10.0f, 1e-6);
    EXPECT_NEAR(band.vertices[1].y, 1.0f, 1e-6);
    EXPECT_NEAR(band.vertices[2].x, 2.0f, 1e-6);
    EXPECT_EQ(band.indices[18], 6);
    EXPECT_EQ(band.indices[19], 0);
    EXPECT_EQ(band.indices[22], 1);
    for (int32_t i : band.indices)
        EXPECT_LT(i, 8);

    // A cone (r0 = 0): no start cap, near vertices with +1 along the axis.
    const auto cone = CollectRevolvedSolid(18, centre, 2, 2, 0, 0.5f, true, true, true);
    ASSERT_EQ(cone.size(), 2u);
    EXPECT_EQ(cone[0].vertices[1].nz, 1.0f);
    EXPECT_EQ(cone[0].vertices[1].nx, 0.0f);
    // The end cap at the top faces forwards.
    EXPECT_FLOAT_EQ(cone[1].vertices[0].z, 2.0f);
    EXPECT_EQ(cone[1].vertices[0].nz, 1.0f);

    const auto all = CollectRevolvedSolid(12, centre, 0, 22, 1, 1, true, true, false);
    ASSERT_EQ(all.size(), 2u);
    // Start cap of a solid along X: a disc at the centre facing -X.
    EXPECT_EQ(all[1].vertices[0].nx, -1.0f);
    EXPECT_FLOAT_EQ(all[1].vertices[0].x, 0.0f);
    EXPECT_TRUE(CollectRevolvedSolid(12, centre, 1, 0, 0, 0, true, true, true).empty());
    // A flat ring (height 0) keeps the side.
    EXPECT_EQ(CollectRevolvedSolid(12, centre, 1, 0, 1, 2, true, false, false).size(), 1u);
    MakeRevolutionBand(band, 0, centre, 2, 1, 1, 1, 0);
    EXPECT_TRUE(band.vertices.empty());
    MakeRevolutionBand(band, -3, centre, 2, 1, 1, 1, 0);
    EXPECT_TRUE(band.vertices.empty());
}

TEST(BuildersTest, FacetsAreMovedScaledTurnedAndMoved)
{
    MeshFacetList facets;
    auto* f = facets.add(new MeshFacet());
    f->corners[0] = Vector3(1, 0, 0);
    f->corners[1] = Vector3(0, 1, 0);
    f->corners[2] = Vector3(0, 0, 1);
    f->normal = Vector3(0, 0, 2); // stored, not normalised or turned
    const float offset[3] = {1, 0, 0}, rotation[3] = {0, 0, 1.5707964f}, translation[3] = {10, 20, 30};
    MeshScratch<LitVertex> s;
    FillFacetScratch(s, facets, offset, 2, rotation, translation);
    ASSERT_EQ(s.vertices.size(), 3u);
    // (1 + 1) * 2 = 4 on X, turned 90 degrees about Z -> (0, 4), moved.
    EXPECT_NEAR(s.vertices[0].x, 10.0f, 1e-5);
    EXPECT_NEAR(s.vertices[0].y, 24.0f, 1e-5);
    EXPECT_NEAR(s.vertices[0].z, 30.0f, 1e-5);
    EXPECT_EQ(s.vertices[0].nz, 2.0f);
    EXPECT_EQ(s.indices, (std::vector<int32_t>{0, 1, 2}));
    // Turned about X first, then Y.
    const float rx[3] = {1.5707964f, 1.5707964f, 0}, zero[3] = {0, 0, 0};
    FillFacetScratch(s, facets, zero, 1, rx, zero);
    EXPECT_NEAR(s.vertices[1].x, 1.0f, 1e-6); // (0, 1, 0) -> (0, 0, 1) -> (1, 0, 0)
    EXPECT_NEAR(s.vertices[1].y, 0.0f, 1e-6);
    MeshFacetList none;
    FillFacetScratch(s, none, zero, 1, zero, zero);
    EXPECT_TRUE(s.vertices.empty());
}

TEST(BuildersTest, NullTableGivesInertMeshes)
{
    GLMeshList list;
    MeshScratch<ColourVertex> s;
    const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    MakeDottedLine(s, a, b, 1, kA, kB, 0);
    list.Add(UploadScratch<ColourVertex>(nullptr, juce::gl::GL_POINTS, s));
    ASSERT_EQ(list.Size(), 1);
    EXPECT_FALSE(list.Get(0)->UsesBuffers());
    EXPECT_EQ(list.Get(0)->DisplayList(), 0u);
    EXPECT_EQ(list.Get(0)->VertexCount(), 11);
    GLLitMeshList lit;
    EXPECT_EQ(lit.colour[3], 1.0f);
    const float centre[3] = {0, 0, 0};
    MakeRevolvedSolid(lit, nullptr, 8, centre, 2, 1, 1, 1, true, true, true, juce::Colour(0x80ff0000));
    EXPECT_EQ(lit.Size(), 3);
    EXPECT_FLOAT_EQ(lit.colour[0], 1.0f);
    EXPECT_NEAR(lit.colour[3], 0.5f, 0.01f);
    list.Clear();
    EXPECT_EQ(list.Size(), 0);
}

} // namespace
