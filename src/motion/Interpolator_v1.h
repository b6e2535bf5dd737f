#pragma once
// Interpolator_v1: the trajectory planner of the motion engine.
//
// The engine's thread calls SwitchState over and over while a job runs. Each
// call does one small piece of work: read one record from the ring, analyse
// one record, or produce one time step of motion. The planner reads the
// records the interpreter wrote into the ring through the exported eng_
// functions, clips each move at the soft limits and lets Backlash compute
// corner blends and backlash take-ups, plans a speed profile over a window of
// records, moves the commanded position along the path one cycle at a time
// and hands every step, and every record without motion, to the output
// callback (motion/InterpolatorOutput.h).
//
// Conventions: axis index 0..8 = X Y Z A B C U V W; groups XYZ (0..2), ABC
// (3..5), UVW (6..8). Lengths in millimetres (degrees for A B C), speeds per
// second, times in seconds. Doubles are compared with 1e-11: a limit setting
// at most 1e-11 means no limit.
//
// Records are visited through cursors (slot, sub): sub 0 is the record
// stored in a ring slot, sub k the k-th entry of its sub-list (backlash
// take-ups, arc pieces). The sequence is slot s, its entries 1..n, slot s+1.
//
// Speed profile: every move is cut along its path into seven regions where a
// group's lead-in ends or its lead-out begins; each region has a maximum
// velocity, acceleration and deceleration. A backward pass over the window
// fixes the velocity at the end of each region; the forward interpolation
// runs each region as at most three phases of constant acceleration
// (a trapezoid or a triangle in velocity), splitting a cycle where a phase
// or region ends so that no time is lost.
//
// The planner runs only on the engine thread and takes no lock of its own;
// it reports failures only through its state.
//
// Source files: Interpolator_v1.cpp (state machine, controls, start of a job),
// _Intake.cpp (reading and lookahead analysis), _Regions.cpp (regions and
// their limits), _Plan.cpp (the backward pass), _Step.cpp (interpolation
// step and region profile), _Position.cpp (position update), _Pause.cpp
// (pause, soft stop, event ramps and speed override), _Jog.cpp (jogging),
// _Sync.cpp (spindle-synchronised moves).

#include <cstdint>

#include "core/MotionCmd.h"
#include "core/Position9.h"
#include "motion/Backlash.h"
#include "motion/InterpolatorOutput.h"

// The planner state (MotionInterp::GetState). The engine shows the messages of
// the error states; the planner only sets them.
enum StateEnum : int
{
    InterpIdle = 0,            // no job; waiting for a Begin record
    InterpAnalyze = 1,         // reading and analysing records
    InterpRun = 2,             // interpolating the planned window
    InterpSignal = 3,          // "Signal received but not expected."
    InterpWaitEvent = 4,       // the records expecting an event were output, or an event arrived
    InterpPaused = 5,          // paused at a program pause
    InterpPausedSync = 6,      // an operator pause has come to rest in the middle of the motion
    InterpPausedMidway = InterpPausedSync, // the same state: this planner's name for it
    InterpStopSoft = 7,        // soft stop finished
    InterpStopHard = 8,        // hard stop requested
    InterpStopped = 9,         // the End record was reached
    InterpErrZeroSpeed = 10,   // "Can not move with zero speed."
    InterpErrLimit = 11,       // "Machine limit reached."
    InterpErrSync = 12,        // "Synchronization failed."
    InterpErrConnection = 13,  // "Connection with controller failed."
    InterpErrNoPosition = 14,  // "Can not move without initial position."
    InterpErrProbe = 15,       // "Probe was expected to trip." (set by the engine)
};

// The name of a state ("InterpRun"); "Unknown" outside 0..15.
const char* InterpStateName(int state);

// Whether a planner in this state goes on with its job while no event code
// is waiting: analysing, running, paused or stopping; not idle, handed over
// to the engine, at the end of the program or failed.
bool InterpJobGoesOn(int state);

