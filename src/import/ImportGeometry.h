#pragma once
// The geometry of the drawing imports: named layers (ImportLayer) of open or
// closed polylines (ImportPath) made of vertices (ImportPoint) with a
// nine-axis position and a bulge.
//
// The bulge of a vertex describes the segment to the next vertex of its path:
// 0 is straight; otherwise the segment is an arc in the XY plane whose
// included angle is 4*atan(bulge), counter-clockwise when positive (1 is a
// half circle). The bulge of the last vertex has no segment.
//
// The passes over the model (ordering, joining, arc interpolation, tabs)
// rebuild paths or points, so pointers into the model do not survive a pass.
// Passes that multiply points refuse to grow a layer beyond kMaxPoints: they
// answer false and leave the layer as it was.
//
// Everything here runs on the one import thread that owns the writer.

#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/Position9.h"

// The most points one layer may hold after a pass that adds points.
constexpr int64_t kImportMaxPoints = 10000000;

// Bulges at or below these magnitudes are straight segments: for writing and
// interpolation, and for measuring (extents, tabs).
constexpr double kImportArcBulge = 1e-10;
constexpr double kImportMeasureArcBulge = 3.2e-5;

struct ImportPoint
{
    Position9 position;
    double bulge = 0;

    ImportPoint() { position.SetUnset(); }
    ImportPoint(const Position9& p, double b) : position(p), bulge(b) {}
};

// The circle of a bulge segment from (x1, y1) to (x2, y2).
struct ImportArc
{
    double radius;       // taken positive
    double centreX, centreY;
    double sweep;        // 4*atan(bulge), radians, signed
    double length;       // |sweep| * radius
};
ImportArc ImportArcOf(double x1, double y1, double x2, double y2, double bulge);

// The distance of ordering and joining over X, Y and Z: an axis unset on
// either side adds nothing.
double ImportDistance(const Position9& p, const Position9& q);

class ImportPath
{
public:
    ImportPath() = default;

    ImportPath* Clone() const;   // state 0, every point copied

    int GetState() const { return state; }
    void SetState(int s) { state = s; }

    int GetPointCount() const { return (int)points.size(); }
    // Null when the index is out of range; valid until the points change.
    ImportPoint* GetPoint(int index);
    const ImportPoint* GetPoint(int index) const;
    ImportPoint* GetFirstPoint() { return GetPoint(0); }
    ImportPoint* GetLastPoint() { return GetPoint(GetPointCount() - 1); }
    const ImportPoint* GetFirstPoint() const { return GetPoint(0); }
    const ImportPoint* GetLastPoint() const { return GetPoint(GetPointCount() - 1); }

    void AddPoint(const Position9& position, double bulge);
    void AddPoint(const Position9* position, double bulge);   // null adds nothing
    void AddPoint(const Vector3& xyz, double bulge);          // A B C U V W unset
    void AddPoint(const Vector3* xyz, double bulge);          // null adds nothing
    void AddPoint(double x, double y, double z, double bulge);
    void AppendPoint(const ImportPoint& point);
    // Negative index: nothing; below the count: replaces; else appends.
    void SetPoint(int index, const ImportPoint& point);
    void ReservePoints(int count) { points.reserve((size_t)count); }
    // Appends copies of the points of other (null: nothing) as joining does:
    // a point equal to the point before it, both bulges 0, is dropped. With
    // other null, the path's own repeated points are dropped.
    void AppendJoined(const ImportPath* other);

    // With 3 or more points whose first and last positions differ, appends a
    // copy of the first point.
    void Close();
    // The same arcs travelled the other way.
    void Reverse();
    // Widens min and max by every point and every arc's extremes.
    void GetExtents(Position9& min, Position9& max) const;

    void Translate(const Position9& offset);
    void Multiply(const Position9& factors);
    void RotateXY(double angle);   // radians, counter-clockwise about the origin
    void CopyXYZToUVW();
    void RotateAxesZXY();
    void RotateAxesYZX();
    void MirrorX(double value);
    void MirrorY(double value);

    // Replaces every arc by chords within the setting curveTolerance. False,
    // with the path unchanged, when it would hold more than maxPoints points.
    bool InterpolateArcs(int64_t maxPoints = kImportMaxPoints);
    // The points InterpolateArcs would leave (a double: it may be huge).
    double CountInterpolatedPoints() const;

private:
    int state = 0;
    std::vector<ImportPoint> points;
};

class ImportLayer
{
public:
    explicit ImportLayer(const juce::String& layerName = {}) : name(layerName) {}

    const juce::String& GetName() const { return name; }
    int GetTool() const { return tool; }
    double GetToolDiameter() const { return toolDiameter; }
    void SetTool(int number, double diameter)
    {
        tool = number;
        toolDiameter = diameter;
    }

    int GetPathCount() const { return paths.size(); }
    ImportPath* GetPath(int index) const { return (index >= 0 && index < paths.size()) ? paths[index] : nullptr; }
    void AddPath(ImportPath* path);   // the layer owns it (null is ignored)
    void Clear();
    int64_t GetPointCount() const;

    void GetExtents(Position9& min, Position9& max) const;
    void Translate(const Position9& offset);
    // Nearest-neighbour ordering from (0, 0, 0); paths never taken (empty, or
    // in state 2 or 3) are dropped. With bit 0 of joinFlags, a path whose
    // start lies within the X and Y windows of the end of the path kept before
    // it is appended to that one.
    void OptimizeOrder(int allowReverse, int joinFlags = 0, double dxMin = 0, double dxMax = 0, double dyMin = 0,
                       double dyMax = 0);
    void JoinPaths(double distance);
    // False when a path would pass maxPoints points in total (layer unchanged).
    bool InterpolateArcs(int64_t maxPoints = kImportMaxPoints);
    // Cuts every path into pieces with uncut gaps (tabs). False when the
    // pieces would hold more than maxPoints points (layer unchanged).
    bool InsertTabs(double tabDistance, double tabSize, double startOffset, int64_t maxPoints = kImportMaxPoints);
    void CopyXYZToUVW();
    void RotateAxesZXY();
    void RotateAxesYZX();
    void MirrorX(double value);
    void MirrorY(double value);

private:
    juce::String name;
    int tool = 0;
    double toolDiameter = 0;
    juce::OwnedArray<ImportPath> paths;
};
