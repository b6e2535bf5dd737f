#pragma once
// The monospaced face of the editor and the log window: "Inconsolata LGC".

#include <juce_gui_basics/juce_gui_basics.h>

// The face at the height, plain; the platform's monospaced face while
// "Inconsolata LGC" is not available.
juce::Font ProgramTextFont(float height);
