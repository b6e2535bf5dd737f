#pragma once
// Pieces the small value dialogs share: the title line, an axis slider with
// its letter, and closing the window that holds the dialog.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MySlider;

namespace DialogParts
{
// The title line: bold 20-pixel text, left-aligned, in the dialogs' text
// colour at 0.9 alpha.
void SetUpTitle(juce::Label& label, const juce::String& text);

// A slider for one axis, labelled "<letter>:", over +/-limit (100000 unless
// told) in steps of 0.0001, at value and width pixels wide.
std::unique_ptr<MySlider> MakeAxisSlider(char letter, double value, int width, double limit = 100000.0);

// Closes the window holding the dialog with the result. The window deletes
// itself with the dialog: the caller may touch nothing of it afterwards.
void CloseWindow(juce::Component& dialog, int result);
} // namespace DialogParts
