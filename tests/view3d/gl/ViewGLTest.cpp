// The real 3D view component on Mesa's llvmpipe: a previewed program drawn
// where the camera maths put it, mouse control, hover and selection, the
// extents boxes and the machine model, grabbed from the X server.

#include "GLTestView.h"
#include "RealViewSupport.h"
#include "SceneTestSupport.h"

#include "../../../tools/ToolProfile.h"
#include "controller/MachineState.h"
#include "interp/LineList.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "preview/GCodeLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
using SceneTest::PixelOf;
using SceneTest::SaveShot;

// Traverse from the origin along X, a feed move up Y, a clockwise half
// circle down to Y 60 and back up, all at Z 0 (full alpha).
const char* const kProgram = "G90 G21 G17\n"      // 0
                             "G0 X0 Y0 Z0\n"      // 1
                             "G0 X100 Y0\n"       // 2 traverse
                             "G1 X100 Y80 F500\n" // 3 feed
                             "G2 X60 Y80 I-20 J0\n" // 4 arc through (80, 60)
                             "M30\n";

constexpr int kFeedLine = 3;
constexpr int kArcLine = 4;

void SetWide(wchar_t* out, size_t size, const juce::String& text)
{
    const std::wstring w = text.toWideCharPointer();
    std::wcsncpy(out, w.c_str(), size - 1);
    out[size - 1] = 0;
}

// Whether a pixel within radius of p has the colour (RGB within tolerance).
bool ColourNear(const juce::Image& image, juce::Point<float> p, juce::Colour colour, int radius = 2,
                int tolerance = 12)
{
    const int cx = juce::roundToInt(p.x), cy = juce::roundToInt(p.y);
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
        {
            if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
                continue;
            const juce::Colour c = image.getPixelAt(x, y);
            if (std::abs(c.getRed() - colour.getRed()) <= tolerance &&
                std::abs(c.getGreen() - colour.getGreen()) <= tolerance &&
                std::abs(c.getBlue() - colour.getBlue()) <= tolerance)
                return true;
        }
    return false;
}

juce::Colour Rgb(uint32_t argb)
{
    return juce::Colour(argb).withAlpha((uint8_t) 255);
}

// Holds the view's render thread in a frame that has answered the picks
// waiting, before it draws, from Hold until Release (or ten seconds): the
// events handled meanwhile are for a later frame to answer.
class PickGate
{
public:
    explicit PickGate(OpenGL_Context& c) : context(c)
    {
        context.SetPicksAnsweredHook([s = state] {
            std::unique_lock<std::mutex> lock(s->m);
            if (!s->closed)
                return;
            s->held = true;
            s->changed.notify_all();
            s->changed.wait_for(lock, std::chrono::seconds(10), [&] { return !s->closed; });
        });
    }
    ~PickGate()
    {
        Release();
        context.SetPicksAnsweredHook({});
    }

    // Asks for one frame and waits until it stands at the gate.
    bool Hold(Comp_OpenGL& view)
    {
        {
            std::lock_guard<std::mutex> lock(state->m);
            state->closed = true;
            state->held = false;
        }
        view.RepaintNow();
        return GuiTest::WaitFor([&] {
            std::lock_guard<std::mutex> lock(state->m);
            return state->held;
        });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(state->m);
        state->closed = false;
        state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex m;
        std::condition_variable changed;
        bool closed = false, held = false;
    };
    OpenGL_Context& context;
    std::shared_ptr<State> state = std::make_shared<State>();
};

class ViewGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = std::make_unique<SettingsStruct>(gSettings);
        folder = juce::File(juce::String(profile.path.string()));
        ToolProfile::SetUp(folder);
        SetWide(gSettings.profilePath, std::size(gSettings.profilePath), folder.getFullPathName() + "/");
        gSettings.profileName[0] = 0;
        // Only the toolpath, unless a test turns more on.
        gSettings.displayGrid = 0;
        gSettings.displayLimits = 0;
        gSettings.displayAxesLines = 0;
        gSettings.displayAxesCenter = 0;
        gSettings.displayExtents = 0;
        gSettings.displayMultisample = 0;
        gSettings.display3DRefresh = 50;   // view changes repaint at once
        gCompGCode = &panel;
        SceneTest::KeepGLDriversLoaded();
        // The X pointer off the view (wherever the last test left it): the
        // window shown under it would hear of it late, as a mouse move.
        juce::Desktop::setMousePosition({1270, 1010});
        GuiTest::Settle();
    }

    void TearDown() override
    {
        CloseView();
        gMachineState = nullptr;
        gCompGCode = nullptr;
        gGCodeLoader = nullptr;
        loader.reset();
        gProgram.Clear();
        gInterpreter.Setup(nullptr, nullptr, nullptr);
        gSettings = *saved;
    }

    void Load(const char* text)
    {
        gProgram.Clear();
        gProgram.LoadFromMemory(text, (int) std::strlen(text));
        loader = std::make_unique<GCode_Loader>();
        gGCodeLoader = loader.get();
        loader->RunPass();
        ASSERT_EQ(loader->GetEndState(), 1) << loader->GetErrorText();
    }

    void OpenView(int w = 600, int h = 450) { SceneTest::ShowView(view, w, h); }

    void CloseView()
    {
        gCompOpenGL = nullptr;
        view.reset();
    }

    bool Frames(int n) { return SceneTest::ViewFrames(*view, n); }

    // Waits until a frame has answered every hover pick asked so far (the
    // frame asked for by the mouse event itself).
    bool HoverAnswered(int seconds = 20)
    {
        const OpenGL_Context& c = view->GetContext();
        return GuiTest::WaitFor([&] { return c.GetHoverAnswered() >= c.GetHoverRequested(); }, seconds);
    }

    // Waits until the view has selected the line of its last double click.
    bool Selected()
    {
        return GuiTest::WaitFor([&] { return !view->IsSelectionWaiting(); });
    }

    juce::Image Grab(const char* shot) { return SceneTest::GrabView(*view, shot); }

    ViewCamera Camera() { return view->GetContext().GetCamera(); }

    // Mouse events handed to the view's window without moving the X pointer,
    // which stays off the view (SetUp): the server's own events of a moved
    // pointer come late, after the test's later events, and would ask for
    // the line under an old place.
    void Mouse(juce::Point<int> at, juce::ModifierKeys mods, int stepMs = 10)
    {
        const GuiTest::PeerPoint p = GuiTest::ToPeer(*view, at);
        ASSERT_NE(p.peer, nullptr);
        juce::ModifierKeys::currentModifiers = mods;
        p.peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p.pos, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 GuiTest::NextTime(stepMs));
    }
    void Move(juce::Point<int> at) { Mouse(at, {}); }
    void Down(juce::Point<int> at, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        Mouse(at, {}, 1000); // moved there first, a second after anything else
        Mouse(at, buttons);
    }
    void Drag(juce::Point<int> at, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        Mouse(at, buttons);
    }
    void Up(juce::Point<int> at) { Mouse(at, {}); }
    void DoubleClick(juce::Point<int> at)
    {
        Down(at);
        Up(at);
        Mouse(at, juce::ModifierKeys::leftButtonModifier);
        Up(at);
    }

    // Wheel steps up over the middle of the view, each zooming in by 1.1
    // (without moving the X pointer either).
    void ZoomIn(int steps)
    {
        const float fov = Camera().fieldOfView;
        const GuiTest::PeerPoint p = GuiTest::ToPeer(*view, {300, 225});
        ASSERT_NE(p.peer, nullptr);
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = 1;
        for (int i = 0; i < steps; ++i)
            p.peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p.pos, GuiTest::NextTime(1000),
                                     wheel);
        EXPECT_NEAR(Camera().fieldOfView, fov / std::pow(1.1, steps), 1e-6);
    }

    juce::Point<float> At(float x, float y, float z = 0) { return PixelOf(Camera(), x, y, z); }

    // The toolpath's moves each in their colour at sample points, and the
    // background well away from it.
    void ExpectToolpathPixels(const juce::Image& image, const std::string& when)
    {
        const ViewCamera cam = Camera();
        const juce::Colour traverse = Rgb(gSettings.color3DToolpathTraverse);
        const juce::Colour feed = Rgb(gSettings.color3DToolpathLine);
        const juce::Colour arc = Rgb(gSettings.color3DToolpathArc);
        for (float t : {0.3f, 0.6f, 0.9f})
        {
            EXPECT_TRUE(ColourNear(image, PixelOf(cam, 100 * t, 0, 0), traverse)) << when << " traverse " << t;
            EXPECT_TRUE(ColourNear(image, PixelOf(cam, 100, 80 * t, 0), feed)) << when << " feed " << t;
            const double a = -juce::MathConstants<double>::pi * t;   // clockwise from 0 to -pi
            EXPECT_TRUE(ColourNear(image, PixelOf(cam, 80 + 20 * (float) std::cos(a), 80 + 20 * (float) std::sin(a), 0),
                                   arc))
                << when << " arc " << t;
        }
        const juce::Colour back = Rgb(gSettings.color3DBack);
        for (const auto& p : {PixelOf(cam, 50, 40, 0), PixelOf(cam, -60, -60, 0), PixelOf(cam, 200, 200, 0)})
        {
            const int x = juce::roundToInt(p.x), y = juce::roundToInt(p.y);
            if (x >= 0 && y >= 0 && x < image.getWidth() && y < image.getHeight())
            {
                EXPECT_TRUE(GuiTest::ColourNear(image.getPixelAt(x, y), back, 2)) << when << " background " << x << "," << y;
            }
        }
    }

    TestSupport::TempDir profile{"brev-view"};
    juce::File folder;
    std::unique_ptr<SettingsStruct> saved;
    Comp_GCode panel;
    std::unique_ptr<GCode_Loader> loader;
    std::unique_ptr<Comp_OpenGL> view;
};

