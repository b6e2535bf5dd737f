/*
 * Keeps the machine port in one atomic pointer, loaded once per read so that the null test and the
 * call use the same port.
 */
#include "interp/MachinePort.h"

#include <atomic>

namespace Interpreter
{

namespace
{
std::atomic<MachinePort*> gPort{nullptr};
} // namespace

void SetMachinePort(MachinePort* port)
{
    gPort.store(port);
}

MachinePort* GetMachinePort()
{
    return gPort.load();
}

bool ReadMachine(MachineReadings& out)
{
    MachinePort* port = gPort.load();
    return port != nullptr && port->Read(out);
}

} // namespace Interpreter
