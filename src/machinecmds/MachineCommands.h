#pragma once
// The run controls of the Machine menu (Emergency Stop, Start, Stop, Pause),
// the run options, the advanced starts (a loop, from the selected line,
// between bookmarks) and the completion callbacks of program runs, which
// follow a finished job up. Handlers run on the message thread.

#include <juce_core/juce_core.h>

class Command;

// "Machine/Emergency Stop", from every road of the window (StopRule.h).
// While the preview is computed it ends the preview (GCode_Loader::Stop,
// which does not wait) and, only when the machine is busy, engages the
// machine's stop first. Otherwise, with no window above the main one, a
// toggle on the engine's control value: at 8 or 9 (hard stop) the
// controller's stop is released, at any other value it is engaged; from
// behind another window it only engages. Engaging it ends a looped run: no
// further repetition starts. Without a machine state nothing happens.
void On_Machine_EmergencyStop();
// The pipe's "estop": the toggle, whatever windows are open.
void On_Pipe_EmergencyStop();
// "Machine/Start": with a connected controller and an idle machine, runs the
// loaded program once (nothing loaded: nothing runs); then the command
// states are refreshed.
void On_Machine_Start();
// "Machine/Stop": ends a looped run (also between two of its runs) and,
// while a job runs and no stop is under way, asks the engine for a soft stop.
void On_Machine_Stop();
// "Machine/Pause", from every road of the window (StopRule.h): with no
// window above the main one the engine's operator Pause (a running job
// pauses, a held one resumes, a resume on its way is taken back; a jog 0 -> 1,
// 2 -> 3); from behind another window the engine's hold, which never resumes.
void On_Machine_Pause();
// The pipe's "pause": the engine's operator Pause, whatever windows are open.
void On_Pipe_Pause();

// The three run options: each toggles its setting and its item's tick.
void On_Machine_Options_SingleStep(Command& command);
void On_Machine_Options_OptionalPause(Command& command);
void On_Machine_Options_IgnoreLimits(Command& command);

// "Machine/Advanced/Start Loop ...": asks for the number of runs and runs the
// loaded program that often.
void On_Machine_Advanced_StartLoop(Command& command);
// The starts over a stretch of the program: from the selected row, between
// the first and last bookmark, from the beginning to the last bookmark, from
// the first bookmark to the end.
void On_Machine_Advanced_StartFromSelectedLine(Command& command);
void On_Machine_Advanced_StartFromBookmarkToBookmark(Command& command);
void On_Machine_Advanced_StartFromBeginningToBookmark(Command& command);
void On_Machine_Advanced_StartFromBookmarkToEnd(Command& command);

// Runs the handler of a run-control id (227 to 234, 253 to 259); false for
// any other id.
bool DispatchMachineRunCommand(Command& command, int id);

// Completion callbacks handed to MotionEngine::Start and Execute; callable on
// any thread. Each notes how the job ended and posts the follow-up to the
// message thread:
// 1. while the machine is busy, it looks again every 10 ms, at most 27
//    times, without blocking the message thread;
// 2. it refreshes the command states (_MotionEngine_CB_Reload with the
//    setting displayAutoReload2 on: reloads the preview through
//    "Program/Reload", which refreshes them too);
// 3. when the job ended normally (not refused, not stopped, no error), its
//    looped run was not ended by Stop or Emergency Stop and repetitions
//    remain (MotionEngine::GetRepeatCount), it starts the loaded program
//    again with _MotionEngine_CB once the engine is idle, looking again every
//    10 ms while it is not.
void _MotionEngine_CB();
void _MotionEngine_CB_Reload();

// ---- the number of runs of a loop (RunControlLoop.cpp; the dialog itself:
// ui/dialogs/LoopDialog.h)
// The number of runs of a slider value: rounded to the nearest integer,
// halves to the even neighbour; 0 (nothing runs) for a value that is not a
// number or not above 0.5, and at most 100000.
int LoopCountOfValue(double value);
// Asks the operator for the number of runs: 0 when cancelled. The built-in
// asker shows the loop dialog modally (through the window seam; 0 without a
// window); tests install their own (null restores the built-in one). Returns
// the previous one.
using LoopCountAsker = int (*)();
LoopCountAsker SetLoopCountAsker(LoopCountAsker asker);
int AskLoopCount();
