#pragma once
// Opening a document with the desktop's default application.
//
// The file's path goes to "xdg-open" as one argument of its own: no shell
// reads it, so quotes, "$", backticks or blanks in a profile path are only
// characters of a file name. xdg-open is found through PATH.

#include <juce_core/juce_core.h>

// Starts "xdg-open <full path>" detached (the launcher is not waited for and
// leaves no zombie behind). False when the process could not be started or
// the file is null; whether the application then opens is not known here.
bool OpenWithDefaultApplication(const juce::File& file);
