// The second planner's state machine, the engine's control requests and
// event codes, the start of a job and the ring helpers.

#include "motion/Interpolator_v2.h"

#include <cmath>
#include <cstring>

#include "core/RelaxedAtomic.h"
#include "motion/PlannerApi.h"
#include "motion/MotorInterpolatorDetail.h"
#include "settings/SettingsStruct.h"

namespace
{
void Zero9(double* v)
{
    std::memset(v, 0, 9 * sizeof(double));
}
} // namespace

// Forgets what the early plans kept of the window and the split walk to
// the program's end: a new analysis starts from its first record.
void Interpolator_v2::ResetRamp()
{
    RampCount = RampRead = 0;
    RampPathValid = false;
    RampPathFrom = RampPathTo = RampCommitFrom = -1;
    RampPath[0] = RampPath[1] = RampPath[2] = 0;
    RampCommitPath[0] = RampCommitPath[1] = RampCommitPath[2] = 0;
    EndWalk = EndWalkDone = false;
}

Interpolator_v2::Interpolator_v2()
{
    State = InterpIdle;
    Pending = 0;
    ResetRamp();
    SentCount = 0;
    LongestWalk = 0;
    WalkAt = EndWalkFrom = WalkStraightFrom = PlanStraightFrom = RecordPos{-1, -1};
    WalkStraight = false;
    WalkOpenEnd = WalkFirst = false;
    WalkNext = nullptr;
    WalkSteps = 0;
    EndWalkOverride = 1;
    PlannedUntil = StopTarget = Current = RecordPos{-1, -1};
    Cursor = LastSent = RecordPos{0, 0};
    AnalyzeEnd = 0;
    Region = CurrentCount = CursorCount = 0;
    Zero9(BacklashPrev);
    Zero9(BacklashCur);
    Zero9(BacklashValue);
    Zero9(BacklashTarget);
    Rebased = false;
    NewRegion = true;
    NewPoint = CurrentRecord = nullptr;
    std::memset(InvRotation, 0, sizeof InvRotation);
    Zero9(AngleSet);
    TotalDistance[0] = TotalDistance[1] = TotalDistance[2] = 0;
    Slice = PrevInterval = RegionTime = RampEnd = CruiseEnd = RegionEnd = 0;
    RampSign = 1;
    Override = 1.0;
    Velocity = Acceleration = PathVelocity = 0;
    Zero9(MotorVelocity);
    Zero9(MotorAcceleration);
    OutputCallback = nullptr;
    PrevExpectSignal = 0;
    RadiusDrift[0] = RadiusDrift[1] = RadiusDrift[2] = 0;
    MotorMode = false;
    Zero9(MotorPosition);

    ChunkMode = false;
    Zero9(ChunkAngles);
    ChunkCurrent = RecordPos{-1, -1};
    ChunkRecord = nullptr;
    ChunkCount = ChunkRegion = ChunkStatus = 0;
    HandSteps = 0;
    RampDeceleration = 0;
    LookaheadSpeed = 0;
    PieceLength = 0;
    CarryTime = CarryLength = 0;
    AxisPerMotor = 1;
    EventAtEnd = false;
    EventSlot = -1;
    EventExpected = 0;
    Zero9(SentPosition);
    RecordSent = RecordPos{-1, -1};
    MoveSlot = -1;
    MoveRecord = nullptr;
    MoveCopyOf = RecordPos{-1, -1};
    StageLast = 0;
    StepOnSeen = false;
}

// ---------------------------------------------------------------- ring helpers

int Interpolator_v2::RingSize()
{
    const int n = eng_GetBufferSize();
    return n > 0 ? n : 1;
}

int Interpolator_v2::NextSlot(int slot)
{
    return (slot + 1) % RingSize();
}

int Interpolator_v2::PrevSlot(int slot)
{
    const int n = RingSize();
    return (slot + n - 1) % n;
}

int Interpolator_v2::RingOrder(int slot)
{
    // A slot that holds no record lies behind the oldest one (released).
    const int n = RingSize();
    const int order = ((slot - eng_GetFreeIdx()) % n + n) % n;
    return order < eng_GetBufferFull() ? order : order - n;
}

bool Interpolator_v2::SlotHeld(int slot)
{
    const int n = eng_GetBufferSize();
    if (n <= 0 || slot < 0 || slot >= n)
        return false;
    return RingOrder(slot) >= 0;
}

bool Interpolator_v2::SlotRead(int slot)
{
    if (!SlotHeld(slot))
        return false;
    // The read index is the held count when everything held was read.
    const int n = RingSize();
    const int read = ((eng_GetReadIdx() - eng_GetFreeIdx()) % n + n) % n;
    return RingOrder(slot) < read;
}