TEST_F(ViewGL, ToolpathWhereTheCameraPutsItInBothColourSets)
{
    for (int set : {0, 2})
    {
        SCOPED_TRACE(set);
        // The dark set has a black, the light one a white background.
        gSettings.color3DBack = set == 0 ? 0xff000000u : 0xffffffffu;
        // The view starts from the camera settings the last round left.
        gSettings.displayCameraFieldOfView = 0.1;
        gSettings.displayCameraAngleX = gSettings.displayCameraAngleY = -0.52359879;
        gSettings.displayCameraPanX = gSettings.displayCameraPanY = 0;
        Load(kProgram);
        OpenView();
        ASSERT_FALSE(view->GetContext().GetGLRenderer().isEmpty());
        // Zoomed so that the part fills a good share of the view.
        ZoomIn(10);
        EXPECT_NEAR(Camera().fieldOfView, 0.1 / std::pow(1.1, 10), 1e-6);
        EXPECT_NEAR(gSettings.displayCameraFieldOfView, 0.1 / std::pow(1.1, 10), 1e-6);
        ExpectToolpathPixels(Grab(set == 0 ? "view-dark" : "view-light"), "zoomed");

        // Right drag turns the view, 0.005 radians a pixel.
        const ViewCamera before = Camera();
        Down({300, 200}, juce::ModifierKeys::rightButtonModifier);
        Drag({330, 220}, juce::ModifierKeys::rightButtonModifier);
        Up({330, 220});
        EXPECT_NEAR(Camera().angleX, before.angleX + 20 * 0.005f, 1e-5);
        EXPECT_NEAR(Camera().angleY, before.angleY + 30 * 0.005f, 1e-5);
        EXPECT_NEAR(gSettings.displayCameraAngleX, Camera().angleX, 1e-6);
        EXPECT_NEAR(gSettings.displayCameraAngleY, Camera().angleY, 1e-6);
        ExpectToolpathPixels(Grab("view-turned"), "turned");

        // Left drag pans: the picture follows the mouse.
        const juce::Point<float> was = At(100, 0);
        Down({300, 200});
        Drag({260, 230});
        Up({260, 230});
        EXPECT_NEAR(gSettings.displayCameraPanX, Camera().panX, 1e-4);
        EXPECT_NEAR(gSettings.displayCameraPanY, Camera().panY, 1e-4);
        const juce::Point<float> now = At(100, 0);
        EXPECT_NEAR(now.x - was.x, -40, 0.5);
        EXPECT_NEAR(now.y - was.y, 30, 0.5);
        ExpectToolpathPixels(Grab("view-panned"), "panned");

        // Both buttons together change nothing.
        const ViewCamera held = Camera();
        const auto both = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier);
        Down({300, 200}, both);
        Drag({340, 240}, both);
        Up({340, 240});
        EXPECT_EQ(Camera().panX, held.panX);
        EXPECT_EQ(Camera().angleY, held.angleY);
        CloseView();
    }
}

