// A host linked against libbrevantic.so that builds the second planner's
// wrapper MotionInterpKin from its header, registers it with the running
// engine, checks that the engine drives it, puts the default planner back and
// quits with SIGINT.

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "host/HostApi.h"
#include "host/StartLib.h"
#include "motion/MotionInterpKin.h"

namespace
{
// SIGINT goes to the thread that runs the application: JUCE's handler sets a
// plain flag the message loop reads.
pthread_t gMainThread;

void Quit()
{
    ::pthread_kill(gMainThread, SIGINT);
}

void Watch()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!GetIsReady())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::printf("never ready\n");
            std::fflush(stdout);
            Quit();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto planner = std::make_unique<MotionInterpKin>();
    eng_RegisterInterpolator(planner.get());
    // The engine steps an idle planner without a job: it stays idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Read once the engine thread, stopped by the change, has let go of it.
    eng_RegisterInterpolator(nullptr);
    const int state = planner->GetState();
    const double velocity = planner->GetVelocity();
    planner.reset();
    std::printf("kin state=%d velocity=%g buffer=%d\n", state, velocity, eng_GetBufferSize());
    std::fflush(stdout);
    // The last export: its call posted to the message thread orders the
    // calls above before the shutdown that deletes the engine.
    cmd_Refresh();
    Quit();
}
} // namespace

int main(int argc, char** argv)
{
    gMainThread = ::pthread_self();
    std::thread watcher(Watch);
    const int code = StartLib(argc, argv);
    watcher.join();
    std::printf("exit %d\n", code);
    return code;
}
