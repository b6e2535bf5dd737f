#pragma once
// Sampling of rational B-splines (NURBS) as the DXF import keeps them: a
// degree, a knot vector in file order and control points with weights.
//
// BSplineToPoints samples the curve at evenly spaced parameters over its knot
// range and frames the result so that it starts at the first and ends at the
// last control point. A knot index outside the knot array reads as 0.

#include <vector>

#include "core/Vector3.h"

struct BSplineControlPoint
{
    double x = 0, y = 0, z = 0;
    double w = 1;   // weight
};

// The most samples one curve is given.
constexpr int kBSplineMaxSamples = 100000;

// The basis function N(i, p) at u (Cox-de Boor; the degree-0 intervals are
// closed at both ends).
double BSplineBasis(int i, int p, const std::vector<double>& knots, double u);

// The point of the curve at u; false when the weighted basis sums to 0.
bool BSplinePoint(const std::vector<double>& knots, const std::vector<BSplineControlPoint>& controlPoints, int p,
                  double u, Vector3& point);

// Appends samples of the curve to output (N parameter samples, at most
// kBSplineMaxSamples). A degree below 1, or not below the number of control
// points, draws the control polygon. Without control points nothing is
// appended.
void BSplineToPoints(int N, std::vector<Vector3>& output, const std::vector<BSplineControlPoint>& controlPoints,
                     const std::vector<double>& knots, int p);
