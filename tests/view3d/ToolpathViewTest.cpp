// The pure parts of the toolpath drawing, the machine model file and the
// view's zoom: ranges of line runs, pick read-back, skin normals, model
// colours and parts.

#include "ui/view3d/Comp_OpenGL.h"
#include "ui/view3d/GLToolpath.h"
#include "ui/view3d/OpenGL_Context.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <fstream>
#include <string>

namespace
{
constexpr int kChunk = ToolpathStore::kChunkVertices;

std::string S(int n)
{
    return std::to_string(n);
}

std::string Describe(const std::vector<ToolpathRange>& ranges)
{
    std::string s;
    for (const auto& r : ranges)
        s += (s.empty() ? "" : " ") + std::to_string(r.chunk) + ":" + std::to_string(r.first) + "+" +
             std::to_string(r.count);
    return s;
}

TEST(ToolpathRanges, RunsCutAtChunkBoundaries)
{
    struct Case
    {
        int first, count, chunks;
        std::string expected;
    };
    const Case cases[] = {
        {1, 3, 1, "0:0+4"},                                   // vertices 0..3
        {10, 0, 1, "0:9+1"},                                  // a lone point
        {0, 5, 1, ""},                                        // never drawn
        {-3, 5, 1, ""},
        {kChunk - 2, 5, 2, "0:" + S(kChunk - 3) + "+3 1:0+3"},  // crosses into the next chunk
        {kChunk - 2, 5, 1, "0:" + S(kChunk - 3) + "+3"},        // the next chunk is not uploaded
        {kChunk - 10, kChunk + 20, 3, "0:" + S(kChunk - 11) + "+11 1:0+" + S(kChunk) + " 2:0+10"},
    };
    for (const Case& c : cases)
    {
        std::vector<ToolpathRange> out;
        AppendRunRanges(c.first, c.count, c.chunks, out);
        EXPECT_EQ(Describe(out), c.expected) << c.first << "," << c.count;
    }
}

TEST(ToolpathRanges, MergeJoinsTouchingStripsOnly)
{
    std::vector<ToolpathRange> r = {{1, 5, 3}, {0, 10, 5}, {0, 0, 4}, {0, 3, 2}, {0, 20, 2}, {1, 7, 4}, {0, 14, 3}};
    MergeRanges(r);
    // 0..3 and 3..4 share vertex 3; 10..14 and 14..16 share 14; 20..21 is apart.
    EXPECT_EQ(Describe(r), "0:0+5 0:10+7 0:20+2 1:5+6");
}

TEST(ToolpathRanges, FullSelectionMergesIntoOneDrawPerChunk)
{
    // Every line of a path of two chunks and 4464 vertices selected:
    // consecutive runs of one segment each.
    std::vector<ToolpathRange> r;
    for (int first = 1; first < 2 * kChunk + 4464; ++first)
        AppendRunRanges(first, 1, 3, r);
    MergeRanges(r);
    EXPECT_EQ(Describe(r), "0:0+" + S(kChunk) + " 1:0+" + S(kChunk) + " 2:0+4464");
}

TEST(ToolpathRanges, JoinOnlyAtARepeatedPoint)
{
    // Slots 4 and 5 of chunk 0 hold the same point (a restart); 9 and 10 do
    // not; slot 4 of chunk 1 is again a repeated point.
    const auto samePoint = [](int, int slot) { return slot == 4; };
    std::vector<ToolpathRange> r = {{0, 0, 5}, {0, 5, 5}, {0, 10, 3}, {0, 14, 2}, {1, 2, 3}, {1, 5, 2}, {2, 5, 2}};
    JoinAtRepeatedPoints(r, samePoint);
    // 0..4 + 5..9 joined; 10 follows 9 (no repeat); 14 is apart; chunk 1's
    // pair joined; chunk 2's range does not follow a range of its chunk.
    EXPECT_EQ(Describe(r), "0:0+10 0:10+3 0:14+2 1:2+5 2:5+2");
}

TEST(ToolpathRanges, UncoveredPartsOfAStrip)
{
    // Covered strips, merged: chunk 0 slots 10..20, 30..30 (a lone point),
    // 40..50; chunk 1 slots 0..5.
    const std::vector<ToolpathRange> covered = {{0, 10, 11}, {0, 30, 1}, {0, 40, 11}, {1, 0, 6}};
    struct Case
    {
        ToolpathRange strip;
        const char* expected;
    };
    const Case cases[] = {
        {{0, 0, 100}, "0:0+11 0:20+21 0:50+50"},   // the parts meet the covered ones at their ends
        {{0, 12, 5}, ""},                          // inside a covered strip
        {{0, 10, 11}, ""},                         // exactly one
        {{0, 15, 30}, "0:20+21"},                  // begins and ends inside covered strips
        {{0, 21, 9}, "0:21+9"},                    // between them
        {{0, 50, 10}, "0:50+10"},                  // from the end of the last
        {{0, 5, 1}, "0:5+1"},                      // a lone point stays as it is
        {{1, 0, 10}, "1:5+5"},                     // only its own chunk's strips count
        {{2, 0, 10}, "2:0+10"},
    };
    for (const Case& c : cases)
    {
        std::vector<ToolpathRange> out;
        AppendUncovered(c.strip, covered, out);
        EXPECT_EQ(Describe(out), c.expected) << c.strip.chunk << ":" << c.strip.first << "+" << c.strip.count;
    }
    std::vector<ToolpathRange> out;
    AppendUncovered({0, 0, 100}, {}, out);
    EXPECT_EQ(Describe(out), "0:0+100");
}

// Distance from p to the segment a-b.
double SegmentDistance(const ToolpathVertex& p, const ToolpathVertex& a, const ToolpathVertex& b)
{
    const double dx = (double) b.x - a.x, dy = (double) b.y - a.y, dz = (double) b.z - a.z;
    double ex = (double) p.x - a.x, ey = (double) p.y - a.y, ez = (double) p.z - a.z;
    const double l2 = dx * dx + dy * dy + dz * dz;
    const double t = l2 > 0 ? std::min(std::max((ex * dx + ey * dy + ez * dz) / l2, 0.0), 1.0) : 0.0;
    ex -= t * dx;
    ey -= t * dy;
    ez -= t * dz;
    return std::sqrt(ex * ex + ey * ey + ez * ez);
}

// Checks a coarse strip against the vertices it stands for: ascending, the
// first and last kept, every vertex between two kept ones within tolerance
// of the segment joining them, and both sides of each change of colour kept.
void ExpectCoarseStrip(const std::vector<ToolpathVertex>& v, const std::vector<int32_t>& in,
                       const std::vector<int32_t>& out, double tolerance, const std::string& what)
{
    ASSERT_GE(out.size(), 2u) << what;
    EXPECT_EQ(out.front(), in.front()) << what;
    EXPECT_EQ(out.back(), in.back()) << what;
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end())) << what;
    size_t k = 0;   // the coarse segment out[k] .. out[k + 1] that holds in[i]
    double worst = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        while (k + 2 < out.size() && out[k + 1] <= in[i])
            ++k;
        worst = std::max(worst, SegmentDistance(v[(size_t) in[i]], v[(size_t) out[k]], v[(size_t) out[k + 1]]));
        const auto rgb = [&](int32_t j) { return (uint32_t) v[(size_t) j].colour.type & 0xffffffu; };
        if (i > 0 && rgb(in[i]) != rgb(in[i - 1]))
        {
            EXPECT_TRUE(std::binary_search(out.begin(), out.end(), in[i - 1])) << what << " before change " << i;
            EXPECT_TRUE(std::binary_search(out.begin(), out.end(), in[i])) << what << " after change " << i;
        }
    }
    EXPECT_LE(worst, tolerance * (1 + 1e-5)) << what;
}

