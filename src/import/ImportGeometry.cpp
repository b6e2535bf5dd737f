/*
 * Holds imported drawings as paths of points and turns their arcs into chords. The bulge of a
 * point shapes the segment that leads from it to the next point, so the last point's bulge shapes
 * nothing until another point follows. ImportArcOf turns two ends and a bulge into centre, radius
 * and sweep, on which both the extents and the interpolation rest. Interpolation counts its result
 * first and changes the points only when the count fits the limit. A layer passes each operation
 * on to its paths, skipping null entries.
 */
#include "import/ImportGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "settings/Settings.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

bool IsSet(double v)
{
    return Position9::IsSetValue(v);
}

// "Takes" of the extents: an unset value replaces the bound, the next set
// value replaces the unset one.
void TakeMin(double& bound, double v)
{
    // Negated on purpose: a comparison with NaN is false, so NaN on either side also leads to the
    // assignment.
    if (!(bound < v))
        bound = v;
}

void TakeMax(double& bound, double v)
{
    if (!(bound > v))
        bound = v;
}

// Whether the angle a lies on the arc that starts at a0 and sweeps by sweep.
bool AngleOnArc(double a, double a0, double sweep)
{
    // Measured in the direction of travel and brought into 0 to 2 pi. For a = 0, a0 = 3 pi / 2 and
    // a sweep of pi the offset is -3 pi / 2, becomes pi / 2, and lies on the arc.
    double offset = sweep >= 0 ? a - a0 : a0 - a;
    offset = std::fmod(offset, kTwoPi);
    if (offset < 0)
        offset += kTwoPi;
    return offset <= std::fabs(sweep);
}

// The number of positions that arc interpolation makes of the arc P->Q with
// bulge b (0: its chord), as a double so that a huge count stays countable.
double ArcSteps(const ImportArc& arc, double tolerance)
{
    // alpha is half the angle of a chord that strays from the arc by just the tolerance. Radius 10
    // and tolerance 0.05 give about 0.1, so a quarter circle makes n = 16. A tolerance above the
    // diameter, or radius 0, gives NaN and counts as 0; tolerance 0 gives infinity, which the
    // callers' limit rejects.
    const double alpha = std::acos(1 - tolerance / arc.radius);
    const double n = std::ceil(std::fabs(arc.sweep) / alpha);
    return std::isnan(n) ? 0 : n;
}

double CurveTolerance()
{
    return gSettings.curveTolerance;
}
} // namespace

// The bulge is the tangent of a quarter of the sweep, positive for counter-clockwise. From (0,0)
// to (2,0) with bulge 1: chord 2, radius 1, centre (1,0), sweep pi. Bulge 0 would divide by zero,
// so callers treat nearly straight segments apart.
ImportArc ImportArcOf(double x1, double y1, double x2, double y2, double bulge)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double chord = std::sqrt(dx * dx + dy * dy);
    const double half = 2 * std::atan(bulge);
    const double radius = std::fabs(chord / (2 * std::sin(half)));
    const double sagitta = std::fabs(bulge * chord / 2);
    const double phi = std::atan2(dy, dx);
    const double sigma = bulge > 0 ? 1.0 : -1.0;
    ImportArc arc;
    arc.radius = radius;
    // The centre lies on the chord's perpendicular bisector. Beyond a half circle the sagitta
    // exceeds the radius, the difference turns negative and the centre moves to the other side of
    // the chord.
    arc.centreX = (x1 + x2) / 2 + sigma * (radius - sagitta) * -std::sin(phi);
    arc.centreY = (y1 + y2) / 2 + sigma * (radius - sagitta) * std::cos(phi);
    arc.sweep = 4 * std::atan(bulge);
    arc.length = std::fabs(arc.sweep) * radius;
    return arc;
}

// Only those of the first three axes that are set in both positions count: (0, 0, unset) to (3, 4,
// 7) is 5. With no such axis the distance is 0.
double ImportDistance(const Position9& p, const Position9& q)
{
    double sum = 0;
    for (int k = 0; k < 3; ++k)
        if (IsSet(p.axis[k]) && IsSet(q.axis[k])) {
            const double d = p.axis[k] - q.axis[k];
            sum += d * d;
        }
    return std::sqrt(sum);
}

// ---------------------------------------------------------------- ImportPath

