// The planner's state machine, the engine's control requests and event
// codes, the start of a job and the ring and output helpers.

#include "motion/Interpolator_v1.h"

#include <cmath>

#include "core/RelaxedAtomic.h"
#include "motion/PlannerApi.h"
#include "settings/SettingsStruct.h"

namespace
{
const char* const kStateNames[] = {
    "InterpIdle",       "InterpAnalyze",      "InterpRun",         "InterpSignal",
    "InterpWaitEvent",  "InterpPaused",       "InterpPausedMidway", "InterpStopSoft",
    "InterpStopHard",   "InterpStopped",      "InterpErrZeroSpeed", "InterpErrLimit",
    "InterpErrSync",    "InterpErrConnection", "InterpErrNoPosition", "InterpErrProbe",
};
} // namespace

const char* InterpStateName(int state)
{
    if (state < 0 || state >= static_cast<int>(sizeof(kStateNames) / sizeof(kStateNames[0])))
        return "Unknown";
    return kStateNames[state];
}

bool InterpJobGoesOn(int state)
{
    switch (state) {
    case InterpAnalyze:
    case InterpRun:
    case InterpPaused:
    case InterpPausedMidway:
    case InterpStopSoft:
    case InterpStopHard:
        return true;
    default:
        return false;
    }
}

Interpolator_v1::Interpolator_v1()
{
    state = InterpIdle;
    planMode = PlanAccumulate;
    savedPlanMode = PlanAccumulate;
    windowStart = {-1, -1};
    windowEnd = {-1, -1};
    analyzeCursor = {0, 0};
    analyzeLimit = 0;
    interpCursor = {-1, -1};
    region = 0;
    interpSubCount = 0;
    analyzeSubCount = 0;
    for (int i = 0; i < 9; ++i) {
        axisBacklashPrev[i] = axisBacklash[i] = 0;
        softBacklashTakeUp[i] = softBacklashArmed[i] = 0;
        arcAngles[i] = 0;
    }
    truncated = false;
    regionSetupPending = true;
    canDecelerate = true;
    lastEventFlag = false;
    analyzeRecord = nullptr;
    interpRecord = nullptr;
    for (auto& frame : arcFrames)
        for (auto& row : frame)
            for (double& v : row)
                v = 0;
    for (double& d : lookaheadDistance)
        d = 0;
    stepTime = prevStepTime = regionTime = 0;
    phaseEnd1 = phaseEnd2 = phaseEnd3 = 0;
    phaseSign = 1;
    feedOverride = 1.0;
    traverseOverride = 1.0;
    velocity = acceleration = 0;
    groupEnabled[0] = true;
    groupEnabled[1] = false;
    groupEnabled[2] = true;
    outputCallback = nullptr;
    jogSpeed = 0;
    jogBits = 0;
    syncPhase = syncPhaseSaved = 0;
    syncTravel = 0;
    spindleSign = 1;
    syncLost = false;
    jogHalt = 0;
    syncSignForward = 0;
    stepPending = false;
    pendingSlot = -1;
    pendingRecord = nullptr;
    for (int g = 0; g < 3; ++g) {
        regionDist[g] = 0;
        regionPhase[g] = 1;
    }
    regionLength = 0;
    arcEndRadius = 0;
}

// ---------------------------------------------------------------- helpers

int Interpolator_v1::RingSize()
{
    const int size = eng_GetBufferSize();
    return size > 0 ? size : 1;
}

bool Interpolator_v1::SlotHeld(int slot)
{
    const int size = eng_GetBufferSize();
    if (size <= 0 || slot < 0 || slot >= size)
        return false;
    const int offset = (slot - eng_GetFreeIdx() + size) % size;
    return offset < eng_GetBufferFull();
}

MotionCmd::Data* Interpolator_v1::RecordAt(Cursor c)
{
    MotionCmd::Data* r = eng_Peek(c.slot);
    if (r == nullptr || c.sub <= 0)
        return r;
    return r->DataEx(c.sub - 1);
}

Interpolator_v1::Cursor Interpolator_v1::RecordBefore(Cursor c) const
{
    if (c.sub > 0)
        return {c.slot, c.sub - 1};
    const int size = RingSize();
    const int prev = (c.slot - 1 + size) % size;
    // A slot already released (the controller has executed it) is not read.
    if (!SlotHeld(prev))
        return {prev, 0};
    MotionCmd::Data* r = eng_Peek(prev);
    return {prev, r != nullptr ? r->DataExCount() : 0};
}

bool Interpolator_v1::IsMoveRecord(const MotionCmd::Data* r)
{
    return r != nullptr &&
           (r->type == MotionCmd::MoveTraverse || r->type == MotionCmd::MoveLine || r->type == MotionCmd::MoveArc);
}

