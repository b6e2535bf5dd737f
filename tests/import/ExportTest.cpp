// The path exports on their threads, in this process: the CSV lines in two
// axis orders, arc points within the resolution, the DXF polylines read back
// by ezdxf, an error and a stop ending the files, the target written through
// its temporary file, and what does not start.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SettingsLoadSupport.h"
#include "TestSupport.h"
#include "core/MessagePost.h"
#include "core/SafeFile.h"
#include "import/GCode2CSV.h"
#include "import/GCode2Dxf.h"
#include "import/ImportFrame.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/MySettings.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "core/Report.h"

namespace
{
namespace fs = std::filesystem;

// Written through Completed and polled by the waiting test, which just sleeps and runs no posted
// calls. The callback therefore has to arrive from another thread, hence the atomic.
std::atomic<int> gResult{0};   // 0 running, 1 true, 2 false
std::atomic<int> gCompletions{0};

void Completed(bool ok)
{
    gResult.store(ok ? 1 : 2);
    ++gCompletions;
}

// std::getline strips the newline, and a final newline yields no extra empty entry, so back() is
// the last written line. A file that cannot be opened gives an empty vector.
std::vector<std::string> Lines(const fs::path& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

struct DxfPolyline
{
    std::string layer;
    // Four numbers per vertex: x, y, z and the vertex flags, in the order the script prints them.
    std::vector<std::vector<double>> vertices;
};

// The file read back by ezdxf: its audit errors and the polylines of its
// model space (-1 errors when ezdxf could not read it).
struct DxfContent
{
    int errors = -1;
    int entities = 0;
    std::vector<DxfPolyline> polylines;
};

DxfContent ReadDxf(const fs::path& path)
{
    // The script ends up inside double quotes on a shell command line, so its own strings use
    // single quotes. %r prints a float with enough digits to parse back to the same double, which
    // lets the tests compare vertices exactly.
    const std::string script = "import sys\n"
                               "from ezdxf import recover\n"
                               "doc, auditor = recover.readfile(sys.argv[1])\n"
                               "print('errors', len(auditor.errors))\n"
                               "for e in doc.modelspace():\n"
                               "    print('entity', e.dxftype(), e.dxf.layer)\n"
                               "    if e.dxftype() == 'POLYLINE':\n"
                               "        for v in e.vertices:\n"
                               "            print('vertex %r %r %r %d' % (*tuple(v.dxf.location), v.dxf.flags))\n";
    // stderr is merged into the pipe so that a Python traceback reaches the loop below and fails
    // the test with its text, instead of getting lost.
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + path.string() + "' 2>&1";
    DxfContent c;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return c;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
        std::istringstream in(buffer);
        std::string word;
        in >> word;
        if (word == "errors") {
            in >> c.errors;
        } else if (word == "entity") {
            // Counts entities of every type, while just the POLYLINE ones are stored. A stray
            // entity of another type thus shows up as a difference between the two counts.
            ++c.entities;
            std::string type, layer;
            in >> type >> layer;
            if (type == "POLYLINE")
                c.polylines.push_back({layer, {}});
        } else if (word == "vertex" && !c.polylines.empty()) {
            // The script prints an entity before its vertices, so a vertex belongs to the polyline
            // added last.
            std::vector<double> v(4);
            in >> v[0] >> v[1] >> v[2] >> v[3];
            c.polylines.back().vertices.push_back(v);
        } else {
            ADD_FAILURE() << "ezdxf: " << buffer;
        }
    }
    pclose(p);
    return c;
}

// The progress the exports post.
class ProgressRecorder : public ImportMessageReceiver
{
public:
    // Values arrive when the posted calls are run, so a test calls RunPostedCalls before it looks
    // at the vector.
    void ImportProgress(double value) override { progress.push_back(value); }
    void ImportState(int) override { ADD_FAILURE() << "an export posts no end state"; }
    std::vector<double> progress;
};

// Gives a test its own settings, interpreter set-up, empty program and progress receiver, and puts
// the global settings back afterwards. The export helpers block until the thread has ended, so a
// test can read the files straight after them.
class PathExport : public ::testing::Test
{
protected:
    TestSupport::TempDir dir{"brev-export"};
    ProgressRecorder messages;
    std::unique_ptr<SettingsStruct> saved;

