// Installs the machine commands into the commands' seam when the library
// loads (every program that links the machine commands gets them).

#include "app/MachineCommandSeam.h"
#include "machinecmds/BuiltInMacros.h"
#include "machinecmds/DefaultScripts.h"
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
        SetMachineCommandServices(services);
    }
} installMachineCommands;
} // namespace
