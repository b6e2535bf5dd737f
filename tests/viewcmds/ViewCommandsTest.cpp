// The View menu through the dispatcher, on the real 3D view: camera presets,
// zoom, follow and centre, the show flags and their ticks, the panels and
// Reset Windows; pictures taken from the X server where the view's picture
// is what a handler promises.

#include "GLTestView.h"
#include "RealViewSupport.h"

#include "../../tools/ToolProfile.h"
#include "TestSupport.h"
#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "preview/GCodeLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace
{
constexpr float kHalfPi = 1.5707963f;
constexpr double kSixthPi = 0.5235987755982988;

class ViewCmds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = std::make_unique<SettingsStruct>(gSettings);
        // The default settings and the machine interpreter of an empty profile.
        const juce::File profile(juce::String(root.path.string() + "/Test"));
        profile.createDirectory();
        ToolProfile::SetUp(profile);
        CopyToWide(gSettings.profilePath, 4096, 4095, juce::String(root.path.string() + "/"));
        CopyToWide(gSettings.profileName, 4097, 4096, juce::String("Test"));
        gSettings.displayGrid = 1;
        gSettings.displayLimits = 0;
        gSettings.displayAxesLines = 1;
        gSettings.displayAxesCenter = 0;
        gSettings.displayExtents = 0;
        gSettings.displayMultisample = 0;
        gSettings.displayToolpathHistory = 1;
        gSettings.displayFollowPosition = 0;
        gSettings.display3DRefresh = 50;   // view changes repaint at once
        gSettings.displayCameraPanX = gSettings.displayCameraPanY = 0;
        gSettings.displayCameraAngleX = gSettings.displayCameraAngleY = gSettings.displayCameraAngleZ = 0;
        gSettings.displayCameraFieldOfView = 0.02;
        gSettings.displayCameraRotationX = gSettings.displayCameraRotationY = gSettings.displayCameraRotationZ = 0;
        gSettings.displayCameraScaleX = gSettings.displayCameraScaleY = gSettings.displayCameraScaleZ = 1;
        gMainForm = &form;
        gMachineState = &machine;
        SetMachinePosition(0, 0, 0);
        command = std::make_unique<Command>();
        gCommand = command.get();
    }

    void TearDown() override
    {
        gCompOpenGL = nullptr;
        view.reset();
        gCommand = nullptr;
        command.reset();
        RunPostedCalls();
        gGCodeLoader = nullptr;
        loader.reset();
        gProgram.Clear();
        gMachineState = nullptr;
        gMainForm = nullptr;
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        gSettings = *saved;
    }

    void SetMachinePosition(double x, double y, double z)
    {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.machinePosition.SetZero();
        machine.machinePosition.axis[0] = x;
        machine.machinePosition.axis[1] = y;
        machine.machinePosition.axis[2] = z;
    }

    // The view centres the active coordinate system's origin while it does
    // not follow the machine, and each frame sets its camera's centre so: a
    // centre set on the camera alone lasts only until the next frame.
    // Waits until a frame has centred the origin.
    void SetWorkOrigin(double x, double y, double z)
    {
        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            Position9& o = gInterpreter.state.modal.coordOffsets;
            o.SetZero();
            o.axis[0] = x;
            o.axis[1] = y;
            o.axis[2] = z;
        }
        EXPECT_TRUE(GuiTest::WaitFor([&] {
            view->RepaintNow();
            const ViewCamera c = Camera();
            return c.centreX == (float) x && c.centreY == (float) y && c.centreZ == (float) z;
        }));
    }

    void OpenView(int w = 400, int h = 300)
    {
        SceneTest::ShowView(view, w, h);
        // The GL driver is loaded now; it stays until the process ends.
        SceneTest::KeepGLDriversLoaded();
    }
    ViewCamera Camera() const { return view->GetContext().GetCamera(); }
    bool Ticked(int id) { return command->GetItem(id)->ticked.load(); }

    void Run(int id) { EXPECT_TRUE(command->Execute(id)) << "id " << id; }

    // Where the view's matrix puts a machine-space point, before the eye's
    // own look (x and y are 0 in the middle of the view).
    static void ViewPoint(const ViewCamera& c, double x, double y, double z, float out[4])
    {
        ViewCamera noEye = c;
        noEye.eyeX = noEye.eyeY = noEye.eyeZ = 0;
        noEye.targetZ = -1;
        const float in[4] = {(float) x, (float) y, (float) z, 1};
        noEye.GetViewMatrix().Transform(in, out);
    }

    // The view's frames read gGCodeLoader and the loader on their own
    // thread: a loader is put in place (or replaced) only while no view is
    // open.
    void Load(const char* text)
    {
        ASSERT_EQ(view, nullptr) << "a program is loaded before the view opens";
        gProgram.Clear();
        gProgram.LoadFromMemory(text, (int) std::strlen(text));
        gProgram.BuildIndex();
        loader = std::make_unique<GCode_Loader>();
        gGCodeLoader = loader.get();
        loader->RunPass();
        ASSERT_EQ(loader->GetEndState(), 1) << loader->GetErrorText();
    }

    TestSupport::TempDir root{"brev-viewcmds"};
    std::unique_ptr<SettingsStruct> saved;
    MainForm form;
    MachineState machine;
    std::unique_ptr<Command> command;
    std::unique_ptr<Comp_OpenGL> view;
    std::unique_ptr<GCode_Loader> loader;
};