    void SetUp() override
    {
        // Copied before the profile is loaded, since loading and the tests themselves change the
        // global settings. TearDown restores this copy.
        saved = std::make_unique<SettingsStruct>(gSettings);
        const fs::path profile = dir.path / "profile";
        fs::create_directories(profile);
        TestSupport::LoadSettingsFrom(juce::File(profile.string()).getChildFile("Settings.settings"));
        Interpreter::InitCodeTables();
        Interpreter::SetupMachineInterpreter(gInterpreter, juce::File(profile.string()));
        gProgram.Clear();
        Report::ClearLog();
        // Calls still waiting from an earlier test are run before the recorder is registered,
        // otherwise they could land in this test's progress values.
        RunPostedCalls();
        SetImportMessageReceiver(&messages);
        gResult = 0;
        gCompletions = 0;
    }

    void TearDown() override
    {
        // Runs what the exports posted while the recorder is still registered and alive. It is
        // unregistered next, because it dies with the fixture.
        RunPostedCalls();
        SetImportMessageReceiver(nullptr);
        gProgram.Clear();
        gSettings = *saved;
    }

    // Replaces the program. The ASSERT leaves just this function, not the calling test; an empty
    // text skips the load and indexes an empty program.
    static void Load(const std::string& text)
    {
        gProgram.Clear();
        if (!text.empty()) {
            ASSERT_GT(gProgram.LoadFromMemory(text.data(), (int)text.size()), 0);
        }
        gProgram.BuildIndex();
    }

