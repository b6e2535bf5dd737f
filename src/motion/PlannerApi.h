#pragma once
// The planner interface: what a trajectory planner calls of the library.
//
// Every function here has C linkage and a plain C name and is exported
// (cmake/brevantic.map). Each one reads one global object pointer -
// gMotionEngine, gMachineState or gKinematics - and, while that pointer is
// null, does nothing and returns a neutral value (0, false, a null pointer or
// 0.0); otherwise it makes exactly one call of that object and returns its
// result. None of them takes a lock of its own (the engine's operations take
// the engine's locks, the kinematics calls the kinematics lock).
//
// The objects exist from the main window's construction to its destruction
// and are set and cleared on the message thread: a host on another thread
// calls the exports only while GetIsReady() (host/HostApi.h) is true.
//
// The trajectory planners are built against this interface as an outside
// module would be: they reach the engine's ring and controls only through the
// eng_ functions and the current kinematics model through the kinematics_
// functions, on the "MotionEngine" thread.
//
// Positions are arrays of nine doubles in the axis order X Y Z A B C U V W.

#include <cstdint>

namespace MotionCmd
{
struct Data;
}
class MotionInterp;   // the planner interface (motion/MotionInterp.h)

// The planner output callback: (ring slot of the record, the record, the nine
// commanded axis positions, whether the call announces a changed backlash
// state for the same position) -> false when the output failed.
using InterpolatorOutputFn = bool (*)(int slot, MotionCmd::Data* record, double* position, bool backlashChanged);

extern "C" {

// ---- The motion engine gMotionEngine: its planner.
// The callback a planner hands every step and record to; null without an
// engine. A planner passes it to its Init whenever it (re)initialises.
InterpolatorOutputFn eng_GetInterpolatorOutputCB();
// Stops the engine thread, puts the planner in place and starts the thread
// again. A planner given here is used but never deleted by the engine (the
// caller keeps it alive while it is registered); null installs a new default
// planner that the engine owns.
void eng_RegisterInterpolator(MotionInterp* planner);

// ---- The engine's record ring, N slots (read without a lock; the ring is
// written and read on the engine thread).
int eng_GetBufferSize();   // N
int eng_GetBufferFull();   // (N + write - free) mod N
int eng_GetBufferFree();   // (N + free - write - 1) mod N
int eng_GetBufferUnread(); // (N + write - read) mod N
int eng_GetWriteIdx();
int eng_GetFreeIdx();
int eng_GetReadIdx();
// The next unread record (advancing the read index), or null.
MotionCmd::Data* eng_Read();
// The record in a slot without moving the read index; null for a slot outside
// 0 to N - 1 or an empty slot.
MotionCmd::Data* eng_Peek(int slot);
// Moves the read index (ignored outside the held records).
void eng_SetReadIdx(int slot);
// Releases the records older than both slot and the read index.
void eng_Free(int slot);
// Drops every record not yet read.
void eng_FreeUnread();

// ---- Jog and spindle.
// The continuous jog's direction bits (bit 2i axis i negative, bit 2i + 1
// positive), and its speed in units per second stored in *speed; a null
// speed is not written. Without an engine 0 and a speed of 0.0.
unsigned eng_GetJogDir(double* speed);
// The spindle speed of gMachineState the setting displaySpindleRPM selects:
// 1 the index pulse's measurement, 2 the measured speed times the measured
// direction (negative in reverse), otherwise the speed the controller reports
// as set; 0.0 without a machine state.
double eng_GetSpindleRPM();
// Queue a spindle reverse (code 2) or stop (code 1) outside the ring; true
// whenever an engine exists (the record is dropped while no controller with
// accepted firmware is connected).
bool eng_SpindleReverse();
bool eng_SpindleStop();

// ---- The engine controls. The control value is a MotionCmd::Ctrl: 0 none,
// 1 pause begin, 2 pause, 3 pause end, 6 soft stop begin, 7 soft stop, 8 hard
// stop begin, 9 hard stop. Each setter returns true when the engine accepted
// the request; a refused request changes nothing.
//
//   eng_SetCtrlPauseBegin     from 0        -> 1
//   eng_SetCtrlPause          from 0, 1     -> 2
//   eng_SetCtrlPauseEnd       from 2        -> 3
//   eng_SetCtrlPauseNone      from 1, 3     -> 0 (at 0: true, no change)
//   eng_SetCtrlStopSoftBegin  from 0 to 6   -> 6
//   eng_SetCtrlStopSoft       from 0 to 6   -> 7
//   eng_SetCtrlStopSoftNone   from 6, 7     -> 0
//   eng_SetCtrlStopHardBegin  from 0 to 8   -> 8
//   eng_SetCtrlStopHard       from 0 to 8   -> 9
//   eng_SetCtrlStopHardNone   from 0, 8, 9  -> 0
// A planner that confirms with eng_SetCtrlStopHard a hard stop it saw in the
// same call, released meanwhile, is refused: the release stands.
// eng_SetCtrlPauseEnd is the operator's resume: the spindle and coolant
// switched while the job stood paused are set back before it moves again; a
// program's resume asked while it still comes to rest (1 or 2) is taken up
// once it stands, and the control value moves 2 -> 3 only then. A planner's
// eng_SetCtrlPauseNone from 3 lands at 1 when the operator paused the
// program again as its resume completed: the planner pauses again at once.
// From 2 it clears only a jog's pause: a program's pause that the planner
// holds is refused (false; it stays at 2), since nothing would then take its
// resume up; the operator's resume or a Stop goes on from it.
// The controller event and abort code (0 none; a negative code has its top
// bit set).
int eng_GetCtrlAbort();
void eng_SetCtrlAbort(int code);
int eng_GetCtrl();
bool eng_SetCtrlPauseBegin();
bool eng_SetCtrlPause();
bool eng_SetCtrlPauseEnd();
bool eng_SetCtrlPauseNone();
bool eng_SetCtrlStopSoftBegin();
bool eng_SetCtrlStopSoft();
bool eng_SetCtrlStopSoftNone();
bool eng_SetCtrlStopHardBegin();
bool eng_SetCtrlStopHard();
bool eng_SetCtrlStopHardNone();

// ---- The machine state gMachineState (plain fields, read without its lock).
void machine_Update();
int machine_GetControllerType();
int machine_GetControllerSerial();
int machine_GetControllerVersion();
// True when the controller has free buffer room.
bool machine_IsControllerBufferAvailable();
bool machine_IsControllerBufferEmpty();

// ---- The current kinematics model gKinematics (under the kinematics lock).
// The model's registry name in name: at most 259 wide characters and a zero,
// the rest of the 260 padded with zeros; returns 260. With a null name or no
// model: 0 and nothing written.
int kinematics_GetName(wchar_t* name);
// The model's id (1 for "Trivial").
int kinematics_GetIdx();
// Motor to axis positions and back. False without a model, for a null
// pointer (nothing written) and for a point without a solution.
bool kinematics_Forward(const double* motor, double* axis);
bool kinematics_Inverse(const double* axis, double* motor);
// The model's limit query, its four arguments passed through unchanged; 0 in
// every model of the system.
int kinematics_Limits(double* a, double* b, double* c, double* d);

} // extern "C"