ToolpathVertex Vertex(double x, double y, double z, uint32_t rgba = 0xfff5deb3u)
{
    ToolpathVertex v{};
    v.x = (float) x;
    v.y = (float) y;
    v.z = (float) z;
    v.colour.type = (int32_t) rgba;
    return v;
}

// A random walk drifting along X with a traverse every few hundred points and
// the alpha of the feed moves changing with Z.
std::vector<ToolpathVertex> Walk(int count, unsigned seed)
{
    std::vector<ToolpathVertex> v;
    double x = 0, y = 0, z = 0;
    for (int i = 0; i < count; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        x += (double) ((seed >> 8) % 2000) / 1000.0 - 0.9;
        seed = seed * 1664525u + 1013904223u;
        y += (double) ((seed >> 8) % 2000) / 1000.0 - 1.0;
        z = std::sin(i / 300.0);
        const bool traverse = (i / 97) % 5 == 0;
        const uint32_t alpha = (uint32_t) (128 + 100 * z);
        v.push_back(Vertex(x, y, z, traverse ? 0xff808000u : (alpha << 24 | 0xdeb3f5u)));
    }
    return v;
}

std::vector<int32_t> AllOf(size_t n)
{
    std::vector<int32_t> in(n);
    for (size_t i = 0; i < n; ++i)
        in[i] = (int32_t) i;
    return in;
}

