#pragma once
// The DXF export of the loaded program's path, on the thread "GCode2Dxf": an
// R12 drawing (AC1009) whose every run of consecutive cutting moves (feed
// lines, arc points at a tenth of the displayResolution setting, synchronised
// and probe moves) is one 3D POLYLINE on the layer "Feed", starting at the
// position before the run. Traverses separate the polylines and are not
// drawn. Coordinates are the interpreter's machine positions in millimetres;
// only X, Y and Z are written. After an error or a stop the open polyline is
// closed and the file still ends with ENDSEC and EOF. See GCodeExport.h for
// the run.

#include <memory>

#include <juce_core/juce_core.h>

#include "core/Position9.h"
#include "import/GCodeExport.h"

class DL_Dxf;
class DL_WriterA;

class GCode2Dxf : public ExportThread
{
public:
    GCode2Dxf();
    // Stops a running export while the members it uses still exist.
    ~GCode2Dxf() override;

    // Exports on the one thread of its kind (made at the first start). False,
    // doing nothing, when the loaded program has no lines or an export runs.
    static bool Start(const juce::String& target, ExportCompletion completion);

    void run() override;

    // Everything before the first entity; resets the polyline state.
    void WriteTables();
    // The point callback; always true.
    bool WritePoint(int lineIndex, const Position9& position, int kind);
    void OpenPolyline();
    void WriteVertex();
    void ClosePolyline();
    void MoveTraverse(const Position9& position);
    void MoveFeed(const Position9& position);
    // Closes the open polyline and ends the ENTITIES section and the file.
    void Finish();

private:
    static int PathCallback(void* user, int lineIndex, const Position9* point, int kind, double feed);

    std::unique_ptr<DL_Dxf> dxf;
    std::unique_ptr<DL_WriterA> writer;
    bool polylineOpen = false;
    bool vertexPending = false;
    Position9 previous;
};
