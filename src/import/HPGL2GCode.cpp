#include "import/HPGL2GCode.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/SafeFile.h"
#include "core/TextHelpers.h"
#include "import/DxfHpglProgram.h"
#include "import/ImportFrame.h"
#include "interp/LineList.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

bool IsNumberChar(char c)
{
    return c == ' ' || c == '+' || c == ',' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

// value rounded half away from zero, when it fits an int.
bool RoundToInt(double value, int& out)
{
    const double r = std::round(value);
    if (!(r >= INT_MIN && r <= INT_MAX))
        return false;
    out = (int)r;
    return true;
}

bool In(const char* list, char a, char b)
{
    for (const char* p = list; p[0] != '\0' && p[1] != '\0'; p += 2)
        if (p[0] == a && p[1] == b)
            return true;
    return false;
}

// Read over with the numeric parameter text skipped.
const char* const kSkipNumbers = "CTPTDTSISRSUSLDIDRDUDVLOCPESBLPBCSCASAAFPGNRACADATBPBRBZCFCOCRDLECFIFNLALMMCMGMTNPPP"
                                 "QLRPSBSDSMSTTDTRULVSVZWU";
// Read over with the text up to ";" skipped.
const char* const kSkipToSemicolon = "LBZZTCSF";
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

void HPGL2GCode::ResetState()
{
    ResetModes();
    ResetPosition();
}

void HPGL2GCode::ResetModes()
{
    rotation = 0;
    relative = false;
    scale = Vector3(mmPerUnit, mmPerUnit, 1);
    polygonMode = false;
    polygonBuffer.clear();
    pendingPoints.clear();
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

std::vector<double> HPGL2GCode::ParseNumbers(const char* text, size_t length)
{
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
        if (!StrToDoubleChecked(field.c_str(), &v))
            v = 0;
        values.push_back(v);
    }
    return values;
}

void HPGL2GCode::AddVertex(const Vector3& millimetres)
{
    // Points waiting for their path count against the limit too.
    if (pointCount + (int64_t)pendingPoints.size() + (int64_t)polygonBuffer.size() >= kImportMaxPoints)
    {
        if (error.isEmpty())
            error = "Drawing with more than " + juce::String(kImportMaxPoints) + " points";
        return;
    }
    (polygonMode ? polygonBuffer : pendingPoints).push_back(millimetres);
}

void HPGL2GCode::StorePath(const std::vector<Vector3>& points, const std::vector<double>& bulges)
{
    if (error.isNotEmpty())
        return;
    pointCount += (int64_t)points.size();
    if (pointCount > kImportMaxPoints)
    {
        error = "Drawing with more than " + juce::String(kImportMaxPoints) + " points";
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
            AddVertex(TransformPoint(lastPosition));
            lastPosition = position;
            AddVertex(TransformPoint(position));
        }
        else
            lastPosition = position;
    }
    if (!polygonMode && penDown)
    {
        const bool twoEqual = pendingPoints.size() == 2 && pendingPoints[0].IsEqual(pendingPoints[1]);
        if (pendingPoints.size() >= 2 && !twoEqual)
            StorePath(pendingPoints);
        pendingPoints.clear();
    }
}

void HPGL2GCode::Circle(double R)
{
    if (!polygonMode)
    {
        const Vector3 c = TransformPoint(position);
        const double r = (scale.x + scale.y) / 2 * R;
        StorePath({Vector3(c.x, c.y + r, c.z), Vector3(c.x, c.y - r, c.z), Vector3(c.x, c.y + r, c.z)},
                  std::vector<double>{1.0, 1.0, 0.0});
        return;
    }
    // 5 degrees apart until past 360: the last point (365) closes the figure.
    for (int degrees = 5;; degrees += 5)
    {
        const double a = degrees * kDegree;
        AddVertex(TransformPoint(Vector3(position.x + R * std::cos(a), position.y + R * std::sin(a), position.z)));
        if (degrees > 360)
            break;
    }
}

void HPGL2GCode::Arc(const Vector3& C, double S)
{
    // Into (0, 360] or [-360, 0); a sweep that is no number draws nothing.
    if (!std::isfinite(S) || S == 0)
        return;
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
    if (!polygonMode)
    {
        const Vector3 tc = TransformPoint(C);
        const Vector3 tp = TransformPoint(position);
        const Vector3 te = TransformPoint(E);
        const Vector3& start = S > 0 ? tp : te;
        const Vector3& end = S > 0 ? te : tp;
        const double w = AngleOf(start.x - tc.x, start.y - tc.y);
        const double r = (scale.x + scale.y) / 2 * R;
        auto at = [&](double angle) {
            return Vector3(tc.x + r * std::cos(angle), tc.y + r * std::sin(angle), tp.z);
        };
        if (std::fabs(S) == 360.0)
            // A full circle as two half circles, counter-clockwise.
            StorePath({at(w), at(w + kPi), at(w)}, std::vector<double>{1.0, 1.0, 0.0});
        else
        {
            const double v = AngleOf(end.x - tc.x, end.y - tc.y);
            double d = v - w;
            if (d < 0)
                d += 2 * kPi;
            StorePath({at(w), at(v)}, std::vector<double>{std::tan(d / 4), 0.0});
        }
    }
    else
    {
        AddVertex(TransformPoint(position));
        const double step = S > 0 ? chordStep : -chordStep;
        for (double a = a0; S > 0 ? a < a1 : a > a1;)
        {
            a += step;
            AddVertex(TransformPoint(Vector3(C.x + R * std::cos(a), C.y + R * std::sin(a), position.z)));
        }
    }
    position = E;
    lastPosition = E;
}

