#pragma once
// Record analysis before planning: soft-limit checks, backlash compensation
// and corner blending. Every planner owns one Backlash and hands it each
// motion record in ring order.
//
// Limits. CheckMotionLimits clips a move at the axis limits (set 0, axis
// coordinates) or the motor limits (set 1, after backlash compensation):
// the move ends on the limit, and limitReached/limitIndex tell the planner
// where the machine stops. A move from outside a limit further outwards ends
// where it started; a move back inwards is left alone.
//
// Backlash. motorBacklash (per axis, 0..10) and motorBacklashType (0 none,
// 1 the controller takes it up: moves stop at each reversal, 2 internal: the
// take-up is planned as extra motion). An axis that last moved positive has
// offset 0, one that last moved negative its motorBacklash. With internal
// compensation motor targets are the programmed points minus the offsets.
// Arcs are split at their quadrant points while motionKinematics is 1.
//
// Analyze returns the ring index up to which records are final: the planner
// must not plan beyond it, since the next record may still change them.
//
// Records are reached through the exported ring functions (eng_Peek,
// eng_GetBufferSize). Runs on the engine thread only and takes no lock.

#include "core/MotionCmd.h"
#include "core/Position9.h"
#include "motion/Blend.h"

class Backlash
{
public:
    // Sub-list entries an arc of one record may be split into.
    static constexpr int kMaxArcPieces = 16384;

    Backlash();

    // Start of a job: no corner open, analysis from index 0.
    void Init();
    // Start of a pause: no corner in progress.
    void InitPause();
    // The records after a program stop are read again: the analysis goes on
    // from where the motion stands (point, motor coordinates with type 2)
    // with the offsets in force there, not those of the records read ahead.
    void ReadAgainFrom(const Position9& point, const double offsets[9]);

    // Analyses one record (moves: compensation, motor-limit check, blending;
    // MotionMode: blending switch and tolerance); returns analyzeIndex.
    int Analyze(MotionCmd::Data* record);
    // The index bookkeeping of Analyze alone; returns analyzeIndex.
    int GetAnalyzeIndex(MotionCmd::Data* record);

    // Clips a move at the limits of one set (0 axis, 1 motor) as the limit
    // mode allows; 1 when the record was changed, else 0. A Begin record
    // only records which axes start outside a limit.
    int CheckMotionLimits(MotionCmd::Data* data, int set);

    // The limit mode of a record: ignoreLimits combined with a move's own
    // mode (0 both sets, 1 axis limits only, 2 motor limits only, 3 none).
    static int EffectiveLimitMode(const MotionCmd::Data* data);

    // Whether a pair of records may be blended at all.
    static bool AnalyzePlane(const MotionCmd::Data* first, const MotionCmd::Data* second);

    // Fields in their declared order.
    Blend blend;                      // corner blending state
    int openIndex = -1;               // previous record whose end corner is still open; -1 none
    int analyzeIndex = 0;             // what Analyze returns
    Position9 lastPoint;              // end of the last analysed record (motor coordinates with type 2)
    Position9 backlash;               // current offset per axis (0 or motorBacklash)
    Position9 backlashPrev;           // offsets before the current step
    Position9 backlashDelta;          // backlashPrev - backlash: the motors' extra motion
    bool groupChanged[3] = {};        // the current step changes an offset in the group
    bool groupJoined[3] = {};         // the group's corner was moved to the intersection
    int pieceCount = 0;               // sub-list entries made by arc compensation
    bool limitReached = false;        // a record was cut at a limit
    int limitIndex = 0;               // ring index of the record where the machine stops
    int limitPieceCount = 0;          // kept for the planner
    // Per axis: started below the negative axis limit, above the positive
    // axis limit, below the negative motor limit, above the positive motor limit.
    bool outsideAtStart[4][9] = {};
    // Backlash compensation in axis space on (the default). A planner that
    // takes the backlash up in motor space itself clears it; Analyze then
    // only checks the limits and blends.
    bool axisCompensation = true;
    // A straight run of pieces (lines that go on straight from the line
    // before them, at its speed, over single step's pauses that pass: the
    // pieces a joined line leaves, one up to each line's end) is blended
    // into the corner after it as the joined line would be: the pieces of
    // the last joined line (MotionCmd::kMostJoinedLines counted from the
    // run's start) wait unanalysed (analyzeIndex stays before them) until
    // the record after them is known; a corner's arc then starts on
    // whichever piece it reaches, the pieces between moved back along the
    // line so that each keeps some of its length (BlendOverRun). Only while
    // single step is off; with backlash compensation, up to an axis that
    // reverses. Both planners turn it on.
    bool blendOverRuns = false;
    int runFront = -1;                // first piece held; -1 none
    int runLast = -1;                 // last piece of the run (the open record)
    int runPieces = 0;                // pieces since the run's start
    double runLength[3] = {};         // per group, the held pieces' lengths
    // A corner into a line, while single step is off, waits for the pieces
    // of the line's joined line (kMostJoinedLines, a quarter of the ring at
    // most) before it is blended (ResolveCorner): the record before it and
    // the pieces stay unanalysed. The run before the corner, if one was
    // held, is kept with it.
    int cornerPrev = -1;              // the record whose end is the corner; -1 none
    int cornerNext = -1;              // the first line after it
    int cornerLast = -1;              // the last piece held after it
    int cornerPieces = 0;             // pieces held after it
    double cornerLength[3] = {};      // per group, their lengths
    int cornerRunFront = -1;          // the run before the corner: first piece held; -1 none
    int cornerRunPieces = 0;
    double cornerRunLength[3] = {};

