#pragma once
// The library's exported C interface: what the host and the trajectory
// planners reach of the motion engine. Each function acts on the global
// named in its group and returns 0 (or null, or false) and does nothing while
// that global is null.

#include <cstdint>

namespace MotionCmd
{
struct Data;
}
class MotionInterp;

extern "C" {

// ---- The motion record ring of gMotionEngine.
int eng_GetBufferSize();
int eng_GetBufferFull();
int eng_GetBufferFree();
int eng_GetBufferUnread();
int eng_GetWriteIdx();
int eng_GetFreeIdx();
int eng_GetReadIdx();
// The next unread record (advancing the read position), or null.
MotionCmd::Data* eng_Read();
// The record in a ring slot without moving the read position; null for a
// slot outside the ring or an empty slot.
MotionCmd::Data* eng_Peek(int slot);
// Moves the read position (ignored outside the held records).
void eng_SetReadIdx(int slot);
// Releases the read records before slot.
void eng_Free(int slot);
// Drops every record not yet read.
void eng_FreeUnread();

// ---- The engine controls of gMotionEngine. The control value is a
// MotionCmd::Ctrl (0 none, 1 pause begin, 2 pause, 3 pause end, 6 soft stop
// begin, 7 soft stop, 8 hard stop begin, 9 hard stop); each setter returns
// true when the engine accepted the change.
int eng_GetCtrl();
// The event code (0 none); a value with the top bit set counts as negative.
uint32_t eng_GetCtrlAbort();
void eng_SetCtrlAbort(uint32_t code);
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

// ---- Jog, spindle and the planner of gMotionEngine.
// The continuous jog's direction bits (bit 2i axis i negative, bit 2i + 1
// positive) and, through speed (may be null), its speed in units per second;
// without an engine 0 and a speed of 0.
uint32_t eng_GetJogDir(double* speed);
// Queue a spindle stop (command 1) or reverse (command 2) outside the ring;
// the record is dropped when the controller's firmware is not accepted.
// Return 1 (0 without an engine).
int eng_SpindleStop();
int eng_SpindleReverse();
// Makes planner the engine's planner (the caller keeps it and deletes it after
// registering another one); null puts a new default planner in place.
void eng_RegisterInterpolator(MotionInterp* planner);

// ---- gMachineState, read without its lock.
void machine_Update();
int machine_GetControllerType();
int machine_GetControllerSerial();
int machine_GetControllerVersion();
bool machine_IsControllerBufferAvailable();
bool machine_IsControllerBufferEmpty();

// ---- The current kinematics model gKinematics.
bool kinematics_Forward(const double motor[9], double axis[9]);
bool kinematics_Inverse(const double axis[9], double motor[9]);
int kinematics_GetIdx();
// Copies the model's name into name (260 wide characters, the rest filled
// with zeros) and returns 260; 0 for a null pointer.
int kinematics_GetName(wchar_t* name);
bool kinematics_Limits(double* a, double* b, double* c, double* d);

} // extern "C"
