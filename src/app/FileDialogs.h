#pragma once
// The file dialogs of the File menu.

#include <juce_core/juce_core.h>

// The open dialog for a file kind (an import type, 1 for G-code programs)
// starting at the initial file or folder (may be empty). The chosen file, or
// an empty file when the operator cancelled.
juce::File ShowFileDialogOpen(int kind, const juce::File& initial);
