// The paths import: the fixtures of tests/import/data/paths through the built
// import-run with their exact programs (NAME.paths read with the arguments of
// NAME.args gives NAME.nc), bad input, the point limit, and a CSV and a paths
// import started at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GcodeRunCall.h"
#include "ImportTestSupport.h"
#include "TestSupport.h"
#include "core/MessagePost.h"
#include "import/CSV2GCode.h"
#include "import/GCodeImportWriter.h"
#include "import/ImportFrame.h"
#include "import/PathsImport.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace
{
namespace fs = std::filesystem;
using GcodeRunCall::Output;
using GcodeRunCall::ToolFolder;

using ImportTestSupport::SplitLines;

// Strips newlines and spaces from the end only. The newline that ends an .args file would
// otherwise land in the middle of the command line that Paths builds, ahead of the input's name.
// Text made only of these characters comes back empty.
std::string Trimmed(std::string s)
{
    // The empty test must come first, since back() on an empty string is undefined.
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

class PathsRun : public ::testing::Test
{
protected:
    // gtest builds a fixture object for each test, so every test has its own tool member.
    ToolFolder tool{IMPORT_RUN_PATH, "brev-import-paths"};

    // more goes in unquoted, so one string can carry several arguments. The path stands in single
    // quotes, which keeps spaces in it together, so it must not contain a single quote itself.
    Output Paths(const std::string& path, const std::string& more = "") const
    {
        return tool.Call("--kind paths " + more + " '" + path + "'");
    }
};

TEST_F(PathsRun, FixturesGiveTheirPrograms)
{
    const fs::path dir = TestSupport::FixturePath("import", "paths");
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".paths")
            inputs.push_back(e.path());
    // directory_iterator promises no order; sorting makes the runs and their failure reports come
    // in the same sequence each time.
    std::sort(inputs.begin(), inputs.end());
    // Without a minimum, an empty folder would let the loop below pass with nothing checked.
    // Adding fixtures needs no change here.
    ASSERT_GE(inputs.size(), 13u);
    for (const fs::path& input : inputs) {
        // replace_extension changes a path in place, so it works on copies and input keeps its
        // .paths name.
        fs::path args = input, expected = input;
        args.replace_extension(".args");
        expected.replace_extension(".nc");
        const Output o = Paths(input.string(), Trimmed(TestSupport::ReadAll(args)));
        EXPECT_EQ(o.exitCode, 0) << input.filename() << o.err;
        EXPECT_EQ(o.out, SplitLines(TestSupport::ReadAll(expected))) << input.filename();
    }
}

TEST_F(PathsRun, BadInputNamesItsLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"path\n", "line 1: no layer before it"},
        {"layer L\n1 2 3\n", "line 2: a point before any path"},
        {"layer L\npath\n1 2\n", "line 3: not a statement or a point X Y Z [BULGE]"},
        {"layer L\npath\n1 2 3 4 5\n", "line 3: too many words"},
        {"layer L\npath\n1 2 0x10\n", "line 3: not a statement"},
        {"layer L\npath\n1e10 2 3\n", "line 3: not a statement"},
        {"layer L\ntool 1.5\n", "line 2: tool needs a tool number"},
        {"layer L\ntool\n", "line 2: tool needs a tool number"},
        {"layer L\n\n# note\ndrill 3\n", "line 4: drill takes no value"},
        {"layer L\npath x\n", "line 2: path takes no value"},
        {"G01 X1\n", "line 1: not a statement"},
    };
    for (const Case& c : cases) {
        const Output o = Paths(tool.Program("bad.paths", c.text));
        EXPECT_EQ(o.exitCode, 1) << c.text;
        EXPECT_NE(o.err.find(std::string("import-run: ") + c.error), std::string::npos) << c.text << o.err;
        // A refused input leaves no part of a program on the output, even when valid lines came
        // before the bad one.
        EXPECT_TRUE(o.out.empty()) << c.text;
    }
}

// The name is 1001 bytes: one x and 500 characters of two bytes. The x makes those characters
// start at odd offsets, so a cut after 500 bytes would split one. The expected cut is after 499
// bytes, 1 + 249 * 2, behind the 10 bytes of the comment's start.
TEST_F(PathsRun, LongLayerNameIsCutBetweenCharacters)
{
    std::string name;
    while (name.size() < 1000)
        name += "Ö";   // two bytes each
    const Output o = Paths(tool.Program("long.paths", "layer x" + name + "\npath\n0 0 0\n1 0 0\n"));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const auto line = std::find_if(o.out.begin(), o.out.end(),
                                   [](const std::string& l) { return l.rfind(";  Layer: ", 0) == 0; });
    ASSERT_NE(line, o.out.end());
    EXPECT_EQ(line->size(), 509u);   // 10 + "x" + 249 whole characters
    EXPECT_EQ(*line, ";  Layer: x" + name.substr(0, 498));
}

