#pragma once
// Warnings of the application's own parts for the operator (a file that was
// refused, settings that will not be saved): written to the log and shown as
// an alert with one "OK", through the engine's alert queue. Without a main
// form the alert only waits in that queue; nothing blocks.

#include <juce_core/juce_core.h>

void ShowOperatorWarning(const juce::String& text);
