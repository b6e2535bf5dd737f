#pragma once
// Pieces the small value dialogs share: the title line, an axis slider with
// its letter, OK and Cancel in the bottom-right corner, and closing the
// window that holds the dialog.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MySlider;

namespace DialogParts
{
// The title line: large bold text in the dialogs' text colour.
void SetUpTitle(juce::Label& label, const juce::String& text);

// A slider for one axis, labelled "<letter>:", over +/-100000 in steps of
// 0.0001, at value and width pixels wide.
std::unique_ptr<MySlider> MakeAxisSlider(char letter, double value, int width);

// Cancel in the bottom-right corner of the dialog, OK to its left.
void PlaceOkCancel(const juce::Component& dialog, juce::Component& ok, juce::Component& cancel, int margin,
                   int buttonWidth, int buttonHeight);

// Closes the window holding the dialog with the result. The window deletes
// itself with the dialog: the caller may touch nothing of it afterwards.
void CloseWindow(juce::Component& dialog, int result);
} // namespace DialogParts
