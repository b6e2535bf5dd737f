/*
 * Converts positions between work and machine coordinates and turns the axis and polar words of a
 * block into targets, in millimetres and degrees. A conversion first takes a snapshot of the modal
 * offsets, scaling and rotations, then runs it forwards towards the machine or backwards towards
 * the work; the optional transformation is the outermost step on the machine side. Bind supplies
 * the modal state, the transformation and the machine tables by pointer, and with no modal state
 * the offsets count as zero and the scale factors as 1. Impossible polar input goes through one
 * error path that stores the message, calls the sink and returns 1.
 */
#include "interp/Conversions.h"

#include <cmath>
#include <limits>

#include "interp/InterpState.h"
#include "interp/MachinePort.h"
#include "interp/Transform.h"
#include "settings/SettingsStruct.h"

namespace Interpreter {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// In degrees, since it is compared with angles before they are turned into radians; a smaller
// rotation is skipped.
constexpr double kAngleZero = 1e-13;
constexpr double kInch = 25.4;
// Marks a word as absent. Arithmetic on NaN gives NaN, so an absent word survives unit scaling and
// increments without a test.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool IsSet(double v) { return Vector3::IsSetValue(v); }

// The two in-plane axes of a plane: (X, Y), (Y, Z), (Z, X).
void PlaneAxes(int plane, int* first, int* second)
{
    // The order matters: a positive angle turns the first axis towards the second. Any value other
    // than 1 or 2 means the XY plane.
    switch (plane) {
    case 1: *first = 1; *second = 2; break;
    case 2: *first = 2; *second = 0; break;
    default: *first = 0; *second = 1; break;
    }
}

// Valid for 0..2 only, which is all PlaneAxes can return.
const char* AxisName(int axis)
{
    static const char* const kNames[3] = {"X", "Y", "Z"};
    return kNames[axis];
}

// The axes are indexed directly here and in the chain below (every index is
// in 0..8): these run for every converted position.
void AddAll(Position9& p, const Position9& q, double sign)
{
    for (int i = 0; i < 9; ++i)
        p.axis[i] = p.axis[i] + sign * q.axis[i];
}

}  // namespace

// Holds copies, so a chain does not follow later changes of the modal state. Before the outer
// transformation, machine = R(psi(scale(work + T + W + A))) + C. Scaling and both rotations touch
// only the first three axes; the other six just take the offsets.
struct ConversionsCls::Chain {
    Position9 C;         // coordinate system offsets
    double R = 0.0;      // coordinate system rotation
    Position9 A;         // axis offset
    Position9 W;         // work offset
    Position9 T;         // tool offset (zero when not wanted)
    double S[3] = {1.0, 1.0, 1.0};
    double scaleCentre[3] = {0.0, 0.0, 0.0};  // Sc + O
    double psi = 0.0;
    double rotCentre[3] = {0.0, 0.0, 0.0};    // psi centre + O
    int plane = 0;

    // Scale, axis rotation and coordinate-system rotation, forwards.
    void Forward(Position9& m) const
    {
        // The centre already contains the offsets O = T + W + A, so they are not scaled
        // themselves. With Sc = 0, O = 5 and S = 2, work 10 arrives as 15 and leaves as (15 - 5) *
        // 2 + 5 = 25, which is 10 * 2 + 5.
        for (int i = 0; i < 3; ++i)
            m.axis[i] = (m.axis[i] - scaleCentre[i]) * S[i] + scaleCentre[i];
        if (std::fabs(psi) >= kAngleZero)
            Rotate(m, psi);
        // This turn is about X0 Y0 and in the XY plane whatever plane is active. It has to come
        // before C is added, or the coordinate system's own origin would swing round as well.
        if (std::fabs(R) >= kAngleZero) {
            double x = m.GetAxis(0), y = m.GetAxis(1);
            ConversionsCls::RotateXY(x, y, R);
            m.AxisRef(0) = x;
            m.AxisRef(1) = y;
        }
    }
    // The same undone.
    void Backward(Position9& w) const
    {
        // Strict reverse order of Forward: R, then psi, then scale. Rotations and unequal scale
        // factors do not commute, so any other order would not return the starting point.
        if (std::fabs(R) >= kAngleZero) {
            double x = w.GetAxis(0), y = w.GetAxis(1);
            ConversionsCls::RotateXY(x, y, -R);
            w.AxisRef(0) = x;
            w.AxisRef(1) = y;
        }
        if (std::fabs(psi) >= kAngleZero)
            Rotate(w, -psi);
        for (int i = 0; i < 3; ++i)
            w.axis[i] = (w.axis[i] - scaleCentre[i]) / S[i] + scaleCentre[i];
    }
    void Rotate(Position9& m, double angle) const
    {
        Vector3 p(m.GetAxis(0), m.GetAxis(1), m.GetAxis(2));
        const Vector3 c(rotCentre[0], rotCentre[1], rotCentre[2]);
        ConversionsCls::RotateInPlane(plane, p, c, angle);
        m.AxisRef(0) = p.x;
        m.AxisRef(1) = p.y;
        m.AxisRef(2) = p.z;
    }
};

