#pragma once
// The options and program checks the DXF and HP-GL fuzz targets share.

#include <cstdint>

#include "FuzzSupport.h"
#include "import/ImportOptions.h"
#include "interp/LineList.h"

// Options from one byte: mode, extents corner, arc interpolation, tool
// changes, inch drawing, depth steps.
inline ImportCADOptions FuzzCADOptions(uint8_t flags)
{
    ImportCADOptions options;
    options.Mode = flags & 1;
    options.Extents = (flags >> 1) & 7;
    options.InterpolateArcs = (flags & 16) != 0;
    options.UseToolChange = (flags & 32) != 0;
    options.UnitsMM = (flags & 64) == 0;
    options.StepDown = (flags & 128) != 0 ? 0.5 : 0;
    options.FeedSpeed = 1000;
    options.PlungeSpeed = 100;
    options.SafeHeight = 5;
    options.CutHeight = -1;
    return options;
}

// The program begins and ends with "%" and holds no line beyond the append
// limit; one that was not written gives its reason as its second line.
inline void CheckCADProgram(Interpreter::LineListCls& program, bool written)
{
    CHECK(program.BuildIndex() >= 3);
    const int lines = program.GetLineCount();
    CHECK(program.GetLineString(0, 0) == "%");
    CHECK(program.GetLineString(lines - 1, 0) == "%");
    if (!written)
        CHECK(program.GetLineString(1, 0).startsWith(";  "));
    static char line[Interpreter::kLineListLineBuffer];
    for (int n = 0; n < lines; ++n)
        CHECK(program.GetLine(n, line, (int)sizeof line) <= Interpreter::kLineListAppendMax);
}
