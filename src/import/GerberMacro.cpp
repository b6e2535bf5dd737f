// The evaluation of aperture macros: the statements of a macro body, with
// their arithmetic on the AD's modifiers, become closed polygons.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/TextHelpers.h"
#include "expr/ExprEval.h"
#include "import/Gerber2GCode.h"

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrt2 = 1.4142135623730951;
// Points that may still be made; Take fails once they would run out.
struct Budget
{
    // Compared before it is reduced, so the unsigned count cannot wrap; a Take that fails leaves
    // it as it was.
    size_t left;
    bool Take(size_t n)
    {
        if (n > left)
            return false;
        left -= n;
        return true;
    }
};

// There is one part more than there are separators, and empty parts are kept: "1,,2" gives "1", ""
// and "2", and an empty text gives one empty part. Field positions therefore stay true, and
// EvalMacro can notice an empty statement.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::string TrimBlanks(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

// A modifier or field: a plain number, or a text that is none.
struct Value
{
    std::string text;
    // While this is false, number must not be used: Evaluate leaves such a modifier unbound and
    // Fields::Number refuses such a field. An infinite or NaN value counts as no number too.
    bool isNumber = false;
    double number = 0;

    static Value FromText(const std::string& t)
    {
        Value v;
        v.text = t;
        v.isNumber = StrToDoubleChecked(t.c_str(), &v.number) && std::isfinite(v.number);
        return v;
    }
    static Value FromNumber(double d)
    {
        Value v;
        v.isNumber = std::isfinite(d);
        v.number = d;
        return v;
    }
};

// Evaluates an expression of the macro syntax over the modifiers; false on
// an error of the expression library. Only the variables the text names are
// bound: the value list looks names up one by one.
bool Evaluate(const std::string& text, const std::vector<Value>& modifiers, double* result)
{
    // The text is rewritten for the expression library, on a copy. Letters become lower case
    // first, so that "X" and "x" both end up as "*"; "$" becomes "p" to make a variable name.
    // "$1X2" is parsed as "p1*2".
    std::string e = text;
    for (char& c : e) {
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
        if (c == 'x')
            c = '*';
        else if (c == '$')
            c = 'p';
    }
    // Every "p" followed by digits without a leading zero may be a variable
    // p1, p2, ...; any other name stays unbound as before.
    std::vector<size_t> named;
    for (size_t k = 0; k < e.size(); ++k) {
        if (e[k] != 'p' || k + 1 >= e.size() || e[k + 1] < '1' || e[k + 1] > '9')
            continue;
        size_t number = 0, d = k + 1;
        // The number stops growing once it exceeds the modifier count, so a long run of digits
        // cannot overflow. With 3 modifiers "p12" goes 1, then 12, and is left out below; the loop
        // still runs on to the end of the digits.
        for (; d < e.size() && e[d] >= '0' && e[d] <= '9'; ++d)
            number = number > modifiers.size() ? number : number * 10 + (size_t) (e[d] - '0');
        if (number >= 1 && number <= modifiers.size() && modifiers[number - 1].isNumber)
            named.push_back(number);
        // The outer loop's increment then continues at the first character after the digits.
        k = d - 1;
    }
    // A variable used several times in the text is bound once.
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    try {
        ExprEval::ValueList values;
        values.AddDefaultValues();
        for (size_t number : named)
            values.Add("p" + std::to_string(number), modifiers[number - 1].number);
        ExprEval::FunctionList functions;
        functions.AddDefaultFunctions();
        ExprEval::Expression expression;
        expression.SetValueList(&values);
        expression.SetFunctionList(&functions);
        expression.Parse(e);
        *result = expression.Evaluate();
        expression.Clear();
        return true;
    } catch (const ExprEval::Exception&) {
        return false;
    }
}

// The fields of one primitive, read in the strict forms.
class Fields
{
public:
    Fields(std::vector<Value> v, bool isMetric) : values(std::move(v)), metric(isMetric) {}

