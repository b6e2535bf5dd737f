#pragma once
// The library's exported C interface for a host: the one header a host
// includes. It holds the host's own part (the system and the command table)
// and, through motion/PlannerApi.h, the planner interface (the engine's ring
// and controls, the machine state, the kinematics model).
//
// Every function here has C linkage and a plain C name and is exported
// (cmake/brevantic.map). Each one (but GetSettings) reads one global object
// pointer or mark - gCommand, or the main window's ready mark - and, while
// that is unset, does nothing and returns a neutral value; otherwise it makes
// exactly one call of that object and returns its result.
//
// A host on another thread calls the exports only while GetIsReady() is true.

#include <atomic>

#include "motion/PlannerApi.h"

struct SettingsStruct; // the settings record (settings/SettingsStruct.h)

// The host's command callback: receives the id of every command executed.
using CommandCallbackFn = void (*)(int id);

// True from just before the application's main loop starts until just after
// it returns; false while the library is merely loaded. Set by the library
// entry (StartLib), which defines it.
extern std::atomic<bool> gIsRunning;

extern "C" {

// ---- The system.
// The value of gIsRunning.
bool GetIsRunning();
// True while the application runs and the main window that owns gMainForm has
// finished its start-up: the host's signal that every export is served. Reads
// only atomics: any thread may poll it at any time.
bool GetIsReady();
// The address of gSettings; valid from the library's load on, all zero until
// a profile is loaded.
SettingsStruct* GetSettings();

// ---- The command table gCommand.
// The callback (null allowed) replaces any earlier one and from then on gets
// the id of every executed command. Without a command table it is dropped,
// not kept for later: register once GetIsReady() is true.
void cmd_RegisterCallback(CommandCallbackFn callback);
// Posts a recomputation of the command states to the message thread.
void cmd_Refresh();

} // extern "C"