class Interpolator_v1
{
public:
    // Analysis and interpolation modes (planMode).
    enum PlanMode : int
    {
        PlanAccumulate = 0,   // analysing; the window has not reached the stopping distance
        PlanMinReached = 1,   // the stopping distance was reached once; windowEnd marks it
        PlanStop = 2,         // the last analysed record ends at standstill: plan now
        PlanOpenEnd = 3,      // enough distance after windowEnd: plan with an open end
        PlanPausing = 4,      // pause ramp
        PlanStopping = 5,     // soft-stop ramp
        PlanEnd = 6,          // the End record was analysed: plan to standstill
        PlanLimit = 7,        // a soft limit cuts the path: stop there, then InterpErrLimit
        PlanZeroSpeed = 8,    // a zero-speed move follows: stop before it, then InterpErrZeroSpeed
        PlanEvent = 9,        // ramp to standstill after a negative controller event
        PlanJog = 10,         // jogging
        PlanSpindleSync = 11, // spindle-synchronised move
        PlanSyncTooFast = 12, // stop and report InterpErrSync
        PlanWindowFull = 13,  // the analysed span reached readAhead - 1 records: plan, commit half
    };

    struct Cursor
    {
        int slot;
        int sub;
        bool operator==(const Cursor& o) const { return slot == o.slot && sub == o.sub; }
        bool operator!=(const Cursor& o) const { return !(*this == o); }
    };

    static constexpr double kEps = 1e-11;

    Interpolator_v1();
    Interpolator_v1(const Interpolator_v1&) = delete;
    Interpolator_v1& operator=(const Interpolator_v1&) = delete;

    // ---- state machine and controls
    // Start of a job with analyzeRecord set to its first record.
    void Init(InterpolatorOutputFn cb);
    void SetNewPoint(MotionCmd::Data* record) { analyzeRecord = record; }
    // One cycle; returns the new state.
    int SwitchState();
    // Applies the engine's control value; true when the caller may go on with
    // its normal work this cycle.
    bool CheckCtrl(int ctrl);
    // Applies the engine's event code (0 none; top bit set: negative).
    bool CheckCtrlAbort(uint32_t code);

    // ---- record intake and lookahead analysis
    void ReadNextPoint(MotionCmd::Data*& record, Cursor& cursor, int& subCount);
    void ReadNewPoint();
    bool AnalyzeNextPoint();
    void CheckEndPoint();
    void Analyze();
    bool CheckSpeedMode(MotionCmd::Data* record);
    void CalcTotalDistance(const MotionCmd::Data* record, double* out) const;
    double GetLengthMax(const MotionCmd::Data* record) const;
    void CalcMinDistance(const MotionCmd::Data* record, double* out) const;

    // ---- regions and their limits
    void CalcRegions(MotionCmd::Data* record);
    void CalcMaxAcceleration(const MotionCmd::Data* record, double* out) const;
    void CalcMaxDeceleration(const MotionCmd::Data* record, double* out) const;
    void CalcMaxVelocity(const MotionCmd::Data* record, double* out) const;
    void CalcMaxAccelerationRegions(MotionCmd::Data* record);
    void CalcMaxDecelerationRegions(MotionCmd::Data* record);
    void CalcMaxVelocityRegions(MotionCmd::Data* record);

    // ---- the speed planning pass over the records after start up to end
    void CalcSpeed(Cursor start, Cursor end);

    // ---- interpolation
    void Interpolate();
    void InterpolateNextRegion();
    void CalcTimes(MotionCmd::Data* record);
    void CalcRatio(MotionCmd::Data* record);
    void PositionUpdate(bool snap);
    void MotionUpdate(const double* prev);
    void GetDataBacklash();

    // ---- pause, soft stop, event ramps and speed override
    void AnalyzePause();
    void CalcSpeedPause();
    void InitPause();
    void AnalyzeSpeedOverride();

