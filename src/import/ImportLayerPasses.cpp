// The passes that rebuild a layer's list of paths: nearest-neighbour
// ordering, joining of touching paths and holding tabs.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "import/ImportGeometry.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool IsSet(double v)
{
    return Position9::IsSetValue(v);
}

// The nearest path from a position, as a scan of the paths in their order
// finds it: the strictly nearest wins, ties go to the earlier path, and a
// path is taken reversed only when its last point is strictly nearer than its
// first. A grid over the ends of the remaining paths finds the same path
// without looking at every one: the XY distance to a cell is a lower bound of
// the distance, since Z adds nothing or something.
class NearestPath
{
public:
    NearestPath(const std::vector<const ImportPath*>& paths, bool allowReverse)
        : paths(paths), reverse(allowReverse), taken(paths.size(), 0)
    {
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i] != nullptr)
                remaining.push_back((int)i);
        Build();
    }

    // The index of the nearest remaining path (-1 when none is left) and
    // whether it is taken reversed; the path counts as taken from then on.
    int Take(const Position9& from, bool* reversed)
    {
        Best best;
        if (!IsSet(from.x) || !IsSet(from.y) || cells.empty()) {
            for (int i : remaining)
                if (!taken[(size_t)i])
                    Consider(from, i, best);
        } else {
            for (int i : loose)
                if (!taken[(size_t)i])
                    Consider(from, i, best);
            Search(from, best);
        }
        if (best.index < 0)
            return -1;
        taken[(size_t)best.index] = 1;
        --left;
        *reversed = best.reversed;
        if (left > 64 && left * 2 < built)
            Build();
        else if (left <= 64 && !cells.empty())
            Compact();
        return best.index;
    }

private:
    struct Best
    {
        double distance = kInfinity;
        int index = -1;
        bool reversed = false;
    };

    void Consider(const Position9& from, int i, Best& best) const
    {
        const ImportPath* p = paths[(size_t)i];
        double d = ImportDistance(from, p->GetFirstPoint()->position);
        bool rev = false;
        if (reverse) {
            const double e = ImportDistance(from, p->GetLastPoint()->position);
            if (e < d) {
                d = e;
                rev = true;
            }
        }
        if (std::isnan(d))
            d = kInfinity;
        if (best.index < 0 || d < best.distance || (d == best.distance && i < best.index)) {
            best.distance = d;
            best.index = i;
            best.reversed = rev;
        }
    }

    // Drops the taken paths from the list of the remaining ones.
    void Compact()
    {
        remaining.erase(std::remove_if(remaining.begin(), remaining.end(),
                                       [this](int i) { return taken[(size_t)i] != 0; }),
                        remaining.end());
        cells.clear();
        loose.clear();
        left = (int)remaining.size();
        built = left;
    }

    void Build()
    {
        Compact();
        if (left <= 64)
            return;
        std::vector<const Position9*> ends;
        double minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
        for (int i : remaining) {
            const Position9& a = paths[(size_t)i]->GetFirstPoint()->position;
            const Position9& b = paths[(size_t)i]->GetLastPoint()->position;
            const bool ok = IsSet(a.x) && IsSet(a.y) && (!reverse || (IsSet(b.x) && IsSet(b.y)));
            if (!ok) {
                loose.push_back(i);
                continue;
            }
            minX = std::min({minX, a.x, reverse ? b.x : a.x});
            maxX = std::max({maxX, a.x, reverse ? b.x : a.x});
            minY = std::min({minY, a.y, reverse ? b.y : a.y});
            maxY = std::max({maxY, a.y, reverse ? b.y : a.y});
        }
        const double width = maxX - minX;
        const double height = maxY - minY;
        if (!(width >= 0) || !std::isfinite(width) || !std::isfinite(height)) {
            // Nothing to grid, or ends too far apart to grid: scan them all.
            loose.clear();
            return;
        }
        const double count = std::max(1.0, (double)(left - (int)loose.size()) / 2);
        double cell = std::sqrt(std::max(width * height, 0.0) / count);
        if (!(cell > 0))
            cell = std::max(width, height) / count;
        if (!(cell > 0) || !std::isfinite(cell))
            cell = 1;
        nx = (int)std::min(std::ceil(width / cell) + 1, 4.0 * count + 1);
        ny = (int)std::min(std::ceil(height / cell) + 1, 4.0 * count + 1);
        nx = std::max(nx, 1);
        ny = std::max(ny, 1);
        originX = minX;
        originY = minY;
        cellSize = cell;
        cells.assign((size_t)nx * (size_t)ny, {});
        for (int i : remaining) {
            const Position9& a = paths[(size_t)i]->GetFirstPoint()->position;
            const Position9& b = paths[(size_t)i]->GetLastPoint()->position;
            if (!(IsSet(a.x) && IsSet(a.y) && (!reverse || (IsSet(b.x) && IsSet(b.y)))))
                continue;
            const size_t ca = Cell(a.x, a.y);
            cells[ca].push_back(i);
            if (reverse) {
                const size_t cb = Cell(b.x, b.y);
                if (cb != ca)
                    cells[cb].push_back(i);
            }
        }
    }

    int Column(double x) const
    {
        const double c = std::floor((x - originX) / cellSize);
        return c < 0 ? 0 : c >= nx ? nx - 1 : (int)c;
    }

    int Row(double y) const
    {
        const double r = std::floor((y - originY) / cellSize);
        return r < 0 ? 0 : r >= ny ? ny - 1 : (int)r;
    }

    size_t Cell(double x, double y) const { return (size_t)Row(y) * (size_t)nx + (size_t)Column(x); }

    void Visit(const Position9& from, int cx, int cy, Best& best)
    {
        if (cx < 0 || cy < 0 || cx >= nx || cy >= ny)
            return;
        std::vector<int>& list = cells[(size_t)cy * (size_t)nx + (size_t)cx];
        for (size_t k = 0; k < list.size();) {
            if (taken[(size_t)list[k]]) {
                list[k] = list.back();
                list.pop_back();
                continue;
            }
            Consider(from, list[k], best);
            ++k;
        }
    }

    void Search(const Position9& from, Best& best)
    {
        const int cx = Column(from.x);
        const int cy = Row(from.y);
        const int rings = std::max(nx, ny);
        for (int k = 0; k <= rings; ++k) {
            if (k == 0) {
                Visit(from, cx, cy, best);
            } else {
                for (int x = cx - k; x <= cx + k; ++x) {
                    Visit(from, x, cy - k, best);
                    Visit(from, x, cy + k, best);
                }
                for (int y = cy - k + 1; y <= cy + k - 1; ++y) {
                    Visit(from, cx - k, y, best);
                    Visit(from, cx + k, y, best);
                }
            }
            // Every cell beyond ring k lies at least k cells away; one cell
            // is given up for the rounding of the cell of a position.
            if (best.index >= 0 && (double)(k - 1) * cellSize > best.distance)
                return;
        }
    }

    const std::vector<const ImportPath*>& paths;
    bool reverse;
    std::vector<char> taken;
    std::vector<int> remaining;
    std::vector<int> loose;
    std::vector<std::vector<int>> cells;
    int left = 0;
    int built = 0;
    int nx = 0, ny = 0;
    double originX = 0, originY = 0, cellSize = 1;
};