    size_t Count() const { return values.size(); }
    bool Has(size_t k) const { return k < values.size(); }

    // A field past the end reads as 0 and succeeds, while a field that is present but is no number
    // fails. Callers for which a missing field matters must check Count or Has themselves.
    bool Number(size_t k, double* out) const
    {
        if (k >= values.size()) {
            *out = 0;
            return true;
        }
        if (!values[k].isNumber)
            return false;
        *out = values[k].number;
        return true;
    }
    // Gives millimetres: without metric the field is taken as inches. The limit is checked after
    // the conversion, so it holds for the same physical size in both units. A missing field is a
    // length of 0.
    bool Length(size_t k, double* out) const
    {
        if (!Number(k, out))
            return false;
        if (!metric)
            *out *= 25.4;
        return std::fabs(*out) <= kGerberLengthLimit;
    }
    // Accepts whole values only, so 3.0 reads as 3 and 2.5 fails. The range is checked before the
    // cast, because converting a double that does not fit an int is undefined.
    bool Integer(size_t k, int* out) const
    {
        double d = 0;
        if (!Number(k, &d) || d != std::floor(d) || std::fabs(d) > 2147483647.0)
            return false;
        *out = (int) d;
        return true;
    }
    // Zero, which includes a missing field, becomes -1 and any other whole number 1. The result
    // travels as the z of the polygon's points; when the pad is built, polygons of negative
    // exposure are cut out and the others added.
    bool Exposure(size_t k, double* out) const
    {
        int e = 0;
        if (!Integer(k, &e))
            return false;
        *out = e == 0 ? -1.0 : 1.0;
        return true;
    }

private:
    std::vector<Value> values;
    bool metric;
};

// Starts at the corner (x0, y0) and runs counter-clockwise for positive sizes; z carries the
// exposure, not a height.
GerberMacroPolygon Rectangle(double x0, double y0, double w, double h, double z)
{
    GerberMacroPolygon p;
    p.points = {Vector3(x0, y0, z), Vector3(x0 + w, y0, z), Vector3(x0 + w, y0 + h, z), Vector3(x0, y0 + h, z)};
    return p;
}

// A circle polygon; false when it would need too many points.
bool Circle(std::vector<GerberMacroPolygon>& out, Budget& budget, double r, double cx, double cy, double z)
{
    // The step limit is tested first and the budget is charged before any point is made, so a
    // refused circle costs neither memory nor budget.
    const int n = GerberCircleCount(r);
    if (n > kGerberMaxSteps || !budget.Take((size_t) n))
        return false;
    GerberMacroPolygon p;
    GerberAppendCircle(p.points, r, cx, cy, z);
    out.push_back(std::move(p));
    return true;
}

