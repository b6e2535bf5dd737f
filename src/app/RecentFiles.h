#pragma once
// The list of recently opened files, most recent first (full paths).
// LoadSettings refills it from the settings file and SaveSettings writes it back.

#include <juce_core/juce_core.h>

extern juce::StringArray gRecentFiles;
