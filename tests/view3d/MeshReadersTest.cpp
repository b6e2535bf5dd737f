#include "ui/view3d/MeshReaders.h"

#include "LateThreadStart.h"
#include "NotAFileSupport.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using SceneTest::Fixture;

const char* const kBadOff = "Input file is not a valid OFF file";
const char* const kCannotOpen = "Input file is not a valid";

class MeshFiles : public ::testing::Test
{
protected:
    TestSupport::TempDir dir{"brev-mesh"};

    juce::File Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream((dir.path / name).string(), std::ios::binary | std::ios::trunc) << bytes;
        return juce::File(juce::String((dir.path / name).string()));
    }
};

double Length(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

TEST_F(MeshFiles, OffTetrahedronHasOutwardUnitNormals)
{
    MeshFacetList facets;
    ASSERT_TRUE(ReadOffFile(Fixture("tetra.off"), facets).wasOk());
    ASSERT_EQ(facets.size(), 4);
    // File order: corners as written, normal right-handed over them.
    EXPECT_EQ(facets[0]->corners[1].y, 10.0);
    EXPECT_EQ(facets[0]->corners[2].x, 10.0);
    const Vector3 centre(2.5, 2.5, 2.5);
    for (const MeshFacet* f : facets)
    {
        EXPECT_NEAR(Length(f->normal), 1.0, 1e-12);
        EXPECT_GT(Vector3::Minus(f->corners[0], centre).Dot(f->normal), 0.0);
    }
}

TEST_F(MeshFiles, OffCases)
{
    const struct
    {
        const char* text;
        const char* message; // null: success
        int facets;
    } cases[] = {
        {"OFF 0 0 0", nullptr, 0},
        {"OFF\n-3 0 0", nullptr, 0},
        {"OFF -1 -1 0", nullptr, 0},
        {"OFF 3 0 0 0 0 0 1 0 0 0 1 0", nullptr, 0},
        // Degenerate triangle: zero normal.
        {"OFF 3 1 0  0 0 0  1 1 1  2 2 2  3 0 1 2", nullptr, 1},
        // Tokens may be split over lines any way; more after the last face is not read.
        {"OFF\t3\n1\n0\n0 0 0\n1 0 0 0\n1 0\n3 0 1 2 junk", nullptr, 1},
        {"", kBadOff, 0},
        {"off 0 0 0", kBadOff, 0},
        {"OFFX 0 0 0", kBadOff, 0},
        {"# comment\nOFF 0 0 0", kBadOff, 0},
        {"OFF 3", kBadOff, 0},
        {"OFF 3 1", kBadOff, 0},
        {"OFF x 1 0", kBadOff, 0},
        // Fewer vertices than declared; a header claiming two billion.
        {"OFF 4 0 0 0 0 0 1 1 1", kBadOff, 0},
        {"OFF 2000000000 1 0 0 0 0", kBadOff, 0},
        {"OFF 99999999999999999999 1 0", kBadOff, 0},
        {"OFF 3 1 0 0 0 0 1 0 0 0 1 nan 3 0 1 2", kBadOff, 0},
        // A quadrilateral; a face cut short; a colour after a face.
        {"OFF 4 1 0 0 0 0 1 0 0 1 1 0 0 1 0 4 0 1 2 3", kBadOff, 0},
        {"OFF 3 1 0 0 0 0 1 0 0 0 1 0 3 0 1", kBadOff, 0},
        {"OFF 3 2 0 0 0 0 1 0 0 0 1 0 3 0 1 2 255 0 0 3 0 1 2", kBadOff, 1},
        // Faces without vertices; vertex numbers out of range.
        {"OFF 0 1 0 3 0 0 0", kBadOff, 0},
        {"OFF -5 1 0 3 0 0 0", kBadOff, 0},
        {"OFF 3 1 0 0 0 0 1 0 0 0 1 0 3 0 1 3", kBadOff, 0},
        {"OFF 3 1 0 0 0 0 1 0 0 0 1 0 3 0 -1 2", kBadOff, 0},
        {"OFF 3 1 0 0 0 0 1 0 0 0 1 0 3 0 1 4294967296", kBadOff, 0},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        MeshFacetList facets;
        const juce::Result r = ReadOffFile(Write("case" + std::to_string(n++) + ".off", c.text), facets);
        if (c.message == nullptr)
        {
            EXPECT_TRUE(r.wasOk()) << c.text << ": " << r.getErrorMessage();
            EXPECT_EQ(facets.size(), c.facets) << c.text;
        }
        else
        {
            EXPECT_EQ(r.getErrorMessage(), c.message) << c.text;
            EXPECT_LE(facets.size(), c.facets) << c.text;
        }
    }
}

TEST_F(MeshFiles, OffDegenerateNormalIsZeroAndNumbersUseThePointLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    MeshFacetList facets;
    const juce::Result r = ReadOffFile(Write("d.off", "OFF 4 2 0 0 0 0 1.5 0 0 0 2.5e0 0 3 0 0 3 0 1 2 3 0 1 3"), facets);
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    ASSERT_EQ(facets.size(), 2);
    EXPECT_EQ(facets[0]->corners[1].x, 1.5);
    EXPECT_EQ(facets[0]->corners[2].y, 2.5);
    EXPECT_EQ(Length(facets[0]->normal), 1.0);
    EXPECT_EQ(Length(facets[1]->normal), 0.0);
}

// A binary STL of the given facets, optionally cut to `keep` bytes.
std::string Stl(uint32_t count, const std::vector<std::vector<float>>& records, size_t extra = 0)
{
    std::string s(80, 'h');
    s.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& r : records)
    {
        for (float v : r)
            s.append(reinterpret_cast<const char*>(&v), 4);
        s.append(2, '\0');
    }
    s.append(extra, 'x');
    return s;
}