TEST(ToolpathDetail, CoarseStripKeepsEveryVertexWithinTheTolerance)
{
    const std::vector<ToolpathVertex> walk = Walk(20000, 7);
    std::vector<int32_t> out;
    for (double tolerance : {0.3, 2.0, 25.0, 1000.0})
    {
        SimplifyStrip(walk.data(), AllOf(walk.size()), (float) tolerance, out);
        ExpectCoarseStrip(walk, AllOf(walk.size()), out, tolerance, "walk " + std::to_string(tolerance));
    }
    // A subset as input: the indices it names only.
    std::vector<int32_t> every3rd;
    for (int32_t i = 0; i < (int32_t) walk.size(); i += 3)
        every3rd.push_back(i);
    SimplifyStrip(walk.data(), every3rd, 5, out);
    ExpectCoarseStrip(walk, every3rd, out, 5, "subset");
    for (int32_t i : out)
        EXPECT_EQ(i % 3, 0);
}

TEST(ToolpathDetail, CoarseStripCases)
{
    // A straight line of short steps, out and back: the ends and the turn.
    std::vector<ToolpathVertex> line;
    for (int i = 0; i <= 1000; ++i)
        line.push_back(Vertex(i * 0.01, 0, 0));
    for (int i = 999; i >= 0; --i)
        line.push_back(Vertex(i * 0.01, 0, 0));
    std::vector<int32_t> out;
    SimplifyStrip(line.data(), AllOf(line.size()), 0.5f, out);
    ExpectCoarseStrip(line, AllOf(line.size()), out, 0.5, "out and back");
    EXPECT_LT(out.size(), 50u);

    // A change of colour in the middle of a dense stretch keeps both sides;
    // a change of alpha alone does not.
    std::vector<ToolpathVertex> two;
    for (int i = 0; i < 400; ++i)
        two.push_back(Vertex(i * 0.001, 0, 0, i < 200 ? 0xff008080u : i < 300 ? 0xfff5deb3u : 0x40f5deb3u));
    SimplifyStrip(two.data(), AllOf(two.size()), 10, out);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 199, 200, 399}));

    // Not a number keeps its vertex and the one after it.
    std::vector<ToolpathVertex> bad;
    for (int i = 0; i < 10; ++i)
        bad.push_back(Vertex(i == 4 ? std::nan("") : i * 0.001, 0, 0));
    SimplifyStrip(bad.data(), AllOf(bad.size()), 1, out);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 4, 5, 9}));

    // No tolerance, or two vertices: as they came.
    SimplifyStrip(line.data(), AllOf(line.size()), 0, out);
    EXPECT_EQ(out.size(), line.size());
    SimplifyStrip(line.data(), {3, 7}, 5, out);
    EXPECT_EQ(out, (std::vector<int32_t>{3, 7}));
}

TEST(ToolpathDetail, LevelsStayWithinTheirToleranceOfEveryVertex)
{
    const std::vector<ToolpathVertex> walk = Walk(kChunk, 11);
    const std::vector<ToolpathDetailLevel> levels = BuildDetailLevels(walk.data(), (int) walk.size());
    ASSERT_GE(levels.size(), 3u);
    size_t previous = walk.size();
    float tolerance = 0;
    for (size_t k = 0; k < levels.size(); ++k)
    {
        const std::string what = "level " + std::to_string(k);
        EXPECT_GT(levels[k].tolerance, tolerance) << what;
        EXPECT_LE(levels[k].indices.size() * 2, previous) << what;
        ExpectCoarseStrip(walk, AllOf(walk.size()), levels[k].indices, levels[k].tolerance, what);
        previous = levels[k].indices.size();
        tolerance = levels[k].tolerance;
    }

    // Short chunks and paths without a finite length have none.
    EXPECT_TRUE(BuildDetailLevels(walk.data(), 255).empty());
    std::vector<ToolpathVertex> still(1000, Vertex(1, 2, 3));
    EXPECT_TRUE(BuildDetailLevels(still.data(), (int) still.size()).empty());
    std::vector<ToolpathVertex> far = Walk(1000, 3);
    far[500].x = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(BuildDetailLevels(far.data(), (int) far.size()).empty());
}