// Builds the polygons of one primitive into made; rotation (degrees) about
// (rx, ry) is applied by the caller. False on a field that does not read.
// skip: the statement makes nothing.
bool BuildPrimitive(int code, const Fields& f, std::vector<GerberMacroPolygon>& made, Budget& budget,
                    double* rotation, double* rx, double* ry)
{
    // The count includes the code itself, which is field 0, so the field numbers below match the
    // positions in the statement. In the cases that test it, a count that does not fit skips the
    // primitive and lets the macro go on, whereas a field that does not read fails the whole
    // macro.
    const size_t n = f.Count();
    double e = 0;
    switch (code) {
    case 1: {
        if (n != 5 && n != 6)
            return true;
        double d, cx, cy, unused;
        if (!f.Exposure(1, &e) || !f.Length(2, &d) || !f.Length(3, &cx) || !f.Length(4, &cy))
            return false;
        if (n == 6 && !f.Number(5, &unused))
            return false;
        return Circle(made, budget, d / 2, cx, cy, e);
    }
    case 2:
    case 20: {
        if (n != 8)
            return true;
        double w, sx, sy, ex, ey;
        if (!f.Exposure(1, &e) || !f.Length(2, &w) || !f.Length(3, &sx) || !f.Length(4, &sy) || !f.Length(5, &ex) ||
            !f.Length(6, &ey) || !f.Number(7, rotation))
            return false;
        const double theta = AngleOf(ex - sx, ey - sy);
        // (dx, -dy) is half the width at right angles to the line, so adding and subtracting it at
        // both ends gives the four corners. A line along +x of width 2 has theta 0, dx 0 and dy 1:
        // its long sides lie at sy - 1 and sy + 1.
        const double h = w / 2, dx = h * std::sin(theta), dy = h * std::cos(theta);
        GerberMacroPolygon p;
        p.points = {Vector3(sx + dx, sy - dy, e), Vector3(ex + dx, ey - dy, e), Vector3(ex - dx, ey + dy, e),
                    Vector3(sx - dx, sy + dy, e)};
        made.push_back(std::move(p));
        *rx = *ry = 0;
        return true;
    }
    case 4: {
        if (n < 6)
            return true;
        int count = 0;
        if (!f.Exposure(1, &e) || !f.Integer(2, &count) || count < 0 || count > kGerberMaxSteps)
            return false;
        // The count leaves out the start point, so count + 1 points fill fields 3 to 2 * count + 4
        // and the rotation follows. A count of 4 means 5 points in fields 3 to 12 and the rotation
        // in field 13.
        const size_t rotationField = 2 * (size_t) count + 5;
        // Has is needed because Number would read a missing field as 0. As the rotation comes
        // last, its presence also proves that every coordinate before it is there.
        if (!f.Has(rotationField) || !f.Number(rotationField, rotation))
            return false;
        GerberMacroPolygon p;
        for (int k = 0; k <= count; ++k) {
            double px, py;
            if (!f.Length(3 + 2 * (size_t) k, &px) || !f.Length(4 + 2 * (size_t) k, &py))
                return false;
            p.points.emplace_back(px, py, e);
        }
        made.push_back(std::move(p));
        *rx = *ry = 0;
        return true;
    }
    case 5: {
        if (n != 7)
            return true;
        int count = 0;
        double cx, cy, d;
        // The order of the tests matters: the count is limited before the budget is charged, and a
        // negative count is charged as 0 instead of turning into a huge size_t. Such a count makes
        // no polygon.
        if (!f.Exposure(1, &e) || !f.Integer(2, &count) || !f.Length(3, &cx) || !f.Length(4, &cy) ||
            !f.Length(5, &d) || !f.Number(6, rotation) || count > kGerberMaxSteps ||
            !budget.Take(count > 0 ? (size_t) count : 0))
            return false;
        GerberMacroPolygon p;
        for (int k = 0; k < count; ++k) {
            // The first vertex lies on the +x side of the centre: a count of 4 with diameter 2
            // about (0, 0) gives (1, 0), (0, 1), (-1, 0) and (0, -1).
            const double a = kTwoPi * k / count;
            p.points.emplace_back(cx + d / 2 * std::cos(a), cy + d / 2 * std::sin(a), e);
        }
        if (!p.points.empty())
            made.push_back(std::move(p));
        *rx = cx;
        *ry = cy;
        return true;
    }
    case 6: {
        double cx, cy, outer, thickness, gap, chThickness, chLength;
        int rings = 0;
        if (!f.Length(1, &cx) || !f.Length(2, &cy) || !f.Length(3, &outer) || !f.Length(4, &thickness) ||
            !f.Length(5, &gap) || !f.Integer(6, &rings) || !f.Length(7, &chThickness) || !f.Length(8, &chLength) ||
            !f.Number(9, rotation))
            return false;
        // Each ring is a full dark disc followed by a smaller clear one, so the order of the
        // polygons must be kept. Outer diameter 10, thickness 1, gap 0.5 and 2 rings give the
        // radii 5 dark, 4 clear, 3.5 dark and 2.5 clear. The loop ends early once the radius is
        // used up, which can leave a solid disc in the middle.
        if (outer > 0 && thickness > 0 && gap > 0 && rings > 0) {
            double r = outer / 2;
            bool exposed = true;
            // The bound is computed as long long because twice a large ring count would overflow
            // an int.
            for (long long made_count = 0; r > 0 && made_count < 2LL * rings; ++made_count) {
                if (made_count >= kGerberMaxSteps || !Circle(made, budget, r, cx, cy, exposed ? 1.0 : -1.0))
                    return false;
                r -= exposed ? thickness : gap;
                exposed = !exposed;
            }
        }
        // The cross hair comes after the rings; made earlier, it would be cut by their clear
        // discs.
        if (chThickness > 0 && chLength > 0) {
            made.push_back(Rectangle(cx - chThickness / 2, cy - chLength / 2, chThickness, chLength, 1.0));
            made.push_back(Rectangle(cx - chLength / 2, cy - chThickness / 2, chLength, chThickness, 1.0));
        }
        *rx = cx;
        *ry = cy;
        return true;
    }
    case 7: {
        double cx, cy, outer, inner, gap;
        if (!f.Length(1, &cx) || !f.Length(2, &cy) || !f.Length(3, &outer) || !f.Length(4, &inner) ||
            !f.Length(5, &gap) || !f.Number(6, rotation))
            return false;
        *rx = cx;
        *ry = cy;
        // The two gap bars leave only points farther than gap / sqrt 2 from the centre. From gap =
        // outer / sqrt 2 on (about 7.07 for an outer diameter of 10) they would cover the whole
        // disc, so nothing is made.
        if (!(inner > 0 && outer > inner && gap < outer / kSqrt2))
            return true;
        if (!Circle(made, budget, outer / 2, cx, cy, 1.0))
            return false;
        // By the same measure, a hole that lies wholly under the bars is left out, since the bars
        // remove that area anyway.
        if (gap < inner / kSqrt2 && !Circle(made, budget, inner / 2, cx, cy, -1.0))
            return false;
        if (gap > 0) {
            // The bars reach 0.025 mm beyond the disc at each end, so that they cut right through
            // its rim.
            const double long_ = outer + 0.05;
            made.push_back(Rectangle(cx - gap / 2, cy - long_ / 2, gap, long_, -1.0));
            made.push_back(Rectangle(cx - long_ / 2, cy - gap / 2, long_, gap, -1.0));
        }
        return true;
    }
    case 21:
    case 22: {
        if (n != 7)
            return true;
        double w, h, px, py;
        if (!f.Exposure(1, &e) || !f.Length(2, &w) || !f.Length(3, &h) || !f.Length(4, &px) || !f.Length(5, &py) ||
            !f.Number(6, rotation))
            return false;
        const bool centre = code == 21;
        // Code 21 places the rectangle by its centre, code 22 by its lower left corner. A width of
        // 4 and height of 2 at (10, 10) spans x 8 to 12 and y 9 to 11 for 21, but x 10 to 14 and y
        // 10 to 12 for 22.
        made.push_back(Rectangle(centre ? px - w / 2 : px, centre ? py - h / 2 : py, w, h, e));
        *rx = px;
        *ry = py;
        return true;
    }
    default:
        return true;
    }
}
} // namespace

