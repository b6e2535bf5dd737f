// The main window's start-up and shutdown on a fresh profile: geometry,
// title, menu bar, the long-lived objects and their order, the ready mark,
// the kinematics script, and a shutdown while threads still work.

#include "MainWindowTestSupport.h"
#include "core/Report.h"
#include "XGrab.h"

#include "controller/ControllerList.h"
#include "interp/LineList.h"
#include "kinematics/KinematicsBase.h"
#include "host/HostApi.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/MainFormComponent.h"
#include "ui/mainwindow/UIState.h"
#include "ui/toolkit/WindowArea.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_LED.h"
#include "ui/toolkit/UIColours.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "preview/GCodeLoader.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace MainWindowTest;

namespace
{
template <typename T>
bool Set(T* const& pointer)
{
    // Read while the message thread writes it: one aligned word, read atomically.
    return __atomic_load_n(&pointer, __ATOMIC_ACQUIRE) != nullptr;
}

// The length of the true prefix of the flags; -1 when a flag after it is
// true as well.
int Prefix(const bool (&flags)[9])
{
    int n = 0;
    while (n < 9 && flags[n])
        ++n;
    for (int i = n; i < 9; ++i)
        if (flags[i])
            return -1;
    return n;
}

// The flags are read last one first: each turns true for good and in
// order, so a later flag seen true means that every earlier one, read after
// it, is true too, however far the message thread gets meanwhile.

// How many of the long-lived objects exist, counted in their order of
// creation; -1 when a later one exists while an earlier one does not.
int CreatedPrefix()
{
    bool set[9];
    set[8] = Set(gMainForm);
    set[7] = Set(gCompOpenGL);
    set[6] = Set(gCompGCode);
    set[5] = Set(gGCodeLoader);
    set[4] = Set(gCommand);
    set[3] = Set(gMotionEngine);
    set[2] = Set(gMachineState);
    set[1] = Set(gKinematics);
    set[0] = Set(gControllerList);
    return Prefix(set);
}

// How many of them are gone, counted in the shutdown's order of deletion;
// -1 when a later one is gone while an earlier one is not.
int DeletedPrefix()
{
    bool gone[9];
    gone[8] = !Set(gControllerList);
    gone[7] = !Set(gKinematics);
    gone[6] = !Set(gMachineState);
    gone[5] = !Set(gMotionEngine);
    gone[4] = !Set(gCommand);
    gone[3] = !Set(gGCodeLoader);
    gone[2] = !Set(gMainForm);
    gone[1] = !Set(gCompGCode);
    gone[0] = !Set(gCompOpenGL);
    return Prefix(gone);
}

// The window as the X server shows it once the LED has had its ten refresh
// ticks and the 3D view its final bounds and frames drawn at them (the
// first one of a GL context can take long under load). BREV_SCREENSHOT_DIR
// keeps the picture there for a person to look at.
juce::Image GrabWindow(MainWindow& w, const juce::String& name)
{
    for (int i = 0; i < 10; ++i)
        gUIStateManager.OnTick();
    EXPECT_TRUE(GuiTest::WaitFor([] { return !Layout_MainRight::IsView3DPending(); }, 10));
    if (gCompOpenGL != nullptr)
    {
        // A frame is counted before its buffers are swapped: once the third
        // one is counted, the second is on the screen.
        const int start = gCompOpenGL->GetContext().GetFrameCount();
        EXPECT_TRUE(GuiTest::WaitFor([&] {
            gCompOpenGL->RepaintNow();
            return gCompOpenGL->GetContext().GetFrameCount() >= start + 3;
        }));
    }
    GuiTest::RunLoop(100);
    const juce::Image image = GuiTest::GrabComponent(w);
    if (const char* dir = std::getenv("BREV_SCREENSHOT_DIR"))
        GuiTest::SavePng(image, juce::File(dir).getChildFile(name + ".png"));
    return image;
}

// The share of the component's pixels in the picture of the window that
// have exactly the colour (alpha ignored).
double ShareOf(const juce::Image& image, juce::Component& window, juce::Component& c, juce::Colour colour)
{
    const juce::Rectangle<int> area =
        window.getLocalArea(&c, c.getLocalBounds()).getIntersection(image.getBounds());
    if (area.isEmpty())
        return 0.0;
    const uint32_t rgb = colour.getARGB() & 0xffffffu;
    long n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if ((image.getPixelAt(x, y).getARGB() & 0xffffffu) == rgb)
                ++n;
    return static_cast<double>(n) / (static_cast<double>(area.getWidth()) * area.getHeight());
}

// Pixels in the component's area within the tolerance of the colour.
int CountNear(const juce::Image& image, juce::Component& window, juce::Component& c, juce::Colour colour,
              int tolerance)
{
    const juce::Rectangle<int> area =
        window.getLocalArea(&c, c.getLocalBounds()).getIntersection(image.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (GuiTest::ColourNear(image.getPixelAt(x, y), colour, tolerance, 255))
                ++n;
    return n;
}

bool AllNull()
{
    return gControllerList == nullptr && gKinematics == nullptr && gMachineState == nullptr
        && gMotionEngine == nullptr && gCommand == nullptr && gGCodeLoader == nullptr && gCompGCode == nullptr
        && gCompOpenGL == nullptr && gMainForm == nullptr;
}
} // namespace

class StartUp : public WindowEnv
{
};

TEST_F(StartUp, NewProfileOpensCentredWithItsTitleAndTheMenuBarInTheTitleBar)
{
    ASSERT_TRUE(AllNull());
    EXPECT_FALSE(MainWindowState::IsAnyReady());
    MainWindow& w = OpenWindow();

    // 0.6 of the 1920 x 1080 screen, centred.
    EXPECT_EQ(juce::Rectangle<int>(384, 216, 1152, 648), w.getBounds());
    EXPECT_EQ(juce::String("Brevantic"), w.getName());
    EXPECT_EQ(24, w.getTitleBarHeight());
    EXPECT_TRUE(w.isShowing());
    EXPECT_TRUE(w.IsReady());
    EXPECT_TRUE(MainWindowState::IsReady(gMainForm));

    // In the title bar, right of the icon; as wide as the five names.
    juce::MenuBarComponent& bar = w.GetMenuBar();
    EXPECT_EQ(&w, bar.getParentComponent());
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(40, bar.getX());
    EXPECT_EQ(2, bar.getY());
    EXPECT_EQ(22, bar.getHeight());
    int width = 0;
    const juce::StringArray names = w.getMenuBarNames();
    for (int i = 0; i < names.size(); ++i)
        width += w.getLookAndFeel().getMenuBarItemWidth(bar, i, names[i]);
    EXPECT_EQ(width, bar.getWidth());
    EXPECT_EQ(bar.getBounds(), GetWindowArea(&w));

    // Every object, the form as the content (not owned) with the 3D view in
    // its layout, the timers running.
    EXPECT_EQ(9, CreatedPrefix());
    ASSERT_NE(nullptr, gMainForm);
    EXPECT_EQ(gMainForm->GetComponent(), w.getContentComponent());
    EXPECT_EQ(gCompOpenGL, &gMainForm->GetLayout()->GetRightColumn().GetView3D());
    EXPECT_TRUE(gUIStateManager.IsRunning());
    EXPECT_TRUE(gCommand->GetItem(263)->ticked.load());
    EXPECT_FALSE(gCommand->GetItem(264)->ticked.load());
    // The missing default M-code scripts are written.
    for (int n = 2; n <= 6; ++n)
        EXPECT_TRUE(std::filesystem::exists(ProfileFolder() / "Scripts" / ("M" + std::to_string(n) + ".gcode"))) << n;

    CloseWindow();
    EXPECT_TRUE(AllNull());
    EXPECT_FALSE(MainWindowState::IsAnyReady());
    EXPECT_FALSE(gUIStateManager.IsRunning());
    EXPECT_TRUE(GetWindowArea(nullptr).isEmpty());
    // The geometry of the shown window reached the settings.
    EXPECT_EQ(384, gSettings.displayX);
    EXPECT_EQ(216, gSettings.displayY);
    EXPECT_EQ(1152, gSettings.displayW);
    EXPECT_EQ(648, gSettings.displayH);
    EXPECT_EQ(0, gSettings.displayState);
}

TEST_F(StartUp, ObjectsAppearInOrderAndTheWindowIsReadyOnlyOnceAllExist)
{
    std::atomic<bool> stop{false};
    std::atomic<bool> outOfOrder{false};
    std::atomic<bool> readyEarly{false};
    std::atomic<int> most{0};
    std::thread watcher([&] {
        while (!stop.load())
        {
            const bool ready = MainWindowState::IsAnyReady();
            const int n = CreatedPrefix();
            if (n < 0)
                outOfOrder.store(true);
            if (ready && n != 9)
                readyEarly.store(true);
            most.store(std::max(most.load(), n));
        }
    });
    OpenWindow();
    EXPECT_TRUE(MainWindowState::IsAnyReady());
    stop.store(true);
    watcher.join();
    EXPECT_FALSE(outOfOrder.load());
    EXPECT_FALSE(readyEarly.load());
    EXPECT_EQ(9, most.load());

    // Deleted in the shutdown's order, the ready mark withdrawn first.
    stop.store(false);
    std::atomic<bool> readyLate{false};
    std::atomic<int> deleted{0};
    outOfOrder.store(false);
    std::thread shutdownWatcher([&] {
        while (!stop.load())
        {
            // Something gone means the mark was withdrawn before.
            const int n = DeletedPrefix();
            const bool ready = MainWindowState::IsAnyReady();
            if (n < 0)
                outOfOrder.store(true);
            if (ready && n != 0)
                readyLate.store(true);
            deleted.store(std::max(deleted.load(), n));
        }
    });
    CloseWindow();
    stop.store(true);
    shutdownWatcher.join();
    EXPECT_FALSE(outOfOrder.load());
    EXPECT_FALSE(readyLate.load());
    EXPECT_EQ(9, DeletedPrefix());
    EXPECT_FALSE(MainWindowState::IsAnyReady());
}

TEST_F(StartUp, HostSeesTheSystemReadyOnlyWhileTheWindowIs)
{
    gIsRunning.store(true);
    EXPECT_FALSE(GetIsReady());
    OpenWindow();
    EXPECT_TRUE(GetIsReady());
    CloseWindow();
    EXPECT_FALSE(GetIsReady());
    gIsRunning.store(false);
}

TEST_F(StartUp, DisplaySettingsResizeTheTitleBarAndMoveTheMenuBar)
{
    MainWindow& w = OpenWindow();
    gSettings.displayMenuSize = 40;
    w.ApplyWindowDisplaySettings();
    EXPECT_EQ(40, w.getTitleBarHeight());
    EXPECT_EQ(juce::Rectangle<int>(40, 2, w.GetMenuBar().getWidth(), 38), w.GetMenuBar().getBounds());
    EXPECT_EQ(w.GetMenuBar().getBounds(), GetWindowArea(&w));
}

TEST_F(StartUp, MachineDescriptionBecomesTheTitle)
{
    // Longer than the field: the settings keep what fits.
    juce::String text;
    while (text.length() < 4000)
        text << juce::String::charToString(0x0416) << juce::String::charToString(0x6F22);
    const int n = static_cast<int>(sizeof gSettings.description / sizeof gSettings.description[0]) - 1;
    const juce::String kept = text.substring(0, n);
    wcsncpy(gSettings.description, kept.toWideCharPointer(), static_cast<size_t>(n));
    gSettings.description[n] = 0;
    MainWindow& w = OpenWindow();
    EXPECT_EQ(kept, w.getName());
}

TEST_F(StartUp, StoredBoundsAreRestoredHeldToTheLimitsOrReplacedWhenOnNoDisplay)
{
    struct Case
    {
        juce::Rectangle<int> stored;
        juce::Rectangle<int> opened;
    };
    const Case cases[] = {
        {{100, 50, 800, 600}, {100, 50, 800, 600}},
        // The smallest and largest size the window may take.
        {{10, 20, 100, 100}, {10, 20, 640, 480}},
        {{0, 0, 9000, 9000}, {0, 0, 2560, 1440}},
        // No display shows it: as a new profile's window.
        {{5000, 4000, 800, 600}, {384, 216, 1152, 648}},
        {{-3000, 100, 800, 600}, {384, 216, 1152, 648}},
    };
    for (const Case& c : cases)
    {
        gSettings.displayX = c.stored.getX();
        gSettings.displayY = c.stored.getY();
        gSettings.displayW = c.stored.getWidth();
        gSettings.displayH = c.stored.getHeight();
        MainWindow& w = OpenWindow();
        EXPECT_EQ(c.opened, w.getBounds()) << c.stored.toString();
        CloseWindow();
    }
}

TEST_F(StartUp, MovedWindowIsStoredAndFullScreenIsRestoredAndLeft)
{
    MainWindow& w = OpenWindow();
    w.setBounds(120, 80, 900, 700);
    EXPECT_EQ(120, gSettings.displayX);
    EXPECT_EQ(80, gSettings.displayY);
    EXPECT_EQ(900, gSettings.displayW);
    EXPECT_EQ(700, gSettings.displayH);
    EXPECT_EQ(0, gSettings.displayState);
    CloseWindow();

    gSettings.displayState = 1;
    MainWindow& full = OpenWindow();
    EXPECT_TRUE(full.isFullScreen());
    EXPECT_EQ(1, gSettings.displayState);
    full.setFullScreen(false);
    GuiTest::Settle();
    EXPECT_FALSE(full.isFullScreen());
    CloseWindow();
    EXPECT_EQ(0, gSettings.displayState);
    EXPECT_EQ(juce::Rectangle<int>(120, 80, 900, 700),
              juce::Rectangle<int>(gSettings.displayX, gSettings.displayY, gSettings.displayW, gSettings.displayH));
}

TEST_F(StartUp, FailingKinematicsScriptIsLoggedAndAlertedOnceAndTheWindowOpens)
{
    WriteFile(ProfileFolder() / "Kinematics.txt", "function Forward(a, b) {\n  return (;\n");
    MainWindow& w = OpenWindow();
    EXPECT_TRUE(Report::LogContains("ERROR: Kinematics failed to initialize"));
    EXPECT_EQ(1, CountAlerts("ERROR: Kinematics failed to initialize!"));
    EXPECT_EQ(1, CountAlerts());
    EXPECT_TRUE(w.isShowing());
    EXPECT_TRUE(w.IsReady());
}

TEST_F(StartUp, EmptyOrMissingKinematicsScriptGivesNeitherLogLineNorAlert)
{
    for (const bool write : {false, true})
    {
        if (write)
            WriteFile(ProfileFolder() / "Kinematics.txt", "");
        Report::ClearLog();
        OpenWindow();
        EXPECT_FALSE(Report::LogContains("Kinematics failed")) << write;
        EXPECT_EQ(0, CountAlerts()) << write;
        CloseWindow();
    }
}

TEST_F(StartUp, ShutdownWhileAJobAndAPreviewPassRunLeavesNoThreadBehind)
{
    gSettings.speedTraverse = 60;
    OpenWindow();
    ASSERT_TRUE(GuiTest::WaitFor([&] { return MachinePosition().IsAllSet(); }));
    // A long job on the engine's thread (File/Exit allows one).
    ASSERT_TRUE(gMotionEngine->Start(nullptr, 0, 0, 1, "G1 X500 F60\nG1 X0\n"));
    // A long program in the preview.
    std::string program;
    for (int i = 0; i < 200000; ++i)
        program += "G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i % 37) + " F100\n";
    gProgram.Clear();
    ASSERT_GT(gProgram.LoadFromMemory(program.c_str(), static_cast<int>(program.size())), 0);
    gProgram.BuildIndex();
    gGCodeLoader->Start();
    CloseWindow();
    EXPECT_TRUE(AllNull());
    EXPECT_EQ(0, CountAlerts()) << AlertTexts();
    // Posted work that arrives now finds nothing to act on.
    GuiTest::RunLoop(200);
}

TEST_F(StartUp, PictureOfTheWindowInTheGreyColourSet)
{
    MainWindow& w = OpenWindow();
    const juce::Image image = GrabWindow(w, "window-grey");
    ASSERT_TRUE(image.isValid());
    auto rgb = [&](juce::Point<int> p) { return image.getPixelAt(p.x, p.y).getARGB() & 0xffffffu; };
    auto at = [&](juce::Component& c, int x, int y) { return w.getLocalPoint(&c, juce::Point<int>(x, y)); };

    // The frame, the title bar left of the menus and right of them.
    EXPECT_EQ(0x282828u, rgb({0, 300}));
    EXPECT_EQ(0x282828u, rgb({w.getWidth() - 1, 300}));
    EXPECT_EQ(0x535353u, rgb({30, 20}));
    EXPECT_EQ(0x535353u, rgb({w.getWidth() - 300, 10}));

    // The top toolbar's frame, and its first button (Emergency Stop) red.
    juce::Toolbar* top = gMainForm->GetToolbar(0);
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(0x383838u, rgb(at(*top, 1, top->getHeight() / 2)));
    EXPECT_EQ(0x383838u, rgb(at(*top, top->getWidth() / 2, top->getHeight() - 2)));
    juce::Component* first = top->getNumItems() > 0 ? top->getItemComponent(0) : nullptr;
    ASSERT_NE(nullptr, first);
    int red = 0;
    for (int y = 0; y < first->getHeight(); ++y)
        for (int x = 0; x < first->getWidth(); ++x)
        {
            const juce::Colour c = image.getPixelAt(at(*first, x, y).x, at(*first, x, y).y);
            if (c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60)
                ++red;
        }
    EXPECT_GT(red, first->getWidth() * first->getHeight() / 20);

    // The 3D area shows the scene: mostly its background, on the screen.
    ASSERT_NE(nullptr, gCompOpenGL);
    EXPECT_TRUE(gCompOpenGL->isShowing());
    EXPECT_GT(gCompOpenGL->getWidth() * gCompOpenGL->getHeight(), 100 * 100);
    EXPECT_GT(ShareOf(image, w, *gCompOpenGL, juce::Colour(gSettings.color3DBack)), 0.5);

    // The LED dark green: the simulator is connected. The lamp shows its
    // own colour only along its core row (0.4 of the way down its circle);
    // above and below the gradient pales towards white.
    Comp_LED& led = gMainForm->GetFormComponent()->GetLED();
    const int core = static_cast<int>(std::lround(0.43 * led.getHeight() - 1.0));
    EXPECT_TRUE(GuiTest::ColourNear(juce::Colour(0xff000000 | rgb(at(led, led.getWidth() / 2, core))),
                                    juce::Colour(0xff006400), 12))
        << std::hex << rgb(at(led, led.getWidth() / 2, core));
}

// Every colour set the settings offer, the custom one from its default
// base: frame, title bar and toolbar frame in the set's colours, the menu
// names drawn in its text colour, the 3D area in the scene's own background.
TEST_F(StartUp, PictureOfTheWindowInEachColourSet)
{
    DeriveColourSet(3, static_cast<uint32_t>(gSettings.displayColorCustom));
    gSettings.color3DBack = 0xff102030;
    for (int set = 0; set < kUIColourSets; ++set)
    {
        SCOPED_TRACE("colour set " + std::to_string(set));
        gSettings.displayColorSet = set;
        MainWindow& w = OpenWindow();
        const juce::Image image = GrabWindow(w, "window-set" + juce::String(set));
        ASSERT_TRUE(image.isValid());
        auto rgb = [&](juce::Point<int> p) { return image.getPixelAt(p.x, p.y).getARGB() & 0xffffffu; };
        auto role = [&](int n) { return gUIColours[n][set].getARGB() & 0xffffffu; };

        // A transparent border role draws no frame.
        if (gUIColours[1][set].getAlpha() != 0)
        {
            EXPECT_EQ(role(1), rgb({0, 300}));
        }
        EXPECT_EQ(role(2), rgb({30, 20}));
        EXPECT_EQ(role(2), rgb({w.getWidth() - 300, 10}));
        juce::Toolbar* top = gMainForm->GetToolbar(0);
        ASSERT_NE(nullptr, top);
        EXPECT_EQ(role(6), rgb(w.getLocalPoint(top, juce::Point<int>(1, top->getHeight() / 2))));

        // The menu names stand out in the text colour (at 0.8 while the
        // pointer is elsewhere).
        const juce::Colour text = gUIColours[2][set].overlaidWith(gUIColours[12][set].withMultipliedAlpha(0.8f));
        EXPECT_GT(CountNear(image, w, w.GetMenuBar(), text, 4), 100);

        ASSERT_NE(nullptr, gCompOpenGL);
        EXPECT_GT(ShareOf(image, w, *gCompOpenGL, juce::Colour(gSettings.color3DBack)), 0.5);
        CloseWindow();
    }
}
