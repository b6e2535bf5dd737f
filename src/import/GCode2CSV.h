#pragma once
// The CSV export of the loaded program's path, on the thread "GCode2CSV": one
// line per position the interpreter reports (arcs at the displayResolution
// setting), the axes in the order of the displayAxisOrder setting, each field
// its axis letter and value ("%.6lf" without trailing zeros; an unset axis
// gives the letter alone), tab-separated. No header line; the start position
// before the first move is not written. See GCodeExport.h for the run.

#include <cstdio>

#include <juce_core/juce_core.h>

#include "core/Position9.h"
#include "import/GCodeExport.h"

class GCode2CSV : public ExportThread
{
public:
    GCode2CSV();
    // Stops a running export while the members it uses still exist.
    ~GCode2CSV() override;

    // Exports on the one thread of its kind (made at the first start). False,
    // doing nothing, when the loaded program has no lines or an export runs.
    static bool Start(const juce::String& target, ExportCompletion completion);

    void run() override;

    // The point callback: one line; false without an open output.
    bool WritePoint(int lineIndex, const Position9& position, int kind);
    // Writes the line of a position to file.
    static void WriteLine(FILE* file, const Position9& position);

private:
    static int PathCallback(void* user, int lineIndex, const Position9* point, int kind, double feed);

    FILE* output = nullptr;
};
