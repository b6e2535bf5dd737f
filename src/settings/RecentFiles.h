#pragma once
// The list of recently opened files, most recent first (full paths).
// LoadSettings refills it from the settings file and SaveSettings writes it back;
// the File menu shows it and opening a file puts the file in front.

#include <juce_core/juce_core.h>

extern juce::StringArray gRecentFiles;
