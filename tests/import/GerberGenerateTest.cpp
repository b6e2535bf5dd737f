// The Gerber layer generation: whole conversions of small files, the copper
// clearing's rows, mirroring and the comment block, and the import thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "GerberTestSupport.h"
#include "TestSupport.h"
#include "core/MessagePost.h"
#include "import/ImportFrame.h"
#include "core/Report.h"

namespace
{
using GerberTest::Converter;
using GerberTest::Lines;

juce::String Fixture(const char* name)
{
    return juce::String(std::filesystem::absolute(TestSupport::FixturePath("import", "gerber")).string()) + "/" + name;
}

// Takes the import messages, so that none reaches the main form.
struct Receiver : ImportMessageReceiver
{
    Receiver() { SetImportMessageReceiver(this); }
    ~Receiver() override
    {
        RunPostedCalls();
        SetImportMessageReceiver(nullptr);
    }
    void ImportProgress(double) override {}
    void ImportState(int code) override { state = code; }
    int state = 0;
};

// Options with every layer off; the cases switch on what they need.
ImportGerberOptions Options(const juce::String& file)
{
    ImportGerberOptions o;
    o.FileName = file;
    o.FeedSpeed = 600;
    o.PlungeSpeed = 100;
    o.SafeHeight = 5;
    o.CutModeIsolation = false;
    return o;
}

// A text file of the Gerber text in a temporary folder.
struct TempFile
{
    explicit TempFile(const std::string& text) : file(juce::File::createTempFile(".gbr"))
    {
        // (an empty write would delete the file)
        if (text.empty())
            file.create();
        else
            file.replaceWithData(text.data(), text.size());
    }
    ~TempFile() { file.deleteFile(); }
    juce::File file;
};

std::vector<std::string> Generate(Converter& c, const ImportGerberOptions& o, int expected = 1)
{
    EXPECT_EQ(expected, c.gerber.Generate(o, c.program));
    return c.Comments();
}

TEST(GerberGenerate, ProgramOfASmallFile)
{
    Receiver r;
    Converter c;
    ImportGerberOptions o = Options(Fixture("small.gbr"));
    o.MarkPadsCircle = true;
    o.MarkPadsToolNumber = 1;
    o.MarkPadsCutHeight = -0.1;
    o.CutModeCenterline = true;
    o.CutModeToolNumber = 2;
    o.CutModeToolDiameter = 0.2;
    o.CutModeCutHeight = -0.2;
    const std::vector<std::string> expected = {
        "%",
        ";  MarkPads    : Tool: 1",
        ";  Centerline  : Tool: 2; Dia: 0.2000 mm",
        "G17",
        "G90",
        "G21",
        "G00 Z5.0",
        "M03",
        ";  Layer: MarkPads",
        ";  Feed Speed: 600.0000",
        ";  Plunge Speed: 100.0000",
        ";  Safe Height: 5.0000",
        ";  Start Height: 0.0000",
        ";  Cut Height: -0.1000",
        ";  Tool Number: 1",
        "G00 X10.0 Y10.0",
        "G00 Z0.0",
        "G01 Z-0.1 F100.0",
        "G01 Z0.0 F600.0",
        "G00 Z5.0",
        ";  Layer: Centerline",
        ";  Feed Speed: 600.0000",
        ";  Plunge Speed: 100.0000",
        ";  Safe Height: 5.0000",
        ";  Start Height: 0.0000",
        ";  Cut Height: -0.2000",
        ";  Tool Number: 2",
        ";  Tool Diameter: 0.2000 mm",
        "G00 X10.0 Y10.0",
        "G00 Z0.0",
        "G01 Z-0.2 F100.0",
        "G01 X20.0 Y15.0 F600.0",
        "G01 Z0.0",
        "G00 Z5.0",
        "M05",
        "%"
    };
    EXPECT_EQ(expected, Generate(c, o));
    EXPECT_EQ(Fixture("small.gbr"), juce::String(c.program.GetFileName()));
}

TEST(GerberGenerate, FilesThatEndEarly)
{
    Receiver r;
    {
        Converter c;
        EXPECT_EQ(-1, c.gerber.Generate(Options(Fixture("missing.gbr")), c.program));
        EXPECT_TRUE(c.Comments().empty());
        EXPECT_TRUE(juce::String(c.program.GetFileName()).isEmpty());
    }
    {
        TempFile empty("");
        Converter c;
        EXPECT_EQ((std::vector<std::string>{"%", "(no elements)", "%"}),
                  Generate(c, Options(empty.file.getFullPathName())));
    }
    {
        Converter c;
        EXPECT_EQ((std::vector<std::string>{"%", ";ERROR: G; line:5", "%"}),
                  Generate(c, Options(Fixture("error.gbr")), 0));
    }
    {
        Converter c;
        // the last line that holds text of the open block, not the end
        EXPECT_EQ((std::vector<std::string>{"%", ";ERROR: %; line:5", "%"}),
                  Generate(c, Options(Fixture("open-block.gbr")), 0));
    }
}

// Files that used to convert to nothing, or to a program full of error lines,
// as if they were fine: each fails with its reason in the program and in the
// log, which names the file and the line.
TEST(GerberGenerate, RefusedFilesNameTheirFileAndLine)
{
    Receiver r;
    std::string utf16;
    for (char ch : std::string("%MOMM*%\n%ADD10C,1*%\nD10*\nX0Y0D03*\nM02*\n")) {
        utf16 += ch;
        utf16 += '\0';
    }
    struct Case
    {
        const char* name;
        std::string text;
        const char* line;    // the error line of the program
        const char* logged;  // what the log line ends with
    } cases[] = {
        {"an aperture of nan", "%MOMM*%\n%ADD10C,nan*%\nD10*\nX0Y0D03*\nM02*\n", ";ERROR: AD; line:2", "line 2: AD"},
        {"an aperture of inf", "%MOMM*%\n%ADD10R,1Xinf*%\nM02*\n", ";ERROR: AD; line:2", "line 2: AD"},
        {"RS-274-D without apertures", "G54D10*\nX0Y0D03*\nX100Y100D03*\nM02*\n", ";ERROR: Aperture; line:2",
         "line 2: Aperture"},
        {"no M02", "%MOMM*%\n%ADD10C,1*%\nD10*\nX0Y0D03*\n\n\n", ";ERROR: M02 missing; line:4",
         "line 4: M02 missing"},
        {"UTF-16 without byte-order mark", utf16, ";ERROR: Zero byte, not a text file; line:1",
         "line 1: Zero byte, not a text file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempFile file(k.text);
        const juce::String path = file.file.getFullPathName();
        Converter c;
        ImportGerberOptions o = Options(path);
        o.MarkPadsCircle = true;
        EXPECT_EQ((std::vector<std::string>{"%", k.line, "%"}), Generate(c, o, 0));
        EXPECT_TRUE(Report::LogContains("Gerber import of " + path.toStdString() + ": " + k.logged))
            << (Report::LogLines().empty() ? std::string() : Report::LogLines().back());
    }
    // With its byte-order mark the same UTF-16 file reads.
    TempFile marked(std::string("\xff\xfe", 2) + utf16);
    Converter c;
    ImportGerberOptions o = Options(marked.file.getFullPathName());
    o.MarkPadsCircle = true;
    Generate(c, o, 1);
    EXPECT_EQ(1, c.gerber.GetLayer("MarkPads")->GetPathCount());
}

// One square of copper, 10 mm, at (10, 10).
const char* const kSquare = "%FSLAX24Y24*%%MOMM*%G36*X100000Y100000D02*X200000D01*Y200000D01*X100000D01*"
                            "Y100000D01*G37*M02*";

TEST(GerberGenerate, ClearingRowsStayOffTheCopperAndJoin)
{
    Receiver r;
    TempFile square(kSquare);
    for (double d : {1.0, 0.0}) {
        SCOPED_TRACE(d);
        Converter c;
        ImportGerberOptions o = Options(square.file.getFullPathName());
        o.ClearCopperEnabled = true;
        o.ClearCopperToolDiameter = d;
        o.ClearCopperToolNumber = 3;
        o.ClearCopperBorder = 1;
        const auto lines = Generate(c, o);
        const ImportLayer& clean = *c.gerber.GetLayer("ClearCopperClean");
        const ImportLayer& outline = *c.gerber.GetLayer("ClearCopper");
        ASSERT_EQ(1, outline.GetPathCount());
        // The boundary lies half a tool off the copper: 10 + 2 * 0.5 * d wide.
        Position9 lo, hi;
        lo.SetHighest();
        hi.SetLowest();
        outline.GetExtents(lo, hi);
        EXPECT_NEAR(10 - d / 2, lo.x, 1e-6);
        EXPECT_NEAR(20 + d / 2, hi.x, 1e-6);
        ASSERT_GT(clean.GetPathCount(), 0);
        const double step = d > 0 ? 0.4 * d : 0.4;
        std::set<long> rows;
        for (int k = 0; k < clean.GetPathCount(); ++k) {
            const ImportPath& p = *clean.GetPath(k);
            for (int j = 0; j < p.GetPointCount(); ++j) {
                const Position9& q = p.GetPoint(j)->position;
                // off the copper grown by the clearing tool's radius
                const bool inside = q.x > 10 - d / 2 + 1e-6 && q.x < 20 + d / 2 - 1e-6 && q.y > 10 - d / 2 + 1e-6 &&
                                    q.y < 20 + d / 2 - 1e-6;
                EXPECT_FALSE(inside) << q.x << ", " << q.y;
                EXPECT_GE(q.x, lo.x - 1 - 1e-9);
                EXPECT_LE(q.x, hi.x + 1 + 1e-9);
                rows.insert(std::lround((q.y - (lo.y - 1)) / step * 1000));
            }
        }
        for (long row : rows)
            EXPECT_EQ(0, row % 1000) << "a row between the steps";
        if (d > 0)
        {
            EXPECT_LT(clean.GetPathCount(), (int) rows.size()) << "rows were joined";
        }
        // The comment block names the boundary, never the rows.
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                         d > 0 ? ";  ClearCopper : Tool: 3; Dia: 1.0000 mm" : ";  ClearCopper : Tool: 3"));
        for (const std::string& line : lines)
            EXPECT_NE(0u, line.rfind(";  ClearCopperClean", 0));
    }
}

