#pragma once
// Interpolator_v2: the second trajectory planner, working in two stages.
//
// The first stage reads the motion records the interpreter wrote into the
// engine's ring, analyses them with lookahead and plans the path velocity of
// every move in axis space (lines, arcs and the corner arcs Blend inserted),
// region by region, like the first planner. It then steps along that plan in
// pieces of at most one cycle and hands every piece's end point to its
// MotorInterpolator, the second stage, which converts the points to motor
// positions through the current kinematics model, keeps every motor within
// its speed, acceleration, deceleration and soft limits, takes up software
// backlash per motor, and interpolates the motor path at the cycle time.
// The planner passes the stage's motor positions to the output callback,
// one per step.
//
// Plans and chunks. The axis-space plan of a stretch of records is handed to
// the stage completely (normal mode), then the stage outputs it (motor mode)
// and restarts its point list from the last output point. The stage only
// outputs points up to its StopSlot, which lags one plan behind a plan that
// continues at speed, so that every executed point has a braking distance of
// analysed path after it. A plan longer than the stage's point list goes out
// in chunks: the stage outputs what it holds without coming to rest, and the
// plan continues from where it was. So does a plan of many records that runs
// straight to its end (a braking distance of pieces far shorter than a
// cycle's path), every kChunkSteps planning steps at a point with no
// junction near it, so that its output does not wait for all of it: the
// stage plans such a chunk as it would plan the whole.
//
// Records without motion (spindle, outputs, comments, the End record ...) go
// to the stage as points of no length and no duration, so the motion passes
// them without slowing; each one is output when the output reaches it, after
// the motion that leads there when the machine is at rest at it.
//
// Record positions are (slot, sub) pairs: slot the ring index, sub 0 the
// record in it, sub k its k-th DataEx entry. Every walk through the ring
// follows ring order from the oldest held record and ends at the last record
// read; an empty or released slot where a record must be is a lost
// connection (InterpErrConnection).
//
// Runs on the engine thread only; takes no lock of its own (the ring and
// control functions lock inside, the kinematics conversions take the
// kinematics lock). Nothing is allocated while a job runs; the object is
// large (its stage holds 100000 points) and lives on the heap, reused for
// every job through Init.
//
// Source files: Interpolator_v2.cpp (state machine, controls, start of a
// job, ring helpers), _Analyze.cpp (reading, lookahead and the planning
// walk), _Pause.cpp (pause, stop, event and override re-planning), _Step.cpp
// (region profiles and the axis-space position), _Output.cpp (motor mode,
// outputs, measured velocities and backlash state).

#include <cstdint>

#include "core/MotionCmd.h"
#include "core/Position9.h"
#include "motion/Backlash.h"
#include "motion/InterpolatorOutput.h"
#include "motion/Interpolator_v1.h"
#include "motion/MotorInterpolator.h"

class Interpolator_v2 : public Backlash
{
public:
    // A record position in the ring.
    struct RecordPos
    {
        int slot;
        int sub;
        bool operator==(const RecordPos& o) const { return slot == o.slot && sub == o.sub; }
        bool operator!=(const RecordPos& o) const { return !(*this == o); }
    };

    // Lengths, velocities and times at or below this count as zero.
    static constexpr double kEps = 1e-11;
    // Entries of the stage's point list kept free before a piece of the plan
    // is handed over; below it the stage outputs what it holds first.
    static constexpr int kChunkReserve = 8 * MotorInterpolator::kEntriesPerPointMax;
    // Planning steps the plan hands the stage at most between two outputs
    // while the stage's points may all go out: then the stage outputs what
    // it holds (a chunk) and the plan goes on. A plan of pieces far shorter
    // than a cycle passes a record per step, so that a braking distance of
    // them would otherwise go to the stage in tens of thousands of steps
    // before the first of its outputs.
    static constexpr int kChunkSteps = 1024;

    Interpolator_v2();
    Interpolator_v2(const Interpolator_v2&) = delete;
    Interpolator_v2& operator=(const Interpolator_v2&) = delete;

