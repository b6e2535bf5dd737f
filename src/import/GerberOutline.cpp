// The copper outlines of the Gerber import: the area of every pad, track and
// region grown by a distance, merged into closed contours with the clear
// objects cut out again.

#include <algorithm>
#include <cmath>

#include "core/ClipperCoords.h"
#include "import/Gerber2GCode.h"
#include "settings/SettingsStruct.h"

using ClipperLib::Path;
using ClipperLib::Paths;

namespace
{
constexpr double kMiterLimit = 10;
constexpr double kPi = 3.141592653589793;
// The points a run of objects collects before it is merged.
constexpr size_t kRunPoints = 2000000;

int64_t Tolerance()
{
    return ClipperFromDouble(gSettings.curveTolerance);
}

double Left(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    return (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
}

ClipperLib::IntPoint ToInt(double x, double y)
{
    return ClipperLib::IntPoint(ClipperFromDouble(x), ClipperFromDouble(y));
}

// The paths grown by delta millimetres (mitred corners).
void Offset(Paths& paths, double delta)
{
    ClipperLib::ClipperOffset offset(kMiterLimit, (double) Tolerance());
    offset.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    offset.Execute(paths, (double) ClipperFromDouble(delta));
}

// target := target op other, both read even-odd.
void Combine(Paths& target, const Paths& other, ClipperLib::ClipType op)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(target, ClipperLib::ptSubject, true);
    clipper.AddPaths(other, ClipperLib::ptClip, true);
    clipper.Execute(op, target, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
}

// The closed polygon thinned to the tolerance t (mm): a vertex is dropped
// when the chord that replaces it and its neighbours keeps every dropped
// vertex within t of it. One pass, linear: from the last kept vertex, the
// directions whose line passes within t of every vertex since form a sector;
// the run ends at the first vertex outside it, or one that turns back. The
// first and last vertices stay.
GerberPoints Thinned(const GerberPoints& points, double t)
{
    const size_t n = points.size();
    if (n < 4 || !(t > 0))
        return points;
    GerberPoints kept;
    kept.push_back(points[0]);
    size_t anchor = 0;
    size_t k = 1;
    while (k < n) {
        const Vector3& a = points[anchor];
        double refX = 0, refY = 0;   // direction of the first vertex beyond t
        bool haveRef = false;
        double lo = -kPi, hi = kPi, farthest = 0;
        size_t last = k;   // the last vertex the chord from a may end at
        for (; k < n; ++k) {
            const double dx = points[k].x - a.x, dy = points[k].y - a.y;
            const double d = std::hypot(dx, dy);
            if (d < farthest - t)
                break;   // turned back
            if (d <= t) {
                last = k;
                continue;
            }
            if (!haveRef) {
                refX = dx / d;
                refY = dy / d;
                haveRef = true;
            }
            const double angle = std::atan2(refX * dy - refY * dx, refX * dx + refY * dy);
            if (angle < lo || angle > hi)
                break;
            const double half = std::asin(t / d);
            lo = std::max(lo, angle - half);
            hi = std::min(hi, angle + half);
            farthest = std::max(farthest, d);
            last = k;
        }
        if (last + 1 >= n)
            break;
        kept.push_back(points[last]);
        anchor = last;
        k = last + 1;
    }
    if (!(kept.back().x == points[n - 1].x && kept.back().y == points[n - 1].y) || kept.size() == 1)
        kept.push_back(points[n - 1]);
    return kept;
}

Path Translated(const GerberPoints& shape, const Vector3& at)
{
    Path path;
    path.reserve(shape.size());
    for (const Vector3& p : shape)
        path.push_back(ToInt(at.x + p.x, at.y + p.y));
    return path;
}
} // namespace

bool ConvexHullMelkman(const GerberPoints& p, GerberPoints& hull)
{
    const int n = (int) p.size();
    if (n < 3)
        return false;
    std::vector<Vector3> d((size_t) (2 * n + 1));
    int bot = n - 2, top = bot + 3;
    d[(size_t) bot] = d[(size_t) top] = p[2];
    if (Left(p[0], p[1], p[2]) > 0) {
        d[(size_t) bot + 1] = p[0];
        d[(size_t) bot + 2] = p[1];
    } else {
        d[(size_t) bot + 1] = p[1];
        d[(size_t) bot + 2] = p[0];
    }
    for (int k = 3; k < n; ++k) {
        if (Left(d[(size_t) bot], d[(size_t) bot + 1], p[(size_t) k]) > 0 &&
            Left(d[(size_t) top - 1], d[(size_t) top], p[(size_t) k]) > 0)
            continue;
        while (Left(d[(size_t) bot], d[(size_t) bot + 1], p[(size_t) k]) <= 0) {
            if (++bot + 1 > top)
                return false;
        }
        if (bot < 1)
            return false;
        d[(size_t) --bot] = p[(size_t) k];
        while (Left(d[(size_t) top - 1], d[(size_t) top], p[(size_t) k]) <= 0) {
            if (--top - 1 < bot)
                return false;
        }
        if (top + 1 > 2 * n)
            return false;
        d[(size_t) ++top] = p[(size_t) k];
    }
    hull.assign(d.begin() + bot, d.begin() + top + 1);
    return true;
}

bool ConvexHullMonotone(const GerberPoints& p, GerberPoints& hull)
{
    const int n = (int) p.size();
    hull.clear();
    if (n == 0)
        return false;
    std::vector<Vector3> h((size_t) n + 2);
    int top = -1;
    const int minmin = 0;
    int k;
    const double xmin = p[0].x;
    for (k = 1; k < n; ++k)
        if (p[(size_t) k].x != xmin)
            break;
    const int minmax = k - 1;
    if (minmax == n - 1) {
        h[(size_t) ++top] = p[minmin];
        if (p[(size_t) minmax].y != p[minmin].y)
            h[(size_t) ++top] = p[(size_t) minmax];
        h[(size_t) ++top] = p[minmin];
        hull.assign(h.begin(), h.begin() + top + 1);
        return true;
    }
    const int maxmax = n - 1;
    const double xmax = p[(size_t) n - 1].x;
    for (k = n - 2; k >= 0; --k)
        if (p[(size_t) k].x != xmax)
            break;
    const int maxmin = k + 1;

    h[(size_t) ++top] = p[minmin];
    k = minmax;
    while (++k <= maxmin) {
        if (Left(p[minmin], p[(size_t) maxmin], p[(size_t) k]) >= 0 && k < maxmin)
            continue;
        while (top > 0 && Left(h[(size_t) top - 1], h[(size_t) top], p[(size_t) k]) <= 0)
            --top;
        h[(size_t) ++top] = p[(size_t) k];
    }
    if (maxmax != maxmin)
        h[(size_t) ++top] = p[(size_t) maxmax];
    const int bot = top;
    k = maxmin;
    while (--k >= minmax) {
        if (Left(p[(size_t) maxmax], p[(size_t) minmax], p[(size_t) k]) >= 0 && k > minmax)
            continue;
        while (top > bot && Left(h[(size_t) top - 1], h[(size_t) top], p[(size_t) k]) <= 0)
            --top;
        h[(size_t) ++top] = p[(size_t) k];
    }
    if (minmax != minmin)
        h[(size_t) ++top] = p[minmin];
    hull.assign(h.begin(), h.begin() + top + 1);
    return true;
}

namespace
{
// The closed polygon cut to the horizontal slab y0 <= y <= y1: every edge
// that reaches the slab, clipped to it, in polygon order. Between two such
// edges the outline runs outside the slab on one side, which the segment
// along that side stands for (it adds no area: the filled area inside the
// slab is the same). edges holds the indices of the edges reaching the slab,
// in order.
Path SlabPiece(const Path& poly, const std::vector<size_t>& edges, int64_t y0, int64_t y1)
{
    Path piece;
    piece.reserve(edges.size() * 2);
    auto push = [&](const ClipperLib::IntPoint& p) {
        if (piece.empty() || !(piece.back() == p))
            piece.push_back(p);
    };
    auto at = [](const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, int64_t y) {
        const double t = (double) (y - a.Y) / (double) (b.Y - a.Y);
        return ClipperLib::IntPoint((ClipperLib::cInt) std::llround((double) a.X + t * (double) (b.X - a.X)), y);
    };
    const size_t n = poly.size();
    for (size_t e : edges) {
        const ClipperLib::IntPoint& a = poly[e];
        const ClipperLib::IntPoint& b = poly[(e + 1) % n];
        if (a.Y >= y0 && a.Y <= y1)
            push(a);
        else
            push(at(a, b, a.Y < y0 ? y0 : y1));
        if (b.Y >= y0 && b.Y <= y1)
            push(b);
        else
            push(at(a, b, b.Y < y0 ? y0 : y1));
    }
    if (piece.size() > 1 && piece.front() == piece.back())
        piece.pop_back();
    return piece;
}

// Grows a large closed polygon by delta >= 0 band by band. The grown area
// inside a horizontal band depends only on the outline within reach of it
// (delta, or the miter limit times delta at a corner), so each band's piece is
// the polygon cut to the band widened by that reach, cleaned into proper
// polygons, grown, and cut back to the band; the bands then merge pairwise.
// False when keepGoing said stop.
bool GrowInBands(const Path& poly, double delta, size_t pieceVertices, const std::function<bool()>& keepGoing,
                 Paths& out)
{
    const size_t n = poly.size();
    std::vector<ClipperLib::cInt> ys;
    ys.reserve(n);
    for (const auto& p : poly)
        ys.push_back(p.Y);
    std::sort(ys.begin(), ys.end());
    const ClipperLib::cInt grow = (ClipperLib::cInt) std::llround((double) ClipperFromDouble(delta));
    const ClipperLib::cInt reach = grow * (ClipperLib::cInt) (kMiterLimit + 1) + 2 * Tolerance() + 2;
    // Band bounds at quantiles of the vertices' heights, so each band holds
    // about pieceVertices of them, and no band thinner than the reach.
    std::vector<ClipperLib::cInt> bounds;
    for (size_t k = pieceVertices; k + pieceVertices / 2 < n; k += pieceVertices)
        if (ys[k] - (bounds.empty() ? ys.front() : bounds.back()) > reach && ys.back() - ys[k] > reach)
            bounds.push_back(ys[k]);
    const size_t bands = bounds.size() + 1;
    // The band s runs from bounds[s-1] to bounds[s] (open ends outside).
    const ClipperLib::cInt far = ys.back() - ys.front() + 4 * reach + 4 * grow + 1;
    auto bandLow = [&](size_t b) { return b == 0 ? ys.front() - far : bounds[b - 1]; };
    auto bandHigh = [&](size_t b) { return b + 1 == bands ? ys.back() + far : bounds[b]; };
    std::vector<std::vector<size_t>> edges(bands);
    for (size_t e = 0; e < n; ++e) {
        const ClipperLib::cInt lo = std::min(poly[e].Y, poly[(e + 1) % n].Y);
        const ClipperLib::cInt hi = std::max(poly[e].Y, poly[(e + 1) % n].Y);
        // First band whose widened top reaches lo, then on while the widened
        // bottom stays below hi.
        size_t b = (size_t) (std::lower_bound(bounds.begin(), bounds.end(), lo - reach) - bounds.begin());
        for (; b < bands && bandLow(b) - reach <= hi; ++b)
            edges[b].push_back(e);
    }
    ClipperLib::cInt minX = poly[0].X, maxX = poly[0].X;
    for (const auto& p : poly) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
    }
    minX -= 4 * reach + 4 * grow + 1;
    maxX += 4 * reach + 4 * grow + 1;
    std::vector<Paths> grown;
    grown.reserve(bands);
    for (size_t b = 0; b < bands; ++b) {
        if (keepGoing && !keepGoing())
            return false;
        if (edges[b].empty())
            continue;
        const ClipperLib::cInt y0 = bandLow(b), y1 = bandHigh(b);
        Path piece = SlabPiece(poly, edges[b], y0 - reach, y1 + reach);
        if (piece.size() < 3)
            continue;
        // The cut leaves runs along the cut lines that add no area but would
        // grow as strokes: a union first makes proper polygons of it.
        Paths clean;
        ClipperLib::SimplifyPolygon(piece, clean, ClipperLib::pftNonZero);
        ClipperLib::ClipperOffset offset(kMiterLimit, (double) Tolerance());
        offset.AddPaths(clean, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        Paths g;
        offset.Execute(g, (double) grow);
        const Path band{{minX, y0}, {maxX, y0}, {maxX, y1}, {minX, y1}};
        ClipperLib::Clipper clipper;
        clipper.AddPaths(g, ClipperLib::ptSubject, true);
        clipper.AddPath(band, ClipperLib::ptClip, true);
        Paths cut;
        clipper.Execute(ClipperLib::ctIntersection, cut, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        grown.push_back(std::move(cut));
    }
    // Pairwise merges of neighbours: no step works on more than its share
    // until the last.
    while (grown.size() > 1) {
        std::vector<Paths> next;
        next.reserve((grown.size() + 1) / 2);
        for (size_t k = 0; k < grown.size(); k += 2) {
            if (keepGoing && !keepGoing())
                return false;
            if (k + 1 == grown.size()) {
                next.push_back(std::move(grown[k]));
                continue;
            }
            ClipperLib::Clipper clipper;
            clipper.AddPaths(grown[k], ClipperLib::ptSubject, true);
            clipper.AddPaths(grown[k + 1], ClipperLib::ptClip, true);
            Paths merged;
            clipper.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            next.push_back(std::move(merged));
        }
        grown.swap(next);
    }
    if (!grown.empty())
        out.insert(out.end(), grown[0].begin(), grown[0].end());
    return true;
}
} // namespace

bool GerberObject::GetRegionPaths(Paths& paths, double delta, const std::function<bool()>& keepGoing,
                                  size_t pieceVertices) const
{
    if (points.empty())
        return true;
    // A region of many vertices (a pour traced point by point) would keep the
    // clipping busy for minutes; within the tolerance its outline is the same.
    Path path = Translated(Thinned(points, gSettings.curveTolerance), Vector3());
    if (delta >= 0 && pieceVertices > 0 && path.size() > pieceVertices * 2) {
        // Still large: grown in bands across its longer side, with room for a
        // stop between them (bands across X are bands across Y of the
        // mirrored region).
        ClipperLib::cInt minX = path[0].X, maxX = path[0].X, minY = path[0].Y, maxY = path[0].Y;
        for (const auto& p : path) {
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
        const bool across = maxX - minX > maxY - minY;
        auto mirror = [](Path& p) {
            for (auto& q : p)
                std::swap(q.X, q.Y);
        };
        if (across)
            mirror(path);
        Paths grown;
        GrowInBands(path, delta, pieceVertices, keepGoing, grown);
        for (Path& p : grown) {
            if (across) {
                mirror(p);
                ClipperLib::ReversePath(p);   // mirroring turned it round
            }
            paths.push_back(std::move(p));
        }
        return true;
    }
    ClipperLib::ClipperOffset offset(kMiterLimit, (double) Tolerance());
    offset.AddPath(path, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    Paths grown;
    offset.Execute(grown, (double) ClipperFromDouble(delta));
    paths.insert(paths.end(), grown.begin(), grown.end());
    return true;
}

bool GerberObject::GetPadPaths(Paths& paths, double delta) const
{
    if (aperture == nullptr || points.size() != 1)
        return false;
    const Vector3& at = points[0];
    Paths out;
    if (aperture->GetType() == GerberAperture::kMacro) {
        const auto* macro = dynamic_cast<const GerberApertureMacro*>(aperture);
        if (macro == nullptr)
            return false;
        for (const GerberMacroPolygon& polygon : macro->primitives)
            Combine(out, Paths{Translated(polygon.points, at)},
                    polygon.Exposure() < 0 ? ClipperLib::ctDifference : ClipperLib::ctUnion);
    } else {
        GerberPoints shape;
        aperture->GetOutline(shape);
        if (!shape.empty())
            out.push_back(Translated(shape, at));
    }
    if (delta != 0)
        Offset(out, delta);
    paths.insert(paths.end(), out.begin(), out.end());
    return true;
}

bool GerberObject::GetHolePaths(Paths& paths, double delta) const
{
    if (aperture == nullptr || points.size() != 1)
        return false;
    Paths out;
    GerberPoints shape;
    aperture->GetHole(shape);
    if (!shape.empty())
        out.push_back(Translated(shape, points[0]));
    if (delta != 0 && !out.empty())
        Offset(out, -delta);
    paths.insert(paths.end(), out.begin(), out.end());
    return true;
}

bool GerberObject::GetTrackPaths(Paths& paths, double delta) const
{
    if (aperture == nullptr)
        return false;
    GerberPoints stroke;
    if (!aperture->GetStroke(stroke) || stroke.empty())
        return true;
    Paths hulls;
    GerberPoints swept, hull;
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        swept.clear();
        for (const Vector3& s : stroke) {
            swept.emplace_back(s.x + points[k].x, s.y + points[k].y, 0);
            swept.emplace_back(s.x + points[k + 1].x, s.y + points[k + 1].y, 0);
        }
        std::sort(swept.begin(), swept.end(),
                  [](const Vector3& a, const Vector3& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        if (!ConvexHullMelkman(swept, hull))
            ConvexHullMonotone(swept, hull);
        if (!hull.empty())
            hulls.push_back(Translated(hull, Vector3()));
    }
    Offset(hulls, delta);
    paths.insert(paths.end(), hulls.begin(), hulls.end());
    return true;
}

bool Gerber2GCode::BuildOutline(bool usePolygons, bool useTracks, bool usePads, double delta, bool usePadsWithHoles,
                                int /*passIndex*/, int passCount, Paths& out)
{
    if (objects.empty() || passCount < 1)
        return true;
    const int64_t tolerance = Tolerance();
    const double step = 1.0 / ((double) objects.size() * passCount);
    double fraction = 0;
    // Runs of consecutive objects of one polarity are merged with one union
    // (non-zero: each object's area as built is one filled region) and then
    // added to or cut from the outline so far, in file order.
    Paths outline, run;
    bool runClear = false;
    size_t runPoints = 0;   // a long run is applied in parts of about kRunPoints
    auto applyRun = [&] {
        if (run.empty())
            return;
        ClipperLib::Clipper clipper;
        clipper.AddPaths(outline, ClipperLib::ptSubject, true);
        clipper.AddPaths(run, ClipperLib::ptClip, true);
        clipper.Execute(runClear ? ClipperLib::ctDifference : ClipperLib::ctUnion, outline, ClipperLib::pftNonZero,
                        ClipperLib::pftNonZero);
        SimplifyPaths(outline, tolerance);
        run.clear();
    };
    try {
        Paths area, hole;
        for (const auto& object : objects) {
            area.clear();
            bool merged = false;
            // The outline keeps delta away from the copper: a dark object
            // grows by it, a clear one (copper taken away) shrinks by it, so
            // the tool never runs over copper that a clear object borders.
            const double d = object->clear ? -delta : delta;
            if (object->type == GerberObject::kTrack && useTracks) {
                merged = object->GetTrackPaths(area, d);
            } else if (object->type == GerberObject::kRegion && usePolygons) {
                merged = object->GetRegionPaths(area, d, [&] {
                    ReportProgress(std::min(stageBase + fraction / stageCount, 0.99));
                    return !stopped;
                });
            } else if (object->type == GerberObject::kFlash && usePads) {
                merged = object->GetPadPaths(area, d);
                hole.clear();
                if (merged && usePadsWithHoles && object->GetHolePaths(hole, d) && !hole.empty())
                    Combine(area, hole, ClipperLib::ctDifference);
                else if (merged && delta == 0 && area.size() == 1 && !ClipperLib::Orientation(area[0]))
                    ClipperLib::ReversePath(area[0]);   // a raw outline, clockwise
            }
            if (merged && !area.empty()) {
                if (object->clear != runClear || runPoints > kRunPoints) {
                    applyRun();
                    runPoints = 0;
                }
                runClear = object->clear;
                for (const Path& p : area)
                    runPoints += p.size();
                run.insert(run.end(), area.begin(), area.end());
            }
            fraction += step;
            ReportProgress(std::min(stageBase + fraction / stageCount, 0.99));
            if (stopped)
                return true;
        }
        applyRun();
    } catch (const std::exception& e) {
        if (error.empty()) {
            error = e.what();
            errorLine = 0;
        }
        Printf(";ERROR: %s", e.what());
        FlushLine();
        return false;
    }
    for (Path& path : outline) {
        if (path.size() >= 3 && !(path.front() == path.back()))
            path.push_back(path.front());
        out.push_back(std::move(path));
    }
    return true;
}
