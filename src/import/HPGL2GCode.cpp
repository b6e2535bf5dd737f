/*
 * Reads HPGL plotter text and collects its drawing as paths of points and bulges, in one layer for
 * each pen number, from which a program is then written. ParseText scans the bytes, Known tells
 * how the parameters of a two-letter instruction are read, and Execute changes the plotter state
 * or draws. The state is kept in plotter or user units; TransformPoint turns a point into
 * millimetres as it is stored. Vertices gather in a pending list or in the polygon buffer until
 * StorePath makes a path of them. The first text put in the shared error ends the scan. Parse has
 * to come before Generate, and the thread class runs the two in that order in the background.
 */
#include "import/HPGL2GCode.h"

#include <climits>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/SafeFile.h"
#include "core/TextHelpers.h"
#include "import/DxfHpglProgram.h"
#include "import/ImportFrame.h"
#include "interp/LineList.h"
#include "settings/Settings.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// Separators count too, so one run takes a whole parameter list: from "PU10,20;PD" it takes
// "10,20". Exponents are not covered, so "1E3" ends the run at the E.
bool IsNumberChar(char c)
{
    return c == ' ' || c == '+' || c == ',' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

bool IsLineEnd(char c)
{
    // NUL counts as a line end, so a lone letter at the end of the text, for which the scan
    // supplies NUL as the second letter, is not looked up as an instruction.
    return c == '\n' || c == '\r' || c == '\0';
}

// value rounded half away from zero, when it fits an int.
bool RoundToInt(double value, int& out)
{
    const double r = std::round(value);
    // The negated form also refuses NaN, for which both comparisons are false. out keeps its old
    // value on failure.
    if (!(r >= INT_MIN && r <= INT_MAX))
        return false;
    out = (int)r;
    return true;
}

// The list is packed pairs and is stepped through by two, so letters on either side of a pair
// boundary never match. "FROD" holds FR and OD but not RO; a plain substring search would find RO
// there and class it wrongly.
bool In(const char* list, char a, char b)
{
    for (const char* p = list; p[0] != '\0' && p[1] != '\0'; p += 2)
        if (p[0] == a && p[1] == b)
            return true;
    return false;
}

// Read over with the numeric parameter text skipped.
const char* const kSkipNumbers = "CTPTSISRSUSLDIDRDUDVLOCPESBLPBCSCASAAFPGNRACADATBPBRBZCFCOCRDLECFIFNLALMMCMGMTNPPP"
                                 "QLRPSBSDSMSTTDTRULVSVZWU";
// Read over with the text up to ";" skipped.
const char* const kSkipToSemicolon = "ZZTCSF";
// The label terminator, after "IN" and "DT;".
constexpr char kEndOfText = '\x03';
// The most chords of an arc drawn as points.
constexpr int kMaxArcChords = 10000;

// The index just past the end of the line that holds k (LF or CR ends it).
size_t PastLineEnd(const char* text, size_t size, size_t k)
{
    while (k < size && text[k] != '\n' && text[k] != '\r')
        ++k;
    // For CR LF this is the index of the LF, which the scan then passes over because it is no
    // capital letter.
    return k < size ? k + 1 : size;
}
// Read over; their parameters are passed over by the scan.
const char* const kSkipNothing = "LTFTSSIWDCDPFRODOEOHOIOPOSPEPWRFRTSVPC";
// Carried out, with numeric parameters.
const char* const kInstructions = "INDFSPPUPDPAPRCIAAARRAEARRERPMEPFPWGEWIPIRSCROPS";
} // namespace

HPGL2GCode::HPGL2GCode()
{
    ResetState();
    started = false;
}

// Run for "IN" and at the start of each parse. Stored layers, the point count and the error are
// left alone, so an "IN" in mid-text keeps what has been drawn.
void HPGL2GCode::ResetState()
{
    ResetModes();
    ResetPosition();
}

