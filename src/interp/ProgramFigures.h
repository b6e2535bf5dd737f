#pragma once
// What the system parameters read of the layers above the interpreter: the
// figures of the loaded program's preview (ids 237-293) and the program
// panel's selection (ids 478-488). The folders that hold them install a
// reader at start-up (tests install their own); while a reader is unset, or
// answers false, the ids read as without a preview or a panel.
//
// The readers are called on every interpreter's thread (the preview's own
// among them); installing one is safe at any time.

#include "core/Position9.h"

namespace Interpreter
{

// The results of the last preview pass.
struct PreviewFigures
{
    double totalLength = 0;   // millimetres
    double totalTime = 0;     // seconds
    int limitLine = -1;       // the line a line or time limit stopped at; -1 otherwise
    Position9 extentsMin, extentsMax;
    Position9 traverseMin, traverseMax;
    Position9 feedMin, feedMax;
};

// The program panel's selected line (0-based, -1 for none) and the simulated
// position there (complete only when every axis is set).
struct PanelSelection
{
    int line = -1;
    Position9 position;
};

// Each fills out and answers true, or answers false when there is nothing to
// read (no preview, no panel).
using PreviewFiguresReader = bool (*)(PreviewFigures& out);
using PanelSelectionReader = bool (*)(PanelSelection& out);

// Install a reader (null: none).
void SetPreviewFiguresReader(PreviewFiguresReader reader);
void SetPanelSelectionReader(PanelSelectionReader reader);

// What the installed reader answers; false without one.
bool ReadPreviewFigures(PreviewFigures& out);
bool ReadPanelSelection(PanelSelection& out);

} // namespace Interpreter