// Only the pointers are kept, so the objects must outlive this one. The modal state is read again
// on every call, so its changes take effect without a new Bind.
void ConversionsCls::Bind(const ModalStateCls* m, const TransformCls* t, const MachineTablesCls* tb)
{
    modal = m;
    transform = t;
    tables = tb;
}

void ConversionsCls::SetErrorSink(ErrorSink s, void* user)
{
    sink = s;
    sinkUser = user;
}

// The message may point into a local string of the caller, as in SplitPolarWords, so a sink that
// needs the text later must copy it. The return value 1 lets callers write return Fail(...).
int ConversionsCls::Fail(const char* message)
{
    lastError = message;
    if (sink != nullptr)
        sink(sinkUser, message);
    return 1;
}

ConversionsCls::Chain ConversionsCls::MakeChain(bool withToolOffset) const
{
    Chain ch;
    ch.C.SetZero();
    ch.A.SetZero();
    ch.W.SetZero();
    ch.T.SetZero();
    // The chain is neutral at this point (zero offsets, factors 1, no rotation), so callers can
    // run it without testing for a modal state.
    if (modal == nullptr)
        return ch;
    ch.C = modal->coordOffsets;
    ch.R = modal->coordRotation;
    ch.A = modal->axisOffset;
    ch.W = modal->workOffset;
    if (withToolOffset)
        ch.T = modal->toolOffset;
    ch.psi = modal->rotationAngle;
    ch.plane = modal->plane;
    for (int i = 0; i < 3; ++i) {
        // Both centres are given in work coordinates, but Forward meets points that already carry
        // the offsets, so the centres are shifted by the same sum. Leaving the tool offset out
        // therefore moves the centres too.
        const double o = ch.T.axis[i] + ch.W.axis[i] + ch.A.axis[i];
        const double s = modal->scaleFactors.comp[i];
        const double sc = modal->scaleCentre.comp[i];
        const double rc = modal->rotationCentre.comp[i];
        ch.S[i] = IsSet(s) ? s : 1.0;
        ch.scaleCentre[i] = (IsSet(sc) ? sc : 0.0) + o;
        ch.rotCentre[i] = (IsSet(rc) ? rc : 0.0) + o;
    }
    return ch;
}

bool ConversionsCls::TransformOn(bool applyTransform) const
{
    return applyTransform && transform != nullptr && modal != nullptr && modal->transEnabled != 0;
}

// The position should have all axes set: one NaN in X or Y spreads to the other as soon as a
// rotation is active. The work is done on a local copy, so input and output may be the same
// object.
int ConversionsCls::ToMachine(const Position9& work, Position9* machine, bool applyTransform) const
{
    const Chain ch = MakeChain(true);
    Position9 m = work;
    AddAll(m, ch.T, 1.0);
    AddAll(m, ch.W, 1.0);
    AddAll(m, ch.A, 1.0);
    ch.Forward(m);
    AddAll(m, ch.C, 1.0);
    if (TransformOn(applyTransform))
        m = transform->ApplyForward(m);
    *machine = m;
    return 0;
}