MotionCmd::Data* Interpolator_v2::RecordAt(RecordPos p)
{
    MotionCmd::Data* r = eng_Peek(p.slot);
    if (r == nullptr || p.sub <= 0)
        return r;
    return r->DataEx(p.sub - 1);
}

int Interpolator_v2::DataExCountOf(int slot)
{
    const MotionCmd::Data* r = eng_Peek(slot);
    return r != nullptr ? r->DataExCount() : 0;
}

bool Interpolator_v2::Before(RecordPos a, RecordPos b)
{
    const int oa = RingOrder(a.slot), ob = RingOrder(b.slot);
    return oa < ob || (oa == ob && a.sub < b.sub);
}

Interpolator_v2::RecordPos Interpolator_v2::RecordBefore(RecordPos p)
{
    if (p.sub > 0)
        return RecordPos{p.slot, p.sub - 1};
    const int prev = PrevSlot(p.slot);
    // A released slot (the controller has executed it) is not read.
    if (!SlotHeld(prev))
        return RecordPos{prev, 0};
    return RecordPos{prev, DataExCountOf(prev)};
}

bool Interpolator_v2::StepForward(RecordPos& p, int& count)
{
    if (p.sub < count) {
        p.sub += 1;
        return true;
    }
    const int next = NextSlot(p.slot);
    if (!SlotRead(next))
        return false;
    p = RecordPos{next, 0};
    count = DataExCountOf(next);
    return true;
}

// ---------------------------------------------------------------- start of a job

void Interpolator_v2::Init(InterpolatorOutputFn callback)
{
    const SettingsStruct& s = gSettings;
    OutputCallback = callback;
    Backlash::Init();
    blendOverRuns = true;
    // The stage takes the backlash up in motor space unless told otherwise.
    axisCompensation = Motor.AxisBacklash;
    Motor.Init();
    for (int g = 0; g < 3; ++g) {
        const double t = s.motionBlendTolerance[g];
        blend.tolerance[g] = std::isfinite(t) && t > 0 ? t : 0.0;
    }
    // The motors cannot pass a kink moving within their limits: a corner
    // within the join angle is rounded within the blend tolerance as any
    // other, so that it is passed at speed rather than slowed down for.
    blend.blendJoins = true;

    CurrentCount = CursorCount = 0;
    TotalDistance[0] = TotalDistance[1] = TotalDistance[2] = 0;
    PrevInterval = 0;
    Velocity = Acceleration = PathVelocity = 0;
    Zero9(MotorVelocity);
    Zero9(MotorAcceleration);
    Rebased = false;
    PrevExpectSignal = 0;
    NewRegion = true;
    Slice = MotorDetail::CycleTime();
    // A new job starts from nothing of the last one.
    MotorMode = false;
    ChunkMode = false;
    EventAtEnd = false;
    Region = 0;
    Zero9(AngleSet);
    RegionTime = RampEnd = CruiseEnd = RegionEnd = 0;
    RampSign = 1;
    RampDeceleration = MotorDetail::LimitOf(s.motionMaxDeceleration);
    LookaheadSpeed = 0;
    RadiusDrift[0] = RadiusDrift[1] = RadiusDrift[2] = 0;
    AxisPerMotor = 1;
    CarryTime = CarryLength = 0;

    MotionCmd::Data* begin = NewPoint;
    if (begin == nullptr || begin->type != MotionCmd::Begin) {
        CurrentRecord = NewPoint;
        return;
    }

    // The backlash taken up at the start, at most each axis's backlash.
    for (int k = 0; k < 9; ++k) {
        const double limit = MotorDetail::LimitOf(s.motorBacklash[k]);
        double b = begin->begin.controllerPosition.axis[k];
        if (!(b > 0))
            b = 0;
        if (b > limit)
            b = limit;
        BacklashValue[k] = b;
        Motor.BacklashWanted[k] = Motor.BacklashApplied[k] = b;
        const double v = b > kEps ? s.motorBacklash[k] : b;
        BacklashPrev[k] = BacklashCur[k] = BacklashTarget[k] = v;
        backlash.axis[k] = backlashPrev.axis[k] = v;
    }

    // The start position, in axis and motor coordinates.
    const bool software = s.motorBacklashType == 2;
    bool solved;
    if (!Motor.AxisBacklash) {
        Position = begin->begin.position;
        lastPoint = Position;
        solved = Motor.testKinematics_inverse(Position.axis, MotorPosition);
        if (software)
            for (int k = 0; k < 9; ++k)
                MotorPosition[k] -= BacklashValue[k];
    } else {
        for (int k = 0; k < 9; ++k)
            Position.axis[k] = begin->begin.position.axis[k] - (software ? BacklashValue[k] : 0.0);
        lastPoint = Position;
        solved = Motor.testKinematics_inverse(Position.axis, MotorPosition);
    }
    for (int k = 0; k < 9 && solved; ++k)
        solved = std::isfinite(MotorPosition[k]);
    CurrentRecord = begin;
    if (!solved) {
        // No motor position for the start: the job cannot move.
        State = InterpErrNoPosition;
        return;
    }

    Override = RelaxedLoad(s.speedFeedOverride);
    StepOnSeen = RelaxedLoad(s.singleStepEnabled) != 0;

    const int a = begin->auxIndex;
    PlannedUntil = StopTarget = Cursor = Current = LastSent = RecordPos{a, 0};
    AnalyzeEnd = a;
    analyzeIndex = a;

    const int ref[2] = {a, 0};
    Motor.addInitialPoint(MotorPosition, AngleSet, ref, Region);
    // No stop reference of an earlier job survives.
    Motor.StopSlot = MotorInterpolator::RecordRef{a, 0, 0};
    CheckMotionLimits(begin, 0);

    Pending = 0;
    ResetRamp();
    State = InterpAnalyze;
    MoveSlot = a;
    MoveRecord = begin;
    MoveCopyOf = RecordPos{-1, -1};
    RecordSent = RecordPos{a, 0};
    std::memcpy(SentPosition, MotorPosition, sizeof SentPosition);
    if (callback != nullptr)
        Send(a, begin, false);
}

