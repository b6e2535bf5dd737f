// The view-snapshot tool on the suite's X display: its output, its picture
// and its refusals.

#include "GLTestView.h"
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
// Runs the snapshot program as a separate process through the shell and judges it from outside, by
// its exit code, its text output and the picture file it leaves in a temporary folder. A test that
// needs a toolpath first writes a small G-code program there. Where a test must point at something
// in the view, it sets up a ViewCamera of its own and projects a machine position to a pixel,
// which is right only while that camera has the size and view the program uses. Reported line
// numbers count from 0.
struct ToolRun
{
    // Stays -1 when the pipe can't be opened or the process doesn't exit normally, so it can't be
    // mistaken for the 0, 1 or 2 the tests expect.
    int code = -1;
    std::string out;
};

// The arguments reach the shell unquoted, so a space inside a path would split it in two. Standard
// error is dropped, leaving only standard output in the result.
ToolRun RunTool(const std::string& args)
{
    ToolRun r;
    const std::string command = std::string(BREV_VIEW_SNAPSHOT) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buffer[256];
    // Reads to the end of the output before pclose, which waits for the process. A line longer
    // than 255 characters arrives in pieces that join up again here.
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        r.out += buffer;
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code itself, so it has to be unpacked.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class ViewSnapshotTool : public SceneTest::SettingsFixture
{
protected:
    TestSupport::TempDir dir{"brev-view-snapshot"};
    std::string Path(const char* name) const { return (dir.path / name).string(); }
};

TEST_F(ViewSnapshotTool, HoverAndDoubleClickOnTheFeedLine)
{
    std::ofstream(Path("part.nc")) << "G90 G21 G17\nG0 X0 Y0 Z0\nG0 X100 Y0\nG1 X100 Y80 F500\nM30\n";
    // Where the default camera of an 800 x 600 view puts the feed line's middle.
    ViewCamera camera;
    camera.Init();
    // The run below passes no size, so this has to match the tool's default, which the width and
    // height checks confirm.
    camera.SetSize(800, 600);
    const juce::Point<int> at = SceneTest::PixelOf(camera, 100, 40, 0).toInt();
    const std::string point = std::to_string(at.x) + "," + std::to_string(at.y);
    const ToolRun r = RunTool("--position 20,30,0 --hover " + point + " --double-click " + point + " " + Path("part.nc") +
                          " " + Path("out.png"));
    EXPECT_EQ(r.code, 0) << r.out;
    // The text after "renderer " depends on the machine's GL driver and is left open.
    EXPECT_NE(r.out.find("hover 3\nselected 3\nrenderer "), std::string::npos) << r.out;
    const juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(juce::String(Path("out.png"))));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 800);
    EXPECT_EQ(image.getHeight(), 600);
    SceneTest::SaveShot(image, "view-snapshot");
}

