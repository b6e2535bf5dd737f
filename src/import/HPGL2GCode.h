#pragma once
// The HP-GL import: a plotter file (HP-GL and HP-GL/2) becomes a program, on
// the thread "HPGL2GCode".
//
// The reader interprets the drawing instructions with the plotter's state
// (pen, pen up or down, absolute or relative coordinates, scaling, rotation,
// polygon mode) and stores every drawn figure as a path in the layer of the
// pen that drew it, "Pen: " and the pen number; 40 plotter units make a
// millimetre. Text, fills, line types and device settings are read over; a
// label ("LB") runs to its terminator (ETX, or the one "DT" sets), over line
// ends too. Before the first "IN" the known instructions are carried out and
// anything else (a job or printer language header) is passed over letter by
// letter. A line is read whole whatever its length (whole drawings often stand
// on one line); LF, CR and NUL end a line. After the first "IN" an
// unrecognised instruction drops the rest of its line.
//
// Under unequal X and Y scales circles and arcs are ellipses: they become
// chords within the curve tolerance. In polygon mode "PM1", a pen-up move and
// a circle close a sub-polygon; "EP" and "FP" store each sub-polygon as a path
// of its own.

#include <cstddef>
#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/Vector3.h"
#include "import/GCodeImportWriter.h"
#include "import/ImportOptions.h"

class ImportProgress;

namespace Interpreter
{
class LineListCls;
}

class HPGL2GCode : public GCode_ImportWriter
{
public:
    HPGL2GCode();

    double mmPerUnit = 0.025;
    int unitsPerInch = 1016;
    double chordStep = 0.0872664625997165;   // 5 degrees

    // Reads the drawing file into the pen layers: 1 when read to its end, 0
    // when it cannot be loaded (LoadFailed tells) or held an unrecognised
    // instruction, or was cut short by an error (GetError tells: "line N: "
    // and the reason, after the file's name when read from a file): a
    // parameter that is no finite number, a zero byte in the file, too many
    // points. step gets
    // the fraction read; false from it stops the reading.
    using Step = std::function<bool(double fraction)>;
    int Parse(const juce::String& path, const Step& step = {});
    int ParseText(const char* text, size_t size, const Step& step = {});
    bool LoadFailed() const { return loadFailed; }
    // The reason the drawing cannot be converted; empty when it can.
    const juce::String& GetError() const { return error; }

    // Writes the program into program (its lines appended); false with an
    // error line written when the drawing cannot be converted.
    bool Generate(const ImportCADOptions& options, Interpreter::LineListCls& program);

    // State, readable by tests.
    bool started = false;
    Vector3 plotSize, p1, p2, userMin, userMax, scale;
    int rotation = 0;
    bool relative = false;
    int pen = 0;
    bool penDown = false;
    bool dotPending = false;
    Vector3 position, lastPosition;
    bool lastValid = false;
    bool polygonMode = false;

    // "IN": everything; "DF": rotation, relative, scale, polygon mode and the
    // point lists (ResetModes); pen, position, P1, P2 and plot size stay.
    void ResetState();
    void ResetModes();
    void ResetPosition();
    Vector3 TransformPoint(const Vector3& userPoint) const;
    // Values of a parameter text: fields split at runs of blanks and commas;
    // a field that is no finite number counts as 0 and makes ok false.
    static std::vector<double> ParseNumbers(const char* text, size_t length, bool* ok = nullptr);

private:
    enum class Params
    {
        Numbers,
        ToSemicolon,
        Label,
        Terminator,
        None,
    };
    // Progress is told after every this many bytes.
    static constexpr size_t kStepBytes = 4096;
    // Carries out one instruction; false when it is not recognised.
    bool Execute(char a, char b, const std::vector<double>& values);
    static bool Known(char a, char b, Params& params);
    void PlotCoordinates(const std::vector<double>& values);
    void AddVertex(const Vector3& millimetres);
    void StorePath(const std::vector<Vector3>& points, const std::vector<double>& bulges = {});
    void Circle(double radius);
    void Arc(const Vector3& centre, double sweep);
    void Rectangle(const Vector3& corner);
    void Scaling(const std::vector<double>& values);
    void ClearPolygon();
    // Ends the sub-polygon being collected.
    void BreakPolygon();
    bool Isotropic() const;
    bool Mirrored() const;
    // Chords for an arc of radius (user units) and sweep (radians).
    int ChordCount(double radius, double sweep) const;

    std::vector<Vector3> polygonBuffer;
    // Where each sub-polygon after the first begins in polygonBuffer.
    std::vector<size_t> polygonBreaks;
    char labelTerminator = '\x03';
    std::vector<Vector3> pendingPoints;
    int64_t pointCount = 0;
    bool loadFailed = false;
    juce::String error;
};

class HPGL2GCodeThread : public juce::Thread
{
public:
    HPGL2GCodeThread();
    ~HPGL2GCodeThread() override;

    // Starts the import on the one thread of its kind (made at the first
    // start), stopping a running one first.
    static void Start(const ImportCADOptions& options);
    bool StartConversion(const ImportCADOptions& options);

    void run() override;

private:
    ImportCADOptions options;
};