TEST_F(MeshFiles, StlFixtureKeepsItsNormalsAsStored)
{
    MeshFacetList facets;
    ASSERT_TRUE(ReadStlFile(Fixture("tetra.stl"), facets).wasOk());
    ASSERT_EQ(facets.size(), 4);
    EXPECT_FLOAT_EQ((float) facets[3]->normal.x, 0.577f);
    EXPECT_EQ(facets[0]->corners[1].y, 10.0);
    EXPECT_EQ(facets[0]->corners[2].x, 10.0);
}

// Text STL gives the same facets as the binary file of the same solid.
TEST_F(MeshFiles, StlTextFixtureEqualsTheBinaryOne)
{
    MeshFacetList text, binary;
    ASSERT_TRUE(ReadStlFile(Fixture("tetra_text.stl"), text).wasOk());
    ASSERT_TRUE(ReadStlFile(Fixture("tetra.stl"), binary).wasOk());
    ASSERT_EQ(text.size(), 4);
    ASSERT_EQ(binary.size(), 4);
    for (int f = 0; f < 4; ++f)
    {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(text[f]->corners[c].comp[k], binary[f]->corners[c].comp[k]) << f << " " << c << " " << k;
        EXPECT_NEAR(text[f]->normal.x, binary[f]->normal.x, 1e-7) << f;
    }
}

TEST_F(MeshFiles, StlTextFaultsNameTheirLine)
{
    const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
    const struct
    {
        std::string text;
        const char* message; // null: success
        int facets;
    } cases[] = {
        {"solid a\n" + facet + "endsolid a\n", nullptr, 1},
        {"  solid\r\n" + facet + "endsolid\r\nsolid b\n" + facet + facet + "endsolid b", nullptr, 3},
        {"solid\nendsolid\n", nullptr, 0},
        {"solid a\n" + facet, "Input file is not a valid STL file (line 8: the file ends before \"endsolid\")", 1},
        {"solid a\nfacet normal 0 0\nouter loop\n", "Input file is not a valid STL file (line 3: no normal of three numbers)",
         0},
        {"solid a\nfacet normal 0 0 nan\n", "Input file is not a valid STL file (line 2: no normal of three numbers)", 0},
        {"solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 1e999\n",
         "Input file is not a valid STL file (line 6: no vertex of three numbers)", 0},
        {"solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\n",
         "Input file is not a valid STL file (line 7: no \"endloop\" after three vertices)", 0},
        {"solid a\nfacets\n", "Input file is not a valid STL file (line 2: \"facets\" where a facet should begin)", 0},
        {"solid a\nendsolid a\nx\n", "Input file is not a valid STL file (line 3: \"x\" after \"endsolid\")", 0},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        MeshFacetList facets;
        const juce::Result r = ReadStlFile(Write("t" + std::to_string(n++) + ".stl", c.text), facets);
        if (c.message == nullptr)
            EXPECT_TRUE(r.wasOk()) << n << ": " << r.getErrorMessage();
        else
            EXPECT_EQ(r.getErrorMessage(), c.message) << n;
        EXPECT_EQ(facets.size(), c.facets) << n;
    }
}

