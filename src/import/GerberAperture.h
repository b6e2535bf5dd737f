#pragma once
// The apertures of the Gerber import: the tool shapes that a flash stamps and
// a draw sweeps. Each aperture answers three point lists, all in millimetres
// around (0, 0): the outline of a flashed pad, the pad's hole, and the shape a
// track is drawn with. Points are appended to the caller's list with z = 0.
//
// Circles are made by one rule everywhere (GerberCircleCount): as many points
// as keep the chord within the setting curveTolerance, at least 12.

#include <string>
#include <vector>

#include "core/Vector3.h"

using GerberPoints = std::vector<Vector3>;

// The most points a circle, arc or polygon of a Gerber file may have.
constexpr int kGerberMaxSteps = 100000;

// The point count of a circle of radius r: ceiling(2pi / acos(1 - t / r))
// with t = curveTolerance, raised to 12 when smaller or not a number, held
// at kGerberMaxSteps + 1 (the parser refuses sizes that need more).
int GerberCircleCount(double r);
// Appends the n points of that circle around (cx, cy), point k at angle
// 2pi k / n, with z as given.
void GerberAppendCircle(GerberPoints& list, double r, double cx = 0, double cy = 0, double z = 0);

class GerberAperture
{
public:
    enum Type
    {
        kMacro = 1,
        kCircle = 2,
        kRectangle = 3,
        kOval = 4,
        kPolygon = 5,
    };

    virtual ~GerberAperture() = default;
    virtual int GetType() const = 0;
    virtual void GetOutline(GerberPoints& list) const = 0;
    virtual void GetHole(GerberPoints& list) const = 0;
    // False (nothing appended) when the aperture cannot draw a track.
    virtual bool GetStroke(GerberPoints& list) const = 0;
    // The largest length of its fields (for the size checks of the parser).
    virtual double GetLargestSize() const = 0;

    int dCode = -1;
};

// The hole fields shared by the standard apertures: rectangular when both
// are above 0, circular of diameter holeX when only holeX is, else none.
class GerberApertureWithHole : public GerberAperture
{
public:
    void GetHole(GerberPoints& list) const override;
    double holeX = 0;
    double holeY = 0;

protected:
    double LargestHole() const;
};

class GerberApertureCircle : public GerberApertureWithHole
{
public:
    int GetType() const override { return kCircle; }
    void GetOutline(GerberPoints& list) const override;
    bool GetStroke(GerberPoints& list) const override;
    double GetLargestSize() const override;
    double diameter = 0;
};

class GerberApertureRectangle : public GerberApertureWithHole
{
public:
    int GetType() const override { return kRectangle; }
    void GetOutline(GerberPoints& list) const override;
    bool GetStroke(GerberPoints& list) const override;
    double GetLargestSize() const override;
    double sizeX = 0;
    double sizeY = 0;
};

// A slot with semicircular ends; equal sizes make a circle.
class GerberApertureOval : public GerberApertureWithHole
{
public:
    int GetType() const override { return kOval; }
    void GetOutline(GerberPoints& list) const override;
    bool GetStroke(GerberPoints& list) const override;
    double GetLargestSize() const override;
    double sizeX = 0;
    double sizeY = 0;
};

// A regular polygon on the circle of the diameter, its first vertex at the
// rotation (degrees). A circular hole starts at the top and is not rotated.
class GerberAperturePoly : public GerberApertureWithHole
{
public:
    int GetType() const override { return kPolygon; }
    void GetOutline(GerberPoints& list) const override;
    void GetHole(GerberPoints& list) const override;
    bool GetStroke(GerberPoints& list) const override;
    double GetLargestSize() const override;
    double diameter = 0;
    int vertices = 0;
    double rotation = 0;
};

// One closed polygon of a macro aperture around the flash position; the z of
// every point is the exposure, +1 adds copper and -1 removes it.
struct GerberMacroPolygon
{
    GerberPoints points;
    // Turns every point counter-clockwise by angle degrees about (cx, cy).
    void Rotate(double angle, double cx, double cy);
    double Exposure() const { return !points.empty() && points.back().z < 0 ? -1.0 : 1.0; }
};

// A macro: as a definition it holds the name and the body of its AM
// statement; as an aperture made by an AD it also holds the polygons of its
// evaluated primitives in order. Its shape is the primitive list alone: the
// outline and hole are empty and it draws no track.
class GerberApertureMacro : public GerberAperture
{
public:
    int GetType() const override { return kMacro; }
    void GetOutline(GerberPoints&) const override {}
    void GetHole(GerberPoints&) const override {}
    bool GetStroke(GerberPoints&) const override { return false; }
    double GetLargestSize() const override { return 0; }

    std::string name;
    std::string body;
    std::vector<GerberMacroPolygon> primitives;
};
