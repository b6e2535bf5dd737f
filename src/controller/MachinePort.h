#pragma once
// The interpreter's machine port over the machine-state holder: each read
// copies the fields the interpreter uses from gMachineState under its lock
// (no machine while gMachineState is null). It is installed
// (Interpreter::SetMachinePort) when the library loads, as the holder's
// global is defined then: whatever links the controller folder reads the
// machine through it. A test that installs a fake port puts this one back.

#include "interp/MachinePort.h"

// The one port object; it lives until the process ends.
Interpreter::MachinePort& MachineStatePort();