    // Runs an export on the thread object and waits for its completion.
    template <typename Exporter>
    int Export(Exporter& exporter, const fs::path& target)
    {
        // Reset before the start, as the callback may come at once from the export's thread. The
        // caller gets -1 for a refused start, 0 when the 30 seconds ran out, and otherwise 1 or 2
        // from the callback.
        gResult = 0;
        if (!exporter.StartExport(juce::String(target.string()), &Completed))
            return -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (gResult.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The callback can come before the thread has finished. The exporter is a local of the
        // caller, so its thread must have ended before it goes out of scope.
        EXPECT_TRUE(exporter.waitForThreadToExit(10000));
        return gResult.load();
    }

    int ExportCsv(const fs::path& target)
    {
        GCode2CSV exporter;
        return Export(exporter, target);
    }

    int ExportDxf(const fs::path& target)
    {
        GCode2Dxf exporter;
        return Export(exporter, target);
    }
};

// Two cutting runs parted by a traverse: (0,0) to (10,0) to (10,10), then from (20,10) to (20,20).
const char* const kTwoRuns = "G0 X0 Y0 Z0\nG1 X10 F100\nG1 Y10\nG0 X20\nG1 Y20\nM30\n";
} // namespace

TEST_F(PathExport, CsvLinesInTheAxisOrder)
{
    struct Case
    {
        // Axis indexes in column order, 0 for X, 1 for Y and 2 for Z; -1 leaves a slot unused. {2,
        // 0, 1} therefore writes Z, X, Y.
        int order[9];
        const char* line;
    } cases[] = {
        {{0, 1, 2, -1, -1, -1, -1, -1, -1}, "X1.5\tY2.0\tZ-3.0"},
        {{2, 0, 1, -1, -1, -1, -1, -1, -1}, "Z-3.0\tX1.5\tY2.0"},
    };
    Load("G0 X1.5 Y2 Z-3\n");   // no program end: the last line ends it
    const fs::path target = dir.path / "order.csv";
    for (const Case& k : cases) {
        std::copy(std::begin(k.order), std::end(k.order), gSettings.displayAxisOrder);
        // Both cases write to the same target, so the second also shows that an existing file is
        // replaced and not appended to.
        ASSERT_EQ(ExportCsv(target), 1);
        EXPECT_EQ(Lines(target), std::vector<std::string>{k.line});
    }
    RunPostedCalls();
    // One export posts 100 and then 0, which makes four values for the two cases.
    EXPECT_EQ(messages.progress, (std::vector<double>{100, 0, 100, 0}));
    EXPECT_FALSE(fs::exists(SafeFileTempPath(target.string())));
}

TEST_F(PathExport, ArcPointsLieWithinTheResolutionAndEndAtTheArcsEnd)
{
    const int xyz[9] = {0, 1, 2, -1, -1, -1, -1, -1, -1};
    std::copy(std::begin(xyz), std::end(xyz), gSettings.displayAxisOrder);
    gSettings.displayResolution = 0.1;
    // A quarter circle of radius 10: from (10,0) the offset I-10 puts the centre at the origin,
    // and G3 runs counterclockwise to (0,10). A point's distance from the origin is thus its
    // radius.
    Load("G0 X10 Y0 Z0\nG3 X0 Y10 I-10 J0 F100\nM30\n");
    const fs::path csv = dir.path / "arc.csv";
    ASSERT_EQ(ExportCsv(csv), 1);
    const std::vector<std::string> lines = Lines(csv);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "X10.0\tY0.0\tZ0.0");
    EXPECT_EQ(lines.back(), "X0.0\tY10.0\tZ0.0");
    double lastX = 10, lastY = 0;
    // Starts at the second line, as the check needs a previous point; lastX and lastY begin at the
    // arc's start.
    for (size_t i = 1; i < lines.size(); ++i) {
        double x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "X%lf\tY%lf\tZ%lf", &x, &y, &z), 3) << lines[i];
        EXPECT_NEAR(std::hypot(x, y), 10, 1e-6) << lines[i];
        // The chord's middle stays within the resolution of the circle.
        const double sagitta = 10 - std::hypot((x + lastX) / 2, (y + lastY) / 2);
        // A chord spanning the angle a has the sagitta 10 * (1 - cos(a / 2)). For 0.1 that allows
        // about 16 degrees, so the quarter needs at least six chords.
        EXPECT_LE(sagitta, 0.1 + 1e-9) << lines[i];
        lastX = x;
        lastY = y;
    }

    // The DXF export samples ten times finer.
    const fs::path dxf = dir.path / "arc.dxf";
    ASSERT_EQ(ExportDxf(dxf), 1);
    const DxfContent c = ReadDxf(dxf);
    ASSERT_EQ(c.polylines.size(), 1u);
    // The sagitta shrinks with the square of the angle, so a tenth of the tolerance takes about
    // 3.2 times the chords, not ten times. Asking for more than double leaves room for rounding.
    EXPECT_GT(c.polylines[0].vertices.size(), 2 * (lines.size() - 1));
    const auto& end = c.polylines[0].vertices.back();
    EXPECT_NEAR(end[0], 0, 1e-9);
    EXPECT_NEAR(end[1], 10, 1e-9);
}