// Undoes ToMachine step by step from the outside in. Both must be called with the same
// applyTransform for a round trip to give back the start.
int ConversionsCls::ToWork(const Position9& machine, Position9* work, bool applyTransform) const
{
    const Chain ch = MakeChain(true);
    Position9 w = machine;
    if (TransformOn(applyTransform))
        w = transform->ApplyInverse(w);
    AddAll(w, ch.C, -1.0);
    ch.Backward(w);
    AddAll(w, ch.A, -1.0);
    AddAll(w, ch.W, -1.0);
    AddAll(w, ch.T, -1.0);
    *work = w;
    return 0;
}

// Works out the end point of a block from its words, in this order: units, diameter, increments,
// polar, then the machine side. Every failure returns before the first output is written, so the
// targets are then untouched. workTarget must not be the object passed as currentWork or
// currentMachine, because those are read again after it is written.
int ConversionsCls::ComputeTarget(const Position9& currentMachine, const Position9& currentWork,
                                  const Position9& words, double polarAngle, double polarDistance,
                                  Position9* workTarget, Position9* machineTarget, Position9* finalWorkTarget,
                                  bool machineCoordinates, bool applyTransform, int distanceOverride,
                                  int rotaryOverride)
{
    Position9 t = words;
    // An override of -1 means the modal setting applies. Only 1 is incremental; any other value is
    // treated as absolute.
    const int d = distanceOverride != -1 ? distanceOverride : (modal != nullptr ? modal->distanceMode : 0);
    const int e = rotaryOverride != -1 ? rotaryOverride : (modal != nullptr ? modal->distanceModeABC : 0);

    // Program units to millimetres (linear axes and the polar distance).
    if (modal != nullptr && modal->units == 1) {
        // Axes 3 to 5 are rotary and stay in degrees. X2 in inches becomes 50.8.
        for (int i : {0, 1, 2, 6, 7, 8})
            t.AxisRef(i) = t.GetAxis(i) * kInch;
        polarDistance *= kInch;
    }

    // Increments and polar words start from the machine position when the block is in machine
    // coordinates, otherwise from the work position.
    const Position9& base = machineCoordinates ? currentMachine : currentWork;
    // X is programmed as a diameter here, so X20 means 10. Halving comes before the increments are
    // added, so that only the word is halved and not the current position.
    if (!machineCoordinates && modal != nullptr && modal->latheMode != 0)
        t.AxisRef(0) = t.GetAxis(0) / 2.0;

    // Increments (an unset word stays unset).
    if (d == 1)
        for (int i : {0, 1, 2, 6, 7, 8})
            t.AxisRef(i) = t.GetAxis(i) + base.GetAxis(i);
    if (e == 1)
        for (int i : {3, 4, 5})
            t.AxisRef(i) = t.GetAxis(i) + base.GetAxis(i);

    // Polar coordinates in the current plane.
    const bool hasAngle = IsSet(polarAngle);
    const bool hasDistance = IsSet(polarDistance);
    if (hasAngle || hasDistance) {
        int u = 0, v = 1;
        PlaneAxes(modal != nullptr ? modal->plane : 0, &u, &v);
        const double p = base.GetAxis(u), q = base.GetAxis(v);
        const double alpha = polarAngle * kDegToRad;
        double ru = 0.0, rv = 0.0;
        // Absolute: a missing word is taken from the current point. At (3, 4) a distance of 10
        // alone keeps the direction and gives (6, 8); an angle of 90 alone keeps the radius 5 and
        // gives about (0, 5).
        if (d != 1) {
            double rho = polarDistance;
            double a = alpha;
            if (!hasDistance) {
                rho = std::hypot(p, q);
            } else if (!hasAngle) {
                // The origin has no direction to keep, so a distance alone cannot be resolved.
                if (p == 0.0 && q == 0.0)
                    return Fail("Polar angle is required if at origin");
                a = std::atan2(q, p);
            }
            ru = rho * std::cos(a);
            rv = rho * std::sin(a);
        } else if (modal != nullptr && modal->polarMode != 0) {
            // Incremental with polar mode on: the words describe a step from the current point, so
            // both are needed. From (3, 4), distance 5 at angle 0 gives (8, 4).
            if (!hasAngle)
                return Fail("Polar angle is required if at origin");
            if (!hasDistance)
                return Fail("Polar distance is required if at origin");
            ru = p + polarDistance * std::cos(alpha);
            rv = q + polarDistance * std::sin(alpha);
        } else {
            // The radius changes by the distance and the point turns by the
            // angle about the origin; a word that is absent changes nothing.
            const double phi = std::atan2(q, p);
            // At (3, 4) the radius is 5, so a distance word of 5 makes it 10 and the target (6,
            // 8).
            const double r0 = std::hypot(p, q);
            const double radius = hasDistance ? r0 + polarDistance : r0;
            const double angle = hasAngle ? phi + alpha : phi;
            ru = radius * std::cos(angle);
            rv = radius * std::sin(angle);
        }
        t.AxisRef(u) = ru;
        t.AxisRef(v) = rv;
    }

    // Axes the block does not name are still unset here, which tells the caller what was
    // programmed; the other two targets are filled in.
    if (workTarget != nullptr)
        *workTarget = t;

    // The words already are machine coordinates, so the chain is needed only to find the matching
    // work position.
    if (machineCoordinates) {
        Position9 m = t;
        m.FillUnset(currentMachine);
        if (machineTarget != nullptr)
            *machineTarget = m;
        if (finalWorkTarget != nullptr)
            ToWork(m, finalWorkTarget, true);
        return 0;
    }

    if (finalWorkTarget != nullptr) {
        Position9 f = t;
        f.FillUnset(currentWork);
        *finalWorkTarget = f;
    }

    // The machine target keeps the current machine coordinate of every axis
    // the block does not name: undo the chain down to the axis offset, put
    // the named axes in with the work and tool offsets, and go forward again.
    // The transformation is undone only when it is applied again, so that an
    // axis the block does not name stays where it is.
    const Chain ch = MakeChain(true);
    // Unnamed axes are held in the unrotated frame, so a rotation can still move them at the
    // machine. With R = 90 and all else neutral, X10 from machine (0, 0) sets k to (10, 0) and
    // ends near (0, 10).
    Position9 k = currentMachine;
    const bool transformOn = TransformOn(applyTransform);
    if (transformOn)
        k = transform->ApplyInverse(k);
    AddAll(k, ch.C, -1.0);
    ch.Backward(k);
    AddAll(k, ch.A, -1.0);
    for (int i = 0; i < 9; ++i)
        if (IsSet(t.GetAxis(i)))
            k.AxisRef(i) = t.GetAxis(i) + ch.T.GetAxis(i) + ch.W.GetAxis(i);
    AddAll(k, ch.A, 1.0);
    ch.Forward(k);
    AddAll(k, ch.C, 1.0);
    if (transformOn)
        k = transform->ApplyForward(k);
    if (machineTarget != nullptr)
        *machineTarget = k;
    return 0;
}

