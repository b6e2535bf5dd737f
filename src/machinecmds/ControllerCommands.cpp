// Controller actions, overrides, jog speed and camera offset.

#include "machinecmds/ControllerCommands.h"
#include "core/Report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "controller/DeviceCommands.h"
#include "controller/DeviceLink.h"
#include "controller/FirmwareUpdate.h"
#include "controller/HardwareLinkExchange.h"
#include "controller/MachineState.h"
#include "core/MotionCmd.h"
#include "core/RelaxedAtomic.h"
#include "interp/Interp.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"
#include "machinecmds/MachineWindowSeam.h"

namespace
{
// Runs the controller, override, jog speed and camera commands by id: DispatchControllerCommand
// looks the id up in a table and calls the handler. The handlers work on shared globals:
// gMachineState for the connection and position, read under its lock, gMotionEngine for the
// spindle and gSettings for the stored values. Restart paths pause after a successful restart and
// then go through ReconnectController. Override steps write a factor that the planners read, and
// the spindle handlers also queue a motion command. The camera readings are differences to a mark,
// so Mark has to run before Read 1 or Read 2.
constexpr int kHardwareType = 258;
constexpr double kJogSpeedMax = 1000000.0;   // the range of the setting jogSpeed
Position9 gCameraMark;   // message thread only

// Blocks the calling thread for one second, so that a controller just told to restart has time
// before the next connection attempt.
void WaitAfterRestart()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

// Returns a copy taken under the lock, which is released on return, so the type can change
// afterwards. Without a machine state the result is 0, which the reset handles like a machine with
// nothing connected.
int ControllerType()
{
    MachineState* m = gMachineState;
    if (m == nullptr)
        return 0;
    std::lock_guard<PiRecursiveMutex> guard(m->lock);
    return m->controllerType;
}

// The planners read the overrides on the engine's thread: relaxed atomic
// loads and stores, never a torn or racing access.
void StepOverride(double& factor, double step)
{
    // The load and the store below are two separate steps, so a change relies on no other thread
    // writing the factor in between.
    const double now = RelaxedLoad(factor);
    // A step of exactly 0 is the code for a reset. Otherwise the sign picks the bound: 2.45 + 0.1
    // ends at 2.5, and 0.1 - 0.1 ends at 0.01. From 0.01 an increase gives 0.11, so the factor is
    // off the tenths until a reset or the upper bound.
    if (step == 0)
        RelaxedStore(factor, 1.0);
    else if (step > 0)
        RelaxedStore(factor, std::min(now + step, 2.5));
    else
        RelaxedStore(factor, std::max(now + step, 0.01));
}

// Mixes two kinds of value: X and Y are mark minus position, Z is the position itself. With the
// mark at X 10, Y 20 and the machine at X 4, Y 25, Z -3 the offset becomes 6, -5, -3.
void ReadCamera(double (&offset)[3])
{
    Position9 position;
    if (MachineState* m = gMachineState)
    {
        // Held for the copy only, so that the nine axes belong to one moment; the arithmetic below
        // works on the copy.
        std::lock_guard<PiRecursiveMutex> guard(m->lock);
        position = m->machinePosition;
    }
    else
        position = Position9();
    // Stays true only if all nine differences are set values. One unset axis, even one that is not
    // used in the offset, turns the whole result into zeros.
    bool set = true;
    double d[9];
    for (int i = 0; i < 9; ++i)
    {
        d[i] = gCameraMark.axis[i] - position.axis[i];
        set = set && Position9::IsSetValue(d[i]);
    }
    offset[0] = set ? d[0] : 0.0;
    offset[1] = set ? d[1] : 0.0;
    offset[2] = set ? position.axis[2] : 0.0;
}

} // namespace

void ReconnectController()
{
    MachineState* m = gMachineState;
    if (m == nullptr)
        return;
    const int32_t device = gSettings.connectionPrimaryDevice;
    // The device setting packs two numbers: the upper 16 bits become the first argument, the lower
    // 16 the second, so 0x01020003 passes 258 and 3. The cast to unsigned keeps the sign bit from
    // being spread by the shift.
    m->Connect(static_cast<int16_t>(static_cast<uint32_t>(device) >> 16), device & 0xFFFF,
               gSettings.connectionPrimarySerial, gSettings.connectionPrimaryIP, gSettings.connectionPrimaryPort);
}

void On_Machine_Controller_Reconnect(Command&)
{
    ReconnectController();
}

// Takes one of three ways by controller type: restart over the open link, restart through the boot
// loader when the type is 0, or no restart for any other type. All of them end in the reconnect,
// also when the restart failed.
void On_Machine_Controller_Reset(Command&)
{
    const int type = ControllerType();
    if (type == kHardwareType)
    {
        int result = DevErrNoLink;
        if (WithHardwareLink([&](DeviceLink* link) { result = DevRestart(link); }))
        {
            if (result == DevOk)
                WaitAfterRestart();
            // Disconnects whether or not the restart succeeded, so the reconnect below does not
            // start on the old link.
            if (MachineState* m = gMachineState)
                m->Disconnect();
        }
    }
    else if (type == 0)
    {
        const uint8_t anyPort[8] = {};
        if (DeviceLink* link = DevOpenBootloader(ControllerUsbVendorId, ControllerUsbProductId, 0, anyPort, nullptr))
        {
            int result = DevErrNoReply;
            {
                // The inner block ends the deadline object's life before DevClose, because it was
                // set up on this link and must not outlive it.
                DeadlineOnLink deadline(link);
                result = DevRestart(link);
            }
            if (result == DevOk)
                WaitAfterRestart();
            DevClose(link);
        }
    }
    ReconnectController();
}