// Runs the statements in order, so an assignment affects only those after it. Polygons are
// appended to aperture.primitives and counted in totalPoints as each statement finishes; when a
// later statement fails, the earlier ones stay in both, so the caller must not take a false result
// for an untouched aperture.
bool Gerber2GCode::EvalMacro(GerberApertureMacro& aperture, const std::string& modifierText, bool isMetric)
{
    // Stars at either end are removed because Split would turn them into empty statements, which
    // are refused below. A body with nothing else in it is still refused.
    std::string body = aperture.body;
    size_t a = 0, b = body.size();
    while (a < b && body[a] == '*')
        ++a;
    while (b > a && body[b - 1] == '*')
        --b;
    body = body.substr(a, b - a);

    std::vector<Value> modifiers;
    // The test for an empty text is needed: Split would return one empty part, which is no number
    // and would fail the macro.
    if (!modifierText.empty()) {
        // At most kGerberMaxVariable modifiers, counted before they are split.
        if ((size_t) std::count(modifierText.begin(), modifierText.end(), 'X') >= (size_t) kGerberMaxVariable)
            return false;
        // Each must be a plain number: a modifier such as "nan" would read as
        // an unknown name, which the expression library takes as 0.
        for (const std::string& m : Split(modifierText, 'X')) {
            const std::string text = TrimBlanks(m);
            modifiers.push_back(Value::FromText(text));
            if (!modifiers.back().isNumber || text.find_first_of("0123456789") == std::string::npos)
                return false;
        }
    }

    // The points of all collected objects and macro apertures are limited
    // together.
    Budget budget{totalPoints < kGerberMaxPoints ? kGerberMaxPoints - totalPoints : 0};
    for (const std::string& rawStatement : Split(body, '*')) {
        const std::string statement = TrimBlanks(rawStatement);
        // A statement that begins with 0 is a comment and is skipped before its text is split or
        // evaluated.
        if (!statement.empty() && statement[0] == '0')
            continue;
        if (statement.empty())
            return false;
        std::vector<std::string> texts = Split(statement, ',');
        int code = 0;
        if (StrToIntChecked(TrimBlanks(texts[0]).c_str(), &code)) {
            if (code == 0)
                continue;
            std::vector<Value> values;
            // Field 0, the code, is kept so that the indices match. A field that is no plain
            // number is evaluated with the modifiers as they stand now. If that fails it stays a
            // text, which matters only if the primitive reads that field.
            for (size_t k = 0; k < texts.size(); ++k) {
                const std::string t = TrimBlanks(texts[k]);
                Value v = Value::FromText(t);
                double d = 0;
                if (k > 0 && !v.isNumber && Evaluate(t, modifiers, &d))
                    v = Value::FromNumber(d);
                values.push_back(v);
            }
            std::vector<GerberMacroPolygon> made;
            double rotation = 0, rx = 0, ry = 0;
            if (!BuildPrimitive(code, Fields(std::move(values), isMetric), made, budget, &rotation, &rx, &ry))
                return false;
            for (GerberMacroPolygon& p : made) {
                if (rotation != 0 && !p.points.empty())
                    p.Rotate(rotation, rx, ry);
                // Later calls start with a budget reduced by these points.
                totalPoints += p.points.size();
                aperture.primitives.push_back(std::move(p));
            }
            continue;
        }
        // An assignment: $n=expression.
        const std::vector<std::string> sides = Split(texts[0], '=');
        // Whatever has no integer code must be an assignment, with "$" first and exactly one "=".
        if (texts[0].empty() || texts[0][0] != '$' || sides.size() != 2)
            return false;
        // Without digits this gives 0, and a number too large saturates; the range test refuses
        // both.
        const long long number = std::strtoll(sides[0].c_str() + 1, nullptr, 10);
        if (number < 1 || number > kGerberMaxVariable)
            return false;
        double value = 0;
        if (!Evaluate(sides[1], modifiers, &value))
            return false;
        // Variables skipped over are set to 0: with 2 modifiers, an assignment to $5 also creates
        // $3 and $4 as 0. The expression was evaluated before this, so "$1=$1+1" uses the old $1.
        if (modifiers.size() < (size_t) number)
            modifiers.resize((size_t) number, Value::FromText("0"));
        modifiers[(size_t) number - 1] = Value::FromNumber(value);
    }
    return true;
}
