// Installs the machine commands into the commands' seam when the library
// loads (every program that links the machine commands gets them).

#include "app/Command.h"
#include "app/MachineCommandSeam.h"
#include "machinecmds/BuiltInMacros.h"
#include "machinecmds/DefaultScripts.h"
#include "machinecmds/MachineCommands.h"
#include "machinecmds/MachineIOCommands.h"
#include "machinecmds/ScriptCommands.h"

namespace
{
struct InstallMachineCommands
{
    InstallMachineCommands()
    {
        MachineCommandServices services;
        services.dispatchScriptCommand = DispatchMachineScriptCommand;
        services.dispatchIOCommand = DispatchMachineIOCommand;
        services.builtInMacroText = BuiltInMacroText;
        services.defaultMCodeText = DefaultMCodeText;
        services.defaultUserScripts = DefaultUserScripts;
        services.readUserScriptHeader = ReadUserScriptHeader;
        services.dispatchRunCommand = DispatchMachineRunCommand;
        SetMachineCommandServices(services);
        // The text commands "estop", "start", "stop" and "pause".
        MachineActionHandlers actions = GetMachineActionHandlers();
        actions.emergencyStop = On_Pipe_EmergencyStop;
        actions.start = On_Machine_Start;
        actions.stop = On_Machine_Stop;
        actions.pause = On_Pipe_Pause;
        SetMachineActionHandlers(actions);
    }
} installMachineCommands;
} // namespace
