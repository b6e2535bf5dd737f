// The number of runs of "Machine/Advanced/Start Loop ...": the count of a
// slider value and who asks the operator for it.

#include "machinecmds/MachineCommands.h"

#include <atomic>
#include <cmath>

#include "machinecmds/MachineWindowSeam.h"

namespace
{
constexpr double kMaxLoops = 100000.0;

std::atomic<LoopCountAsker> gAsker{nullptr};
} // namespace

int LoopCountOfValue(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The default rounding mode: to nearest, halves to the even neighbour.
    const double rounded = std::nearbyint(value);
    if (rounded < 1.0)
        return 0;
    return static_cast<int>(rounded > kMaxLoops ? kMaxLoops : rounded);
}

LoopCountAsker SetLoopCountAsker(LoopCountAsker asker)
{
    return gAsker.exchange(asker);
}

int AskLoopCount()
{
    if (LoopCountAsker asker = gAsker.load())
        return asker();
    return MachineWindow::AskLoopCount();
}