TEST(GerberGenerate, OutlineOfTheClearingNotEmittedWhenSwitchedOff)
{
    Receiver r;
    TempFile square(kSquare);
    std::vector<std::string> programs[2];
    for (bool outline : {true, false}) {
        Converter c;
        ImportGerberOptions o = Options(square.file.getFullPathName());
        o.ClearCopperEnabled = true;
        o.ClearCopperOutline = outline;
        o.ClearCopperToolDiameter = 1;
        o.ClearCopperBorder = 1;
        programs[outline] = Generate(c, o);
        EXPECT_EQ(1, c.gerber.GetLayer("ClearCopper")->GetPathCount());
    }
    // The boundary's own moves are the only difference.
    EXPECT_GT(programs[1].size(), programs[0].size());
    EXPECT_NE(programs[0].end(), std::find(programs[0].begin(), programs[0].end(), ";  ClearCopper : Tool: 0; Dia: 1.0000 mm"));
}

TEST(GerberGenerate, MirrorAboutTheWidthOfTheGeometry)
{
    Receiver r;
    Converter c;
    ImportGerberOptions o = Options(Fixture("small.gbr"));
    o.MarkPadsCircle = o.MarkPadsRectangle = true;
    o.Mirror = true;
    Generate(c, o);
    const ImportLayer& marks = *c.gerber.GetLayer("MarkPads");
    ASSERT_EQ(2, marks.GetPathCount());
    std::vector<double> xs;
    for (int k = 0; k < 2; ++k)
        xs.push_back(marks.GetPath(k)->GetPoint(0)->position.x);
    std::sort(xs.begin(), xs.end());
    // min 10, max 20: X := 10 - X
    EXPECT_NEAR(-10, xs[0], 1e-9);
    EXPECT_NEAR(0, xs[1], 1e-9);
}

