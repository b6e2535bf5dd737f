#include "import/Gerber2GCode.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/TextHelpers.h"
#include "import/ImportFrame.h"
#include "settings/SettingsStruct.h"

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kArcStep = 0.17453292519943295;   // 10 degrees
constexpr double kInch = 25.4;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string Trim(const std::string& s, bool (*strip)(char))
{
    size_t a = 0, b = s.size();
    while (a < b && strip(s[a]))
        ++a;
    while (b > a && strip(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

bool IsPercent(char c)
{
    return c == '%';
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool InRange(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kGerberLengthLimit;
}

// The characters from `from` on that pass `take`; blanks skipped when asked.
// The values after the first "A" and the first "B" of an image parameter,
// times unit; a letter that is absent or last leaves its value.
void ReadAB(const std::string& s, double unit, double* a, double* b)
{
    int p = Gerber2GCode::FindAfter(s, 'A', 0);
    if (p >= 0)
        *a = Gerber2GCode::ReadDouble(s, p) * unit;
    p = Gerber2GCode::FindAfter(s, 'B', 0);
    if (p >= 0)
        *b = Gerber2GCode::ReadDouble(s, p) * unit;
}

std::string Collect(const std::string& text, int from, bool (*take)(char), bool skipBlanks, int* next)
{
    std::string out;
    int p = from < 0 ? (int) text.size() : from;
    for (; p < (int) text.size(); ++p) {
        const char c = text[(size_t) p];
        if (take(c))
            out += c;
        else if (!(skipBlanks && (c == ' ' || c == '\t')))
            break;
    }
    if (next != nullptr)
        *next = p;
    return out;
}

bool IsIntChar(char c)
{
    return IsDigit(c) || c == '+' || c == '-';
}

bool IsNumberChar(char c)
{
    return IsIntChar(c) || c == '.';
}
} // namespace

double GerberObject::DistanceToLast(double px, double py) const
{
    if (points.empty())
        return 0;
    return std::hypot(px - points.back().x, py - points.back().y);
}

const Vector3* GerberObject::GetPoint(int index) const
{
    if (index < 0 || index >= GetPointCount())
        return nullptr;
    return &points[(size_t) index];
}

Gerber2GCode::Gerber2GCode()
{
    Reset();
}

Gerber2GCode::~Gerber2GCode() = default;

void Gerber2GCode::Reset()
{
    interpolation = 0;
    regionMode = false;
    metric = 0;
    multiQuadrant = 0;
    incremental = 0;
    trailingZeros = 0;
    xIntDigits = 2;
    xDecDigits = 3;
    yIntDigits = 2;
    yDecDigits = 3;
    polarityDark = 1;
    imageRotation = 0;
    mirrorA = mirrorB = false;
    offsetA = offsetB = 0;
    scaleA = scaleB = 1.0;
    dCode = lastDCode = 0;
    x = y = i = j = 0;
    prevX = prevY = 0;
    currentAperture = nullptr;
    currentPath = nullptr;
}

void Gerber2GCode::ClearLists()
{
    currentAperture = nullptr;
    currentPath = nullptr;
    while (!objects.empty())
        objects.pop_back();
    totalPoints = 0;
    apertures.clear();
    macros.clear();
}

void Gerber2GCode::Comment(const char* text, int lineNumber)
{
    Printf("%s; line:%d", text, lineNumber);
    FlushLine();
}

int Gerber2GCode::FindAfter(const std::string& text, char c, int from)
{
    if (from < 0)
        from = 0;
    const size_t p = text.find(c, (size_t) from);
    if (p == std::string::npos || p + 1 >= text.size())
        return -1;
    return (int) p + 1;
}

int Gerber2GCode::ReadInt(const std::string& text, int from, int* next)
{
    const std::string s = Collect(text, from, IsIntChar, false, next);
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int) v;
}

double Gerber2GCode::ReadDouble(const std::string& text, int from, int* next)
{
    const std::string s = Collect(text, from, IsNumberChar, true, next);
    return StrToDouble(s.c_str(), nullptr);
}

double Gerber2GCode::ReadCoordinate(const std::string& text, int from, int width, int* next)
{
    std::string s = Collect(text, from, IsNumberChar, true, next);
    if (width > 0) {
        int digits = 0;
        for (char c : s)
            digits += IsDigit(c) ? 1 : 0;
        for (; digits < width; ++digits)
            s += '0';
    }
    return StrToDouble(s.c_str(), nullptr);
}

void Gerber2GCode::ReportProgress(double fraction)
{
    if (progress != nullptr && !progress->Step(fraction))
        stopped = true;
}

bool Gerber2GCode::ParseText(const char* text, size_t size, const std::function<bool(size_t, size_t)>& step)
{
    std::string statement;
    bool inBlock = false;
    bool blankSoFar = true;
    int line = 1;
    for (size_t k = 0; k < size; ++k) {
        const char c = text[k];
        if (c == '\n')
            ++line;
        if (c == '\n' || c == '\r' || c == '\0')
            continue;
        if (!inBlock && c == '%' && blankSoFar) {
            inBlock = true;
            statement.assign(1, '%');
            continue;
        }
        statement += c;
        blankSoFar = blankSoFar && IsBlank(c);
        const bool ends = inBlock ? c == '%' : c == '*';
        if (!ends)
            continue;
        if (step && !step(k, size))
            return false;
        if (!Parse(statement, line))
            return false;
        statement.clear();
        inBlock = false;
        blankSoFar = true;
    }
    if (inBlock) {
        Comment(";ERROR: %", line);
        return false;
    }
    if (!blankSoFar)
        return Parse(statement, line);
    return true;
}

bool Gerber2GCode::Parse(const std::string& text, int lineNumber)
{
    if (!text.empty() && text[0] == '%')
        return HandleStatement(Trim(Trim(text, IsBlank), IsPercent), lineNumber);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('*', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty() || piece == "%")
            continue;
        if (!HandleStatement(Trim(Trim(piece, IsBlank), IsPercent), lineNumber))
            return false;
    }
    return true;
}

bool Gerber2GCode::HandleStatement(const std::string& s, int lineNumber)
{
    if (s.empty() || StartsWith(s, "G04"))
        return true;
    if (s[0] == 'G') {
        int next = 0;
        const int at = FindAfter(s, 'G', 0);
        const int g = at < 0 ? 0 : ReadInt(s, at, &next);
        switch (g) {
        case 1: interpolation = 0; break;
        case 2: interpolation = 1; break;
        case 3: interpolation = 2; break;
        case 4:
        case 54:
        case 55: break;
        case 36: regionMode = true; break;
        case 37: regionMode = false; break;
        case 70: metric = 0; break;
        case 71: metric = 1; break;
        case 74: multiQuadrant = 0; break;
        case 75: multiQuadrant = 1; break;
        case 90: incremental = 0; break;
        case 91: incremental = 1; break;
        default:
            Comment(";ERROR: G", lineNumber);
            return false;
        }
        const std::string rest = Trim(s.substr((size_t) next), IsBlank);
        return rest.empty() || HandleAfterG(rest, lineNumber);
    }
    return HandleAfterG(s, lineNumber);
}

bool Gerber2GCode::HandleAfterG(const std::string& s, int lineNumber)
{
    if (s[0] == 'D' || s[0] == 'X' || s[0] == 'Y')
        return DataBlock(s, lineNumber);
    currentPath = nullptr;
    if (StartsWith(s, "FS")) {
        int* expected = nullptr;
        int stage = 0;   // 1 X integer, 2 X decimal, 3 Y integer, 4 Y decimal
        for (size_t p = 2; p < s.size(); ++p) {
            const char c = s[p];
            if (std::strchr("AILTNGDM", c) != nullptr && c != 0) {
                if (c == 'A')
                    incremental = 0;
                else if (c == 'I')
                    incremental = 1;
                else if (c == 'L')
                    trailingZeros = 0;
                else if (c == 'T')
                    trailingZeros = 1;
                stage = 0;
            } else if (c == 'X') {
                stage = 1;
            } else if (c == 'Y') {
                stage = 3;
            } else if (stage != 0) {
                expected = stage == 1 ? &xIntDigits : stage == 2 ? &xDecDigits : stage == 3 ? &yIntDigits : &yDecDigits;
                *expected = IsDigit(c) ? c - '0' : 0;
                stage = stage == 1 ? 2 : stage == 3 ? 4 : 0;
            }
        }
        return true;
    }
    if (StartsWith(s, "MO")) {
        if (StartsWith(s, "MOIN"))
            metric = 0;
        else if (StartsWith(s, "MOMM"))
            metric = 1;
        else {
            Comment(";ERROR: MO", lineNumber);
            return false;
        }
        return true;
    }
    if (StartsWith(s, "AD")) {
        if (!ParseAperture(s, lineNumber)) {
            Comment(";ERROR: AD", lineNumber);
            return false;
        }
        return true;
    }
    if (StartsWith(s, "AM")) {
        ParseMacro(s);
        return true;
    }
    if (StartsWith(s, "SR")) {
        Comment(";Unsupported code SR", lineNumber);
        return true;
    }
    if (StartsWith(s, "LP")) {
        if (StartsWith(s, "LPD"))
            polarityDark = 1;
        else if (StartsWith(s, "LPC"))
            polarityDark = 0;
        else {
            Comment(";ERROR: LP", lineNumber);
            return false;
        }
        return true;
    }
    if (StartsWith(s, "AS")) {
        if (!StartsWith(s, "ASAXBY"))
            Comment(";Unsupported & deprecated code AS", lineNumber);
        return true;
    }
    if (StartsWith(s, "IN"))
        return true;
    if (StartsWith(s, "IP")) {
        if (StartsWith(s, "IPNEG"))
            Comment(";Unsupported & deprecated code IP", lineNumber);
        else if (!StartsWith(s, "IPPOS")) {
            Comment(";ERROR: IP", lineNumber);
            return false;
        }
        return true;
    }
    if (StartsWith(s, "IR")) {
        imageRotation = ReadDouble(s, 2);
        if (imageRotation != 0)
            Comment(";Unsupported & deprecated code IR", lineNumber);
        return true;
    }
    if (StartsWith(s, "MI")) {
        int p = FindAfter(s, 'A', 0);
        if (p >= 0)
            mirrorA = ReadInt(s, p) == 1;
        p = FindAfter(s, 'B', 0);
        if (p >= 0)
            mirrorB = ReadInt(s, p) == 1;
        if (mirrorA || mirrorB)
            Comment(";Unsupported & deprecated code MI", lineNumber);
        return true;
    }
    if (StartsWith(s, "OF")) {
        ReadAB(s, metric == 0 ? kGerberInchCoordinate : 1.0, &offsetA, &offsetB);
        if (offsetA != 0 || offsetB != 0)
            Comment(";Unsupported & deprecated code OF", lineNumber);
        return true;
    }
    if (StartsWith(s, "SF")) {
        ReadAB(s, 1.0, &scaleA, &scaleB);
        if (scaleA != 1 || scaleB != 1) {
            Printf(";Unsupported & deprecated code SF");
            FlushLine();
        }
        return true;
    }
    if (StartsWith(s, "LN"))
        return true;
    if (StartsWith(s, "IJ")) {
        if (!StartsWith(s, "IJ*") && !StartsWith(s, "IJALBL"))
            Comment(";Unsupported & deprecated code IJ", lineNumber);
        return true;
    }
    for (const char* code : {"IO", "PF", "KO", "RO"}) {
        if (StartsWith(s, code)) {
            Printf(";Unsupported & deprecated code %s", code);
            FlushLine();
            return true;
        }
    }
    if (s[0] == 'M')
        return true;
    Printf(";Unsupported & deprecated code %.2s; line:%d", s.c_str(), lineNumber);
    FlushLine();
    return true;
}

bool Gerber2GCode::ReadAxis(const std::string& s, char letter, bool xDigits, bool relative, double previous,
                            double* value, int lineNumber)
{
    const int p = FindAfter(s, letter, 0);
    if (p < 0)
        return true;
    const int intDigits = xDigits ? xIntDigits : yIntDigits;
    const int decDigits = xDigits ? xDecDigits : yDecDigits;
    double v = ReadCoordinate(s, p, trailingZeros == 1 ? intDigits + decDigits : 0) / std::pow(10.0, decDigits);
    if (metric == 0)
        v *= kGerberInchCoordinate;
    if (relative)
        v += previous;
    if (!InRange(v)) {
        Comment(";ERROR: Value out of range", lineNumber);
        return false;
    }
    *value = v;
    return true;
}

bool Gerber2GCode::DataBlock(const std::string& s, int lineNumber)
{
    dCode = lastDCode;
    x = prevX;
    y = prevY;
    i = j = 0;
    if (!ReadAxis(s, 'X', true, incremental == 1, prevX, &x, lineNumber) ||
        !ReadAxis(s, 'Y', false, incremental == 1, prevY, &y, lineNumber))
        return false;
    if (interpolation == 1 || interpolation == 2) {
        if (!ReadAxis(s, 'I', true, false, 0, &i, lineNumber) || !ReadAxis(s, 'J', false, false, 0, &j, lineNumber))
            return false;
        if (multiQuadrant == 0) {
            const bool right = x >= prevX, up = y >= prevY;
            bool negI = false, negJ = false;
            if (interpolation == 1) {
                if (right && !up)
                    negI = negJ = true;
                else if (right)
                    negJ = true;
                else if (!up)
                    negI = true;
            } else {
                if (!right && up)
                    negI = negJ = true;
                else if (!right)
                    negJ = true;
                else if (up)
                    negI = true;
            }
            if (negI)
                i = -i;
            if (negJ)
                j = -j;
        }
    }
    const int p = FindAfter(s, 'D', 0);
    if (p >= 0)
        dCode = ReadInt(s, p);
    if (dCode == 1) {
        if (!Draw(lineNumber))
            return false;
    } else if (dCode == 2) {
        currentPath = nullptr;
    } else if (dCode == 3) {
        currentPath = nullptr;
        auto flash = std::make_unique<GerberObject>();
        flash->type = GerberObject::kFlash;
        flash->aperture = currentAperture;
        flash->clear = polarityDark == 0;
        flash->AddPoint(x, y);
        ++totalPoints;
        objects.push_back(std::move(flash));
    } else if (dCode >= 4) {
        currentPath = nullptr;
        currentAperture = nullptr;
        for (const auto& a : apertures) {
            if (a->dCode == dCode) {
                currentAperture = a.get();
                break;
            }
        }
    }
    lastDCode = dCode;
    prevX = x;
    prevY = y;
    return true;
}

bool Gerber2GCode::Draw(int lineNumber)
{
    if (currentPath == nullptr) {
        auto path = std::make_unique<GerberObject>();
        path->type = regionMode ? GerberObject::kRegion : GerberObject::kTrack;
        path->aperture = currentAperture;
        path->clear = polarityDark == 0;
        path->AddPoint(prevX, prevY);
        ++totalPoints;
        currentPath = path.get();
        objects.push_back(std::move(path));
    }
    GerberObject& path = *currentPath;
    if (interpolation == 0) {
        if (path.DistanceToLast(x, y) != 0) {
            if (++totalPoints > kGerberMaxPoints) {
                Comment(";ERROR: Value out of range", lineNumber);
                return false;
            }
            path.AddPoint(x, y);
        }
        return true;
    }
    if (multiQuadrant == 0 && x == prevX && y == prevY)
        return true;
    const double r = std::sqrt(i * i + j * j);
    const double cx = prevX + i, cy = prevY + j;
    double a0 = AngleOf(prevX - cx, prevY - cy);
    double a1 = AngleOf(x - cx, y - cy);
    double sweep;
    const bool clockwise = interpolation == 1;
    if (clockwise) {
        if (a0 <= a1)
            a0 += kTwoPi;
        sweep = a0 - a1;
    } else {
        if (a0 >= a1)
            a1 += kTwoPi;
        sweep = a1 - a0;
    }
    double n = std::ceil(sweep / kArcStep);
    const double t = gSettings.curveTolerance;
    if (t > 0) {
        const double m = std::round(std::fabs(sweep) / std::acos(1 - t / r));
        if (m > n)
            n = m;
    }
    if (!(n >= 1))
        n = 1;
    if (n > kGerberMaxSteps || totalPoints + (size_t) n > kGerberMaxPoints) {
        Comment(";ERROR: Value out of range", lineNumber);
        return false;
    }
    const int steps = (int) n;
    totalPoints += (size_t) steps;
    for (int k = 1; k <= steps - 2; ++k) {
        const double a = clockwise ? a0 - k * sweep / (steps - 1) : a0 + k * sweep / (steps - 1);
        path.AddPoint(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    path.AddPoint(x, y);
    return true;
}

bool Gerber2GCode::ParseAperture(const std::string& s, int lineNumber)
{
    if (s.size() <= 4 || s[2] != 'D')
        return false;
    int next = 3;
    const int code = ReadInt(s, 3, &next);
    const size_t sep = s.find_first_of(",*%", (size_t) next);
    if (sep == std::string::npos)
        return false;
    const std::string name = s.substr((size_t) next, sep - (size_t) next);
    if (name == "C" || name == "R" || name == "O" || name == "P") {
        if (s[sep] != ',')
            return false;
        const double unit = metric == 0 ? kInch : 1.0;
        int pos = (int) sep + 1;
        // Parameter k: the first after the comma, each further after the next "X".
        int index = 0;
        auto read = [&](double* value, bool length) {
            if (index > 0) {
                const int at = FindAfter(s, 'X', pos);
                if (at < 0)
                    return false;
                pos = at;
            }
            ++index;
            *value = ReadDouble(s, pos, &pos) * (length ? unit : 1.0);
            return true;
        };
        std::unique_ptr<GerberAperture> made;
        GerberAperture* ap = nullptr;
        bool ok = true;
        int vertices = 0;
        double rotation = 0;
        if (name == "C") {
            auto c = std::make_unique<GerberApertureCircle>();
            read(&c->diameter, true) && read(&c->holeX, true) && read(&c->holeY, true);
            made = std::move(c);
        } else if (name == "R") {
            auto r = std::make_unique<GerberApertureRectangle>();
            read(&r->sizeX, true);
            r->sizeY = r->sizeX;
            read(&r->sizeY, true) && read(&r->holeX, true) && read(&r->holeY, true);
            made = std::move(r);
        } else if (name == "O") {
            auto o = std::make_unique<GerberApertureOval>();
            read(&o->sizeX, true);
            ok = read(&o->sizeY, true);
            ok && read(&o->holeX, true) && read(&o->holeY, true);
            made = std::move(o);
        } else {
            auto p = std::make_unique<GerberAperturePoly>();
            read(&p->diameter, true);
            const int at = FindAfter(s, 'X', pos);
            ok = at >= 0;
            if (ok) {
                ++index;
                pos = at;
                p->vertices = vertices = ReadInt(s, pos, &pos);
                ok = vertices >= 3;
            }
            ok && read(&p->rotation, false) && read(&p->holeX, true) && read(&p->holeY, true);
            rotation = p->rotation;
            made = std::move(p);
        }
        made->dCode = code;
        ap = made.get();
        apertures.push_back(std::move(made));
        if (!ok)
            return false;
        const double largest = ap->GetLargestSize();
        if (!InRange(largest) || !InRange(rotation) || vertices > kGerberMaxSteps ||
            GerberCircleCount(largest / 2) > kGerberMaxSteps) {
            Comment(";ERROR: Value out of range", lineNumber);
            return false;
        }
        return true;
    }
    const GerberApertureMacro* definition = nullptr;
    for (const auto& m : macros) {
        if (m->name == name) {
            definition = m.get();
            break;
        }
    }
    if (definition == nullptr) {
        Comment(";ERROR: Macro missing", lineNumber);
        return false;
    }
    auto macro = std::make_unique<GerberApertureMacro>();
    macro->name = definition->name;
    macro->body = definition->body;
    macro->dCode = code;
    std::string modifiers;
    if (sep + 1 < s.size()) {
        modifiers = s.substr(sep + 1);
        modifiers = Trim(modifiers, [](char c) { return c == '*'; });
    }
    if (!EvalMacro(*macro, modifiers, metric == 1)) {
        Comment(";ERROR: Macro definition", lineNumber);
        return false;
    }
    apertures.push_back(std::move(macro));
    return true;
}

void Gerber2GCode::ParseMacro(const std::string& s)
{
    const size_t star = s.find('*', 2);
    if (star == std::string::npos)
        return;
    const std::string name = s.substr(2, star - 2);
    for (const auto& m : macros)
        if (m->name == name)
            return;
    auto macro = std::make_unique<GerberApertureMacro>();
    macro->name = name;
    macro->body = s.substr(star);
    macros.push_back(std::move(macro));
}
