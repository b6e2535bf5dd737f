#pragma once
// The file dialogs every File command uses.
//
// A file kind selects the default extension and the filter of a dialog:
// 1 G-code programs, 2 DXF, 3 HP-GL, 4 Gerber, 5 Excellon drill, 6 CSV,
// 1001 settings files; any other kind (File/Open passes 0) offers every kind.

#include <juce_core/juce_core.h>

struct FileDialogKind
{
    juce::String extension; // with its dot; empty for the mixed kind
    juce::String filter;    // pairs of a name and a pattern list, "|"-separated
};

// The default extension and filter text of a kind.
FileDialogKind GetFileDialogKind(int kind);

// The JUCE pattern list of a filter text: its pattern lists joined with ";"
// (the names left out), e.g. "*.dxf;*" for the DXF kind.
juce::String FilterToPatterns(const juce::String& filter);

// Where a dialog starts: the initial file or folder when it exists, else the
// folder of the setting fileLastOpen when that exists, else the working folder.
juce::File GetFileDialogStart(const juce::File& initial);

// Shows the open dialog on the message thread and waits for the operator:
// native when displayDialogNative is non-zero (then filtered by the kind),
// else the toolkit's own dialog offering every file. Returns the chosen file,
// or an empty file when the operator cancelled.
juce::File ShowFileDialogOpen(int kind, const juce::File& initial);
