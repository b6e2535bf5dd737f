#pragma once
// Runs a program through a private interpreter without a controller and
// collects what reaches the process callback: the engine of the gcode-trace
// developer tool and of the end-to-end tests.

#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/MotionCmd.h"

namespace Interpreter
{

class LineListCls;

struct TraceResult
{
    int code = 0;                          // -1 the program ended normally, else the error code
    juce::String errorText;                // the error as callers show it; empty at a normal end
    std::vector<MotionCmd::Data> records;  // every record the process callback received, in order
};

// Receives every record that reaches the process callback.
using TraceSink = void (*)(void* user, const MotionCmd::Data& record);

// Runs the program through a private instance set up from gInterpreter (its
// tables and state), with the options of the preview, to its end. Returns -1
// at a normal end, else the error code with its text in *errorText.
int RunTrace(LineListCls& program, TraceSink sink, void* user, juce::String* errorText);

// The same, keeping every record.
TraceResult TraceProgram(LineListCls& program);
// The same for a program text (lines split at "\n").
TraceResult TraceText(const std::string& text);

// One line of the trace: the type name, the line index and for records with
// a target position its nine coordinates ("%.6f", "nan" when unset).
std::string FormatTraceRecord(const MotionCmd::Data& record);
// Whether the record type carries a target position.
bool TraceHasPosition(const MotionCmd::Data& record);
// "<type name> <count>" per type that occurred, in type order.
std::string FormatTraceCounts(const std::vector<int>& countsByType);

} // namespace Interpreter