bool Interpolator_v1::IsRampMode(int mode)
{
    return mode == PlanPausing || mode == PlanStopping || mode == PlanEvent;
}

bool Interpolator_v1::Send(int slot, MotionCmd::Data* record, bool backlashChanged)
{
    if (outputCallback == nullptr)
        return true;
    if (!outputCallback(slot, record, position.axis, backlashChanged)) {
        state = InterpErrConnection;
        return false;
    }
    return true;
}

bool Interpolator_v1::Output(int slot, MotionCmd::Data* record, bool backlashChanged)
{
    if (stepPending) {
        if (velocity < kEps) {
            // At rest the motion that brought the machine here is executed
            // before the record.
            if (!FlushPendingStep())
                return false;
        } else {
            // The cycle runs on through the record and goes out after it; the
            // controller may release the move it started in behind this
            // output, so the step keeps its own copy of that move.
            if (pendingRecord != &pendingMove && pendingRecord != nullptr)
                pendingMove = *pendingRecord;
            pendingRecord = &pendingMove;
            pendingSlot = slot;
        }
    }
    return Send(slot, record, backlashChanged);
}

void Interpolator_v1::SetStepPending(int slot, MotionCmd::Data* record)
{
    stepPending = true;
    pendingSlot = slot;
    pendingRecord = record;
}

bool Interpolator_v1::OutputStep()
{
    if (!Send(interpCursor.slot, interpRecord, false))
        return false;
    stepPending = false;
    ++stepsSent;
    return true;
}

bool Interpolator_v1::FlushPendingStep()
{
    if (!stepPending)
        return true;
    if (!Send(pendingSlot, pendingRecord, false))
        return false;
    stepPending = false;
    ++stepsSent;
    // The motion has come to rest within this cycle: the next one starts whole.
    stepTime = gSettings.cycleTime;
    return true;
}

void Interpolator_v1::ChooseEventState(const MotionCmd::Data* record)
{
    state = record != nullptr && record->probing ? InterpWaitEvent : InterpSignal;
}

// ---------------------------------------------------------------- start of a job

void Interpolator_v1::Init(InterpolatorOutputFn cb)
{
    planKept = false;
    endWalk = endWalkValid = false;
    slideCount = 0;
    rampValid = false;
    rampCount = 0;
    outputCallback = cb;
    backlash.Init();
    backlash.blendOverRuns = true;
    for (int g = 0; g < 3; ++g)
        backlash.blend.tolerance[g] = gSettings.motionBlendTolerance[g];

    interpSubCount = 0;
    analyzeSubCount = 0;
    velocity = 0;
    acceleration = 0;
    prevStepTime = 0;
    for (double& d : lookaheadDistance)
        d = 0;
    jogSpeed = 0;
    jogBits = 0;
    syncPhase = 0;
    syncPhaseSaved = 0;
    syncTravel = 0;
    syncLost = false;
    spindleSign = 1;
    jogHalt = 0;
    syncSignForward = 0;
    axisVelocity.SetZero();
    axisAcceleration.SetZero();
    axisPathAcceleration.SetZero();
    axisCentripetal.SetZero();
    jogDirection.SetZero();
    jogVelocity.SetZero();
    syncStart.SetZero();
    regionSetupPending = true;
    canDecelerate = true;
    truncated = false;
    lastEventFlag = false;
    stepPending = false;
    pendingSlot = -1;
    pendingRecord = nullptr;
    stepTime = gSettings.cycleTime;
    stepSpanStart = -1;
    stepSpanSlideSlot = -1;
    stepOnSeen = RelaxedLoad(gSettings.singleStepEnabled) != 0;

    MotionCmd::Data* begin = analyzeRecord;
    if (begin == nullptr || begin->type != MotionCmd::Begin) {
        interpRecord = analyzeRecord;
        return;
    }

    // The backlash state at the start: an axis that carries an offset last
    // moved negative. The offset is at most the axis's backlash.
    const Position9& startOffset = begin->begin.controllerPosition;
    for (int i = 0; i < 9; ++i) {
        const double limit = gSettings.motorBacklash[i] > 0 ? gSettings.motorBacklash[i] : 0.0;
        double b = startOffset.axis[i];
        if (!(b > 0))
            b = 0;
        if (b > limit)
            b = limit;
        softBacklashTakeUp[i] = b;
        if (b > kEps)
            b = gSettings.motorBacklash[i];
        axisBacklashPrev[i] = axisBacklash[i] = softBacklashArmed[i] = b;
        backlash.backlash.axis[i] = b;
        backlash.backlashPrev.axis[i] = b;
    }

    const bool internal = gSettings.motorBacklashType == 2;
    for (int i = 0; i < 9; ++i) {
        position.axis[i] = begin->begin.position.axis[i] - (internal ? softBacklashTakeUp[i] : 0.0);
        backlash.lastPoint.axis[i] = position.axis[i];
    }

    feedOverride = RelaxedLoad(gSettings.speedFeedOverride);
    traverseOverride = RelaxedLoad(gSettings.speedTraverseOverride);

    const int slot = begin->auxIndex;
    windowStart = windowEnd = analyzeCursor = interpCursor = {slot, 0};
    analyzeLimit = slot;
    backlash.analyzeIndex = slot;

    backlash.CheckMotionLimits(begin, 0);
    backlash.CheckMotionLimits(begin, 1);

    planMode = PlanAccumulate;
    savedPlanMode = PlanAccumulate;
    state = InterpAnalyze;
    Output(slot, begin);
    interpRecord = begin;
}

