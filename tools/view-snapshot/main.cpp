// view-snapshot: the 3D view alone, showing the preview of a program, grabbed
// from the X server into a PNG file.
//
//   view-snapshot [--profile DIR] [--size WxH] [--position X,Y,Z]
//                 [--hover X,Y] [--double-click X,Y] [--sim V] FILE OUT.png
//
// The real view component (default 800 x 600) is put in a borderless window
// at the screen origin. The settings come from the profile folder DIR (or a
// fresh temporary profile with default settings). The program FILE is
// previewed; --position sets the machine position (X, Y, Z; the other axes 0)
// so that the position marker shows; --hover moves the mouse to the view
// pixel X,Y (origin top left) and waits until the view has read the line
// there; --double-click moves there and double-clicks, which selects the line
// under the mouse, and waits until the view has selected it. The mouse events
// go to the view's window, the X pointer stays where it is: off the view,
// where the screen leaves room beside or below it, and the events of the
// window shown under it are handled before the tool's own (an X pointer
// event reaching the view late would ask for the line under another place).
// --sim sets a simulation slider
// (range 0 .. 1) to V, which moves the simulation marker to that fraction of
// the toolpath and selects its line. The axis gauges strip is drawn along
// the left edge as the settings ask. When the frame is on the screen it
// is grabbed from the X server into OUT.png. Printed, one a line:
//   hover N        the program line under the mouse (0-based), -1 for none
//   selected N     the line the double click selected, -1 for none
//   renderer TEXT  the GL renderer
//   sim N X Y Z A B C U V W   (with --sim) the selected line, -1 for none,
//                  and the simulated position, "-" for each axis while the
//                  marker is hidden
// Exit 0 on success, 1 when there is no X display (the reason on standard
// error), the program could not be previewed, the view drew no frame or did
// not answer the mouse within 20 seconds, or the file could not be written,
// 2 on a bad argument.

#include "../ToolProfile.h"
#include "controller/MachineState.h"
#include "core/SafeFile.h"
#include "interp/LineList.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/toolkit/DisplayCheck.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "ui/view3d/Comp_Sim.h"
#include "preview/GCodeLoader.h"
#include "XGrab.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

// Last: Xlib's macros (None, Bool, Status, ...) clash with names above.
#include <X11/Xlib.h>

namespace SceneTest
{
// Keeps the GL driver libraries loaded until the process ends, so that the
// leak checker can tell their allocations apart (GLDriverLeaks.cpp).
void KeepGLDriversLoaded();
} // namespace SceneTest

// Handles the window-system events the X server has sent so far
// (WaitingXEvents.cpp).
void HandleWaitingXEvents();