// The point at the distance d from s along the segment s->q of length g,
// with the bulges of the two parts (m before, o after).
ImportPoint SplitPoint(const ImportPoint& s, const ImportPoint& q, double d, double g, bool isArc,
                       const ImportArc& arc, double* m, double* o)
{
    ImportPoint n;
    const double f = g > 0 ? d / g : 0;
    for (int k = 0; k < 9; ++k)
        n.position.axis[k] = s.position.axis[k] + (q.position.axis[k] - s.position.axis[k]) * f;
    *m = 0;
    *o = 0;
    if (isArc) {
        const double sigma = s.bulge > 0 ? 1.0 : -1.0;
        const double cx = arc.centreX;
        const double cy = arc.centreY;
        const double a0 = std::atan2(s.position.y - cy, s.position.x - cx);
        const double a1 = std::atan2(q.position.y - cy, q.position.x - cx);
        const double t = arc.radius > 0 ? a0 + sigma * d / arc.radius : a0;
        n.position.x = cx + arc.radius * std::cos(t);
        n.position.y = cy + arc.radius * std::sin(t);
        double first = sigma > 0 ? t - a0 : a0 - t;
        double second = sigma > 0 ? a1 - t : t - a1;
        if (first < 0)
            first += 2 * kPi;
        if (second < 0)
            second += 2 * kPi;
        *m = sigma * std::fabs(std::tan(first / 4));
        *o = sigma * std::fabs(std::tan(second / 4));
    }
    n.bulge = *o;
    return n;
}
} // namespace

void ImportLayer::OptimizeOrder(int allowReverse, int joinFlags, double dxMin, double dxMax, double dyMin,
                                double dyMax)
{
    if (paths.isEmpty())
        return;
    std::vector<const ImportPath*> candidates((size_t)paths.size(), nullptr);
    for (int i = 0; i < paths.size(); ++i) {
        ImportPath* p = paths[i];
        if (p != nullptr && p->GetPointCount() > 0 && p->GetState() != 2 && p->GetState() != 3) {
            p->SetState(0);
            candidates[(size_t)i] = p;
        }
    }
    std::vector<int> order;
    order.reserve(candidates.size());
    {
        NearestPath nearest(candidates, allowReverse != 0);
        Position9 current;   // (0, 0, 0)
        bool reversed = false;
        for (int i; (i = nearest.Take(current, &reversed)) >= 0;) {
            ImportPath* p = paths[i];
            p->SetState(2);
            if (reversed)
                p->Reverse();
            order.push_back(i);
            current = p->GetLastPoint()->position;
        }
    }

    // The new order; the paths never taken are destroyed.
    juce::OwnedArray<ImportPath> ordered;
    ordered.ensureStorageAllocated((int)order.size());
    for (int i : order)
        ordered.add(paths.getUnchecked(i));
    for (int i = paths.size(); --i >= 0;)
        if (candidates[(size_t)i] == nullptr)
            delete paths.getUnchecked(i);
    paths.clear(false);

    if ((joinFlags & 1) == 0 || ordered.size() < 2) {
        paths.swapWith(ordered);
        return;
    }
    ImportPath* kept = nullptr;
    for (int i = 0; i < ordered.size(); ++i) {
        ImportPath* p = ordered.getUnchecked(i);
        if (kept != nullptr) {
            const Position9& last = kept->GetLastPoint()->position;
            const Position9& first = p->GetFirstPoint()->position;
            const double dx = std::fabs(first.x - last.x);
            const double dy = std::fabs(first.y - last.y);
            if (dxMin - 1e-5 <= dx && dx <= dxMax + 1e-5 && dyMin - 1e-5 <= dy && dy <= dyMax + 1e-5) {
                for (int k = 0; k < p->GetPointCount(); ++k)
                    kept->AppendPoint(*p->GetPoint(k));
                delete p;
                continue;
            }
        }
        paths.add(p);
        kept = p;
    }
    ordered.clear(false);
}