// This is all that "DF" resets: the pen number, the pen state, the position and P1/P2 survive it.
void HPGL2GCode::ResetModes()
{
    rotation = 0;
    relative = false;
    // Only X and Y are converted from plotter units; a Z scale of 1 leaves Z as it is.
    scale = Vector3(mmPerUnit, mmPerUnit, 1);
    polygonMode = false;
    ClearPolygon();
    pendingPoints.clear();
    labelTerminator = kEndOfText;
}

void HPGL2GCode::ClearPolygon()
{
    polygonBuffer.clear();
    polygonBreaks.clear();
}

// Each entry of polygonBreaks is the buffer index just past the end of a sub-polygon. Empty
// sub-polygons are not recorded, so the entries strictly increase and a repeated call changes
// nothing.
void HPGL2GCode::BreakPolygon()
{
    if (!polygonBuffer.empty() && (polygonBreaks.empty() || polygonBreaks.back() != polygonBuffer.size()))
        polygonBreaks.push_back(polygonBuffer.size());
}

// Decides whether a circle stays a circle and can be stored with bulges. Signs are ignored, since
// mirroring keeps circles round, and the tolerance is relative to the larger scale.
bool HPGL2GCode::Isotropic() const
{
    const double x = std::fabs(scale.x), y = std::fabs(scale.y);
    return std::fabs(x - y) <= 1e-12 * std::max(x, y);
}

// Only one negative axis reverses the sense of rotation; two together make a half turn, which
// keeps it.
bool HPGL2GCode::Mirrored() const
{
    return (scale.x < 0) != (scale.y < 0);
}

// A chord spanning the angle 2h strays from its arc by r(1 - cos h), so the widest chord allowed
// has h = acos(1 - tolerance / r). With r = 10 and a tolerance of 0.01 it spans 0.0894 radians,
// and a full circle takes 70.2, rounded up to 71 chords.
int HPGL2GCode::ChordCount(double radius, double sweep) const
{
    // Chords within the curve tolerance on the larger of the scaled radii.
    const double r = std::fabs(radius) * std::max(std::fabs(scale.x), std::fabs(scale.y));
    const double tolerance = gSettings.curveTolerance;
    double n = 1;
    // Keeps the argument of acos above -1. A smaller radius gets a single chord.
    if (r > tolerance / 2)
        n = std::ceil(std::fabs(sweep) / (2 * std::acos(1 - tolerance / r)));
    // Catches NaN as well. An infinite n, as from a tolerance of 0, is brought down to
    // kMaxArcChords below, so the cast to int is in range.
    if (!(n >= 1))
        n = 1;
    return (int)std::min(n, (double)kMaxArcChords);
}

void HPGL2GCode::ResetPosition()
{
    pen = 0;
    penDown = false;
    dotPending = false;
    position = Vector3(0, 0, 0);
    lastPosition = Vector3(0, 0, 0);
    lastValid = true;
    plotSize = Vector3(48.0 * unitsPerInch, 36.0 * unitsPerInch, 0);
    p1 = Vector3(0, 0, 0);
    p2 = plotSize;
    userMin = p1;
    userMax = p2;
}

// Rotates counter-clockwise about the origin first and scales afterwards, so scale.x applies to
// the X axis of the rotated drawing. At 90 degrees (10, 5) becomes (-5, 10) before scaling. Angles
// other than 90, 180 and 270 leave the point unrotated.
Vector3 HPGL2GCode::TransformPoint(const Vector3& u) const
{
    double x = u.x, y = u.y;
    switch (rotation)
    {
    case 90:
        x = -u.y;
        y = u.x;
        break;
    case 180:
        x = -u.x;
        y = -u.y;
        break;
    case 270:
        x = u.y;
        y = -u.x;
        break;
    default:
        break;
    }
    return Vector3(x * scale.x, y * scale.y, u.z * scale.z);
}

