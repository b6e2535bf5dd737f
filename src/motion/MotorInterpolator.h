#pragma once
// The motor-space stage of the second planner.
//
// The planner hands over axis-space points, one per planning step, each with
// its duration (PointDuration). This stage converts every point to motor
// positions through the current kinematics model, keeps them in a fixed list
// of kPointCount entries, plans the path speed along the motor path so that
// no motor exceeds its speed, acceleration and deceleration limits, keeps
// the motors inside their soft limits, inserts software backlash take-up
// moves, and finally interpolates the motor path at the cycle time.
//
// Entry 0 of the list is the start of a chunk; entry k (k >= 1) describes
// point k and the segment from point k-1 to point k. A point of a ring record
// is named by (slot, sub): sub 0 is the record in the slot, sub n its n-th
// DataEx entry.
//
// Calling order (the owner, on the engine thread): Init and addInitialPoint
// once per job; AnalyzeNewPoint for every new point (PointDuration set
// before it when it differs from the cycle time, PointPath and PointSpanTime
// with it). For output: FirstRun
// cleared, CurrentIndex lowered by one, CalcEndVelocity, CurrentIndex and
// OutputTime set to 0, then IncreaseInterpolationInterval and Interpolate per
// output step until IncreaseInterpolationInterval returns 0; Interpolate's 1
// means MotorPosition is a new output position covering OutputTime. Then
// ReSet, and the analysis goes on from the last output point.
//
// Limits. Speeds, accelerations and lengths at or below 1e-11 count as
// zero; a motor limit setting of 0 means that motor has no such limit.
//
// Junctions. Across a junction a motor's speed changes at once by path
// speed x the change of its direction component; the stage allows its limit
// x the junction's share of time, half the plan's time over each segment
// beside it, on top of the limit along each segment. The output measures
// each motor's speed once per cycle, so where pieces shorter than a cycle
// put junctions closer together than a cycle, the shares in any two-cycle
// window are held to what evenly spaced junctions a cycle apart would give
// (ShareJunctions). Along a segment near a junction the motors' change of
// speed takes only what the junctions' speed jumps within a cycle of it
// leave: a motor's measured acceleration, jumps and change along the path
// together, stays within kCombinedShare (1.4) times its limit wherever the
// output steps fall.
//
// The list never grows: AnalyzeNewPoint takes a point only while
// kEntriesPerPointMax entries are free (GetRoom) and refuses it with
// kPointRefused otherwise, changing nothing; the owner then outputs the chunk
// and hands the point again after ReSet.
//
// Memory: the object is about 28 MB; build it once (on the heap, as a member
// of its owner) and reuse it through Init. No operation allocates.
//
// Threads: every operation runs on the engine thread. Records are reached
// through the exported ring functions; the kinematics lock is taken inside
// each conversion. No lock of its own.

#include "core/MotionCmd.h"

class MotorInterpolator
{
public:
    static constexpr int kPointCount = 100000;
    // The most entries one AnalyzeNewPoint may fill: the point itself, the
    // two entries of a backlash take-up and three splits of segments that
    // would start and end at rest.
    static constexpr int kEntriesPerPointMax = 7;

    // Results of AnalyzeNewPoint.
    static constexpr int kPointTaken = 0;    // analysed
    static constexpr int kPointLimit = 1;    // a motor limit was reached, or the point has no motor position: stop at StopSlot
    static constexpr int kPointRefused = 2;  // not taken: the list is full (or no start point); nothing changed

    // A point's record: ring slot, sub (0 the record itself, n its DataEx
    // entry n-1) and the owner's region number.
    struct RecordRef
    {
        int slot;
        int sub;
        int region;
    };

    MotorInterpolator();
    MotorInterpolator(const MotorInterpolator&) = delete;
    MotorInterpolator& operator=(const MotorInterpolator&) = delete;

