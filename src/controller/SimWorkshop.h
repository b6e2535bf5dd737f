#pragma once
// The simulated workshop: home switches and workpiece surfaces the simulated
// controller's probe moves run into. Tests and tools install one on a
// ControllerSim; without one the simulator has no switches and no contact.
//
// The text holds one item a line (blank lines and lines starting with '#' or
// ';' are skipped; words are separated by spaces or tabs):
//   switch X+ 37.5               a home switch, on while the carriage is at or
//                                beyond 37.5 on X in the + direction
//   plane Z0 SX SY [X0 Y0 X1 Y1] the surface z = Z0 + SX*x + SY*y, optionally
//                                only over that rectangle
//   block X0 Y0 W H ANGLE TOP    a solid with a corner at X0 Y0, edges W and H
//                                (> 0) turned by ANGLE degrees about it, top
//                                at TOP, reaching down without end
//   bore CX CY D                 a hole of diameter D (> 0) through the work
// The probe tip is a point at the carriage position (axis units). It is in
// contact inside a block, at or below a plane, and at or outside a bore's
// wall.

#include <string>
#include <vector>

class SimWorkshop
{
public:
    struct Switch
    {
        int axis = 0;      // 0..8 for X Y Z A B C U V W
        int direction = 1; // +1 or -1
        double position = 0.0;
    };
    struct Plane
    {
        double z0 = 0.0, sx = 0.0, sy = 0.0;
        bool bounded = false;
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0; // x0 <= x1, y0 <= y1
    };
    struct Block
    {
        double x0 = 0.0, y0 = 0.0, width = 0.0, height = 0.0, angle = 0.0, top = 0.0;
    };
    struct Bore
    {
        double cx = 0.0, cy = 0.0, diameter = 0.0;
    };

    // Reads the text; false with an error naming the line ("line 3: ...")
    // on a word that is not known, a missing or extra number, a number that
    // is not finite, or a size out of range. The workshop is left unchanged
    // on an error.
    bool Parse(const std::string& text, std::string* error);
    // Parse of a file's text; false with an error when it cannot be read.
    bool Load(const std::string& path, std::string* error);

    // Whether a switch of that axis and direction is on at the carriage
    // position (axis units, nine values).
    bool SwitchOn(int axis, int direction, const double carriage[9]) const;
    // Whether the probe tip is in contact at the carriage position.
    bool Contact(const double carriage[9]) const;

    bool Empty() const { return switches.empty() && planes.empty() && blocks.empty() && bores.empty(); }

    std::vector<Switch> switches;
    std::vector<Plane> planes;
    std::vector<Block> blocks;
    std::vector<Bore> bores;
};
