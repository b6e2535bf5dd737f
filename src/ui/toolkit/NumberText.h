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
