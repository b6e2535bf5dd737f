#pragma once
// Whole numbers from doubles without undefined conversions.

#include <cmath>
#include <cstdint>

// Truncated toward zero; NaN gives 0 and values beyond int32 are held at its
// ends.
inline int32_t TruncToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
