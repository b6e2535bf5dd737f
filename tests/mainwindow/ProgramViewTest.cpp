// What the 3D view shows when a program is loaded into the running window:
// a new program is shown whole, wherever the camera was; a view that follows
// the machine position stays with it, and computing the preview again after
// a transformation keeps the operator's camera. The view polls the machine
// position for its history also while it is hidden, and draws only while it
// shows.

#include "MainWindowTestSupport.h"
#include "XGrab.h"

#include "app/Command.h"
#include "motion/MotionEngine.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "preview/GCodeLoader.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace MainWindowTest;

namespace
{
struct Camera
{
    float fov = 0, panX = 0, panY = 0;
};

Camera ReadCamera()
{
    Camera c;
    float z = 0;
    c.fov = gCompOpenGL->GetFieldOfView();
    gCompOpenGL->GetCameraPan(&c.panX, &c.panY, &z);
    return c;
}

void ExpectSame(const Camera& a, const Camera& b, const char* what)
{
    EXPECT_FLOAT_EQ(a.fov, b.fov) << what;
    EXPECT_FLOAT_EQ(a.panX, b.panX) << what;
    EXPECT_FLOAT_EQ(a.panY, b.panY) << what;
}

// A square of the given side whose corner is at (x, y).
std::string Square(double x, double y, double side)
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "G21 G90\nG0 X%g Y%g\nG1 X%g F500\nG1 Y%g\nG1 X%g\nG1 Y%g\nM2\n", x, y, x + side, y + side, x, y);
    return text;
}

class ProgramView : public WindowEnv
{
protected:
    // Loads the text as a program file and waits until its preview pass ended
    // and the window took the end of the pass.
    void LoadProgram(const std::string& name, const std::string& text)
    {
        const std::filesystem::path file = root.path / name;
        WriteFile(file, text);
        gCommand->LoadProgramFile(juce::File(file.string()));
        ASSERT_TRUE(GuiTest::WaitFor([] { return gGCodeLoader->GetEndState() == 1 && !gGCodeLoader->IsRunning(); }))
            << name;
        GuiTest::Settle();
    }

    // The camera the View menu's zoom to the part gives for what is loaded.
    Camera ZoomedToPart()
    {
        const Camera before = ReadCamera();
        gCommand->On_View_ZoomPart();
        const Camera zoomed = ReadCamera();
        gCompOpenGL->SetFieldOfView(before.fov);
        gCompOpenGL->SetCameraPan(before.panX, before.panY);
        return zoomed;
    }
};
} // namespace

TEST_F(ProgramView, NewProgramIsShownWholeUnlessTheViewFollowsThePosition)
{
    gSettings.displayFollowPosition = 0;
    gSettings.displayAutoReload1 = 1;
    gSettings.color3DToolpathLine = 0xff00ff00;
    gSettings.color3DAlpha = 1.0;
    MainWindow& w = OpenWindow();
    ASSERT_NE(nullptr, gCommand);
    ASSERT_NE(nullptr, gCompOpenGL);
    ASSERT_NE(nullptr, gGCodeLoader);

    LoadProgram("large.nc", Square(-400, -300, 800));
    const Camera large = ReadCamera();
    ExpectSame(large, ZoomedToPart(), "the first program");

    // The operator zooms far in; a small part far from the first opens whole,
    // not as a speck or a blank view.
    gCompOpenGL->SetFieldOfView(large.fov / 50);
    gCompOpenGL->SetCameraPan(123, -45);
    LoadProgram("small.nc", Square(150, 100, 4));
    const Camera small = ReadCamera();
    ExpectSame(small, ZoomedToPart(), "the second program");
    EXPECT_LT(small.fov, large.fov / 10) << "a small part fills the view";
    // On the screen: the square's lines in the middle of the view, once the
    // view has drawn them (its first frames can take long under load).
    auto middleLines = [](const juce::Image& image) {
        int n = 0;
        for (int y = image.getHeight() / 5; y < image.getHeight() * 4 / 5; ++y)
            for (int x = image.getWidth() / 5; x < image.getWidth() * 4 / 5; ++x)
            {
                const juce::Colour c = image.getPixelAt(x, y);
                if (c.getGreen() > 160 && c.getRed() < 100 && c.getBlue() < 100)
                    ++n;
            }
        return n;
    };
    juce::Image image;
    int lines = 0;
    GuiTest::WaitFor(
        [&] {
            gCompOpenGL->RepaintNow();
            GuiTest::RunLoop(50);
            image = GuiTest::GrabComponent(*gCompOpenGL);
            lines = middleLines(image);
            return lines > 200;
        },
        10);
    ASSERT_TRUE(image.isValid());
    if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        GuiTest::SavePng(image, juce::File(dir).getChildFile("program-view-small.png"));
    EXPECT_GT(lines, 200) << "the square's feed lines in the middle of the view";
    (void) w;

    // Computing the preview again keeps what the operator set.
    gCompOpenGL->SetFieldOfView(small.fov * 3);
    const Camera operatorSet = ReadCamera();
    gGCodeLoader->Reload();
    ASSERT_TRUE(GuiTest::WaitFor([] { return gGCodeLoader->GetEndState() == 1 && !gGCodeLoader->IsRunning(); }));
    GuiTest::Settle();
    ExpectSame(operatorSet, ReadCamera(), "after the preview was computed again");

    // A view that follows the machine position stays with it.
    gSettings.displayFollowPosition = 1;
    LoadProgram("large-again.nc", Square(-400, -300, 800));
    EXPECT_FLOAT_EQ(operatorSet.fov, ReadCamera().fov) << "following the position";
    gSettings.displayFollowPosition = 0;
}

