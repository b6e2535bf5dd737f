#pragma once
// Reading what the operator typed into a number field. Every field that takes
// a typed number (the value boxes of the settings pages, the dialogs and the
// tool table, the panels' value editor, the point-pair cells) reads its text
// here, so a text is a value in one field exactly when it is in another.
//
// A text is a value only when all of it reads: a word, a number followed by
// anything, an emptied field and a number too large for a double are refused,
// never read as 0 or as their leading digits. The caller then keeps its old
// value and tells the operator (RefusedNumberMessage).

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

// The value of a field's text; false (value untouched) when the text is
// refused. Blanks around the text are ignored. A plain number is an optional
// sign, digits with at most one decimal point or decimal comma, and an
// optional exponent ("1e5" is 100000, "2,5E-3" is 0.0025); it is read without
// the C locale. With evaluate (the setting displayDoEval) a text that is no
// plain number may be an arithmetic expression ("2*3,5", "10/3", "2*PI");
// a name that is neither a constant nor assigned in the text refuses it.
bool ReadNumberText(const juce::String& text, bool evaluate, double& value);

// The short message for a refused text: "Empty field" or "Not a number: "
// followed by the text (its first 24 characters).
juce::String RefusedNumberMessage(const juce::String& text);

// What a field takes beyond a number that reads: a value in its range (both
// ends included) and, in a whole-number field, no fraction. A value outside
// the range is refused rather than held to the nearer end, since an end may
// mean something else to the field's owner (a speed of 0 is "no limit");
// a fraction is refused rather than rounded, since the next whole number is
// another thing (tool 3 for a typed 2.5). The default takes every number.
struct NumberFieldLimits
{
    // Without a finite minimum and maximum (minimum below maximum) no range
    // is checked.
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
    bool whole = false;
    // The decimals the field shows its values with: the message names the
    // range with them (a negative number counts as 0).
    int decimals = 0;

    bool HasRange() const { return std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum; }
};

// Reads the text as ReadNumberText does and checks the value against the
// field's limits. True with the value; false (value untouched) with the
// reason for the operator in refusal: RefusedNumberMessage's, or
// OutOfRangeMessage's, or NotWholeMessage's.
bool ReadFieldNumber(const juce::String& text, bool evaluate, const NumberFieldLimits& limits, double& value,
                     juce::String& refusal);

// "Out of range: 0.60 to 60000000.00": the range with the field's decimals,
// its minimum rounded up and its maximum rounded down to them, so that both
// numbers shown are taken when typed.
juce::String OutOfRangeMessage(const NumberFieldLimits& limits);

// "Not a whole number: " followed by the text (its first 24 characters).
juce::String NotWholeMessage(const juce::String& text);
