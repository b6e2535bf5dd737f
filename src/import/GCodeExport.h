#pragma once
// The run the two path exporters share (CSV and DXF, GCode2CSV.h and
// GCode2Dxf.h): the loaded program interpreted by a private instance set up
// from gInterpreter, every reported position going to a path callback, and
// the target file written through a temporary file beside it.
//
// An export thread's life: the target's temporary file is opened (when that
// fails nothing is posted, the reason is logged and the result is false),
// progress 100 is posted, the program runs, the file is completed and renamed
// over the target (also after an interpreter error or a stop: what was written
// until then stays), progress 0 is posted and the completion is called on the
// export thread with the result. A false result logs its reason (the
// interpreter's error text, or that the export was stopped).

#include <cstdio>
#include <functional>
#include <string>

#include <juce_core/juce_core.h>

#include "core/Position9.h"

namespace Interpreter
{
class LineListCls;
}

// The completion of an export: true when the program ran to its end.
using ExportCompletion = void (*)(bool ok);

// Runs a program through a private instance set up from gInterpreter, with
// the options of the preview and exports (the displayLoopLimit loop limit, no
// profile file written at the program end, the end of the text a normal end),
// the path resolution given, and the path going to callback(user, ...).
// shouldStop (may be empty) is asked between lines; true ends the run with
// code 2. Returns true when the program ran without an error message and the
// code is neither 1 nor 2; *code gets the run's code (-1 normal end) and
// *errorText the interpreter's error text.
bool RunExportPath(Interpreter::LineListCls& program, double resolution,
                   int (*callback)(void*, int, const Position9*, int, double), void* user,
                   const std::function<bool()>& shouldStop, int* code, juce::String* errorText);

// The target of an export: a temporary file beside it ("<target>.tmp") that
// replaces the target when committed.
class ExportTarget
{
public:
    explicit ExportTarget(const juce::String& target);
    ~ExportTarget();   // an uncommitted temporary file is removed
    ExportTarget(const ExportTarget&) = delete;
    ExportTarget& operator=(const ExportTarget&) = delete;

    const std::string& TargetPath() const { return target; }
    const std::string& TempPath() const { return temp; }
    // Checks that the temporary file can be created (it is created empty);
    // false with the reason in *error.
    bool Create(std::string* error);
    // Renames the (closed, complete) temporary file over the target; false
    // with the reason in *error, the old target then unchanged.
    bool Commit(std::string* error);

private:
    std::string target;
    std::string temp;
    bool pending = false;
};

// The shared body of an export thread (see the top of this file). open gets
// the temporary file's path and opens it (false with *error: the export
// ends); body runs the program and returns the result; close completes and
// closes the file (always called after a successful open): false when writing
// failed, which makes the result false.
struct ExportSteps
{
    std::function<bool(const std::string& tempPath, std::string* error)> open;
    std::function<bool(int* code, juce::String* errorText)> body;
    std::function<bool()> close;
};
bool RunExport(juce::Thread& thread, const juce::String& target, const char* kind, const ExportSteps& steps,
               ExportCompletion completion);

// The thread of an exporter: its target and completion, and its start.
class ExportThread : public juce::Thread
{
public:
    explicit ExportThread(const juce::String& name) : juce::Thread(name) {}
    // Derived exporters stop a running export in their own destructors.
    ~ExportThread() override;

    // Starts an export on this thread object: false, doing nothing, when the
    // loaded program has no lines or an export still runs.
    bool StartExport(const juce::String& target, ExportCompletion completion);

protected:
    juce::String target;
    ExportCompletion completion = nullptr;
};
