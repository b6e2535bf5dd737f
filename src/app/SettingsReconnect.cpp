// Replacing the settings record across a new connection of the controller.

#include "app/SettingsReconnect.h"

#include "controller/ControllerSim.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"

#include <mutex>

void ReconnectController(const std::function<void()>& replaceRecord)
{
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
}

void MachineConnectedAnew()
{
    if (MotionEngine* engine = gMotionEngine)
    {
        engine->ConnectionReplaced();
        return;
    }
    const SwitchState s = MotionEngine::ReportedSwitches();
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    auto& modal = gInterpreter.state.modal;
    modal.spindle = s.ModalSpindle();
    modal.mist = s.mist;
    modal.flood = s.flood;
}