    // ---- jogging (_Jog.cpp)
    // Analysis of a Jog record: the jog takes over the interpolation.
    void StartJog();
    // One jog cycle (in PlanJog while the state is InterpRun).
    void InterpolateJog();
    // Direction factors and backlash state from the engine's direction bits.
    void GetJogDirection(uint32_t bits);
    // Lowers jogSpeed to the path and axis speed limits.
    void CheckJogSpeed();
    // The jog acceleration and deceleration of an axis (at most 1e-11: none).
    double CalcJogAcc(int axis) const;
    double CalcJogDec(int axis) const;
    // Braking distance from a velocity; 0 without a deceleration limit.
    static double CalcJogStopDist(double deceleration, double velocity);
    // Limit braking after a step from the previous positions and velocities.
    void CheckJogLimits(const double* prevPos, const double* prevVel);
    // Clears the outside-at-start flags of axes back inside their limits.
    void UpdateJogLimits();
    // A pause (1) or soft stop (2) while jogging: the axes ramp down first.
    void HaltJog(int kind);

    // ---- spindle-synchronised moves (_Sync.cpp)
    // Intake of a feed-mode-4 record (instead of the ordinary limit check and
    // backlash analysis).
    void AnalyzeSpeedMode4();
    // Whether the whole cycle of the record would leave an active limit.
    bool CheckSpeedMode4LimitsBegin(MotionCmd::Data* record);
    // Analysis of a feed-mode-4 MoveLine or MoveArc.
    void AnalyzeMode4Record();
    // Whether braking from the record's synchronised speed past its end point
    // (forward pass) or past the start (return pass) would leave an active
    // limit.
    bool SyncOvershootBeyondLimits(MotionCmd::Data* record) const;
    // One cycle of a synchronised move in its main region.
    void InterpolateSpeedMode4();
    // Limit braking of a synchronised step; true when the record was cut.
    bool CheckSpeedMode4Limits(const double* prev, double prevVelocity);
    // Turns the record round for the next pass.
    void UpdatePointSpindleTurn();
    // The spindle-derived speed of a synchronised move while it runs.
    void CheckSpeedMode4Run(MotionCmd::Data* record);
    // A pause (phase 4) or soft stop (phase 5) during a synchronised move.
    void PauseSpindleSync(int phase);
    // A pause or soft stop asked now waits for the synchronised cycle to
    // bring the tool back to its start point.
    bool SyncHoldsCtrl();

    // ---- fields, in order
    StateEnum state;
    Backlash backlash;
    int planMode;
    int savedPlanMode;
    Cursor windowStart;
    Cursor windowEnd;
    Cursor analyzeCursor;
    int analyzeLimit;
    Cursor interpCursor;
    int region;
    int interpSubCount;
    int analyzeSubCount;
    double axisBacklashPrev[9];
    double axisBacklash[9];
    double softBacklashTakeUp[9];
    double softBacklashArmed[9];
    bool truncated;
    bool regionSetupPending;
    bool canDecelerate;
    bool lastEventFlag;
    Position9 position;
    MotionCmd::Data* analyzeRecord;
    MotionCmd::Data* interpRecord;
    double arcFrames[3][3][3];
    double arcAngles[9];
    double lookaheadDistance[3];
    double stepTime;
    double prevStepTime;
    double regionTime;
    double phaseEnd1, phaseEnd2, phaseEnd3;
    int phaseSign;
    double feedOverride;
    double traverseOverride;
    double velocity;
    double acceleration;
    Position9 axisVelocity;
    Position9 axisAcceleration;
    Position9 axisPathAcceleration;
    Position9 axisCentripetal;
    bool groupEnabled[3];
    InterpolatorOutputFn outputCallback;
    Position9 jogDirection;
    double jogSpeed;
    Position9 jogVelocity;
    int jogBits;
    int syncPhase;
    int syncPhaseSaved;
    double syncTravel;
    int spindleSign;
    bool syncLost;
    Position9 syncStart;

    // A pause (1) or soft stop (2) requested while jogging: the axes ramp
    // down with their jog deceleration; 0 none.
    int jogHalt;
    // The spindle direction (+1, -1) of the forward pass of a synchronised
    // move; 0 until the spindle has turned. A paused move resumes only with
    // the spindle turning the way its next pass needs.
    int syncSignForward;

