#pragma once
// Small helpers shared by the parts of MotorInterpolator.

#include <cmath>

#include "settings/SettingsStruct.h"

namespace MotorDetail
{

// Lengths, speeds and times at or below this count as zero.
constexpr double kEps = 1e-11;

// The cycle time, held to the range the settings allow.
inline double CycleTime()
{
    const double t = gSettings.cycleTime;
    if (!(t >= 0.001))
        return 0.001;
    return t > 0.5 ? 0.5 : t;
}

// A motor limit setting; 0 (none) for values at or below kEps and for
// values that are not numbers.
inline double LimitOf(double value)
{
    return (value > kEps && std::isfinite(value)) ? value : 0.0;
}

// The path bound that per-motor limits put on a segment of direction dir:
// the smallest limit / |component| over the motors that move and have a
// limit, at most cap.
inline double PathBound(const double* limits, const double* dir, double cap)
{
    double bound = cap;
    for (int j = 0; j < 9; ++j) {
        const double c = std::fabs(dir[j]);
        const double limit = LimitOf(limits[j]);
        if (c > kEps && limit > 0 && limit / c < bound)
            bound = limit / c;
    }
    return bound;
}

// length / time, 0 for a time of zero.
inline double Rate(double length, double time)
{
    return time > kEps ? length / time : 0.0;
}

} // namespace MotorDetail
