// A host that runs StartLib like the launcher and reports on standard output
// what the end-to-end run-control test checks, each line when it changes:
//   "ready"
//   "state ctrl=<eng_GetCtrl> jog=<eng_GetJogDir> x=<machine X> idle=<0|1> loaded=<0|1>"
//   "view <x> <y> <w> <h>"  the 3D view's place on the screen
//   "log <text>"  each line added to the kept log
// and, for "shot" on standard input, "shot <pixels> <new>": the pixels of the
// 3D view unlike its background colour (its most common one) read from the
// X server, and how many of them were background in the previous shot.
// "exit" asks the application to quit; "pages" lists the settings window's
// pages, one "page <row> <registered name>" line each; "state" is answered
// with "now ctrl=... loaded=..." (the fields of a state line), taken after
// the question was read.

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "host/Application.h"
#include "host/StartLib.h"
#include "controller/MachineState.h"
#include "host/HostApi.h"
#include "motion/MotionEngine.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "core/Report.h"
#include "preview/GCodeLoader.h"
#include "ui/settings/SettingsPageList.h"

#include "HostSupport.h"

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using HostSupport::Say;

namespace
{
// Runs fn on the message thread and waits for it (at most a second).
bool OnMessageThread(std::function<void()> fn)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    if (!HostSupport::Post([fn, done] {
            if (GetIsReady())
                fn();
            done->store(true);
        }))
        return false;
    for (int i = 0; i < 200 && !done->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done->load();
}

struct Shot
{
    std::vector<bool> unlike;
    int width = 0, height = 0;
};

// The pixels of the rectangle unlike its most common colour.
Shot Grab(Display* display, int x, int y, int w, int h)
{
    Shot shot;
    if (display == nullptr || w <= 0 || h <= 0)
        return shot;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (image == nullptr)
        return shot;
    std::map<unsigned long, int> counts;
    std::vector<unsigned long> pixels((size_t)w * (size_t)h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            ++counts[pixels[(size_t)j * (size_t)w + (size_t)i] = XGetPixel(image, i, j)];
    XDestroyImage(image);
    unsigned long background = 0;
    int most = -1;
    for (const auto& c : counts)
        if (c.second > most)
        {
            most = c.second;
            background = c.first;
        }
    shot.width = w;
    shot.height = h;
    shot.unlike.resize(pixels.size());
    for (size_t k = 0; k < pixels.size(); ++k)
        shot.unlike[k] = pixels[k] != background;
    return shot;
}

// With RUNCONTROL_PNG_DIR set, each shot also keeps the whole screen as
// "screen-N.png" there, for a person to look at.
void KeepScreen(Display* display, int number)
{
    const char* folder = std::getenv("RUNCONTROL_PNG_DIR");
    if (folder == nullptr || display == nullptr)
        return;
    const int w = DisplayWidth(display, DefaultScreen(display));
    const int h = DisplayHeight(display, DefaultScreen(display));
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (image == nullptr)
        return;
    juce::Image picture(juce::Image::RGB, w, h, false);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const unsigned long v = XGetPixel(image, i, j);
            picture.setPixelAt(i, j, juce::Colour((juce::uint8)((v >> 16) & 0xFF), (juce::uint8)((v >> 8) & 0xFF),
                                                  (juce::uint8)(v & 0xFF)));
        }
    XDestroyImage(image);
    const juce::File file = juce::File(folder).getChildFile("screen-" + juce::String(number) + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(picture, out);
}

// The fields of a state line, "ctrl=... loaded=...", and the 3D view's place
// on the screen; false when the message thread did not answer in a second.
bool TakeState(std::string& fields, juce::Rectangle<int>& view)
{
    double speed = 0;
    const unsigned jog = eng_GetJogDir(&speed);
    // The long-lived objects go on the message thread at shutdown: they are
    // read there, while the program is ready.
    struct Snapshot
    {
        double x = 0;
        bool idle = false, loaded = false, taken = false;
        juce::Rectangle<int> view;
    };
    auto snapshot = std::make_shared<Snapshot>();
    if (!OnMessageThread([snapshot] {
            if (MachineState* m = gMachineState)
            {
                std::lock_guard<PiRecursiveMutex> guard(m->lock);
                snapshot->x = m->machinePosition.axis[0];
            }
            const MotionEngine* engine = gMotionEngine;
            snapshot->idle = engine != nullptr && engine->GetEngineState() == MotionEngine::StateIdle;
            const GCode_Loader* loader = gGCodeLoader;
            snapshot->loaded = loader != nullptr && loader->IsLoaded();
            if (Comp_OpenGL* gl = gCompOpenGL)
                snapshot->view = gl->getScreenBounds();
            snapshot->taken = true;
        }) || !snapshot->taken)
        return false;
    view = snapshot->view;
    char text[200];
    std::snprintf(text, sizeof text, "ctrl=%d jog=%u x=%.3f idle=%d loaded=%d", eng_GetCtrl(), jog, snapshot->x,
                  snapshot->idle ? 1 : 0, snapshot->loaded ? 1 : 0);
    fields = text;
    return true;
}

void Watch()
{
    if (!HostSupport::WaitForReady())
        return;
    Say("ready");
    Display* display = XOpenDisplay(nullptr);
    std::string lastState, lastView, input;
    juce::Rectangle<int> view;
    Shot previous;
    size_t logged = 0;
    while (GetIsReady())
    {
        const std::vector<std::string> logLines = Report::LogLines();
        if (logLines.size() < logged)
            logged = 0;   // the log was cleared
        for (; logged < logLines.size(); ++logged)
            Say("log " + logLines[logged]);
        std::string fields;
        if (!TakeState(fields, view))
            continue;
        const std::string state = "state " + fields;
        if (state != lastState)
        {
            lastState = state;
            Say(lastState);
        }
        const std::string viewLine = "view " + std::to_string(view.getX()) + " " + std::to_string(view.getY()) + " "
                                     + std::to_string(view.getWidth()) + " " + std::to_string(view.getHeight());
        if (viewLine != lastView)
        {
            lastView = viewLine;
            Say(lastView);
        }

        HostSupport::ReadInput(input);
        for (size_t end; (end = input.find('\n')) != std::string::npos;)
        {
            const std::string line = input.substr(0, end);
            input.erase(0, end + 1);
            if (line == "exit")
                HostSupport::Post([] { juce::JUCEApplicationBase::quit(); });
            else if (line == "state")
            {
                // Taken now, after the question: the last state line may be
                // older than what the asker did last.
                std::string now;
                if (TakeState(now, view))
                    Say("now " + now);
            }
            else if (line == "pages")
            {
                // The settings window's page list; it does not change while the program runs.
                const SettingsPageList::Registry& pages = SettingsPageList::GetList();
                for (int i = 0; i < pages.size(); ++i)
                    Say("page " + std::to_string(i) + " " + pages[i]->GetName().toStdString());
            }
            else if (line == "shot")
            {
                const Shot shot = Grab(display, view.getX(), view.getY(), view.getWidth(), view.getHeight());
                int unlike = 0, fresh = 0;
                for (size_t k = 0; k < shot.unlike.size(); ++k)
                {
                    if (!shot.unlike[k])
                        continue;
                    ++unlike;
                    if (previous.unlike.size() != shot.unlike.size() || !previous.unlike[k])
                        ++fresh;
                }
                previous = shot;
                static int shots = 0;
                KeepScreen(display, ++shots);
                Say("shot " + std::to_string(unlike) + " " + std::to_string(fresh));
            }
        }
    }
    if (display != nullptr)
        XCloseDisplay(display);
    Say("not-ready");
}
} // namespace

int main(int argc, char** argv)
{
    XInitThreads();
    std::thread watcher(Watch);
    const int code = StartLib(argc, argv);
    watcher.join();
    return code;
}
