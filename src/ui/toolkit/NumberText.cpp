#include "ui/toolkit/NumberText.h"

#include "core/TextHelpers.h"
#include "expr/ArithmeticText.h"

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
    const juce::String t = text.trim();
    if (t.isEmpty())
        return "Empty field";
    constexpr int kShown = 24;
    return "Not a number: " + (t.length() > kShown ? t.substring(0, kShown) + "..." : t);
}
