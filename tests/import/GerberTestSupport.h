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

// The options of file with one isolation pass and the copper clearing, both
// with a 0.2 mm tool and a 1 mm border.
inline ImportGerberOptions IsolationAndClearing(const std::string& file)
{
    ImportGerberOptions o;
    o.FileName = juce::String(file);
    o.CutModeIsolation = true;
    o.CutModeToolDiameter = 0.2;
    o.ClearCopperEnabled = true;
    o.ClearCopperToolDiameter = 0.2;
    o.ClearCopperBorder = 1;
    return o;
}
} // namespace GerberTest
