#pragma once
// Pictures of the screen as the X server holds them (XGetImage on the root
// window), never read back through OpenGL or JUCE's own painting, so that a
// test sees what a person would: child windows (an OpenGL view), overlaps
// and all. Build XGrab.cpp into the test program.

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace GuiTest
{

// The screen area in physical pixels; an empty image when the X server
// cannot be reached or the area lies off the screen.
juce::Image GrabScreenArea(juce::Rectangle<int> area);

// The screen under the component (its bounds on screen, clipped to the screen).
juce::Image GrabComponent(juce::Component& component);

// Writes the image as a PNG (for a person to look at); false on failure.
bool SavePng(const juce::Image& image, const juce::File& file);

} // namespace GuiTest