TEST_F(PathsRun, OptionsAtTheirBoundsGiveAProgram)
{
    // Collects input that is extreme but accepted: coordinates of 1e9, a nan height, bulges that
    // are huge, nearly zero or nan, a path whose two points are the same, and a path without
    // points.
    const std::string text = "layer L\ntool 999999999 1e9\npath\n0 0 0 1e6\n1 0 nan -1e-11\n1e9 -1e9 0 1\n"
                             "-1e9 0 0 nan\n-1e9 0 0 1e-6\n-1e9 1 0\npath\n5 5 5\n5 5 5\npath\n";
    const std::string file = tool.Program("bounds.paths", text);
    // A bulge of 1e6 on a chord of 1.4e9 is a circle of radius 3.5e14.
    const std::string huge = tool.Program("huge.paths", "layer L\npath\n0 0 0 1e6\n1e9 -1e9 0\n");
    struct Set
    {
        const char* args;
        int exitCode;
    };
    // The exit code also picks the input: 0 runs bounds.paths, 1 runs huge.paths. The huge circle
    // is about 2.2e15 mm around, so a cut every 1000 mm alone makes about 2.2e12 pieces, far
    // beyond 10000000.
    const Set sets[] = {
        {"--option Mode=1 --option Plane=2 --option Scale=1e6 --option SafeHeight=1000000 --option Extents=5", 0},
        {"--option FeedSpeed=0 --option PlungeSpeed=1000000 --option SpindleSpeed=0 --option CutHeight=-1000000 "
         "--option StartHeight=1000000 --option TopOnDelay=1000000 --option BottomOffPause=1",
         0},
        {"--option TabEnabled=1 --option TabDistance=1000000 --option TabSize=1000000 --option TangKnifeEnabled=1 "
         "--option UseToolChange=1 --option UseToolChangePause=1 --option UseFlood=1 --option UseMist=1",
         0},
        {"--option UnitsMM=0 --set units=1 --option Extents=9 --option Mode=1 --option UseUVW=1", 0},
        // The huge circle interpolated at 0.05 mm, or cut every 1000 mm,
        // would pass the point limit.
        {"--option InterpolateArcs=1", 1},
        {"--option TabEnabled=1 --option TabDistance=1000 --option TabSize=1000", 1},
    };
    for (const Set& s : sets) {
        const Output o = Paths(s.exitCode == 0 ? file : huge, s.args);
        EXPECT_EQ(o.exitCode, s.exitCode) << s.args << o.err;
        if (s.exitCode != 0) {
            EXPECT_NE(o.err.find("import-run: more than 10000000 points"), std::string::npos) << o.err;
            continue;
        }
        // Two lines at least, so that front() and back() exist and are not the same % line.
        ASSERT_GE(o.out.size(), 2u) << s.args;
        EXPECT_EQ(o.out.front(), "%") << s.args;
        EXPECT_EQ(o.out.back(), "%") << s.args;
        // This is a plain text search that covers comment lines too, so a layer name containing
        // "nan" or "inf" would fail it.
        for (const std::string& l : o.out) {
            EXPECT_EQ(l.find("nan"), std::string::npos) << s.args << ": " << l;
            EXPECT_EQ(l.find("inf"), std::string::npos) << s.args << ": " << l;
        }
    }
}

TEST(PathsImport, TooManyPointsEndWithAnErrorLine)
{
    // This test runs in the test process, so it sets the shared setting itself rather than take
    // what an earlier test left there.
    gSettings.curveTolerance = 0.05;
    const std::string text = "layer L\npath\n0 0 0\n1000 0 0\n";
    GCode_ImportWriter writer;
    juce::StringArray drill;
    juce::String error;
    ASSERT_TRUE(PathsImport::Read(text.data(), text.size(), writer, drill, error));
    ImportCADOptions options;
    options.Mode = 0;
    options.TabEnabled = true;
    // Tabs every 1e-6 mm along the 1000 mm line ask for 1e9 positions, a hundred times the limit.
    options.TabDistance = 1e-6;
    options.TabSize = 0;
    Interpreter::LineListCls program;
    EXPECT_FALSE(PathsImport::Generate(options, writer, drill, program, error));
    EXPECT_EQ(error, "more than 10000000 points");
    // Generate returns false but still fills the program: three lines, with the error as a comment
    // in the middle one. The index is built before lines are counted or read.
    program.BuildIndex();
    ASSERT_EQ(program.GetLineCount(), 3);
    EXPECT_EQ(program.GetLineString(1, 0), ";  Error: more than 10000000 points");
}