    // ---- Life cycle.
    // Start of a job: clears the positions, directions and the point list.
    void Init();
    // End of a pause: output and analysis restart from entry 0.
    void InitPause();
    // Point 0 of a job, at rest: motor positions, the owner's nine angles,
    // {slot, sub} and region.
    void addInitialPoint(const double motorPos[9], const double angles[9], const int slotSub[2], int region);
    // Adds one axis-space point (see the results above).
    int AnalyzeNewPoint(const double axisPos[9], const double angles[9], const int slotSub[2], int region);
    // After a chunk: the current point becomes entry 0, with the current speed.
    void ReSet();
    // The same from where the motion actually is (CurrentPosition).
    void ReSetPause();
    // Entries of the list still free; a point is taken while at least
    // kEntriesPerPointMax are.
    int GetRoom() const;
    // Whether no junction before the newest point, within span seconds of
    // the plan back from it, bounds a motor's change of speed (the newest
    // point's own junction waits for the point after it): a chunk that ends
    // there ends where no junction's share reaches across its end.
    bool NoJunctionsBefore(double span) const;
    // Whether the stage may run the newest segment at the owner's path speed
    // and brake along it at the owner's path deceleration (in axis units):
    // its motors' limits along it allow that much, so that the speeds it
    // plans there are the owner's, and no braking of its own reaches back
    // from the points after it.
    bool FollowsPlan(double speed, double deceleration) const;

    // The current kinematics model (false without a model or solution;
    // nothing is written then).
    bool testKinematics_forward(const double motors[9], double axes[9]);
    bool testKinematics_inverse(const double axes[9], double motors[9]);

    // ---- Analysis helpers.
    // Length and direction of segment CurrentIndex.
    void CalculateDir();
    // PrevDirection follows the segment's direction unless it has no length.
    void UpdateDir(int index);
    // Smooths a single segment whose direction leaves both neighbours'.
    void CheckDir();
    // Splits segment index in two when it would start and end at rest.
    void CheckZeroVelocity(int index);

    // ---- Speed planning and interpolation.
    // Nominal speed of point index and the junction bound before it.
    void CalcEndVelocityForward(int index);
    // Backward pass over the chunk ending at CurrentIndex.
    void CalcEndVelocity();
    // 1 while the segment goes on or the next one was prepared, 0 at the end.
    int IncreaseInterpolationInterval();
    void CalculateIntervalTime();
    void CalculateIntervalTimePause();
    // Turns the segment under way into a stop (pause or stop during a take-up).
    void CalculateIntervalTimeBacklash();
    // One output step: 1 when a full step ended inside the segment, 0 when
    // the segment ended first (the rest of the step stays in IntervalTime).
    int Interpolate();
    void AddPosition();

    // ---- Motor limits and software backlash.
    // 1 when point index left a motor's soft limit (pulled back onto it, or
    // dropped), else 0.
    int CheckMotorLimits(int index);
    // The limit check after a backlash change; 1 when a limit was reached.
    int CheckMotorLimitsBacklash();
    void CalcBacklashArray();
    bool CalcDeltaBacklash();
    void AddBacklash();
    void RemoveBacklash();
    void UnfinishedBacklash();

