#pragma once
// The one rule of the stop controls (the emergency stop, the Stop and the
// Pause) for every road the window gives them: their keys in the main window
// and in every other window of the program, the toolbar's buttons, the menus
// and the machine's inputs bound to them. Each of these runs the command (the
// handlers of machinecmds/MachineCommands.cpp ask Decide), and a box's own
// key asks it before the box takes the key; each asks at the moment of the
// press, never from the last refresh of the command states.
//
// - A window stands above the main one (a box, a dialog, a menu or a pop-up
//   that holds the modal state, or another window of the program that has
//   the keyboard): the Pause holds a moving job (a running program, one about
//   to go on, a jog) and takes a resume on its way back, but never resumes a
//   held or pausing job (MotionEngine::OperatorHold); the emergency stop
//   engages and never releases a stop that holds. With the main window in
//   front the Pause pauses and resumes (MotionEngine::OperatorPause) and the
//   emergency stop engages and releases.
// - A box's own key that closes it (the emergency stop's key, Escape, in an
//   alert, a menu or a pop-up, which answers or closes it): the box closes;
//   the emergency stop is raised with it only while the machine moves.
// - The Stop acts wherever it is pressed.
//
// The pipe's "pause" and "estop" and a host's calls have no window in front
// of them: they do not ask.
//
// Decide is a pure function; Now reads the window (through the window's seam,
// app/WindowSeam.h: no window means none above) and the machine, on the
// message thread.

#include <cstdint>

namespace StopRule
{
enum class Control : uint8_t
{
    EmergencyStop,
    Stop,
    Pause,
};

// What the press does.
enum class Act : uint8_t
{
    Nothing,
    Engage,    // the emergency stop engages
    Release,   // the emergency stop that holds is released
    Stop,      // the Stop (a soft stop of the job)
    Pause,     // MotionEngine::OperatorPause: pauses, resumes, takes a resume back
    Hold,      // MotionEngine::OperatorHold: holds, never resumes
};

// Where things stand at the press.
struct Moment
{
    // A window of the program stands above the main one.
    bool windowAbove = false;
    // The key is the box's own and closes it.
    bool boxKey = false;
    // The machine moves (MachineMoves).
    bool moves = false;
    // The emergency stop holds the machine (control value 8 or 9).
    bool stopHeld = false;
};

Act Decide(Control control, const Moment& now);

// The moment now; boxKey as given.
Moment Now(bool boxKey = false);

// A window of the program stands above the main one now (asked of the
// window; false without one and off the message thread).
bool WindowAboveMain();

// The machine moves: a job or a jog runs and does not stand held at a pause
// (a program held at its pause, a jog standing at its own), and either it
// goes by the engine's own state (a jog or manual input, a program from the
// moment it was started or went on, a resume from the moment it was taken)
// and waits for no operator's answer (a program's message or dialog, an
// input), or the controller reports a speed or holds motion queued (a
// program pausing or stopping still moves so). Read from the engine and the
// machine's published status without a lock, as all of Now is: a stop never
// waits behind one.
bool MachineMoves();
} // namespace StopRule