// The view's position timer keeps the position history while the 3D pane
// (View menu) or the window is hidden, with the interval it was given: a
// move then draws no frame but reaches the history, and the view draws once
// it shows again. Shown, a move draws a frame as before.
TEST_F(ProgramView, PositionTimerKeepsTheHistoryWhileTheViewIsHidden)
{
    gSettings.display3DRefresh = 200;
    MainWindow& w = OpenWindow();
    ASSERT_NE(nullptr, gCompOpenGL);
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().IsAllSet(); }));
    Comp_OpenGL& view = *gCompOpenGL;
    OpenGL_Context& context = view.GetContext();
    EXPECT_TRUE(view.IsRefreshRunning());
    EXPECT_EQ(200, view.GetRefreshInterval());
    // One step of 1 along X, waited for until the machine is there.
    const auto step = [this] {
        const double x = MachinePosition().x;
        const bool started = GuiTest::WaitFor([] { return gMotionEngine->JogStep(0x2u, 1.0, 10.0); });
        const bool moved = started && GuiTest::WaitFor([&] { return MachinePosition().x > x + 0.5; });
        gMotionEngine->ClearJogStep();
        return moved;
    };

    const struct
    {
        const char* what;
        std::function<void(bool)> show;
    } hiders[] = {
        {"the 3D pane", [](bool show) { gMainForm->ShowPanel3D(show); }},
        {"the window", [&w](bool show) { w.setVisible(show); }},
    };
    for (const auto& hider : hiders)
    {
        SCOPED_TRACE(hider.what);
        hider.show(false);
        GuiTest::Settle();
        ASSERT_FALSE(view.isShowing());
        EXPECT_TRUE(view.IsRefreshRunning());
        EXPECT_EQ(200, view.GetRefreshInterval());
        const int frames = context.GetFrameCount();
        const int points = context.GetHistoryPositionCount();
        ASSERT_TRUE(step());
        EXPECT_TRUE(GuiTest::WaitFor([&] { return context.GetHistoryPositionCount() > points; }));
        EXPECT_EQ(frames, context.GetFrameCount());
        hider.show(true);
        EXPECT_TRUE(GuiTest::WaitFor([&] { return context.GetFrameCount() > frames; }));
        EXPECT_TRUE(view.IsRefreshRunning());
        EXPECT_EQ(200, view.GetRefreshInterval());
    }

    // Stopped, and started again while hidden: it runs at once, at its new
    // interval.
    gMainForm->ShowPanel3D(false);
    view.StopRefresh();
    EXPECT_FALSE(view.IsRefreshRunning());
    view.StartRefresh(300);
    EXPECT_TRUE(view.IsRefreshRunning());
    EXPECT_EQ(300, view.GetRefreshInterval());
    gMainForm->ShowPanel3D(true);

    GuiTest::Settle();
    const int frames = context.GetFrameCount();
    ASSERT_TRUE(step());
    EXPECT_TRUE(GuiTest::WaitFor([&] { return context.GetFrameCount() > frames; }));
}
