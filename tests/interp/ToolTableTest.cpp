/*
 * Exercises the tool table through its text form: lines are parsed into records found by tool
 * number, and Format or WriteFile turns the records back into lines. Lines that give no tool are
 * kept with a reason and written after the tools, so rewriting a file does not lose them. ReadFile
 * also sets the name that WriteFile uses later, and a file that exists but could not be read
 * completely blocks writing. Most tests parse text held in memory; those about files work in a
 * temporary directory.
 */
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/Report.h"

#include "interp/ToolTable.h"

using namespace Interpreter;
namespace fs = std::filesystem;

namespace {

using StateTestSupport::FixturePath;

using TestSupport::ReadAll;

// Hides the shared TempDir of the same name, so that the tests here need not repeat the directory
// prefix.
struct TempDir : TestSupport::TempDir {
    TempDir() : TestSupport::TempDir("brev-tools") {}
};

using StateTestSupport::ParseText;

// The nine axis words as Format writes them for a tool without offsets. The leading space lets it
// follow the D word directly.
const std::string kZero9 = " X0.0 Y0.0 Z0.0 A0.0 B0.0 C0.0 U0.0 V0.0 W0.0";

// The fixture's lines that hold no tool, each with its line feed.
std::string UnreadFixtureLines()
{
    std::istringstream in(ReadAll(FixturePath("ToolTable.txt")));
    std::string out, line;
    // Line numbers count from 1. The list has to be changed together with the fixture, because the
    // lines are picked by position and not by content.
    for (int number = 1; std::getline(in, line); ++number)
        for (int n : {1, 5, 6, 7, 8, 14, 15, 16})
            if (n == number)
                out += line + "\n";
    return out;
}

}  // namespace

