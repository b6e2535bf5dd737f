#include "motion/InterpolatorOutput.h"

#include <atomic>
#include <mutex>

#include "controller/MachineState.h"
#include "motion/MotionEngine.h"

namespace
{
std::atomic<InterpolatorOutputSink> gSink{nullptr};
std::atomic<void*> gSinkUser{nullptr};
} // namespace

void SetInterpolatorOutputSink(InterpolatorOutputSink sink, void* user)
{
    gSinkUser.store(user);
    gSink.store(sink);
}

bool InterpolatorOutputCB(int slot, MotionCmd::Data* record, double* position, bool backlashChanged)
{
    const InterpolatorOutputSink sink = gSink.load();
    if (sink != nullptr)
        return sink(gSinkUser.load(), slot, record, position, backlashChanged);
    MotionEngine* engine = gMotionEngine;
    return engine != nullptr && engine->InterpolatorOutput(slot, record, position, backlashChanged);
}

extern "C" {

InterpolatorOutputFn eng_GetInterpolatorOutputCB()
{
    return gMotionEngine != nullptr ? &InterpolatorOutputCB : nullptr;
}

double eng_GetSpindleRPM()
{
    MachineState* m = gMotionEngine != nullptr ? gMachineState : nullptr;
    if (m == nullptr)
        return 0.0;
    std::lock_guard<PiRecursiveMutex> guard(m->lock);
    return m->spindleDir < 0 ? -m->spindleRpm : m->spindleRpm;
}

} // extern "C"
