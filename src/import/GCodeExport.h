#pragma once
// The two path exporters as far as the interpreter meets them: each runs a
// private interpreter instance over a program and receives the tool path
// through the path callback. Writing the CSV and DXF files belongs to the
// exporters themselves; this part only collects the path.

#include <vector>

#include <juce_core/juce_core.h>

#include "core/Position9.h"

namespace Interpreter
{
class LineListCls;
}

struct ExportPathPoint
{
    int lineIndex;
    Position9 point;
    int kind;       // 2 traverse, 3 line, 4 arc point, 5 synchronised, 6 probe marker
    double feed;    // modal feed per minute
};

// Runs a program through a private instance set up from gInterpreter, with
// the options of the preview and exports, the path resolution given, and the
// path going to callback(user, ...). -1 at the program's end, else the error
// code with its text in *errorText.
int RunExportPath(Interpreter::LineListCls& program, double resolution,
                  int (*callback)(void*, int, const Position9*, int, double), void* user,
                  juce::String* errorText);

class GCode2CSV
{
public:
    // The path callback: keeps the point; non-zero to go on.
    static int PathCallback(void* user, int lineIndex, const Position9* point, int kind, double feed);
    // Runs the program with the displayResolution setting as path resolution.
    int Run(Interpreter::LineListCls& program, juce::String* errorText);

    std::vector<ExportPathPoint> points;
};

class GCode2Dxf
{
public:
    static int PathCallback(void* user, int lineIndex, const Position9* point, int kind, double feed);
    // Runs the program with a tenth of the displayResolution setting.
    int Run(Interpreter::LineListCls& program, juce::String* errorText);

    std::vector<ExportPathPoint> points;
};