// Separates polar words from axis words in the form ComputeTarget expects, which itself treats
// every axis word as a plain coordinate. The outputs are written even when the result is 1.
int ConversionsCls::SplitPolarWords(const Position9& words, Position9* outWords, double* outAngle,
                                    double polarAngleWord, double polarDistanceWord, double* outDistance)
{
    Position9 w = words;
    double angle = polarAngleWord;
    double distance = polarDistanceWord;
    int u = 0, v = 1;
    PlaneAxes(modal != nullptr ? modal->plane : 0, &u, &v);
    int result = 0;
    bool check = true;
    if (!IsSet(angle) && !IsSet(distance)) {
        if (modal == nullptr || modal->polarMode == 0) {
            check = false;
        } else {
            // With polar mode on and no explicit polar words, the first plane axis carries the
            // distance and the second the angle: X10 Y30 in XY is distance 10 at 30 degrees. Both
            // axis words are cleared so they are not used twice and pass the check below.
            distance = w.GetAxis(u);
            angle = w.GetAxis(v);
            w.AxisRef(u) = kNaN;
            w.AxisRef(v) = kNaN;
            if (!IsSet(angle) && !IsSet(distance))
                check = false;
        }
    }
    if (check) {
        for (int axis : {u, v}) {
            if (IsSet(w.GetAxis(axis))) {
                std::string msg = "Polar coordinates and ";
                msg += AxisName(axis);
                msg += " word not allowed";
                result = Fail(msg.c_str());
                break;
            }
        }
    }
    if (outWords != nullptr)
        *outWords = w;
    if (outAngle != nullptr)
        *outAngle = angle;
    if (outDistance != nullptr)
        *outDistance = distance;
    return result;
}