TEST(GerberGenerate, IsolationPassesAndInchDiameters)
{
    Receiver r;
    TempFile pad("%MOMM*%%ADD10C,1*%D10*X0Y0D03*M02*");
    for (int units : {0, 1}) {
        Converter c;
        gSettings.units = units;
        ImportGerberOptions o = Options(pad.file.getFullPathName());
        o.CutModeIsolation = true;
        o.CutModePasses = 0;   // one pass
        o.CutModeToolDiameter = 0.254;
        const auto lines = Generate(c, o);
        EXPECT_EQ(1, c.gerber.GetLayer("Isolation")->GetPathCount());
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                         units == 0 ? ";  Isolation   : Tool: 0; Dia: 0.2540 mm"
                                                    : ";  Isolation   : Tool: 0; Dia: 0.0100 in"));
    }
    // Tool diameter 0: passes at 0, 0.16, 0.32 mm off the copper.
    Converter c;
    ImportGerberOptions o = Options(pad.file.getFullPathName());
    o.CutModeIsolation = true;
    o.CutModePasses = 3;
    o.CutModeToolDiameter = 0;
    Generate(c, o);
    const ImportLayer& isolation = *c.gerber.GetLayer("Isolation");
    ASSERT_EQ(3, isolation.GetPathCount());
    std::vector<double> radii;
    for (int k = 0; k < 3; ++k) {
        double r = 0;
        const ImportPath& p = *isolation.GetPath(k);
        for (int j = 0; j < p.GetPointCount(); ++j)
            r = std::max(r, std::hypot(p.GetPoint(j)->position.x, p.GetPoint(j)->position.y));
        radii.push_back(r);
    }
    std::sort(radii.begin(), radii.end());
    const double mitre = 1 / std::cos(3.14159265358979323846 / 14);
    EXPECT_NEAR(0.5, radii[0], 1e-6);
    EXPECT_NEAR((0.5 * std::cos(3.14159265358979323846 / 14) + 0.16) * mitre, radii[1], 1e-5);
    EXPECT_NEAR((0.5 * std::cos(3.14159265358979323846 / 14) + 0.32) * mitre, radii[2], 1e-5);
}