    // ---- State, in declaration order. The owner reads and writes it.
    int Status;                         // the owner's pending kind (3 keeps speed at the chunk end, 4 and 5 stop)
    MotionCmd::Data* CurrentRecord;     // record of the newest point (not owned; may be null)
    double CurrentPosition[9];          // motor position reached by the last step
    double MotorPosition[9];            // motor position produced for output
    double PrevDirection[9];            // direction of the last segment with a length
    double Direction[9];                // direction of the newest segment
    double Velocity;                    // path speed
    double Acceleration;                // path acceleration of the current step
    double SegmentAcceleration;         // path acceleration of the segment being run
    double SegmentTime;                 // time spent in it
    double SegmentDuration;             // its duration
    double IntervalTime;                // output step still to cover
    double OutputTime;                  // time covered since the owner took an output
    double PointDuration;               // duration of the next point handed over
    // Axis path length of the next point's segment, set by the owner with
    // PointDuration (0: not known; reset after every point). The stage's own
    // speed changes along a segment keep within the path acceleration and
    // deceleration limits scaled by the segment's motor length per path
    // length, as the owner's plan does.
    double PointPath;
    // Time the owner's plan takes over the next point's segment, set with
    // PointDuration when it differs from it (0: PointDuration; reset after
    // every point). PointDuration sets the point's nominal speed (length /
    // duration); junctions are timed with this one.
    double PointSpanTime;
    double PointTime[kPointCount];
    double PointVelocity[kPointCount];
    RecordRef PointRecord[kPointCount];
    double PointPosition[kPointCount][9];
    double PointDirection[kPointCount][9];
    double PointLength[kPointCount];
    double PointAngles[kPointCount][9];
    double PointScale[kPointCount];     // per point: motor length per path length of its segment (0: none)
    double PointSpan[kPointCount];      // per point: time the owner's plan takes over its segment
    // Per point: the time share of the junction at the point (within it a
    // motor's speed may change by its limit x share), 0 where no motor's
    // acceleration bounds it; and the path speed per second of share the
    // motors' limits allow there.
    double JunctionShare[kPointCount];
    double JunctionRate[kPointCount];
    bool FirstRun;
    int CurrentIndex;                   // analysis: next entry to write; output: segment being run
    int FinalIndex;                     // highest point whose plan is final
    RecordRef StopSlot;                 // where the motion must come to rest (slot -1: none)
    bool AxisBacklash;                  // backlash handled by the owner in axis space
    double BacklashWanted[9];
    double BacklashApplied[9];
    double BacklashDelta[9];
    double MotorOffset[9];              // added to every new motor position
    bool BacklashPresent;
    bool OutsideNeg[9];                 // started beyond the negative limit, not back inside yet
    bool OutsidePos[9];
    bool TakeUpActive;                  // a take-up is being run out during a pause or stop
    bool RampToRest = false;            // the points are a pause's or stop's ramp to rest (set by the owner)

private:
    // Limit check of point k without touching CurrentIndex; dropped tells
    // that the point must be dropped (the job started outside and it moves
    // further out).
    int CheckLimitsAt(int k, bool& dropped);
    // The stop after a limit found by a backlash check at point i.
    void StopAt(int i, bool dropped, bool moveEnd);
    void ResolveRecord(int slot, int sub);
    // Whether the point's record lies at or before StopSlot in ring order.
    bool NotAfterStop(const RecordRef& point) const;
    void CopyEntry(int from, int to);
    // Shared start of both segment timings: the planned duration of segment
    // k (the interval for a point without length that has a time) becomes
    // SegmentDuration; false, with no acceleration, for a segment without
    // length (or k outside the list), which needs no more timing.
    bool StartSegment(int k, double& planned);
    // Shared end of both segment timings: duration and acceleration from
    // the start speed, the end speed, the length and the planned duration.
    void TimeSegment(double v, double vEnd, double length, double planned);
    // The path acceleration and deceleration segment k may have: the motors'
    // limits along its direction, within the path limits scaled to it.
    double SegmentAccelerationLimit(int k) const;
    double SegmentDecelerationLimit(int k) const;
    // Per motor, the change of speed per second that the junctions' speed
    // jumps within a cycle of segment k give (each jump weighted by 1 - its
    // distance in plan time from the segment / cycle, at the planned speeds),
    // and what of its limit is left along segment k beside them.
    void JumpLoad(int k, double load[9]) const;
    static double RoomBeside(double limit, double load);

    // The output measures a motor's speed once per cycle, so junctions closer
    // together than a cycle act on one measured change: where the junctions
    // of a window of two cycles would together give more than a cycle's
    // share (pieces shorter than a cycle that fall across the output steps),
    // their shares are lowered, and so the speeds at them.
    // Around point boundary (-1: none), where the next chunk goes on with
    // pieces not known here, the junctions keep room for a split cycle.
    void ShareJunctions(int last, int boundary);
    // The share the junctions around time s (relative to point 0) give one
    // measured speed change: sum of share x (1 - |t - s| / cycle); fixed is
    // the part of the junctions before point 0, budget the most allowed.
    double SharesAround(double s, int last, double* fixed, double* budget) const;
    // Keeps the junctions of the last two cycles before point k for the next
    // chunk (point k becomes its point 0).
    void KeepJunctionHistory(int k);
    // The backward pass over the chunk ending at point k: every speed
    // reachable by braking towards the end.
    void BrakeBackward(int k);
    // From the speed the motion has at point 0, the speeds follow the
    // fastest allowed deceleration where the plan asks for more.
    void FollowStart(int k);
    // A ramp to rest starts at the speed the motion has: where the backward
    // pass left its first points below what the motion can reach at its
    // deceleration limit, they follow that limit, never above the ramp.
    void FollowRamp(int k);
    // Whether the next chunk, going on from point b, starts with the piece
    // the plan has after b here (the output steps fall as the plan's pieces).
    bool NextPieceKept(int b, int k) const;

    int TakeUpIndex = -1;               // first entry of the last take-up in the list, -1 none
    double PointClock[kPointCount];     // per point: plan time since point 0 (filled by ShareJunctions)
    double RampVelocity[kPointCount];   // per point: a ramp's speed before the shares and the backward pass
    int ClockLast = 0;                  // last point PointClock covers
    // Junctions of the chunks before, passed already: time relative to
    // point 0 (at most 0) and share.
    static constexpr int kHistoryCount = 16;
    double HistoryTime[kHistoryCount] = {};
    double HistoryShare[kHistoryCount] = {};
    int HistoryUsed = 0;
};
