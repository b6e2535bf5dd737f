/*
 * Checks a table of numbered coordinate-system records through its text form: lines are parsed
 * into records, the records are formatted back, and files are read and written. Parsing and
 * reading return how many lines were stored, not how many records exist, so a repeated number
 * counts twice. The table remembers the name of the file it read, and WriteFile, which takes no
 * path, writes there. A test that writes must therefore first read a file it may overwrite.
 * Reading adds to what the table already holds; Clear empties it.
 */
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "interp/CoordSysTable.h"

using namespace Interpreter;
namespace fs = std::filesystem;

namespace {

using StateTestSupport::FixturePath;

using TestSupport::ReadAll;

struct TempDir : TestSupport::TempDir {
    TempDir() : TestSupport::TempDir("brev-coordsys") {}
};

using StateTestSupport::ParseText;

// Words A to W of a record with no offset on those axes. The leading space lets it follow the Z
// word directly, and the R word comes after it.
const char* const kZeroRest = " A0.0 B0.0 C0.0 U0.0 V0.0 W0.0";

}  // namespace

// Valid numbers run from 1 to 300 and others give null. A null result thus means a bad number, not
// a free record; a free one is recognised by its number being -1.
TEST(CoordSysTable, ClearAndGet)
{
    auto table = std::make_unique<CoordSysTableCls>();
    EXPECT_EQ(table->Get(0), nullptr);
    EXPECT_EQ(table->Get(-1), nullptr);
    EXPECT_EQ(table->Get(301), nullptr);
    ASSERT_NE(table->Get(300), nullptr);
    const CoordSysRec* rec = table->Get(5);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->number, -1);  // free records are returned too
    EXPECT_TRUE(rec->offsets.IsZero());
    EXPECT_EQ(rec->rotation, 0.0);
    EXPECT_EQ(table->Format(), "");
}

TEST(CoordSysTable, ReadsTheFixtureAsTheLinesSay)
{
    auto table = std::make_unique<CoordSysTableCls>();
    const fs::path file = FixturePath("CoordinateSystem.txt");
    // N1, N2, n3, N7 twice, N8.6, ;N10, N11, N13 and N14 are stored.
    ASSERT_EQ(table->ReadFile(file.wstring()), 10);
    EXPECT_EQ(table->GetFileName(), file.wstring());

    struct Expect { int number; double x, y, z, r; };
    // Ten stored lines leave nine rows: N7 is written twice and its later line stays, and N8.6
    // rounds to 9, which is why 8 is expected to be free below.
    const Expect used[] = {
        {1, 10, 20, -5, 0},  {2, -150.5, 20, 0, 1.5}, {3, 1.5, 0, 0, 0},  {7, 2, 0, 0, 0},
        {9, 0, 3, 0, 0},     {10, 1, 0, 0, 0},         {11, 1, 0, 0, 0},   {13, 1, 0, 0, 0},
        {14, -2, 0, 0, -45},
    };
    for (const Expect& e : used) {
        const CoordSysRec* rec = table->Get(e.number);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->number, e.number);
        EXPECT_EQ(rec->offsets.GetAxis(0), e.x) << e.number;
        EXPECT_EQ(rec->offsets.GetAxis(1), e.y) << e.number;
        EXPECT_EQ(rec->offsets.GetAxis(2), e.z) << e.number;
        EXPECT_EQ(rec->rotation, e.r) << e.number;
    }
    // Q5, Xabc, the overflowing number, N301, N0, N12 X+-1: ignored.
    for (int n : {4, 5, 6, 8, 12, 15, 300})
        EXPECT_EQ(table->Get(n)->number, -1) << n;
}

TEST(CoordSysTable, LineRules)
{
    struct Case { const char* line; int number; double x; double r; };
    const Case cases[] = {
        {"N3 X1.5\n", 3, 1.5, 0},
        {"N2.6 X1\n", 3, 1, 0},            // the number is rounded
        {"N2.5 X1\n", 3, 1, 0},            // halves away from zero
        {";N7 X1\n", 7, 1, 0},             // leading semicolons are skipped
        {";;N7 X1;N8 X3\n", 7, 1, 0},
        {"N7 X1 ; N8\n", 7, 1, 0},
        {"r5   n4   x-3\n", 4, -3, 5},     // any order, either case, runs of spaces
        {"N4 X+1.25\r\n", 4, 1.25, 0},
    };
    // A new table for each case, since several rows use the same number and a record left by an
    // earlier row could hide a line that was not stored.
    for (const Case& c : cases) {
        auto table = std::make_unique<CoordSysTableCls>();
        EXPECT_EQ(ParseText(*table, c.line), 1) << c.line;
        const CoordSysRec* rec = table->Get(c.number);
        EXPECT_EQ(rec->number, c.number) << c.line;
        EXPECT_EQ(rec->offsets.GetAxis(0), c.x) << c.line;
        EXPECT_EQ(rec->rotation, c.r) << c.line;
    }
    // One bad word drops the whole line: "N4 X1 Q5" leaves record 4 free although its X word is
    // good. 2147483648 is one more than a 32-bit int can hold.
    const char* const ignored[] = {
        "N301 X1\n", "N0 X1\n", "N-2 X1\n", "X1 Y2\n", "N4 X1 Q5\n", "N4 Xabc\n", "N4 X\n",
        "N4 X--1\n", "N2147483648 X1\n", "; comment only\n", "\n",
    };
    for (const char* line : ignored) {
        auto table = std::make_unique<CoordSysTableCls>();
        EXPECT_EQ(ParseText(*table, line), 0) << line;
        // Starts at 1 because Get(0) returns null, which the loop would dereference.
        for (int n = 1; n <= kCoordSysCount; ++n)
            ASSERT_EQ(table->Get(n)->number, -1) << line;
    }
}