// ---------------------------------------------------------------- one cycle

int Interpolator_v1::SwitchState()
{
    switch (state) {
    case InterpIdle:
        if (eng_GetBufferUnread() > 0) {
            SetNewPoint(eng_Read());
            // A job starts with a Begin record that knows where the machine is.
            if (analyzeRecord == nullptr || analyzeRecord->type != MotionCmd::Begin ||
                !analyzeRecord->begin.position.IsAllSet())
                state = InterpErrNoPosition;
            else
                Init(eng_GetInterpolatorOutputCB());
        }
        break;
    case InterpAnalyze:
        if (CheckCtrl(eng_GetCtrl()) && !(endWalk && EndWalkFinish())) {
            const bool atLimit = AnalyzeNextPoint();
            if (atLimit && state == InterpAnalyze && eng_GetBufferUnread() > 0)
                ReadNewPoint();
        }
        // A step carried from rest into the next window goes out when that
        // window ends the job instead (an error, an event).
        if (stepPending && velocity < kEps && state != InterpAnalyze && state != InterpRun &&
            state != InterpStopHard)
            FlushPendingStep();
        break;
    case InterpRun: {
        const long sent = stepsSent;
        if (CheckCtrl(eng_GetCtrl()))
            Interpolate();
        // The walk back from the End goes on after each period of the stretch.
        if (endWalk && endWalkValid && !endWalkDone && stepsSent != sent && state == InterpRun)
            EndWalkStep();
        break;
    }
    case InterpPaused:
    case InterpPausedMidway:
        CheckCtrl(eng_GetCtrl());
        break;
    default:
        break;
    }
    return state;
}

// ---------------------------------------------------------------- controls

void Interpolator_v1::StartRamp(int mode)
{
    planMode = savedPlanMode = mode;
    CalcSpeedPause();
}

void Interpolator_v1::RampOrHalt(int mode, const MotionCmd::Data* eventRecord)
{
    if (canDecelerate) {
        StartRamp(mode);
        return;
    }
    // No ramp: the motion ends where it stands, after the step still waiting.
    if (mode == PlanPausing)
        velocity = 0;
    if (!FlushPendingStep())
        return;
    if (mode == PlanPausing)
        state = InterpPausedMidway;
    else if (mode == PlanStopping)
        state = InterpStopSoft;
    else
        ChooseEventState(eventRecord);
}

bool Interpolator_v1::HaltRun(int mode)
{
    const bool pause = mode == PlanPausing;
    if (planMode == PlanSpindleSync) {
        PauseSpindleSync(pause ? 4 : 5);
        return false;
    }
    if (planMode == PlanJog) {
        HaltJog(pause ? 1 : 2);
        return true;
    }
    AnalyzePause();
    if (state == InterpRun)
        RampOrHalt(mode);
    return false;
}