TEST_F(MeshFiles, StlCutAtEveryField)
{
    const std::vector<float> rec = {0, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::string whole = Stl(2, {rec, rec});
    const char* fieldMessages[] = {
        "Input file is not a valid STL file (missing normal x-coordinate)",
        "Input file is not a valid STL file (missing normal y-coordinate)",
        "Input file is not a valid STL file (missing normal z-coordinate)",
        "Input file is not a valid STL file (missing vertex x-coordinate)",
        "Input file is not a valid STL file (missing vertex y-coordinate)",
        "Input file is not a valid STL file (missing vertex z-coordinate)",
    };
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        std::string expected;
        if (cut < 80)
            expected = "Input file is not a valid STL file";
        else if (cut < 84)
            expected = "Input file is not a valid STL file (missing number of facets)";
        else
        {
            const size_t inRecord = (cut - 84) % 50;
            if (inRecord >= 48)
                expected = "Input file is not a valid STL file (missing attribute byte count)";
            else
            {
                const size_t value = inRecord / 4;
                expected = fieldMessages[value < 3 ? value : 3 + value % 3];
            }
        }
        MeshFacetList facets;
        const juce::Result r = ReadStlFile(Write("cut.stl", whole.substr(0, cut)), facets);
        EXPECT_EQ(r.getErrorMessage().toStdString(), expected) << "cut at " << cut;
    }
    MeshFacetList facets;
    ASSERT_TRUE(ReadStlFile(Write("whole.stl", whole), facets).wasOk());
    ASSERT_EQ(facets.size(), 2);
    EXPECT_EQ(facets[1]->normal.z, 2.0);
    EXPECT_EQ(facets[1]->corners[2].z, 9.0);
}

TEST_F(MeshFiles, StlCountsAndOddContent)
{
    const std::vector<float> rec = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float nan = std::nanf("");
    const struct
    {
        std::string bytes;
        const char* message;
        int facets;
    } cases[] = {
        {Stl(0, {}), nullptr, 0},
        {Stl(0, {}, 100), nullptr, 0},
        {Stl(1, {rec}, 33), nullptr, 1},
        {Stl(3, {rec, rec}), "Input file is not a valid STL file (missing normal x-coordinate)", 3},
        {Stl(4000000000u, {rec}), "Input file is not a valid STL file (missing normal x-coordinate)", 2},
        {Stl(1, {{nan, nan, nan, nan, 0, 0, 1, 0, 0, 0, 1, 0}}), nullptr, 1},
        // A binary file whose header begins with "solid": its size fits its
        // count.
        {"solid" + Stl(1, {rec}).substr(5), nullptr, 1},
        {"", "Input file is not a valid STL file", 0},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        MeshFacetList facets;
        const juce::Result r = ReadStlFile(Write("c" + std::to_string(n++) + ".stl", c.bytes), facets);
        if (c.message == nullptr)
        {
            EXPECT_TRUE(r.wasOk()) << n << ": " << r.getErrorMessage();
            EXPECT_EQ(facets.size(), c.facets) << n;
        }
        else
        {
            EXPECT_EQ(r.getErrorMessage(), c.message) << n;
            // Facets only as far as the data went, whatever the count says.
            EXPECT_LE(facets.size(), c.facets) << n;
        }
    }
}

TEST_F(MeshFiles, UnopenableFiles)
{
    const juce::File folder(juce::String(dir.path.string()));
    const juce::File missing = folder.getChildFile("none.stl");
    MeshFacetList facets;
    EXPECT_EQ(ReadOffFile(missing, facets).getErrorMessage(), kCannotOpen);
    EXPECT_EQ(ReadStlFile(missing, facets).getErrorMessage(), kCannotOpen);
    EXPECT_EQ(ReadOffFile(folder, facets).getErrorMessage(), kCannotOpen);
    EXPECT_EQ(ReadStlFile(folder, facets).getErrorMessage(), kCannotOpen);
    // A link to nothing, and (for a user other than root) a file without read permission.
    const std::string dangling = (dir.path / "dangling.stl").string();
    ASSERT_EQ(::symlink((dir.path / "nowhere").string().c_str(), dangling.c_str()), 0);
    EXPECT_EQ(ReadOffFile(juce::File(juce::String(dangling)), facets).getErrorMessage(), kCannotOpen);
    EXPECT_EQ(ReadStlFile(juce::File(juce::String(dangling)), facets).getErrorMessage(), kCannotOpen);
    if (::geteuid() != 0)
    {
        const juce::File locked = Write("locked.off", "OFF 0 0 0");
        ::chmod(locked.getFullPathName().toRawUTF8(), 0);
        EXPECT_EQ(ReadOffFile(locked, facets).getErrorMessage(), kCannotOpen);
        EXPECT_EQ(ReadStlFile(locked, facets).getErrorMessage(), kCannotOpen);
    }
    EXPECT_EQ(facets.size(), 0);
}