TEST_F(ViewGL, HoverFindsTheLineAndDoubleClickSelectsIt)
{
    Load(kProgram);
    OpenView();
    ZoomIn(10);
    ASSERT_TRUE(Frames(2));
    const juce::Point<int> onFeed = At(100, 40).toInt();
    Move(onFeed);
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(view->GetContext().GetHoverLine(), kFeedLine);
    juce::Image image = Grab("view-hover");
    EXPECT_TRUE(ColourNear(image, onFeed.toFloat(), Rgb(gSettings.color3DToolpathHover)));

    DoubleClick(onFeed);
    ASSERT_TRUE(Selected());
    EXPECT_EQ(panel.GetSelectedLine(), kFeedLine);
    ASSERT_FALSE(panel.GetRecordedCalls().empty());
    EXPECT_EQ(panel.GetRecordedCalls().back(), "SelectLine " + std::to_string(kFeedLine));

    // Off the toolpath: no line; the selected line then shows in full colour.
    Move(At(50, 40).toInt());
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(view->GetContext().GetHoverLine(), -1);
    image = Grab("view-selected");
    EXPECT_TRUE(ColourNear(image, At(100, 40), Rgb(gSettings.color3DToolpathSelected)));
    EXPECT_FALSE(ColourNear(image, At(100, 40), Rgb(gSettings.color3DToolpathLine), 0, 4));

    // A double click off the toolpath selects nothing new.
    panel.ClearRecordedCalls();
    DoubleClick(At(50, 40).toInt());
    ASSERT_TRUE(Selected());
    EXPECT_TRUE(panel.GetRecordedCalls().empty());

    // The arc by hover too.
    Move(At(80, 60).toInt());
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(view->GetContext().GetHoverLine(), kArcLine);
}

// A double click selects the line under it, also when no frame has read
// that place yet and the line hovered until then is another.
TEST_F(ViewGL, DoubleClickSelectsTheLineUnderItNotTheOneHoveredBefore)
{
    Load(kProgram);
    OpenView();
    ZoomIn(10);
    Move(At(80, 60).toInt());
    ASSERT_TRUE(HoverAnswered());
    ASSERT_EQ(view->GetContext().GetHoverLine(), kArcLine);

    PickGate gate(view->GetContext());
    ASSERT_TRUE(gate.Hold(*view));
    panel.ClearRecordedCalls();
    DoubleClick(At(100, 40).toInt());   // moved there and clicked twice
    gate.Release();
    ASSERT_TRUE(Selected());
    EXPECT_EQ(panel.GetRecordedCalls(), std::vector<std::string>{"SelectLine " + std::to_string(kFeedLine)});
    EXPECT_EQ(panel.GetSelectedLine(), kFeedLine);
}

// Feed lines at Z -1 along X: G1 X30 (line 5), then after a pause G1 X60
// (line 7) and G1 X90 (line 8), which run on in one direction and leave the
// interpreter as one move.
const char* const kRunOnProgram = "G21 G90\nG0 X0 Y0 Z5\nS8000 M3\nM8\nG1 Z-1 F300\nG1 X30 F300\nM0\n"
                                  "G1 X60\nG1 X90\nG0 Z5\nM5 M9\nM2\n";