// The presets as a table of camera angles, each also stored in the settings.
TEST_F(ViewCmds, CameraPresets)
{
    OpenView();
    gSettings.displayCameraPerspectiveX = -0.25;
    gSettings.displayCameraPerspectiveY = -0.75;
    const struct
    {
        int id;
        float x, y, z;
    } cases[] = {
        {156, -kHalfPi, -kHalfPi, 0},
        {155, 0, 0, 0},
        {157, -kHalfPi, 0, 0},
        {158, -0.25f, -0.75f, 0},
    };
    for (const auto& c : cases)
    {
        view->SetCameraAngle(0.5f, 0.5f, 0.5f);
        Run(c.id);
        const ViewCamera cam = Camera();
        EXPECT_EQ(cam.angleX, c.x) << c.id;
        EXPECT_EQ(cam.angleY, c.y) << c.id;
        EXPECT_EQ(cam.angleZ, c.z) << c.id;
        EXPECT_EQ(gSettings.displayCameraAngleX, (double) c.x) << c.id;
        EXPECT_EQ(gSettings.displayCameraAngleY, (double) c.y) << c.id;
    }
    EXPECT_EQ(gSettings.displayCameraPerspectiveX, -0.25);   // presets change no other setting
}

TEST_F(ViewCmds, ZoomInAndOutAreInverse)
{
    OpenView();
    view->SetFieldOfView(0.3f);
    Run(159);
    EXPECT_FLOAT_EQ(Camera().fieldOfView, 0.3f / 1.15f);
    for (int i = 1; i < 5; ++i)
        Run(159);
    EXPECT_NEAR(Camera().fieldOfView, 0.3 / std::pow(1.15, 5), 1e-6);
    for (int i = 0; i < 5; ++i)
        Run(160);
    EXPECT_NEAR(Camera().fieldOfView, 0.3f, 1e-6);
    EXPECT_NEAR(gSettings.displayCameraFieldOfView, 0.3, 1e-6);

    // Zooming out stops at half a turn rather than jumping back to the
    // view's start zoom.
    for (int i = 0; i < 40; ++i)
        Run(160);
    EXPECT_FLOAT_EQ(Camera().fieldOfView, 3.1415927f);
}