    // ---- State machine and controls.
    // Start of a job; NewPoint is the job's Begin record.
    void Init(InterpolatorOutputFn callback);
    void SetNewPoint(MotionCmd::Data* record) { NewPoint = record; }
    // One step; returns the state after it.
    int SwitchState();
    // Applies the engine's control value; non-zero when the normal step may
    // follow.
    int CheckCtrl(int ctrl);
    // Applies the engine's event code (0 none; top bit set: negative).
    int CheckCtrlAbort(uint32_t code);
    // The stage plans with the pending kind 2 to 9.
    void UpdateInterpolationStatus();

    // ---- Reading, lookahead and planning.
    void ReadNewPoint();
    void CheckEndPoint();
    // 1 when everything released has been analysed.
    int AnalyzeNextPoint();
    void Analyze();
    // Per group the sum of the positive lengths of the main part and both
    // blend segments.
    void CalcTotalDistance(const MotionCmd::Data* record, double out[3]) const;
    // Per group the analysed path the record needs ahead of it.
    void CalcMinDistance(const MotionCmd::Data* record, double out[3]) const;
    void CalcRegions(MotionCmd::Data* record);
    // Per group the velocity limits of the lead-in, the main part and the
    // lead-out.
    void CalcMaxVelocity(const MotionCmd::Data* record, double out[9]) const;
    void CalcMaxVelocityRegions(MotionCmd::Data* record);
    // The backward planning walk over the records after from up to to.
    void CalcSpeed(RecordPos from, RecordPos to);
    // CalcSpeed in parts: WalkBegin starts a walk back from to (its last
    // move ends at its highest speed when openEnd, else at rest), WalkBack
    // walks on towards from over at most budget records (-1: no bound) and
    // returns 1 when it got there, 0 when the budget ran out, -1 on an error
    // (the state says which); PlanBegin starts the output of the plan from
    // from.
    void WalkBegin(RecordPos to, bool openEnd);
    int WalkBack(RecordPos from, int budget);
    void PlanBegin(RecordPos from);
    // The end of a long window: planned up to a stretch of records the
    // motion can run at any speed it reaches and still stop at the End
    // record, while the walk back from the End record over the rest goes on
    // in parts between the periods of that stretch (EndWalkStep) and the
    // plan to rest at the End starts where the stretch ends (EndWalkFinish).
    // False: the window is planned whole.
    bool EndWalkStart();
    void EndWalkStep();
    // After the stretch's output (the plan reset, the state analysing):
    // true when the plan to the End took over.
    bool EndWalkFinish();

    // ---- Pause, stop, events and speed override.
    void AnalyzePause();
    void AnalyzeSpeedOverride();
    // Single step was switched on: the motion comes to rest at the first
    // single step's pause it passes at rest on a ramp from where it stands,
    // among the analysed records, which then stops; without one the plan
    // goes on as it was (the pauses read from now on stop). The plan is made
    // with the override as it stands; running, the stage has finished its
    // segment (CheckMotorInterpolator). True when the motion was planned
    // anew from where it stands; false when the plan under way goes on (a
    // ramp, a stop at a limit or for an error, an event).
    bool StopAtNextStep();
    void CalcSpeedPause();
    void InitPause();

    // ---- Interpolation and output.
    void Interpolate();
    void InterpolateNextRegion();
    void CalcRatio(MotionCmd::Data* record);
    void CalcRadius(MotionCmd::Data* record);
    void CalcTimes(MotionCmd::Data* record);
    void PositionUpdate(bool regionEnd);
    void MotorInterpolate();
    // Finishes the stage's segment under way before a control request is
    // handled; 0 while software backlash is still being taken up.
    int CheckMotorInterpolator();
    void MotorInterpolatorUpdatePoint();
    void MotionUpdate();
    void SendPosition(bool send);
    void GetDataBacklash();
    void GetDataBacklashMotors();