// Feed lines at Z -1 along X: G1 X30 (line 5), then after a pause G1 X60
// (line 7) and G1 X90 (line 8), which run on in one direction. A double
// click on each selects that line; on G1 X60 the picture changes from the
// one without a click along X 30 to 60 only (the line hovered, selected and
// the simulation marker at its end).
TEST_F(ViewSnapshotTool, DoubleClickOnALineRunningOnInTheNextOnesDirection)
{
    std::ofstream(Path("part.nc")) << "G21 G90\nG0 X0 Y0 Z5\nS8000 M3\nM8\nG1 Z-1 F300\nG1 X30 F300\nM0\n"
                                      "G1 X60\nG1 X90\nG0 Z5\nM5 M9\nM2\n";
    ViewCamera camera;
    camera.Init();
    camera.SetSize(800, 600);
    const auto pixel = [&](float x) { return SceneTest::PixelOf(camera, x, 0, -1).toInt(); };
    struct Place
    {
        float x;
        int line;
    };
    // The X values are the middles of the moves 0 to 30, 30 to 60 and 60 to 90.
    for (const Place& p : {Place{15, 5}, Place{45, 7}, Place{75, 8}})
    {
        SCOPED_TRACE(p.x);
        const juce::Point<int> at = pixel(p.x);
        const std::string shot = Path(("clicked-" + std::to_string(p.line) + ".png").c_str());
        const ToolRun r = RunTool("--double-click " + std::to_string(at.x) + "," + std::to_string(at.y) + " " +
                                  Path("part.nc") + " " + shot);
        EXPECT_EQ(r.code, 0) << r.out;
        const std::string line = std::to_string(p.line);
        EXPECT_NE(r.out.find("hover " + line + "\nselected " + line + "\n"), std::string::npos) << r.out;
    }

    // The picture without a click beside the one of the click on G1 X60.
    ASSERT_EQ(RunTool(Path("part.nc") + " " + Path("plain.png")).code, 0);
    const juce::Image plain = juce::ImageFileFormat::loadFrom(juce::File(juce::String(Path("plain.png"))));
    const juce::Image onX60 = juce::ImageFileFormat::loadFrom(juce::File(juce::String(Path("clicked-7.png"))));
    ASSERT_TRUE(plain.isValid() && onX60.isValid());
    SceneTest::SaveShot(onX60, "view-snapshot-run-on");
    // Whether the pixels two above to two below the path at X differ.
    const auto changed = [&](float x) {
        const juce::Point<int> c = pixel(x);
        for (int y = c.y - 2; y <= c.y + 2; ++y)
            if (!GuiTest::ColourNear(onX60.getPixelAt(c.x, y), plain.getPixelAt(c.x, y), 8))
                return true;
        return false;
    };
    // The samples keep 5 units away from the ends at X 30 and 60. The unchanged ones below keep at
    // least 10 away, which leaves room for the marker at X 60.
    for (float x : {35.0f, 45.0f, 55.0f})
        EXPECT_TRUE(changed(x)) << "X " << x;
    for (float x : {10.0f, 15.0f, 20.0f, 75.0f, 80.0f, 85.0f})
        EXPECT_FALSE(changed(x)) << "X " << x;
}

TEST_F(ViewSnapshotTool, OffTheToolpathNothing)
{
    std::ofstream(Path("part.nc")) << "G0 X100 Y0\nM30\n";
    const ToolRun r = RunTool("--size 300x200 --hover 5,5 " + Path("part.nc") + " " + Path("out.png"));
    EXPECT_EQ(r.code, 0);
    // Both lines are printed even though no double click was asked for, with -1 standing for no
    // line.
    EXPECT_NE(r.out.find("hover -1\nselected -1\n"), std::string::npos) << r.out;
}

