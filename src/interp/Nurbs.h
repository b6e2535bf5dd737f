#pragma once
// Spline control points, NURBS curve evaluation and the biarc approximation
// that turns a planar curve into tangent-continuous arc and line moves.
//
// Coordinates here are millimetres in work coordinates of the current plane,
// held in the x and y of a Vector3 (z is 0): x is the plane's first axis and
// y its second (X Y for plane XY, Y Z for YZ, Z X for ZX).
//
// The curve is a clamped uniform B-spline of order k (degree k - 1) over n
// weighted control points; its parameter runs from 0 to n - k + 1. To move
// along it the curve is sampled and each pair of consecutive samples is
// joined by a biarc: two circular arcs, tangent to the curve at both samples
// and to each other at their joint. The arcs go out through BiarcSinkCls,
// which the interpreter implements with its ordinary line and arc commands.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/Position9.h"
#include "core/Vector3.h"

namespace Interpreter
{

class ModalStateCls;

// One control point: the plane's first and second coordinate and the weight.
struct SplinePointRec
{
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
};

// ---------------------------------------------------------------------------
// Where the moves of a biarc go. Targets and centre words are in program
// units; a target has the plane's two axes set and the other seven unset;
// the centre words are I J K in X Y Z order, the two of the plane set, the
// third unset. Each returns 0 or the error code of the move, which ends the
// curve.

class BiarcSinkCls
{
public:
    virtual ~BiarcSinkCls() = default;
    virtual int MoveLine(const Position9& target) = 0;
    virtual int MoveArc(const Position9& target, const Vector3& centreWords, bool clockwise, int turns) = 0;
};

// One piece of a biarc: from start to end, leaving start along tangent; a
// straight line or an arc about centre.
struct BiarcPieceRec
{
    Vector3 start;
    Vector3 end;
    Vector3 tangent;
    bool line = true;
    Vector3 centre;          // arcs only
    double radius = 0.0;     // arcs only, > 0
    bool clockwise = false;  // arcs only
    double sweep = 0.0;      // arcs only: angle travelled, 0 .. 2 pi
};

// The piece from s to e leaving s along t (unit or zero): a line when e lies
// on the tangent's line (or t is zero), else the arc tangent to t at s.
// False when an input is not finite.
bool MakeBiarcPiece(const Vector3& s, const Vector3& e, const Vector3& t, BiarcPieceRec* out);

// The biarc from p1 (tangent t1) to p2 (tangent t2) with the arc-length ratio
// of its two pieces: 0 with one or two pieces in pieces[0..count-1], or 1
// when no biarc joins them (nothing written then).
//   - Points within rounding of each other (1e-12 mm, relative to the
//     coordinates beyond 1 mm), and points on one line with equal tangents,
//     are joined by one line.
//   - Equal tangents otherwise give the two mirrored arcs through the
//     midpoint (an S), or no biarc when p2 lies not ahead of p1.
int ComputeBiarc(const Vector3& p1, const Vector3& t1, const Vector3& p2, const Vector3& t2, double ratio,
                 BiarcPieceRec pieces[2], int* count);

// Sends pieces as moves, in the plane, units and arc-centre mode it was made
// with. Without a sink every call succeeds and sends nothing.
class BiarcEmitterCls
{
public:
    // plane: 0 XY, 1 YZ, 2 ZX (-1 and -2 are taken as 1 and 2); inch: program
    // units are inches; incrementalCentre: centre words are the offset from
    // the arc's start rather than the centre itself.
    BiarcEmitterCls(BiarcSinkCls* sink, int plane, bool inch, bool incrementalCentre);
    // The plane, units and arc-centre mode of the interpreter's modal state.
    BiarcEmitterCls(BiarcSinkCls* sink, const ModalStateCls& modal);

    // Joins s and e by the piece leaving s along t: a line move, or an arc
    // move of one turn. 0 or the code of the move; 1 when an input is not
    // finite (nothing sent).
    int ArcTo(const Vector3& s, const Vector3& e, const Vector3& t);
    // Emits the biarc of ComputeBiarc piece by piece. 0, 1 when no biarc
    // exists, or the first failing move's code (the earlier moves stay).
    int Biarc(const Vector3& p1, const Vector3& t1, const Vector3& p2, const Vector3& t2, double ratio);
    // One piece as a move: a line, or an arc of one turn; an arc of a radius
    // below 1e-3 mm (smaller than an arc move takes) goes as its chord.
    int EmitPiece(const BiarcPieceRec& piece);