    // ---- Fields, in order.
    int State;                       // StateEnum
    int Pending;                     // what the analysis or interpolation is heading for (0..9)
    RecordPos PlannedUntil;          // last record whose profile is planned (and run)
    RecordPos StopTarget;            // where the plan under way ends
    RecordPos Cursor;                // record the analysis stands at
    int AnalyzeEnd;                  // last slot the record analysis released
    RecordPos Current;               // record being interpolated
    int Region;                      // its region 0..6, 7 when passed
    int CurrentCount;                // DataEx count of Current's slot
    int CursorCount;                 // DataEx count of Cursor's slot
    double BacklashPrev[9];          // backlash state before its last change
    double BacklashCur[9];           // backlash state (GetBacklash under controller backlash)
    double BacklashValue[9];         // software backlash taken up per axis
    double BacklashTarget[9];        // what each axis's take-up heads for
    bool Rebased;                    // the current record was re-based
    bool NewRegion;                  // the next step sets up a region
    Position9 Position;              // planned axis position
    MotionCmd::Data* NewPoint;       // record most recently read or analysed
    MotionCmd::Data* CurrentRecord;  // record being interpolated
    double InvRotation[3][3][3];     // per group: blend-arc plane back to machine axes
    double AngleSet[9];              // per group: angle on the lead-in, the main arc, the lead-out
    double TotalDistance[3];         // analysed path per group since the last reset
    double Slice;                    // time left of the output cycle, or the piece under way
    double PrevInterval;             // duration of the previous output interval
    double RegionTime;               // time since the start of the region
    double RampEnd, CruiseEnd, RegionEnd; // the region's profile times
    int RampSign;                    // +1 the first ramp accelerates, -1 it decelerates
    double Override;                 // feed override in use
    double Velocity;                 // path velocity of the plan
    double Acceleration;             // path acceleration of the plan
    double PathVelocity;             // path velocity measured from the outputs
    double MotorVelocity[9];         // per motor, measured
    double MotorAcceleration[9];     // per motor, measured
    InterpolatorOutputFn OutputCallback;
    uint8_t PrevExpectSignal;        // expectSignal of the record before the current one
    double RadiusDrift[3];           // per group: planned end radius minus the measured radius
    RecordPos LastSent;              // record of the last output
    MotorInterpolator Motor;         // the motor-space stage
    bool MotorMode;                  // the stage outputs; the plan does not advance
    double MotorPosition[9];         // motor position last produced (what the callback receives)

    // Chunks: the stage outputs a full point list while the plan goes on;
    // the plan's own position is kept meanwhile.
    bool ChunkMode;
    Position9 ChunkPosition;
    double ChunkAngles[9];
    RecordPos ChunkCurrent;
    MotionCmd::Data* ChunkRecord;
    int ChunkCount;
    int ChunkRegion;
    int ChunkStatus;
    // Steps that handed the stage pieces since the last output.
    int HandSteps;

    // Deceleration of the ramp under way: motionMaxDeceleration, more only
    // when the analysed path is too short to come to rest within it.
    double RampDeceleration;
    // The fastest path speed the analysed lookahead must be able to stop
    // from (highest speed analysed since the lookahead was last covered).
    double LookaheadSpeed;
    // Path length of the last piece of the plan.
    double PieceLength;
    // A piece too short to go to the stage alone, waiting for the next.
    double CarryTime;
    double CarryLength;
    // Axis path per motor path over the last output that moved.
    double AxisPerMotor;

    // The run ends when the stage has output the plan: the engine takes the
    // controller event over (the records after EventSlot are read again).
    bool EventAtEnd;
    int EventSlot;
    uint8_t EventExpected;

