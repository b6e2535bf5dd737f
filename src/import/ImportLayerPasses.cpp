// The passes that rebuild a layer's list of paths: nearest-neighbour
// ordering, joining of touching paths and holding tabs.

#include <algorithm>
#include <functional>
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
        : paths(paths), reverse(allowReverse), taken(paths.size(), 0), ends(paths.size())
    {
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i] != nullptr) {
                remaining.push_back((int)i);
                ends[i].first = paths[i]->GetFirstPoint()->position;
                ends[i].last = paths[i]->GetLastPoint()->position;
            }
        Build();
    }

    // The index of the nearest remaining path (-1 when none is left) and
    // whether it is taken reversed; the path counts as taken from then on.
    int Take(const Position9& from, bool* reversed)
    {
        Best best;
        if (!IsSet(from.x) || !IsSet(from.y) || cellLive.empty()) {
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
        else if (left <= 64 && !cellLive.empty())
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
        const Ends& p = ends[(size_t)i];
        double d = ImportDistance(from, p.first);
        bool rev = false;
        if (reverse) {
            const double e = ImportDistance(from, p.last);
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
        entries.clear();
        cellStart.clear();
        cellLive.clear();
        loose.clear();
        left = (int)remaining.size();
        built = left;
    }

    void Build()
    {
        Compact();
        if (left <= 64)
            return;
        double minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
        for (int i : remaining) {
            const Position9& a = ends[(size_t)i].first;
            const Position9& b = ends[(size_t)i].last;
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
        const double count = std::max(1.0, (double)(left - (int)loose.size()));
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
        // One array of ends sorted by cell: count, then place.
        const size_t n = (size_t)nx * (size_t)ny;
        cellStart.assign(n + 1, 0);
        cellLive.assign(n, 0);
        const auto each = [this](const std::function<void(double, double, int)>& f) {
            for (int i : remaining) {
                const Position9& a = ends[(size_t)i].first;
                const Position9& b = ends[(size_t)i].last;
                if (!(IsSet(a.x) && IsSet(a.y) && (!reverse || (IsSet(b.x) && IsSet(b.y)))))
                    continue;
                f(a.x, a.y, i);
                if (reverse)
                    f(b.x, b.y, i);
            }
        };
        each([this](double x, double y, int) { ++cellStart[Cell(x, y) + 1]; });
        for (size_t c = 0; c < n; ++c)
            cellStart[c + 1] += cellStart[c];
        entries.resize((size_t)cellStart[n]);
        each([this](double x, double y, int i) {
            const size_t c = Cell(x, y);
            entries[(size_t)(cellStart[c] + cellLive[c]++)] = {x, y, i};
        });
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

    // The paths with an end in the cell. An end whose XY distance alone
    // exceeds the best distance cannot win nor tie: Z only adds (the sum
    // is built in the order of ImportDistance, so the rounding agrees).
    void Visit(const Position9& from, int cx, int cy, Best& best)
    {
        if (cx < 0 || cy < 0 || cx >= nx || cy >= ny)
            return;
        const size_t c = (size_t)cy * (size_t)nx + (size_t)cx;
        Entry* list = entries.data() + cellStart[c];
        int& live = cellLive[c];
        for (int k = 0; k < live;) {
            const Entry& e = list[k];
            if (taken[(size_t)e.path]) {
                list[k] = list[--live];
                continue;
            }
            double sum = 0;
            sum += (from.x - e.x) * (from.x - e.x);
            sum += (from.y - e.y) * (from.y - e.y);
            if (best.index < 0 || !(std::sqrt(sum) > best.distance))
                Consider(from, e.path, best);
            ++k;
        }
    }

    void Search(const Position9& from, Best& best)
    {
        const int cx = Column(from.x);
        const int cy = Row(from.y);
        const int rings = std::max(nx, ny);
        // Slack for the rounding of a position's cell.
        const double slack = 1e-9 * cellSize + 1e-12 * (std::fabs(from.x) + std::fabs(from.y));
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
            // Every cell not yet visited lies beyond a side of the square of
            // rings 0 to k that still has cells behind it.
            double bound = kInfinity;
            if (cx - k > 0)
                bound = std::min(bound, from.x - (originX + (cx - k) * cellSize));
            if (cx + k < nx - 1)
                bound = std::min(bound, originX + (cx + k + 1) * cellSize - from.x);
            if (cy - k > 0)
                bound = std::min(bound, from.y - (originY + (cy - k) * cellSize));
            if (cy + k < ny - 1)
                bound = std::min(bound, originY + (cy + k + 1) * cellSize - from.y);
            if (bound == kInfinity || (best.index >= 0 && bound - slack > best.distance))
                return;
        }
    }

    // The ends of every path, copied so that a search reads one array.
    struct Ends
    {
        Position9 first, last;
    };

    const std::vector<const ImportPath*>& paths;
    bool reverse;
    std::vector<char> taken;
    std::vector<Ends> ends;
    std::vector<int> remaining;
    std::vector<int> loose;
    struct Entry
    {
        double x, y;   // the end
        int path;
    };
    std::vector<Entry> entries;
    std::vector<int> cellStart;   // entries of cell c: cellStart[c], cellLive[c] of them
    std::vector<int> cellLive;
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
    // A path that starts an output path becomes it; the others are copied
    // onto it and destroyed with the emptied slots.
    juce::OwnedArray<ImportPath> joined;
    ImportPath* current = nullptr;
    for (int i = 0; i < paths.size(); ++i) {
        ImportPath* p = paths.getUnchecked(i);
        if (p == nullptr || p->GetPointCount() == 0)
            continue;
        if (current == nullptr ||
            ImportDistance(current->GetLastPoint()->position, p->GetFirstPoint()->position) > distance) {
            paths.set(i, nullptr, false);
            p->SetState(0);
            p->AppendJoined(nullptr);
            joined.add(p);
            current = p;
        } else {
            current->AppendJoined(p);
        }
    }
    paths.clear(true);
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
