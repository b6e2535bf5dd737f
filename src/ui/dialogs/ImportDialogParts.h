#pragma once
// What the option dialogs of the drawing imports (DXF and HP-GL, Gerber,
// drill) share: the heading and group heading labels, setting up their row
// widgets, placing a row inside its column, the bottom row ("Enable
// Scripts", "OK", "Cancel") and the end through the enclosing window.
//
// Each dialog edits its record in place; every row widget carries the name
// of the record field it edits as its component id (a row of several boxes
// the name of its group), so that a reader of the window can find a row.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

namespace ImportDialogParts
{
// Rows are 22 pixels high; the gap between rows is the dialog's own.
constexpr int kRowHeight = 22;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 26;

// The dialog heading: bold 20 pixels, the text colour at 0.9 alpha, left-aligned.
void SetUpHeading(MyLabel& label, const juce::String& text);
// A group heading: plain 16 pixels.
void SetUpGroupHeading(MyLabel& label, const juce::String& text);

// A slider row on a field's value (shown held to the range; the field keeps
// its value until the operator changes the row).
void SetUpSlider(MySlider& slider, const char* id, const juce::String& label, double minimum, double maximum,
                 double interval, double step, double dragRange, double defaultValue, double value,
                 MyBaseComp::Listener* listener);

// A row of one box (a plain check box).
void SetUpBox(MyRadioButton& row, const char* id, const juce::String& label, const juce::String& text, bool ticked,
              int width, MyBaseComp::Listener* listener);

// Places a row at x, y: width pixels wide, but never beyond right (the edge
// of its column or the start of the next box on its line), its own height.
void Place(juce::Component& row, int x, int y, int width, int right, int height = kRowHeight);

// An integer field's value from a slider: truncated toward zero, held to the
// int32 range (a NaN is 0).
int32_t TruncatedInt(double value);

// Closes the window that holds the dialog with the result (2 OK, 1 Cancel);
// without such a window nothing happens. The window deletes itself with the
// dialog: nothing of it may be touched afterwards.
void CloseWindow(juce::Component& dialog, int result);
} // namespace ImportDialogParts
