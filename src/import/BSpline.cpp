/*
 * Evaluates weighted B-splines and turns a curve into a list of points. BSplineToPoints shifts the
 * knots to start at 0, steps evenly through the parameter range and asks one BasisTable for the
 * basis values at each step. PointFromBasis then blends the control points with those values and
 * divides by their weighted sum. Samples without a usable sum are dropped, and the end control
 * points are added where the samples miss them.
 */
#include "import/BSpline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
double Knot(const std::vector<double>& knots, long long j)
{
    return (j >= 0 && j < (long long)knots.size()) ? knots[(size_t)j] : 0.0;
}

// The degree-0 value and the recursion step, shared by the direct basis and
// the table below so that both give the same values.
double Degree0(const std::vector<double>& t, long long j, double u)
{
    // Closed at both ends, so the last knot still lies in a span: with knots 0 0 1 1, u = 1 counts
    // in [0, 1].
    return (Knot(t, j) <= u && u <= Knot(t, j + 1)) ? 1.0 : 0.0;
}

double Step(const std::vector<double>& t, long long i, int p, double u, double left, double right)
{
    // A term over a zero-length span (repeated knots) stays 0 instead of dividing by zero.
    double a = 0, b = 0;
    const double ti = Knot(t, i), tip = Knot(t, i + p);
    if (tip != ti)
        a = (u - ti) / (tip - ti) * left;
    const double ti1 = Knot(t, i + 1), tip1 = Knot(t, i + p + 1);
    if (tip1 != ti1)
        b = (tip1 - u) / (tip1 - ti1) * right;
    return a + b;
}

// Every N(i, p) at u for i = 0 .. count - 1, level by level (each lower
// value computed once instead of 2^p times). Only the indices whose degree-0
// support can reach u are computed; the others stay 0.
class BasisTable
{
public:
    BasisTable(const std::vector<double>& knots, int count, int degree) : t(knots), c(count), p(degree)
    {
        // Evaluate's binary search needs finite, ascending knots and all c + p + 1 of them,
        // because a missing knot reads as 0 and would break the order. Otherwise every index is
        // computed.
        sorted = t.size() >= (size_t)c + (size_t)p + 1;
        for (size_t k = 0; sorted && k < t.size(); ++k)
            if (!std::isfinite(t[k]) || (k > 0 && t[k] < t[k - 1]))
                sorted = false;
        level.resize((size_t)c + (size_t)p);
    }

    // Fills values with N(i, p) at u for i < c.
    void Evaluate(double u, std::vector<double>& values)
    {
        const long long top = (long long)c + p - 1;   // last degree-0 index needed
        long long lo = 0, hi = top;
        if (sorted)
        {
            // N(j, 0) is 1 exactly for t_j <= u <= t_(j+1).
            lo = (long long)(std::lower_bound(t.begin(), t.end(), u) - t.begin()) - 1;
            // Knots 0 0 0 1 1 1 with c = 3, p = 2 at u = 1 give lo = 2 and hi = 5, which is cut to
            // top = 4.
            hi = (long long)(std::upper_bound(t.begin(), t.end(), u) - t.begin()) - 1;
            lo = std::max(lo, 0LL);
            hi = std::min(hi, top);
        }
        std::fill(level.begin(), level.end(), 0.0);
        for (long long j = lo; j <= hi; ++j)
            level[(size_t)j] = Degree0(t, j, u);
        for (int k = 1; k <= p; ++k)
        {
            // Works in place: ascending j reads level[j + 1] before it is overwritten. Each degree
            // reaches one index further left, hence lo - k, and has one value fewer, hence top -
            // k.
            const long long last = top - k;
            const long long from = std::max(0LL, lo - k);
            const long long to = std::min(hi, last);
            for (long long j = from; j <= to; ++j)
                level[(size_t)j] = Step(t, j, k, u, level[(size_t)j], level[(size_t)j + 1]);
            if (to + 1 <= top)
                level[(size_t)(to + 1)] = 0.0;
        }
        values.assign(level.begin(), level.begin() + c);
    }

private:
    // Held by reference: the knot vector must outlive the table.
    const std::vector<double>& t;
    int c, p;
    bool sorted;
    std::vector<double> level;
};

