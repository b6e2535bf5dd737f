// Jogging and spindle-synchronised moves: the places where the planner hands
// over to them. Until their planning exists:
// - a Jog record ends at once, as a jog whose every direction is released:
//   the Jog record is output, turned into a Synchronize record and output
//   again, and the analysis goes on behind it;
// - a move synchronised with the spindle is not run: the motion before it
//   comes to rest and the planner reports InterpErrSync ("Synchronization
//   failed."), so a thread is never cut at an unsynchronised speed.

#include "motion/Interpolator_v1.h"

#include "settings/SettingsStruct.h"

// Analysis of a Jog record: the jog takes over the interpolation.
void Interpolator_v1::StartJog()
{
    planMode = PlanJog;
    jogBits = 0;
    jogDirection.SetZero();
    jogVelocity.SetZero();
    interpRecord = analyzeRecord;
    interpCursor = {analyzeRecord->auxIndex, 0};
}

// One jog cycle (called in PlanJog while the state is InterpRun).
void Interpolator_v1::InterpolateJog()
{
    MotionCmd::Data* jog = interpRecord;
    windowStart = {interpCursor.slot, 0};
    planMode = PlanAccumulate;
    state = InterpAnalyze;
    if (Output(interpCursor.slot, jog)) {
        jog->type = MotionCmd::Synchronize;
        Output(interpCursor.slot, jog);
    }
    stepTime = gSettings.cycleTime;
}

// Intake of a feed-mode-4 record (instead of the limit check and the
// backlash analysis of an ordinary record).
void Interpolator_v1::AnalyzeSpeedMode4()
{
    planMode = PlanSyncTooFast;
    windowEnd = analyzeCursor;
    if (WindowIsEmpty())
        state = InterpErrSync;
    else
        CalcSpeed(windowStart, windowEnd);
}

// Analysis of a feed-mode-4 MoveLine or MoveArc.
void Interpolator_v1::AnalyzeMode4Record()
{
    planMode = PlanSyncTooFast;
    state = InterpErrSync;
}

// One cycle of a synchronised move in its main region.
void Interpolator_v1::InterpolateSpeedMode4()
{
    state = InterpErrSync;
}

// The spindle-derived speed of a synchronised move while it runs.
void Interpolator_v1::CheckSpeedMode4Run(MotionCmd::Data*)
{
}

// A pause (phase 4) or soft stop (phase 5) during a synchronised move.
void Interpolator_v1::PauseSpindleSync(int phase)
{
    syncPhaseSaved = syncPhase;
    syncPhase = phase;
    state = phase == 4 ? InterpPausedMidway : InterpStopSoft;
}