    // The position of the last motion output (records without motion leave
    // it: the motion since goes out in its own time); the last record
    // without motion output; the slot and move record motion goes out with.
    double SentPosition[9];
    RecordPos RecordSent;
    int MoveSlot;
    MotionCmd::Data* MoveRecord;
    // Motion output after a record without motion went out (the controller
    // may then release everything before the slot before that record) goes
    // with a copy of its move, at the slot of that record: MoveRecord then
    // points here, never into the ring. A software take-up that follows a
    // record without motion, or the job's Begin record, is motion of the
    // move it prepares: its outputs carry a copy of that move (MoveCopyOf
    // names it) at the slot of the record the stage stands at.
    MotionCmd::Data MoveCopy;
    RecordPos MoveCopyOf;
    // The last entry of the stage's point list in the plan (or chunk) being
    // output.
    int StageLast;
    // Single step as the planner last saw it: switched on while the motion
    // runs, it plans to rest at the next step's pause the motion can still
    // stop at (StopAtNextStep).
    bool StepOnSeen;
    // Records analysed since the last plan: without the single step's
    // pauses that pass, and all of them (RampPlan).
    int RampCount;
    int RampRead;
    // The path of the records from RampPathFrom up to RampPathTo (both
    // included, none with pieces of their own), per group, kept as the
    // analysis reads on (RampPathValid false: walked anew when needed); the
    // slot the motion stands on after the last RampPlan's output and the
    // path before it there, taken off when the next plan finds it so.
    bool RampPathValid;
    int RampPathFrom;
    int RampPathTo;
    double RampPath[3];
    int RampCommitFrom;
    double RampCommitPath[3];
    // The walk of CalcSpeed (WalkBegin) and the split plan of a window's end
    // (EndWalkStart): the record the stretch ends at and the override the
    // walk plans with.
    RecordPos WalkAt;
    bool WalkOpenEnd;
    bool WalkFirst;
    const MotionCmd::Data* WalkNext;
    int WalkSteps;
    bool EndWalk;
    bool EndWalkDone;
    // The most records one part of a planning walk, or one walk of the
    // early plans' path, took (a measure of the work of a call, for the
    // tests).
    int LongestWalk;
    long SentCount; // outputs so far
    RecordPos EndWalkFrom;
    double EndWalkOverride;
    // The first record of the straight end of the path a walk has passed:
    // from it to the walk's end only lines without blends at no corner and
    // records without motion that pass (WalkStraight: the walk is still in
    // it); for the plan under way, as its walk left it (slot -1: none).
    bool WalkStraight;
    RecordPos WalkStraightFrom;
    RecordPos PlanStraightFrom;

private:
    // ---- Ring helpers.
    static int RingSize();
    static int NextSlot(int slot);
    static int PrevSlot(int slot);
    // Position in ring order from the oldest held record (0 for it); a slot
    // that holds nothing counts as released, behind it (negative).
    static int RingOrder(int slot);
    // Whether a slot holds a record the planner has read.
    static bool SlotRead(int slot);
    // Whether a slot holds a record (read or not).
    static bool SlotHeld(int slot);
    static MotionCmd::Data* RecordAt(RecordPos p);
    static int DataExCountOf(int slot);
    // a before b in ring order (slot, then sub).
    static bool Before(RecordPos a, RecordPos b);
    // The record before p; a released slot is not read (sub 0).
    static RecordPos RecordBefore(RecordPos p);
    // Steps p one record forward; false (p unchanged) past the last record
    // read. count is the DataEx count of p's slot, updated.
    static bool StepForward(RecordPos& p, int& count);
    static bool IsMove(const MotionCmd::Data* r) { return r != nullptr && r->IsMove(); }

    // ---- Analysis helpers.
    void PlanContinuing();
    // A lookahead that has analysed many records without a plan (many
    // pieces of a straight line, say, short of the braking distance from the
    // programmed speed, or more than half the ring of them) is planned open
    // from where the motion stands and output up to the last move whose end
    // the motion can pass at any speed it can reach there (from its speed
    // now at the largest acceleration) and still stop within the path
    // analysed after it: the motion starts, or goes on, without waiting for
    // the braking distances, and speeds up as the analysed path grows. Only
    // once at least a quarter of the records between the plan's start and
    // the cursor came since the last plan, so that the plans' walks stay in
    // proportion to the records read. False (nothing changed) when no move
    // qualifies or the limits give no bound.
    // maxRecords > 0: the commit ends within that many records and the
    // count of records since the last plan does not matter.
    void ResetRamp();
    bool RampPlan(int maxRecords = 0);
    // Per group the length RampPlan counts for a record.
    void RampDistance(const MotionCmd::Data* record, double out[3]) const;
    // The entry velocity of a planned move: the highest velocity at its
    // start from which its plan can be followed.
    double EntryVelocity(const MotionCmd::Data* record) const;
    // The path acceleration and deceleration a record's plan keeps: the
    // path's limit where one is set, else the smallest limit among the axes
    // the record moves (its line, its arc's plane, its blend arcs' planes),
    // so that the plan the stage follows already keeps each axis within its
    // limit; 0 where nothing limits.
    static double PathAcceleration(const MotionCmd::Data* record);
    static double PathDeceleration(const MotionCmd::Data* record);