TEST_F(PathExport, DxfPolylinesReadBackByEzdxf)
{
    using V = std::vector<std::vector<double>>;
    // The expected vertices show where a polyline begins: at the end of the last traverse before a
    // cut, or, when the program starts with a cut, at that cut's end, (10,0) here. Traverses alone
    // give no polyline.
    struct Case
    {
        const char* name;
        const char* program;
        std::vector<V> polylines;
    } cases[] = {
        {"two runs", kTwoRuns, {{{0, 0, 0, 32}, {10, 0, 0, 32}, {10, 10, 0, 32}}, {{20, 10, 0, 32}, {20, 20, 0, 32}}}},
        {"starting with a cut", "G1 X10 Y0 Z0 F100\nG1 Y10\nM30\n", {{{10, 0, 0, 32}, {10, 10, 0, 32}}}},
        {"consecutive traverses", "G0 X1 Y0 Z0\nG0 X5\nG1 Y5 F100\nM30\n", {{{5, 0, 0, 32}, {5, 5, 0, 32}}}},
        {"traverses only", "G0 X1 Y2 Z3\nG0 X4\nM30\n", {}},
    };
    for (const Case& k : cases) {
        Load(k.program);
        const fs::path target = dir.path / "path.dxf";
        ASSERT_EQ(ExportDxf(target), 1) << k.name;
        const DxfContent c = ReadDxf(target);
        EXPECT_EQ(c.errors, 0) << k.name;
        // Together with the next check this proves that the model space holds nothing but the
        // polylines.
        EXPECT_EQ(c.entities, (int)k.polylines.size()) << k.name;
        ASSERT_EQ(c.polylines.size(), k.polylines.size()) << k.name;
        for (size_t i = 0; i < c.polylines.size(); ++i) {
            EXPECT_EQ(c.polylines[i].layer, "Feed") << k.name;
            EXPECT_EQ(c.polylines[i].vertices, k.polylines[i]) << k.name << " polyline " << i;
        }
        const std::vector<std::string> lines = Lines(target);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "999");
        EXPECT_EQ(lines[1], "Brevantic");
        // DXF puts a group code on one line and its value on the next, so ENDSEC is followed by a
        // code line and then EOF, third from the end.
        EXPECT_EQ(lines[lines.size() - 3], "ENDSEC") << k.name;
        EXPECT_EQ(lines.back(), "EOF") << k.name;
    }
}

TEST_F(PathExport, AnErrorKeepsWhatWasWrittenAndEndsTheFile)
{
    const int xyz[9] = {0, 1, 2, -1, -1, -1, -1, -1, -1};
    std::copy(std::begin(xyz), std::end(xyz), gSettings.displayAxisOrder);
    const std::string start = "G0 X0 Y0 Z0\nG1 X10 F100\nG1 Y10\n";
    Load(start + "M30\n");
    const fs::path whole = dir.path / "whole.csv";
    ASSERT_EQ(ExportCsv(whole), 1);

    // The broken expression X[1/] stops the run at the fourth line, so the move to X50 must not
    // appear in the output.
    Load(start + "G1 X[1/]\nG1 X50\nM30\n");
    const fs::path csv = dir.path / "error.csv";
    EXPECT_EQ(ExportCsv(csv), 2);
    // What the run reported before the error stays: a part of the whole.
    const std::vector<std::string> all = Lines(whole), part = Lines(csv);
    ASSERT_GE(part.size(), 2u);
    // How far the run reports before the error is left open, so the length is bounded and not
    // fixed. The bound also keeps std::equal below from reading past the end of all.
    ASSERT_LE(part.size(), all.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin()));
    EXPECT_TRUE(Report::LogContains("CSV export of " + csv.string() + " incomplete"));

    const fs::path dxf = dir.path / "error.dxf";
    EXPECT_EQ(ExportDxf(dxf), 2);
    const DxfContent c = ReadDxf(dxf);
    EXPECT_EQ(c.errors, 0);
    ASSERT_EQ(c.polylines.size(), 1u);
    // The CSV has a line for the traverse's end and the DXF a first vertex there, so both exports
    // of the same broken program must stop after the same number of points.
    EXPECT_EQ(c.polylines[0].vertices.size(), part.size());
    EXPECT_EQ(Lines(dxf).back(), "EOF");
    EXPECT_TRUE(Report::LogContains("DXF export of " + dxf.string() + " incomplete"));
}

TEST_F(PathExport, EndlessLoopEndsAtTheLoopLimit)
{
    gSettings.displayLoopLimit = 20;
    Load("O1 while [1]\nG1 X1 Y0 Z0 F100\nG1 X0\nO1 endwhile\nM30\n");
    const fs::path csv = dir.path / "loop.csv";
    // Whether the limit counts as success or failure is left open; a 0 would mean that the export
    // was still running after the wait.
    EXPECT_NE(ExportCsv(csv), 0);
    EXPECT_GE(Lines(csv).size(), 2u);
}

