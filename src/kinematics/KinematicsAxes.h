#pragma once
// Small helpers shared by the kinematics models: the parameter list and the
// axis arrays of Forward and Inverse.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace KinematicsAxes {

// Writes parameter k, appending when the list is not that long yet.
inline void PutParam(std::vector<double>& params, std::size_t k, double v)
{
    if (k < params.size())
        params[k] = v;
    else
        params.push_back(v);
}

// out = in with its first axes replaced by the values of first (at most 9);
// the other axes pass unchanged. in and out may be the same array.
inline void WithFirstAxes(const double in[9], std::initializer_list<double> first, double out[9])
{
    double r[9];
    const std::size_t n = std::min<std::size_t>(first.size(), 9);
    std::copy_n(first.begin(), n, r);
    std::copy(in + n, in + 9, r + n);
    std::copy_n(r, 9, out);
}

} // namespace KinematicsAxes