namespace
{
void Usage()
{
    std::fprintf(stderr, "usage: view-snapshot [--profile DIR] [--size WxH] [--position X,Y,Z] [--hover X,Y] "
                         "[--double-click X,Y] [--sim V] FILE OUT.png\n");
}

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// n numbers separated by the separator; false unless all are numbers.
bool ParseNumbers(const char* text, char separator, int n, double* out)
{
    juce::StringArray parts;
    parts.addTokens(juce::String::fromUTF8(text), juce::String::charToString((juce::juce_wchar) separator), "");
    if (parts.size() != n)
        return false;
    for (int i = 0; i < n; ++i)
    {
        const juce::String p = parts[i].trim();
        if (p.isEmpty() || !p.containsOnly("0123456789+-.eE"))
            return false;
        out[i] = p.getDoubleValue();
    }
    return true;
}

struct Options
{
    juce::String profile, file, out;
    int width = 800, height = 600;
    bool hasPosition = false, hasHover = false, hasDoubleClick = false, hasSim = false;
    double sim = 0;
    double position[3] = {0, 0, 0};
    juce::Point<int> hover, doubleClick;
};

bool ParseOptions(int argc, char** argv, Options& o)
{
    juce::StringArray files;
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        double v[3];
        if (std::strcmp(argv[i], "--profile") == 0 && hasValue)
            o.profile = juce::String::fromUTF8(argv[++i]);
        else if (std::strcmp(argv[i], "--size") == 0 && hasValue)
        {
            if (!ParseNumbers(argv[++i], 'x', 2, v) || v[0] < 1 || v[1] < 1 || v[0] > 8192 || v[1] > 8192)
                return false;
            o.width = (int) v[0];
            o.height = (int) v[1];
        }
        else if (std::strcmp(argv[i], "--position") == 0 && hasValue)
        {
            if (!ParseNumbers(argv[++i], ',', 3, o.position))
                return false;
            o.hasPosition = true;
        }
        else if ((std::strcmp(argv[i], "--hover") == 0 || std::strcmp(argv[i], "--double-click") == 0) && hasValue)
        {
            const bool hover = argv[i][2] == 'h';
            if (!ParseNumbers(argv[++i], ',', 2, v))
                return false;
            (hover ? o.hover : o.doubleClick) = {(int) v[0], (int) v[1]};
            (hover ? o.hasHover : o.hasDoubleClick) = true;
        }
        else if (std::strcmp(argv[i], "--sim") == 0 && hasValue)
        {
            if (!ParseNumbers(argv[++i], ',', 1, &o.sim))
                return false;
            o.hasSim = true;
        }
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return false;
        else
            files.add(juce::String::fromUTF8(argv[i]));
    }
    if (files.size() != 2)
        return false;
    o.file = files[0];
    o.out = files[1];
    return true;
}

bool WaitFor(const std::function<bool()>& done, int seconds = 20)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

// Waits for n more frames of the view.
bool Frames(Comp_OpenGL& view, int n)
{
    const int start = view.GetContext().GetFrameCount();
    return WaitFor([&] {
        view.RepaintNow();
        return view.GetContext().GetFrameCount() >= start + n;
    });
}

// Waits until the view has answered every hover pick asked so far, the one
// of the last mouse event among them.
bool HoverAnswered(Comp_OpenGL& view)
{
    OpenGL_Context& context = view.GetContext();
    return WaitFor([&] {
        if (context.GetHoverAnswered() >= context.GetHoverRequested())
            return true;
        view.RepaintNow();
        return false;
    });
}

// Waits until the view has selected the line of its last double click.
bool SelectionAnswered(Comp_OpenGL& view)
{
    return WaitFor([&] {
        if (!view.IsSelectionWaiting())
            return true;
        view.RepaintNow();
        return false;
    });
}

// The X pointer to the screen's bottom right corner when that lies off the
// view (the window at the screen origin), before the window shows: the X
// server then tells the view nothing of the pointer.
void PointerOffTheView(const Options& o)
{
    const juce::Displays::Display* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (d == nullptr)
        return;
    const juce::Point<int> corner(d->totalArea.getRight() - 1, d->totalArea.getBottom() - 1);
    if (!juce::Rectangle<int>(o.width, o.height).contains(corner))
        juce::Desktop::setMousePosition(corner);
}

juce::int64 eventTime = 0;

