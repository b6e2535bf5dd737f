/*
 * Forwards calls to the machine commands through one table of function pointers, so the callers
 * need no direct reference to them. Each wrapper tests just its own pointer and has its own
 * fallback, so a partly filled table works. Nothing here locks the table, so replacing it must not
 * overlap a call.
 */
#include "app/MachineCommandSeam.h"

namespace
{
// Zero before any code of the library runs, so an installer's static
// registrar may fill it at load in any order.
MachineCommandServices gMachineCommands;
} // namespace

MachineCommandServices SetMachineCommandServices(const MachineCommandServices& services)
{
    const MachineCommandServices before = gMachineCommands;
    gMachineCommands = services;
    return before;
}

bool RunMachineScriptCommand(Command& command, int id, const void* argument)
{
    if (gMachineCommands.dispatchScriptCommand == nullptr)
        return false;
    return gMachineCommands.dispatchScriptCommand(command, id, argument);
}

bool RunMachineIOCommand(Command& command, int id)
{
    if (gMachineCommands.dispatchIOCommand == nullptr)
        return false;
    return gMachineCommands.dispatchIOCommand(command, id);
}

bool RunMachineRunCommand(Command& command, int id)
{
    if (gMachineCommands.dispatchRunCommand == nullptr)
        return false;
    return gMachineCommands.dispatchRunCommand(command, id);
}

juce::String MachineBuiltInMacroText(int id)
{
    if (gMachineCommands.builtInMacroText == nullptr)
        return {};
    return juce::String::fromUTF8(gMachineCommands.builtInMacroText(id).c_str());
}

juce::String MachineDefaultMCodeText(unsigned n)
{
    if (gMachineCommands.defaultMCodeText == nullptr)
        return {};
    // The returned std::string lives until the end of this statement, long enough for juce::String
    // to copy its text, which ends at the first NUL.
    return juce::String::fromUTF8(gMachineCommands.defaultMCodeText(n).c_str());
}

const DefaultUserScript* MachineDefaultUserScripts(int* count)
{
    if (gMachineCommands.defaultUserScripts == nullptr)
    {
        // A caller that loops up to count then does nothing and never touches the null pointer.
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    return gMachineCommands.defaultUserScripts(count);
}

UserScriptHeader ReadMachineUserScriptHeader(const juce::String& text)
{
    if (gMachineCommands.readUserScriptHeader == nullptr)
        return {};
    return gMachineCommands.readUserScriptHeader(text);
}
