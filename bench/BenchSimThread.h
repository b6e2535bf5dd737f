#pragma once
// The benchmarks' stand-in for the simulator's own thread: one pass of the
// recorded simulator every millisecond of real time, and a job's end flag.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include <juce_core/juce_core.h>

#include "SimRecorder.h"

namespace BenchSim
{
inline int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Set by the job's completion callback (JobDone).
inline std::atomic<bool> gJobDone{false};
inline void JobDone()
{
    gJobDone = true;
}

// Plays the simulator's thread: one pass every millisecond; once the
// controller took stallAfterMoves moves, one wait of stallForMs instead (0:
// none).
class SimThread : public juce::Thread
{
public:
    explicit SimThread(EngineDriver::SimRecorder& r, size_t stallAfterMoves = 0, int stallForMs = 0)
        : juce::Thread("Sim"), recorder(r), stallAfter(stallAfterMoves), stallMs(stallForMs)
    {
    }
    void run() override
    {
        bool stalled = stallMs <= 0;
        while (!threadShouldExit()) {
            if (!stalled && recorder.MoveCount() >= stallAfter) {
                stalled = true;
                wait(stallMs);
            } else {
                wait(1);
            }
            recorder.Pass(NowMs());
        }
    }

private:
    EngineDriver::SimRecorder& recorder;
    const size_t stallAfter;
    const int stallMs;
};
} // namespace BenchSim