// A device is refused before a byte is read (/dev/zero as STL read as a
// mesh without facets, as OFF it filled the memory), and a named pipe
// without a writer before it is opened.
TEST_F(MeshFiles, WhatIsNoRegularFileIsRefusedUnopened)
{
    for (const char* extension : {".stl", ".off"})
    {
        NotAFileSupport::NotAFiles others(extension);
        ASSERT_TRUE(others.Complete());
        // The device first: of the old faults it is the one that shows without hanging.
        std::reverse(others.cases.begin(), others.cases.end());
        for (const NotAFileSupport::Case& c : others.cases)
        {
            SCOPED_TRACE(std::string(extension) + ", " + c.what);
            const juce::File file(juce::String(c.path));
            MeshFacetList facets;
            const juce::Result read = std::string(extension) == ".off" ? ReadOffFile(file, facets)
                                                                       : ReadStlFile(file, facets);
            EXPECT_EQ(read.getErrorMessage(), kCannotOpen);
            EXPECT_EQ(facets.size(), 0);
        }
    }
}

// The path is checked and read on one descriptor. Here a second thread keeps
// swapping the OFF file with a named pipe (one atomic exchange of the two
// names) while the file is read again and again, so that the pipe often
// takes the file's place between a look at the path and an opening of it by
// name. A reader that opened the pipe waits for a writer: a third thread
// keeps opening both names for writing, which lets such a reader go on to an
// empty input ("not a valid OFF file") instead of holding the test. Every
// read must give the whole mesh or the refusal of what is no regular file.
// The reads go on past their number until both answers have come (with a
// deadline): a swapping thread that starts late, or stops for a while with
// one of the two in place, leaves a fixed run of reads only one of them.
TEST_F(MeshFiles, OffSwappedForANamedPipeIsNeverOpenedAsIt)
{
    for (int lateMs : {0, 1000})
    {
        SCOPED_TRACE("swapping thread started " + std::to_string(lateMs) + " ms late");
        const std::string n = std::to_string(lateMs);
        const std::string path = (dir.path / ("part" + n + ".off")).string();
        const std::string pipe = (dir.path / ("pipe" + n + ".off")).string();
        ASSERT_TRUE(Fixture("tetra.off").copyFileTo(juce::File(juce::String(path))));
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::atomic<bool> done{false};
        std::atomic<int> swaps{0};
        LateThreadStart::SetDelayMs(lateMs);
        std::thread swapper([&] {
            while (!done.load())
                if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, pipe.c_str(), RENAME_EXCHANGE) == 0)
                    ++swaps;
        });
        std::thread releaser([&] {
            while (!done.load())
                for (const std::string* name : {&path, &pipe})
                {
                    // Opening the regular file for writing changes nothing in it.
                    const int fd = ::open(name->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                }
        });
        LateThreadStart::SetDelayMs(0);
        int whole = 0, refused = 0, other = 0;
        std::string firstOther;
        const juce::File file{juce::String(path)};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; other == 0 && (i < 20000 || whole == 0 || refused == 0) &&
                        std::chrono::steady_clock::now() < deadline;
             ++i)
        {
            MeshFacetList facets;
            const juce::Result r = ReadOffFile(file, facets);
            if (r.wasOk() && facets.size() == 4)
                ++whole;
            else if (r.getErrorMessage() == kCannotOpen && facets.isEmpty())
                ++refused;
            else if (other++ == 0)
                firstOther = r.getErrorMessage().toStdString() + ", facets " + std::to_string(facets.size());
        }
        done = true;
        swapper.join();
        releaser.join();
        EXPECT_EQ(other, 0) << "first: " << firstOther;
        // The swap happened under the reads: both kinds of answer came.
        EXPECT_GT(swaps.load(), 0);
        EXPECT_GT(whole, 0);
        EXPECT_GT(refused, 0);
    }
}

TEST_F(MeshFiles, StlWithAPathLongerThanAnyFixedBufferOpens)
{
    // Nested folders until the whole path passes 1100 bytes.
    std::filesystem::path p = dir.path;
    while (p.string().size() < 1100)
        p /= std::string(200, 'd');
    std::filesystem::create_directories(p);
    const std::string bytes = Stl(1, {{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}});
    const juce::File f(juce::String((p / "part.stl").string()));
    ASSERT_TRUE(f.replaceWithData(bytes.data(), bytes.size()));
    ASSERT_GE(f.getFullPathName().getNumBytesAsUTF8(), 1040u);
    MeshFacetList facets;
    EXPECT_TRUE(ReadStlFile(f, facets).wasOk());
    EXPECT_EQ(facets.size(), 1);
    // A longer path that names no file is not taken for a shorter one.
    EXPECT_EQ(ReadStlFile(juce::File(f.getFullPathName() + "x"), facets).getErrorMessage(), kCannotOpen);
}

} // namespace
