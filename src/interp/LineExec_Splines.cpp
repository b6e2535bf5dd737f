// Spline moves: G5 (cubic), G5.1 (quadratic) and G5.2 .. G5.3 (NURBS). The
// control points are collected in the interpreter's spline list, in the
// plane's own axes (work coordinates in millimetres, machine coordinates for
// G53), and the curve goes out as biarcs: ordinary arc and feed-line moves.

#include <algorithm>
#include <cmath>

#include "interp/Interp.h"
#include "interp/LineExec.h"
#include "interp/MoveModeGuard.h"
#include "interp/Nurbs.h"

namespace Interpreter
{

namespace
{
constexpr double kNaN = Position9::kUnset;
const char* const kAxisLetters[3] = {"X", "Y", "Z"};
const char* const kFirstLetters[3] = {"I", "J", "K"};
const char* const kSecondLetters[3] = {"P", "Q", "R"};
const char* const kMissingMsg = "Spline move without %s value is not valid";

bool IsSet(double v)
{
    return !std::isnan(v);
}

// Sends the biarcs of a curve as the interpreter's own moves. The targets
// and centres are absolute positions of the curve's frame in program units,
// so the moves go out with the distance, polar and diameter modes held
// neutral (see EvaluateSplineList).
class MoveSink : public BiarcSinkCls
{
public:
    MoveSink(LineExecCls& execIn, int lineIn, uint8_t machineIn) : exec(execIn), line(lineIn), machine(machineIn) {}