// Splits at runs of spaces and commas, so "1,,2" gives two values and no empty one between them.
// ok may be null when the caller does not need to know of bad fields.
std::vector<double> HPGL2GCode::ParseNumbers(const char* text, size_t length, bool* ok)
{
    if (ok != nullptr)
        *ok = true;
    std::vector<double> values;
    std::string field;
    size_t i = 0;
    while (i < length)
    {
        while (i < length && (text[i] == ' ' || text[i] == ','))
            ++i;
        if (i >= length)
            break;
        const size_t start = i;
        while (i < length && text[i] != ' ' && text[i] != ',')
            ++i;
        field.assign(text + start, i - start);
        double v = 0;
        if (!StrToDoubleChecked(field.c_str(), &v) || !std::isfinite(v))
        {
            // A bad field still takes its place as 0, so the values after it keep their index.
            v = 0;
            if (ok != nullptr)
                *ok = false;
        }
        values.push_back(v);
    }
    return values;
}

// Expects a point that has already been through TransformPoint. At the limit the point is dropped
// and the error set, which ends the scan after the current instruction.
void HPGL2GCode::AddVertex(const Vector3& millimetres)
{
    // Points waiting for their path count against the limit too.
    if (pointCount + (int64_t)pendingPoints.size() + (int64_t)polygonBuffer.size() >= kImportMaxPoints)
    {
        if (error.isEmpty())
            error = "drawing with more than " + juce::String(kImportMaxPoints) + " points";
        return;
    }
    (polygonMode ? polygonBuffer : pendingPoints).push_back(millimetres);
}

// Makes one path on the layer of the current pen. bulges may be shorter than points: the missing
// ones are 0, a straight segment. A bulge belongs to the segment that starts at its point and is
// the tangent of a quarter of the arc's angle, so 1 is a half circle. Once an error is set nothing
// more is stored.
void HPGL2GCode::StorePath(const std::vector<Vector3>& points, const std::vector<double>& bulges)
{
    if (error.isNotEmpty())
        return;
    pointCount += (int64_t)points.size();
    if (pointCount > kImportMaxPoints)
    {
        error = "drawing with more than " + juce::String(kImportMaxPoints) + " points";
        return;
    }
    auto* path = new ImportPath();
    path->ReservePoints((int)points.size());
    for (size_t i = 0; i < points.size(); ++i)
        path->AddPoint(points[i], i < bulges.size() ? bulges[i] : 0.0);
    GetLayer("Pen: " + juce::String(pen))->AddPath(path);
}

void HPGL2GCode::PlotCoordinates(const std::vector<double>& values)
{
    for (size_t j = 0; j < values.size(); ++j)
    {
        if (j % 2 == 0)
        {
            position.x = values[j] + (relative ? position.x : 0.0);
            continue;
        }
        position.y = values[j] + (relative ? position.y : 0.0);
        if (penDown)
        {
            // Each segment adds both its ends, so inner points appear twice: from (0, 0),
            // "PD10,0,10,10" adds (0,0), (10,0), (10,0), (10,10).
            AddVertex(TransformPoint(lastPosition));
            lastPosition = position;
            AddVertex(TransformPoint(position));
        }
        else
        {
            // A pen-up move in polygon mode begins a sub-polygon.
            if (polygonMode)
                BreakPolygon();
            lastPosition = position;
        }
    }
    // Outside polygon mode the path ends with the instruction, so two PD in a row give two paths.
    // A single segment whose ends are equal is dropped.
    if (!polygonMode && penDown)
    {
        const bool twoEqual = pendingPoints.size() == 2 && pendingPoints[0].IsEqual(pendingPoints[1]);
        if (pendingPoints.size() >= 2 && !twoEqual)
            StorePath(pendingPoints);
        pendingPoints.clear();
    }
}