void ImportLayer::JoinPaths(double distance)
{
    juce::OwnedArray<ImportPath> joined;
    ImportPath* current = nullptr;
    for (const ImportPath* p : paths) {
        if (p == nullptr || p->GetPointCount() == 0)
            continue;
        if (current == nullptr ||
            ImportDistance(current->GetLastPoint()->position, p->GetFirstPoint()->position) > distance) {
            current = new ImportPath();
            joined.add(current);
        }
        for (int k = 0; k < p->GetPointCount(); ++k) {
            const ImportPoint& point = *p->GetPoint(k);
            const ImportPoint* previous = current->GetLastPoint();
            if (previous != nullptr && previous->bulge == 0 && point.bulge == 0 &&
                point.position.IsEqual(previous->position))
                continue;
            current->AppendPoint(point);
        }
    }
    paths.swapWith(joined);
}

namespace
{
// The tab walk over one path of two or more points. Without pieces it only
// counts the points the pieces would hold; it stops counting beyond
// maxPoints (the walk may then be cut short).
int64_t TabWalk(const ImportPath& path, double tabDistance, double tabSize, double startOffset,
                juce::OwnedArray<ImportPath>* pieces, int64_t maxPoints)
{
    const int n = path.GetPointCount();
    ImportPath* piece = nullptr;
    int64_t count = 0;
    const auto open = [&](const ImportPoint& first) {
        if (pieces != nullptr) {
            piece = new ImportPath();
            pieces->add(piece);
            piece->AppendPoint(first);
        }
        ++count;
    };
    const auto add = [&](const ImportPoint& point) {
        if (piece != nullptr)
            piece->AppendPoint(point);
        ++count;
    };
    ImportPoint s = *path.GetPoint(0);
    open(s);
    bool cutting = true;
    double travelled = tabDistance - startOffset;
    for (int qi = 1; qi < n && count <= maxPoints;) {
        const ImportPoint& q = *path.GetPoint(qi);
        const bool isArc = std::fabs(s.bulge) > kImportMeasureArcBulge;
        ImportArc arc{};
        double g;
        if (isArc) {
            arc = ImportArcOf(s.position.x, s.position.y, q.position.x, q.position.y, s.bulge);
            g = arc.length;
        } else {
            g = ImportDistance(s.position, q.position);
        }
        if (!std::isfinite(g))
            g = 0;   // a segment of unset ends is not measured
        const double remaining = (cutting ? tabDistance : tabSize) - travelled;
        if (remaining > g) {
            if (cutting)
                add(q);
            travelled += g;
            s = q;
            ++qi;
            continue;
        }
        double m = 0, o = 0;
        const ImportPoint split = SplitPoint(s, q, remaining, g, isArc, arc, &m, &o);
        if (cutting) {
            if (piece != nullptr)
                piece->GetLastPoint()->bulge = m;
            add(split);
            if (tabSize > 0)
                cutting = false;
            else
                open(split);
        } else {
            open(split);
            cutting = true;
        }
        s = split;
        travelled = 0;
    }
    return count;
}
} // namespace

bool ImportLayer::InsertTabs(double tabDistance, double tabSize, double startOffset, int64_t maxPoints)
{
    if (!(tabDistance > 0) || !std::isfinite(tabDistance))
        return true;
    if (!std::isfinite(tabSize))
        tabSize = 0;
    if (!std::isfinite(startOffset))
        startOffset = 0;
    // Counted first, so that a refused pass holds no memory for its pieces.
    int64_t count = 0;
    for (const ImportPath* path : paths) {
        count += path->GetPointCount() < 2
                     ? path->GetPointCount()
                     : TabWalk(*path, tabDistance, tabSize, startOffset, nullptr, maxPoints - count);
        if (count > maxPoints)
            return false;
    }
    juce::OwnedArray<ImportPath> pieces;
    for (const ImportPath* path : paths) {
        if (path->GetPointCount() < 2)
            pieces.add(path->Clone());
        else
            TabWalk(*path, tabDistance, tabSize, startOffset, &pieces, maxPoints);
    }
    paths.swapWith(pieces);
    return true;
}
