#pragma once
// Where the main window keeps its menu bar: inside its own title bar. The
// title-bar drawing of the look-and-feel asks for these bounds so that the
// window's title text stays clear of the menu.
//
// The main window stores the bounds of its menu bar (in the window's own
// coordinates) whenever it lays itself out; until a main window exists the
// area is empty. Message thread only.

#include <juce_graphics/juce_graphics.h>

namespace juce
{
class Component;
}

// The bounds of the main window's menu bar (x, y, width, height); empty while
// no main window has stored them. The window argument is the window whose
// title bar is being drawn.
juce::Rectangle<int> GetWindowArea(const juce::Component* window);

// Stored by the main window's layout; an empty rectangle clears the area.
void SetWindowArea(juce::Rectangle<int> menuBarBounds);