// The result counts the lines that were stored, not the tools: T6 stands twice, so ten lines make
// nine tools. A record that no line has filled keeps the number -1.
TEST(ToolTable, ReadsTheFixtureAsTheLinesSay)
{
    auto table = std::make_unique<ToolTableCls>();
    // T1, t2, T0, T6 twice, ;T7, T8, T9, T13 and T14 are stored.
    ASSERT_EQ(table->ReadFile(FixturePath("ToolTable.txt").wstring()), 10);

    EXPECT_EQ(table->Get(1)->diameter, 6.0);
    EXPECT_EQ(table->Get(1)->offsets.GetAxis(2), -12.5);
    EXPECT_STREQ(table->Get(1)->name, "End mill");
    EXPECT_EQ(table->Get(2)->diameter, 3.5);     // letters in either case
    EXPECT_EQ(table->Get(0)->number, 0);         // T0 alone: everything 0
    EXPECT_EQ(table->Get(0)->diameter, 0.0);
    EXPECT_EQ(table->Get(6)->diameter, 2.0);     // the later line wins
    EXPECT_STREQ(table->Get(6)->name, "second");
    EXPECT_EQ(table->Get(7)->diameter, 2.0);     // leading ";" read as absent
    EXPECT_STREQ(table->Get(7)->name, "");
    EXPECT_EQ(table->Get(8)->diameter, 0.0);     // a tab does not separate words
    // The name is cut to kToolNameLen characters without the line being refused.
    EXPECT_STREQ(table->Get(9)->name, std::string("A name that is longer than thirty-nine characters in total")
                                          .substr(0, kToolNameLen).c_str());
    EXPECT_EQ(table->Get(13)->Q, 4);             // rounded, halves away from zero
    EXPECT_EQ(table->Get(13)->I, 0.25);
    EXPECT_EQ(table->Get(13)->J, -1.0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(table->Get(14)->offsets.GetAxis(i), i + 1.0);
    // T301, T-1, K1, "D" without number, the overflowing diameter, the Q that
    // does not fit, "-+1": ignored.
    for (int n : {3, 4, 5, 10, 11, 12, 300})
        EXPECT_EQ(table->Get(n)->number, -1) << n;
}

// Valid numbers run from 0 to 300. Get returns a record in that range even if the tool is not
// defined, and null outside it, while the two lookups write zeros for a number outside it.
TEST(ToolTable, GetAndLookups)
{
    auto table = std::make_unique<ToolTableCls>();
    EXPECT_EQ(table->Get(301), nullptr);
    EXPECT_EQ(table->Get(-1), nullptr);
    ASSERT_NE(table->Get(5), nullptr);
    EXPECT_EQ(table->Get(5)->number, -1);
    ParseText(*table, "T5 D4 X1 Y2\n");
    double d = -1;
    table->GetToolDiameter(5, &d);
    EXPECT_EQ(d, 4.0);
    // d still holds the 4 of tool 5, so the 0 shows that the call writes its output and does not
    // just leave it alone.
    table->GetToolDiameter(301, &d);
    EXPECT_EQ(d, 0.0);
    table->GetToolDiameter(-1, &d);
    EXPECT_EQ(d, 0.0);
    Position9 off;
    off.SetUnset();
    table->GetToolOffsets(5, &off);
    EXPECT_EQ(off.GetAxis(1), 2.0);
    table->GetToolOffsets(400, &off);
    EXPECT_TRUE(off.IsZero());
}

// Only a sign, digits and a decimal point are read, and reading stops at the first other
// character: "1e3" is 1, not 1000, and "-0.25x" is -0.25. At least one digit is needed.
TEST(ToolTable, ParseNumberWord)
{
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {"12.5", true, 12.5}, {"+3", true, 3}, {"-0.25x", true, -0.25}, {"1e3", true, 1},
        {"", false, 0},       {"abc", false, 0}, {"--1", false, 0},   {"-", false, 0},
        {".", false, 0},      {"5.", true, 5},
    };
    for (const Case& c : cases) {
        double v = -99;
        EXPECT_EQ(ToolTableCls::ParseNumberWord(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // 400 nines are beyond the range of a double, about 1.8e308, and must be refused instead of
    // coming back as infinity.
    double v = 0;
    EXPECT_FALSE(ToolTableCls::ParseNumberWord(std::string(400, '9').c_str(), &v));
}

TEST(ToolTable, WritesTheFixtureBackExactly)
{
    TempDir dir;
    const fs::path file = dir.path / "ToolTable.txt";
    fs::copy_file(FixturePath("ToolTable.txt"), file);
    auto table = std::make_unique<ToolTableCls>();
    ASSERT_EQ(table->ReadFile(file.wstring()), 10);
    ASSERT_EQ(table->WriteFile(), 0);

    // Tools come out in the order of their numbers, whatever their order in the file. The
    // semicolon is written only when there is a name, and the name of T9 ends in a blank because
    // the cut after 39 characters falls there.
    const std::string expected =
        "T0 D0.0" + kZero9 + " I0.0 J0.0 Q0\n"
        "T1 D6.0 X0.0 Y0.0 Z-12.5 A0.0 B0.0 C0.0 U0.0 V0.0 W0.0 I0.0 J0.0 Q0;End mill\n"
        "T2 D3.5" + kZero9 + " I0.0 J0.0 Q0\n"
        "T6 D2.0" + kZero9 + " I0.0 J0.0 Q0;second\n"
        "T7 D2.0" + kZero9 + " I0.0 J0.0 Q0\n"
        "T8 D0.0" + kZero9 + " I0.0 J0.0 Q0\n"
        "T9 D1.0" + kZero9 + " I0.0 J0.0 Q0;A name that is longer than thirty-nine \n"
        "T13 D2.5" + kZero9 + " I0.25 J-1.0 Q4\n"
        "T14 D0.0 X1.0 Y2.0 Z3.0 A4.0 B5.0 C6.0 U7.0 V8.0 W9.0 I0.0 J0.0 Q0\n" +
        // The lines that hold no tool follow as they were: the comment, T301,
        // T-1, K1, "D" without number, the overflowing diameter, the Q that
        // does not fit, "-+1".
        UnreadFixtureLines();
    EXPECT_EQ(ReadAll(file), expected);
    // No temporary file may stay behind next to the table after a successful write.
    EXPECT_FALSE(fs::exists(dir.path / "ToolTable.txt.tmp"));

    auto again = std::make_unique<ToolTableCls>();
    // Nine and not ten, as the two T6 lines have become one. Writing this second table gives the
    // same text again, so repeated saving does not change the file.
    ASSERT_EQ(again->ReadFile(file.wstring()), 9);
    EXPECT_EQ(again->Format(), expected);
}

// The D and Z words are left out altogether, since a NaN or an infinity as text could not be read
// back as a number. The tool itself survives, and the missing diameter reads as 0.
TEST(ToolTable, ValuesThatAreNotFiniteAreNotWritten)
{
    auto table = std::make_unique<ToolTableCls>();
    ToolRec* rec = table->Get(3);
    rec->number = 3;
    rec->diameter = NAN;
    rec->offsets.AxisRef(2) = HUGE_VAL;
    rec->I = 1.5;
    const std::string text = table->Format();
    EXPECT_EQ(text, "T3 X0.0 Y0.0 A0.0 B0.0 C0.0 U0.0 V0.0 W0.0 I1.5 J0.0 Q0\n");
    auto back = std::make_unique<ToolTableCls>();
    EXPECT_EQ(ParseText(*back, text), 1);
    EXPECT_EQ(back->Get(3)->I, 1.5);
    EXPECT_EQ(back->Get(3)->diameter, 0.0);
}

TEST(ToolTable, WriteFailureReturnsFailure)
{
    TempDir dir;
    auto table = std::make_unique<ToolTableCls>();
    EXPECT_EQ(table->WriteFile(), -1);  // no file name
    // Reading fails, but the name is kept, so the next write fails because of the missing
    // directory and not for want of a name. The write must not create that directory.
    EXPECT_EQ(table->ReadFile((dir.path / "missing" / "ToolTable.txt").wstring()), -1);
    ParseText(*table, "T1 D2\n");
    EXPECT_EQ(table->WriteFile(), -1);
    EXPECT_FALSE(fs::exists(dir.path / "missing"));
}

TEST(ToolTable, ClearAndCopy)
{
    auto a = std::make_unique<ToolTableCls>();
    a->ReadFile(FixturePath("ToolTable.txt").wstring());
    auto b = std::make_unique<ToolTableCls>();
    b->CopyFrom(*a);
    EXPECT_EQ(b->Format(), a->Format());
    EXPECT_EQ(b->GetFileName(), a->GetFileName());
    // Clearing drops the lines without a tool and the file name as well as the tools.
    a->Clear();
    EXPECT_EQ(a->Format(), "");
    EXPECT_TRUE(a->GetFileName().empty());
}

// A line is taken whole or not at all: "T4 D3 Zabc" has a good number and diameter before the bad
// word, yet tool 4 stays undefined.
TEST(ToolTable, LinesWithoutAToolAreKeptWithTheirReason)
{
    struct Case { const char* line; const char* reason; };
    const Case cases[] = {
        {"T4 D3 Zabc", "the word \"Zabc\" has no readable number"},
        {"garbage line", "the word \"garbage\" has no readable number"},
        {"T2 D3 K1;name", "the word \"K1\" is not a tool table word"},
        {"T3 Q99999999999", "the code of the word \"Q99999999999\" is too large"},
        {"T301 D3", "it has no tool number from 0 to 300"},
        {"D3 X1", "it has no tool number from 0 to 300"},
        {"; a comment", "the word \"a\" has no readable number"},
        {"T5\tD2 K2", "the word \"K2\" is not a tool table word"},
    };
    std::string text = "T1 D2\n\n  \t\r\n";
    for (const Case& c : cases)
        text += std::string(c.line) + "\n";
    text += "T2 D1";  // last line without line feed

    auto table = std::make_unique<ToolTableCls>();
    ASSERT_EQ(ParseText(*table, text), 2);
    const std::vector<UnreadLine>& lines = table->UnreadLines();
    ASSERT_EQ(lines.size(), std::size(cases));  // blank lines are not kept
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].number, static_cast<int>(i) + 4);
        EXPECT_EQ(lines[i].text, cases[i].line);
        EXPECT_EQ(lines[i].reason, cases[i].reason) << cases[i].line;
    }
    EXPECT_EQ(table->Get(2)->number, 2);  // the bad T2 line did not touch it
    EXPECT_EQ(table->Get(4)->number, -1);

    // Written after the tools, read back the same.
    std::string kept;
    for (const Case& c : cases)
        kept += std::string(c.line) + "\n";
    const std::string written = table->Format();
    EXPECT_EQ(written.substr(written.size() - kept.size()), kept);
    auto again = std::make_unique<ToolTableCls>();
    EXPECT_EQ(ParseText(*again, written), 2);
    EXPECT_EQ(again->Format(), written);
    EXPECT_EQ(again->UnreadLines().size(), std::size(cases));

    table->Clear();
    EXPECT_TRUE(table->UnreadLines().empty());
    EXPECT_EQ(table->Format(), "");
}