// ---------------------------------------------------------------- one step

int Interpolator_v2::SwitchState()
{
    switch (State) {
    case InterpIdle:
        if (eng_GetBufferUnread() > 0) {
            NewPoint = eng_Read();
            if (NewPoint == nullptr || NewPoint->type != MotionCmd::Begin)
                State = InterpErrNoPosition;
            else
                Init(eng_GetInterpolatorOutputCB());
        }
        break;
    case InterpAnalyze:
        if (CheckCtrl(eng_GetCtrl())) {
            const int r = AnalyzeNextPoint();
            if (r != 0 && State == InterpAnalyze && eng_GetBufferUnread() > 0)
                ReadNewPoint();
        }
        break;
    case InterpRun:
        if (CheckCtrl(eng_GetCtrl())) {
            // A split plan of the end walks on after each output.
            const long sent = SentCount;
            if (MotorMode)
                MotorInterpolate();
            else
                Interpolate();
            if (EndWalk && SentCount != sent && State == InterpRun)
                EndWalkStep();
        }
        break;
    case InterpPaused:
    case InterpPausedMidway:
        CheckCtrl(eng_GetCtrl());
        break;
    default:
        break;
    }
    return State;
}

void Interpolator_v2::UpdateInterpolationStatus()
{
    // A ramp to rest reaches the stage as a plan that ends at rest: its
    // points carry the ramp's speeds. (Planned as a stop, the stage derives
    // each speed from the one before and the spacing of the points, which
    // multiplies the rounding of a curved path many times near rest.)
    if (Pending == 4 || Pending == 5)
        Motor.Status = 2;
    else if (Pending >= 2 && Pending <= 9)
        Motor.Status = Pending;
}

// ---------------------------------------------------------------- controls

