// Replacing the settings record across a new connection of the controller.

#include "app/SettingsReconnect.h"

#include "controller/ControllerSim.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "settings/SettingsStruct.h"

#include <mutex>

ReconnectResult ReconnectController(const std::function<void()>& replaceRecord)
{
    ReconnectResult result;
    // A simulator connected again turns its spindle and its outputs on as
    // the closed one had them.
    const ControllerSim::OutputsHandover handover;
    if (MachineState* m = gMachineState)
        m->Disconnect();
    if (replaceRecord)
        replaceRecord();
    if (MachineState* m = gMachineState)
    {
        const int device = gSettings.connectionPrimaryDevice;
        m->Connect(static_cast<int32_t>(static_cast<uint32_t>(device) >> 16), device & 0xffff,
                   gSettings.connectionPrimarySerial, gSettings.connectionPrimaryIP, gSettings.connectionPrimaryPort);
    }
    result.outputsKept = handover.Taken();
    // Read while the engine stands still: no poll of it holds the lock.
    if (MachineState* m = gMachineState)
    {
        std::lock_guard<PiRecursiveMutex> guard(m->lock);
        result.output = m->output;
    }
    return result;
}

void MatchInterpreterOutputs(const ReconnectResult& result)
{
    const uint32_t output = result.output;
    const auto reportedOff = [output](int pin) {
        return pin >= 1 && pin <= 32 && (output & (1u << (pin - 1))) == 0;
    };
    std::lock_guard<std::recursive_mutex> guard(gInterpreter.sharedLock);
    auto& modal = gInterpreter.state.modal;
    if (!result.outputsKept && modal.spindle != 0)
        modal.spindle = 0;
    if (modal.mist != 0 && reportedOff(gSettings.ioOutputMistPin))
        modal.mist = 0;
    if (modal.flood != 0 && reportedOff(gSettings.ioOutputFloodPin))
        modal.flood = 0;
}