// Centred on the current position, which stays where it is.
void HPGL2GCode::Circle(double R)
{
    if (!polygonMode)
    {
        if (!Isotropic())
        {
            // Unequal X and Y scales make it an ellipse: chords.
            const int n = ChordCount(R, 2 * kPi);
            std::vector<Vector3> points;
            points.reserve((size_t)n + 1);
            for (int k = 0; k <= n; ++k)
            {
                // The last chord ends at angle 0 itself rather than at 2 pi, so the figure closes
                // on exactly its first point, without a rounding gap.
                const double a = k == n ? 0.0 : 2 * kPi * k / n;
                points.push_back(TransformPoint(
                    Vector3(position.x + R * std::cos(a), position.y + R * std::sin(a), position.z)));
            }
            StorePath(points);
            return;
        }
        // Equal scales keep the circle round, so two half circles between its top and bottom
        // points are enough. The direction does not matter for a full circle, hence no test for
        // mirroring.
        const Vector3 c = TransformPoint(position);
        const double r = std::fabs(scale.x * R);
        StorePath({Vector3(c.x, c.y + r, c.z), Vector3(c.x, c.y - r, c.z), Vector3(c.x, c.y + r, c.z)},
                  std::vector<double>{1.0, 1.0, 0.0});
        return;
    }
    // A circle is a sub-polygon of its own. 5 degrees apart until past 360:
    // the last point (365) closes the figure.
    BreakPolygon();
    // Gives 73 points whatever the radius; the curve tolerance applies only outside polygon mode.
    for (int degrees = 5;; degrees += 5)
    {
        const double a = degrees * kDegree;
        AddVertex(TransformPoint(Vector3(position.x + R * std::cos(a), position.y + R * std::sin(a), position.z)));
        if (degrees > 360)
            break;
    }
    BreakPolygon();
}

// C is the centre in the same units as position, and S the sweep in degrees, positive for
// counter-clockwise. The arc starts at the current position, which fixes the radius.
void HPGL2GCode::Arc(const Vector3& C, double S)
{
    // Into (0, 360] or [-360, 0); a sweep that is no number draws nothing.
    if (!std::isfinite(S) || S == 0)
        return;
    // fmod keeps the sign: -450 becomes -90, while 720 leaves 0 and is made a full 360.
    const double reduced = std::fmod(S, 360.0);
    S = reduced != 0 ? reduced : (S > 0 ? 360.0 : -360.0);
    if (C.x == position.x && C.y == position.y)
        return;
    const double R = std::hypot(position.x - C.x, position.y - C.y);
    if (!(R > 0) || !std::isfinite(R))
        return;
    const double a0 = std::atan2(position.y - C.y, position.x - C.x);
    const double a1 = a0 + S * kDegree;
    const Vector3 E(C.x + R * std::cos(a1), C.y + R * std::sin(a1), position.z);
    auto onArc = [&](double a) { return TransformPoint(Vector3(C.x + R * std::cos(a), C.y + R * std::sin(a), position.z)); };
    if (!polygonMode && !Isotropic())
    {
        // Unequal X and Y scales make it part of an ellipse: chords.
        const int n = ChordCount(R, S * kDegree);
        std::vector<Vector3> points;
        points.reserve((size_t)n + 1);
        points.push_back(TransformPoint(position));
        // Only the inner points are computed from the angle. The two ends are the start position
        // and E themselves, so the path meets its neighbours.
        for (int k = 1; k < n; ++k)
            points.push_back(onArc(a0 + (a1 - a0) * k / n));
        points.push_back(TransformPoint(E));
        StorePath(points);
    }
    else if (!polygonMode)
    {
        const Vector3 tc = TransformPoint(C);
        const Vector3 tp = TransformPoint(position);
        const Vector3 te = TransformPoint(E);
        // A mirroring scale turns the arc the other way.
        const bool counterClockwise = (S > 0) != Mirrored();
        // A clockwise arc is stored from its end to its start, so the path runs counter-clockwise
        // in either case and the bulge is not negative.
        const Vector3& start = counterClockwise ? tp : te;
        const Vector3& end = counterClockwise ? te : tp;
        const double w = AngleOf(start.x - tc.x, start.y - tc.y);
        const double r = std::fabs(scale.x) * R;
        auto at = [&](double angle) {
            return Vector3(tc.x + r * std::cos(angle), tc.y + r * std::sin(angle), tp.z);
        };
        // The exact comparison works because a full turn was assigned as the literal 360 above. It
        // needs its own case: start and end coincide, so the sweep taken from their angles would
        // come out near 0.
        if (std::fabs(S) == 360.0)
            // A full circle as two half circles, counter-clockwise.
            StorePath({at(w), at(w + kPi), at(w)}, std::vector<double>{1.0, 1.0, 0.0});
        else
        {
            const double v = AngleOf(end.x - tc.x, end.y - tc.y);
            // Brings the sweep into one positive turn. From 270 to 0 degrees the difference is
            // -270, raised to 90, and the bulge is tan(22.5 degrees) = 0.414.
            double d = v - w;
            if (d < 0)
                d += 2 * kPi;
            StorePath({at(w), at(v)}, std::vector<double>{std::tan(d / 4), 0.0});
        }
    }
    else
    {
        AddVertex(TransformPoint(position));
        // chordStep is added to a0, so it is in radians. Its sign follows the sweep; otherwise the
        // loop would move away from a1 and not end.
        const double step = S > 0 ? chordStep : -chordStep;
        for (double a = a0; S > 0 ? a < a1 : a > a1;)
        {
            a += step;
            AddVertex(onArc(a));
        }
    }
    // Both are moved so that the next PD segment starts at the end of the arc.
    position = E;
    lastPosition = E;
}