TEST(ToolTable, AZeroByteLineIsKeptWhole)
{
    // The length is given because a string built from the literal alone would end at the zero
    // byte: 6 characters for the first line and 7 for the second make 13.
    const std::string text("T1 D2\nT3\0 D4\n", 13);
    auto table = std::make_unique<ToolTableCls>();
    ASSERT_EQ(ParseText(*table, text), 2);
    ASSERT_EQ(table->UnreadLines().size(), 0u);  // "T3" before the zero byte is a tool
    const std::string bad("X\0T1\n", 5);
    ASSERT_EQ(ParseText(*table, bad), 0);
    ASSERT_EQ(table->UnreadLines().size(), 1u);
    // The text has 4 characters, without the line feed. Treated as a C string it would shrink to
    // "X" and the rest would be lost at the next write.
    EXPECT_EQ(table->UnreadLines()[0].text, std::string("X\0T1", 4));
    const std::string written = table->Format();
    EXPECT_EQ(written.substr(written.size() - 5), bad);
}

TEST(ToolTable, AFileThatCannotBeOpenedIsNotReplaced)
{
    // Permission bits do not stop the superuser, so the failure this test needs would not occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser opens any file";
    TempDir dir;
    const fs::path file = dir.path / "ToolTable.txt";
    {
        std::ofstream out(file);
        out << "T1 D2\n";
    }
    fs::permissions(file, fs::perms::none);
    auto table = std::make_unique<ToolTableCls>();
    EXPECT_EQ(table->ReadFile(file.wstring()), -1);
    EXPECT_TRUE(table->FileUnreadable());
    // Gives the table a tool worth writing. The refusal must still hold, or this one line would
    // replace a file whose content was never seen.
    ParseText(*table, "T3 D4\n");
    EXPECT_EQ(table->WriteFile(), -1);
    // Access is given back so that the test itself can read the file and compare it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadAll(file), "T1 D2\n");

    // A file that is not there is simply created.
    auto fresh = std::make_unique<ToolTableCls>();
    // The result is -1 here too; only FileUnreadable tells a missing file from one that could not
    // be opened, and so decides whether WriteFile may go ahead.
    EXPECT_EQ(fresh->ReadFile((dir.path / "New.txt").wstring()), -1);
    EXPECT_FALSE(fresh->FileUnreadable());
    ParseText(*fresh, "T3 D4\n");
    EXPECT_EQ(fresh->WriteFile(), 0);
}