ImportPath* ImportPath::Clone() const
{
    // Made with new and returned bare: the caller owns the copy.
    auto* copy = new ImportPath();
    copy->points = points;
    return copy;
}

// The pointer leads into the vector, so adding or removing points may invalidate it.
ImportPoint* ImportPath::GetPoint(int index)
{
    return (index >= 0 && index < GetPointCount()) ? &points[(size_t)index] : nullptr;
}

const ImportPoint* ImportPath::GetPoint(int index) const
{
    return (index >= 0 && index < GetPointCount()) ? &points[(size_t)index] : nullptr;
}

void ImportPath::AddPoint(const Position9& position, double bulge)
{
    points.emplace_back(position, bulge);
}

void ImportPath::AddPoint(const Position9* position, double bulge)
{
    if (position != nullptr)
        AddPoint(*position, bulge);
}

void ImportPath::AddPoint(const Vector3& xyz, double bulge)
{
    AddPoint(xyz.x, xyz.y, xyz.z, bulge);
}

void ImportPath::AddPoint(const Vector3* xyz, double bulge)
{
    if (xyz != nullptr)
        AddPoint(*xyz, bulge);
}

void ImportPath::AddPoint(double x, double y, double z, double bulge)
{
    Position9 p;
    // Must come before the three assignments, which it would otherwise undo.
    p.SetUnset();
    p.x = x;
    p.y = y;
    p.z = z;
    points.emplace_back(p, bulge);
}

void ImportPath::AppendPoint(const ImportPoint& point)
{
    points.push_back(point);
}

// Joins other's points to this path without repeating a point at the seam or within other: after
// an end at (5,0), the straight points (5,0), (9,0) add only (9,0). A point with a bulge is kept,
// since dropping it would lose an arc. With null, the path's own repeats are removed instead.
void ImportPath::AppendJoined(const ImportPath* other)
{
    const auto repeats = [](const ImportPoint& previous, const ImportPoint& point) {
        return previous.bulge == 0 && point.bulge == 0 && point.position.IsEqual(previous.position);
    };
    if (other == nullptr) {
        points.erase(std::unique(points.begin(), points.end(), repeats), points.end());
        return;
    }
    for (const ImportPoint& point : other->points)
        if (points.empty() || !repeats(points.back(), point))
            points.push_back(point);
}

// An index past the end appends rather than leaving a gap: index 10 on a path of three points
// becomes index 3. A negative index is ignored.
void ImportPath::SetPoint(int index, const ImportPoint& point)
{
    if (index < 0)
        return;
    if (index < GetPointCount())
        points[(size_t)index] = point;
    else
        points.push_back(point);
}

void ImportPath::Close()
{
    // With two points, closing would only run back over the same segment. The closing segment
    // takes the bulge of the point that was last until now.
    if (points.size() >= 3 && points.front().position.IsNotEqual(points.back().position))
        points.push_back(points.front());
}

void ImportPath::Reverse()
{
    if (points.empty())
        return;
    std::reverse(points.begin(), points.end());
    // Each segment now starts at its former end, so its bulge moves over by one point and changes
    // sign with the direction. Bulges 0.5, -0.2, 0 become 0.2, -0.5, 0. Going upwards reads each
    // bulge before it is overwritten.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        points[i].bulge = -points[i + 1].bulge;
    points.back().bulge = 0;
}

