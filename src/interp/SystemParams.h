// The system named parameters: the live values behind the 488 global names
// with ids (modal state, positions, offsets, machine state, the previewed
// program, settings, the program panel's selection) and what a write to one
// of them does.
//
// The values belong to one interpreter instance. An instance binds its state
// into a SystemParamsContext and installs the context on its global parameter
// list (InstallSystemParams); from then on every read of a system entry asks
// GetLookupParam and every ordinary set of one runs SetLookupParam, for that
// instance only, on whatever thread the instance runs.
#pragma once

#include "core/Position9.h"

namespace Interpreter {

class ProgramStateCls;
class MachineTablesCls;
class TransformCls;
class ErrorLogCls;

// The internal command a write to a settable system parameter runs: the same
// command the matching G or M word of a block runs.
enum SysParamCmdType {
    kSysCmdUnits = 1,          // intArg 20 inches, 21 millimetres
    kSysCmdPlane,              // intArg 17, 18, 19
    kSysCmdDistanceMode,       // intArg 90, 91 (rotary axes follow)
    kSysCmdArcDistanceMode,    // intArg 90, 91 (G90.1, G91.1)
    kSysCmdRotaryDistanceMode, // intArg 90, 91 (G90.2, G91.2)
    kSysCmdPolarMode,          // intArg 15, 16
    kSysCmdCycleReturnMode,    // intArg 98, 99
    kSysCmdFeedMode,           // intArg 93, 94, 95
    kSysCmdSpindleMode,        // intArg 96, 97; numbers[0] maximum speed, unset
    kSysCmdSelectTool,         // intArg tool number
    kSysCmdCurrentTool,        // intArg tool number
    kSysCmdSpindle,            // intArg 3, 4, 5
    kSysCmdMist,               // intArg 1 on, 0 off
    kSysCmdFlood,              // intArg 1 on, 0 off
    kSysCmdLatheMode,          // intArg 7, 8
    kSysCmdBlendMode,          // intArg 61 (numbers[0] 0, numbers[1] unset), 64 (both unset)
    kSysCmdHome1,              // position: only the written axis set, millimetres
    kSysCmdHome2,
};

struct SysParamCmd {
    int type;           // SysParamCmdType
    int lineIndex;      // the main program's line index, -1 while suspended
    int intArg;
    Position9 position; // unset except where given
    double numbers[2];  // unset except where given
};

struct SystemParamsContext {
    ProgramStateCls* state = nullptr;        // numbered and named parameters, modal state, positions
    MachineTablesCls* tables = nullptr;      // tool table
    const TransformCls* transform = nullptr; // program transformation (may be null)
    ErrorLogCls* errors = nullptr;           // where a failed write is recorded (may be null)
    // The interpreter's command executor. 0 on success, else the error code
    // (the executor records its own message). While null, the command's
    // effect on the modal state is applied here (ApplySysParamCmd).
    int (*execCmd)(void* user, const SysParamCmd& cmd) = nullptr;
    void* execUser = nullptr;
};

// The live value of system parameter id; 0 for an id outside 1..488 and
// without a state. Never converts units.
double GetLookupParam(SystemParamsContext& context, int id);
// Acts on a write to id; 0 for ids and values it does not act on and on
// success, else the failing command's code (also recorded under
// "SetLookupParam").
int SetLookupParam(SystemParamsContext& context, int id, double value);
// Stores a value of the parameters file into the work offset or home
// position the id names; nothing for other ids. Always 0.
int LoadLookupParam(SystemParamsContext& context, int id, double value);

// The machine's spindle and coolant for a reader outside the runs of the
// machine's interpreter (the text pipe's "param", the state tab's rows): that
// interpreter's own modal state reads ahead of a running program. The
// machine side installs the reader (null removes it); it answers false for
// any other interpreter's state and inside the machine's runs, and leaves a
// switch it does not know unset. Then, and while none is installed, the
// interpreter's own modal state is read.
struct MachineSwitchesView {
    int spindle = 0;   // 0 off, 1 clockwise, 2 counter-clockwise
    int mist = 0;
    int flood = 0;
    bool spindleKnown = false;
    bool mistKnown = false;
    bool floodKnown = false;
};
using MachineSwitchesReader = bool (*)(const ProgramStateCls* state, MachineSwitchesView* view);
void SetMachineSwitchesReader(MachineSwitchesReader reader);

// The modal effect of a write command, for an instance without a command
// executor. 0, or 1 for a tool number outside 0..300 ("Tool number is not
// valid", recorded when errors is given).
int ApplySysParamCmd(ProgramStateCls& state, MachineTablesCls* tables, ErrorLogCls* errors,
                     const SysParamCmd& cmd);

// Binds the context to the instance's global parameter list, so reads and
// writes of its system entries reach this context. The context must outlive
// the binding (UninstallSystemParams, or the list's destruction).
void InstallSystemParams(SystemParamsContext& context);
void UninstallSystemParams(SystemParamsContext& context);

// Camera offset at machine height z from the two calibration points (X Y Z).
void CameraOffsetAt(const double p1[3], const double p2[3], double z, double* x, double* y);

}  // namespace Interpreter