    // ---- Pause helpers.
    void WhereMotionStands(bool override);
    void Rebase();
    // The ramp walk with deceleration d; returns the path length walked and
    // whether the walk came to rest (v reached 0).
    // Where a walk along the plan starts (the planned end), and the count of
    // its record's sub-list.
    RecordPos WalkStart(int* count) const;
    bool RampWalk(double d, double* walked, RecordPos* end, int* endCount);
    // The pause StopAtNextStep stops at, from PlannedUntil on (false: none
    // up to the analysis cursor, or up to the end of what was read with
    // toReadEnd, a stop of the program or a synchronised move first).
    bool FindStoppableStep(RecordPos* at, bool toReadEnd = false);

    // ---- Step helpers.
    // Hands the current point with Motor.PointDuration to the stage (nothing
    // for a duration of zero unless always); the stage's result. A partial
    // piece (one that ends inside a cycle at the end of a phase or region)
    // goes with the rest of that cycle, so that the stage's points stay a
    // cycle apart and its junctions see whole cycles. The stage gets the
    // piece's own time for its junctions (Motor.PointSpanTime).
    int HandOver(bool always = false, bool partial = false);
    // Whether a piece that ends inside a cycle at the end of region Region - 1
    // may go to the stage together with the rest of that cycle: within a
    // record, or past the end of a record at which no output may end and the
    // path turns no corner.
    bool MayJoinNext() const;
    // Whether some group moves along an arc in the current region.
    bool CurvedRegion() const;
    // Hands a piece still waiting (if any) on its own.
    int FlushCarry();
    // Hands the point that ends a piece of dt seconds and that length.
    int HandPiece(double dt, double length);
    int HandPoint();
    // Whether group g of the record is in its lead-in (0), its main part (1)
    // or its lead-out (2) in region k.
    int GroupPart(const MotionCmd::Data* record, const double* D, int g, int k) const;
    void SetupRegion();
    void StartChunk();
    void EndChunk();
    // Whether the stage is to output what it holds before the plan hands it
    // more: its list is nearly full, or the plan handed it kChunkSteps steps
    // of points it may all output (not a ramp to rest, no piece waiting, every
    // point at or before its stop reference) and the chunk's end is one the
    // stage plans alike whole: no junction within two cycles before it, the
    // plan goes on straight from it to its end (PlanStraightFrom), so that no
    // junction after it bounds a speed before it, and the motors' limits
    // along it allow the plan's speed and deceleration, so that neither does
    // a limit or a braking of the stage's own.
    bool ChunkDue() const;

    // ---- Output helpers.
    // The path velocity in axis space where the stage stands now.
    double StageVelocity() const;
    // Axis position of a motor position (the software backlash added back).
    void AxisOf(const double* motors, const double* backlash, double* axes);
    // Calls the output callback; false (and InterpErrConnection) on failure.
    bool Send(int slot, MotionCmd::Data* record, bool backlash);
    // Outputs the motion up to MotorPosition (or announces a backlash change
    // with it) with the given move record.
    bool Emit(int slot, MotionCmd::Data* record, bool backlash = false);
    // Outputs the record without motion at p (after that the controller may
    // release the ring up to the slot before it): the motion still to go out
    // keeps a copy of its move from then on, at this record's slot.
    bool EmitRecord(RecordPos p, MotionCmd::Data* record);
    // The move a software take-up in segment index of the stage prepares
    // (the next point of another record), copied into MoveCopy and output
    // at the slot of the record the stage stands at; false when there is
    // none in the list.
    bool TakeUpMove(int index);
    // Makes the record of a stage point the current one; false (and
    // InterpErrConnection) when the ring no longer holds it.
    bool StandAt(const MotorInterpolator::RecordRef& p);
    // Outputs the motion since the last output (with the last move record),
    // when there is any.
    bool EmitMotion();
    bool MovedSinceOutput() const;
    // The stage reached the point of a record without motion.
    bool RecordPoint(int index) const;
    void PlanReset(bool atEnd);
    void EndAtEvent();
};