// K is the corner opposite the current position, which does not move. The outline is stored at
// once, even in polygon mode, and whatever the polygon buffer held is discarded.
void HPGL2GCode::Rectangle(const Vector3& K)
{
    ClearPolygon();
    const double z = position.z;
    StorePath({TransformPoint(position), TransformPoint(Vector3(position.x, K.y, z)), TransformPoint(Vector3(K.x, K.y, z)),
               TransformPoint(Vector3(K.x, position.y, z)), TransformPoint(position)});
}

// The values are xmin, xmax, ymin, ymax and an optional type. Fewer than four go back to plain
// plotter units. Otherwise the user window is fitted to P1/P2: "SC0,100,0,50" on 4000 by 2000
// plotter units makes a user unit 40 plotter units both ways. A window with its ends swapped gives
// a negative scale, which mirrors the drawing.
void HPGL2GCode::Scaling(const std::vector<double>& v)
{
    const size_t n = v.size();
    if (n <= 3)
    {
        scale = Vector3(mmPerUnit, mmPerUnit, 1);
        return;
    }
    const double xmin = v[0], xmax = v[1], ymin = v[2], ymax = v[3];
    if (n == 4 || v[4] < 2)
    {
        // A window without width or height scales nothing.
        if (xmax == xmin || ymax == ymin)
            return;
        userMin = Vector3(xmin, ymin, 0);
        userMax = Vector3(xmax, ymax, 0);
        scale = Vector3((p2.x - p1.x) / (xmax - xmin) * mmPerUnit, (p2.y - p1.y) / (ymax - ymin) * mmPerUnit, 1);
        if (n >= 5 && v[4] == 1)
        {
            // Isotropic: one user unit is as long across as up, the smaller
            // of the two, so that the drawing keeps its proportions.
            const double m = std::min(std::fabs(scale.x), std::fabs(scale.y));
            // copysign keeps the mirroring that taking the absolute values removed.
            scale = Vector3(std::copysign(m, scale.x), std::copysign(m, scale.y), 1);
        }
        return;
    }
    // From type 2 on, xmax and ymax are not window ends but plotter units per user unit. P1/P2 and
    // a user window one unit wide and high are set to match, so their ratio still equals the
    // scale.
    userMin = Vector3(xmin, ymin, 0);
    userMax = Vector3(xmin + 1, ymin + 1, 0);
    p1 = Vector3(0, 0, 0);
    p2 = Vector3(xmax, ymax, 0);
    scale = Vector3(xmax * mmPerUnit, ymax * mmPerUnit, 1);
}

