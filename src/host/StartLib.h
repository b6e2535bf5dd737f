#pragma once
// The library's entry: a launcher loads libbrevantic.so and calls StartLib with
// its own arguments; the application runs on the calling thread, which becomes
// the message thread, until the operator quits.

extern "C" {
// Runs the application and returns its exit code: 0 after a normal quit and
// after handing the command line to an instance that already runs; 1 when
// that hand-over fails or no X display can be opened; 2 when the running
// instance took the command line but does not do all of it (another profile,
// arguments beside a profile option: what and why on standard error); -1 when
// called while the application already runs.
int StartLib(int argc, char* argv[]);
}

// The crash report: "CrashHandler:\n", one line per stack frame and "\n" on
// standard output, written with async-signal-safe calls only. After it the
// process kills itself with SIGKILL.
void InstallCrashHandler();

// SIGTERM and SIGHUP (logout, system shutdown, kill) quit as SIGINT does,
// through the application's shutdown: installed on the message thread once
// the message manager handles SIGINT (a start with SIGHUP ignored keeps it
// ignored); StartLib puts the earlier handling back after the run.
void HandleEndSignalsAsInterrupt();
void RestoreEndSignals();

// Start-up hooks (AddStartHook, RunStartHooks) are in core/StartHooks.h.
#include "core/StartHooks.h"
