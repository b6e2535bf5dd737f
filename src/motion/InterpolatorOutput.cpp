/*
 * Routes each output call to an installed sink, or else to the engine, and returns false when
 * neither exists.
 */
#include "motion/InterpolatorOutput.h"

#include <atomic>

#include "motion/MotionEngine.h"

namespace
{
std::atomic<InterpolatorOutputSink> gSink{nullptr};
std::atomic<void*> gSinkUser{nullptr};
} // namespace

void SetInterpolatorOutputSink(InterpolatorOutputSink sink, void* user)
{
    // Stored before the sink, so a call that sees a new sink also finds its user pointer.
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