TEST_F(ViewSnapshotTool, ProfileFolderGivesTheMachineModel)
{
    std::ofstream(Path("part.nc")) << "G0 X100 Y0\nM30\n";
    const juce::File profile = juce::File(juce::String(Path("profile")));
    ASSERT_TRUE(profile.getChildFile("3dObj").createDirectory());
    ASSERT_TRUE(SceneTest::Fixture("tetra.off").copyFileTo(profile.getChildFile("3dObj/tetra.off")));
    // The colour has blue 0xc0 against red 0x40. The model is moved to X60 Y20, so the point
    // sampled below, 70,30,10, lies 10 further along X and Y.
    ASSERT_TRUE(profile.getChildFile("3dObj.txt")
                    .replaceWithText("<?xml version=\"1.0\"?>\n<Obj3D><count>1</count><file0>tetra.off</file0>"
                                     "<color0>0xff4080c0</color0><scale>4</scale><translatex>60</translatex>"
                                     "<translatey>20</translatey></Obj3D>\n"));
    ASSERT_TRUE(profile.getChildFile("Settings.settings")
                    .replaceWithText("<?xml version=\"1.0\"?>\n<Settings><displayObjects>1</displayObjects></Settings>\n"));
    const ToolRun with = RunTool("--profile " + Path("profile") + " " + Path("part.nc") + " " + Path("with.png"));
    // Same program and default size as the run before, so the profile is the only difference
    // between the two pictures.
    const ToolRun without = RunTool(Path("part.nc") + " " + Path("without.png"));
    ASSERT_EQ(with.code, 0) << with.out;
    ASSERT_EQ(without.code, 0) << without.out;
    const juce::Image withModel = juce::ImageFileFormat::loadFrom(juce::File(juce::String(Path("with.png"))));
    const juce::Image withoutModel = juce::ImageFileFormat::loadFrom(juce::File(juce::String(Path("without.png"))));
    ASSERT_TRUE(withModel.isValid() && withoutModel.isValid());
    SceneTest::SaveShot(withModel, "view-snapshot-model");
    // The part's middle: lit in a blue-dominated colour, where the view
    // without the profile shows the background.
    ViewCamera camera;
    camera.Init();
    camera.SetSize(800, 600);
    const juce::Point<int> at = SceneTest::PixelOf(camera, 70, 30, 10).toInt();
    // A pixel outside the picture would read as transparent in both images and say nothing about
    // the model.
    ASSERT_TRUE(withModel.getBounds().contains(at));
    const juce::Colour part = withModel.getPixelAt(at.x, at.y);
    const juce::Colour back = withoutModel.getPixelAt(at.x, at.y);
    // Lighting changes the brightness, so only the order of blue and red is checked, not the exact
    // colour.
    EXPECT_GT(part.getBlue(), part.getRed()) << part.toDisplayString(true);
    EXPECT_FALSE(GuiTest::ColourNear(part, back, 8)) << part.toDisplayString(true) << " " << back.toDisplayString(true);
}

TEST_F(ViewSnapshotTool, BadArgumentsAndFiles)
{
    // In turn: no arguments, one file, a zero width, one coordinate of two, two of three, an
    // unknown option and a file too many. Wrong usage gives 2, while a well-formed call whose
    // program file is missing gives 1 below.
    for (const char* args : {"", "only.nc", "--size 0x5 a.nc b.png", "--hover 1 a.nc b.png", "--position 1,2 a.nc b.png",
                             "--bogus a.nc b.png", "a.nc b.png c.png"})
        EXPECT_EQ(RunTool(args).code, 2) << args;
    EXPECT_EQ(RunTool(Path("missing.nc") + " " + Path("out.png")).code, 1);
    EXPECT_FALSE(juce::File(juce::String(Path("out.png"))).exists());
}

// Without an X display the tool says so on standard error and exits 1,
// before any window code runs.
TEST_F(ViewSnapshotTool, WithoutADisplayItSaysSo)
{
    std::ofstream(Path("part.nc")) << "G1 X10 F100\nM30\n";
    struct Case
    {
        const char* env;
        const char* message;
    };
    // An unset and an empty DISPLAY must give the same message. The third case needs a display
    // number that no X server is using.
    const Case cases[] = {
        {"env -u DISPLAY", "view-snapshot: no X display: DISPLAY is not set\n"},
        {"env DISPLAY=", "view-snapshot: no X display: DISPLAY is not set\n"},
        {"env DISPLAY=:4711", "view-snapshot: cannot open the X display named by DISPLAY\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.env);
        // The order of the redirections matters: standard error goes to the pipe first, then
        // standard output is discarded. Swapped, both would be discarded. The env prefix changes
        // the environment of the tool alone, so the test keeps its own display.
        const std::string command = std::string(c.env) + " " + BREV_VIEW_SNAPSHOT + " " + Path("part.nc") + " " +
                                    Path("out.png") + " 2>&1 >/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string err;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            err += buffer;
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        // Compares the whole text, so any further message on standard error fails the test too.
        EXPECT_EQ(err, c.message);
        EXPECT_FALSE(juce::File(juce::String(Path("out.png"))).exists());
    }
}
} // namespace
