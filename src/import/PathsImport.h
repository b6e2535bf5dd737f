#pragma once
// The paths import: a plain text of layers, paths and points becomes a
// program through the import writer, the way the drawing imports write theirs
// in a single pass. It lets the whole road from layers of bulge paths to the
// program be run from a file (import-run --kind paths).
//
// One statement per line; words are separated by blanks or tabs; empty lines
// and lines beginning with "#" are skipped:
//   layer NAME         the current layer (created when new); NAME is the rest
//                      of the line after the blanks that follow "layer"
//   tool T [DIAMETER]  tool number (an integer) and diameter (mm) of the
//                      current layer
//   drill              the current layer holds drill points
//   path               starts a new path in the current layer
//   X Y Z [BULGE]      a point of the current path; "nan" leaves an axis
//                      unset (a bulge "nan" is no arc); the bulge is 0 when
//                      not given
// Numbers are decimal (as in the CSV import) within +-1e9. A line the reader
// does not understand, a point before any path or a statement before any
// layer stops the import with an error naming the line.
//
// The program: "%", the writer's fields from the CAD import options, the arc
// interpolation and U V W copy when asked, the placement (Prepare), the
// header, every layer in the order of tool and then name (WriteDrillLayer for
// drill layers, else WriteLayer with loop 0), the footer and "%"; "(no
// elements)" in place of header, layers and footer when there is no path.
// More than kImportMaxPoints points (read or made by a pass) end the
// conversion with an error line, and it fails.

#include <cstddef>
#include <functional>

#include <juce_core/juce_core.h>

#include "import/ImportOptions.h"

class GCode_ImportWriter;
class ImportProgress;

namespace Interpreter
{
class LineListCls;
}

namespace PathsImport
{
// Reads text (size bytes) into the writer's layers; the names of drill layers
// are added to drillLayers. step gets the line index and the line count; false
// from it stops the reading. False on a bad line, with error set.
using Step = std::function<bool(size_t line, size_t lines)>;
bool Read(const char* text, size_t size, GCode_ImportWriter& writer, juce::StringArray& drillLayers,
          juce::String& error, const Step& step = {});

// Writes the program of the writer's layers into program; false (with error
// and the error line in the program) when a pass would make too many points.
bool Generate(const ImportCADOptions& options, GCode_ImportWriter& writer, const juce::StringArray& drillLayers,
              Interpreter::LineListCls& program, juce::String& error);

// Reads the file at options.FileName and writes its program.
bool Convert(const ImportCADOptions& options, Interpreter::LineListCls& program, ImportProgress& progress,
             juce::String& error);
} // namespace PathsImport

class PathsImportThread : public juce::Thread
{
public:
    PathsImportThread();
    // Stops a running conversion (which posts state 6) before it goes.
    ~PathsImportThread() override;

    // As CSV2GCodeThread::StartConversion, with the options copied.
    bool StartConversion(const ImportCADOptions& options);
    // Why the last conversion failed (empty when it did not); read it on the
    // message thread after the end state arrived (the posted state orders it).
    juce::String GetError() const;

    void run() override;

private:
    ImportCADOptions options;
    // Written by the thread before it posts its end state.
    juce::String error;
};