    // The position moved since the last move output (a step not yet output)
    // and the slot and record that step belongs to: a cycle that ends a
    // region runs on into the next one before it is output; where the motion
    // comes to rest the step is output there, before any record that follows
    // (the controller executes the motion first). A record output while the
    // motion runs on through it lets the controller release the move the step
    // belongs to: from then on the step belongs to the slot of the last record
    // output, with a copy of its move (pendingMove) instead of a pointer into
    // the ring, until the next move's step takes it over.
    bool stepPending;
    int pendingSlot;
    MotionCmd::Data* pendingRecord;
    MotionCmd::Data pendingMove;

    // The current region's group distances, master length and group phases
    // (0 lead-in, 1 main, 2 lead-out), set when the region starts.
    double regionDist[3];
    double regionLength;
    int regionPhase[3];
    // The radius of a main arc at its end point: an end slightly off the
    // circle is reached along a spiral instead of by a jump.
    double arcEndRadius;
    // The records that take none of the readAhead among the slots after
    // stepSpanStart up to stepSpanEnd (WindowCheck counts the window's
    // records without them); stepSpanStart -1: none counted.
    int stepSpanStart = -1;
    int stepSpanEnd = -1;
    int stepSpanCount = 0;
    // Of those, the ones up to the slot stepSpanSlideSlot, where the
    // window's end stands (CountToWindowEnd, and SlideWindowEnd as it moves
    // the end): the count goes on from there when the next window starts
    // there, without counting the window again.
    int stepSpanSlideSlot = -1;
    int stepSpanSlideCount = 0;
    // Single step as the planner last saw it: switched on while the motion
    // runs, it plans to rest at the next step's pause the motion can still
    // stop at (StopAtNextStep).
    bool stepOnSeen = false;
    // The records of the last plan up to planKeptEnd keep the speeds that
    // plan gave them until something else changes them (a pause, a stop, an
    // override, a jog, a synchronised move, single step switched on): the
    // next pass over them ends where it gives a record the speeds it has
    // already, as every record before it then keeps its own (planKept).
    bool planKept = false;
    Cursor planKeptEnd{-1, -1};
    // Records analysed since the last plan of a window that slides along a
    // long run (SlideWindowEnd).
    int slideCount = 0;
    // How many records a sliding window analyses before it is planned again.
    static constexpr int kSlideRecords = 64;
    // The path analysed ahead of the motion, per group (rampAhead): the
    // lengths of the moves in the slots after rampOrigin up to rampCursor,
    // where the motion stands at or after rampOrigin's end. Kept while the
    // analysis reads on one slot at a time; the origin moves up to the end
    // of the last RampPlan's window (rampPlannedEnd, the path up to there
    // rampPlannedPath) when the next one finds the motion there; set up
    // anew when the analysis starts from the window's start (rampValid
    // false meanwhile). rampCount counts the records analysed since the
    // last plan (RampPlan).
    bool rampValid = false;
    int rampOrigin = -1;
    int rampCursor = -1;
    double rampAhead[3] = {0, 0, 0};
    int rampPlannedEnd = -1;
    double rampPlannedPath[3] = {0, 0, 0};
    // The fastest path speed any analysed move may be planned at (its speed
    // with the override it was analysed under, within the path's limit),
    // and those overrides: a plan under another override is no ramp's.
    double rampSpeed = 0;
    double rampFeedOverride = 1;
    double rampTraverseOverride = 1;
    int rampCount = 0;
    // The backward passes so far and the records the last one planned (a
    // measure of the work of a plan, for the tests).
    long planPasses = 0;
    long lastPassRecords = 0;
    // The most records one call walked back over in a plan (for the tests).
    long longestWalk = 0;
    // The End record after a long window (more than two parts of
    // kEndWalkRecords records): the motion runs a stretch committed open up
    // to where it can still stop at the End from any speed it reaches
    // (EndWalkStart), the walk back from the End over the rest goes on in
    // parts of at most kEndWalkRecords records between the periods of that
    // stretch (EndWalkStep), and the plan to rest at the End starts where
    // the stretch ends (EndWalkFinish). endWalk: the End at endWalkEnd waits
    // for its plan; endWalkValid: the walk from there back to endWalkFrom,
    // the stretch's end, still holds (no other plan or cut since, under the
    // overrides it was made with); endWalkDone: it got there.
    static constexpr int kEndWalkRecords = 2048;
    bool endWalk = false;
    bool endWalkValid = false;
    bool endWalkDone = false;
    Cursor endWalkFrom{-1, -1};
    Cursor endWalkEnd{-1, -1};
    double endWalkFeedOverride = 1;
    double endWalkTraverseOverride = 1;
    // Interpolated steps output so far (a period of motion went out when
    // it moves on).
    long stepsSent = 0;
    // A backward pass under way (WalkBegin, WalkBack): the records after
    // walkStart up to walkAt are left to plan, walkRecord the one at walkAt,
    // walkFollowing the move after it already planned (null: none yet, the
    // first move planned ends at rest or, walkOpenEnd, at its top speed),
    // walkSteps the records walked so far, walkKeptSpan the records after
    // walkStart whose limits the last plan left standing.
    Cursor walkStart{-1, -1};
    Cursor walkAt{-1, -1};
    MotionCmd::Data* walkRecord = nullptr;
    MotionCmd::Data* walkFollowing = nullptr;
    bool walkFirst = true;
    bool walkOpenEnd = false;
    long walkSteps = 0;
    int walkKeptSpan = -1;

