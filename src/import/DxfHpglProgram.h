#pragma once
// The program of a DXF or HP-GL drawing: the writer set up from the CAD
// import options, the drawing checked, placed and written in depth passes
// and loops, layer by layer in tool and name order.

#include <juce_core/juce_core.h>

#include "import/ImportOptions.h"

class GCode_ImportWriter;

namespace Interpreter
{
class LineListCls;
}

namespace DxfHpglProgram
{
// Coordinates beyond this (millimetres, after scaling) or not finite make a
// drawing unusable.
constexpr double kValueLimit = 1e9;
// The most depth passes a program gets.
constexpr int kMaxPasses = 10000;

// Sets the writer's option fields from the CAD import options: the file
// name, scripts, mode, plane, XYZ axes only, the scale in millimetres (Scale,
// 1 when not above 0, times 25.4 for an inch drawing), extents corner, tabs,
// knife, feeds, tool change, spindle, coolant, the twenty Top/Bottom actions,
// safe, start and cut height.
void Configure(GCode_ImportWriter& writer, const ImportCADOptions& options);

// The depth-pass bottoms from the options: one at CutHeight in 3D mode, with
// StepDown 0 or equal heights; otherwise StartHeight + k*step until CutHeight
// is reached. Empty when there would be more than kMaxPasses.
std::vector<double> PassDepths(const ImportCADOptions& options);

// Writes the program of the writer's layers into program. readError, when
// not empty, is written as the error line instead. toolChangePause: the
// writer's UseToolChangePause. False, with the error line written, when the
// drawing cannot be converted.
bool Write(GCode_ImportWriter& writer, const ImportCADOptions& options, Interpreter::LineListCls& program,
           bool toolChangePause, const juce::String& readError);
} // namespace DxfHpglProgram
