// The drill import and the path exports through the built import-run: the
// drill fixtures of tests/import/data/drill with their exact programs, the
// detection printed by --detect and overridden by --option, bad drill input,
// the real example boards, and the exports' files and exit codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "GcodeRunCall.h"
#include "ImportTestSupport.h"
#include "TestSupport.h"

namespace
{
namespace fs = std::filesystem;
using GcodeRunCall::Output;
using GcodeRunCall::ToolFolder;
using ImportTestSupport::SplitLines;

// Calls the built import-run as a separate process and judges it by its exit code, output lines
// and error text. DrillRun and ExportRun each own a ToolFolder, which writes the input files and
// makes the calls; Drill and Export put the command line together. A drill import gives its
// program on standard output, while an export writes a target file that the test reads back. The
// cases show exit code 0 for success, 1 for refused input or a failed export, and 2 for arguments
// that do not go together.
const std::string kExamples = "/usr/share/doc/gerbv/examples/";

class DrillRun : public ::testing::Test
{
protected:
    ToolFolder tool{IMPORT_RUN_PATH, "brev-drill-run"};

    // The path is quoted so that it stays one argument; more is left unquoted because it may hold
    // several.
    Output Drill(const std::string& path, const std::string& more = "") const
    {
        return tool.Call("--kind drill " + more + " '" + path + "'");
    }

