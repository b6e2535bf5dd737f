// The CSV import and the option records through the built import-run: the
// fixtures of tests/import/data/csv with their exact programs, bad input,
// real pick-and-place lists, the messages, the arguments and the exit codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "GcodeRunCall.h"
#include "ImportTestSupport.h"
#include "TestSupport.h"
#include "import/CSV2GCode.h"
#include "interp/LineList.h"

namespace
{
namespace fs = std::filesystem;
using GcodeRunCall::Output;
using GcodeRunCall::ToolFolder;

using ImportTestSupport::SplitLines;

// GoogleTest builds a new fixture object for each test, so no test relies on a file that an
// earlier one wrote.
class ImportRun : public ::testing::Test
{
protected:
    ToolFolder tool{IMPORT_RUN_PATH, "brev-import-run"};

    // `more` is pasted in unquoted, so one string can carry several options. The path stands in
    // single quotes to stay one argument when it holds blanks.
    Output Csv(const std::string& path, const std::string& more = "") const
    {
        return tool.Call("--kind csv " + more + " '" + path + "'");
    }
};

TEST_F(ImportRun, FixturesGiveTheirPrograms)
{
    const fs::path dir = TestSupport::FixturePath("import", "csv");
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".csv")
            inputs.push_back(e.path());
    // directory_iterator gives entries in no fixed order; sorting keeps the order of the failure
    // messages the same on every machine.
    std::sort(inputs.begin(), inputs.end());
    // Without this floor an empty folder would pass, as the loop below would have nothing to
    // compare.
    ASSERT_GE(inputs.size(), 10u);
    for (const fs::path& input : inputs) {
        fs::path expected = input;
        expected.replace_extension(".nc");
        const Output o = Csv(input.string());
        EXPECT_EQ(o.exitCode, 0) << input.filename() << o.err;
        EXPECT_EQ(o.out, SplitLines(TestSupport::ReadAll(expected))) << input.filename();
    }
}

TEST_F(ImportRun, HugeRowsCountTheirFirst511Characters)
{
    // The fields run from 1 to 10 over and over. The first nine give X1.0 to W9.0 in the column
    // order X Y Z A B C U V W; the tenth and later ones have no axis in the expected move.
    std::string fields;
    for (int i = 0; i < 100000; ++i)
        fields += std::to_string(i % 10 + 1) + ";";
    // One row of 2 MiB. Its expected move has no U because the row before left U at 7.0, and an
    // axis that keeps its value is not written.
    std::string longLine;
    while (longLine.size() < 2 * 1024 * 1024)
        longLine += "7 ";
    // A row of separators alone gives no move, so the four rows yield three "G01" lines.
    const std::string separators(300000, ';');
    const std::string all = "9\n" + separators + "\n" + fields + "\n" + longLine + "\n";
    const Output o = Csv(tool.Program("huge.csv", all));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, std::vector<std::string>({"%", "G01 X9.0",
                                               "G01 X1.0 Y2.0 Z3.0 A4.0 B5.0 C6.0 U7.0 V8.0 W9.0",
                                               "G01 X7.0 Y7.0 Z7.0 A7.0 B7.0 C7.0 V7.0 W7.0", "%"}));
}

// Input that cannot be a point list, or holds values the program cannot
// take, fails with its reason, naming the file and line.
TEST_F(ImportRun, RefusedFilesNameTheirLine)
{
    // A fixed seed makes mt19937 produce the same sequence in each run, so the file holds the same
    // bytes every time.
    std::mt19937 random(54);
    std::string bytes(65536, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    // The length is needed: built from the bare literal, the string would end at its first zero
    // byte and hold just "1". In "\0002" the escape takes three octal digits, so it is a zero byte
    // followed by the character 2. The result is 1, blank, 2 and line feed with a zero byte after
    // each, 8 bytes.
    const std::string utf16("1\0 \0002\0\n\0", 8);
    const struct
    {
        const char* name;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"binary.csv", bytes, ";  binary.csv: line "},
        {"wide.csv", utf16, ";  wide.csv: line 1: zero byte"},
        {"far.csv", "1 2\n\r\n3 1e10\n", ";  far.csv: line 3: a value beyond +-1e9"},
        {"huge.csv", "1e999\n", ";  huge.csv: line 1: a value beyond +-1e9"},
    };
    for (const auto& c : cases) {
        const Output o = Csv(tool.Program(c.name, c.bytes), "--messages");
        EXPECT_EQ(o.exitCode, 1) << c.name << o.err;
        // Three lines mean that no move survives: far.csv has a good first row, "1 2", yet its
        // program holds the reason between the two "%" and nothing else. The ASSERT also guards
        // the indexes below.
        ASSERT_EQ(o.out.size(), 3u) << c.name;
        EXPECT_EQ(o.out[0], "%");
        // rfind with position 0 can match at the start alone, so this is a test for a prefix.
        EXPECT_EQ(o.out[1].rfind(c.line, 0), 0u) << o.out[1];
        EXPECT_EQ(o.out[2], "%");
        EXPECT_EQ(SplitLines(o.err).back(), "state 6") << c.name;
    }
}