// The pan puts the point in the middle of the view whatever the centre,
// model rotation, scale and camera angle; the field of view shows 20 around
// it. Checked once the view has drawn what the command set.
TEST_F(ViewCmds, ZoomPositionCentresTheToolPosition)
{
    OpenView();
    view->SetCameraRotation(0.1f, 0.2f, 0.3f);
    view->SetCameraScale(1.0f, 1.0f, 2.0f);
    view->SetCameraAngle((float) -kSixthPi, (float) -kSixthPi, 0.0f);
    SetWorkOrigin(5, -3, 1);
    SetMachinePosition(40, -25, 12);
    // A frame reads the position too: whoever has the machine lock when the
    // command runs, the view knows where the tool is.
    ASSERT_TRUE(SceneTest::ViewFrames(*view, 2));
    Run(161);
    ASSERT_TRUE(SceneTest::ViewFrames(*view, 2));

    ViewCamera cam = Camera();
    EXPECT_EQ(cam.centreX, 5.0f);   // the frames kept the centre
    EXPECT_EQ(cam.centreY, -3.0f);
    EXPECT_EQ(cam.centreZ, 1.0f);
    float p[4];
    ViewPoint(cam, 40, -25, 12, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-3);
    EXPECT_NEAR(p[1], 0.0f, 1e-3);
    const float expected = (float) (2.0 * std::atan(20.0 / ((double) 1.2f * std::abs((double) cam.eyeZ))));
    EXPECT_FLOAT_EQ(cam.fieldOfView, expected);
    EXPECT_EQ(gSettings.displayCameraPanX, (double) cam.panX);

    // A simulated tool position shown in the view wins.
    Position9 sim;
    sim.SetZero();
    sim.axis[0] = -7;
    sim.axis[1] = 9;
    sim.axis[2] = 3;
    view->SetSimPosition(true, sim);
    Run(161);
    ASSERT_TRUE(SceneTest::ViewFrames(*view, 2));
    ViewPoint(Camera(), -7, 9, 3, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-3);
    EXPECT_NEAR(p[1], 0.0f, 1e-3);
}

// While another thread holds the machine lock (a driver's exchange, a
// frame reading the position) Zoom Position goes to the last position the
// view read, not to the camera's old centre; once the lock is free, to the
// position as it is then.
TEST_F(ViewCmds, ZoomPositionUsesTheLastKnownPositionWhileTheMachineLockIsBusy)
{
    OpenView();
    view->SetCameraAngle((float) -kSixthPi, (float) -kSixthPi, 0.0f);
    SetWorkOrigin(5, -3, 1);
    SetMachinePosition(40, -25, 12);
    ASSERT_TRUE(SceneTest::ViewFrames(*view, 2));   // read by a frame

    // Another thread takes the lock, moves the position and keeps the lock
    // until the command has run.
    std::promise<void> held, release;
    std::thread holder([&] {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.machinePosition.axis[0] = -70;
        machine.machinePosition.axis[1] = 55;
        machine.machinePosition.axis[2] = -4;
        held.set_value();
        release.get_future().wait();
    });
    const bool isHeld = held.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (isHeld)
    {
        Run(161);
        EXPECT_TRUE(SceneTest::ViewFrames(*view, 2));
    }
    release.set_value();
    holder.join();
    ASSERT_TRUE(isHeld);
    float p[4];
    ViewPoint(Camera(), 40, -25, 12, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-3);
    EXPECT_NEAR(p[1], 0.0f, 1e-3);

    // Free again: the position the holder left, once the view has read it.
    ASSERT_TRUE(SceneTest::ViewFrames(*view, 2));
    Run(161);
    ASSERT_TRUE(SceneTest::ViewFrames(*view, 2));
    ViewPoint(Camera(), -70, 55, -4, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-3);
    EXPECT_NEAR(p[1], 0.0f, 1e-3);
}