// In the default view each of the lines is the one hovered and selected
// where it runs, also the one that runs on in the direction of the next;
// hovered or selected, it shows its own stretch alone, and the simulation
// marker goes to its own end.
TEST_F(ViewGL, ALineRunningOnInTheNextOnesDirectionIsPickedAndShownAlone)
{
    Load(kRunOnProgram);
    OpenView(800, 600);
    struct Place
    {
        float x;
        int line;
    };
    for (const Place& p : {Place{15, 5}, Place{45, 7}, Place{75, 8}})
    {
        SCOPED_TRACE(p.x);
        const juce::Point<int> at = At(p.x, 0, -1).toInt();
        Move(at);
        ASSERT_TRUE(HoverAnswered());
        EXPECT_EQ(view->GetContext().GetHoverLine(), p.line);
        panel.ClearRecordedCalls();
        DoubleClick(at);
        ASSERT_TRUE(Selected());
        EXPECT_EQ(panel.GetRecordedCalls(), std::vector<std::string>{"SelectLine " + std::to_string(p.line)});
        EXPECT_EQ(panel.GetSelectedLine(), p.line);
    }

    const juce::Colour hover = Rgb(gSettings.color3DToolpathHover);
    const juce::Colour selected = Rgb(gSettings.color3DToolpathSelected);
    const juce::Colour feed = Rgb(gSettings.color3DToolpathLine);
    // Hovered, with nothing selected: X 30 to 60 only (at this scale X 30
    // and 60 are some 15 pixels apart).
    loader->SelectionEnterWrite();
    loader->ClearSelection();
    loader->SelectionExitWrite();
    Move(At(45, 0, -1).toInt());
    ASSERT_TRUE(HoverAnswered());
    ASSERT_EQ(view->GetContext().GetHoverLine(), 7);
    juce::Image image = Grab("view-run-on-hover");
    for (float x : {35.0f, 45.0f, 55.0f})
        EXPECT_TRUE(ColourNear(image, At(x, 0, -1), hover)) << "hovered at X " << x;
    for (float x : {10.0f, 15.0f, 20.0f, 75.0f, 80.0f, 85.0f})
    {
        EXPECT_FALSE(ColourNear(image, At(x, 0, -1), hover, 2, 4)) << "hovered at X " << x;
        EXPECT_TRUE(ColourNear(image, At(x, 0, -1), feed)) << "plain at X " << x;
    }

    // Selected by a double click there, the pointer then off the path.
    DoubleClick(At(45, 0, -1).toInt());
    ASSERT_TRUE(Selected());
    ASSERT_EQ(panel.GetSelectedLine(), 7);
    EXPECT_EQ(panel.GetSimPosition().x, 60.0);
    Move(At(45, 30, -1).toInt());
    ASSERT_TRUE(HoverAnswered());
    ASSERT_EQ(view->GetContext().GetHoverLine(), -1);
    image = Grab("view-run-on-selected");
    for (float x : {35.0f, 45.0f, 55.0f})
        EXPECT_TRUE(ColourNear(image, At(x, 0, -1), selected)) << "selected at X " << x;
    for (float x : {10.0f, 15.0f, 20.0f, 75.0f, 80.0f, 85.0f})
    {
        EXPECT_FALSE(ColourNear(image, At(x, 0, -1), selected, 2, 4)) << "selected at X " << x;
        EXPECT_TRUE(ColourNear(image, At(x, 0, -1), feed)) << "plain at X " << x;
    }
}

// With display3DRefresh above 100 the view starts a frame at most every
// 100 ms; a mouse move inside that time still gets a frame that reads its
// place, with nothing else asking for one.
TEST_F(ViewGL, AHoverInsideTheFrameThrottleIsAnsweredAfterIt)
{
    Load(kProgram);
    OpenView();
    ZoomIn(10);
    Move(At(50, 40).toInt());
    ASSERT_TRUE(HoverAnswered());
    ASSERT_EQ(view->GetContext().GetHoverLine(), -1);

    gSettings.display3DRefresh = 250;
    {
        PickGate gate(view->GetContext());
        ASSERT_TRUE(gate.Hold(*view));   // a frame has just begun
        Move(At(100, 40).toInt());
        gate.Release();
    }
    EXPECT_TRUE(HoverAnswered(5));
    EXPECT_EQ(view->GetContext().GetHoverLine(), kFeedLine);
}