// A stop asked while the outline of a region of 300,000 vertices is built is
// seen soon: the region is thinned before it is grown, so no single clipping
// step keeps the thread from the request (unthinned, the first one took
// minutes).
TEST(GerberGenerate, StopEndsTheOutlineOfAHugeRegion)
{
    std::string text = "%FSLAX46Y46*%%MOMM*%G36*";
    char block[64];
    const int vertices = 300000;
    for (int k = 0; k <= vertices; ++k) {
        const double a = 2 * 3.14159265358979323846 * k / vertices, r = 100 + 0.01 * std::sin(a * 5000);
        std::snprintf(block, sizeof block, "X%lldY%lldD0%d*\n", std::llround(r * std::cos(a) * 1e6),
                      std::llround(r * std::sin(a) * 1e6), k == 0 ? 2 : 1);
        text += block;
    }
    Converter c;
    ASSERT_TRUE(c.Feed(text + "G37*M02*"));

    // The isolation passes of the import, on a thread of their own.
    struct Passes : juce::Thread
    {
        explicit Passes(Gerber2GCode& g) : juce::Thread("GerberPasses"), gerber(g) {}
        void run() override
        {
            ImportProgress progress({}, this);
            gerber.progress = &progress;
            for (int pass = 0; pass < 1000 && !gerber.stopped; ++pass) {
                ClipperLib::Paths out;
                gerber.BuildOutline(true, true, true, 0.1 + 0.16 * pass, true, pass, 1000, out);
            }
            gerber.progress = nullptr;
            ended = true;
        }
        Gerber2GCode& gerber;
        std::atomic<bool> ended{false};
    } passes(c.gerber);
    Receiver r;
    ASSERT_TRUE(passes.startThread());
    passes.signalThreadShouldExit();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!passes.ended && std::chrono::steady_clock::now() < deadline) {
        RunPostedCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(passes.ended) << "the stop was not seen";
    EXPECT_TRUE(c.gerber.stopped);
    passes.stopThread(-1);
}

// The thread: a finished import hands its program over with state 5; a file
// with an error hands over its comment lines with state 6.
TEST(GerberGenerate, ThreadPostsItsEndState)
{
    struct Case
    {
        const char* file;
        int state;
        std::string line;   // a line the loaded program must hold
    };
    Converter settings;   // curveTolerance and units for the thread
    for (const Case& k : {Case{"small.gbr", 5, ";  MarkPads    : Tool: 0"}, Case{"error.gbr", 6, ";ERROR: G; line:5"},
                          Case{"no-apertures.gbr", 6, ";ERROR: Aperture; line:2"}}) {
        SCOPED_TRACE(k.file);
        Receiver r;
        gProgram.Clear();
        Gerber2GCodeThread thread;
        ImportGerberOptions o = Options(Fixture(k.file));
        o.MarkPadsCircle = true;
        ASSERT_TRUE(thread.StartConversion(o));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (r.state == 0 && std::chrono::steady_clock::now() < deadline) {
            if (RunPostedCalls() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(k.state, r.state);
        const auto lines = Lines(gProgram);
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), k.line));
        gProgram.Clear();
    }
}
} // namespace