int Interpolator_v2::CheckCtrl(int ctrl)
{
    bool go = false;
    // Single step switched on since the last call.
    const bool stepOn = RelaxedLoad(gSettings.singleStepEnabled) != 0;
    const bool stepSwitchedOn = stepOn && !StepOnSeen;
    // Whether this call dealt with it; else the next call does.
    bool stepTaken = true;
    // A hard stop already confirmed stops as well.
    const bool stopHard = ctrl == MotionCmd::CtrlStopHardBegin || ctrl == MotionCmd::CtrlStopHard;
    // The feed override the operator may be changing meanwhile, read once.
    const double feed = RelaxedLoad(gSettings.speedFeedOverride);
    // While running, a pause (4) or a soft stop (5) ramps the motion under
    // way down to rest.
    auto rampToRest = [&](int pending) {
        Pending = pending;
        if (CheckMotorInterpolator() && State == InterpRun) {
            AnalyzePause();
            CalcSpeedPause();
        }
        UpdateInterpolationStatus();
    };
    switch (State) {
    case InterpAnalyze:
        if (ctrl == MotionCmd::CtrlStopSoftBegin) {
            if (eng_SetCtrlStopSoft()) {
                Pending = 5;
                CalcSpeedPause();
            }
        } else if (stopHard) {
            eng_SetCtrlStopHard();
            State = InterpStopHard;
        } else if (ctrl == MotionCmd::CtrlPauseBegin) {
            if (eng_SetCtrlPause()) {
                Pending = 4;
                CalcSpeedPause();
            }
        } else {
            // Nothing is planned yet: the next plan takes the new override.
            if (std::fabs(Override - feed) > kEps)
                Override = feed;
            if (stepSwitchedOn)
                StopAtNextStep();
            go = State == InterpAnalyze;
        }
        break;

    case InterpRun:
        if (ctrl == MotionCmd::CtrlStopSoftBegin) {
            // During a software take-up the stage first brings the take-up
            // to rest; the stop still ends as a stop.
            if (eng_SetCtrlStopSoft())
                rampToRest(5);
        } else if (stopHard) {
            eng_SetCtrlStopHard();
            State = InterpStopHard;
        } else if (ctrl == MotionCmd::CtrlPauseBegin) {
            if (eng_SetCtrlPause())
                rampToRest(4);
        } else if (Pending == 4 || Pending == 5 || Pending == 7 || Pending == 8 || Pending == 9) {
            // A ramp or a stop is under way and goes on as planned; a changed
            // override is taken when the motion resumes.
            go = true;
        } else if (stepSwitchedOn || std::fabs(Override - feed) > kEps) {
            // Both wait for the stage to finish its segment. Single step
            // switched on plans anew from where the motion stands, with a
            // new override too; a plan it leaves as it is takes the new
            // override as any change of it does. Until the stage is done
            // (a take-up still under way) or when its segment ended the
            // plan, the next call takes them.
            const bool overrideChanged = std::fabs(Override - feed) > kEps;
            if (CheckMotorInterpolator() && State == InterpRun) {
                Override = feed;
                const bool planned = stepSwitchedOn && StopAtNextStep();
                if (overrideChanged && !planned && State == InterpRun)
                    AnalyzeSpeedOverride();
                if (State == InterpRun) {
                    if (MotorMode)
                        MotorInterpolate();
                    else
                        Interpolate();
                }
            } else {
                stepTaken = false;
                go = State == InterpRun;
            }
        } else {
            go = State == InterpRun;
        }
        break;

    case InterpPaused:
    case InterpPausedMidway:
        if (ctrl == MotionCmd::CtrlStopSoftBegin) {
            if (eng_SetCtrlStopSoft())
                State = InterpStopSoft;
        } else if (stopHard) {
            eng_SetCtrlStopHard();
            State = InterpStopHard;
        } else if (ctrl == MotionCmd::CtrlPauseEnd) {
            if (eng_SetCtrlPauseNone())
                InitPause();
        }
        break;

    default:
        break;
    }
    StepOnSeen = stepOn && (stepTaken || !stepSwitchedOn);
    const int events = CheckCtrlAbort(eng_GetCtrlAbort());
    return go && events != 0 ? 1 : 0;
}

int Interpolator_v2::CheckCtrlAbort(uint32_t code)
{
    if (code == 0)
        return InterpJobGoesOn(State) ? 1 : 0;

    PrevExpectSignal = 0;
    const bool negative = (code & 0x80000000u) != 0;
    switch (State) {
    case InterpAnalyze:
        if (!negative) {
            // The controller signalled: everything read beyond the plan is
            // dropped and read again later; the engine takes over. The last
            // record read may be among the dropped ones: what it expects is
            // taken first.
            const bool expected = NewPoint != nullptr && NewPoint->probing;
            eng_SetReadIdx(NextSlot(PlannedUntil.slot));
            eng_FreeUnread();
            NewPoint = nullptr;
            State = expected ? InterpWaitEvent : InterpSignal;
        } else {
            Pending = 9;
            CalcSpeedPause();
        }
        break;
    case InterpRun:
        if (!negative) {
            const int slot = CurrentRecord != nullptr ? CurrentRecord->auxIndex : Current.slot;
            eng_SetReadIdx(NextSlot(slot));
            eng_FreeUnread();
            State = CurrentRecord != nullptr && CurrentRecord->probing ? InterpWaitEvent : InterpSignal;
        } else if (Pending == 9) {
            return 1; // the ramp is under way
        } else {
            Pending = 9;
            if (CheckMotorInterpolator() && State == InterpRun) {
                AnalyzePause();
                CalcSpeedPause();
            }
            UpdateInterpolationStatus();
        }
        break;
    case InterpPaused:
    case InterpPausedMidway:
    case InterpStopSoft:
    case InterpStopHard:
        State = InterpWaitEvent;
        break;
    default:
        break;
    }
    return 0;
}