bool PointFromBasis(const std::vector<double>& basis, const std::vector<BSplineControlPoint>& cps, Vector3& point)
{
    double s = 0, x = 0, y = 0, z = 0;
    for (size_t i = 0; i < cps.size(); ++i)
    {
        const double g = basis[i] * cps[i].w;
        s += g;
        x += g * cps[i].x;
        y += g * cps[i].y;
        z += g * cps[i].z;
    }
    // Dividing by s also cancels the doubling at a simple inner knot, where two closed spans both
    // count: knots 0 0 1 2 2 with p = 1 give N(1, 1) = 2 at u = 1.
    if (s == 0 || !std::isfinite(s))
        return false;
    point.Set(x / s, y / s, z / s);
    return true;
}

Vector3 PositionOf(const BSplineControlPoint& cp)
{
    return Vector3(cp.x, cp.y, cp.z);
}
} // namespace

double BSplineBasis(int i, int p, const std::vector<double>& knots, double u)
{
    if (p <= 0)
        return Degree0(knots, i, u);
    // The table starts at index 0, so a negative i recurses directly.
    if (i < 0)
        return Step(knots, i, p, u, BSplineBasis(i, p - 1, knots, u), BSplineBasis(i + 1, p - 1, knots, u));
    BasisTable table(knots, i + 1, p);
    std::vector<double> values;
    table.Evaluate(u, values);
    return values[(size_t)i];
}

bool BSplinePoint(const std::vector<double>& knots, const std::vector<BSplineControlPoint>& controlPoints, int p,
                  double u, Vector3& point)
{
    if (controlPoints.empty() || p < 0)
        return false;
    BasisTable table(knots, (int)controlPoints.size(), p);
    std::vector<double> basis;
    table.Evaluate(u, basis);
    return PointFromBasis(basis, controlPoints, point);
}

void BSplineToPoints(int N, std::vector<Vector3>& output, const std::vector<BSplineControlPoint>& controlPoints,
                     const std::vector<double>& knots, int p)
{
    if (controlPoints.empty())
        return;
    const int c = (int)controlPoints.size();
    if (p < 1 || p >= c)
    {
        for (const auto& cp : controlPoints)
            output.push_back(PositionOf(cp));
        // A single point is added twice, so the result still has a start and an end.
        if (c == 1)
            output.push_back(PositionOf(controlPoints[0]));
        return;
    }
    N = std::min(N, kBSplineMaxSamples);

    double smallest = DBL_MAX;
    for (double k : knots)
        smallest = std::min(smallest, k);
    // Knots 2 2 2 3 4 4 4 become 0 0 0 1 2 2 2; with p = 2 that makes L = 2 and h = 0, and N = 5
    // samples u = 0, 0.5, 1, 1.5, 2.
    std::vector<double> work(knots.size());
    for (size_t k = 0; k < knots.size(); ++k)
        work[k] = knots[k] - smallest;
    const double L = work.empty() ? 0.0 : work.back();
    const double h = (size_t)p < work.size() ? work[(size_t)p] : 0.0;

    const Vector3 first = PositionOf(controlPoints.front());
    const Vector3 last = PositionOf(controlPoints.back());
    const size_t start = output.size();
    BasisTable table(work, c, p);
    std::vector<double> basis;
    for (int i = 0; i < N; ++i)
    {
        // N = 1 gives 0 / 0, a NaN that the next test skips.
        const double u = i * L / (N - 1);
        if (std::isnan(u) || u < h)
            continue;
        table.Evaluate(u, basis);
        Vector3 point;
        if (!PointFromBasis(basis, controlPoints, point))
            continue;
        // output may already hold earlier points, so start, not emptiness, tells whether this is
        // the curve's first.
        if (output.size() == start && !point.IsEqual(first))
            output.push_back(first);
        output.push_back(point);
    }
    // No sample was usable: a straight line joins the end points.
    if (output.size() == start)
    {
        output.push_back(first);
        output.push_back(last);
    }
    else if (!output.back().IsEqual(last))
        output.push_back(last);
}