// A CSV and a paths import started at once: each hands over its whole
// program, in one piece, with its end state.
class Receiver : public ImportMessageReceiver
{
public:
    void ImportProgress(double) override {}
    // Copies gProgram at once, because both imports hand over through it and the later one
    // replaces the earlier. states[i] and programs[i] belong to the same import.
    void ImportState(int code) override
    {
        states.push_back(code);
        std::vector<std::string> lines;
        gProgram.BuildIndex();
        for (int n = 0; n < gProgram.GetLineCount(); ++n)
            lines.push_back(gProgram.GetLineString(n, 0).toStdString());
        programs.push_back(lines);
    }
    std::vector<int> states;
    std::vector<std::vector<std::string>> programs;
};

TEST(PathsImport, CsvAndPathsAtOnceEachHandOverTheirProgram)
{
    gSettings.units = 0;
    const fs::path dir = TestSupport::FixturePath("import", "paths");
    const fs::path pathsFile = dir / "no_tool_changes.paths";
    const std::vector<std::string> pathsExpected = SplitLines(TestSupport::ReadAll(dir / "no_tool_changes.nc"));
    const std::string csvText = [] {
        std::string t;
        for (int i = 1; i <= 20000; ++i)
            t += std::to_string(i) + " " + std::to_string(i % 7) + "\n";
        return t;
    }();
    // A folder of its own: another run of the suite (a second build, another
    // user) writing the same file while this one reads it fails the import.
    const TestSupport::TempDir folder("brev-import-at-once");
    const fs::path csvFile = folder.path / "points.csv";
    {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before an import opens it.
        std::ofstream(csvFile) << csvText;
    }
    // The result is compared with no_tool_changes.nc, so these values have to lead to the same
    // program as the arguments in no_tool_changes.args.
    ImportCADOptions options;
    options.FileName = juce::String(pathsFile.string());
    options.FeedSpeed = 1500;
    options.PlungeSpeed = 100;
    options.SafeHeight = 5;
    options.CutHeight = -1;
    options.Mode = 0;

    // Rounds 0 and 2 start the CSV import first, round 1 the paths import.
    for (int round = 0; round < 3; ++round) {
        Receiver receiver;
        // Set before either import starts, so no end state is missed. The receiver is declared
        // ahead of the two thread objects and therefore outlives them.
        SetImportMessageReceiver(&receiver);
        gProgram.Clear();
        PathsImportThread paths;
        CSV2GCodeThread csv;
        if (round % 2 == 0) {
            ASSERT_TRUE(csv.StartConversion(juce::String(csvFile.string())));
            ASSERT_TRUE(paths.StartConversion(options));
        } else {
            ASSERT_TRUE(paths.StartConversion(options));
            ASSERT_TRUE(csv.StartConversion(juce::String(csvFile.string())));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The end states arrive through RunPostedCalls, so the test must keep calling it; it
        // sleeps only when nothing was waiting. Running out of time fails in the comparison of
        // states below.
        while (receiver.states.size() < 2 && std::chrono::steady_clock::now() < deadline)
            if (RunPostedCalls() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Taken back before the assertion, which leaves the test on failure and would destroy a
        // receiver still registered.
        SetImportMessageReceiver(nullptr);
        ASSERT_EQ(receiver.states, (std::vector<int>{5, 5})) << [&] {
            std::string shown;
            for (const auto& program : receiver.programs)
                shown += "program of " + std::to_string(program.size()) + " lines, first: " +
                         (program.size() > 1 ? program[1] : std::string()) + "\n";
            return shown;
        }();
        // Nothing in the message tells which import sent it, so the programs are told apart by
        // content, in either order. One that mixes both matches neither form and fails.
        int csvSeen = 0, pathsSeen = 0;
        for (const auto& program : receiver.programs) {
            if (program == pathsExpected) {
                ++pathsSeen;
            } else {
                ++csvSeen;
                // 20000 points and the two % lines. The last point has Y1.0 because 20000 % 7 is
                // 1.
                ASSERT_EQ(program.size(), 20002u);
                EXPECT_EQ(program.front(), "%");
                EXPECT_EQ(program[1], "G01 X1.0 Y1.0");
                EXPECT_EQ(program[20000], "G01 X20000.0 Y1.0");
                EXPECT_EQ(program.back(), "%");
            }
        }
        EXPECT_EQ(csvSeen, 1);
        EXPECT_EQ(pathsSeen, 1);
    }
}
} // namespace