// Widens the bounds passed in and does not reset them, so one pair can run through many paths; an
// empty path leaves them as they are.
void ImportPath::GetExtents(Position9& min, Position9& max) const
{
    for (size_t i = 0; i < points.size(); ++i) {
        const Position9& q = points[i].position;
        if (i >= 1 && std::fabs(points[i - 1].bulge) > kImportMeasureArcBulge) {
            // Both ends, and every axis extreme (0, 90, 180, 270 degrees)
            // that the arc passes.
            const Position9& p = points[i - 1].position;
            // For the half circle from (0,0) to (2,0) with bulge 1 the ends alone give a lowest y
            // of 0; the arc passes 270 degrees, which brings it to -1.
            const ImportArc arc = ImportArcOf(p.x, p.y, q.x, q.y, points[i - 1].bulge);
            const double a0 = std::atan2(p.y - arc.centreY, p.x - arc.centreX);
            TakeMin(min.x, p.x);
            TakeMin(min.x, q.x);
            TakeMax(max.x, p.x);
            TakeMax(max.x, q.x);
            TakeMin(min.y, p.y);
            TakeMin(min.y, q.y);
            TakeMax(max.y, p.y);
            TakeMax(max.y, q.y);
            // Rounding at an arc's very end may decide this test either way, which matters little
            // because both ends are already taken.
            if (AngleOnArc(0, a0, arc.sweep))
                TakeMax(max.x, arc.centreX + arc.radius);
            if (AngleOnArc(kPi / 2, a0, arc.sweep))
                TakeMax(max.y, arc.centreY + arc.radius);
            if (AngleOnArc(kPi, a0, arc.sweep))
                TakeMin(min.x, arc.centreX - arc.radius);
            if (AngleOnArc(3 * kPi / 2, a0, arc.sweep))
                TakeMin(min.y, arc.centreY - arc.radius);
        } else {
            TakeMin(min.x, q.x);
            TakeMax(max.x, q.x);
            TakeMin(min.y, q.y);
            TakeMax(max.y, q.y);
        }
        // The remaining axes run straight along an arc, so the end points are enough. The first
        // point comes through here as well, having no segment before it.
        for (int k = 2; k < 9; ++k) {
            TakeMin(min.axis[k], q.axis[k]);
            TakeMax(max.axis[k], q.axis[k]);
        }
    }
}

void ImportPath::Translate(const Position9& offset)
{
    for (auto& p : points)
        p.position.Add(offset);
}

void ImportPath::Multiply(const Position9& factors)
{
    for (auto& p : points)
        p.position.Multiply(factors);
}

// Counter-clockwise about the origin, in radians: pi / 2 takes (1,0) to (0,1). Bulges stay valid
// because a rotation keeps shape and direction; u and v are not turned.
void ImportPath::RotateXY(double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (auto& p : points) {
        const double x = p.position.x;
        const double y = p.position.y;
        p.position.x = x * c - y * s;
        p.position.y = x * s + y * c;
    }
}

void ImportPath::CopyXYZToUVW()
{
    for (auto& p : points) {
        p.position.u = p.position.x;
        p.position.v = p.position.y;
        p.position.w = p.position.z;
    }
}

// Cyclic exchange, (1,2,3) to (3,1,2), for x, y, z and u, v, w alike. The old position is copied
// first because each axis is overwritten while another still needs it.
void ImportPath::RotateAxesZXY()
{
    for (auto& p : points) {
        Position9& q = p.position;
        const Position9 o = q;
        q.x = o.z, q.y = o.x, q.z = o.y;
        q.u = o.w, q.v = o.u, q.w = o.v;
    }
}

// The inverse of RotateAxesZXY: (3,1,2) goes back to (1,2,3).
void ImportPath::RotateAxesYZX()
{
    for (auto& p : points) {
        Position9& q = p.position;
        const Position9 o = q;
        q.x = o.y, q.y = o.z, q.z = o.x;
        q.u = o.v, q.v = o.w, q.w = o.u;
    }
}

// Reflects about the line x = value / 2: with value 10, x = 3 becomes 7.
void ImportPath::MirrorX(double value)
{
    for (auto& p : points)
        p.position.x = value - p.position.x;
}

void ImportPath::MirrorY(double value)
{
    for (auto& p : points)
        p.position.y = value - p.position.y;
}

namespace
{
// The positions that arc interpolation gives a path, counted first.
double InterpolatedCount(const std::vector<ImportPoint>& points, double tolerance)
{
    // Must follow the same thresholds and step counts as InterpolateArcs, whose limit check relies
    // on this number. The first point counts one, and each segment adds the points after its
    // start.
    double count = points.empty() ? 0 : 1;
    for (size_t i = 1; i < points.size(); ++i) {
        const ImportPoint& p = points[i - 1];
        const double b = p.bulge;
        if (!(std::fabs(b) > kImportArcBulge)) {
            count += 1;
            continue;
        }
        const ImportArc arc =
            ImportArcOf(p.position.x, p.position.y, points[i].position.x, points[i].position.y, b);
        const double n = ArcSteps(arc, tolerance);
        // An arc of n = 16 adds 15 points: 14 between the ends and the end itself. Up to n = 2 the
        // single chord already keeps within the tolerance.
        count += n <= 2 ? 1 : n - 1;
    }
    return count;
}
} // namespace

double ImportPath::CountInterpolatedPoints() const
{
    return InterpolatedCount(points, CurveTolerance());
}

