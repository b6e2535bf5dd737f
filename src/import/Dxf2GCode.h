#pragma once
// The DXF import: a drawing becomes a program, on the thread "Dxf2GCode".
//
// The DXF reader walks the file once and calls back one operation per parsed
// object; Dxf2GCode turns every POINT, LINE, ARC, CIRCLE, ELLIPSE,
// LWPOLYLINE, POLYLINE with its VERTEXes and SPLINE into a path of its
// writer's layer named by the entity's layer (the layer's tool number comes
// from the digits at the end of its name), or, while a BLOCK is being read,
// into that block; an INSERT copies a block's paths with its base point,
// scale, rotation and insertion point (a mirroring insert turns the copied
// arcs the other way; one scaling X and Y unequally makes them chords first).
// Everything else is ignored.
//
// Before the reader runs, the count groups by which it sizes its arrays
// (SPLINE knots, control and fit points, LWPOLYLINE vertices, LEADER
// vertices, HATCH loops and edges) are checked: a negative count, or one the
// file's length cannot hold, refuses the file; so do a line too long for the
// reader, a group code that is no integer, a floating-point group that is no
// finite number and a file without its EOF group (cut short). A block that
// inserts itself and a drawing of more than kImportMaxPoints points and paths
// end the reading with an error. Errors name their line.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dxflib/dl_creationadapter.h>
#include <juce_core/juce_core.h>

#include "core/Vector3.h"
#include "import/BSpline.h"
#include "import/GCodeImportWriter.h"
#include "import/ImportOptions.h"

class DL_Dxf;

class ImportProgress;

namespace Interpreter
{
class LineListCls;
}

struct DxfBlock
{
    juce::String name;
    double bx = 0, by = 0, bz = 0;   // base point
    std::vector<std::unique_ptr<ImportPath>> paths;
};

class Dxf2GCode : public DL_CreationAdapter
{
public:
    Dxf2GCode();
    ~Dxf2GCode() override;

    // The tool number of a layer name: the decimal digits at its end,
    // negative with a "-" directly before them; 0 without digits or when the
    // number does not fit an int.
    static int ToolOfLayerName(const juce::String& name);

    // The reader refuses lines of this many bytes or more (it would stop
    // reading without ever reaching the end).
    static constexpr size_t kMaxLineLength = 1023;

    // Checks the DXF text before the reader gets it: lines shorter than
    // kMaxLineLength, group codes that are integers, finite numbers in the
    // floating-point groups, sound count groups and the EOF group at the end.
    // Empty when it is sound, else "line N: " and the reason. lines gets the
    // text up to the EOF group with every line ended by LF (LF, CR LF and a
    // lone CR end a line), lineStarts the offset of each of its lines.
    static juce::String CheckText(const char* text, size_t size, std::string& lines, std::vector<size_t>& lineStarts);

    // Reads the DXF text through the reader. step gets the fraction read;
    // false from it stops the reading (the answer is then false). False too
    // when the counts are not sound or the drawing cannot be held (GetError).
    using Step = std::function<bool(double fraction)>;
    bool ReadText(const char* text, size_t size, const Step& step = {});
    // Reads the file; false when it cannot be read (LoadFailed), is refused
    // (a zero byte in it) or ReadText fails; the error then begins with the
    // file's name.
    bool Read(const juce::String& path, const Step& step = {});
    bool LoadFailed() const { return loadFailed; }
    const juce::String& GetError() const { return error; }

    // Writes the program of what was read; false, with an error line, when
    // the drawing cannot be converted.
    bool Generate(const ImportCADOptions& options, Interpreter::LineListCls& program);

    GCode_ImportWriter& GetWriter() { return writer; }
    const DxfBlock* FindBlock(const juce::String& name) const;

    // Reader callbacks.
    void addBlock(const DL_BlockData& data) override;
    void endBlock() override;
    void addPoint(const DL_PointData& data) override;
    void addLine(const DL_LineData& data) override;
    void addArc(const DL_ArcData& data) override;
    void addCircle(const DL_CircleData& data) override;
    void addEllipse(const DL_EllipseData& data) override;
    void addPolyline(const DL_PolylineData& data) override;
    void addVertex(const DL_VertexData& data) override;
    void addSpline(const DL_SplineData& data) override;
    void addControlPoint(const DL_ControlPointData& data) override;
    void addFitPoint(const DL_FitPointData& data) override;
    void addKnot(const DL_KnotData& data) override;
    void addInsert(const DL_InsertData& data) override;
    void endEntity() override;

private:
    // The new path of an entity, filed in the open block or the entity's
    // layer; null once the reading has failed.
    ImportPath* NewPath();
    ImportLayer* LayerOf(const std::string& layerName);
    void Add(ImportPath* path, double x, double y, double z, double bulge);
    // Whether the current entity is drawn in a plane seen from below
    // (extrusion direction (0, 0, -1), as CAD programs leave mirrored arcs,
    // circles, polylines and inserts): its own coordinate system then has
    // X and Z turned round, so X and Z change sign and arcs turn the other
    // way in the drawing.
    bool SeenFromBelow();
    bool CountPoints(int64_t count);
    // Ends the reading with the reason, at the line the reader has come to.
    void Fail(const juce::String& why);
    void ClearSpline();

    GCode_ImportWriter writer;
    juce::String currentBlock;
    std::map<juce::String, std::unique_ptr<DxfBlock>> blocks;
    bool inPolyline = false;
    int polylineFlags = 0;
    bool polylineFromBelow = false;   // a 2D polyline seen from below
    DL_Dxf* reader = nullptr;         // while ReadText runs: the groups of the object read
    ImportPath* currentPath = nullptr;
    bool inSpline = false;
    int splineFlags = 0;
    int splineDegree = 0;
    Vector3 startTangent, endTangent;
    int knotCount = 0, controlCount = 0, fitCount = 0;
    std::vector<double> knots;
    std::vector<BSplineControlPoint> controlPoints;
    std::vector<Vector3> fitPoints;
    int64_t pointCount = 0;
    std::vector<size_t> lineStarts;
    std::function<size_t()> readOffset;
    bool loadFailed = false;
    juce::String error;
};

class Dxf2GCodeThread : public juce::Thread
{
public:
    Dxf2GCodeThread();
    ~Dxf2GCodeThread() override;

    // Starts the import on the one thread of its kind (made at the first
    // start), stopping a running one first.
    static void Start(const ImportCADOptions& options);
    bool StartConversion(const ImportCADOptions& options);

    void run() override;

private:
    ImportCADOptions options;
};
