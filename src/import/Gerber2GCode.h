#pragma once
// The Gerber import: one RS-274X copper layer becomes a program of pad marks
// and drills, centre lines, isolation outlines and copper clearing, on the
// thread "Gerber2GCode".
//
// The converter reads the file statement by statement (Parse) and collects
// flashes, tracks and regions (GerberObject) with the apertures they use;
// all lengths are millimetres, inch files are converted as they are read.
// The generation (Generate) then builds the copper outlines with polygon
// clipping (BuildOutline) and emits the layers through the import writer.
//
// Errors and unsupported codes become comment lines of the program
// (";ERROR: ...", ";Unsupported ..."), so the operator finds the reason in the
// loaded program. An error stops the parse; the import then ends as failed,
// its comment lines still handed over.
//
// Sizes from the file are checked before memory is taken: coordinates and
// aperture sizes must be finite and within +-kGerberLengthLimit mm, circles,
// arcs and polygons at most kGerberMaxSteps points, all objects (step-and-
// repeat copies included) and macro apertures together kGerberMaxPoints,
// macro variables and the modifiers of one aperture at most
// kGerberMaxVariable.
//
// A file is refused (an error line, the import fails) when it holds a zero
// byte (UTF-16 without byte-order mark, or no text at all), a number that does
// not read, a flash or track without a defined aperture, or no end (M02) after
// its statements. The first error is also logged with the file and line. What
// follows the end (M02) is not read; when it is more than blank space (zero
// bytes some writers pad their files with), the log says so.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <polyclipping/clipper.hpp>

#include "core/SafeFile.h"
#include "import/GCodeImportWriter.h"
#include "import/GerberAperture.h"
#include "import/ImportOptions.h"

class ImportProgress;

namespace Interpreter
{
class LineListCls;
}

constexpr double kGerberLengthLimit = 1e9;
constexpr int kGerberMaxVariable = 10000;
// The most points all collected objects and macro apertures hold together.
constexpr size_t kGerberMaxPoints = 10000000;
// Inch to millimetre for coordinates: the single-precision value of 25.4.
constexpr double kGerberInchCoordinate = 25.399999618530273;

// A collected object: a flash (one point), a track or a region (its
// vertices in drawing order), in millimetres, z 0.
class GerberObject
{
public:
    enum Type
    {
        kFlash = 1,
        kTrack = 2,
        kRegion = 3,
    };

    int type = 0;
    const GerberAperture* aperture = nullptr;   // not owned; may be null
    bool clear = false;                         // drawn in clear polarity
    GerberPoints points;

    void AddPoint(double x, double y) { points.emplace_back(x, y, 0); }
    // XY distance from the last point; 0 without points.
    double DistanceToLast(double x, double y) const;
    int GetPointCount() const { return (int) points.size(); }
    const Vector3* GetPoint(int index) const;

    // The object's area grown by delta millimetres, appended to paths as
    // closed integer paths (ClipperCoords units). Pads and holes need an
    // aperture and exactly one point; the hole shrinks by delta.
    // A region of many vertices grows in horizontal strips of about
    // pieceVertices each, merged again; keepGoing is asked between strips and
    // between merges, and false ends the work (the paths are then incomplete).
    static constexpr size_t kRegionPieceVertices = 4000;
    bool GetRegionPaths(ClipperLib::Paths& paths, double delta, const std::function<bool()>& keepGoing = {},
                        size_t pieceVertices = kRegionPieceVertices) const;
    bool GetPadPaths(ClipperLib::Paths& paths, double delta) const;
    bool GetHolePaths(ClipperLib::Paths& paths, double delta) const;
    bool GetTrackPaths(ClipperLib::Paths& paths, double delta) const;
};

// Convex hulls of points sorted by X, then Y; the hull runs counter-clockwise
// and its last point repeats the first. False when none could be made.
bool ConvexHullMelkman(const GerberPoints& points, GerberPoints& hull);
bool ConvexHullMonotone(const GerberPoints& points, GerberPoints& hull);

class Gerber2GCode : public GCode_ImportWriter
{
public:
    Gerber2GCode();
    ~Gerber2GCode() override;

    // Parser state (see Reset for the start values).
    int interpolation;      // 0 linear, 1 clockwise, 2 counter-clockwise
    bool regionMode;
    int metric;             // 0 inch, 1 millimetre
    int multiQuadrant;
    int incremental;
    int trailingZeros;      // 1: trailing zeros omitted
    int xIntDigits, xDecDigits;
    int yIntDigits, yDecDigits;
    int polarityDark;
    double imageRotation;
    bool mirrorA, mirrorB;
    double offsetA, offsetB;
    double scaleA, scaleB;
    int dCode, lastDCode;
    bool endSeen;           // M02 (or M00) was read
    double x, y, i, j;
    double prevX, prevY;
    const GerberAperture* currentAperture;
    GerberObject* currentPath;

    std::vector<std::unique_ptr<GerberAperture>> apertures;
    std::vector<std::unique_ptr<GerberApertureMacro>> macros;
    std::vector<std::unique_ptr<GerberObject>> objects;