void HPGL2GCode::Rectangle(const Vector3& K)
{
    polygonBuffer.clear();
    const double z = position.z;
    StorePath({TransformPoint(position), TransformPoint(Vector3(position.x, K.y, z)), TransformPoint(Vector3(K.x, K.y, z)),
               TransformPoint(Vector3(K.x, position.y, z)), TransformPoint(position)});
}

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
        return;
    }
    userMin = Vector3(xmin, ymin, 0);
    userMax = Vector3(xmin + 1, ymin + 1, 0);
    p1 = Vector3(0, 0, 0);
    p2 = Vector3(xmax, ymax, 0);
    scale = Vector3(xmax * mmPerUnit, ymax * mmPerUnit, 1);
}

bool HPGL2GCode::Known(char a, char b, Params& params)
{
    if (In(kSkipToSemicolon, a, b))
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
        if (n >= 1 && RoundToInt(v[0], number))
            pen = number;
    }
    else if (is("PU"))
    {
        penDown = false;
        PlotCoordinates(v);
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
            polygonBuffer.clear();
        }
        else if (v[0] == 1)
            polygonMode = true;
        else if (v[0] == 2)
            polygonMode = false;
    }
    else if (is("EP") || is("FP"))
    {
        if (!polygonBuffer.empty())
            StorePath(polygonBuffer);
        polygonBuffer.clear();
    }
    else if (is("WG") || is("EW"))
        polygonBuffer.clear();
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

int HPGL2GCode::Parse(const juce::String& path, const Step& step)
{
    juce::String text;
    loadFailed = path.isEmpty() || !ReadTextFile(juce::File(path), text);
    if (loadFailed)
        return 0;
    return ParseText(text.toRawUTF8(), text.getNumBytesAsUTF8(), step);
}

int HPGL2GCode::ParseText(const char* text, size_t size, const Step& step)
{
    started = false;
    ResetState();
    int result = 1;
    size_t i = 0;
    size_t lineEnd = 0;
    while (i < size && error.isEmpty())
    {
        if (step && !step((double)i / (double)size))
            return 0;
        // One line: up to LF or CR; a NUL ends its scan.
        lineEnd = i;
        while (lineEnd < size && text[lineEnd] != '\n' && text[lineEnd] != '\r')
            ++lineEnd;
        size_t k = i;
        while (k < lineEnd && error.isEmpty())
        {
            const char c = text[k];
            if (c == '\0')
                break;
            if (c < 'A' || c > 'Z')
            {
                ++k;
                continue;
            }
            const char next = k + 1 < lineEnd ? text[k + 1] : '\0';
            if (!started)
            {
                if (c == 'I' && next == 'N')
                {
                    started = true;
                    ResetState();
                    k += 2;
                }
                else
                    ++k;
                continue;
            }
            Params params;
            if (IsLineEnd(next) || !Known(c, next, params))
            {
                result = 0;
                break;
            }
            k += 2;
            std::vector<double> values;
            if (params == Params::Numbers)
            {
                const size_t from = k;
                while (k < lineEnd && IsNumberChar(text[k]))
                    ++k;
                values = ParseNumbers(text + from, k - from);
            }
            else if (params == Params::ToSemicolon)
            {
                while (k < lineEnd && text[k] != ';' && text[k] != '\0')
                    ++k;
                if (k < lineEnd && text[k] == ';')
                    ++k;
            }
            Execute(c, next, values);
        }
        i = lineEnd + 1;
    }
    return error.isEmpty() ? result : 0;
}

bool HPGL2GCode::Generate(const ImportCADOptions& options, Interpreter::LineListCls& program)
{
    return DxfHpglProgram::Write(*this, options, program, options.UseToolChangePause, error);
}

HPGL2GCodeThread::HPGL2GCodeThread() : juce::Thread("HPGL2GCode")
{
}

HPGL2GCodeThread::~HPGL2GCodeThread()
{
    stopThread(-1);
}

void HPGL2GCodeThread::Start(const ImportCADOptions& options)
{
    static HPGL2GCodeThread thread;
    thread.StartConversion(options);
}

bool HPGL2GCodeThread::StartConversion(const ImportCADOptions& newOptions)
{
    return ImportFrame::Start(*this, [this, &newOptions] { options = newOptions; });
}

void HPGL2GCodeThread::run()
{
    ImportFrame::RunReporting(*this, [this](Interpreter::LineListCls& program, ImportProgress& progress) {
        HPGL2GCode converter;
        converter.Parse(options.FileName, [&progress](double f) { return progress.Step(f); });
        if (converter.LoadFailed() || progress.ShouldExit())
            return -1;
        program.SetFileName(options.FileName.toWideCharPointer());
        // A drawing refused shows its reason in the program it hands over.
        return converter.Generate(options, program) ? 1 : 0;
    });
}
