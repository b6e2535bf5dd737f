#include "core/ClipperCoords.h"

#include <cmath>

int64_t ClipperFromDouble(double x)
{
    const double v = x * 1e6;
    if (std::isnan(v))
        return 0;
    // 2^63 is the first double past the int64 range; converting anything at or
    // beyond it would be undefined.
    if (v >= 9223372036854775808.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    return (int64_t) v; // truncates toward zero
}

double ClipperToDouble(int64_t v)
{
    return (double) v / 1e6;
}

namespace
{
double Distance(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    // Differences and squares in 128 bits, so that no coordinate of the 64-bit
    // range overflows; the sum is exact up to its conversion to double.
    const __int128 dx = (__int128) b.X - (__int128) a.X;
    const __int128 dy = (__int128) b.Y - (__int128) a.Y;
    const unsigned __int128 ax = (unsigned __int128) (dx < 0 ? -dx : dx);
    const unsigned __int128 ay = (unsigned __int128) (dy < 0 ? -dy : dy);
    const unsigned __int128 limit = (unsigned __int128) 1 << 63;
    if (ax < limit && ay < limit)
        return std::sqrt((double) (ax * ax + ay * ay));
    // Beyond the clipping library's own range: doubles are exact enough here.
    return std::hypot((double) ax, (double) ay);
}
} // namespace

void SimplifyPath(ClipperLib::Path& path, int64_t distance)
{
    if (path.size() < 3)
        return;
    ClipperLib::IntPoint prev = path.front();
    double sum = 0.0;
    size_t i = 1;
    while (i + 1 < path.size())
    {
        sum += Distance(prev, path[i]);
        if (sum > (double) distance)
        {
            prev = path[i];
            sum = 0.0;
            ++i;
        }
        else
        {
            path.erase(path.begin() + (std::ptrdiff_t) i);
        }
    }
}

void SimplifyPaths(ClipperLib::Paths& paths, int64_t distance)
{
    for (ClipperLib::Path& p : paths)
        SimplifyPath(p, distance);
}