// Takes ownership of the updater. The delete comes last because message is a reference that may
// point into it; nothing may use either afterwards.
void OnFirmwareUpdateDone(bool ok, const std::string& message, FirmwareUpdate* update)
{
    MachineWindow::SetBusy(false);
    Report::Progress(0.0);
    MachineWindow::ShowFirmwareResult(ok, message);
    ReconnectController();
    delete update;
}

void On_Machine_Controller_FirmwareUpdate(Command&)
{
    // Kept because a refused start must restore the earlier state, not simply clear it: an update
    // already running still needs its overlay. After a successful start OnFirmwareUpdateDone
    // removes the overlay.
    const bool wasBusy = MachineWindow::IsBusy();
    Report::Progress(0.0);
    MachineWindow::SetBusy(true);
    if (!FirmwareUpdate::Start(&OnFirmwareUpdateDone, 0))
        MachineWindow::SetBusy(wasBusy);
}

void On_Machine_Controller_Advanced_CheckMemory(Command&)
{
    WithHardwareLink([](DeviceLink* link) {
        // The 238 is a packet argument and has nothing to do with command id 238 in the table
        // below. The transfer runs only if the packet could be begun.
        if (DevPacketBegin(link, 238, 0, 0) == DevOk)
            DevTransfer(link);
    });
}

void On_Machine_Controller_Advanced_RevertToV1(Command&)
{
    const bool sent = WithHardwareLink([](DeviceLink* link) {
        if (DevPacketBegin(link, 243, 0, 105) != DevOk)
            return;
        const auto serial = static_cast<uint32_t>(link->serial);
        // Writes the serial number lowest byte first into request bytes 480 to 483, whatever the
        // byte order of the host: 0x11223344 becomes 44 33 22 11.
        for (int i = 0; i < 4; ++i)
            link->request[480 + i] = static_cast<uint8_t>(serial >> (8 * i));
        DevSendNoReply(link);
    });
    // Without a link the current connection is left alone: no pause and no reconnect.
    if (!sent)
        return;
    WaitAfterRestart();
    ReconnectController();
}

void On_Machine_Controller_Advanced_SetParameters(Command&)
{
    MachineWindow::OpenControllerParameters();
}

void OnControllerParamsDone(int, int)
{
    MachineWindow::SetBusy(false);
}

void On_Machine_Controller_Advanced_RevertToV2(Command&) {}

// The traverse and feed handlers only change the setting, since the planners read it themselves.
// The spindle handlers further down must also send a command.
void On_Machine_Override_Traverse_Reset(Command&) { StepOverride(gSettings.speedTraverseOverride, 0); }
void On_Machine_Override_Traverse_Increase(Command&) { StepOverride(gSettings.speedTraverseOverride, 0.1); }
void On_Machine_Override_Traverse_Decrease(Command&) { StepOverride(gSettings.speedTraverseOverride, -0.1); }
void On_Machine_Override_Feed_Reset(Command&) { StepOverride(gSettings.speedFeedOverride, 0); }
void On_Machine_Override_Feed_Increase(Command&) { StepOverride(gSettings.speedFeedOverride, 0.1); }
void On_Machine_Override_Feed_Decrease(Command&) { StepOverride(gSettings.speedFeedOverride, -0.1); }

void On_Machine_Override_Feed_Show(Command&) { MachineWindow::ToggleOverrideRow(true); }
void On_Machine_Override_Spindle_Show(Command&) { MachineWindow::ToggleOverrideRow(false); }

// The new factor is stored before the speed is sent again, since the command is what brings the
// factor into effect on a turning spindle.
void On_Machine_Override_Spindle_Reset(Command& command)
{
    StepOverride(gSettings.speedSpindleOverride, 0);
    SendSpindleSpeed(command);
}

void On_Machine_Override_Spindle_Increase(Command& command)
{
    StepOverride(gSettings.speedSpindleOverride, 0.1);
    SendSpindleSpeed(command);
}

void On_Machine_Override_Spindle_Decrease(Command& command)
{
    StepOverride(gSettings.speedSpindleOverride, -0.1);
    SendSpindleSpeed(command);
}

