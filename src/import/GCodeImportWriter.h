#pragma once
// The G-code writer of the drawing imports (DXF, HP-GL, Gerber, Excellon).
//
// A converter owns one writer per conversion, points it at the program text it
// builds (SetOutput), copies its import options into the option fields and
// writes through the line output and the moves. Lengths and feeds arrive in
// millimetres and millimetres per minute; they are divided by 25.4 when they
// are written and the settings key "units" asks for inches (A, B, C, the
// spindle speed and dwell times never are). The modal state keeps what has
// been written, in output units, so an unchanged word is not written again.
//
// Every number goes out as "%.6lf" with the zeros at the end removed (one
// digit after the point stays); a value that is not finite writes no word. A
// line holds at most 510 characters: text past that is cut off there.
//
// The writer also holds the drawing: a map from layer name to ImportLayer
// (a juce::HashMap, visited in its own order, not in the order of creation),
// the passes over all layers, and the program sequence a converter calls:
// optionally Prepare, then Header, WriteLayer or WriteDrillLayer per layer in
// the order it chooses, and Footer.

#include <cstdint>
#include <memory>

#include <juce_core/juce_core.h>

#include "core/Position9.h"
#include "import/ImportGeometry.h"

namespace Interpreter
{
class LineListCls;
}

class GCode_ImportWriter
{
public:
    static constexpr int kLineSize = 512;
    static constexpr int kLineLimit = 510;       // characters a line holds
    static constexpr double kChangeTolerance = 1e-11;

    GCode_ImportWriter();
    virtual ~GCode_ImportWriter();
    GCode_ImportWriter(const GCode_ImportWriter&) = delete;
    GCode_ImportWriter& operator=(const GCode_ImportWriter&) = delete;

    // Option fields, with the values a new writer holds.
    juce::String fileName;
    bool ScriptEnabled = false;
    int32_t Mode = 0;            // 1: 3D (the drawing's Z is cut); 0: 2D
    int32_t Plane = 0;           // 0 XYZ, 1 ZXY, 2 YZX
    bool AxesXYZ = true;
    bool AxesABC = false;
    bool AxesUVW = false;
    double Scale = 1.0;
    int32_t Extents = 0;
    Position9 placementOffset;   // all 0
    bool TabEnabled = false;
    double TabDistance = 0;
    double TabSize = 0;
    bool TangKnifeEnabled = false;
    double FeedSpeed = 1000;
    double PlungeSpeed = 100;
    bool SafeHeightEnabled = true;
    double SafeHeight = 20;
    double StartHeight = 0;
    double CutHeight = -3;
    bool UseToolChange = false;
    bool UseToolChangePause = false;
    bool UseSpindle = true;
    double SpindleSpeed = -1;
    bool UseFlood = false;
    bool UseMist = false;
    bool BottomOffSpindle = false, BottomOffFlood = false, BottomOffMist = false;
    double BottomOffDelay = 0;
    bool BottomOffPause = false;
    bool TopOffSpindle = false, TopOffFlood = false, TopOffMist = false;
    double TopOffDelay = 0;
    bool TopOffPause = false;
    bool TopOnSpindle = false, TopOnFlood = false, TopOnMist = false;
    double TopOnDelay = 0;
    bool TopOnPause = false;
    bool BottomOnSpindle = false, BottomOnFlood = false, BottomOnMist = false;
    double BottomOnDelay = 0;
    bool BottomOnPause = false;

    // Modal output state: what has been written so far, in output units.
    Position9 lastPosition;      // all unset
    double knifeAngle;           // unset until the knife is first used
    double lastF = 0;
    bool spindleOn = false;
    double lastS = 0;
    bool floodOn = false;
    bool mistOn = false;
    int32_t tool = -1;
    int32_t activeH = -1;
    // The next straight move writes X, Y, U and V even when unchanged.
    bool forceFlag = true;
    // The target of the current move as the script objects see it.
    Position9 scriptTarget;

    // The program the lines go to (not owned); without one nothing is written,
    // while the modal state still changes as if it had been.
    void SetOutput(Interpreter::LineListCls* program) { output = program; }
    Interpreter::LineListCls* GetOutput() const { return output; }