TEST_F(ViewCmds, ZoomPartWithAndWithoutProgram)
{
    loader = std::make_unique<GCode_Loader>();
    gGCodeLoader = loader.get();
    OpenView();
    const float d = std::abs(Camera().eyeZ);
    auto fovFor = [d](double h) { return (float) (2.0 * std::atan(h / ((double) 1.2f * d))); };

    const struct
    {
        double neg, pos, half;
    } cases[] = {
        {-50, 100, 90},   // no program: the X travel, 150 x 1.2, halved
        {0, 0, 25},       // nor limits
    };
    for (const auto& c : cases)
    {
        gSettings.motionLimitNeg[0] = c.neg;
        gSettings.motionLimitPos[0] = c.pos;
        view->SetCameraPan(12, 34);
        Run(162);
        EXPECT_FLOAT_EQ(Camera().fieldOfView, fovFor(c.half)) << c.pos;
        EXPECT_NEAR(Camera().panX, 0.0f, 1e-4);
        EXPECT_NEAR(Camera().panY, 0.0f, 1e-4);
    }

    // A program: the middle of its feed moves in the middle, twice its
    // larger extent across.
    gCompOpenGL = nullptr;
    view.reset();
    Load("G90 G21\nG0 X-20 Y0 Z5\nG1 Z0 F100\nG1 X80 Y40\nG0 Z5\nM30\n");
    OpenView();
    view->SetCameraAngle((float) -kSixthPi, (float) -kSixthPi, 0.0f);
    Run(162);
    const Position9 fmin = loader->GetFeedExtentsMin(), fmax = loader->GetFeedExtentsMax();
    const Position9 amin = loader->GetExtentsMin(), amax = loader->GetExtentsMax();
    ASSERT_NEAR(amax.axis[0] - amin.axis[0], 100.0, 1e-9);
    float p[4];
    ViewPoint(Camera(), (fmin.axis[0] + fmax.axis[0]) / 2, (fmin.axis[1] + fmax.axis[1]) / 2,
              (fmin.axis[2] + fmax.axis[2]) / 2, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-3);
    EXPECT_NEAR(p[1], 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(Camera().fieldOfView, fovFor(100.0));
}

// Every show flag: toggled, ticked when set, the command states refreshed.
TEST_F(ViewCmds, ShowFlagsToggleAndTick)
{
    const struct
    {
        int id;
        int SettingsStruct::*field;
    } cases[] = {
        {166, &SettingsStruct::displayGrid},          {167, &SettingsStruct::displayAxesLines},
        {168, &SettingsStruct::displayAxesCenter},    {169, &SettingsStruct::displayLimits},
        {170, &SettingsStruct::displayExtents},       {171, &SettingsStruct::displayToolpathHistory},
        {173, &SettingsStruct::displayHoover},        {174, &SettingsStruct::displayCompleted},
        {175, &SettingsStruct::displayDepthTest},     {176, &SettingsStruct::displayMultisample},
        {177, &SettingsStruct::displayObjects},       {179, &SettingsStruct::displayPanelPos},
        {180, &SettingsStruct::displayPanel3D},       {181, &SettingsStruct::displayPanelGCode},
    };
    for (const auto& c : cases)
    {
        gSettings.*c.field = 5;   // any non-zero value counts as on
        const int refreshes = command->GetRefreshCount();
        Run(c.id);
        EXPECT_EQ(gSettings.*c.field, 0) << c.id;
        EXPECT_FALSE(Ticked(c.id)) << c.id;
        Run(c.id);
        EXPECT_EQ(gSettings.*c.field, 1) << c.id;
        EXPECT_TRUE(Ticked(c.id)) << c.id;
        EXPECT_GE(command->GetRefreshCount(), refreshes + 2) << c.id;
    }
}

TEST_F(ViewCmds, ShowGaugesKeepsTheStyle)
{
    const struct
    {
        int before, after;
        bool ticked;
    } cases[] = {{0, 0, false}, {7, -7, false}, {-7, 7, true}, {3, -3, false}};
    for (const auto& c : cases)
    {
        gSettings.displayGauges = c.before;
        Run(172);
        EXPECT_EQ(gSettings.displayGauges, c.after) << c.before;
        EXPECT_EQ(Ticked(172), c.ticked) << c.before;
    }
}

// The number of magenta pixels (the history's colour, blended as a thin
// line is): red and blue well up, green low.
int CountMagenta(const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const juce::Colour c = image.getPixelAt(x, y);
            if (c.getRed() > 80 && c.getBlue() > 80 && c.getGreen() < 50)
                ++n;
        }
    return n;
}

