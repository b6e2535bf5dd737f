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
// MatchInterpreterOutputs then has the interpreter's spindle and coolant,
// which the state tab, the panels and the command ticks show, say what the
// machine does.
//
// Message thread, with the engine thread held idle (EngineIdleHold) across
// ReconnectController, so that no poll of the controller runs meanwhile.
// Without gMachineState nothing is connected and the record is replaced all
// the same.

#include <cstdint>
#include <functional>

struct ReconnectResult
{
    // The simulator opened again took over what the closed one had switched on.
    bool outputsKept = false;
    // The output word the new connection reported first (0 without one).
    uint32_t output = 0;
};

// Disconnects the controller, calls replaceRecord, then connects the
// controller that gSettings names. When replaceRecord runs, a simulator that
// was connected has closed and handed where it stands (simPosition,
// simBacklash) to gSettings, so the live fields of the record taken then are
// where the machine stands.
ReconnectResult ReconnectController(const std::function<void()>& replaceRecord);

// After the interpreter has been set up on the new record: its spindle stops
// unless the simulator took over what the closed one had switched on; a
// coolant with an output of its own (ioOutputMistPin, ioOutputFloodPin) is on
// only while the new connection reported that output on; one without an
// output drives nothing on the machine and stays as the interpreter has it.
void MatchInterpreterOutputs(const ReconnectResult& result);
