/*
 * Rounds the corner between two consecutive moves with one circular arc per axis group, cut at its
 * middle: the first half goes into the first record's blendEnd, the second half into the second
 * record's blendStart. AnalyzePoints picks the groups from the corner angles and the tolerance,
 * then StartBlend works out the geometry and writes it. The steps inside StartBlend pass their
 * results through members (corner, typeFirst, typeSecond, dirOut, dirIn, radius, distance), so
 * they have to run in the order given there. Candidate results stay in local plans until they are
 * checked; a group that fails has its groupBlend cleared and keeps its sharp corner while the
 * others may still blend.
 */
#include "motion/Blend.h"

#include <algorithm>
#include <cmath>

#include "core/RelaxedAtomic.h"
#include "motion/ArcPlane.h"
#include "settings/SettingsStruct.h"

using MotionCmd::Data;

namespace
{
constexpr double kTol = 1e-10;            // geometry tolerance
constexpr double kAngleMargin = 0.001;    // around the join and break angles
constexpr double kPi = M_PI;
constexpr double kTwoPi = 2.0 * M_PI;

// Rounding can push a cosine slightly past 1, for which acos and asin give NaN. A NaN argument
// passes through unchanged, since both comparisons are false, and is left to the later Finite
// checks.
double Clamp1(double c)
{
    return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
}

bool Finite(double v)
{
    return std::isfinite(v);
}

bool IsArc(const Data* r)
{
    return r->type == MotionCmd::MoveArc;
}

double Angle2(double u, double v)
{
    return std::atan2(v, u);
}

// (u, v) turned by angle a.
void Turn2(double* u, double* v, double a)
{
    const double c = std::cos(a), s = std::sin(a);
    // Both results are computed before either input is overwritten, because each needs the old
    // pair. A positive angle turns the first axis towards the second: (1, 0) by pi/2 becomes (0,
    // 1).
    const double nu = *u * c - *v * s, nv = *u * s + *v * c;
    *u = nu;
    *v = nv;
}

double Len3(const double* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double Dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The limits of one axis group that lower a speed or an acceleration: the
// current value is replaced by the motor value when that one exceeds 1e-10
// and is smaller (a current value below 1e-10 counts as unlimited).
void Lower(double* current, double motor)
{
    if (motor > kTol && (!(*current >= kTol) || motor < *current))
        *current = motor;
}

// Blend results of one group, checked before anything is changed.
struct GroupPlan
{
    // P1 is where the first move now ends and the arc begins, P2 the arc's point nearest the
    // corner where the two records meet, P3 where the second move takes over, and X the arc's
    // centre. All are in axis order within the group.
    double P1[3], P2[3], P3[3], X[3];
    double shrinkFirst = 0, shrinkSecond = 0;   // straight sides
};

// A changed arc: new sweep, changed end or start angle, turn of its tangent.
struct ArcEdit
{
    // angle and turnBy are signed, length is not. With on false the side is a line, or its arc
    // stays as it was.
    bool on = false;
    double angle = 0, angleEdge = 0, length = 0, turnBy = 0;
};

// Shortens first or second arc by the new edge angle at unit vector e.
ArcEdit ArcEnd(const Data* arc, double eu, double ev, double R)
{
    ArcEdit ed;
    ed.on = true;
    ed.angleEdge = Angle2(eu, ev);
    // Adding the edge's signed shift to the old sweep, rather than subtracting the two edge
    // angles, keeps sweeps beyond half a turn right. An arc from 0 to 90 degrees whose end moves
    // to 80 has turnBy -10 and sweep 80.
    ed.turnBy = Blend::DeltaAngle(arc->move.angleEnd, ed.angleEdge);
    ed.angle = arc->move.angle + ed.turnBy;
    ed.length = std::fabs(ed.angle) * R;
    return ed;
}

ArcEdit ArcStart(const Data* arc, double eu, double ev, double R)
{
    ArcEdit ed;
    ed.on = true;
    ed.angleEdge = Angle2(eu, ev);
    ed.turnBy = Blend::DeltaAngle(arc->move.angleStart, ed.angleEdge);
    // Moving the start along the travel shortens the arc, so the shift is subtracted here: a start
    // moved from 0 to 10 degrees on a 90 degree arc leaves 80.
    ed.angle = arc->move.angle - ed.turnBy;
    ed.length = std::fabs(ed.angle) * R;
    return ed;
}

// A shortened arc keeps its direction of travel and grows no longer.
bool ArcEditSound(const Data* arc, const ArcEdit& ed)
{
    // A product below zero means that the blend took more than the whole arc and the rest would
    // run backwards. A sweep cut down to exactly zero passes.
    const double old = arc->move.angle;
    return Finite(ed.angle) && Finite(ed.length) && ed.angle * old >= 0 &&
           std::fabs(ed.angle) <= std::fabs(old) + kTol;
}

// Just the two plane components change; the normal axis and the other groups keep their
// directions.
void TurnPlane(Position9& dir, int a0, int a1, double by)
{
    double u = dir.axis[a0], v = dir.axis[a1];
    Turn2(&u, &v, by);
    dir.axis[a0] = u;
    dir.axis[a1] = v;
}
} // namespace

Blend::Blend() = default;

// Clears the decisions about the last corner. The tolerance and the table of quadrant angles are
// kept.
void Blend::Init()
{
    groupBlend[0] = groupBlend[1] = groupBlend[2] = false;
    typeFirst = typeSecond = 0;
}

void Blend::InitPause()
{
    Init();
}

// The shortest signed turn from a to b, within -pi to pi. From 3 to -3 the plain difference is -6,
// and adding 2 pi gives about 0.283, the short way across the seam. At exactly half a turn the
// sign flips: pi comes back as -pi and -pi as pi.
double Blend::DeltaAngle(double a, double b)
{
    double d = std::fmod(b - a, kTwoPi);
    if (d >= kPi)
        d -= kTwoPi;
    else if (d <= -kPi)
        d += kTwoPi;
    return d;
}

double Blend::GetDistance(const double* a, const double* b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return Len3(d);
}

// The unit normal of each group's plane. Parallel or zero vectors leave a zero normal, which
// StartBlend recognises by its length. Normals are flipped to a third component of at least 0, so
// the sense of a corner is carried by the sign of the sweep; CalcRotation also relies on this,
// since it would not turn (0, 0, -1) onto the third axis.
void Blend::CalcNorm(const double* a, const double* b, double* n)
{
    for (int g = 0; g < 3; ++g) {
        const double* p = a + 3 * g;
        const double* q = b + 3 * g;
        double* o = n + 3 * g;
        o[0] = p[1] * q[2] - p[2] * q[1];
        o[1] = p[2] * q[0] - p[0] * q[2];
        o[2] = p[0] * q[1] - p[1] * q[0];
        const double len = Len3(o);
        if (len > 0)
            for (int i = 0; i < 3; ++i)
                o[i] /= len;
        if (o[2] < 0)
            for (int i = 0; i < 3; ++i)
                o[i] = -o[i];
    }
}

// Builds the rotation that carries the normal onto the third axis, so that its first two rows give
// coordinates within the arc's plane. For a unit normal e equals 1 / (1 + z). The normal (1, 0, 0)
// gives e = 1 and the rows (0, 0, -1), (0, 1, 0), (1, 0, 0); for (0, 0, 1) the guard sets e to 0
// and the result is the identity.
void Blend::CalcRotation(const double* n, Matrices m)
{
    for (int g = 0; g < 3; ++g) {
        const double x = n[3 * g], y = n[3 * g + 1], z = n[3 * g + 2];
        const double xy = x * x + y * y;
        const double e = xy > 0 ? (1.0 - z) / xy : 0.0;
        double(&r)[3][3] = m[g];
        r[0][0] = 1.0 - x * x * e; r[0][1] = -x * y * e;      r[0][2] = -x;
        r[1][0] = -x * y * e;      r[1][1] = 1.0 - y * y * e; r[1][2] = -y;
        r[2][0] = x;               r[2][1] = y;               r[2][2] = 1.0 - xy * e;
    }
}

// The inverse of a rotation is its transpose. inv must not be the same array as m, or entries
// would be read after they were overwritten.
void Blend::CalcInvRotation(const Matrices m, Matrices inv)
{
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                inv[g][i][j] = m[g][j][i];
}

void Blend::Rotate(const double* v, const Matrices m, double* out)
{
    for (int g = 0; g < 3; ++g) {
        const double* p = v + 3 * g;
        // The buffer allows out to be the same array as v.
        double r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = m[g][i][0] * p[0] + m[g][i][1] * p[1] + m[g][i][2] * p[2];
        for (int i = 0; i < 3; ++i)
            out[3 * g + i] = r[i];
    }
}

void Blend::CalcBacklashAngleArray(const Data* record)
{
    (void)record;
    if (gSettings.motionKinematics != 1)
        return;
    // The values must ascend, since FindBacklashAngle takes the first match of a scan. 3 pi / 2
    // repeats -pi / 2 one turn later, so that a counterclockwise search from exactly pi still
    // finds an entry above it.
    static const double kQuadrants[6] = {-kPi, -kPi / 2, 0.0, kPi / 2, kPi, 3 * kPi / 2};
    for (int i = 0; i < 6; ++i)
        backlashAngles[i] = kQuadrants[i];
    backlashAngleCount = 6;
}

// The next quadrant point strictly beyond a in the direction of s: from 0 it is pi/2 for a
// positive s and -pi/2 for a negative one, as a point within kTol of a is passed over. The result
// can lie outside -pi to pi, so callers take it through DeltaAngle. The 0.0 returned without a
// table looks like a real quadrant point, so callers test backlashAngleCount first.
double Blend::FindBacklashAngle(double a, double s) const
{
    if (backlashAngleCount <= 0 || s == 0 || !Finite(a))
        return 0.0;
    a = std::fmod(a, kTwoPi);
    if (a > kPi)
        a -= kTwoPi;
    else if (a <= -kPi)
        a += kTwoPi;
    if (s > 0) {
        for (int i = 0; i < backlashAngleCount; ++i)
            if (backlashAngles[i] > a + kTol)
                return backlashAngles[i];
        return backlashAngles[backlashAngleCount - 1];
    }
    for (int i = backlashAngleCount - 1; i >= 0; --i)
        if (backlashAngles[i] < a - kTol)
            return backlashAngles[i];
    // Just above -pi going clockwise: the next quadrant point is pi/2.
    return kPi / 2;
}

void Blend::AnalyzePoints(Data* first, Data* second)
{
    if (first == nullptr || second == nullptr || !first->IsMove() || !second->IsMove())
        return;
    const double* a = first->move.segment.angleToNext;
    bool any = false;
    for (int g = 0; g < 3; ++g) {
        // One group at or above its break angle keeps the whole corner sharp, including groups
        // already accepted. The margin works towards breaking: with a break angle of 1.0, 0.9995
        // breaks. Written as a negation, the test also breaks on a NaN angle.
        if (!(a[g] < gSettings.motionBreakAngle[g] - kAngleMargin)) {
            groupBlend[0] = groupBlend[1] = groupBlend[2] = false;
            any = false;
            break;
        }
        // Corners up to the join angle are left unrounded unless blendJoins is set; then the
        // margin alone remains. With a join angle of 2, a corner of 1.5 is rounded only with
        // blendJoins. A group without a tolerance gets no arc, since the radius is proportional to
        // it.
        const double join = blendJoins ? 0.0 : gSettings.motionJoinAngle[g];
        groupBlend[g] = a[g] > join + kAngleMargin && tolerance[g] >= kTol;
        any = any || groupBlend[g];
    }
    if (any)
        StartBlend(first, second);
}

void Blend::DetermineType(const Data* first, const Data* second)
{
    const int a0 = corner.a0, a1 = corner.a1;
    const Position9& e = first->move.segment.dirEnd;
    const Position9& b = second->move.segment.dirStart;
    // The change of direction points from the corner towards the blend's centre. The sign tells on
    // which side of the arc that centre lies: 1 outside (centre distance R + r), -1 inside (R -
    // r), 0 for a line. A counterclockwise arc ending upwards at (R, 0) gives -1 if the next move
    // goes left and 1 if it goes right.
    const double wu = b.axis[a0] - e.axis[a0], wv = b.axis[a1] - e.axis[a1];
    typeFirst = 0;
    typeSecond = 0;
    if (IsArc(first)) {
        const double d = DeltaAngle(Angle2(-e.axis[a0], -e.axis[a1]), Angle2(wu, wv));
        typeFirst = Sgn(d / first->move.angle) > 0 ? 1 : -1;
    }
    if (IsArc(second)) {
        const double d = DeltaAngle(Angle2(wu, wv), Angle2(b.axis[a0], b.axis[a1]));
        typeSecond = Sgn(d / second->move.angle) > 0 ? 1 : -1;
    }
}

void Blend::GetDirVectors(const Data* first, const Data* second)
{
    const Position9& eEnd = first->move.segment.dirEnd;
    const Position9& bStart = second->move.segment.dirStart;
    // Both vectors point away from the corner, so the angle between them is pi for a straight
    // joint and 0 for a reversal.
    for (int i = 0; i < 9; ++i) {
        dirOut.axis[i] = -eEnd.axis[i];
        dirIn.axis[i] = bStart.axis[i];
    }
    arcFirst = arcSecond = 0;
    const bool arc1 = IsArc(first), arc2 = IsArc(second);
    if (!arc1 && !arc2)
        return;

    ArcCorner& k = corner;
    const int a0 = k.a0, a1 = k.a1, a2 = k.a2;
    double h;
    if (arc1 && arc2) {
        const double D = std::hypot(k.B[0] - k.A[0], k.B[1] - k.A[1]);
        k.f = Angle2(k.B[0] - k.A[0], k.B[1] - k.A[1]);
        h = Angle2(k.C[0] - k.A[0], k.C[1] - k.A[1]);
        const double dr = std::fabs(k.R1 - k.R2);
        // g is the angle between the line through the centres and the radius to the point where
        // the outer common tangent touches. With R1 = 3, R2 = 1 and D = 4 it is 90 - 30 = 60
        // degrees; equal radii give 90. Seen from f it becomes pi - g when the first circle is the
        // smaller.
        k.g = dr <= kTol || !(D > kTol) ? kPi / 2 : kPi / 2 - std::asin(Clamp1(dr / D));
    } else if (arc1) {
        k.f = Angle2(bStart.axis[a0], bStart.axis[a1]);
        h = Angle2(-eEnd.axis[a0], -eEnd.axis[a1]);
        k.g = kPi / 2;
    } else {
        k.f = Angle2(-eEnd.axis[a0], -eEnd.axis[a1]);
        h = Angle2(bStart.axis[a0], bStart.axis[a1]);
        k.g = kPi / 2;
    }
    // turn is the side of direction f on which the corner, or the arc next to a line, lies.
    // StartBlend uses it again to pick the right one of two mirrored centres.
    turn = Sgn(DeltaAngle(k.f, h));
    const double f = k.f, g = k.g;
    const bool noBacklash = gSettings.motorBacklashType == 0 || !hasBacklash;
    const bool quadrants = backlashAngleCount > 0;
    const double tol = tolerance[0];

    // Directions in plane order (first axis, second axis, normal axis).
    double out[3] = {-eEnd.axis[a0], -eEnd.axis[a1], -eEnd.axis[a2]};
    double in[3] = {bStart.axis[a0], bStart.axis[a1], bStart.axis[a2]};

    if (arc1) {
        const double sweep = first->move.angle, end = first->move.angleEnd, s = Sgn(sweep);
        if (typeFirst > 0) {
            // Without quadrant angles no quadrant point limits the blend.
            if (quadrants) {
                double q = FindBacklashAngle(end, -sweep);
                // Where no backlash is taken up, the quadrant point may be passed as far as v. For
                // a counterclockwise arc ending at 30 degrees q is 0; if v is -20, arcFirst
                // becomes -50 degrees, and a sweep of 80 then limits it to -40.
                if (noBacklash) {
                    const double v = f + turn * kPi / 2;
                    if (DeltaAngle(q, v) / -s > kTol)
                        q = v;
                }
                arcFirst = DeltaAngle(end, q);
            } else {
                arcFirst = -sweep / 2;
            }
            if (std::fabs(arcFirst) > std::fabs(sweep) / 2)
                arcFirst = -sweep / 2;
        } else {
            double t;
            if (arc2 && typeSecond < 0) {
                double af = tol >= 2 * k.R1 ? kPi : std::asin(Clamp1(tol / (2 * k.R1)));
                af = std::min(af, std::fabs(DeltaAngle(end, f)));
                af = std::min(af, std::fabs(sweep) / 2);
                // From here on arcFirst counts by its magnitude, so its sign may differ between
                // the branches. t ends up as the absolute angle of a point on the arc in both.
                arcFirst = af;
                t = end - af * s;
            } else {
                if (arc2)
                    t = (k.R1 >= k.R2 ? g * turn : (kPi - g) * turn) - DeltaAngle(f, end);
                else
                    t = DeltaAngle(end, f + s * kPi / 2);
                if (std::fabs(t) > std::fabs(sweep) / 2)
                    t = -sweep / 2;
                arcFirst = t;
                t += end;
            }
            if (gSettings.motorBacklashType != 0 && quadrants) {
                const double lim = DeltaAngle(end, FindBacklashAngle(end, -sweep));
                if (std::fabs(arcFirst) > std::fabs(lim))
                    arcFirst = lim;
                if (std::fabs(arcFirst) > std::fabs(sweep) / 2)
                    arcFirst = -sweep / 2;
            }
            // With the blend inside the arc, the chord from the corner to the point at t stands in
            // for the arc as a straight side. An arc with the blend outside keeps its tangent.
            const double pu = k.A[0] + k.R1 * std::cos(t) - k.C[0];
            const double pv = k.A[1] + k.R1 * std::sin(t) - k.C[1];
            const double len = std::hypot(pu, pv);
            out[0] = len > 0 ? pu / len : 0.0;
            out[1] = len > 0 ? pv / len : 0.0;
            out[2] = 0.0;
        }
    }
    if (arc2) {
        // The first side mirrored: away from the corner this arc is followed along its sweep
        // instead of against it, so the signs of s and of the half sweeps are turned round.
        const double sweep = second->move.angle, start = second->move.angleStart, s = Sgn(sweep);
        if (typeSecond > 0) {
            if (quadrants) {
                double q = FindBacklashAngle(start, sweep);
                if (noBacklash) {
                    const double v = f + turn * kPi / 2;
                    if (DeltaAngle(q, v) / s > kTol)
                        q = v;
                }
                arcSecond = DeltaAngle(start, q);
            } else {
                arcSecond = sweep / 2;
            }
            if (std::fabs(arcSecond) > std::fabs(sweep) / 2)
                arcSecond = sweep / 2;
        } else {
            double t;
            if (arc1 && typeFirst < 0) {
                double as = tol >= 2 * k.R2 ? kPi : std::asin(Clamp1(tol / (2 * k.R2)));
                // f points from the first centre to the second; seen from the second centre, the
                // way back is the opposite direction.
                const double fo = f >= 0 ? f - kPi : f + kPi;
                as = std::min(as, std::fabs(DeltaAngle(start, fo)));
                as = std::min(as, std::fabs(sweep) / 2);
                arcSecond = as;
                t = start + as * s;
            } else {
                if (arc1)
                    t = (k.R1 >= k.R2 ? g * turn : (kPi - g) * turn) - DeltaAngle(f, start);
                else
                    t = DeltaAngle(start, f - s * kPi / 2);
                if (std::fabs(t) > std::fabs(sweep) / 2)
                    t = sweep / 2;
                arcSecond = t;
                t += start;
            }
            if (gSettings.motorBacklashType != 0 && quadrants) {
                const double lim = DeltaAngle(start, FindBacklashAngle(start, sweep)) / 2;
                if (std::fabs(arcSecond) > std::fabs(lim))
                    arcSecond = lim;
                if (std::fabs(arcSecond) > std::fabs(sweep) / 2)
                    arcSecond = sweep / 2;
            }
            const double pu = k.B[0] + k.R2 * std::cos(t) - k.C[0];
            const double pv = k.B[1] + k.R2 * std::sin(t) - k.C[1];
            const double len = std::hypot(pu, pv);
            in[0] = len > 0 ? pu / len : 0.0;
            in[1] = len > 0 ? pv / len : 0.0;
            in[2] = 0.0;
        }
    }
    // Once an arc is involved, these hold plane order instead of axis order. That works because
    // CalcBlendingArc needs just their lengths and angle, and StartBlend places an arc corner from
    // the circles. For two lines the early return above leaves axis order, which StartBlend does
    // rely on.
    for (int i = 0; i < 3; ++i) {
        dirOut.axis[i] = out[i];
        dirIn.axis[i] = in[i];
    }
}

void Blend::CalcBlendingArc(const Data* first, const Data* second)
{
    const bool arc1 = IsArc(first), arc2 = IsArc(second);
    for (int g = 0; g < 3; ++g) {
        radius[g] = distance[g] = 0;
        if (!groupBlend[g])
            continue;
        const double* o = dirOut.axis + 3 * g;
        const double* i = dirIn.axis + 3 * g;
        const double lo = Len3(o), li = Len3(i);
        // A group that does not move on one side has no corner to round.
        if (!(lo > 0.5) || !(li > 0.5)) {
            groupBlend[g] = false;
            continue;
        }
        const double phi = std::acos(Clamp1(Dot3(o, i) / (lo * li)));
        // A reversal leaves no room; a straight joint needs no arc.
        if (!(phi > 1e-9) || !(phi < kPi - 1e-9)) {
            groupBlend[g] = false;
            continue;
        }
        // b and c are the room on each side: the chord of the usable stretch of an arc, or a share
        // of a line. Between two lines, a 10 long line gives at most 5 at its start, and of the 5
        // left at most 3.75 at its end, so its two blends cannot overlap.
        const double b = (g == 0 && arc1) ? 2 * corner.R1 * std::sin(std::fabs(arcFirst) / 2)
                                          : 0.75 * first->move.segment.lengths[g];
        const double c = (g == 0 && arc2) ? 2 * corner.R2 * std::sin(std::fabs(arcSecond) / 2)
                                          : 0.5 * second->move.segment.lengths[g];
        const double sh = std::sin(phi / 2), th = std::tan(phi / 2);
        // The corner lies r / sin(phi/2) from the centre, so this radius leaves a gap of exactly
        // the tolerance. At a right angle with tolerance 0.1, r and d are both about 0.2414. The
        // limits below can only reduce r, which brings the arc closer to the corner.
        double r = sh * tolerance[g] / (1.0 - sh);
        // A blend inside an arc has its centre at R - r; half the radius at most keeps that
        // distance well above zero.
        if (g == 0 && typeFirst == -1)
            r = std::min(r, corner.R1 / 2);
        if (g == 0 && typeSecond == -1)
            r = std::min(r, corner.R2 / 2);
        double d = r / th;
        if (b < d) {
            d = b;
            r = b * th;
        }
        if (c < d) {
            d = c;
            r = c * th;
        }

        // At low speed the radius need not exceed v^2 / amax.
        double v = std::min(first->move.speed, second->move.speed) * RelaxedLoad(gSettings.speedFeedOverride);
        if (gSettings.motionMaxSpeed > kTol && v > gSettings.motionMaxSpeed)
            v = gSettings.motionMaxSpeed;
        double accel = gSettings.motionMaxAcceleration, decel = gSettings.motionMaxDeceleration;
        for (int k = 3 * g; k < 3 * g + 3; ++k) {
            // Motors that stand still on both sides of the corner set no limit for it.
            if (std::fabs(first->move.segment.dirEnd.axis[k]) > kTol ||
                std::fabs(second->move.segment.dirStart.axis[k]) > kTol) {
                Lower(&v, gSettings.motorMaxSpeed[k]);
                Lower(&accel, gSettings.motorMaxAcceleration[k]);
                Lower(&decel, gSettings.motorMaxDeceleration[k]);
            }
        }
        const double amax = std::max(accel, decel);
        // v squared over amax is the radius at which the blend needs the full acceleration. With v
        // = 10 and amax = 1000 that is 0.1, so a radius of 0.2414 shrinks to 0.1.
        if (v > kTol && amax > kTol && amax > v * v / r) {
            r = v * v / amax;
            d = r / th;
        }
        if (!Finite(r) || !Finite(d) || !(r > kTol) || !(d > kTol)) {
            groupBlend[g] = false;
            continue;
        }
        radius[g] = r;
        distance[g] = d;
    }
}

void Blend::StartBlend(Data* first, Data* second)
{
    if (first == nullptr || second == nullptr)
        return;
    const bool arc1 = IsArc(first), arc2 = IsArc(second);
    MotionCmd::MovePayload& m1 = first->move;
    MotionCmd::MovePayload& m2 = second->move;

    // The XYZ corner with an arc needs one plane: two planar arcs of the same
    // plane, or a planar XY arc and a line parallel to XY.
    ArcCorner& k = corner;
    k = ArcCorner();
    if (arc1 || arc2) {
        const Data* arc = arc1 ? first : second;
        ArcPlane::Axes(arc->move.plane, &k.a0, &k.a1, &k.a2);
        bool fits = ArcPlane::IsPlanar(arc) && (!arc1 || !arc2 || (m1.plane == m2.plane && ArcPlane::IsPlanar(second)));
        if (!(arc1 && arc2)) {
            const Data* line = arc1 ? second : first;
            const Position9& d = arc1 ? line->move.segment.dirStart : line->move.segment.dirEnd;
            fits = fits && arc->move.plane == 0 && std::fabs(d.axis[2]) <= kTol;
        }
        // The radii are measured from the common corner point to each centre, so both circles pass
        // through it exactly. A corner that does not fit clears group 0 alone; the other groups go
        // on as straight sides.
        k.C[0] = m1.position.axis[k.a0];
        k.C[1] = m1.position.axis[k.a1];
        k.A[0] = m1.center.comp[k.a0];
        k.A[1] = m1.center.comp[k.a1];
        k.B[0] = m2.center.comp[k.a0];
        k.B[1] = m2.center.comp[k.a1];
        if (arc1)
            k.R1 = std::hypot(k.C[0] - k.A[0], k.C[1] - k.A[1]);
        if (arc2)
            k.R2 = std::hypot(k.C[0] - k.B[0], k.C[1] - k.B[1]);
        if (!fits || (arc1 && !(k.R1 > kTol)) || (arc2 && !(k.R2 > kTol)))
            groupBlend[0] = false;
    }

    hasBacklash = false;
    for (int i = 0; i < 9; ++i)
        if (gSettings.motorBacklash[i] > kTol)
            hasBacklash = true;

    // DetermineType reads the plane axes from corner, GetDirVectors needs the types and
    // hasBacklash, and CalcBlendingArc needs the directions and usable arc stretches. The last
    // also clears groups that have no room.
    DetermineType(first, second);
    GetDirVectors(first, second);
    CalcBlendingArc(first, second);

    // Two arcs: the blend's centre lies at R1 + typeFirst r from the first
    // centre and R2 + typeSecond r from the second; those circles must meet
    // (concentric arcs never do).
    const double D = std::hypot(k.B[0] - k.A[0], k.B[1] - k.A[1]);
    if (arc1 && arc2 && groupBlend[0]) {
        const double r = radius[0];
        const double r1 = k.R1 + typeFirst * r, r2 = k.R2 + typeSecond * r;
        if (!(D > kTol) || !(r1 > kTol) || !(r2 > kTol) ||
            !(std::fabs((D * D + r1 * r1 - r2 * r2) / (2 * D * r1)) <= 1) ||
            !(std::fabs((D * D + r2 * r2 - r1 * r1) / (2 * D * r2)) <= 1))
            groupBlend[0] = false;
    }

    GroupPlan plan[3];
    ArcEdit edit1, edit2;
    for (int g = 0; g < 3; ++g) {
        if (!groupBlend[g])
            continue;
        GroupPlan& p = plan[g];
        const double* C = m1.position.axis + 3 * g;
        const double r = radius[g];
        bool ok = true;
        if (g != 0 || (!arc1 && !arc2)) {
            // Two straight sides: the arc's centre lies on the bisector.
            const double* o = dirOut.axis + 3 * g;
            const double* i = dirIn.axis + 3 * g;
            double u[3] = {o[0] + i[0], o[1] + i[1], o[2] + i[2]};
            const double ul = Len3(u);
            ok = ul > kTol;
            // v is the distance from the corner to the centre, the hypotenuse over d and r. With d
            // = 4 and r = 3 the centre lies 5 away on the bisector and P2 1 away.
            const double d = distance[g], v = std::sqrt(d * d + r * r);
            for (int j = 0; j < 3 && ok; ++j) {
                u[j] /= ul;
                p.P1[j] = C[j] + d * o[j];
                p.P3[j] = C[j] + d * i[j];
                p.X[j] = C[j] + v * u[j];
                p.P2[j] = C[j] + (v - r) * u[j];
            }
            p.shrinkFirst = p.shrinkSecond = d;
        } else {
            // The XYZ corner with an arc, in plane coordinates.
            const int a0 = k.a0, a1 = k.a1, a2 = k.a2;
            double X2[2] = {0, 0}, P1[2] = {0, 0}, P3[2] = {0, 0};
            if (arc1 && arc2) {
                const double r1 = k.R1 + typeFirst * r, r2 = k.R2 + typeSecond * r;
                // Law of cosines in the triangle of the two arc centres and the blend's centre.
                // With D = 5, r1 = 3 and r2 = 4, alpha is about 53.13 degrees and beta 36.87. A kk
                // of 0 or more means a flat triangle or rounding, and the correction brings the
                // three angles back to a sum of pi.
                double alpha = std::acos(Clamp1((r1 * r1 + D * D - r2 * r2) / (2 * r1 * D)));
                double beta = std::acos(Clamp1((D * D + r2 * r2 - r1 * r1) / (2 * r2 * D)));
                const double kk = alpha + beta - kPi;
                if (kk >= 0) {
                    const double gamma = std::acos(Clamp1((r1 * r1 + r2 * r2 - D * D) / (2 * r1 * r2)));
                    alpha -= (kk + gamma) / 2;
                    beta -= (kk + gamma) / 2;
                }
                double e1u = (k.B[0] - k.A[0]) / D, e1v = (k.B[1] - k.A[1]) / D;
                double e2u = -e1u, e2v = -e1v;
                Turn2(&e1u, &e1v, turn * alpha);
                Turn2(&e2u, &e2v, -turn * beta);
                X2[0] = k.A[0] + r1 * e1u;
                X2[1] = k.A[1] + r1 * e1v;
                // Touching circles meet on the line through their centres, so the contact point
                // lies on the ray that leads to the blend's centre, at the arc's own radius.
                P1[0] = k.A[0] + k.R1 * e1u;
                P1[1] = k.A[1] + k.R1 * e1v;
                P3[0] = k.B[0] + k.R2 * e2u;
                P3[1] = k.B[1] + k.R2 * e2v;
                // Both circles must agree on the centre.
                const double xu = k.B[0] + r2 * e2u, xv = k.B[1] + r2 * e2v;
                ok = std::hypot(xu - X2[0], xv - X2[1]) <= 1e-7 * std::max(1.0, D);
                edit1 = ArcEnd(first, e1u, e1v, k.R1);
                edit2 = ArcStart(second, e2u, e2v, k.R2);
            } else {
                // One arc and one line: the centre lies on the line moved by r
                // towards the turn, at R + type r from the arc's centre.
                const double* ctr = arc1 ? k.A : k.B;
                const double R = arc1 ? k.R1 : k.R2;
                const double r1 = R + (arc1 ? typeFirst : typeSecond) * r;
                double bu, bv;
                if (arc1) {
                    bu = m2.segment.dirStart.axis[a0];
                    bv = m2.segment.dirStart.axis[a1];
                } else {
                    bu = -m1.segment.dirEnd.axis[a0];
                    bv = -m1.segment.dirEnd.axis[a1];
                }
                const double bl = std::hypot(bu, bv);
                ok = bl > kTol && r1 > kTol;
                if (ok) {
                    bu /= bl;
                    bv /= bl;
                }
                const double nu = -turn * bv, nv = turn * bu;
                const double qu = k.C[0] + r * nu, qv = k.C[1] + r * nv;
                const double du = qu - ctr[0], dv = qv - ctr[1];
                // Solves for the way t along the line at which the centre is r1 from the arc's
                // centre. An arc of radius 10 about the origin ends upwards at (10, 0), a line
                // leaves to the right, and r = 2: q is (10, -2), r1 = 12, mm = 20, disc = 560. The
                // roots are about -21.83 and 1.83; the smaller magnitude lies by the corner and
                // puts the centre at (11.83, -2).
                const double mm = 2 * (du * bu + dv * bv);
                const double disc = mm * mm - 4 * (du * du + dv * dv - r1 * r1);
                ok = ok && disc >= 0;
                double t = 0;
                if (ok) {
                    const double sq = std::sqrt(disc);
                    const double t1 = (-mm - sq) / 2, t2 = (sq - mm) / 2;
                    t = std::fabs(t1) <= std::fabs(t2) ? t1 : t2;
                }
                X2[0] = qu + t * bu;
                X2[1] = qv + t * bv;
                const double eu = (X2[0] - ctr[0]) / r1, ev = (X2[1] - ctr[1]) / r1;
                const double lineLength = arc1 ? m2.segment.lengths[0] : m1.segment.lengths[0];
                // A negative t would put the contact point behind the corner, and one above the
                // length past the line's far end.
                ok = ok && t >= -kTol && t <= lineLength;
                if (arc1) {
                    P3[0] = k.C[0] + t * bu;
                    P3[1] = k.C[1] + t * bv;
                    P1[0] = ctr[0] + R * eu;
                    P1[1] = ctr[1] + R * ev;
                    p.shrinkSecond = std::max(t, 0.0);
                    edit1 = ArcEnd(first, eu, ev, R);
                } else {
                    P1[0] = k.C[0] + t * bu;
                    P1[1] = k.C[1] + t * bv;
                    P3[0] = ctr[0] + R * eu;
                    P3[1] = ctr[1] + R * ev;
                    p.shrinkFirst = std::max(t, 0.0);
                    edit2 = ArcStart(second, eu, ev, R);
                }
            }
            ok = ok && (!edit1.on || ArcEditSound(first, edit1)) && (!edit2.on || ArcEditSound(second, edit2));
            // Back to axis order; the normal axis keeps the corner's value.
            const double cn = C[a2];
            p.X[a0] = X2[0]; p.X[a1] = X2[1]; p.X[a2] = cn;
            p.P1[a0] = P1[0]; p.P1[a1] = P1[1]; p.P1[a2] = cn;
            p.P3[a0] = P3[0]; p.P3[a1] = P3[1]; p.P3[a2] = cn;
            double toC[3] = {C[0] - p.X[0], C[1] - p.X[1], C[2] - p.X[2]};
            const double lc = Len3(toC);
            ok = ok && lc > kTol;
            for (int j = 0; j < 3; ++j)
                p.P2[j] = p.X[j] + (lc > 0 ? r * toC[j] / lc : 0.0);
        }
        // The arc stays within the tolerance of the corner, and every value is finite.
        const double gap = std::fabs(GetDistance(C, p.X) - r);
        ok = ok && gap <= tolerance[g] + 1e-9;
        for (int j = 0; j < 3; ++j)
            ok = ok && Finite(p.P1[j]) && Finite(p.P2[j]) && Finite(p.P3[j]) && Finite(p.X[j]);
        ok = ok && p.shrinkFirst <= m1.segment.lengths[g] + kTol && p.shrinkSecond <= m2.segment.lengths[g] + kTol;
        if (!ok) {
            groupBlend[g] = false;
            // The arc edits belong to group 0. Left on, they would shorten an arc with no blend to
            // fill the gap.
            if (g == 0) {
                edit1 = ArcEdit();
                edit2 = ArcEdit();
            }
        }
    }

    // The final directions: a shortened arc's tangent turns with its edge.
    Position9 endDir = m1.segment.dirEnd, startDir = m2.segment.dirStart;
    if (edit1.on)
        TurnPlane(endDir, k.a0, k.a1, edit1.turnBy);
    if (edit2.on)
        TurnPlane(startDir, k.a0, k.a1, edit2.turnBy);
    double N[9];
    CalcNorm(endDir.axis, startDir.axis, N);
    for (int g = 0; g < 3; ++g)
        if (groupBlend[g] && !(Len3(N + 3 * g) > 0.5))
            groupBlend[g] = false;
    if (!groupBlend[0]) {
        edit1 = ArcEdit();
        edit2 = ArcEdit();
    }
    if (!groupBlend[0] && !groupBlend[1] && !groupBlend[2])
        return;

    Matrices M;
    CalcRotation(N, M);
    for (int g = 0; g < 3; ++g) {
        if (!groupBlend[g])
            continue;
        const GroupPlan& p = plan[g];
        const double r = radius[g];
        // The angle of a point about the centre, in the plane that CalcRotation laid flat.
        auto angleOf = [&](const double* Q) {
            const double d[3] = {Q[0] - p.X[0], Q[1] - p.X[1], Q[2] - p.X[2]};
            const double(&R)[3][3] = M[g];
            const double x = R[0][0] * d[0] + R[0][1] * d[1] + R[0][2] * d[2];
            const double y = R[1][0] * d[0] + R[1][1] * d[1] + R[1][2] * d[2];
            return std::atan2(y, x);
        };
        const double a1 = angleOf(p.P1), a2 = angleOf(p.P2), a3 = angleOf(p.P3);
        BlendSegment& out = m1.blendEnd;
        BlendSegment& in = m2.blendStart;
        for (int j = 0; j < 3; ++j) {
            const int ax = 3 * g + j;
            // From here the records change. The programmed corner in position is replaced by P1,
            // and both halves take the same P2 and centre, so they join without a gap. A
            // right-angled corner gives two sweeps of pi/4 in magnitude, signed by the sense of
            // the turn.
            m1.position.axis[ax] = p.P1[j];
            out.end.axis[ax] = p.P2[j];
            in.end.axis[ax] = p.P3[j];
            out.arcCenter.axis[ax] = in.arcCenter.axis[ax] = p.X[j];
            out.arcNormal.axis[ax] = in.arcNormal.axis[ax] = N[ax];
        }
        out.arcRadius[g] = in.arcRadius[g] = r;
        out.angleFrom[g] = a1;
        out.angleTo[g] = a2;
        out.sweep[g] = DeltaAngle(a1, a2);
        out.length[g] = std::fabs(out.sweep[g]) * r;
        in.angleFrom[g] = a2;
        in.angleTo[g] = a3;
        in.sweep[g] = DeltaAngle(a2, a3);
        in.length[g] = std::fabs(in.sweep[g]) * r;
        m1.segment.lengths[g] = std::max(0.0, m1.segment.lengths[g] - p.shrinkFirst);
        m2.segment.lengths[g] = std::max(0.0, m2.segment.lengths[g] - p.shrinkSecond);
        // The joint is now tangential. With 0 here AnalyzePoints would not pick this group for
        // rounding again.
        m1.segment.angleToNext[g] = 0;
    }
    // Has to follow the loop, which leaves an arc's length unreduced because its shrink is 0; the
    // length from the new sweep then replaces it.
    if (edit1.on) {
        m1.angle = edit1.angle;
        m1.angleEnd = edit1.angleEdge;
        m1.segment.lengths[0] = edit1.length;
        m1.segment.dirEnd = endDir;
    }
    if (edit2.on) {
        m2.angle = edit2.angle;
        m2.angleStart = edit2.angleEdge;
        m2.segment.lengths[0] = edit2.length;
        m2.segment.dirStart = startDir;
    }
}
