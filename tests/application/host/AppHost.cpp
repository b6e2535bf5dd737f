// A host that links the library's objects and runs StartLib like the
// launcher, reporting on standard output what a test checks: the exports
// before, during and after the run, the main window's visibility, the
// loaded program (read on the message thread) and each alert shown. A
// watcher thread waits for GetIsReady. "exit" on standard input asks the
// application to quit, as File/Exit does; SIGINT quits too. With
// BREV_HOST_CALLERS=n, n threads call the exports without a pause from the
// ready report until StartLib has returned, after two of them registered the
// default planner at the same time ("registered" once both are done).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "host/Application.h"
#include "host/StartLib.h"
#include "interp/LineList.h"
#include "host/HostApi.h"
#include "motion/MotionEngine.h"
#include "ui/mainwindow/MainWindow.h"

#include "HostSupport.h"

using HostSupport::Post;
using HostSupport::Say;

namespace
{
void OnCommand(int id)
{
    Say("command " + std::to_string(id));
}

// The loaded program as "program <lines> <file name>"; read on the message thread.
std::string ProgramLine()
{
    const wchar_t* name = gProgram.GetFileName();
    const juce::String file = name != nullptr ? juce::File(juce::String(name)).getFileName() : juce::String("-");
    return "program " + std::to_string(gProgram.GetLineCount()) + " " + file.toStdString();
}

// The callers of BREV_HOST_CALLERS; they end once StartLib has returned.
std::atomic<bool> gCallersEnd{false};
std::atomic<int> gRegistered{0};
std::vector<std::thread> gCallers;

void CallExports(int index)
{
    if (index < 2)
    {
        for (int i = 0; i < 10; ++i)
            eng_RegisterInterpolator(nullptr);
        if (++gRegistered == 2)
            Say("registered");
    }
    while (!gCallersEnd.load())
    {
        double speed = 0;
        (void)eng_GetJogDir(&speed);
        (void)eng_GetCtrl();
        (void)eng_GetBufferUnread();
        machine_Update();
        (void)machine_GetControllerType();
        (void)machine_IsControllerBufferEmpty();
        (void)eng_GetSpindleRPM();
    }
}

void StartCallers()
{
    const char* text = std::getenv("BREV_HOST_CALLERS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    for (int i = 0; i < n; ++i)
        gCallers.emplace_back(CallExports, i);
}

void Watch(char** argv)
{
    if (!HostSupport::WaitForReady())
        return;
    StartCallers();
    cmd_RegisterCallback(&OnCommand);
    MainWindow* window = BrevanticApplication::GetMainWindow();
    Say(std::string("ready running=") + (GetIsRunning() ? "1" : "0") + " visible="
        + (window != nullptr && window->IsVisible() ? "1" : "0"));
    Say("exports kinematics=" + std::to_string(kinematics_GetIdx()) + " buffer=" + std::to_string(eng_GetBufferSize())
        + " ctrl=" + std::to_string(eng_GetCtrl()));
    Say("reenter " + std::to_string(StartLib(1, argv)));

    std::string last;
    int lastAlert = 0;
    std::string input;
    while (GetIsReady())
    {
        // The program as the message thread sees it.
        auto seen = std::make_shared<std::string>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        Post([seen, done] {
            if (GetIsReady())
                *seen = ProgramLine();
            done->store(true);
        });
        for (int i = 0; i < 200 && !done->load() && GetIsReady(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done->load() && !seen->empty() && *seen != last)
        {
            last = *seen;
            Say(last);
        }
        // Each alert once: "alert <title>: <message>".
        for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
        {
            if (a.id <= lastAlert)
                continue;
            lastAlert = a.id;
            Say("alert " + a.title + ": " + a.message);
        }

        HostSupport::ReadInput(input);
        if (input.find("exit\n") != std::string::npos)
        {
            input.clear();
            Post([] { juce::JUCEApplicationBase::quit(); });
        }
    }
    Say("not-ready");
}
} // namespace

int main(int argc, char** argv)
{
    Say(std::string("before running=") + (GetIsRunning() ? "1" : "0") + " ready=" + (GetIsReady() ? "1" : "0"));
    std::thread watcher(Watch, argv);
    const int code = StartLib(argc, argv);
    Say(std::string("after running=") + (GetIsRunning() ? "1" : "0") + " ready=" + (GetIsReady() ? "1" : "0")
        + " code=" + std::to_string(code));
    gCallersEnd.store(true);
    watcher.join();
    for (std::thread& t : gCallers)
        t.join();
    return code;
}