bool ImportPath::InterpolateArcs(int64_t maxPoints)
{
    if (points.empty())
        return true;
    const double tolerance = CurveTolerance();
    // Checked before anything is built, so a refusal leaves the path untouched. It also turns away
    // infinite counts, which keeps the integer conversion of n below within range.
    if (InterpolatedCount(points, tolerance) > (double)maxPoints)
        return false;
    std::vector<ImportPoint> out;
    out.reserve(points.size());
    out.emplace_back(points.front().position, 0.0);
    for (size_t i = 1; i < points.size(); ++i) {
        const Position9& p = points[i - 1].position;
        const Position9& q = points[i].position;
        const double b = points[i - 1].bulge;
        if (std::fabs(b) > kImportArcBulge) {
            const ImportArc arc = ImportArcOf(p.x, p.y, q.x, q.y, b);
            const double n = ArcSteps(arc, tolerance);
            if (n > 2) {
                const double a0 = AngleOf(p.x - arc.centreX, p.y - arc.centreY);
                // The n positions include both ends, so they span n - 1 equal steps. A negative
                // bulge runs clockwise.
                double step = std::fabs(arc.sweep) / (n - 1);
                if (b < 0)
                    step = -step;
                const int64_t last = (int64_t)n - 2;
                for (int64_t j = 1; j <= last; ++j) {
                    Position9 r;
                    const double f = (double)j / (n - 1);
                    // The other axes advance evenly with the angle, so an arc whose ends differ in
                    // z becomes a helix.
                    for (int k = 2; k < 9; ++k)
                        r.axis[k] = p.axis[k] + f * (q.axis[k] - p.axis[k]);
                    r.x = arc.centreX + arc.radius * std::cos(a0 + (double)j * step);
                    r.y = arc.centreY + arc.radius * std::sin(a0 + (double)j * step);
                    out.emplace_back(r, 0.0);
                }
            }
        }
        // The end is stored as given, not computed, so rounding cannot open a gap to the next
        // segment.
        out.emplace_back(q, 0.0);
    }
    // Exchanged only when complete: if memory runs out earlier, the old points remain. All bulges
    // are now 0, so a second call changes nothing.
    points.swap(out);
    return true;
}

// --------------------------------------------------------------- ImportLayer

void ImportLayer::AddPath(ImportPath* path)
{
    if (path != nullptr)
        paths.add(path);
}

void ImportLayer::Clear()
{
    paths.clear(true);
}

int64_t ImportLayer::GetPointCount() const
{
    int64_t n = 0;
    for (const ImportPath* p : paths)
        if (p != nullptr)
            n += p->GetPointCount();
    return n;
}

// The same bounds run through all paths; a layer without paths leaves them as the caller set them.
void ImportLayer::GetExtents(Position9& min, Position9& max) const
{
    for (const ImportPath* p : paths)
        if (p != nullptr)
            p->GetExtents(min, max);
}

void ImportLayer::Translate(const Position9& offset)
{
    for (ImportPath* p : paths)
        if (p != nullptr)
            p->Translate(offset);
}

void ImportLayer::CopyXYZToUVW()
{
    for (ImportPath* p : paths)
        if (p != nullptr)
            p->CopyXYZToUVW();
}

void ImportLayer::RotateAxesZXY()
{
    for (ImportPath* p : paths)
        if (p != nullptr)
            p->RotateAxesZXY();
}

void ImportLayer::RotateAxesYZX()
{
    for (ImportPath* p : paths)
        if (p != nullptr)
            p->RotateAxesYZX();
}

void ImportLayer::MirrorX(double value)
{
    for (ImportPath* p : paths)
        if (p != nullptr)
            p->MirrorX(value);
}

void ImportLayer::MirrorY(double value)
{
    for (ImportPath* p : paths)
        if (p != nullptr)
            p->MirrorY(value);
}

// All or nothing for the layer: the counts of all paths are added up before the first one is
// changed.
bool ImportLayer::InterpolateArcs(int64_t maxPoints)
{
    double total = 0;
    for (const ImportPath* p : paths)
        if (p != nullptr)
            total += p->CountInterpolatedPoints();
    if (total > (double)maxPoints)
        return false;
    // The answer can be ignored: no path's count exceeds the total just checked, provided the
    // curve tolerance does not change in between.
    for (ImportPath* p : paths)
        if (p != nullptr)
            p->InterpolateArcs(maxPoints);
    return true;
}