void SendSpindleSpeed(Command&)
{
    MachineState* m = gMachineState;
    MotionEngine* engine = gMotionEngine;
    if (m == nullptr || engine == nullptr)
        return;
    {
        // The lock covers just these two flags and is released before the engine is called.
        std::lock_guard<PiRecursiveMutex> guard(m->lock);
        if (m->isOpen == 0 || m->firmwareOk == 0)
            return;
    }
    // The speed that turns, in the direction last commanded (the switch
    // record: the interpreter's S reads ahead of a running program, and the
    // report lags). A spindle not known to turn gets nothing: the factor
    // applies at its next start.
    const SwitchState now = engine->Switches().Now();
    if (!now.spindleKnown || now.spindle == 0)
        return;
    // Not deleted here: the pointer is handed over to the engine by AddImmediate.
    auto* r = new MotionCmd::Data();
    r->type = MotionCmd::Spindle;
    r->lineIndex = -1;
    r->spindle.direction = now.spindle;
    // The commanded speed goes out without the override: at 10000 rpm and a factor of 1.2 this is
    // 10000. Multiplying here would apply the factor twice.
    r->spindle.rpm = now.rpm;
    r->spindle.direct = 1;
    engine->AddImmediate(r);
}

void On_IncreaseJogSpeed(Command& command)
{
    // Without a cap (motionMaxSpeed 0) the range of the setting still holds.
    command.On_SetJogSpeed(std::min(gSettings.jogSpeed * 1.1, kJogSpeedMax));
}

void On_DecreaseJogSpeed(Command& command)
{
    // Division, not a factor of 0.9, makes the two steps undo each other: 1000 goes up to 1100 and
    // back to 1000, where 0.9 would give 990.
    command.On_SetJogSpeed(std::min(gSettings.jogSpeed / 1.1, kJogSpeedMax));
}

void On_Machine_Camera_SetOffset_Mark(Command&)
{
    MachineState* m = gMachineState;
    if (m == nullptr)
        return;
    std::lock_guard<PiRecursiveMutex> guard(m->lock);
    // Each call replaces the previous mark. Without a machine state the function has already
    // returned and the old mark stays.
    gCameraMark = m->machinePosition;
}

void On_Machine_Camera_SetOffset_Read1(Command&)
{
    ReadCamera(gSettings.cameraOffset1);
}

void On_Machine_Camera_SetOffset_Read2(Command&)
{
    ReadCamera(gSettings.cameraOffset2);
}

void On_Machine_Camera_SetOffset_CalibrateScale(Command&)
{
    // Works out to a tenth of the slider value: 50 gives a scale of 5.
    gSettings.displayCamScale = gSettings.displayCamSld / 100.0 * 10.0;
}

void On_Machine_Camera_SetOffset_SetOffsetDlg(Command&)
{
    MachineWindow::OpenCameraOffsetDialog();
}

void OnCameraOffsetDlgDone(int, int)
{
    MachineWindow::SetBusy(false);
    if (Command* command = gCommand)
        command->Refresh();
}

void On_Machine_Camera_Show(Command&) {}
void On_Machine_Camera_SetOffset_SetOffset(Command&) {}

Position9 GetCameraMark()
{
    return gCameraMark;
}

bool DispatchControllerCommand(Command& command, int id)
{
    using Handler = void (*)(Command&);
    struct Entry
    {
        int id;
        Handler handler;
    };
    // Searched from the top, so the order of rows is free, but an id listed twice would only ever
    // reach its first handler. A new command needs its row here to be run through this function.
    static const Entry kTable[] = {
        {1122, &On_Machine_Controller_Reconnect},
        {1123, &On_Machine_Controller_Reset},
        {1124, &On_Machine_Controller_FirmwareUpdate},
        {1127, &On_Machine_Controller_Advanced_CheckMemory},
        {1126, &On_Machine_Controller_Advanced_SetParameters},
        {1128, &On_Machine_Controller_Advanced_RevertToV1},
        {1129, &On_Machine_Controller_Advanced_RevertToV2},
        {238, &On_Machine_Override_Traverse_Reset},
        {239, &On_Machine_Override_Traverse_Increase},
        {240, &On_Machine_Override_Traverse_Decrease},
        {243, &On_Machine_Override_Feed_Reset},
        {244, &On_Machine_Override_Feed_Increase},
        {245, &On_Machine_Override_Feed_Decrease},
        {246, &On_Machine_Override_Feed_Show},
        {249, &On_Machine_Override_Spindle_Reset},
        {250, &On_Machine_Override_Spindle_Increase},
        {251, &On_Machine_Override_Spindle_Decrease},
        {252, &On_Machine_Override_Spindle_Show},
        {1197, &On_IncreaseJogSpeed},
        {1198, &On_DecreaseJogSpeed},
        {1011, &On_Machine_Camera_Show},
        {1013, &On_Machine_Camera_SetOffset_Mark},
        {1014, &On_Machine_Camera_SetOffset_Read1},
        {1015, &On_Machine_Camera_SetOffset_Read2},
        {1016, &On_Machine_Camera_SetOffset_SetOffsetDlg},
        {1017, &On_Machine_Camera_SetOffset_SetOffset},
        {1018, &On_Machine_Camera_SetOffset_CalibrateScale},
    };
    for (const Entry& e : kTable)
        if (e.id == id)
        {
            e.handler(command);
            return true;
        }
    return false;
}