    int MoveLine(const Position9& target) override
    {
        return exec.Cmd_MoveLine(line, -1, target, kNaN, kNaN, machine, kNaN, kNaN);
    }
    int MoveArc(const Position9& target, const Vector3& centreWords, bool clockwise, int turns) override
    {
        return exec.MoveArcImpl(line, -1, target, kNaN, kNaN, clockwise ? 1 : 0, centreWords, kNaN, turns, machine,
                                kNaN, false);
    }

private:
    LineExecCls& exec;
    int line;
    uint8_t machine;
};

// The current position in the frame of the curve (machine coordinates with
// G53, else work coordinates), millimetres.
Position9 CurrentPosition(const ProgramStateCls& st, uint8_t machine)
{
    return machine ? st.machinePosition : st.workPosition;
}
} // namespace

namespace
{
// Runs the curve of the spline list; records the error under name.
int EvaluateSplineList(LineExecCls& exec, InterpCls& I, int line, uint8_t machine, const char* name)
{
    MoveSink sink(exec, line, machine);
    BiarcEmitterCls emitter(&sink, I.state.modal);
    MoveModeGuard guard(I.state.modal);
    const char* message = nullptr;
    const int r = I.splinePoints.Evaluate(emitter, &message);
    if (r == 0)
        return 0;
    if (message != nullptr)
        return I.LogError(1, name, true, "%s", message);
    return exec.PassOn(r, name);
}

// The two axes of the active plane the curve lies in; an unknown plane is an
// error recorded under name.
int CurvePlaneAxes(InterpCls& I, const char* name, int* a0, int* a1)
{
    const int plane = I.state.modal.plane;
    if (plane < 0 || plane > 2)
        return I.LogError(1, name, true, "Unexpected");
    int a2 = 2;
    PlaneAxisIndexes(plane, a0, a1, &a2);
    return 0;
}

// The end point of the words in the frame of the curve (see CurrentPosition).
int CurveTarget(LineExecCls& exec, const Position9& words, uint8_t machine, const char* name, Position9* end)
{
    Position9 machineTarget, workTarget;
    const int r = exec.ResolveTarget(words, kNaN, kNaN, &machineTarget, &workTarget, machine != 0);
    if (r != 0)
        return exec.PassOn(r, name);
    *end = machine ? machineTarget : workTarget;
    return 0;
}

void AddPoint(SplineListCls& list, double x, double y, double w)
{
    SplinePointRec& p = list.AddSplinePoint();
    p.x = x;
    p.y = y;
    p.w = w;
}
} // namespace

int LineExecCls::Cmd_MoveCubicSpline(int line, const Position9& words, const Vector3& first, const Vector3& second,
                                     uint8_t machine)
{
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    ModalStateCls& m = st.modal;
    const char* const name = "Cmd_MoveCubicSpline";
    m.motion = 50;
    int a0 = 0, a1 = 1;
    int r = CurvePlaneAxes(I, name, &a0, &a1);
    if (r != 0)
        return r;

    for (int a : {a0, a1})
        if (!IsSet(second.comp[a]))
            return I.LogError(1, name, true, kMissingMsg, kSecondLetters[a]);
    const bool f0 = IsSet(first.comp[a0]), f1 = IsSet(first.comp[a1]);
    if (f0 != f1)
        return I.LogError(1, name, true, kMissingMsg, kFirstLetters[f0 ? a1 : a0]);

    SplineListCls& list = I.splinePoints;
    // Without I and J the curve leaves along the end tangent of the previous
    // cubic spline; before any, it leaves towards its second control point.
    double o0 = 0, o1 = 0;
    if (f0) {
        o0 = I.ToMillimetres(first.comp[a0]);
        o1 = I.ToMillimetres(first.comp[a1]);
    } else if (IsSet(list.start.comp[a0]) && IsSet(list.start.comp[a1])) {
        o0 = list.start.comp[a0];
        o1 = list.start.comp[a1];
    }
    const double q0 = I.ToMillimetres(second.comp[a0]), q1 = I.ToMillimetres(second.comp[a1]);

    list.ClearSplinePoints();
    const Position9 S = CurrentPosition(st, machine);
    Position9 E;
    if ((r = CurveTarget(*this, words, machine, name, &E)) != 0)
        return r;
    const double s0 = S.GetAxis(a0), s1 = S.GetAxis(a1), e0 = E.GetAxis(a0), e1 = E.GetAxis(a1);
    AddPoint(list, s0, s1, 1.0);
    AddPoint(list, s0 + o0, s1 + o1, 1.0);
    AddPoint(list, e0 + q0, e1 + q1, 1.0);
    AddPoint(list, e0, e1, 1.0);
    list.order = 4;
    Vector3 kept;
    kept.SetUnset();
    kept.comp[a0] = -q0;
    kept.comp[a1] = -q1;
    list.start = kept;
    r = EvaluateSplineList(*this, I, line, machine, name);
    return r;
}

int LineExecCls::Cmd_MoveQuadraticSpline(int line, const Position9& words, const Vector3& control, uint8_t machine)
{
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    ModalStateCls& m = st.modal;
    const char* const name = "Cmd_MoveQuadraticSpline";
    m.motion = 51;
    int a0 = 0, a1 = 1;
    int r = CurvePlaneAxes(I, name, &a0, &a1);
    if (r != 0)
        return r;
    for (int a : {a0, a1})
        if (!IsSet(control.comp[a]))
            return I.LogError(1, name, true, kMissingMsg, kFirstLetters[a]);

    SplineListCls& list = I.splinePoints;
    list.ClearSplinePoints();
    const Position9 S = CurrentPosition(st, machine);
    Position9 E;
    if ((r = CurveTarget(*this, words, machine, name, &E)) != 0)
        return r;
    const double s0 = S.GetAxis(a0), s1 = S.GetAxis(a1);
    AddPoint(list, s0, s1, 1.0);
    AddPoint(list, s0 + I.ToMillimetres(control.comp[a0]), s1 + I.ToMillimetres(control.comp[a1]), 1.0);
    AddPoint(list, E.GetAxis(a0), E.GetAxis(a1), 1.0);
    list.order = 3;
    r = EvaluateSplineList(*this, I, line, machine, name);
    list.ClearSplinePoints();
    return r;
}

int LineExecCls::Cmd_MoveNURBSSplineAdd(int line, const Position9& words, double weight, double order,
                                        uint8_t machine)
{
    InterpCls& I = *owner;
    ProgramStateCls& st = I.state;
    ModalStateCls& m = st.modal;
    const char* const name = "Cmd_MoveNURBSSplineAdd";
    SplineListCls& list = I.splinePoints;
    if (m.motion != 52) {
        // A new curve begins.
        list.ClearSplinePoints();
        m.motion = 52;
    }
    int a0 = 0, a1 = 1;
    const int planeError = CurvePlaneAxes(I, name, &a0, &a1);
    if (planeError != 0)
        return planeError;

    const bool w0 = IsSet(words.GetAxis(a0)), w1 = IsSet(words.GetAxis(a1));
    if (w0 != w1)
        return I.LogError(1, name, true, kMissingMsg, kAxisLetters[w0 ? a1 : a0]);
    const bool validWeight = std::isfinite(weight) && weight >= 0.1;
    if (!w0 && validWeight && !list.IsSplineEmpty()) {
        static const char* const kPairs[3] = {"X, Y", "Y, Z", "Z, X"};
        return I.LogError(1, name, true, kMissingMsg, kPairs[m.plane]);
    }
    if (!validWeight && !list.IsSplineEmpty())
        return I.LogError(1, name, true, "Spline move with negative or zero weight is not valid");

    if (list.IsSplineEmpty()) {
        const Position9 S = CurrentPosition(st, machine);
        AddPoint(list, S.GetAxis(a0), S.GetAxis(a1), (!w0 && validWeight) ? weight : 1.0);
        list.order = 3;
    }
    // The order is bounded: no curve has a million control points, and the
    // count check of G5.3 refuses an order above the points.
    if (std::isfinite(order) && order > 2.999999)
        list.order = static_cast<int32_t>(std::lround(std::min(order, 1e6)));

    if (w0) {
        Position9 E;
        const int r = CurveTarget(*this, words, machine, name, &E);
        if (r != 0)
            return r;
        // A point without P keeps its weight unset: the curve takes it as 1.
        AddPoint(list, E.GetAxis(a0), E.GetAxis(a1), weight);
    }
    return 0;
}

int LineExecCls::Cmd_MoveNURBSSpline(int line, uint8_t machine)
{
    InterpCls& I = *owner;
    const char* const name = "Cmd_MoveNURBSSpline";
    SplineListCls& list = I.splinePoints;
    if (I.state.modal.motion != 52)
        return I.LogError(1, name, true, "Cannot use G5.3 without G5.2 first");
    if (list.GetCount() < list.order)
        return I.LogError(1, name, true, "%s", kSplineMsgCount);
    const int r = EvaluateSplineList(*this, I, line, machine, name);
    list.ClearSplinePoints();
    return r;
}

} // namespace Interpreter