TEST_F(ImportRun, MissingFileFailsWithoutAProgram)
{
    const std::string path = tool.Program("gone.csv", "1 2\n");
    // Removing the file after it was written leaves a path whose folder exists, so the missing
    // file is the one thing that can fail.
    fs::remove(path);
    const Output o = Csv(path, "--messages");
    EXPECT_EQ(o.exitCode, 1);
    // A refused file still yields a program with its reason; here not even the "%" lines are
    // printed.
    EXPECT_TRUE(o.out.empty());
    const std::vector<std::string> err = SplitLines(o.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.front(), "progress 100");
    EXPECT_EQ(err.back(), "state 6");
}

TEST_F(ImportRun, MessagesGoToStandardError)
{
    const Output o = Csv(tool.Program("two.csv", "10;20\n10;30;5\n"), "--messages");
    ASSERT_EQ(o.exitCode, 0);
    const std::vector<std::string> err = SplitLines(o.err);
    // The checks below need "progress 100", "progress 0" and the state. With an empty vector,
    // size() - 2 would wrap around to a huge index.
    ASSERT_GE(err.size(), 3u);
    EXPECT_EQ(err.front(), "progress 100");
    // Progress runs down from 100 to 0, and the state follows the last progress line: 5 for
    // success, 6 in the failing runs above.
    EXPECT_EQ(err[err.size() - 2], "progress 0");
    EXPECT_EQ(err.back(), "state 5");
    // Leaves out the first line, checked above, and the last, which is the state. With three lines
    // it looks at index 1 alone.
    for (size_t i = 1; i + 1 < err.size(); ++i)
        EXPECT_EQ(err[i].rfind("progress ", 0), 0u) << err[i];
}

TEST_F(ImportRun, NoStateWithinTheTimeGivesExitCode3)
{
    // 300000 rows with a different X in each make far more work than the tiny limit allows. The
    // limit has to stay above 0, since "--max-time 0" is refused as an argument with exit code 2.
    std::string rows;
    for (int i = 0; i < 300000; ++i)
        rows += std::to_string(i) + " 1\n";
    const Output o = Csv(tool.Program("long.csv", rows), "--max-time 0.001");
    EXPECT_EQ(o.exitCode, 3) << o.err;
    // A run cut off by the limit prints no part of its program.
    EXPECT_TRUE(o.out.empty());
}

TEST_F(ImportRun, PickAndPlaceListsOfAPcbViewer)
{
    const fs::path examples = "/usr/share/doc/gerbv/examples";
    // An ASSERT and not a skip: a machine without the lists shows a failure instead of a silent
    // pass.
    ASSERT_TRUE(fs::exists(examples)) << "the gerbv package (scripts/install-deps.sh) holds these lists";
    struct List
    {
        const char* file;
        std::vector<std::string> head;
        // Size of the whole program, both "%" lines included. For the second list it equals the
        // size of `head`, so that program is compared in full.
        size_t lines;
    };
    // Split at commas and blanks, the row quoted below starts with J2, "3, TERM, BLOCK", "DK and
    // ED1602-ND. These six fields take the columns X to C without a readable number, so 1501.00,
    // 375.00 and 180 come seventh to ninth.
    const List lists[] = {
        // "J2,"3 TERM BLOCK","DK ED1602-ND",1501.00,375.00,180,top": commas
        // and blanks separate, so the numbers fall in the columns of U, V, W.
        {"pick-and-place/LED.xy",
         {"%", "G01 U1501.0 V375.0 W180.0", "G01 B855.0 C2555.0 U270.0", "G01 A1595.0 B2590.0 C0.0 U5.0"}, 48},
        // Every field is quoted: hardly any field is a number.
        {"protel-pnp/Pick_Place_for_SE_SG_IF_V2.csv", {"%", "G01 Z5.0 A81.0", "%"}, 3},
    };
    for (const List& l : lists) {
        const Output o = Csv((examples / l.file).string());
        EXPECT_EQ(o.exitCode, 0) << l.file << o.err;
        ASSERT_GE(o.out.size(), l.head.size()) << l.file;
        EXPECT_EQ(std::vector<std::string>(o.out.begin(), o.out.begin() + (long)l.head.size()), l.head) << l.file;
        EXPECT_EQ(o.out.back(), "%") << l.file;
        EXPECT_EQ(o.out.size(), l.lines) << l.file;
    }
}

