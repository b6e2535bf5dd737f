#include "ui/toolkit/NumberText.h"

#include "core/TextHelpers.h"
#include "expr/ArithmeticText.h"
#include "settings/Translations.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The whole text as a plain decimal number (see ReadNumberText).
bool ReadPlainNumber(const std::string& text, double& value)
{
    std::string s = text;
    const size_t n = s.size();
    size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < n; ++i)
    {
        if (IsDigit(s[i]))
            ++digits;
        else if ((s[i] == '.' || s[i] == ',') && !point)
        {
            point = true;
            s[i] = '.';
        }
        else
            break;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        for (; i < n && IsDigit(s[i]); ++i)
            ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    const char* end = nullptr;
    const double v = StrToDouble(s.c_str(), &end);
    if (end != s.c_str() + n || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The text as the operator typed it, for a message: trimmed, its first 24
// characters.
juce::String Quoted(const juce::String& text)
{
    const juce::String t = text.trim();
    constexpr int kShown = 24;
    return t.length() > kShown ? t.substring(0, kShown) + "..." : t;
}

// Fixed-point text with the decimals, independent of the C locale; -0 reads 0.
juce::String Fixed(double v, int decimals)
{
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof(buffer), v + 0.0, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return {};
    juce::String text(buffer, static_cast<size_t>(r.ptr - buffer));
    // A minimum or maximum rounded to 0 from below shows no sign.
    if (text.startsWithChar('-') && text.containsOnly("-0."))
        text = text.substring(1);
    return text;
}

// The value rounded to the decimals, up or down; a value that is (within the
// rounding of its own digits) on the decimal grid stays where it is.
double RoundToDecimals(double v, int decimals, bool up)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = v * scale;
    if (!std::isfinite(scaled))
        return v;
    // The slack covers the rounding of the multiplication, never a digit.
    const double slack = std::max(1e-9, std::fabs(scaled) * 1e-12);
    const double k = up ? std::ceil(scaled - slack) : std::floor(scaled + slack);
    return k / scale;
}
} // namespace

bool ReadNumberText(const juce::String& text, bool evaluate, double& value)
{
    const std::string s = text.trim().toStdString();
    if (s.empty())
        return false;
    if (ReadPlainNumber(s, value))
        return true;
    return evaluate && EvalArithmeticText(s, value, ArithmeticRules::NumberField);
}

juce::String RefusedNumberMessage(const juce::String& text)
{
    if (text.trim().isEmpty())
        return Translate("NumberField/Empty field");
    return Translate("NumberField/Not a number") + ": " + Quoted(text);
}

bool ReadFieldNumber(const juce::String& text, bool evaluate, const NumberFieldLimits& limits, double& value,
                     juce::String& refusal)
{
    double v = 0.0;
    if (!ReadNumberText(text, evaluate, v))
    {
        refusal = RefusedNumberMessage(text);
        return false;
    }
    if (limits.HasRange() && (v < limits.minimum || v > limits.maximum))
    {
        refusal = OutOfRangeMessage(limits);
        return false;
    }
    if (limits.whole && v != std::trunc(v))
    {
        refusal = NotWholeMessage(text);
        return false;
    }
    value = v;
    return true;
}

juce::String OutOfRangeMessage(const NumberFieldLimits& limits)
{
    const int decimals = std::max(limits.decimals, 0);
    return Translate("NumberField/Out of range") + ": " +
           Fixed(RoundToDecimals(limits.minimum, decimals, true), decimals) + " " + Translate("NumberField/to") + " " +
           Fixed(RoundToDecimals(limits.maximum, decimals, false), decimals);
}

juce::String NotWholeMessage(const juce::String& text)
{
    return Translate("NumberField/Not a whole number") + ": " + Quoted(text);
}
