#pragma once
// Glue between millimetre doubles and the 64-bit integer coordinates of the
// polygon-clipping library (1e6 units per millimetre), and thinning of paths.

#include <cstdint>

#include <polyclipping/clipper.hpp>

// x * 1e6 truncated toward zero. A NaN gives 0; values beyond the 64-bit range
// are held at its ends.
int64_t ClipperFromDouble(double x);
// v / 1e6.
double ClipperToDouble(int64_t v);

// Thins a path in place: the first and last points stay; walking the points in
// between, the straight distances from the last kept point are added up, and a
// point stays once that sum exceeds distance (which then restarts from it);
// every other point is removed. Paths of fewer than three points are left alone.
void SimplifyPath(ClipperLib::Path& path, int64_t distance);
// SimplifyPath on every path of the list, in order.
void SimplifyPaths(ClipperLib::Paths& paths, int64_t distance);
