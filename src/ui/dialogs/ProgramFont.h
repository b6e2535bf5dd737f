#pragma once
// The monospaced face of the editor and the log window: the program
// listing's embedded face ("Inconsolata LGC").

#include <juce_gui_basics/juce_gui_basics.h>

// The face at the height, plain; the platform's monospaced face should the
// embedded one not load.
juce::Font ProgramTextFont(float height);