    // The radius of the main arc of a record at angle theta (the radius
    // changes evenly from its start to its end point).
    static double ArcRadiusAt(const MotionCmd::Data* record, double endRadius, double theta);
    static double ArcEndRadius(const MotionCmd::Data* record);

    static bool IsMoveRecord(const MotionCmd::Data* record);
    // A corner of two lines blended with an arc (first's lead-out, second's
    // lead-in) made sharp again: first ends at the corner, at rest, and
    // second starts there. False, changing nothing, when the two are not
    // lines that meet in one blended corner.
    static bool SharpenCorner(MotionCmd::Data* first, MotionCmd::Data* second);
    // A single step's pause that stops in the slot, read with its lines'
    // corner already blended (the planner had read past it before single
    // step was switched on): the stop stands at the line's end, the corner
    // as programmed (SharpenCorner; the way there is no shorter than to the
    // middle of the arc). Lines at or before the slot planStart, where the
    // plan starts, have run and stay as they are. For both planners. False
    // when the line before it ends past its end as programmed (the blend of
    // a corner before a run of pieces moved it forward): no stop there.
    // With rest, where the motion rests in the record at restSlot: false too
    // when that record is the line before it and the rest lies on the
    // blend's arc at its end (the way back to the corner would turn back).
    static bool SharpenStepStop(int slot, int planStart, int restSlot = -1, const Position9* rest = nullptr);
    // The move after slot for a step's stop there (records without motion
    // between, none at rest; 8 records at most), its slot left in slot.
    static MotionCmd::Data* NextLineOfStep(int* slot);
    // A step's stop after before, a line of a straight run whose pieces the
    // blend of the corner after the run moved back along it
    // (Backlash::BlendOverRun, in either planner): before grows to its
    // line's end, the lines after it up to the corner take their
    // programmed ends again and the corner is made sharp (SharpenCorner).
    // Nothing changes unless the run reaches such a corner.
    static void SharpenRunToCorner(MotionCmd::Data* before, MotionCmd::Data* after, int afterSlot);
    // After a corner made sharp (SharpenCorner) whose blend had moved the
    // ends of the run's pieces after it forward (Backlash::ResolveCorner):
    // first and the lines after it take their programmed ends and lengths
    // again, up to the first whose end was not moved.
    static void RestoreRunFromCorner(MotionCmd::Data* first, int firstSlot);
    static bool IsRampMode(int mode);

private:
    // Ring helpers. RecordAt gives the record at a cursor, or null.
    static int RingSize();
    static MotionCmd::Data* RecordAt(Cursor c);
    // Whether a slot holds a record of the ring (read or unread).
    static bool SlotHeld(int slot);

