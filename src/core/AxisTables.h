#pragma once
// The axis vocabulary: letters X Y Z A B C U V W for indices 0..8, one mask
// bit per axis (bit i), and two jog bits per axis (bit 2i for the negative,
// bit 2i+1 for the positive direction; 18 bits in use). Also ArcDivider,
// which walks an arc in chord steps that stay within a tolerance.

#include "core/Position9.h"
#include "core/Vector3.h"

// Letters by axis index + 1, so index -1 (no axis) prints as "-".
extern const char kAxisLetters[];   // "-XYZABCUVW"

// Letter look-ups recognise upper-case letters only; the character code is
// taken modulo 256 first.
int AxisMaskFromLetter(int letter);        // mask bit, 0 for a non-axis character
int AxisIndexFromLetter(int letter);       // 0..8, -1 for a non-axis character
char AxisLetter(int index);                // -1..8 from kAxisLetters, NUL otherwise
int AxisDirBit(int letter, bool positive); // jog bit, 0 for a non-axis character
// For one of the 18 jog bits: its letter, sign (-1/+1) and axis index; the
// result is the index. Any other value gives '?', 0, -1 and returns -1.
// Null out-pointers are skipped.
int AxisDirBitInfo(int bit, char* letter, int* sign, int* index);
// Every axis unset, then -1 for each negative bit and +1 for each positive
// bit (applied second, so it wins when both are given).
void AxisDirBitsToPosition(int bits, Position9* out);

// Steps along an arc (optionally helical, other axes moving linearly) in
// chords whose sagitta stays within the tolerance.
class ArcDivider
{
public:
    // start: the start point; centre: the arc centre; change: total change of
    // every axis over the arc (its X Y Z part is the helical displacement);
    // axis: unit rotation axis; angle: signed sweep in radians. Returns the
    // number of steps (0 when the arc is taken in one step).
    // A tolerance below kMinTolerance (0, negative or NaN among them) is
    // taken as kMinTolerance, and the count is held at kMaxSteps, so no
    // tolerance can make the walk endless.
    int Init(const Position9& start, const Vector3& centre, const Position9& change,
             const Vector3& axis, double angle, double radius, double tolerance);
    static constexpr double kMinTolerance = 1e-6;
    static constexpr int kMaxSteps = 100000;
    // Writes the next point; returns true for the last step, whose point is
    // exactly the end of the arc.
    bool Next(Position9* out);

private:
    Position9 startRel;      // start with the centre subtracted from X Y Z
    Position9 rate;          // change per radian (or the whole change for a zero sweep)
    Vector3 centre;
    Vector3 axis;
    int direction = 1;
    double total = 0.0;
    double done = 0.0;
    double step = 0.0;
    int stepsDone = 0;
    int steps = 0;
};