// Machine position of work zero without the tool offset and without the outer transformation. It
// runs through Forward because a scale or rotation centre away from zero shifts the origin as
// well.
int ConversionsCls::GetOffsetPosition(Position9* position, double* angle) const
{
    const Chain ch = MakeChain(false);
    Position9 p;
    p.SetZero();
    AddAll(p, ch.W, 1.0);
    AddAll(p, ch.A, 1.0);
    ch.Forward(p);
    AddAll(p, ch.C, 1.0);
    if (position != nullptr)
        *position = p;
    if (angle != nullptr)
        *angle = ch.R + ch.psi;
    return 0;
}

int ConversionsCls::GetWorkRotation(Position9* position, double* angle) const
{
    if (position != nullptr) {
        if (modal != nullptr)
            *position = modal->coordOffsets;
        else
            position->SetZero();
    }
    if (angle != nullptr)
        *angle = modal != nullptr ? modal->coordRotation : 0.0;
    return 0;
}

// Units value 1 is inches: 2 becomes 50.8. Meant for lengths; an angle must not pass through here.
double ConversionsCls::ToMachineUnits(double value) const
{
    return (modal != nullptr && modal->units == 1) ? value * kInch : value;
}

double ConversionsCls::ToProgramUnits(double value) const
{
    return (modal != nullptr && modal->units == 1) ? value / kInch : value;
}

// The coordinate across the plane is left alone. Both differences are taken before the point is
// written, since each result needs both old values.
void ConversionsCls::RotateInPlane(int plane, Vector3& point, const Vector3& centre, double angle)
{
    int u = 0, v = 1;
    PlaneAxes(plane, &u, &v);
    const double a = angle * kDegToRad;
    const double cs = std::cos(a), sn = std::sin(a);
    const double du = point.comp[u] - centre.comp[u];
    const double dv = point.comp[v] - centre.comp[v];
    point.comp[u] = cs * du - sn * dv + centre.comp[u];
    point.comp[v] = sn * du + cs * dv + centre.comp[v];
}

void ConversionsCls::RotateXY(double& x, double& y, double angle)
{
    const double a = angle * kDegToRad;
    const double cs = std::cos(a), sn = std::sin(a);
    const double nx = cs * x - sn * y;
    const double ny = sn * x + cs * y;
    x = nx;
    y = ny;
}

// Gives zeros when the machine is not followed or has no valid reading, and returns 0 either way,
// so the caller cannot tell this from a real zero position.
int ConversionsCls::GetMachineStatePosition(Position9* position) const
{
    position->SetZero();
    if (tables == nullptr || !tables->followMachine)
        return 0;
    MachineReadings machine;
    if (ReadMachine(machine) && machine.isValid)
        *position = machine.machinePosition;
    return 0;
}

// Source 1 and 2 show measured speeds, and only source 2 is multiplied by the direction. Any other
// source shows the programmed speed; a failed reading gives 0, not the programmed value.
double ConversionsCls::GetSpindleSpeed() const
{
    const double programmed = modal != nullptr ? modal->spindleRpm : 0.0;
    const int source = gSettings.displaySpindleRPM;
    if (source != 1 && source != 2)
        return programmed;
    MachineReadings machine;
    if (!ReadMachine(machine))
        return 0.0;
    if (source == 1)
        return machine.spindleIdxRpm;
    return machine.spindleDir * machine.spindleRpm;
}

// The unit of the result depends on the feed mode. NaN means there is no modal state or the mode
// is unknown, so test for it before calculating.
double ConversionsCls::GetFeed() const
{
    if (modal == nullptr)
        return kNaN;
    switch (modal->feedMode) {
    case 0: return modal->feedPerMinute;
    case 1: return modal->feedInverseTime;
    case 2: return modal->feedPerRev;
    default: return kNaN;
    }
}

}  // namespace Interpreter