    int GetPlane() const { return plane; }
    // The last failure came from the sink (its move recorded the error).
    bool SinkFailed() const { return sinkFailed; }

private:
    Position9 Target(const Vector3& point) const;
    double ToProgram(double mm) const { return inch ? mm / Vector3::kInchToMM : mm; }

    BiarcSinkCls* sink;
    int plane;
    bool inch;
    bool incrementalCentre;
    bool sinkFailed = false;
};

// ---------------------------------------------------------------------------
// The spline state of the interpreter: the control points with the order of
// the curve, and the tangent offset kept for the continuation of cubic
// splines.

class SplineListCls
{
public:
    SplineListCls() { Reset(); }

    // No points, order 0, kept offset unset.
    void Reset();

    // Empties the list; order and kept offset stay.
    void ClearSplinePoints() { points.clear(); }
    bool IsSplineEmpty() const { return points.empty(); }
    // A new point (0, 0, 0) at the end of the list. The reference stays valid
    // while points are appended, until the list is cleared or shortened.
    SplinePointRec& AddSplinePoint();
    // The first point, removed from the list; false for an empty list.
    bool TakeFirst(SplinePointRec* out);

    int32_t GetCount() const { return static_cast<int32_t>(points.size()); }
    const SplinePointRec& GetPoint(int index) const { return points[static_cast<size_t>(index)]; }

    // Knot vector of n + k values for the points and order: k zeros, the
    // interior integers 1 .. n - k, k copies of n - k + 1. Empty when the
    // list is empty or the order is not 1 .. n.
    std::vector<double> MakeKnots() const;
    // The largest parameter, n - k + 1 (0 without a valid knot vector).
    double GetParamEnd() const;

    // The curve point at t (clamped into the parameter range): the weighted
    // average of the control points with the basis functions of the knots.
    // (0, 0) for an empty list; unset (NaN) when the weights cancel out or
    // the knots do not fit the list. A weight left unset (NaN) counts as 1.
    Vector3 SplinePoint(const std::vector<double>& knots, double t) const;
    // Unit direction of the curve at t by a central difference of 1e-5 (one
    // sided at the ends); zero where the curve stands still.
    Vector3 SplineTangent(const std::vector<double>& knots, double t) const;
    // The denominator of SplinePoint: sum of basis value times weight.
    double SplineWeightSum(const std::vector<double>& knots, double t) const;

    // Moves along the whole curve: the curve and its direction are sampled
    // at the start and at 4n equal parameter steps, and each interval is
    // joined by the biarc with ratio 1 (an interval where the curve stands
    // still sends nothing). Returns 0, 1 or the code of the first failing
    // move. When the curve itself is refused (order, weights, points) or an
    // interval has no biarc, the code is 1 and message holds the text to
    // report; otherwise message is set to null. An empty list does nothing.
    int Evaluate(BiarcEmitterCls& emitter, const char** message) const;

    int32_t order = 0;  // k
    Vector3 start;      // kept tangent offset of a cubic spline (mm); unset after a reset

private:
    // Basis values N(i, k, t) for the i where they may be non-zero: values[j]
    // is N(first + j, k, t); every other N is 0. False when the knots do not
    // fit the list and order.
    bool BasisWindow(const std::vector<double>& knots, double t, int* first, std::vector<double>& values) const;
    // Sum of N w P and of N w at t (t already clamped).
    bool WeightedSums(const std::vector<double>& knots, double t, double* sx, double* sy, double* sw) const;

    std::deque<SplinePointRec> points;
};

// (x, y) divided by its length unless the length is 0.
void Normalize2(double* x, double* y);

// Texts of a refused curve.
extern const char* const kSplineMsgOrder;
extern const char* const kSplineMsgCount;
extern const char* const kSplineMsgWeight;
extern const char* const kSplineMsgPoint;
extern const char* const kSplineMsgBiarc;

}  // namespace Interpreter
