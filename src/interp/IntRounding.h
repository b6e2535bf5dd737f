#pragma once
// Whole numbers from word and parameter values: codes, tool and table
// numbers, counts and program names.

#include <cmath>

namespace Interpreter
{

// Rounded to the nearest integer, halves away from zero; NaN gives 0 and
// values beyond int are held at its ends, so no value makes the conversion
// undefined.
inline int RoundClampToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return (int)std::lround(v);
}

} // namespace Interpreter