// Switching the history off empties it: switched on again, the view draws
// none of the earlier path.
TEST_F(ViewCmds, ToolpathHistoryClears)
{
    gSettings.displayGrid = 0;
    gSettings.displayAxesLines = 0;
    gSettings.color3DToolpathHistory = 0xffff00ff;
    gSettings.color3DBack = 0xff000000;
    OpenView();
    view->SetFieldOfView(0.02f);   // 200 units across
    for (int i = 0; i <= 20; ++i)
    {
        SetMachinePosition(-60 + 6 * i, 30 - 3 * i, 0);
        view->PollPosition();
    }
    ASSERT_GT(CountMagenta(SceneTest::GrabView(*view, "history-before")), 50);

    Run(171);
    EXPECT_EQ(gSettings.displayToolpathHistory, 0);
    Run(171);
    EXPECT_EQ(gSettings.displayToolpathHistory, 1);
    EXPECT_EQ(CountMagenta(SceneTest::GrabView(*view, "history-after")), 0);
}

// Two pictures alike but for rounding at edges: under 0.2 % of the pixels
// differ by more than a little.
void ExpectSamePicture(const juce::Image& a, const juce::Image& b)
{
    ASSERT_EQ(a.getWidth(), b.getWidth());
    ASSERT_EQ(a.getHeight(), b.getHeight());
    int differ = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const juce::Colour p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            if (std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                    std::abs(p.getBlue() - q.getBlue()) > 24)
                ++differ;
        }
    EXPECT_LT(differ, a.getWidth() * a.getHeight() / 500) << differ << " pixels differ";
}

// Following on centres the tool position; following off again moves the
// centre back to the work origin, where the view's frames keep it, and
// leaves the picture as it was.
TEST_F(ViewCmds, FollowOnAndOffKeepsThePicture)
{
    Load("G90 G21\nG0 X0 Y0 Z0\nG1 X60 Y30 F100\nG2 X90 Y0 I15 J-15\nM30\n");
    OpenView();
    view->ReloadToolpath();
    view->SetFieldOfView(0.025f);
    view->SetCameraAngle((float) -kSixthPi, (float) -kSixthPi, 0.0f);
    view->SetCameraPan(-20, 10);
    SetWorkOrigin(10, 5, 0);
    SetMachinePosition(30, 20, 5);
    const juce::Image before = SceneTest::GrabView(*view, "follow-before");

    Run(163);
    EXPECT_EQ(gSettings.displayFollowPosition, 1);
    EXPECT_TRUE(Ticked(163));
    const juce::Image on = SceneTest::GrabView(*view, "follow-on");
    ViewCamera cam = Camera();
    EXPECT_EQ(cam.centreX, 30.0f);
    EXPECT_EQ(cam.centreY, 20.0f);
    EXPECT_EQ(cam.centreZ, 5.0f);
    EXPECT_NEAR(cam.panX, 0.0f, 1e-4);
    EXPECT_NEAR(cam.panY, 0.0f, 1e-4);

    Run(163);
    EXPECT_EQ(gSettings.displayFollowPosition, 0);
    EXPECT_FALSE(Ticked(163));
    const juce::Image off = SceneTest::GrabView(*view, "follow-off");
    cam = Camera();
    EXPECT_EQ(cam.centreX, 10.0f);
    EXPECT_EQ(cam.centreY, 5.0f);
    EXPECT_EQ(cam.centreZ, 0.0f);
    ExpectSamePicture(on, off);

    // Following moved the picture in the first place (the test sees a change).
    int moved = 0;
    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            moved += before.getPixelAt(x, y) != on.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(moved, 100);
}