TEST_F(ViewGL, SelectedLinesCoverTheirPathOnly)
{
    Load(kProgram);
    OpenView();
    ZoomIn(10);
    // The pointer off the toolpath: no hovered line.
    Move(At(50, 40).toInt());
    ASSERT_TRUE(Frames(2));
    ASSERT_EQ(view->GetContext().GetHoverLine(), -1);
    const auto select = [&](std::initializer_list<int> lines) {
        loader->SelectionEnterWrite();
        loader->ClearSelection();
        for (int line : lines)
            loader->AddSelection(line + 1);
        loader->SelectionExitWrite();
        view->RepaintNow();
        return Frames(2);
    };
    const juce::Colour selected = Rgb(gSettings.color3DToolpathSelected);
    const juce::Colour feed = Rgb(gSettings.color3DToolpathLine);
    const juce::Colour traverse = Rgb(gSettings.color3DToolpathTraverse);
    const auto arcAt = [&](float t) {
        const float a = -juce::MathConstants<float>::pi * t;
        return At(80 + 20 * std::cos(a), 80 + 20 * std::sin(a));
    };

    // The traverse and the arc, not the feed line between them; with the
    // depth test too (the selection is not hidden behind the path it covers).
    for (int depthTest : {0, 1})
    {
        gSettings.displayDepthTest = depthTest;
        ASSERT_TRUE(select({2, kArcLine}));
        const juce::Image image = Grab(depthTest != 0 ? "view-select-two-depth" : "view-select-two");
        for (float t : {0.3f, 0.6f, 0.9f})
        {
            EXPECT_TRUE(ColourNear(image, At(100 * t, 0), selected)) << "traverse " << t << " depth " << depthTest;
            EXPECT_FALSE(ColourNear(image, At(100 * t, 0), traverse, 2, 4)) << "traverse " << t << " depth " << depthTest;
            EXPECT_TRUE(ColourNear(image, At(100, 80 * t), feed)) << "feed " << t << " depth " << depthTest;
            EXPECT_FALSE(ColourNear(image, At(100, 80 * t), selected, 0, 4)) << "feed " << t << " depth " << depthTest;
            EXPECT_TRUE(ColourNear(image, arcAt(t), selected)) << "arc " << t << " depth " << depthTest;
        }
    }
    gSettings.displayDepthTest = 0;

    // Every line: all of the path in the selected colour, none of it in its own.
    ASSERT_TRUE(select({0, 1, 2, kFeedLine, kArcLine, 5}));
    juce::Image image = Grab("view-select-all");
    for (float t : {0.3f, 0.6f, 0.9f})
    {
        EXPECT_TRUE(ColourNear(image, At(100 * t, 0), selected)) << "traverse " << t;
        EXPECT_TRUE(ColourNear(image, At(100, 80 * t), selected)) << "feed " << t;
        EXPECT_FALSE(ColourNear(image, At(100, 80 * t), feed, 2, 4)) << "feed " << t;
        EXPECT_TRUE(ColourNear(image, arcAt(t), selected)) << "arc " << t;
    }

    // Cleared: the moves in their own colours again.
    ASSERT_TRUE(select({}));
    ExpectToolpathPixels(Grab("view-select-none"), "unselected");
}

// A circle of radius 40 about (50, 40) in 20000 feed moves that wiggle 0.005
// to either side: segments far below a pixel in the default view. Lines 3 to
// 20002 are the moves.
std::string DenseCircle()
{
    std::string text = "G90 G21 G17\nG0 X90 Y40 Z0\nG1 F500\n";
    char line[64];
    for (int i = 1; i <= 20000; ++i)
    {
        const double a = 2 * juce::MathConstants<double>::pi * i / 20000, r = 40 + (i % 2 != 0 ? 0.005 : -0.005);
        std::snprintf(line, sizeof(line), "X%.4f Y%.4f\n", 50 + r * std::cos(a), 40 + r * std::sin(a));
        text += line;
    }
    return text + "M30\n";
}

// Each pixel of the colour in one picture has one of that colour within a
// pixel in the other; the number of such pixels.
int ExpectSameColourPlaces(const juce::Image& a, const juce::Image& b, juce::Colour colour, const char* what)
{
    int count = 0, strays = 0;
    for (const auto& [from, to] : {std::pair(&a, &b), std::pair(&b, &a)})
        for (int y = 0; y < from->getHeight(); ++y)
            for (int x = 0; x < from->getWidth(); ++x)
            {
                if (!GuiTest::ColourNear(from->getPixelAt(x, y), colour, 12))
                    continue;
                count += from == &a ? 1 : 0;
                if (!ColourNear(*to, {(float) x, (float) y}, colour, 1))
                    ++strays;
            }
    EXPECT_EQ(strays, 0) << what;
    return count;
}