TEST_F(ImportRun, ArgumentsAndKinds)
{
    // A readable point list, so the calls with exit code 2 fail through their arguments and not
    // through the file.
    const std::string csv = tool.Program("a.csv", "1\n");
    struct Call
    {
        std::string args;
        int exitCode;
        // Text to be found anywhere in standard error. find("") returns 0, so an empty text
        // accepts whatever the tool writes.
        std::string errHas;
    };
    const Call calls[] = {
        {"a.csv", 2, "--kind is required"},
        {"--kind svg " + csv, 2, "Unknown kind"},
        {"--kind csv", 2, "No input file"},
        {"--kind csv " + csv + " " + csv, 2, "Only one input file"},
        {"--kind csv --option Loops=2 " + csv, 2, "no option record"},
        {"--kind dxf --option Nope=1 " + csv, 2, "Unknown option field: Nope"},
        {"--kind dxf --option Loops=x " + csv, 2, "Not a value of field Loops"},
        {"--kind dxf --option Loops " + csv, 2, "--option needs NAME=VALUE"},
        {"--kind csv --set noSuchKey=1 " + csv, 2, "Unknown settings key"},
        {"--kind csv --max-time 0 " + csv, 2, "--max-time needs a time above 0"},
        {"--kind csv --profile /nonexistent/folder " + csv, 2, "Profile folder not found"},
        {"--kind csv --frobnicate " + csv, 2, "Unknown or incomplete option"},
        {"--kind dxf " + csv + ".missing", 1, ""},
        {"--kind hpgl " + csv + ".missing", 1, ""},
        {"--kind paths " + csv, 1, "import-run: line 1: not a statement or a point"},
    };
    for (const Call& c : calls) {
        const Output o = tool.Call(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.args;
        EXPECT_NE(o.err.find(c.errHas), std::string::npos) << c.args << ": " << o.err;
        EXPECT_TRUE(o.out.empty()) << c.args;
    }
}

TEST_F(ImportRun, PrintOptionsShowsTheFilledRecord)
{
    const std::string file = tool.Program("part.dxf", "");
    const fs::path profile = tool.dir.path / "profile";
    fs::create_directories(profile);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool reads it.
    std::ofstream(profile / "Settings.settings")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Settings>\n"
           "  <importCAD_Loops>0</importCAD_Loops>\n  <importCAD_Mode>7</importCAD_Mode>\n</Settings>\n";
    // Values come from three sources here: the settings file of the profile, --set for a settings
    // key and --option for a field of the record itself.
    Output o = tool.Call("--kind dxf --profile '" + profile.string() +
                         "' --set importCAD_Scale=20000 --option FeedSpeed=2000.5 --option UseMist=true "
                         "--print-options '" + file + "'");
    ASSERT_EQ(o.exitCode, 0) << o.err;
    ASSERT_EQ(o.out.size(), 48u);
    EXPECT_EQ(o.out[0], "FileName=" + file);
    // Settings out of range are brought into range: Scale 20000 becomes 10000.0, Loops 0 becomes 1
    // and Mode 7 becomes 1. "UseMist=true" is printed as 1. SafeHeight and BottomOnPause were not
    // given and show their defaults.
    const std::vector<std::string> expected = {"Kind=DXF", "Scale=10000.0", "Loops=1", "FeedSpeed=2000.5",
                                               "UseMist=1", "Mode=1", "SafeHeight=5.0", "BottomOnPause=0"};
    for (const std::string& line : expected)
        EXPECT_NE(std::find(o.out.begin(), o.out.end(), line), o.out.end()) << line;

    o = tool.Call("--kind hpgl --print-options '" + file + "'");
    // at() throws on a short output, so a failed call ends the test instead of reading past the
    // vector.
    EXPECT_EQ(o.out.at(1), "Kind=HPGL/PLT");
    o = tool.Call("--kind gerber --set importGerber_CutModePasses=5000 --print-options '" + file + "'");
    ASSERT_EQ(o.out.size(), 48u);
    EXPECT_NE(std::find(o.out.begin(), o.out.end(), "CutModePasses=1000"), o.out.end());
    o = tool.Call("--kind drill --option FormatInteger=2 --print-options '" + file + "'");
    ASSERT_EQ(o.out.size(), 20u);
    // Fixed indexes tie down the order of the printed fields as well as their values.
    EXPECT_EQ(o.out[4], "FormatInteger=2");
    EXPECT_EQ(o.out[14], "SpindleSpeed=-1.0");
    // The CSV kind has no option record: printing it succeeds with no lines, while "--option" with
    // this kind is refused.
    o = tool.Call("--kind csv --print-options '" + file + "'");
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(o.out.empty());
}

// Numbers read the same whatever the process locale.
TEST(CsvNumbers, ReadAsDecimalInEveryLocale)
{
    const char* saved = std::setlocale(LC_ALL, nullptr);
    // The copy is needed because a later setlocale call may overwrite the string that `saved`
    // points to.
    const std::string restore = saved != nullptr ? saved : "C";
    // German writes a decimal comma, so a reader that follows the locale, such as strtod, would
    // stop at the point of "1.5" and take "2,5" as 2.5.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale (scripts/install-deps.sh)";
    struct Number
    {
        const char* text;
        bool readable;
        double value;
    };
    // The longest readable start of the text counts: "12abc" is 12, and "5e+x" is 5 because its
    // exponent has no digits. The limits 1e9 and -1e9 are themselves accepted. "0x1A" is refused,
    // while "00x1" reads as 0.
    const Number numbers[] = {
        {"1.5", true, 1.5},      {"2,5", true, 2},        {"-.25e2", true, -25}, {"+7.", true, 7},
        {"1e9", true, 1e9},      {"-1e9", true, -1e9},    {"1.0000001e9", false, 0},
        {"0x1A", false, 0},      {"0X1", false, 0},       {"00x1", true, 0},     {"inf", false, 0},
        {"-inf", false, 0},      {"+nan", false, 0},      {"nan", false, 0},     {"1e400", false, 0},
        {"", false, 0},          {"-", false, 0},         {".", false, 0},       {"e5", false, 0},
        {"5e", true, 5},         {"5e+x", true, 5},       {"12abc", true, 12},
    };
    for (const Number& n : numbers) {
        // No case yields -123, so finding it again shows that a failed read leaves the variable
        // alone.
        double v = -123;
        const bool ok = CSV2GCode::ReadNumber(n.text, std::strlen(n.text), &v);
        EXPECT_EQ(ok, n.readable) << n.text;
        if (ok)
            EXPECT_EQ(v, n.value) << n.text;
        else
            EXPECT_EQ(v, -123) << n.text;
    }
    // A field of 600 digits is cut where the row is cut, still too large.
    const std::string digits(600, '9');
    double v = 0;
    EXPECT_FALSE(CSV2GCode::ReadNumber(digits.c_str(), digits.size(), &v));

    Interpreter::LineListCls program;
    // A row parted by commas alone reads them as separators, whatever the
    // locale.
    const std::string text = "1.5,2,5\n";
    EXPECT_TRUE(CSV2GCode::ConvertText(text.data(), text.size(), program, {}));
    program.BuildIndex();
    EXPECT_EQ(program.GetLineString(1, 0).toStdString(), "G01 X1.5 Y2.0 Z5.0");
    // The locale belongs to the whole process, so later tests would inherit the German one.
    // Between the change and this line stand EXPECT checks, which do not return, so a failed check
    // still gets here.
    std::setlocale(LC_ALL, restore.c_str());
}

// Rows whose fields are parted by ";" or tabs may write a decimal comma, as
// spreadsheets of many countries save them: the comma between digits is the
// point there and moves no further axis.
TEST(CsvNumbers, DecimalCommaInRowsPartedBySemicolonsOrTabs)
{
    struct Case
    {
        const char* text;
        const char* move;
    };
    // In "1,;2" the comma has no digit after it, so it is no decimal point, yet it moves no axis
    // either: as a separator it would leave an empty second field and put the 2 on Z instead of Y.
    const Case cases[] = {
        {"1,5;2,5\n", "G01 X1.5 Y2.5"},
        {"1,5\t-2,25\t0,1\n", "G01 X1.5 Y-2.25 Z0.1"},
        {"X1,5;Y2\n", "G01 X1.5 Y2.0"},
        {"1.5;2,5;3\n", "G01 X1.5 Y2.5 Z3.0"},
        {"10,20,30\n", "G01 X10.0 Y20.0 Z30.0"},
        {"1,5 2,5\n", "G01 X1.0 Y5.0 Z2.0 A5.0"},   // blanks and commas: all separators
        {"1,;2\n", "G01 X1.0 Y2.0"},
    };
    for (const Case& c : cases) {
        Interpreter::LineListCls program;
        const std::string text = c.text;
        EXPECT_TRUE(CSV2GCode::ConvertText(text.data(), text.size(), program, {}));
        program.BuildIndex();
        EXPECT_EQ(program.GetLineString(1, 0).toStdString(), c.move) << c.text;
    }
}
} // namespace