    // Line output.
    void Printf(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void PrintNumber(double value);
    // Appends the line as it is (an empty one too) and empties it.
    void FlushLine();
    // Appends the letter remapped by Plane: X Y Z and I J K turn with the
    // plane, A B C U V W stay, anything else is "?".
    void AxisWord(char letter);
    char RemapLetter(char letter) const;
    // The line being built.
    const char* GetLine() const { return line; }
    int GetLineLength() const { return used; }

    // Moves (millimetres).
    void MoveTraverse(const Position9& position);
    void MoveFeed(const Position9& position);
    void MoveTo(bool traverse, const Position9& position);
    // Arc in the plane of the first two axes from the last position to end;
    // i, j the centre minus the start; centre not written; sweep in radians.
    void MoveArc(bool counterClockwise, const Position9& end, double i, double j, double centreX,
                 double centreY, double sweep);

    // Tool and outputs.
    void ToolChange(int toolNumber);
    void ToolLengthOn();
    void ToolLengthOff();
    void OutputsOn();
    void OutputsOff();

    // Plunge, retract and knife turn (lengths in millimetres; only the Z of
    // MoveDown's position is used, and only in 3D mode).
    void MoveUp();
    void MoveDown(const Position9& position);
    void KnifeAlign(const ImportPoint& from, const ImportPoint& to, bool noLift);
    void KnifeAlignIfEnabled(const ImportPoint& from, const ImportPoint& to, bool noLift);

    // The circle of the bulge segment from (x1, y1) to (x2, y2): radius
    // (negative beyond 180 degrees), centre, sweep (radians, signed) and the
    // tangent directions at both ends (radians in [0, 2 pi)).
    struct BulgeArc
    {
        double radius, centreX, centreY, sweep, startTangent, endTangent;
    };
    static BulgeArc BulgeToArc(double x1, double y1, double x2, double y2, double bulge);

    // Layer map. The writer owns its layers.
    using LayerMap = juce::HashMap<juce::String, ImportLayer*>;
    ImportLayer* GetLayer(const juce::String& name);   // created when missing
    void AddLayer(const juce::String& name);
    bool HasLayer(const juce::String& name) const;
    int GetLayerCount() const;
    const LayerMap& GetLayerMap() const { return layers; }
    void FirstLayer();
    ImportLayer* NextLayer();
    int GetPathCount() const;
    int64_t GetPointCount() const;
    // The layers sorted by tool number, then by name (UTF-8 bytes).
    juce::Array<ImportLayer*> GetLayersByToolAndName() const;

    // Passes over every layer. The passes that add points answer false, with
    // the drawing unchanged, when all layers together would pass
    // kImportMaxPoints points.
    void GetExtents(Position9& min, Position9& max) const;
    void Translate(const Position9& offset);
    void OptimizeOrder(int allowReverse);
    void JoinPaths(double distance);
    bool InsertTabs(double distance, double size, double start);
    bool InterpolateArcs();
    void CopyXYZToUVW();
    void RotateAxesZXY();
    void RotateAxesYZX();
    void MirrorX(double value);
    void MirrorY(double value);

    // Program sequence. Prepare places the drawing at the Extents corner,
    // orders and joins its paths and cuts the tabs; false when the tabs
    // would make too many points (the drawing is then not cut into tabs).
    bool Prepare();
    void Header();
    void LayerInfo(const ImportLayer& layer, int loop);
    void LayerChange(const ImportLayer& layer, int loop);
    void WriteLayer(const juce::String& name, int loop);
    void WriteDrillLayer(const juce::String& name);
    void Footer();

    // The first layer change retracts not.
    bool firstLayer = true;

    // A length (or feed) in output units.
    double ToOutput(double millimetres) const;
    // A position in output units: the linear axes converted, A B C as given.
    Position9 ToOutput(const Position9& millimetres) const;

protected:
    // The script hook of a move, given the target in output units; true when
    // the hook wrote the move itself. No scripts run yet: always false.
    virtual bool CallMoveHook(const char* hook, const double* args, int count);
    // The script parts of the header, the layer change and the footer; no
    // scripts run yet: nothing.
    virtual void CallHeaderScript() {}
    virtual void CallLayerChangeHook(const juce::String& name, int toolNumber, double diameter) {}
    virtual void CallFooterScript() {}

private:
    void StraightMove(bool traverse, const Position9& position);
    // The same with the target already in output units.
    void StraightMoveOut(bool traverse, const Position9& target);
    // "G00 Z.." or "G01 Z.." (remapped letter) in output units, with the F
    // word when feed is finite and differs from last F; a target that is not
    // finite writes nothing.
    void ZMove(bool rapid, double z, double feed);
    // The traverse to the start of a path or hole: its Z stays the last Z
    // while a safe height is used.
    void TraverseToStart(const Position9& millimetres);
    void SpindleOnLine();
    void Line(const char* text);
    // The Top/Bottom actions: spindle off, coolant off (or spindle, flood,
    // mist on), then the dwell and the pause.
    void OffActions(bool spindle, bool flood, bool mist, double delay, bool pause);
    void OnActions(bool spindle, bool flood, bool mist, double delay, bool pause);
    void DelayAndPause(double delay, bool pause);
    ImportLayer* FindLayer(const juce::String& name) const;

    LayerMap layers;
    std::unique_ptr<LayerMap::Iterator> layerIterator;
    void Append(const char* text, int length);

    Interpreter::LineListCls* output = nullptr;
    char line[kLineSize];
    int used = 0;
};
