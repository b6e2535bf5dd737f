/*
 * Keeps one rectangle for the whole program; the window argument is ignored.
 */
#include "ui/toolkit/WindowArea.h"

namespace
{
juce::Rectangle<int> sMenuBarBounds;
}

juce::Rectangle<int> GetWindowArea(const juce::Component*)
{
    return sMenuBarBounds;
}

void SetWindowArea(juce::Rectangle<int> menuBarBounds)
{
    sMenuBarBounds = menuBarBounds;
}
