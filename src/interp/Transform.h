// The program transformation: move, scale, rotate, mirror or point-fit the
// whole program without editing it, with one-step undo, and the warp grid that
// lets the program's Z follow a measured surface.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Position9.h"
#include "core/Vector3.h"

namespace Interpreter {

class TransformCls {
public:
    using Matrix = double[4][4];

    TransformCls();

    // Identity matrices, no warp points, axis copy off, no snapshots.
    void Clear();
    // Copies both matrices, the warp points and the axis copy mode; the undo
    // stack is not touched.
    void CopyFrom(const TransformCls& other);
    // Undoes the last change.
    void Pop();
    // Number of snapshots (Undo is possible when above 0).
    int32_t GetCount() const { return static_cast<int32_t>(undo.size()); }
    // False only when the matrix is exactly the identity.
    bool IsTransformed() const;

    // Change operations: each acts after all earlier ones. A singular result
    // leaves the transformation as it was and gives false.
    bool Shift(double dx, double dy, double dz);
    bool Scale(double sx, double sy, double sz);
    bool ScaleUniform(double s) { return Scale(s, s, s); }
    // Angles in degrees about X, Y and Z; a positive angle turns the program
    // clockwise seen from the positive axis.
    bool Rotate(double a, double b, double c);
    int Mirror(bool mx, bool my, bool mz);

    // Least-squares plane affine fit from point pairs: X = kx x + ky y + k1,
    // Y = lx x + ly y + l1. The fit is a 3 x 5 augmented matrix whose last two
    // columns hold (kx, ky, k1) and (lx, ly, l1).
    struct Fit {
        double m[3][5];
    };
    static bool FitPoints(const Vector3* from, int fromCount, const Vector3* to, int toCount, Fit* fit);
    // Applies a fit after the current transformation; true without change for
    // no fit.
    bool FromPoints(const Fit* fit);
    // Replaces the transformation by the plane affine map
    // X = a0 x + b0 y + c0, Y = a1 x + b1 y + c1 and empties the undo stack;
    // a singular map is refused (false) and changes nothing.
    bool SetAffine(double a0, double b0, double c0, double a1, double b1, double c1);

    // The six plane coefficients by index: 0 a0, 1 b0, 2 c0, 3 a1, 4 b1,
    // 5 c1; 0 for any other index.
    double GetValue(int index) const;
    double GetA0() const { return matrix[0][0]; }
    double GetB0() const { return matrix[0][1]; }
    double GetC0() const { return matrix[0][3]; }
    double GetA1() const { return matrix[1][0]; }
    double GetB1() const { return matrix[1][1]; }
    double GetC1() const { return matrix[1][3]; }

    // X, Y and Z through the matrix (or its inverse); the other axes unchanged.
    Position9 ApplyForward(const Position9& pos) const;
    Position9 ApplyInverse(const Position9& pos) const;
    void ApplyForward(const Position9& pos, Position9* out) const { *out = ApplyForward(pos); }
    void ApplyInverse(const Position9& pos, Position9* out) const { *out = ApplyInverse(pos); }

    // Cofactor inverse; false (and the identity) when |determinant| < 1e-100.
    static bool Invert(const Matrix in, Matrix out);
    // Least-squares line y = slope x + intercept, both rounded to 0.001.
    static bool FitLine(const Vector3* points, int count, char axis, double* slope, double* intercept);

    // Warp grid (only X, Y and Z of the points are used).
    bool HasWarp() const { return warpPoints.size() > 2; }
    void ClearWarpGrid();
    void AddWarpPoint(const Position9& pos);
    int32_t GetWarpPointCount() const { return static_cast<int32_t>(warpPoints.size()); }
    const std::vector<Position9>& GetWarpPoints() const { return warpPoints; }
    // Puts back a grid taken with GetWarpPoints when the undo list held
    // undoCount snapshots, dropping the snapshots taken since.
    void RestoreWarpGrid(const std::vector<Position9>& points, int32_t undoCount);
    Position9 GetWarpPoint(int index) const;
    // dz = the warp Z at the position's X, Y; 0 without a grid. Result 0.
    int GetWarpOffset(const Position9& pos, double* dz) const;
    // Appends the points a warped line move passes from start to end.
    void WarpLine(std::vector<Position9>& out, const Position9& start, const Position9& end,
                  double segmentLength, bool subdivide) const;

    // Axis copy: 0 none, 1 XYZ to UVW, 2 UVW to XYZ, 3 swap.
    int32_t GetAxisCopyMode() const { return axisCopyMode; }
    void SetAxisCopyMode(int32_t mode);
    Position9 ApplyAxisCopy(const Position9& pos) const;
    bool IsAxisCopyActive() const { return axisCopyMode != 0; }

    // The matrices as 16 doubles, row-major.
    const double* GetMatrix() const { return &matrix[0][0]; }
    const double* GetInverse() const { return &inverse[0][0]; }

    // Most points a warped line is cut into; a resolution far below the
    // line's length is held here instead of filling memory.
    static constexpr int kMaxWarpSegments = 100000;

private:
    struct Snapshot {
        double matrix[4][4];
        double inverse[4][4];
        int32_t warpCount;
        int32_t axisCopyMode;
    };

    Snapshot MakeSnapshot() const;
    // matrix := e x matrix with undo; the shared steps of every change.
    bool Premultiply(const Matrix e);
    static void Identity(Matrix m);

    double matrix[4][4];
    double inverse[4][4];
    std::vector<Position9> warpPoints;
    int32_t axisCopyMode;
    std::vector<Snapshot> undo;
};

}  // namespace Interpreter
