#pragma once
// Arithmetic in numeric input fields: the operator may type 2*PI or 10/3
// where a value is asked for.

#include <string>

// Evaluates the text with the expression library (the constants E and PI and
// the built-in functions). On success stores the result in `value` and
// returns true. Returns false and leaves `value` as it was when the text does
// not parse, the evaluation fails, or the result is not a finite number.
//
// A decimal comma is accepted as well as a decimal point ("2*3,5" is 7): a
// comma that does not separate the arguments of a function call is read as a
// decimal point. Numbers are read without the C library, so the result does
// not depend on the C locale.
//
// With ArithmeticRules::Lenient a name that is neither a constant (E, PI) nor
// assigned earlier in the text reads as 0, and so does a point without digits.
// ArithmeticRules::NumberField refuses both, so a word (or a lone ".") typed
// into a number field is no value. It also takes one expression only: a text
// with a ";" (a sequence of statements, whose last one would be the value) or
// a "#" (a comment, which would hide the rest of the text) is refused, so
// "12;5" is not 5 and "10 # mm" is not 10.
enum class ArithmeticRules
{
    Lenient,
    NumberField
};
bool EvalArithmeticText(const std::string& text, double& value, ArithmeticRules rules = ArithmeticRules::Lenient);