// Tells the scan how to get past the parameters, not whether the instruction has an effect: those
// merely read over are accepted here and match no branch in Execute. params is set only when the
// result is true.
bool HPGL2GCode::Known(char a, char b, Params& params)
{
    if (a == 'L' && b == 'B')
        params = Params::Label;
    else if (a == 'D' && b == 'T')
        params = Params::Terminator;
    else if (In(kSkipToSemicolon, a, b))
        params = Params::ToSemicolon;
    else if (In(kSkipNothing, a, b))
        params = Params::None;
    else if (In(kInstructions, a, b) || In(kSkipNumbers, a, b))
        params = Params::Numbers;
    else
        return false;
    return true;
}

bool HPGL2GCode::Execute(char a, char b, const std::vector<double>& v)
{
    const size_t n = v.size();
    auto is = [a, b](const char* m) { return a == m[0] && b == m[1]; };
    if (is("IN"))
        ResetState();
    else if (is("DF"))
        ResetModes();
    else if (is("SP"))
    {
        int number;
        // A missing number, or one too large for an int, keeps the current pen.
        if (n >= 1 && RoundToInt(v[0], number))
            pen = number;
    }
    else if (is("PU"))
    {
        penDown = false;
        PlotCoordinates(v);
        // "PD;" followed by "PU;" touches the paper without moving and leaves a path of a single
        // point. A PU with coordinates makes no dot.
        if (n == 0 && dotPending)
            StorePath({TransformPoint(position)});
        dotPending = false;
    }
    else if (is("PD"))
    {
        penDown = true;
        PlotCoordinates(v);
        dotPending = n == 0;
    }
    else if (is("PA") || is("PR"))
    {
        // The mode outlasts this instruction and also governs the coordinates of later PU and PD.
        relative = is("PR");
        PlotCoordinates(v);
    }
    else if (is("CI"))
    {
        if (n >= 1)
            Circle(v[0]);
    }
    else if (is("AA") || is("AR"))
    {
        if (n >= 3)
            Arc(is("AA") ? Vector3(v[0], v[1], 0) : Vector3(position.x + v[0], position.y + v[1], 0), v[2]);
    }
    else if (is("RA") || is("EA") || is("RR") || is("ER"))
    {
        if (n >= 2)
            Rectangle(is("RA") || is("EA") ? Vector3(v[0], v[1], 0)
                                                       : Vector3(position.x + v[0], position.y + v[1], 0));
    }
    else if (is("PM"))
    {
        if (n == 0 || v[0] == 0)
        {
            polygonMode = true;
            ClearPolygon();
        }
        else if (v[0] == 1)
        {
            // Closes the sub-polygon: the next one is a path of its own.
            polygonMode = true;
            BreakPolygon();
        }
        else if (v[0] == 2)
        {
            // The buffer is kept after polygon mode ends, for a following EP or FP to turn into
            // paths.
            polygonMode = false;
            BreakPolygon();
        }
    }
    else if (is("EP") || is("FP"))
    {
        // One path per sub-polygon.
        size_t from = 0;
        // Runs once more than there are breaks, to take the points after the last one. Breaks {4}
        // in a buffer of 7 points give the ranges 0 to 4 and 4 to 7; an empty tail is skipped.
        for (size_t k = 0; k <= polygonBreaks.size() && error.isEmpty(); ++k)
        {
            const size_t to = k < polygonBreaks.size() ? polygonBreaks[k] : polygonBuffer.size();
            if (to > from)
                StorePath(std::vector<Vector3>(polygonBuffer.begin() + (long)from, polygonBuffer.begin() + (long)to));
            from = to;
        }
        ClearPolygon();
    }
    else if (is("WG") || is("EW"))
        ClearPolygon();
    else if (is("IP") || is("IR"))
    {
        if (n == 0)
        {
            p1 = Vector3(0, 0, 0);
            p2 = plotSize;
            userMin = p1;
            userMax = p2;
        }
        else if (is("IP") && n == 2)
        {
            // P2 follows P1 at the same distance, so it has to be computed before p1 is
            // overwritten. With P1 at (0, 0) and P2 at (100, 50), "IP10,10" moves P2 to (110, 60).
            p2 = Vector3(p2.x + v[0] - p1.x, p2.y + v[1] - p1.y, p2.z);
            p1 = Vector3(v[0], v[1], p1.z);
        }
        else if (is("IP") && n == 4)
        {
            p1 = Vector3(v[0], v[1], p1.z);
            p2 = Vector3(v[2], v[3], p2.z);
        }
        else if (is("IR") && (n == 2 || n == 4))
        {
            // Percentages are of the present P1/P2 window, so its size and old corner are saved
            // before p1 changes. On a window 200 wide starting at 0, 25 and 75 percent give 50 and
            // 150. With two values the window keeps its size.
            const double w = p2.x - p1.x, h = p2.y - p1.y;
            const Vector3 old = p1;
            p1 = Vector3(p1.x + w * v[0] / 100, p1.y + h * v[1] / 100, p1.z);
            p2 = n == 2 ? Vector3(p1.x + w, p1.y + h, p2.z)
                        : Vector3(old.x + w * v[2] / 100, old.y + h * v[3] / 100, p2.z);
        }
    }
    else if (is("SC"))
        Scaling(v);
    else if (is("RO"))
    {
        int angle = 0;
        // Reducing to one turn before the conversion lets even a huge angle fit an int.
        if (n >= 1 && !RoundToInt(std::fmod(std::round(v[0]), 360.0), angle))
            angle = 0;
        // Kept within one turn so that repeated rotations cannot overflow.
        rotation = ((plotSize.y >= plotSize.x ? rotation + angle : angle) % 360 + 360) % 360;
    }
    else if (is("PS"))
    {
        if (n == 2)
        {
            plotSize = Vector3(std::round(v[0] / unitsPerInch), std::round(v[1] / unitsPerInch), 0);
            if (v[0] < v[1])
                rotation = 90;
        }
    }
    return true;
}