    // Outputs a record without motion (or a backlash announcement): a step
    // not yet output goes first where the motion has come to rest, and is
    // detached from the ring while it runs on. False (and
    // InterpErrConnection) on failure.
    bool Output(int slot, MotionCmd::Data* record, bool backlashChanged = false);
    // Calls the output callback; false (and InterpErrConnection) on failure.
    bool Send(int slot, MotionCmd::Data* record, bool backlashChanged);
    // Records the step just computed as pending, belonging to record at slot.
    void SetStepPending(int slot, MotionCmd::Data* record);
    // Outputs the interpolated step of the current record.
    bool OutputStep();
    // Outputs a step not yet output; true when there was none or it went out.
    bool FlushPendingStep();

    // Interpolation helpers (_Step.cpp).
    void SetupRegion();
    void AdvanceRecord();
    void EndWindowAt(bool cycleComplete);
    // Whether the record after interpCursor is in the ring and moves.
    bool NextIsMove() const;
    void RampStandstill();
    int FirstRegion(const MotionCmd::Data* record) const;
    double RegionLower(const MotionCmd::Data* record, int r) const;

    // Planning helpers (_Plan.cpp).
    // limitsKnown: the record's regions and limits stand as the last pass
    // computed them (a record of the kept plan): only its speeds are planned.
    void PlanMove(MotionCmd::Data* r, MotionCmd::Data* n, bool first, bool limitsKnown = false);
    double JointVelocity(MotionCmd::Data* r, MotionCmd::Data* n);
    void CommitPlan(Cursor start);
    // CalcSpeed in parts: WalkBegin starts the pass from end back to start
    // (false and InterpErrConnection when the record at end is missing),
    // WalkBack walks on over at most budget records (-1: no bound) and
    // returns 1 when it got to start, 0 when the budget ran out and -1 on an
    // error (the state says which), FinishPlan commits the plan from start
    // (openMode: the plan mode the pass began in).
    bool WalkBegin(Cursor start, Cursor end);
    int WalkBack(long budget);
    void FinishPlan(Cursor start, Cursor end, int openMode);
    void StartRamp(int mode);
    // A pause (PlanPausing), soft stop (PlanStopping) or negative event
    // (PlanEvent, for eventRecord) of the motion under way: a ramp to rest
    // where every region can decelerate, else an end where the motion
    // stands, after the step still waiting.
    void RampOrHalt(int mode, const MotionCmd::Data* eventRecord = nullptr);
    // A pause or soft stop while running: a synchronised move and a jog halt
    // their own way; any other motion is cut where it stands and ramps or
    // halts. True where the cycle goes on (a jog ramping down).
    bool HaltRun(int mode);

    // Regions helpers (_Regions.cpp).
    int GroupPhase(const MotionCmd::Data* record, const double* d, int g, int r) const;
    double SpeedFactor(const MotionCmd::Data* record) const;
    // The acceleration or deceleration limit of group g's main segment from
    // the path limit and the axis limits along its direction.
    double MainLimit(const MotionCmd::Data* record, int g, double pathLimit, const double* axisLimits) const;
    // The acceleration or deceleration limit of each of the seven regions:
    // the lowest of the group limits (per group lead-in, main, lead-out) in
    // the phase each group is in there, scaled to the path; where no group
    // sets one, the largest of them and the path limit.
    void RegionRateLimits(const MotionCmd::Data* record, const double* groupLimits, double pathLimit,
                          double* out) const;

