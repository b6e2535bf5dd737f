// A host linked against libbrevantic.so that builds the second planner's
// wrapper MotionInterpKin from its header, registers it with the running
// engine, checks that the engine drives it, puts the default planner back and
// quits with SIGINT.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/StartLib.h"
#include "motion/BrevanticApi.h"
#include "motion/MotionInterpKin.h"

namespace
{
void Watch()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!GetIsReady())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::printf("never ready\n");
            std::fflush(stdout);
            ::raise(SIGINT);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto planner = std::make_unique<MotionInterpKin>();
    eng_RegisterInterpolator(planner.get());
    // The engine steps an idle planner without a job: it stays idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int state = planner->GetState();
    const double velocity = planner->GetVelocity();
    eng_RegisterInterpolator(nullptr);
    planner.reset();
    std::printf("kin state=%d velocity=%g buffer=%d\n", state, velocity, eng_GetBufferSize());
    std::fflush(stdout);
    ::raise(SIGINT);
}
} // namespace

int main(int argc, char** argv)
{
    std::thread watcher(Watch);
    const int code = StartLib(argc, argv);
    watcher.join();
    std::printf("exit %d\n", code);
    return code;
}