    // The lines of the program that drill at a position ("G00 X.. Y..").
    static size_t Holes(const Output& o)
    {
        // A hole is a move in X or Y directly followed by the move to Z0.0, so positioning without
        // drilling does not count. "G00 Y" is tested as well because a move along Y alone has no X
        // word. The bound i + 1 keeps the look at the next line inside the list, also when the
        // list is empty.
        size_t n = 0;
        for (size_t i = 0; i + 1 < o.out.size(); ++i)
            if (o.out[i].rfind("G00 X", 0) == 0 || o.out[i].rfind("G00 Y", 0) == 0)
                n += o.out[i + 1] == "G00 Z0.0" ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F(DrillRun, FixturesGiveTheirPrograms)
{
    const fs::path dir = TestSupport::FixturePath("import", "drill");
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".drl")
            inputs.push_back(e.path());
    // directory_iterator promises no order; sorting makes failures appear in the same order on
    // each run.
    std::sort(inputs.begin(), inputs.end());
    // Without a minimum, an empty folder would let the loop below pass without testing anything.
    ASSERT_GE(inputs.size(), 8u);
    for (const fs::path& input : inputs) {
        fs::path args = input, expected = input;
        args.replace_extension(".args");
        expected.replace_extension(".nc");
        std::string more = TestSupport::ReadAll(args);
        // The .args file may spread its options over several lines, but they have to go into one
        // command line.
        std::replace(more.begin(), more.end(), '\n', ' ');
        const Output o = Drill(input.string(), more);
        EXPECT_EQ(o.exitCode, 0) << input.filename() << o.err;
        EXPECT_EQ(o.out, SplitLines(TestSupport::ReadAll(expected))) << input.filename();
    }
}

TEST_F(DrillRun, DetectPrintsTheFiveFieldsAndOptionsOverrideThem)
{
    // TZ keeps the trailing zeros, so the missing digits are filled in on the left. With 2:4,
    // 12500 is 01.2500 = 1.25 in = 31.75 mm and 34000 is 3.4 in = 86.36 mm. With 2:3 the point
    // moves by one digit: 12.5 in = 317.5 mm and 34 in = 863.6 mm.
    const std::string path = tool.Program("f.drl", "M48\n;FILE_FORMAT=2:4\nINCH,TZ\nT1C0.8\n%\nX12500Y34000\n");
    const Output d = Drill(path, "--detect");
    EXPECT_EQ(d.exitCode, 0) << d.err;
    EXPECT_EQ(d.out, (std::vector<std::string>{"Metric=0", "KeepLeadingZeros=0", "KeepTrailingZeros=1",
                                               "FormatInteger=2", "FormatDecimal=4"}));

    // One overridden field leaves the other detected ones as they were: FormatInteger stays 2.
    const Output p = Drill(path, "--option FormatDecimal=3 --print-options");
    EXPECT_EQ(p.exitCode, 0);
    for (const char* line : {"Metric=0", "KeepLeadingZeros=0", "FormatInteger=2", "FormatDecimal=3"})
        EXPECT_NE(std::find(p.out.begin(), p.out.end(), line), p.out.end()) << line;

    // 2:4 gives 1.25 in, 2:3 12.5 in.
    const Output four = Drill(path);
    EXPECT_NE(std::find(four.out.begin(), four.out.end(), "G00 X31.75 Y86.36"), four.out.end());
    const Output three = Drill(path, "--option FormatDecimal=3");
    EXPECT_NE(std::find(three.out.begin(), three.out.end(), "G00 X317.5 Y863.6"), three.out.end());

    // Detection belongs to the drill import; asking for it with another kind is a usage error.
    EXPECT_EQ(tool.Call("--kind csv --detect '" + path + "'").exitCode, 2);
}

TEST_F(DrillRun, BadInputEndsWithAnErrorLineAndState6)
{
    // The same 10000 digits are refused as a coordinate but read over in a comment line, so it is
    // the value and not the line length that counts.
    const std::string huge(10000, '9');
    struct Case
    {
        const char* name;
        // A std::string with an explicit length can hold the zero bytes of the UTF-16 case; built
        // from a plain literal it would end at the first one.
        std::string text;
        int exitCode;
        const char* reason;   // the program's comment line when refused
    } cases[] = {
        {"coordinate of 10000 digits", "M48\nMETRIC\n%\nT1\nX" + huge + "Y1\n", 1,
         ";  bad.drl: line 5: coordinate out of range"},
        {"tool number of 20 digits", "M48\nT12345678901234567890C1.0\n%\n", 1,
         ";  bad.drl: line 2: tool number out of range"},
        {"long lines and odd numbers", ";" + huge + "\r\nX1.0Y1.0\r\nT1C\r\n", 0, nullptr},
        {"coordinate that is no number", ";" + huge + "\r\nX--5Y1.0\r\n", 1,
         ";  bad.drl: line 2: coordinate \"X--5\" is no number"},
        {"UTF-16 without byte-order mark", std::string("M\0004\0008\0\n\0", 8), 1,
         ";  bad.drl: line 1: zero byte (a UTF-16 file without byte-order mark, or no text file)"},
        {"headers only", "M48\nINCH,TZ\nT1C0.8\n", 0, nullptr},
        {"FILE_FORMAT=99:99", ";FILE_FORMAT=99:99\nINCH\nX012500Y034000\n", 0, nullptr},
    };
    for (const Case& k : cases) {
        // The input is called bad.drl in each case, which is why the expected reasons begin with
        // that name. With --messages, accepted input must also write something to standard error.
        const Output o = Drill(tool.Program("bad.drl", k.text), "--messages");
        EXPECT_EQ(o.exitCode, k.exitCode) << k.name << o.err;
        const std::vector<std::string> err = SplitLines(o.err);
        ASSERT_FALSE(err.empty()) << k.name;
        if (k.exitCode == 1) {
            // The program handed over says why, naming the file and line.
            EXPECT_EQ(o.out, (std::vector<std::string>{"%", k.reason, "%"})) << k.name;
            EXPECT_NE(o.err.find("state 6"), std::string::npos) << k.name;
        }
    }
    // Creating the file and then removing it gives a valid path in the test's own folder at which
    // nothing exists.
    const std::string gone = tool.Program("gone.drl", "");
    fs::remove(gone);
    EXPECT_EQ(Drill(gone).exitCode, 1);
}

TEST_F(DrillRun, ExampleBoardsGiveOneDrillPerHole)
{
    // Missing example files fail this test instead of skipping it.
    ASSERT_TRUE(fs::exists(kExamples)) << "the gerbv package (scripts/install-deps.sh) holds these files";
    struct Board
    {
        const char* file;
        const char* more;
        size_t holes;
    } boards[] = {
        {"protel-pnp/SE_SG_IF_V2.TXT", "", 427},
        {"hellboard/hellboard.plated-drill.cnc", "--option FormatInteger=2 --option FormatDecimal=4", 360},
    };
    for (const Board& b : boards) {
        const Output o = Drill(kExamples + b.file, b.more);
        ASSERT_EQ(o.exitCode, 0) << b.file << o.err;
        EXPECT_EQ(Holes(o), b.holes) << b.file;
    }
}

namespace
{
class ExportRun : public ::testing::Test
{
protected:
    ToolFolder tool{IMPORT_RUN_PATH, "brev-export-run"};

