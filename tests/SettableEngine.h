#pragma once
// A motion engine whose job state the caller sets and whose control value it
// drives to any value through the engine's own transitions; for the tests and
// the fuzz target that decode the controller's status into the machine state.

#include "core/MotionCmd.h"
#include "motion/MotionEngine.h"

class SettableEngine : public MotionEngine
{
public:
    // A running job (not a jog) owns the spindle and the coolant: its pause
    // state runs from here.
    void SetState(int value)
    {
        state = value;
        PauseEvent(value != StateIdle && value != StateManual ? PauseState::Event::Start : PauseState::Event::End);
    }
    // A paused job (the control value 2) come to rest, whose spindle and
    // coolant the operator may switch.
    void SetHeldAtPause(bool held)
    {
        if (held)
            PauseEvent(PauseState::Event::AtRest);
    }

    // The job waits for an operator's answer: its message (dialog), an
    // input (input > 0).
    void SetOperatorWaits(bool dialog, int input)
    {
        dialogOpen = dialog;
        waitInput = input;
    }

    // Drives the control value to one of 0, 1, 2, 3, 6, 7, 8, 9.
    void SetCtrlTo(int value)
    {
        SetCtrlStopHardNone();
        SetCtrlStopSoftNone();
        SetCtrlPauseNone();
        switch (value) {
        case MotionCmd::CtrlPauseBegin: SetCtrlPauseBegin(); break;
        case MotionCmd::CtrlPause: SetCtrlPause(); break;
        case MotionCmd::CtrlPauseEnd:
            SetCtrlPause();
            SetCtrlPauseEnd();
            break;
        case MotionCmd::CtrlStopSoftBegin: SetCtrlStopSoftBegin(); break;
        case MotionCmd::CtrlStopSoft: SetCtrlStopSoft(); break;
        case MotionCmd::CtrlStopHardBegin: SetCtrlStopHardBegin(); break;
        case MotionCmd::CtrlStopHard: SetCtrlStopHard(); break;
        default: break;
        }
    }
};