    // Pause helpers (_Pause.cpp).
    // Where a walk along the plan starts (windowStart), the count of its
    // record's sub-list and whether its slot was already released.
    Cursor WalkStart(int* subCount, bool* released = nullptr) const;
    // Single step was switched on: the motion comes to rest at the first
    // single step's pause it passes at rest on a ramp from where it stands,
    // among the analysed records, which then stops; without one the plan
    // goes on as it was (the pauses read from now on stop). The plan is made
    // with the overrides as they stand. True when the motion was planned
    // anew from where it stands; false when the plan under way goes on (a
    // ramp, a jog, a synchronised move, a plan that ends in an error).
    bool StopAtNextStep();
    // That pause, from windowStart on (false: none before the analysed end,
    // or before the end of what was read with toReadEnd, a stop of the
    // program or a synchronised move).
    bool FindStoppableStep(Cursor* at, bool toReadEnd = false);
    // On the resume after a pause that rested midway with single step on:
    // the first of those pauses after the rest point stops (true).
    bool StopAtFirstStepAfterRest(bool programStop);

    void CutRecord();
    // The record before c in the sequence; a released slot is not read.
    Cursor RecordBefore(Cursor c) const;
    void ChooseEventState(const MotionCmd::Data* record);
    bool NextIsStopRecord(Cursor* at, MotionCmd::Data** record) const;

    // Jog helpers (_Jog.cpp).
    void EndJog();
    // Synchronised-move helpers (_Sync.cpp).
    void SyncPhaseStep();
    bool LeaveSyncPause();
    void SyncCorrection();

    // Analysis helpers (_Intake.cpp).
    void WindowCheck();
    // The records in the slots after windowStart up to analyzeCursor that
    // take none of the readAhead records (TakesNoReadAhead).
    int PassedStepPauses();
    // Notes the count up to the analysed end, where windowEnd was just set.
    void CountToWindowEnd();
    // Whether the record in the slot takes none of the readAhead records: a
    // single step's pause that passes, or a line that goes straight on, at
    // the same speed, from the line before such a pause.
    bool TakesNoReadAhead(int slot) const;
    bool WindowIsEmpty() const { return windowEnd == windowStart; }
    // The distance a record adds to the lookahead per group.
    void LookaheadDistance(const MotionCmd::Data* record, double* out) const;
    // The window's end moves on along plain moves while the stopping
    // distances m still lie analysed after it (lookaheadDistance, the
    // distance after windowEnd, shrinks with it).
    void SlideWindowEnd(const double* m);
    // A window that has analysed RampRecords() records without a plan
    // (many pieces of a straight line, say, short of the stopping distance
    // from the programmed speed) is planned open from where the motion
    // stands, committed up to the last move whose end the motion can pass
    // at any speed it can reach there (from its speed now at the largest
    // acceleration) and still stop within the path analysed after it: the
    // motion starts, or goes on, without waiting for a whole stopping
    // distance from the programmed speed, and speeds up as the analysed
    // path grows. False when no move qualifies (or the limits give no
    // bound): the analysis reads on.
    // holdBack: the commit stays short of the bound by the path the motion
    // may run while the end of a window as long as this one is walked in
    // parts (EndWalkStart), as far as the ring has room for it.
    bool RampPlan(bool holdBack = true);
    // The End record was analysed: a window longer than two walk parts is
    // planned in parts (true; the stretch is committed), else whole.
    bool EndWalkStart();
    // One part of the walk back from the End (after a period of the stretch).
    void EndWalkStep();
    // The stretch ran (the analysis stands at its end): the plan to rest at
    // the End, from the walk when it still holds, else whole. False, with
    // nothing planned, when the analysis no longer stands at the End.
    bool EndWalkFinish();
    // RampPlan once RampRecords() records were analysed since the last plan
    // (again at every move after that while it finds nothing to commit).
    void RampCheck();
    int RampRecords() const;
    // The ramp's bookkeeping: the analysis moved on from slot from to the
    // record r at analyzeCursor.
    void RampAnalysed(int from, const MotionCmd::Data* r);
    // Per group the length RampPlan counts for a record: its distance when
    // it is a move, else 0.
    void RampDistance(const MotionCmd::Data* record, double* out) const;
    // The ring offset of a slot after windowStart's slot.
    int OffsetFromWindowStart(int slot) const;
    // The window ends at windowEnd for a reason the planner reports there
    // (plan mode mode, state failure): planned to rest at its end, or the
    // failure at once when the window holds nothing.
    void StopWindowOrFail(int mode, StateEnum failure);
};