// A mouse event handed to the view's window, the X pointer left where it is.
void Mouse(Comp_OpenGL& view, juce::Point<int> at, juce::ModifierKeys mods, int stepMs = 10)
{
    juce::ComponentPeer* peer = view.getPeer();
    if (peer == nullptr)
        return;
    juce::ModifierKeys::currentModifiers = mods;
    eventTime += stepMs;
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           eventTime);
}
} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o))
    {
        Usage();
        return 2;
    }
    XInitThreads();
    XSetErrorHandler(IgnoreXError);
    const char* why = nullptr;
    if (!CanOpenDisplay(&why))
    {
        std::fprintf(stderr, "view-snapshot: %s\n", why);
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    ToolProfile::Folder folder;
    if (!folder.Open(o.profile, "view-snapshot"))
        return 1;

    const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile(o.file);
    if (gProgram.LoadFromPath(input.getFullPathName()) < 0)
    {
        std::fprintf(stderr, "Unable to open file %s\n", input.getFullPathName().toRawUTF8());
        return 1;
    }
    auto loader = std::make_unique<GCode_Loader>();
    gGCodeLoader = loader.get();
    loader->Start();
    loader->waitForThreadToExit(-1);
    if (loader->GetEndState() != 1)
    {
        std::fprintf(stderr, "Preview failed: %s\n", loader->GetErrorText().toRawUTF8());
        gGCodeLoader = nullptr;
        gProgram.Clear();
        return 1;
    }

    auto machine = std::make_unique<MachineState>();
    if (o.hasPosition)
    {
        machine->machinePosition.SetZero();
        for (int i = 0; i < 3; ++i)
            machine->machinePosition.axis[i] = o.position[i];
    }
    gMachineState = machine.get();
    Comp_GCode panel;
    gCompGCode = &panel;

    int result = 0;
    {
        Comp_OpenGL view;
        gCompOpenGL = &view;
        view.setSize(o.width, o.height);
        PointerOffTheView(o);
        view.addToDesktop(0);
        view.setTopLeftPosition(0, 0);
        view.setVisible(true);
        view.ReloadToolpath();
        eventTime = juce::Time::currentTimeMillis();
        bool drawn = Frames(view, 2);
        bool answered = true;
        SceneTest::KeepGLDriversLoaded();
        // What the X server said of a pointer the window was shown under
        // (a mouse move there) comes before the tool's mouse events.
        HandleWaitingXEvents();
        if (drawn && o.hasHover)
        {
            Mouse(view, o.hover, {});
            answered = HoverAnswered(view);
        }
        if (drawn && answered && o.hasDoubleClick)
        {
            Mouse(view, o.doubleClick, {}, 1000);
            answered = HoverAnswered(view);
            const auto left = juce::ModifierKeys::leftButtonModifier;
            Mouse(view, o.doubleClick, left);
            Mouse(view, o.doubleClick, {});
            Mouse(view, o.doubleClick, left);
            Mouse(view, o.doubleClick, {});
            answered = answered && SelectionAnswered(view) && HoverAnswered(view);
        }
        Comp_Sim sim;
        if (drawn && answered && o.hasSim)
        {
            sim.GetSlider().setRange(0.0, 1.0, 0.000001);
            sim.SetValue(o.sim);
            drawn = Frames(view, 2);
        }
        // The last frame counted may still be on its way to the X server.
        drawn = drawn && Frames(view, 3);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(60);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        if (!drawn)
        {
            std::fprintf(stderr, "The view drew no frame\n");
            result = 1;
        }
        else if (!answered)
        {
            std::fprintf(stderr, "The view did not answer the mouse within 20 seconds\n");
            result = 1;
        }
        else
        {
            const juce::Image image = GuiTest::GrabComponent(view);
            if (!GuiTest::SavePng(image, juce::File::getCurrentWorkingDirectory().getChildFile(o.out)))
            {
                std::fprintf(stderr, "Unable to write %s\n", o.out.toRawUTF8());
                result = 1;
            }
        }
        std::printf("hover %d\n", view.GetContext().GetHoverLine());
        std::printf("selected %d\n", panel.GetSelectedLine());
        std::printf("renderer %s\n", view.GetContext().GetGLRenderer().toRawUTF8());
        if (o.hasSim)
        {
            std::printf("sim %d", panel.GetSelectedLine());
            const SimPlace& place = sim.GetLastPlace();
            for (double a : place.position.axis)
                if (place.shown)
                    std::printf(" %.4f", a);
                else
                    std::printf(" -");
            std::printf("\n");
        }
        std::fflush(stdout);
        gCompOpenGL = nullptr;
    }
    gCompGCode = nullptr;
    gMachineState = nullptr;
    machine.reset();
    gGCodeLoader = nullptr;
    loader.reset();
    gProgram.Clear();
    return result;
}