TEST_F(PathExport, AStopEndsALongExportWithFalse)
{
    gSettings.displayLoopLimit = 0;   // no limit: the loop runs until stopped
    Load("O1 while [1]\nG1 X1 Y0 Z0 F100\nG1 X0\nO1 endwhile\nM30\n");
    for (int kind = 0; kind < 2; ++kind) {
        const fs::path target = dir.path / (kind == 0 ? "stop.csv" : "stop.dxf");
        // Held by the base class so that the waiting and stopping below serve both exporters. The
        // Export helper does not fit here, as it would wait for an end that never comes by itself.
        std::unique_ptr<juce::Thread> exporter;
        gResult = 0;
        if (kind == 0) {
            auto e = std::make_unique<GCode2CSV>();
            ASSERT_TRUE(e->StartExport(juce::String(target.string()), &Completed));
            // The endless loop keeps the first export busy, so this second start surely meets a
            // running thread.
            EXPECT_FALSE(e->StartExport(juce::String(target.string()), &Completed));   // one at a time
            exporter = std::move(e);
        } else {
            auto e = std::make_unique<GCode2Dxf>();
            ASSERT_TRUE(e->StartExport(juce::String(target.string()), &Completed));
            exporter = std::move(e);
        }
        const std::string temp = SafeFileTempPath(target.string());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits for 100000 bytes so that the stop hits an export in the middle of writing. The
        // existence test comes first because file_size throws for a missing file.
        while ((!fs::exists(temp) || fs::file_size(temp) < 100000) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(gResult.load(), 0);
        exporter->signalThreadShouldExit();
        ASSERT_TRUE(exporter->waitForThreadToExit(5000));
        EXPECT_EQ(gResult.load(), 2);
        // A stopped export still moves its partial output to the target: the temporary file is
        // gone and the target is there, with the DXF properly closed by EOF.
        EXPECT_FALSE(fs::exists(temp));
        ASSERT_TRUE(fs::exists(target));
        if (kind == 1) {
            EXPECT_EQ(Lines(target).back(), "EOF");
        }
        EXPECT_TRUE(Report::LogContains("stopped"));
    }
}

TEST_F(PathExport, TargetThatCannotBeCreatedLeavesTheOldFile)
{
    Load(kTwoRuns);
    // The target's folder is missing.
    EXPECT_EQ(ExportCsv(dir.path / "missing" / "out.csv"), 2);
    EXPECT_FALSE(fs::exists(dir.path / "missing"));
    EXPECT_TRUE(Report::LogContains("Unable to create"));

    // The temporary file cannot be made: the old target stays as it was.
    const fs::path target = dir.path / "old.dxf";
    // The unnamed stream closes at the end of this statement, so the content is on disk before the
    // export starts.
    std::ofstream(target) << "old content\n";
    // A folder in the place of the temporary file keeps the export from creating it.
    fs::create_directory(SafeFileTempPath(target.string()));
    EXPECT_EQ(ExportDxf(target), 2);
    EXPECT_EQ(Lines(target), std::vector<std::string>{"old content"});

    // Nothing posted, only the completions.
    EXPECT_EQ(gCompletions.load(), 2);
    // Without running the posted calls the recorder would be empty in any case, and the check
    // below would prove nothing.
    RunPostedCalls();
    EXPECT_TRUE(messages.progress.empty());
}

TEST_F(PathExport, AnEmptyProgramStartsNothing)
{
    Load("");
    const fs::path target = dir.path / "empty.csv";
    GCode2CSV csv;
    // A refused start is told by the return value alone; the callback is not called, as the count
    // of 0 at the end confirms.
    EXPECT_FALSE(csv.StartExport(juce::String(target.string()), &Completed));
    GCode2Dxf dxf;
    EXPECT_FALSE(dxf.StartExport(juce::String(target.string()), &Completed));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(gCompletions.load(), 0);
}
