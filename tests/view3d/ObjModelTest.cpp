/*
 * Checks how OBJ text becomes shapes, each with its own vertex list, triangle indices and
 * material. The first tests feed LoadText with short strings; those that need material libraries
 * go through LoadFile or ReadMaterials, because a library is looked up from the model's own
 * folder. Odd numbers and unknown keywords are tolerated, while a bad vertex number in a face
 * fails the load and leaves no shapes. OBJ numbers vertices from 1, the indices of a mesh start at
 * 0.
 */
#include "ui/view3d/ObjModel.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using SceneTest::Fixture;

// Returns a copy of the indices. The shape must exist, so the tests assert the number of shapes
// before calling this.
std::vector<uint32_t> Indices(const ObjModel& m, int shape = 0)
{
    return m.shapes[shape]->mesh.indices;
}

const char* const kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST(ObjModelTest, EmptyTextAndFacesWithoutGroups)
{
    ObjModel m;
    EXPECT_TRUE(m.LoadText("").wasOk());
    EXPECT_EQ(m.shapes.size(), 0);
    ASSERT_TRUE(m.LoadText(juce::String(kSquare) + "f 1 2 3 4\n").wasOk());
    ASSERT_EQ(m.shapes.size(), 1);
    EXPECT_EQ(m.shapes[0]->name, "");
    // A fan around the first corner.
    EXPECT_EQ(Indices(m), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // Six indices share four vertices; a corner used by both triangles is stored once.
    EXPECT_EQ(m.shapes[0]->mesh.vertices.size(), 4u);
}

TEST(ObjModelTest, AnyLineEndAndCornerForms)
{
    // A lone carriage return must end a line too, otherwise the whole text would be one "v" line.
    for (const char* eol : {"\n", "\r\n", "\r"})
    {
        const juce::String nl(eol);
        const juce::String text = "v 0 0 0" + nl + "v 1 0 0" + nl + "v 0 1 0" + nl + "vt 0.5 0.25 9" + nl +
                                  "vn 0 0 1" + nl + "f 1/1/1 2/1/1 3/1/1 " + nl + "f 1//1 2//1 3//1" + nl +
                                  "f 1/1 2/1 3/1" + nl + "f 1 2 3";
        ObjModel m;
        ASSERT_TRUE(m.LoadText(text).wasOk());
        ASSERT_EQ(m.shapes.size(), 1);
        const ObjModel::Mesh& mesh = m.shapes[0]->mesh;
        // Four faces, one triangle each (the trailing blank adds no corner).
        EXPECT_EQ(mesh.indices.size(), 12u) << "line end " << (int) eol[0];
        // The four ways of writing a corner lead to the same three vertices. The later faces,
        // which leave out a normal or a texture number, neither add vertices nor take away what
        // the first face supplied.
        EXPECT_EQ(mesh.vertices.size(), 3u);
        ASSERT_EQ(mesh.normals.size(), 3u);
        EXPECT_EQ(mesh.normals[0].z, 1.0f);
        ASSERT_EQ(mesh.texCoords.size(), 3u);
        EXPECT_EQ(mesh.texCoords[0].x, 0.5f);
        EXPECT_EQ(mesh.texCoords[0].y, 0.25f);
    }
}

TEST(ObjModelTest, GroupsCopyTheirPositionsAndTakeTheLastMaterial)
{
    ObjModel m;
    // Only the first word after "g" is the name. The "g" and "o" lines with no face before the
    // next group leave no shape, so there are two shapes and not more.
    ASSERT_TRUE(m.LoadText(juce::String(kSquare) + "g first second\nf 1 2 3\ng\no\ng \nf 3 4 1\nf 1 2 4\n").wasOk());
    ASSERT_EQ(m.shapes.size(), 2);
    EXPECT_EQ(m.shapes[0]->name, "first");
    EXPECT_EQ(m.shapes[1]->name, "");
    // Numbered from 0 in each shape, in order of first use.
    EXPECT_EQ(Indices(m, 1), (std::vector<uint32_t>{0, 1, 2, 2, 3, 1}));
    // The second shape starts with corner 3 of the square, (1, 1, 0), so that becomes its vertex
    // 0; corners 4, 1 and 2 follow as 1, 2 and 3.
    EXPECT_EQ(m.shapes[1]->mesh.vertices[0].x, 1.0f);
    EXPECT_EQ(m.shapes[1]->mesh.vertices[0].y, 1.0f);
}

TEST(ObjModelTest, KeywordsInOtherCaseOrRunOnAreIgnored)
{
    ObjModel m;
    // Only the indented "v 4 5 6" counts as a vertex, so it is number 1. Had "V" or "v1" been
    // taken, the face would show x = 1 or 2 instead.
    ASSERT_TRUE(m.LoadText("V 1 2 3\nv1 2 3\nvn\t0 0 1\n  v 4 5 6\nF 1 1 1\nf 1 1 1").wasOk());
    ASSERT_EQ(m.shapes.size(), 1);
    EXPECT_EQ(m.shapes[0]->mesh.vertices.size(), 1u);
    EXPECT_EQ(m.shapes[0]->mesh.vertices[0].x, 4.0f);
    // A triangle with three equal corners is kept; six indices would mean that "F" had been read
    // as well.
    EXPECT_EQ(m.shapes[0]->mesh.indices.size(), 3u);
}

TEST(ObjModelTest, NumbersReadAsTheyCan)
{
    ObjModel m;
    // An unreadable or absent coordinate becomes 0 and does not fail the load. The blank and tab
    // after the face must not count as a fourth corner.
    ASSERT_TRUE(m.LoadText("v nan INF junk\nv -1.5e2\nv 1 2 3\nf 1 2 3 \t").wasOk());
    const ObjModel::Mesh& mesh = m.shapes[0]->mesh;
    EXPECT_TRUE(std::isnan(mesh.vertices[0].x));
    EXPECT_TRUE(std::isinf(mesh.vertices[0].y));
    EXPECT_EQ(mesh.vertices[0].z, 0.0f);
    EXPECT_EQ(mesh.vertices[1].x, -150.0f);
    EXPECT_EQ(mesh.vertices[1].y, 0.0f);
}

TEST(ObjModelTest, BadCornerNumbersFailWithTheirLine)
{
    // The square has four vertices, so 5 is too high. Zero, negative, empty, overflowing and
    // non-numeric corners fail alike, and so does a bad fifth corner after four good ones.
    const struct
    {
        const char* face;
    } cases[] = {{"f 1 2 5"}, {"f 0 1 2"}, {"f -1 1 2"}, {"f /1 2 3"}, {"f 1 2 99999999999999"}, {"f x 2 3"},
                 {"f 1 2 3 4 5"}};
    for (const auto& c : cases)
    {
        ObjModel m;
        const juce::Result r = m.LoadText(juce::String(kSquare) + "\n" + c.face + "\nf 1 2 3\n");
        // Four vertex lines and one empty line precede the face, so empty lines are counted. The
        // good face after it does not rescue the load.
        EXPECT_EQ(r.getErrorMessage(), "Invalid vertex number in line 6") << c.face;
        EXPECT_EQ(m.shapes.size(), 0) << c.face;
    }
    // A face of fewer than three corners emits nothing and is no fault;
    // normal and texture numbers out of range are left out.
    ObjModel m;
    // "f 9 9" names vertices that do not exist, yet passes because it has only two corners. The
    // last face has valid positions and supplies the one shape.
    EXPECT_TRUE(m.LoadText(juce::String(kSquare) + "f\nf 9 9\nf 1/7/8 2/0/-3 3").wasOk());
    ASSERT_EQ(m.shapes.size(), 1);
    EXPECT_EQ(m.shapes[0]->mesh.normals.size(), 0u);
    EXPECT_EQ(m.shapes[0]->mesh.texCoords.size(), 0u);
    // Every index of a loaded model names a vertex of its shape.
    for (uint32_t i : m.shapes[0]->mesh.indices)
        EXPECT_LT(i, m.shapes[0]->mesh.vertices.size());
}

TEST(ObjModelTest, FileWithMaterials)
{
    ObjModel m;
    ASSERT_TRUE(m.LoadFile(Fixture("part.obj")).wasOk());
    ASSERT_EQ(m.shapes.size(), 2);
    const ObjModel::Shape& base = *m.shapes[0];
    EXPECT_EQ(base.name, "base");
    EXPECT_EQ(base.material.name, "steel");
    EXPECT_FLOAT_EQ(base.material.diffuseColour.z, 0.65f);
    EXPECT_FLOAT_EQ(base.material.shininess, 40.0f);
    // A parameter without a field of its own is kept as text under its keyword.
    EXPECT_EQ(base.material.extraParameters["ILLUM"], "2");
    EXPECT_EQ(base.mesh.normals.size(), 4u);
    EXPECT_EQ(base.mesh.texCoords.size(), 4u);
    const ObjModel::Shape& top = *m.shapes[1];
    EXPECT_EQ(top.name, "top");
    EXPECT_EQ(top.material.name, "brass");
    // A new material starts from the values of the one before it.
    EXPECT_FLOAT_EQ(top.material.specularColour.x, 0.9f);
    EXPECT_EQ(top.material.diffuseTexture, "brass.png");
}

class ObjFiles : public ::testing::Test
{
protected:
    TestSupport::TempDir dir{"brev-obj"};
    // Inside this class the plain name File means this helper, so the type has to be written as
    // juce::File.
    juce::File File(const juce::String& name) const { return juce::File(juce::String(dir.path.string())).getChildFile(name); }
    // Creates the parent folder first, so names such as "sub/inner.mtl" work, and replaces an
    // existing file, which lets a loop reuse one name.
    juce::File Write(const juce::String& name, const juce::String& text) const
    {
        juce::File f = File(name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText(text);
        return f;
    }
};

TEST_F(ObjFiles, MaterialLibrariesOnlyBesideTheModel)
{
    const juce::String lib = "newmtl red\nKd 1 0 0\n";
    Write("m.mtl", lib);
    Write("sub/inner.mtl", lib);
    Write("outside.mtl", lib);
    const juce::String faces = juce::String(kSquare) + "usemtl red\nf 1 2 3\n";
    // A library that is refused or not found does not fail the load; the shape merely lacks the
    // material. "sub/inner.mtl" does exist, so it is turned down for its folder and not for being
    // absent.
    const struct
    {
        const char* mtllib;
        bool found;
    } cases[] = {{"m.mtl", true},      {"", false},         {"../outside.mtl", false}, {"sub/inner.mtl", false},
                 {"/etc/passwd", false}, {"..", false},     {"none.mtl", false},       {"sub", false}};
    for (const auto& c : cases)
    {
        Write("m.obj", "mtllib " + juce::String(c.mtllib) + "\n" + faces);
        ObjModel m;
        ASSERT_TRUE(m.LoadFile(File("m.obj")).wasOk()) << c.mtllib;
        EXPECT_EQ(m.shapes[0]->material.name == "red", c.found) << c.mtllib;
    }
    // Seen from "sub", "../outside.mtl" names a library that was written above, so here the
    // refusal cannot come from a missing file.
    Write("sub/model.obj", "mtllib ../outside.mtl\n" + faces);
    ObjModel inner;
    ASSERT_TRUE(inner.LoadFile(File("sub/model.obj")).wasOk());
    EXPECT_EQ(inner.shapes[0]->material.name, "");
    // Text given directly has no folder: no library is read.
    ObjModel text;
    ASSERT_TRUE(text.LoadText("mtllib m.mtl\n" + faces).wasOk());
    EXPECT_EQ(text.shapes[0]->material.name, "");
}

TEST_F(ObjFiles, MaterialListOrder)
{
    Write("lib.mtl", "newmtl A\nKd 1 0 0\nnewmtl B\n# a comment line\nnewmtl A\nKd 0 1 0\nkd 0 0 1\n");
    ObjModel m;
    // ReadMaterials finds the library beside sourceFile. The model itself is never written, as
    // only its folder matters.
    m.sourceFile = File("x.obj");
    std::vector<ObjModel::Material> known;
    ASSERT_TRUE(m.ReadMaterials(known, "lib.mtl").wasOk());
    // Three "newmtl" lines give four entries, since an unnamed material comes first. The second A
    // is appended and does not replace the first.
    ASSERT_EQ(known.size(), 4u);
    EXPECT_EQ(known[0].name, "");
    EXPECT_EQ(known[1].name, "A");
    EXPECT_EQ(known[2].name, "B");
    // B sets no colour itself and has taken over the red of A.
    EXPECT_EQ(known[2].diffuseColour.x, 1.0f);
    // A comment line is treated like an unknown keyword: "#" is the key and the first word after
    // it the value.
    EXPECT_EQ(known[2].extraParameters["#"], "a");
    EXPECT_EQ(known[3].diffuseColour.y, 1.0f);
    // Keywords are case-sensitive, so "kd" is stored as an extra parameter and the green from "Kd"
    // stays.
    EXPECT_EQ(known[3].extraParameters["kd"], "0");
    const juce::Result missing = m.ReadMaterials(known, "gone.mtl");
    EXPECT_EQ(missing.getErrorMessage(), "Cannot open file: gone.mtl");
    // A library that cannot be opened leaves the list as it was.
    EXPECT_EQ(known.size(), 4u);

    // "usemtl" naming a material defined twice takes the later one.
    Write("y.obj", "mtllib lib.mtl\n" + juce::String(kSquare) + "usemtl A\nf 1 2 3\n");
    ObjModel y;
    ASSERT_TRUE(y.LoadFile(File("y.obj")).wasOk());
    EXPECT_EQ(y.shapes[0]->material.diffuseColour.y, 1.0f);
}

TEST_F(ObjFiles, MissingFileFailsWithItsName)
{
    ObjModel m;
    // Loads a shape first, so that the count of 0 below proves that a failed load clears the old
    // model.
    ASSERT_TRUE(m.LoadText(juce::String(kSquare) + "f 1 2 3").wasOk());
    const juce::File gone = File("gone.obj");
    const juce::Result r = m.LoadFile(gone);
    EXPECT_EQ(r.getErrorMessage(), "Cannot open file: " + gone.getFullPathName());
    EXPECT_EQ(m.shapes.size(), 0);
    EXPECT_TRUE(m.LoadFile(juce::File(juce::String(dir.path.string()))).failed());
}

} // namespace

namespace
{
TEST(ObjModelNumbers, HugeExponentsReadAsInfinityOrZero)
{
    // Exponents with more digits than an integer holds must neither wrap nor spill into the next
    // number; the 7 after them shows that reading goes on at the right place. Leading zeros do not
    // count: 1e+00...02 is 100. The sign of -0.0f is not tested, as it compares equal to 0.
    const struct
    {
        const char* text;
        float x, y;
    } cases[] = {
        {"v 05555557555e5555555555555 7", INFINITY, 7},
        {"v -1e-33333333333333333 7", -0.0f, 7},
        {"v 1e+00000000000000000000002 7", 100, 7},
        {"v 2E-0000000000000000000000000001 7", 0.2f, 7},
        {"v 1e400 1e-400", INFINITY, 0},
    };
    for (const auto& c : cases)
    {
        ObjModel m;
        // Two more vertices make the face valid. Its first corner is the vertex under test, which
        // therefore becomes vertex 0 of the shape.
        ASSERT_TRUE(m.LoadText(juce::String(c.text) + "\nv 0 1 0\nv 0 0 1\nf 1 2 3").wasOk()) << c.text;
        EXPECT_EQ(m.shapes[0]->mesh.vertices[0].x, c.x) << c.text;
        EXPECT_EQ(m.shapes[0]->mesh.vertices[0].y, c.y) << c.text;
    }
}
} // namespace