TEST_F(ViewGL, FarOffPathDrawsFromCoarseStripsWhereEveryVertexDraws)
{
    const std::string text = DenseCircle();
    Load(text.c_str());
    // A quarter of the circle selected: its strips cut inside chunks.
    loader->SelectionEnterWrite();
    for (int line = 5003; line <= 10002; ++line)
        loader->AddSelection(line + 1);
    loader->SelectionExitWrite();
    OpenView();
    ZoomIn(3);
    ASSERT_TRUE(Frames(2));
    OpenGL_Context& context = view->GetContext();
    // The circle is one chunk.
    EXPECT_EQ(context.GetLastFrameCoarseChunks(), 1);
    const juce::Image coarse = Grab("view-dense-coarse");
    context.SetDetailLevelsUsed(false);
    view->RepaintNow();
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(context.GetLastFrameCoarseChunks(), 0);
    const juce::Image full = Grab("view-dense-full");
    EXPECT_GT(ExpectSameColourPlaces(coarse, full, Rgb(gSettings.color3DToolpathLine), "feed"), 80);
    EXPECT_GT(ExpectSameColourPlaces(coarse, full, Rgb(gSettings.color3DToolpathSelected), "selected"), 20);

    // Close up every vertex draws.
    context.SetDetailLevelsUsed(true);
    ZoomIn(37);
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(context.GetLastFrameCoarseChunks(), 0);
}

TEST_F(ViewGL, ExtentsDotsAndALitModelPart)
{
    const juce::File meshes = folder.getChildFile("3dObj");
    ASSERT_TRUE(meshes.createDirectory());
    ASSERT_TRUE(SceneTest::Fixture("tetra.off").copyFileTo(meshes.getChildFile("tetra.off")));
    ASSERT_TRUE(folder.getChildFile("3dObj.txt")
                    .replaceWithText("<?xml version=\"1.0\"?>\n<Obj3D><count>1</count><file0>tetra.off</file0>"
                                     "<color0>0xff4080c0</color0><scale>4</scale><translatex>150</translatex>"
                                     "<translatey>100</translatey></Obj3D>\n"));
    gSettings.displayObjects = 1;
    gSettings.displayExtents = 1;
    Load(kProgram);
    OpenView();
    ZoomIn(8);
    const juce::Image image = Grab("view-extents-model");
    // Corners of the all-moves box that no move passes.
    EXPECT_TRUE(ColourNear(image, At(0, 80), Rgb(gSettings.color3DExtents), 2, 20));
    // The part's middle: lit in a blue-dominated colour, not the background.
    const juce::Point<int> part = At(160, 110, 10).toInt();
    const juce::Colour c = image.getPixelAt(part.x, part.y);
    EXPECT_FALSE(GuiTest::ColourNear(c, Rgb(gSettings.color3DBack), 8)) << c.toDisplayString(true);
    EXPECT_GT(c.getBlue(), c.getRed()) << c.toDisplayString(true);
}

TEST_F(ViewGL, HidingAndShowingRestoresToolpathAndBoxes)
{
    gSettings.displayExtents = 1;
    Load(kProgram);
    OpenView();
    ZoomIn(8);
    ExpectToolpathPixels(Grab("view-before-hide"), "before");
    view->setVisible(false);
    GuiTest::RunLoop(200);
    view->setVisible(true);
    GuiTest::RunLoop(200);
    const juce::Image image = Grab("view-shown-again");
    ExpectToolpathPixels(image, "shown again");
    EXPECT_TRUE(ColourNear(image, At(0, 80), Rgb(gSettings.color3DExtents), 2, 20));
}