    // Progress of the conversion (may be null) and its stages. stopped is
    // set once the progress reports a stop request; the long loops end then.
    ImportProgress* progress = nullptr;
    bool stopped = false;
    double stageCount = 1;
    double stageBase = 0;

    // The first error line written: its text after ";ERROR: " and its line
    // number (0 when it has none).
    std::string error;
    int errorLine = 0;

    void Reset();

    // One statement text ("%...%" as a whole, else split at "*"); lineNumber
    // goes into the comment lines. False on an error that ends the parse.
    bool Parse(const std::string& text, int lineNumber);
    // The whole file: cut into statements at "*" and at "%" blocks that open
    // where a statement begins, whatever the line breaks. Each statement
    // names the last line that holds its text; a block still open at the end
    // gives ";ERROR: %; line:N". An open step-and-repeat block is closed at
    // the end. step (may be empty) gets the bytes read so far before each
    // statement; false from it ends the parse. False on an error or when step
    // ended it.
    bool ParseText(const char* text, size_t size, const std::function<bool(size_t done, size_t total)>& step = {});
    // A file's bytes up to the end of its first end code (M02, or M00): the
    // bytes after it are no statements of the file and are left, counted in
    // trailingBytes (nothing counts when they are all blank), with the end's
    // line in endLine. Before the end, a zero byte (unless a UTF-16
    // byte-order mark starts the file) refuses the file. The text is decoded,
    // parsed with ParseText, and refused when statements were read but no end.
    bool ParseFileBytes(const char* bytes, size_t size,
                        const std::function<bool(size_t done, size_t total)>& step = {});
    size_t trailingBytes = 0;
    int endLine = 0;
    // Reads a whole regular file (core/SafeFile.h, ReadInputFile); false when
    // it is no absolute path of a file or cannot be read, with the reason in
    // why when there is one to tell (no regular file, out of memory).
    static bool ReadFileBytes(const juce::String& path, FileBytes& bytes, std::string* why);
    // Logs the first error with the file's path (nothing without error).
    void LogError(const juce::String& path) const;

    bool ParseAperture(const std::string& statement, int lineNumber);
    void ParseMacro(const std::string& statement);
    // Fills the aperture's primitives from its body and the AD modifiers;
    // metric false: lengths are inch and converted.
    bool EvalMacro(GerberApertureMacro& aperture, const std::string& modifiers, bool metric);

    // Parser helpers on character positions.
    static int FindAfter(const std::string& text, char c, int from);
    static int ReadInt(const std::string& text, int from, int* next = nullptr);
    static double ReadDouble(const std::string& text, int from, int* next = nullptr);
    static double ReadCoordinate(const std::string& text, int from, int width, int* next = nullptr);

    // The merged copper outline of the selected objects grown by delta,
    // appended to out as closed paths (last point = first). False, with an
    // error line written, when the clipping failed.
    bool BuildOutline(bool usePolygons, bool useTracks, bool usePads, double delta, bool usePadsWithHoles,
                      int passIndex, int passCount, ClipperLib::Paths& out);

    // The conversion of options.FileName into program. -1: the file did not
    // open (nothing written) or a stop was asked; 0: it was read but an error
    // ended it (program holds the comment lines); 1: converted.
    int Generate(const ImportGerberOptions& options, Interpreter::LineListCls& program);
    // The scan rows of the copper clearing between the outlines of the layer
    // "ClearCopper", into the layer "ClearCopperClean".
    void FillClearing(double border, double toolDiameter);

    // A comment line with the line number.
    void Comment(const char* text, int lineNumber);

private:
    bool HandleStatement(const std::string& statement, int lineNumber);
    bool HandleAfterG(const std::string& statement, int lineNumber);
    bool DataBlock(const std::string& statement, int lineNumber);
    bool Draw(int lineNumber);
    bool ReadAxis(const std::string& statement, char letter, bool xDigits, bool relative, double previous,
                  double* value, int lineNumber);
    bool StepAndRepeat(const std::string& statement, int lineNumber);
    // Adds the copies of the open step-and-repeat block, which ends here.
    bool CloseStepRepeat(int lineNumber);
    void ReportProgress(double fraction);
    void ClearLists();

    size_t totalPoints = 0;   // of all collected objects and macro apertures
    int lastTextLine = 0;     // of the text given to ParseText

    // The open step-and-repeat block: its first object, counts and steps (mm).
    size_t repeatStart = 0;
    int repeatX = 1, repeatY = 1;
    double repeatI = 0, repeatJ = 0;
};

class Gerber2GCodeThread : public juce::Thread
{
public:
    Gerber2GCodeThread();
    ~Gerber2GCodeThread() override;

    // Starts the Gerber import on the one thread of its kind (made at the
    // first start), stopping a running one first.
    static void Start(const ImportGerberOptions& options);
    bool StartConversion(const ImportGerberOptions& options);

    void run() override;

private:
    ImportGerberOptions options;
};