    // Whether line record goes on straight from line previous, at its speed
    // and feed mode, with no blend between them and no stop at either.
    static bool LineGoesOnStraight(const MotionCmd::Data* previous, const MotionCmd::Data* record);

private:
    bool CompensationOn() const;
    int PrevSlot(int index) const;
    MotionCmd::Data* LastOf(MotionCmd::Data* record) const;
    // A straight take-up from lastPoint by backlashDelta, made from a copy of
    // source (its indices, speed and modes) with the geometry replaced.
    MotionCmd::Data TakeUpSegment(const MotionCmd::Data& source, const Position9& start) const;

    int CheckLine(MotionCmd::Data* data, int set);
    int CheckArc(MotionCmd::Data* data, int set);

    void CalcBacklashArray(MotionCmd::Data* record);
    void DeltaBacklash();
    // The record's points less the offsets in force, where they were moved
    // by moved already.
    void MovePoint(MotionCmd::Data* record, const Position9& moved);
    int CheckLimits(MotionCmd::Data* record);
    int CheckLimitsExternal(MotionCmd::Data* record);
    void AddCornerBacklash(MotionCmd::Data* record);
    MotionCmd::Data* AppendCornerBacklash(MotionCmd::Data* previous, MotionCmd::Data* previousLast,
                                          MotionCmd::Data* record);
    bool FindIntersection(MotionCmd::Data* previousLast, MotionCmd::Data* record);
    void AnalyzeCornerBacklash(MotionCmd::Data* record);
    void AnalyzeCornerBacklashExternal(MotionCmd::Data* record);
    bool BlendedWithoutReversal(MotionCmd::Data* record, bool reverses);
    void AnalyzeBlend(MotionCmd::Data* record);
    // Whether record goes on straight from previous (the open record) as
    // the next piece of a run; previous's and record's slots have only
    // single step's pauses that pass between them.
    bool GoesOnStraight(const MotionCmd::Data* previous, const MotionCmd::Data* record) const;
    // record is the run's next piece: held with the pieces of its joined
    // line (a quarter of the ring at most).
    void HoldRun(MotionCmd::Data* previous, MotionCmd::Data* record);
    // The move slot after slot up to last, or before it down to first
    // (-1: none).
    int PieceSlot(int slot, int bound, bool forward) const;
    int NextPieceSlot(int slot, int last) const;
    int PrevPieceSlot(int slot, int first) const;
    // The pieces from the slot towards bound (forward, else back), on until
    // each blended group's sum of lengths is twice its shrink (or bound):
    // the last slot taken, and per group the scale that leaves the sum less
    // the shrink.
    int SpanPieces(int from, int bound, bool forward, const double shrink[3], double scale[3]) const;
    // The pieces from first to end, their lengths scaled, each end placed at
    // from plus the scaled way along dir so far (the last keeps its end with
    // keepLastEnd).
    void SpreadPieces(int first, int end, const double from[9], const Position9& dir, const double scale[3],
                      bool keepLastEnd);
    // The corner between the run's last piece (previous) and record,
    // blended as the run joined into one line's corner.
    void BlendOverRun(MotionCmd::Data* previous, MotionCmd::Data* record);
    void ClearRun();
    void ClearCorner();
    // The corner held (cornerPrev) blended with the pieces held after it as
    // one line (the run before it as one line too): the first pieces, up to
    // twice the arc's way off the line, move forward along it sharing the
    // rest in proportion to their lengths (the last keeps its end). With
    // overRuns false (single step on) the corner is blended with its first
    // line alone.
    void ResolveCorner(bool overRuns);
    // analyzeIndex moved on from held by kReleaseSlots at most (a run's
    // pieces released after the run) while a run may be held.
    void ReleaseHeld(int held);
    static constexpr int kReleaseSlots = 4;
    void AnalyzeArcBacklash(MotionCmd::Data* record);
    // An arc read again after a program stop was cut at its quadrant points
    // into the record (its first piece) and pieces after it, with take-ups
    // between them and after it: the record is made the whole arc again,
    // to the end its last piece reaches, with the offsets it carries, and
    // the pieces are dropped (made anew as it is analysed).
    void JoinArcPieces(MotionCmd::Data* record);
    void CalcBacklashArrayArc(MotionCmd::Data* record, double angle);
    // Splits the last arc piece at sweep s; returns the rest piece (not yet
    // in the sub-list).
    MotionCmd::Data* SplitArc(MotionCmd::Data* piece, double s);
    int AddArcBacklash(MotionCmd::Data* record, double angle);
    void AddArcBacklashExternal(MotionCmd::Data* record, double angle);
    void AppendPiece(MotionCmd::Data* record, MotionCmd::Data* piece);

    // The arc piece being split and the tail of the record's sub-list.
    MotionCmd::Data* lastPiece = nullptr;
    MotionCmd::data_node_struct* lastNode = nullptr;
};
