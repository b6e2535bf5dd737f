#pragma once
// What the commands take from the machine commands above them: the
// run controls, the script-running commands, the built-in macro texts, the M-code and
// user-command defaults and the user-command header reader. The machine
// commands install their entry points when the library loads; until then (a
// program without them) a script command does nothing, every built-in text is
// empty, there are no default user commands and a header reads as none.
// No GUI code.

#include <juce_core/juce_core.h>

#include <string>

class Command;

// A default user command: its name and its text.
struct DefaultUserScript
{
    const char* name;
    std::string text;
};

// The header of a user command's file: its name (empty without a header) and
// its mode.
struct UserScriptHeader
{
    juce::String name;
    int mode = 0;
};

// The machine commands' entry points; null: not installed.
struct MachineCommandServices
{
    // Runs a script command id; true when the id belongs to the machine
    // commands (also when nothing ran).
    bool (*dispatchScriptCommand)(Command& command, int id, const void* argument) = nullptr;
    // Coolant, spindle, outputs, tools and the controller actions: true when
    // the id is one of theirs (it ran).
    bool (*dispatchIOCommand)(Command& command, int id) = nullptr;
    // The built-in macro of a command id; empty for an id without one.
    const std::string& (*builtInMacroText)(int id) = nullptr;
    // The default script of M-code n; empty for n without one.
    std::string (*defaultMCodeText)(unsigned n) = nullptr;
    // The default user commands and their number.
    const DefaultUserScript* (*defaultUserScripts)(int* count) = nullptr;
    // The header of a user command's text.
    UserScriptHeader (*readUserScriptHeader)(const juce::String& text) = nullptr;
    // The run controls (Emergency Stop, Start, Stop, Pause), the run options
    // and the advanced starts: true when the id is one of theirs (it ran).
    bool (*dispatchRunCommand)(Command& command, int id) = nullptr;
};
// Installs the entry points (at library load or on the message thread);
// returns the ones before.
MachineCommandServices SetMachineCommandServices(const MachineCommandServices& services);

// The calls through the installed entry points, with the results above when
// one is not installed.
bool RunMachineScriptCommand(Command& command, int id, const void* argument);
bool RunMachineIOCommand(Command& command, int id);
bool RunMachineRunCommand(Command& command, int id);
juce::String MachineBuiltInMacroText(int id);
juce::String MachineDefaultMCodeText(unsigned n);
const DefaultUserScript* MachineDefaultUserScripts(int* count);
UserScriptHeader ReadMachineUserScriptHeader(const juce::String& text);
