#include "motion/MotionEngine.h"

#include "settings/SettingsStruct.h"

MotionEngine* gMotionEngine = nullptr;

namespace
{
std::atomic<MotionEngine::CtrlChangedCallback> gCtrlChanged{nullptr};
} // namespace

MotionEngine::MotionEngine() : buffer(gSettings.motionEngineBuffer) {}
MotionEngine::~MotionEngine() = default;

void MotionEngine::SetCtrlChangedCallback(CtrlChangedCallback cb)
{
    gCtrlChanged.store(cb);
}

template <typename Allowed>
bool MotionEngine::Transition(Allowed allowed, int next)
{
    std::lock_guard<std::mutex> lock(ctrlLock);
    const int current = ctrl.load();
    if (!allowed(current))
        return false;
    if (current != next) {
        ctrl.store(next);
        if (CtrlChangedCallback cb = gCtrlChanged.load())
            cb();
    }
    return true;
}

using namespace MotionCmd;

void MotionEngine::SetCtrlAbort(int value)
{
    std::lock_guard<std::mutex> lock(ctrlLock);
    ctrlAbort.store(value);
}

bool MotionEngine::SetCtrlPauseBegin()
{
    return Transition([](int c) { return c <= CtrlNone; }, CtrlPauseBegin);
}

bool MotionEngine::SetCtrlPause()
{
    return Transition([](int c) { return c <= CtrlPauseBegin; }, CtrlPause);
}

bool MotionEngine::SetCtrlPauseEnd()
{
    return Transition([](int c) { return c == CtrlPause; }, CtrlPauseEnd);
}

bool MotionEngine::SetCtrlPauseNone()
{
    return Transition([](int c) { return c <= CtrlPauseEnd; }, CtrlNone);
}

bool MotionEngine::SetCtrlStopSoftBegin()
{
    return Transition([](int c) { return c <= CtrlStopSoftBegin; }, CtrlStopSoftBegin);
}

bool MotionEngine::SetCtrlStopSoft()
{
    return Transition([](int c) { return c <= CtrlStopSoftBegin; }, CtrlStopSoft);
}

bool MotionEngine::SetCtrlStopSoftNone()
{
    return Transition([](int c) { return c == CtrlStopSoftBegin || c == CtrlStopSoft; }, CtrlNone);
}

bool MotionEngine::SetCtrlStopHardBegin()
{
    return Transition([](int c) { return c <= CtrlStopHardBegin; }, CtrlStopHardBegin);
}

bool MotionEngine::SetCtrlStopHard()
{
    return Transition([](int c) { return c <= CtrlStopHardBegin; }, CtrlStopHard);
}

bool MotionEngine::SetCtrlStopHardNone()
{
    return Transition([](int c) { return c == CtrlNone || c == CtrlStopHardBegin || c == CtrlStopHard; },
                      CtrlNone);
}