// loadFailed is set only for a file that could not be read. A text that was read but refused
// returns 0 and leaves its reason in error, with the file name in front.
int HPGL2GCode::Parse(const juce::String& path, const Step& step)
{
    std::string text;
    const ImportFrame::FileRead read = ImportFrame::ReadFile(path, text, error);
    loadFailed = read == ImportFrame::FileRead::Unreadable;
    int result = 0;
    if (read == ImportFrame::FileRead::Read)
        result = ParseText(text.data(), text.size(), step);
    if (error.isNotEmpty())
        error = juce::File(path).getFileName() + ": " + error;
    return result;
}

// Returns 1 when every instruction was recognised, and 0 when a line was dropped, an error was set
// or step asked to stop. Only the last two end the scan early; paths stored until then remain.
int HPGL2GCode::ParseText(const char* text, size_t size, const Step& step)
{
    started = false;
    ResetState();
    int result = 1;
    size_t k = 0;
    size_t nextStep = 0;
    while (k < size && error.isEmpty())
    {
        // step may be empty. It is called at the start and then after at least kStepBytes more
        // bytes, not for each instruction.
        if (step && k >= nextStep)
        {
            if (!step((double)k / (double)size))
                return 0;
            nextStep = k + kStepBytes;
        }
        const char c = text[k];
        // A NUL ends its line.
        if (c == '\0')
        {
            k = PastLineEnd(text, size, k);
            continue;
        }
        // Passes over the separators between instructions, and the parameters of those classed as
        // Params::None.
        if (c < 'A' || c > 'Z')
        {
            ++k;
            continue;
        }
        const char next = k + 1 < size ? text[k + 1] : '\0';
        Params params;
        if (IsLineEnd(next) || !Known(c, next, params))
        {
            // Before the first "IN" the text around the plot (a job language
            // or printer language header) is passed over letter by letter.
            if (!started)
            {
                // One letter at a time, so that an "IN" at an odd offset is found: in "XIN" the
                // pair XI fails, and the next step meets IN. started matters only for unknown
                // pairs; a known one is carried out before "IN" too.
                ++k;
                continue;
            }
            // An unrecognised instruction drops the rest of its line.
            result = 0;
            k = PastLineEnd(text, size, k);
            continue;
        }
        if (c == 'I' && next == 'N')
            started = true;
        k += 2;
        std::vector<double> values;
        if (params == Params::Numbers)
        {
            const size_t from = k;
            while (k < size && IsNumberChar(text[k]))
                ++k;
            bool numbers = true;
            values = ParseNumbers(text + from, k - from, &numbers);
            if (!numbers)
            {
                const std::string field(text + from, std::min<size_t>(k - from, 40));
                error = "line " + juce::String((juce::int64)ImportFrame::LineOfOffset(text, size, from)) + ": " +
                        juce::String::charToString(c) + juce::String::charToString(next) + " parameters \"" +
                        juce::String(field.c_str()) + "\" are no finite numbers";
                break;
            }
        }
        else if (params == Params::ToSemicolon)
        {
            while (k < size && text[k] != ';' && !IsLineEnd(text[k]))
                ++k;
            if (k < size && text[k] == ';')
                ++k;
        }
        else if (params == Params::Label)
        {
            // The label runs to its terminator, over line ends too.
            while (k < size && text[k] != labelTerminator)
                ++k;
            if (k < size)
                ++k;
        }
        else if (params == Params::Terminator)
        {
            // "DT;" (or DT at the end) restores the default; "DTt[,mode];"
            // makes t the terminator (not NUL, LF, ESC or ";").
            if (k >= size || text[k] == ';' || text[k] == '\0' || text[k] == '\n' || text[k] == '\x1b')
                labelTerminator = kEndOfText;
            else
            {
                // Taken as a plain character, so even a capital letter is not read as the start of
                // an instruction. It holds until the next DT, DF or IN.
                labelTerminator = text[k];
                ++k;
                while (k < size && IsNumberChar(text[k]))
                    ++k;
            }
            if (k < size && text[k] == ';')
                ++k;
            continue;
        }
        Execute(c, next, values);
        // The loop runs only while error is empty, so an error found here came from this
        // instruction and gets its line number once.
        if (error.isNotEmpty())
            error = "line " + juce::String((juce::int64)ImportFrame::LineOfOffset(text, size, k)) + ": " + error;
    }
    return error.isEmpty() ? result : 0;
}