// The trail of the machine position goes on while the view is hidden, with
// its window or as a pane of a window that stays: shown again, it holds what
// came before, and goes round the corner the tool turned meanwhile instead
// of straight across it.
TEST_F(ViewGL, HistoryGoesOnWhileTheViewIsHidden)
{
    gSettings.displayToolpathHistory = 1;
    gSettings.color3DToolpathHistory = 0xffff00ff;
    gSettings.color3DBack = 0xff000000;
    MachineState machine;
    gMachineState = &machine;
    const auto setPosition = [&machine](double x, double y) {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.machinePosition.SetZero();
        machine.machinePosition.axis[0] = x;
        machine.machinePosition.axis[1] = y;
    };
    setPosition(0, 0);

    juce::Component window;
    const struct
    {
        const char* what;
        std::function<void(bool)> show;
    } hiders[] = {
        {"the window", [&window](bool show) { window.setVisible(show); }},
        {"the pane", [this](bool show) { view->setVisible(show); }},
    };
    for (const auto& hider : hiders)
    {
        SCOPED_TRACE(hider.what);
        // The view fills a window of its own at the screen origin.
        view = std::make_unique<Comp_OpenGL>();
        gCompOpenGL = view.get();
        window.setOpaque(true);
        window.setBounds(0, 0, 600, 450);
        view->setBounds(0, 0, 600, 450);
        window.addAndMakeVisible(*view);
        window.addToDesktop(0);
        window.setVisible(true);
        view->SetCameraAngle(0, 0, 0);
        view->SetCameraCenter(0, 0, 0);
        view->SetCameraPan(0, 0);
        view->SetFieldOfView(0.02f);
        ASSERT_TRUE(Frames(2));
        view->StartRefresh(50);
        OpenGL_Context& context = view->GetContext();
        // Each position is waited for until the view's timer took it into
        // the history.
        const auto moveTo = [&](double x, double y) {
            const int before = context.GetHistoryPositionCount();
            setPosition(x, y);
            return GuiTest::WaitFor([&] { return context.GetHistoryPositionCount() > before; }, 10);
        };

        // From A (-60, -30) along X to the corner C (60, -30), then up to B
        // (60, 30): only A is taken while the view shows.
        ASSERT_TRUE(moveTo(-60, -30));
        hider.show(false);
        GuiTest::Settle();
        ASSERT_FALSE(view->isShowing());
        ASSERT_TRUE(moveTo(60, -30)) << "the corner, taken while hidden";
        ASSERT_TRUE(moveTo(60, 30));
        hider.show(true);
        GuiTest::Settle();
        const juce::Image image = Grab(hider.what[4] == 'w' ? "view-history-window" : "view-history-pane");
        const ViewCamera cam = Camera();
        // A pixel of the trail within 2 of the point: magenta as a thin line
        // blends it (red and blue well up, green low).
        const auto along = [&](float x0, float y0, float x1, float y1, float t) {
            const juce::Point<int> p = PixelOf(cam, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 0).roundToInt();
            EXPECT_TRUE(image.getBounds().reduced(2).contains(p)) << p.toString();
            for (int y = p.y - 2; y <= p.y + 2; ++y)
                for (int x = p.x - 2; x <= p.x + 2; ++x)
                {
                    const juce::Colour c = image.getPixelAt(x, y);
                    if (c.getRed() > 80 && c.getBlue() > 80 && c.getGreen() < 50)
                        return true;
                }
            return false;
        };
        for (float t : {0.25f, 0.5f, 0.75f})
        {
            EXPECT_TRUE(along(-60, -30, 60, -30, t)) << "A to the corner, " << t;
            EXPECT_FALSE(along(-60, -30, 60, 30, t)) << "straight from A to B, " << t;
        }
        for (float t : {0.25f, 0.5f})
            EXPECT_TRUE(along(60, -30, 60, 30, t)) << "the corner to B, " << t;
        CloseView();
        window.removeFromDesktop();
    }
}

TEST_F(ViewGL, ZeroSizeDrawsNothingAndKeepsTheCamera)
{
    Load(kProgram);
    OpenView();
    const ViewCamera before = Camera();
    view->setSize(0, 0);
    GuiTest::RunLoop(100);
    view->setSize(600, 450);
    ASSERT_TRUE(Frames(2));
    const ViewCamera after = Camera();
    EXPECT_EQ(after.width, before.width);
    EXPECT_FALSE(std::isnan(after.GetProjectionMatrix().m[0][0]));
}

TEST_F(ViewGL, SimPositionIsStoredForTheFrameAndReadBack)
{
    Load(kProgram);
    OpenView();
    Position9 p;
    p.SetZero();
    p.axis[0] = 12.5;
    p.axis[8] = -3;
    panel.SetSimPosition(true, p);
    Position9 back;
    back.SetUnset();
    EXPECT_TRUE(view->GetSimPosition(&back));
    EXPECT_EQ(back.axis[0], 12.5);
    EXPECT_EQ(back.axis[8], -3);
    ASSERT_TRUE(Frames(2));
    panel.SetSimPosition(false, p);
    EXPECT_FALSE(view->GetSimPosition(&back));
    EXPECT_EQ(panel.GetRecordedCalls().back(), "SetSimPosition 0");
}
} // namespace
