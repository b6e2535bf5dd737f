#pragma once
// Replacing the settings record across a new connection of the controller, as
// the settings window's OK and the settings-file load do: the controller
// goes, the caller replaces the record, and the controller the new record
// names is connected. A simulated controller connected again takes over what
// the closed one had switched on (spindle, outputs, PWM and extension
// outputs: ControllerSim::OutputsHandover) and opens where the record says it
// stands. Any other opening starts with the spindle stopped: the hardware
// driver's opening sends the immediate spindle stop, and a simulator opened
// without a closed one before it starts with everything off.
// MachineConnectedAnew then has the engine's switch record forget what the
// old connection was told, and the interpreter's spindle and coolant (the
// next program's start) take what the new connection reports.
//
// Message thread, with the engine thread held idle (EngineIdleHold) across
// ReconnectController, so that no poll of the controller runs meanwhile.
// Without gMachineState nothing is connected and the record is replaced all
// the same.

#include <cstdint>
#include <functional>

// Disconnects the controller, calls replaceRecord, then connects the
// controller that gSettings names. When replaceRecord runs, a simulator that
// was connected has closed and handed where it stands (simPosition,
// simBacklash) to gSettings, so the live fields of the record taken then are
// where the machine stands.
void ReconnectController(const std::function<void()>& replaceRecord);

// After the interpreter has been set up on the new record: what the old
// connection was told is no longer known (the engine's switch record forgets
// it), and the interpreter's spindle and coolant take the machine's, the new
// connection's report for what the record does not know. Without an engine,
// the interpreter takes the report.
void MachineConnectedAnew();
