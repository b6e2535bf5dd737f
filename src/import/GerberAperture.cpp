/*
 * Turns the sizes of an aperture into points around (0, 0), appended to whatever the caller's list
 * already holds. Round shapes take their point count from GerberCircleCount, so pads, holes and
 * strokes of one radius get the same steps. The contours stay open: the first point is not
 * repeated at the end. Their direction differs, so callers cannot count on one: rectangles and
 * wide ovals run clockwise, circles, polygons and tall ovals counter-clockwise.
 */
#include "import/GerberAperture.h"

#include <algorithm>
#include <cmath>

#include "settings/SettingsStruct.h"

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegToRad = 3.141592653589793 / 180.0;

// The four corners of a w x h rectangle: lower left, upper left, upper
// right, lower right.
void AppendCorners(GerberPoints& list, double w, double h)
{
    list.emplace_back(-w / 2, -h / 2, 0);
    list.emplace_back(-w / 2, h / 2, 0);
    list.emplace_back(w / 2, h / 2, 0);
    list.emplace_back(w / 2, -h / 2, 0);
}

// The round stroke of a diameter; false (nothing appended) unless above 0.
bool RoundStroke(GerberPoints& list, double diameter)
{
    // Written as a negation so that a diameter that is not a number is refused as well.
    if (!(diameter > 0))
        return false;
    GerberAppendCircle(list, diameter / 2);
    return true;
}

// Takes absolute values, so a large negative size reaches the caller's limit check too.
double Largest(double a, double b, double c = 0, double d = 0)
{
    return std::max(std::max(std::fabs(a), std::fabs(b)), std::max(std::fabs(c), std::fabs(d)));
}
} // namespace

int GerberCircleCount(double r)
{
    // With curveTolerance 0.01 and r = 1 the angle is acos(0.99) = 0.1415, and 6.2832 / 0.1415 =
    // 44.4 gives 45 points.
    const double n = std::ceil(kTwoPi / std::acos(1.0 - gSettings.curveTolerance / r));
    // The acos is not a number once r is below half the tolerance; the negated test turns that
    // into 12.
    if (!(n >= 12))
        return 12;
    // Must come before the cast: a tolerance of 0 makes n infinite, which no int can hold.
    if (n > kGerberMaxSteps)
        return kGerberMaxSteps + 1;
    return (int) n;
}

void GerberAppendCircle(GerberPoints& list, double r, double cx, double cy, double z)
{
    const int n = GerberCircleCount(r);
    list.reserve(list.size() + (size_t) n);
    for (int k = 0; k < n; ++k) {
        const double a = kTwoPi * k / n;
        list.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a), z);
    }
}

void GerberApertureWithHole::GetHole(GerberPoints& list) const
{
    // holeX decides alone whether there is a hole; a holeY without it is ignored.
    if (!(holeX > 0))
        return;
    if (holeY > 0)
        AppendCorners(list, holeX, holeY);
    else
        GerberAppendCircle(list, holeX / 2);
}

double GerberApertureWithHole::LargestHole() const
{
    return Largest(holeX, holeY);
}

void GerberApertureCircle::GetOutline(GerberPoints& list) const
{
    GerberAppendCircle(list, diameter / 2);
}

bool GerberApertureCircle::GetStroke(GerberPoints& list) const
{
    return RoundStroke(list, diameter);
}

double GerberApertureCircle::GetLargestSize() const
{
    return Largest(diameter, LargestHole());
}

void GerberApertureRectangle::GetOutline(GerberPoints& list) const
{
    AppendCorners(list, sizeX, sizeY);
}

bool GerberApertureRectangle::GetStroke(GerberPoints& list) const
{
    if (!(sizeX > 0) || !(sizeY > 0))
        return false;
    AppendCorners(list, sizeX, sizeY);
    return true;
}

double GerberApertureRectangle::GetLargestSize() const
{
    return Largest(sizeX, sizeY, LargestHole());
}

// Two half circles joined by the straight sides. A 4 x 2 oval has r = 1 and h = 1, so its ends are
// centred at x = 1 and x = -1. Both passes include their end angles, which gives n + 2 points.
void GerberApertureOval::GetOutline(GerberPoints& list) const
{
    if (sizeX == sizeY) {
        GerberAppendCircle(list, sizeX / 2);
        return;
    }
    const bool wide = sizeX > sizeY;
    const double r = (wide ? sizeY : sizeX) / 2;
    const double h = (wide ? sizeX - sizeY : sizeY - sizeX) / 2;
    const int n = GerberCircleCount(r);
    const int m = n / 2;
    for (int pass = 0; pass < 2; ++pass) {
        const double shift = pass == 0 ? h : -h;
        for (int k = pass == 0 ? 0 : m; k <= (pass == 0 ? m : n); ++k) {
            const double a = kTwoPi * k / n;
            if (wide)
                list.emplace_back(shift + r * std::sin(a), r * std::cos(a), 0);
            else
                list.emplace_back(r * std::cos(a), shift + r * std::sin(a), 0);
        }
    }
}

bool GerberApertureOval::GetStroke(GerberPoints& list) const
{
    // The stroke is round with sizeX as its width; sizeY has no part in it.
    return RoundStroke(list, sizeX);
}

double GerberApertureOval::GetLargestSize() const
{
    return Largest(sizeX, sizeY, LargestHole());
}

void GerberAperturePoly::GetOutline(GerberPoints& list) const
{
    for (int k = 0; k < vertices; ++k) {
        const double a = kTwoPi * k / vertices + rotation * kDegToRad;
        list.emplace_back(diameter / 2 * std::cos(a), diameter / 2 * std::sin(a), 0);
    }
}

void GerberAperturePoly::GetHole(GerberPoints& list) const
{
    if (!(holeX > 0))
        return;
    if (holeY > 0) {
        // Marks where this hole begins, so that the rotation leaves points already in the list
        // alone.
        const size_t first = list.size();
        AppendCorners(list, holeX, holeY);
        if (rotation != 0) {
            const double c = std::cos(rotation * kDegToRad), s = std::sin(rotation * kDegToRad);
            for (size_t k = first; k < list.size(); ++k) {
                // Both old coordinates are copied first, because the new x would otherwise enter
                // the sum for y.
                const double x = list[k].x, y = list[k].y;
                list[k].x = c * x - s * y;
                list[k].y = s * x + c * y;
            }
        }
        return;
    }
    const double r = holeX / 2;
    const int n = GerberCircleCount(r);
    for (int k = 0; k < n; ++k) {
        const double a = kTwoPi * k / n;
        list.emplace_back(-r * std::sin(a), r * std::cos(a), 0);
    }
}

bool GerberAperturePoly::GetStroke(GerberPoints& list) const
{
    return RoundStroke(list, diameter);
}

double GerberAperturePoly::GetLargestSize() const
{
    return Largest(diameter, LargestHole());
}

// A turn of 90 degrees about (0, 0) takes (1, 0) to (0, 1). The z stays untouched since it carries
// the exposure.
void GerberMacroPolygon::Rotate(double angle, double cx, double cy)
{
    const double c = std::cos(angle * kDegToRad), s = std::sin(angle * kDegToRad);
    for (Vector3& p : points) {
        const double x = p.x - cx, y = p.y - cy;
        p.x = cx + c * x - s * y;
        p.y = cy + s * x + c * y;
    }
}