TEST_F(ViewCmds, CenterZeroStopsFollowing)
{
    OpenView();
    SetMachinePosition(30, 20, 5);
    Run(163);
    ASSERT_TRUE(Ticked(163));
    view->SetCameraPan(3, 4);
    const int refreshes = command->GetRefreshCount();
    Run(164);
    EXPECT_EQ(gSettings.displayFollowPosition, 0);
    EXPECT_FALSE(Ticked(163));
    // A frame that began while the view still followed puts the machine
    // position back as the centre; the frames after the command keep the
    // origin. Checked once the view has drawn what the command set.
    ASSERT_TRUE(SceneTest::ViewFrames(*view, 2));
    const ViewCamera cam = Camera();
    EXPECT_EQ(cam.centreX, 0.0f);
    EXPECT_EQ(cam.centreY, 0.0f);
    EXPECT_EQ(cam.centreZ, 0.0f);
    EXPECT_EQ(cam.panX, 0.0f);
    EXPECT_EQ(cam.panY, 0.0f);
    EXPECT_GT(command->GetRefreshCount(), refreshes);
}

// Without the view, the flags and ticks still change and nothing breaks.
TEST_F(ViewCmds, WithoutTheView)
{
    ASSERT_EQ(gCompOpenGL, nullptr);
    for (int id : {155, 156, 157, 158, 159, 160, 161, 162, 164})
        Run(id);
    gSettings.displayFollowPosition = 0;
    Run(163);
    EXPECT_EQ(gSettings.displayFollowPosition, 1);
    EXPECT_TRUE(Ticked(163));
    Run(182);
    EXPECT_EQ(gSettings.displayGauges, 7);
    // The plain menus have no handler.
    EXPECT_FALSE(command->Execute(165));
    EXPECT_FALSE(command->Execute(178));
}

TEST(ResetWindowPlace, SizeByTheUsableArea)
{
    const struct
    {
        int x, y, w, h;
        Command::WindowPlace place;
    } cases[] = {
        {0, 0, 1920, 1080, {510, 200, 900, 680}},
        {0, 0, 2560, 1440, {640, 360, 1280, 720}},
        {0, 0, 1024, 768, {112, 84, 800, 600}},
        {0, 0, 640, 480, {20, 40, 600, 400}},
        {0, 0, 800, 600, {80, 60, 640, 480}},
        {0, 0, 1920, 1001, {510, 160, 900, 680}},
        {100, 50, 1921, 1001, {420, 190, 1280, 720}},
        {0, 0, 1921, 1000, {560, 200, 800, 600}},
        {0, 0, 700, 481, {30, 0, 640, 480}},
        {-1280, 0, 1280, 1024, {-1090, 172, 900, 680}},
        {0, 0, 301, 201, {-150, -100, 600, 400}},
    };
    for (const auto& c : cases)
    {
        const Command::WindowPlace p = Command::GetResetWindowPlace(c.x, c.y, c.w, c.h);
        EXPECT_EQ(p.x, c.place.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.place.y) << c.w << "x" << c.h;
        EXPECT_EQ(p.w, c.place.w) << c.w << "x" << c.h;
        EXPECT_EQ(p.h, c.place.h) << c.w << "x" << c.h;
    }
}

// Reset Windows: camera, view flags with their ticks, the window's place on
// this screen, the tool windows' places and the three panels.
class ResetWindowsScreen : public ViewCmds
{
};