bool Interpolator_v1::CheckCtrl(int ctrl)
{
    bool result = false;
    const bool stopHard = ctrl == MotionCmd::CtrlStopHardBegin || ctrl == MotionCmd::CtrlStopHard;
    // Single step switched on since the last call.
    const bool stepOn = RelaxedLoad(gSettings.singleStepEnabled) != 0;
    const bool stepSwitchedOn = stepOn && !stepOnSeen;
    stepOnSeen = stepOn;
    switch (state) {
    case InterpAnalyze:
        if (ctrl == MotionCmd::CtrlPauseBegin) {
            if (eng_SetCtrlPause())
                RampOrHalt(PlanPausing);
        } else if (ctrl == MotionCmd::CtrlStopSoftBegin) {
            if (eng_SetCtrlStopSoft())
                RampOrHalt(PlanStopping);
        } else if (stopHard) {
            eng_SetCtrlStopHard();
            state = InterpStopHard;
        } else {
            const double feed = RelaxedLoad(gSettings.speedFeedOverride);
            const double traverse = RelaxedLoad(gSettings.speedTraverseOverride);
            // A new override changes the speeds the next plan gives.
            if (std::fabs(feedOverride - feed) > kEps) {
                feedOverride = feed;
                planKept = false;
            }
            if (std::fabs(traverseOverride - traverse) > kEps) {
                traverseOverride = traverse;
                planKept = false;
            }
            if (stepSwitchedOn)
                StopAtNextStep();
            result = state == InterpAnalyze;
        }
        break;

    case InterpRun: {
        // A tap in its hole takes a pause or a soft stop only once its cycle
        // has brought the tool back to the start point: its spindle never
        // stops while the synchronised axis still feeds. The request waits
        // (the engine shows it); an emergency stop never does.
        const bool syncHolds =
            (ctrl == MotionCmd::CtrlPauseBegin || ctrl == MotionCmd::CtrlStopSoftBegin) && SyncHoldsCtrl();
        if (ctrl == MotionCmd::CtrlPauseBegin && !syncHolds) {
            if (eng_SetCtrlPause())
                result = HaltRun(PlanPausing);
        } else if (ctrl == MotionCmd::CtrlStopSoftBegin && !syncHolds) {
            if (eng_SetCtrlStopSoft())
                result = HaltRun(PlanStopping);
        } else if (stopHard) {
            eng_SetCtrlStopHard();
            state = InterpStopHard;
        } else if (IsRampMode(planMode) || planMode == PlanJog) {
            // A ramp only slows down and a jog follows the engine's own
            // speed: a changed override takes effect when motion resumes.
            result = true;
        } else if (planMode == PlanSpindleSync) {
            // A synchronised move follows the spindle, whatever the
            // overrides: it is never cut and re-planned for them.
            feedOverride = RelaxedLoad(gSettings.speedFeedOverride);
            traverseOverride = RelaxedLoad(gSettings.speedTraverseOverride);
            CheckSpeedMode(interpRecord);
            result = true;
        } else {
            const bool speedChanged = CheckSpeedMode(interpRecord);
            const double feed = RelaxedLoad(gSettings.speedFeedOverride);
            const double traverse = RelaxedLoad(gSettings.speedTraverseOverride);
            const bool overrideChanged =
                std::fabs(feedOverride - feed) > kEps || std::fabs(traverseOverride - traverse) > kEps;
            if (stepSwitchedOn || overrideChanged) {
                // Single step switched on plans anew from where the motion
                // stands, with a new override too; a plan it leaves as it
                // is takes the new override as any change of it does.
                feedOverride = feed;
                traverseOverride = traverse;
                const bool planned = stepSwitchedOn && StopAtNextStep();
                if (overrideChanged && !planned && state == InterpRun)
                    AnalyzeSpeedOverride();
                if (state == InterpRun)
                    Interpolate();
            } else if (!speedChanged) {
                result = true;
            } else {
                if (regionTime < phaseEnd3)
                    stepTime = gSettings.cycleTime;
                AnalyzeSpeedOverride();
                if (state == InterpRun)
                    Interpolate();
            }
        }
        break;
    }

    case InterpPaused:
    case InterpPausedMidway:
        if (ctrl == MotionCmd::CtrlPauseEnd) {
            if (eng_SetCtrlPauseNone())
                InitPause();
        } else if (ctrl == MotionCmd::CtrlStopSoftBegin) {
            if (eng_SetCtrlStopSoft())
                state = InterpStopSoft;
        } else if (stopHard) {
            eng_SetCtrlStopHard();
            state = InterpStopHard;
        }
        break;

    default:
        break;
    }
    const bool events = CheckCtrlAbort(eng_GetCtrlAbort());
    return result && events;
}

bool Interpolator_v1::CheckCtrlAbort(uint32_t code)
{
    if (code == 0)
        return InterpJobGoesOn(state);

    lastEventFlag = false;
    const bool negative = (code & 0x80000000u) != 0;
    const int size = RingSize();
    switch (state) {
    case InterpAnalyze:
        if (!negative) {
            eng_SetReadIdx((windowStart.slot + 1) % size);
            eng_FreeUnread();
            ChooseEventState(analyzeRecord);
        } else {
            RampOrHalt(PlanEvent, analyzeRecord);
        }
        break;
    case InterpRun:
        if (!negative) {
            const int slot = interpRecord != nullptr ? interpRecord->auxIndex : interpCursor.slot;
            eng_SetReadIdx((slot + 1) % size);
            eng_FreeUnread();
            ChooseEventState(interpRecord);
        } else if (planMode == PlanEvent) {
            return true;
        } else {
            AnalyzePause();
            if (state == InterpRun)
                RampOrHalt(PlanEvent, interpRecord);
        }
        break;
    case InterpPaused:
    case InterpPausedMidway:
    case InterpStopSoft:
    case InterpStopHard:
        state = InterpWaitEvent;
        break;
    default:
        break;
    }
    return false;
}