TEST(ToolpathPick, PixelGivesALineOfTheProgramOrNone)
{
    struct Case
    {
        uint8_t rgba[4];
        int lines;
        int expected;
    };
    const Case cases[] = {
        {{5, 0, 0, 0}, 10, 5},
        {{0x34, 0x12, 0x01, 0}, 100000, 0x11234},
        {{255, 255, 255, 255}, 10, -1},   // the white background
        {{5, 0, 0, 255}, 10, -1},         // no alpha bits: opaque reads back
        {{10, 0, 0, 0}, 10, -1},          // beyond the program
        {{0, 0, 0, 0}, 0, -1},            // no program
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLToolpath::LineFromPixel(c.rgba, c.lines), c.expected);
}

TEST(ToolpathSkin, RecordsAlternateUvwAndXyzWithUnitNormals)
{
    std::vector<ToolpathVertex> v(5);
    for (int i = 0; i < 5; ++i)
    {
        v[(size_t) i] = {};
        v[(size_t) i].x = (float) i * 10;
        v[(size_t) i].u = (float) i * 10;
        v[(size_t) i].w = 5;   // the UVW path 5 above the XYZ path
    }
    const auto records = GLToolpath::BuildSkin(v.data(), 5);
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records[2].x, 10);
    EXPECT_EQ(records[2].z, 5);
    EXPECT_EQ(records[3].z, 0);
    // A vertical wall along X: normals along -Y or +Y, unit length; record 0
    // keeps a zero normal.
    EXPECT_EQ(records[0].nx, 0);
    EXPECT_EQ(records[0].ny, 0);
    for (size_t k = 1; k < records.size(); ++k)
    {
        EXPECT_NEAR(std::abs(records[k].ny), 1.0f, 1e-6f) << k;
        EXPECT_NEAR(records[k].nx, 0.0f, 1e-6f);
    }
}

TEST(ToolpathSkin, RepeatedPointsGiveNoNaN)
{
    std::vector<ToolpathVertex> v(4);
    for (auto& p : v)
        p = {};
    for (const LitVertex& r : GLToolpath::BuildSkin(v.data(), 4))
    {
        EXPECT_FALSE(std::isnan(r.nx) || std::isnan(r.ny) || std::isnan(r.nz));
    }
}

TEST(ViewZoom, WheelStepsAndLimits)
{
    float fov = 0.1f;
    for (int i = 0; i < 10; ++i)
        fov = Comp_OpenGL::ZoomedFieldOfView(fov, 1);
    EXPECT_NEAR(fov, 0.1 / std::pow(1.1, 10), 1e-6);
    EXPECT_FLOAT_EQ(Comp_OpenGL::ZoomedFieldOfView(3.0f, -1), 3.1415927f);
    EXPECT_FLOAT_EQ(Comp_OpenGL::ZoomedFieldOfView(0.5f, 0), 0.5f);
    EXPECT_FLOAT_EQ(Comp_OpenGL::ZoomedFieldOfView(0.0f, -1), 0.0f);   // nothing from nothing
}

TEST(ModelColour, HexDigitsLastEightCount)
{
    struct Case
    {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"0xffaaaa00", 0xffaaaa00u}, {"0xff0000ff", 0xff0000ffu}, {"ff 00 ff 00", 0xff00ff00u},
        {"0x1234567890", 0x34567890u}, {"0xZZ", 0xff123456u},   // no digit: the fallback
        {"", 0xff123456u},          {"  0x80ffffff ", 0x80ffffffu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseModelColour(c.text, 0xff123456u), c.expected) << c.text;
}

class MachineModelFile : public SceneTest::SettingsFixture
{
protected:
    TestSupport::TempDir dir{"brev-model"};
    juce::File Folder() const { return juce::File(juce::String(dir.path.string())); }

    void WriteModel(const std::string& text)
    {
        std::ofstream((dir.path / "3dObj.txt").string(), std::ios::trunc) << text;
    }
    void CopyMesh(const char* fixture, const std::string& name)
    {
        const juce::File target = Folder().getChildFile("3dObj").getChildFile(juce::String(name));
        ASSERT_TRUE(target.getParentDirectory().createDirectory());
        ASSERT_TRUE(SceneTest::Fixture(fixture).copyFileTo(target));
    }
};