TEST_F(ResetWindowsScreen, DefaultsOnThisScreen)
{
    // The screen the test runs on and the window it expects.
    const char* screen = std::getenv("BREV_SCREEN");
    const std::string name = screen != nullptr ? screen : "1280x1024";
    const struct
    {
        const char* screen;
        int x, y, w, h;
    } expected[] = {
        {"1280x1024", 190, 172, 900, 680}, {"1920x1080", 510, 200, 900, 680}, {"2560x1440", 640, 360, 1280, 720},
        {"1024x768", 112, 84, 800, 600},   {"640x480", 20, 40, 600, 400},
    };
    const auto* want = &expected[0];
    for (const auto& e : expected)
        if (name == e.screen)
            want = &e;
    ASSERT_EQ(name, want->screen) << "no expectation for this screen";

    OpenView();
    view->SetCameraAngle(1, 2, 3);
    view->SetCameraCenter(4, 5, 6);
    view->SetCameraPan(7, 8);
    SettingsStruct& s = gSettings;
    s.displayCameraPerspectiveX = s.displayCameraPerspectiveY = 0.5;
    s.displayFollowPosition = 1;
    s.displayGrid = s.displayAxesLines = s.displayAxesCenter = s.displayLimits = s.displayExtents = 0;
    s.displayToolpathHistory = s.displayHoover = s.displayCompleted = s.displayMultisample = s.displayObjects = 0;
    s.displayDepthTest = 1;
    s.displayGauges = -3;
    s.displayState = 2;
    s.displayX = s.displayY = s.displayW = s.displayH = 11;
    s.displayBar1 = s.displayBar2 = 99;
    s.displayDlgX = s.displayDlgY = s.displayLogX = s.displayLogY = s.displayCamX = s.displayCamY = 44;
    s.displayLogW = s.displayLogH = s.displayCamW = s.displayCamH = 55;
    s.displayPanelPos = s.displayPanel3D = s.displayPanelGCode = 0;
    for (int id = 163; id <= 181; ++id)
        if (CommandItem* item = command->GetItem(id))
            item->ticked.store(id == 175);

    Run(182);

    EXPECT_EQ(s.displayCameraPerspectiveX, -kSixthPi);
    EXPECT_EQ(s.displayCameraPerspectiveY, -kSixthPi);
    const ViewCamera cam = Camera();
    EXPECT_EQ(cam.angleX, (float) -kSixthPi);
    EXPECT_EQ(cam.angleY, (float) -kSixthPi);
    EXPECT_EQ(cam.angleZ, 0.0f);
    EXPECT_EQ(cam.centreX, 0.0f);
    EXPECT_EQ(cam.centreY, 0.0f);
    EXPECT_EQ(cam.centreZ, 0.0f);
    EXPECT_EQ(cam.panX, 0.0f);
    EXPECT_EQ(cam.panY, 0.0f);

    const struct
    {
        int id;
        int value;
        int SettingsStruct::*field;
    } flags[] = {
        {163, 0, &SettingsStruct::displayFollowPosition}, {166, 1, &SettingsStruct::displayGrid},
        {167, 1, &SettingsStruct::displayAxesLines},      {168, 1, &SettingsStruct::displayAxesCenter},
        {169, 1, &SettingsStruct::displayLimits},         {170, 1, &SettingsStruct::displayExtents},
        {171, 1, &SettingsStruct::displayToolpathHistory},{172, 7, &SettingsStruct::displayGauges},
        {173, 1, &SettingsStruct::displayHoover},         {174, 1, &SettingsStruct::displayCompleted},
        {175, 0, &SettingsStruct::displayDepthTest},      {176, 1, &SettingsStruct::displayMultisample},
        {177, 1, &SettingsStruct::displayObjects},        {179, 1, &SettingsStruct::displayPanelPos},
        {180, 1, &SettingsStruct::displayPanel3D},        {181, 1, &SettingsStruct::displayPanelGCode},
    };
    for (const auto& f : flags)
    {
        EXPECT_EQ(s.*f.field, f.value) << f.id;
        EXPECT_EQ(Ticked(f.id), f.value != 0) << f.id;
    }

    EXPECT_EQ(s.displayState, 0);
    EXPECT_EQ(s.displayX, want->x);
    EXPECT_EQ(s.displayY, want->y);
    EXPECT_EQ(s.displayW, want->w);
    EXPECT_EQ(s.displayH, want->h);
    EXPECT_EQ(s.displayBar1, 260);
    EXPECT_EQ(s.displayBar2, 260);
    EXPECT_EQ(s.displayLogW, 542);
    EXPECT_EQ(s.displayLogH, 480);
    EXPECT_EQ(s.displayCamW, 480);
    EXPECT_EQ(s.displayCamH, 310);
    for (int v : {s.displayDlgX, s.displayDlgY, s.displayLogX, s.displayLogY, s.displayCamX, s.displayCamY})
        EXPECT_EQ(v, -1);
}

} // namespace