// A named pipe where the table should be is neither waited on nor replaced
// (the superuser, whom no permission stops, meets this too); a reading that
// stops before the end of the file (a read error, a line that does not fit
// into memory) says so and keeps the file from being rewritten without the
// tools after that point.
TEST(ToolTable, WhatIsNoFileOrIsReadOnlyPartlyIsNotReplaced)
{
    TempDir dir;
    const fs::path pipe = dir.path / "ToolTable.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    Report::ClearLog();
    {
        // Opening a pipe for reading normally waits until somebody opens it for writing, and
        // nobody does here. The watchdog keeps a mistake from hanging the whole test run.
        TestSupport::Watchdog watchdog("reading a tool table that is a named pipe", 60);
        auto table = std::make_unique<ToolTableCls>();
        EXPECT_EQ(table->ReadFile(pipe.wstring()), -1);
        EXPECT_TRUE(table->FileUnreadable());
        ParseText(*table, "T3 D4\n");
        EXPECT_EQ(table->WriteFile(), -1);
    }
    EXPECT_TRUE(Report::LogContains(pipe.string() + " was not read: it is a named pipe (FIFO)"));
    struct stat status{};
    // lstat looks at the entry itself, so this shows that the pipe is still in place and no
    // regular file was put there.
    ASSERT_EQ(lstat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    struct Source
    {
        std::string text;
        size_t at = 0;
    } source{"T1 D2\nT2 D3\n"};
    cookie_io_functions_t io{};
    // Hands out the 12 bytes of text and then fails with EIO, where a normal end of file would
    // return 0. The parser thus sees two complete lines before the error.
    io.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
        auto* s = static_cast<Source*>(cookie);
        if (s->at >= s->text.size()) {
            errno = EIO;
            return -1;
        }
        const size_t n = std::min(size, s->text.size() - s->at);
        std::memcpy(buffer, s->text.data() + s->at, n);
        s->at += n;
        return static_cast<ssize_t>(n);
    };
    FILE* file = fopencookie(&source, "r", io);
    ASSERT_NE(file, nullptr);
    Report::ClearLog();
    auto partly = std::make_unique<ToolTableCls>();
    // The tools read before the error are kept and counted; the flag alone says that more may have
    // followed.
    EXPECT_EQ(partly->ParseFile(file), 2);
    EXPECT_TRUE(partly->FileUnreadable());
    EXPECT_TRUE(Report::LogContains("was not read to its end"));
    // Read to its end, the same text is writable.
    auto whole = std::make_unique<ToolTableCls>();
    ParseText(*whole, "T1 D2\nT2 D3\n");
    EXPECT_FALSE(whole->FileUnreadable());
}
