#include "motion/MotionEngine.h"

#include "controller/MachineState.h"
#include "motion/InterpolatorOutput.h"
#include "settings/SettingsStruct.h"

MotionEngine* gMotionEngine = nullptr;

namespace
{
std::atomic<MotionEngine::CtrlChangedCallback> gCtrlChanged{nullptr};
} // namespace

MotionEngine::MotionEngine() : buffer(gSettings.motionEngineBuffer) {}
MotionEngine::~MotionEngine()
{
    ClearImmediate();
}

uint32_t MotionEngine::GetJogDir(double* speed)
{
    std::lock_guard<std::mutex> lock(jogLock);
    if (speed != nullptr)
        *speed = jogSpeed;
    return jogDir;
}

void MotionEngine::SetJogRequest(uint32_t dir, double speed)
{
    std::lock_guard<std::mutex> lock(jogLock);
    jogDir = dir;
    jogSpeed = speed;
}

void MotionEngine::AddImmediate(MotionCmd::Data* record)
{
    if (record == nullptr)
        return;
    std::lock_guard<std::mutex> lock(immediateLock);
    if (gMachineState != nullptr && gMachineState->firmwareOk)
        immediate.push_back(record);
    else
        delete record;
}

void MotionEngine::SendImmediate()
{
    std::lock_guard<std::mutex> lock(immediateLock);
    for (MotionCmd::Data* r : immediate) {
        if (r->type != MotionCmd::MoveTraverse && r->type != MotionCmd::MoveLine && r->type != MotionCmd::MoveArc &&
            r->type != MotionCmd::Probe)
            InterpolatorOutputCB(-1, r, nullptr, false);
        delete r;
    }
    immediate.clear();
}

void MotionEngine::ClearImmediate()
{
    std::lock_guard<std::mutex> lock(immediateLock);
    for (MotionCmd::Data* r : immediate)
        delete r;
    immediate.clear();
}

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