    Output Export(const std::string& kind, const std::string& target, const std::string& program,
                  const std::string& more = "") const
    {
        return tool.Call("--export " + kind + " --out '" + target + "' " + more + " '" + program + "'");
    }
};
} // namespace

TEST_F(ExportRun, WritesTheTargetAndExitsByTheResult)
{
    // Each move gives a row with the full position on nine axes: the second block names only X, so
    // Y2.0 and Z-3.0 are carried over. M30 adds no row.
    const std::string program = tool.Program("p.nc", "G0 X1.5 Y2 Z-3\nG1 X2 F100\nM30\n");
    const std::string csv = (tool.dir.path / "out.csv").string();
    const Output o = Export("csv", csv, program);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(SplitLines(TestSupport::ReadAll(csv)),
              (std::vector<std::string>{"X1.5\tY2.0\tZ-3.0\tA0.0\tB0.0\tC0.0\tU0.0\tV0.0\tW0.0",
                                        "X2.0\tY2.0\tZ-3.0\tA0.0\tB0.0\tC0.0\tU0.0\tV0.0\tW0.0"}));

    const std::string dxf = (tool.dir.path / "out.dxf").string();
    EXPECT_EQ(Export("dxf", dxf, program).exitCode, 0);
    const std::vector<std::string> lines = SplitLines(TestSupport::ReadAll(dxf));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "EOF");

    // An interpreter error: false, its text on standard error.
    const Output e = Export("csv", csv, tool.Program("e.nc", "G1 X1 F100\nG1 X[1/]\nM30\n"));
    EXPECT_EQ(e.exitCode, 1);
    EXPECT_NE(e.err.find("incomplete"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("G1 X[1/]"), std::string::npos) << e.err;

    // An endless loop ends at the loop limit.
    const std::string loop = tool.Program("loop.nc", "O1 while [1]\nG1 X1 F100\nG1 X0\nO1 endwhile\nM30\n");
    EXPECT_NE(Export("dxf", dxf, loop, "--set displayLoopLimit=10").exitCode, 3);
}

TEST_F(ExportRun, NothingToExportOrNowhereToWrite)
{
    const std::string target = (tool.dir.path / "t.csv").string();
    const Output empty = Export("csv", target, tool.Program("empty.nc", ""));
    // An empty program is a failure, and it must not leave an empty target file behind.
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_FALSE(fs::exists(target));

    // The folder "no" does not exist, and the export does not create it.
    const Output missing = Export("dxf", (tool.dir.path / "no" / "t.dxf").string(), tool.Program("p.nc", "G0 X1\n"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Unable to create"), std::string::npos) << missing.err;

    // Three usage errors: an unknown export kind, an export without --out, and an export combined
    // with an import kind.
    EXPECT_EQ(tool.Call("--export svg --out x p.nc").exitCode, 2);
    EXPECT_EQ(tool.Call("--export csv p.nc").exitCode, 2);
    EXPECT_EQ(tool.Call("--export csv --out x --kind drill p.nc").exitCode, 2);
}