TEST(CoordSysTable, ReadDoesNotClearAndLaterLinesWin)
{
    auto table = std::make_unique<CoordSysTableCls>();
    ParseText(*table, "N4 X1\nN5 Y5\n");
    // Both N4 lines count, hence 2, but the second replaces the first: X goes back to 0 and is
    // neither 1 nor 2.
    EXPECT_EQ(ParseText(*table, "N4 X2\nN4 Z3\n"), 2);
    EXPECT_EQ(table->Get(4)->offsets.GetAxis(0), 0.0);  // the whole record is replaced
    EXPECT_EQ(table->Get(4)->offsets.GetAxis(2), 3.0);
    EXPECT_EQ(table->Get(5)->offsets.GetAxis(1), 5.0);
    // A file that cannot be read gives -1, which keeps it apart from 0, a text with no usable
    // line.
    EXPECT_EQ(table->ReadFile(L"/nonexistent/CoordinateSystem.txt"), -1);
    EXPECT_EQ(table->Get(5)->number, 5);  // a missing file keeps the table
}

TEST(CoordSysTable, WritesTheFixtureBackExactly)
{
    TempDir dir;
    auto table = std::make_unique<CoordSysTableCls>();
    ASSERT_EQ(table->ReadFile(FixturePath("CoordinateSystem.txt").wstring()), 10);
    const fs::path file = dir.path / "CoordinateSystem.txt";
    // Write to a file of our own: read a copy first so the stored name is ours.
    fs::copy_file(FixturePath("CoordinateSystem.txt"), file);
    // Reading does not clear, so without this the records of the first read would remain and could
    // mask a fault in the second.
    table->Clear();
    ASSERT_EQ(table->ReadFile(file.wstring()), 10);
    ASSERT_TRUE(table->WriteFile());

    const std::string z = kZeroRest;
    // Records come out in number order, free ones are skipped, and whole values keep one decimal,
    // as in "X10.0".
    const std::string expected =
        "N1 X10.0 Y20.0 Z-5.0" + z + " R0.0\n"
        "N2 X-150.5 Y20.0 Z0.0" + z + " R1.5\n"
        "N3 X1.5 Y0.0 Z0.0" + z + " R0.0\n"
        "N7 X2.0 Y0.0 Z0.0" + z + " R0.0\n"
        "N9 X0.0 Y3.0 Z0.0" + z + " R0.0\n"
        "N10 X1.0 Y0.0 Z0.0" + z + " R0.0\n"
        "N11 X1.0 Y0.0 Z0.0" + z + " R0.0\n"
        "N13 X1.0 Y0.0 Z0.0" + z + " R0.0\n"
        "N14 X-2.0 Y0.0 Z0.0" + z + " R-45.0\n";
    EXPECT_EQ(ReadAll(file), expected);
    EXPECT_FALSE(fs::exists(dir.path / "CoordinateSystem.txt.tmp"));

    // Reading the written file and writing it again gives the same bytes.
    auto again = std::make_unique<CoordSysTableCls>();
    // Nine here against ten above: the written file has one line per record, so N7 appears once.
    ASSERT_EQ(again->ReadFile(file.wstring()), 9);
    EXPECT_EQ(again->Format(), expected);
}

TEST(CoordSysTable, ValuesThatAreNotFiniteAreNotWritten)
{
    auto table = std::make_unique<CoordSysTableCls>();
    // Get hands out the table's own record, so these assignments change what Format prints.
    CoordSysRec* rec = table->Get(7);
    rec->number = 7;
    rec->offsets.AxisRef(0) = 1.0;
    rec->offsets.AxisRef(1) = NAN;
    rec->offsets.AxisRef(2) = HUGE_VAL;
    rec->rotation = -HUGE_VAL;
    const std::string text = table->Format();
    // Y, Z and R are left out word by word, while the finite X and the zero words A to W stay.
    EXPECT_EQ(text, "N7 X1.0" + std::string(kZeroRest) + "\n");

    // The line reads back: the left-out words read 0 and nothing else is lost.
    auto back = std::make_unique<CoordSysTableCls>();
    EXPECT_EQ(ParseText(*back, text), 1);
    EXPECT_EQ(back->Get(7)->offsets.GetAxis(0), 1.0);
    EXPECT_EQ(back->Get(7)->offsets.GetAxis(1), 0.0);
    EXPECT_EQ(back->Get(7)->rotation, 0.0);
}

TEST(CoordSysTable, WriteFailureIsReported)
{
    TempDir dir;
    auto table = std::make_unique<CoordSysTableCls>();
    table->Get(1)->number = 1;
    EXPECT_FALSE(table->WriteFile());  // no file name
    // The test never creates the folder "missing", so the file can be neither read nor written
    // there.
    EXPECT_EQ(table->ReadFile((dir.path / "missing" / "CoordinateSystem.txt").wstring()), -1);
    table->Get(1)->number = 1;
    EXPECT_FALSE(table->WriteFile());
}

// The name has to be copied along with the records because WriteFile takes its target from it.
TEST(CoordSysTable, CopyFromCopiesRecordsAndName)
{
    auto a = std::make_unique<CoordSysTableCls>();
    auto b = std::make_unique<CoordSysTableCls>();
    a->ReadFile(FixturePath("CoordinateSystem.txt").wstring());
    b->CopyFrom(*a);
    EXPECT_EQ(b->GetFileName(), a->GetFileName());
    EXPECT_EQ(b->Format(), a->Format());
}