TEST_F(MachineModelFile, PartsTakeGlobalAndOwnValues)
{
    CopyMesh("tetra.stl", "base.stl");
    CopyMesh("tetra.off", "sub/spindle.off");
    CopyMesh("tetra.off", "upper.OFF");   // not exactly ".off": read as STL and refused
    WriteModel("<?xml version=\"1.0\"?>\n<OBJ3D><count>4</count><scale>2</scale><color>0xff0000ff</color>"
               "<rotatez>1.5707963</rotatez><offsetx>1</offsetx>"
               "<file0>base.stl</file0><color0>0xff00ff00</color0>"
               "<file1>sub/spindle.off</file1><scale1>0.5</scale1><offsetx1>2</offsetx1><translatez1>7</translatez1>"
               "<file2>upper.OFF</file2><file3>missing.stl</file3></OBJ3D>\n");
    const std::string before = Folder().getChildFile("3dObj.txt").loadFileAsString().toStdString();
    const auto parts = ReadMachineModel(Folder());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->colour.getARGB(), 0xff00ff00u);
    EXPECT_FLOAT_EQ(parts[0]->scale, 2);
    EXPECT_FLOAT_EQ(parts[0]->rotation[2], 1.5707963f);
    EXPECT_FLOAT_EQ(parts[0]->offset[0], 1);
    EXPECT_EQ(parts[1]->colour.getARGB(), 0xff0000ffu);   // the common colour
    EXPECT_FLOAT_EQ(parts[1]->scale, 1);
    EXPECT_FLOAT_EQ(parts[1]->offset[0], 3);
    EXPECT_FLOAT_EQ(parts[1]->translation[2], 7);
    EXPECT_GT(parts[1]->facets.size(), 0);
    // Read-only: the file is never written back.
    EXPECT_EQ(Folder().getChildFile("3dObj.txt").loadFileAsString().toStdString(), before);
}

TEST_F(MachineModelFile, BadFilesLoadNoPart)
{
    CopyMesh("tetra.off", "a.off");
    const char* const texts[] = {
        "not xml at all",
        "<?xml version=\"1.0\"?>\n<Other><count>1</count><file0>a.off</file0></Other>",
        "<?xml version=\"1.0\"?>\n<Obj3D><count>-5</count><file0>a.off</file0></Obj3D>",
        "<?xml version=\"1.0\"?>\n<Obj3D><count>1</count><file0>../3dObj.txt</file0></Obj3D>",
        "<?xml version=\"1.0\"?>\n<Obj3D><count>1</count><file0>../../etc/passwd</file0></Obj3D>",
        "<?xml version=\"1.0\"?>\n<Obj3D><count>1</count><file0>/etc/passwd</file0></Obj3D>",
    };
    for (const char* t : texts)
    {
        WriteModel(t);
        EXPECT_TRUE(ReadMachineModel(Folder()).empty()) << t;
    }
    EXPECT_TRUE(ReadMachineModel(Folder().getChildFile("nowhere")).empty());
}

TEST_F(MachineModelFile, HugeCountIsCappedAndBadColourFallsBack)
{
    CopyMesh("tetra.off", "a.off");
    WriteModel("<?xml version=\"1.0\"?>\n<Obj3D><count>2000000000</count><file999>a.off</file999>"
               "<file1000>a.off</file1000><color999>0xwrong</color999></Obj3D>");
    const auto parts = ReadMachineModel(Folder());
    ASSERT_EQ(parts.size(), 1u);   // part 1000 lies beyond the cap
    EXPECT_EQ(parts[0]->colour.getARGB(), 0xffaaaa00u);
}

TEST_F(MachineModelFile, BadMeshIsSkipped)
{
    CopyMesh("tetra.off", "good.off");
    const juce::File bad = Folder().getChildFile("3dObj").getChildFile("bad.off");
    ASSERT_TRUE(bad.replaceWithText("OFF\n3 1 0\n0 0 0\n"));
    WriteModel("<?xml version=\"1.0\"?>\n<Obj3D><count>2</count><file0>bad.off</file0><file1>good.off</file1></Obj3D>");
    EXPECT_EQ(ReadMachineModel(Folder()).size(), 1u);
}
} // namespace
