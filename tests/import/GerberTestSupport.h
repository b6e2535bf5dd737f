#pragma once
// Shared pieces of the Gerber import tests: a converter writing into a
// program of its own, and the program's lines.

#include <memory>
#include <string>
#include <vector>

#include "ImportTestSupport.h"
#include "import/Gerber2GCode.h"
#include "interp/LineList.h"
#include "settings/SettingsStruct.h"

namespace GerberTest
{
using ImportTestSupport::Lines;

// A converter with curveTolerance 0.05 mm, millimetre output and its comment
// lines in program.
struct Converter
{
    Converter()
    {
        savedTolerance = gSettings.curveTolerance;
        savedUnits = gSettings.units;
        gSettings.curveTolerance = 0.05;
        gSettings.units = 0;
        gerber.SetOutput(&program);
    }
    ~Converter()
    {
        gSettings.curveTolerance = savedTolerance;
        gSettings.units = savedUnits;
    }
    bool Feed(const std::string& text) { return gerber.ParseText(text.data(), text.size()); }
    std::vector<std::string> Comments() { return Lines(program); }

    Interpreter::LineListCls program;
    Gerber2GCode gerber;
    double savedTolerance;
    int savedUnits;
};
} // namespace GerberTest