// Works on the layers gathered by an earlier Parse; a failure leaves its reason in error.
bool HPGL2GCode::Generate(const ImportCADOptions& options, Interpreter::LineListCls& program)
{
    return DxfHpglProgram::Write(*this, options, program, options.UseToolChangePause, error);
}

HPGL2GCodeThread::HPGL2GCodeThread() : juce::Thread("HPGL2GCode")
{
}

HPGL2GCodeThread::~HPGL2GCodeThread()
{
    // Waits without a time limit, because run() uses members of this object and must have ended
    // before they are destroyed.
    stopThread(-1);
}

void HPGL2GCodeThread::Start(const ImportCADOptions& options)
{
    // One thread object, made on the first call, serves every conversion.
    static HPGL2GCodeThread thread;
    thread.StartConversion(options);
}

bool HPGL2GCodeThread::StartConversion(const ImportCADOptions& newOptions)
{
    // newOptions is captured by reference, so the callback has to run before this call returns.
    // run() reads the member copy, and the caller's options need not outlive the call.
    return ImportFrame::Start(*this, [this, &newOptions] { options = newOptions; });
}

void HPGL2GCodeThread::run()
{
    ImportFrame::RunReporting(*this, [this](Interpreter::LineListCls& program, ImportProgress& progress) {
        HPGL2GCode converter;
        // The result is not tested: a drawing with unrecognised instructions still gives a
        // program. Only an unreadable file or a request to stop ends the run with -1.
        converter.Parse(options.FileName, [&progress](double f) { return progress.Step(f); });
        if (converter.LoadFailed() || progress.ShouldExit())
            return -1;
        program.SetFileName(options.FileName.toWideCharPointer());
        // A drawing refused shows its reason in the program it hands over.
        return converter.Generate(options, program) ? 1 : 0;
    });
}
