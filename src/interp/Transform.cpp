/*
 * Keeps a program transformation in three parts: a 4x4 matrix with its inverse, a grid of warp
 * points that gives a Z correction, and an axis copy mode. Shift, Scale, Mirror, Rotate and
 * FromPoints each build an elementary matrix and hand it to Premultiply, which updates matrix and
 * inverse together and saves the earlier state on the undo list for Pop. SetAffine replaces the
 * matrix instead and empties that list. The three parts are applied by separate calls
 * (ApplyForward or ApplyInverse, WarpLine, ApplyAxisCopy), so the caller decides their order.
 */
#include "interp/Transform.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Interpreter {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// Smallest determinant Invert accepts. Scaling an identity matrix by 1e-34 on all three axes gives
// about 1e-102 and is refused.
constexpr double kSingular = 1e-100;

// The product is built in a local array, so out may be the same matrix as a or b. Premultiply and
// Rotate both rely on this.
void Multiply(const double a[4][4], const double b[4][4], double out[4][4])
{
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
    std::memcpy(out, r, sizeof(r));
}

// Changes only X, Y and Z; the six other axes pass through as copied. The bottom matrix row is not
// read, which is correct as long as it stays 0 0 0 1, as in every matrix built here.
Position9 ApplyMatrix(const double m[4][4], const Position9& pos)
{
    Position9 out = pos;
    const double x = pos.GetAxis(0), y = pos.GetAxis(1), z = pos.GetAxis(2);
    for (int r = 0; r < 3; ++r)
        out.AxisRef(r) = m[r][0] * x + m[r][1] * y + m[r][2] * z + m[r][3];
    return out;
}

}  // namespace

void TransformCls::Identity(Matrix m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = (i == j) ? 1.0 : 0.0;
}

TransformCls::TransformCls() { Clear(); }

// Also empties the undo list, so a Clear cannot be taken back with Pop.
void TransformCls::Clear()
{
    Identity(matrix);
    Identity(inverse);
    warpPoints.clear();
    axisCopyMode = 0;
    undo.clear();
}

// The undo list is not copied: this object keeps its own entries, and a later Pop returns to a
// state from before the copy.
void TransformCls::CopyFrom(const TransformCls& other)
{
    if (&other == this)
        return;
    std::memcpy(matrix, other.matrix, sizeof(matrix));
    std::memcpy(inverse, other.inverse, sizeof(inverse));
    warpPoints = other.warpPoints;
    axisCopyMode = other.axisCopyMode;
}

// Saves the inverse too, so Pop need not compute it again. Of the warp grid only the number of
// points is saved, which keeps a snapshot small however large the grid is.
TransformCls::Snapshot TransformCls::MakeSnapshot() const
{
    Snapshot s;
    std::memcpy(s.matrix, matrix, sizeof(matrix));
    std::memcpy(s.inverse, inverse, sizeof(inverse));
    s.warpCount = static_cast<int32_t>(warpPoints.size());
    s.axisCopyMode = axisCopyMode;
    return s;
}

void TransformCls::Pop()
{
    if (undo.empty())
        return;
    const Snapshot& s = undo.back();
    std::memcpy(matrix, s.matrix, sizeof(matrix));
    std::memcpy(inverse, s.inverse, sizeof(inverse));
    axisCopyMode = s.axisCopyMode;
    // The snapshot has no points to put back, so a grid whose size has changed since then is
    // emptied. A caller that wants the points back keeps its own list and uses RestoreWarpGrid.
    if (static_cast<int32_t>(warpPoints.size()) != s.warpCount)
        warpPoints.clear();
    // Must come last, because s refers to the entry this removes.
    undo.pop_back();
}

// Looks at the matrix alone, not at the warp grid or the axis copy mode. The comparison is exact,
// so a rounding remainder left by steps that cancel out counts as transformed.
bool TransformCls::IsTransformed() const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (matrix[i][j] != ((i == j) ? 1.0 : 0.0))
                return true;
    return false;
}

// Puts e to the left of the matrix, so the newest step acts last on a point. Shift by 10 in X,
// then Scale X by 2, takes X 1 to (1 + 10) * 2 = 22. Gives false, with nothing changed and no undo
// entry, when the product cannot be inverted.
bool TransformCls::Premultiply(const Matrix e)
{
    Snapshot snap = MakeSnapshot();
    Multiply(e, matrix, matrix);
    if (!Invert(matrix, inverse)) {
        // Invert has already overwritten the inverse with the identity by now, so both matrices
        // have to be put back.
        std::memcpy(matrix, snap.matrix, sizeof(matrix));
        std::memcpy(inverse, snap.inverse, sizeof(inverse));
        return false;
    }
    // Pushed only once the step is accepted, so each entry stands for one real change.
    undo.push_back(snap);
    return true;
}

bool TransformCls::Shift(double dx, double dy, double dz)
{
    // A shift by nothing succeeds without an undo entry. A Pop after it takes back the step before
    // it, so callers cannot count one entry for each call.
    if (dx == 0.0 && dy == 0.0 && dz == 0.0)
        return true;
    double e[4][4];
    Identity(e);
    e[0][3] = dx;
    e[1][3] = dy;
    e[2][3] = dz;
    return Premultiply(e);
}

// A factor of 0 makes the matrix singular and is refused by Premultiply. Factors of 1 on all axes
// succeed without an undo entry.
bool TransformCls::Scale(double sx, double sy, double sz)
{
    if (sx == 1.0 && sy == 1.0 && sz == 1.0)
        return true;
    double e[4][4];
    Identity(e);
    e[0][0] = sx;
    e[1][1] = sy;
    e[2][2] = sz;
    return Premultiply(e);
}

// Negates the chosen coordinates about the current origin. The result is 1 on success, also when
// no axis is chosen, and 0 when the step is refused.
int TransformCls::Mirror(bool mx, bool my, bool mz)
{
    if (!mx && !my && !mz)
        return 1;
    double e[4][4];
    Identity(e);
    e[0][0] = mx ? -1.0 : 1.0;
    e[1][1] = my ? -1.0 : 1.0;
    e[2][2] = mz ? -1.0 : 1.0;
    return Premultiply(e) ? 1 : 0;
}

// Angles are in degrees. With c = 90 the point X1 Y0 goes to X0 Y-1. Unlike Shift and Scale there
// is no early return, so three zero angles still add an undo entry.
bool TransformCls::Rotate(double a, double b, double c)
{
    // Each elementary rotation turns clockwise seen from its positive axis;
    // the one about X acts first, then Y, then Z.
    const double ca = std::cos(a * kDegToRad), sa = std::sin(a * kDegToRad);
    const double cb = std::cos(b * kDegToRad), sb = std::sin(b * kDegToRad);
    const double cc = std::cos(c * kDegToRad), sc = std::sin(c * kDegToRad);
    double rx[4][4], ry[4][4], rz[4][4], e[4][4];
    Identity(rx);
    Identity(ry);
    Identity(rz);
    rx[1][1] = ca;  rx[1][2] = sa;
    rx[2][1] = -sa; rx[2][2] = ca;
    ry[0][0] = cb;  ry[0][2] = -sb;
    ry[2][0] = sb;  ry[2][2] = cb;
    rz[0][0] = cc;  rz[0][1] = sc;
    rz[1][0] = -sc; rz[1][1] = cc;
    // The rightmost factor acts first on a point, so e = rz * ry * rx gives the order X, Y, Z.
    Multiply(ry, rx, e);
    Multiply(rz, e, e);
    return Premultiply(e);
}

// Least-squares fit of x' = a*x + b*y + c and y' = d*x + e*y + f over point pairs; Z is ignored.
// Both share the same 3x3 normal equations, so they are solved at once as two right-hand columns.
// Nothing is stored in the object; FromPoints applies the result.
bool TransformCls::FitPoints(const Vector3* from, int fromCount, const Vector3* to, int toCount, Fit* fit)
{
    if (from == nullptr || to == nullptr || fit == nullptr || fromCount != toCount || fromCount <= 0)
        return false;
    double m[3][5];
    std::memset(m, 0, sizeof(m));
    for (int i = 0; i < fromCount; ++i) {
        // The constant 1 is the factor of the offset term, so row 2 of the solution is the shift.
        const double v[3] = {from[i].x, from[i].y, 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += v[r] * v[c];
            m[r][3] += v[r] * to[i].x;
            m[r][4] += v[r] * to[i].y;
        }
    }
    // Gaussian elimination with partial pivoting.
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        // Fewer than three points, or points on one line, do not determine the fit and leave a
        // pivot near 0. The negated test also catches NaN. *fit is not written in that case.
        if (!(std::fabs(m[pivot][col]) > 1e-10))
            return false;
        if (pivot != col)
            for (int c = 0; c < 5; ++c)
                std::swap(m[pivot][c], m[col][c]);
        for (int r = col + 1; r < 3; ++r) {
            const double f = m[r][col] / m[col][col];
            for (int c = col; c < 5; ++c)
                m[r][c] -= f * m[col][c];
        }
    }
    // Back substitution into the two right-hand columns.
    for (int rhs = 3; rhs < 5; ++rhs)
        for (int r = 2; r >= 0; --r) {
            double s = m[r][rhs];
            for (int c = r + 1; c < 3; ++c)
                s -= m[r][c] * m[c][rhs];
            m[r][rhs] = s / m[r][r];
        }
    // Only columns 3 and 4 carry the answer, for x' and y'; columns 0 to 2 hold what elimination
    // left behind.
    std::memcpy(fit->m, m, sizeof(m));
    return true;
}

// The fit must come from a FitPoints call that gave true. It is combined with the current matrix
// like any other step, and Z stays as it is. A null fit succeeds and changes nothing.
bool TransformCls::FromPoints(const Fit* fit)
{
    if (fit == nullptr)
        return true;
    double e[4][4];
    Identity(e);
    // The fit holds its coefficients by column and the matrix by row, hence the swapped indices.
    e[0][0] = fit->m[0][3];
    e[0][1] = fit->m[1][3];
    e[0][3] = fit->m[2][3];
    e[1][0] = fit->m[0][4];
    e[1][1] = fit->m[1][4];
    e[1][3] = fit->m[2][4];
    return Premultiply(e);
}

// Sets x' = a0*x + b0*y + c0 and y' = a1*x + b1*y + c1 in place of all earlier steps, with Z
// unchanged. The warp grid and the axis copy mode stay as they are.
bool TransformCls::SetAffine(double a0, double b0, double c0, double a1, double b1, double c1)
{
    double m[4][4], inv[4][4];
    Identity(m);
    m[0][0] = a0; m[0][1] = b0; m[0][3] = c0;
    m[1][0] = a1; m[1][1] = b1; m[1][3] = c1;
    // A refused matrix changes nothing, the undo list included.
    if (!Invert(m, inv))
        return false;
    undo.clear();
    std::memcpy(matrix, m, sizeof(m));
    std::memcpy(inverse, inv, sizeof(inv));
    return true;
}

double TransformCls::GetValue(int index) const
{
    switch (index) {
    case 0: return GetA0();
    case 1: return GetB0();
    case 2: return GetC0();
    case 3: return GetA1();
    case 4: return GetB1();
    case 5: return GetC1();
    default: return 0.0;
    }
}

Position9 TransformCls::ApplyForward(const Position9& pos) const { return ApplyMatrix(matrix, pos); }

Position9 TransformCls::ApplyInverse(const Position9& pos) const { return ApplyMatrix(inverse, pos); }

// Divides the matrix of cofactors by the determinant. The cofactors go into a local array first,
// so in is read completely before out is written. On failure out becomes the identity, so a caller
// that needs its old content must save it.
bool TransformCls::Invert(const Matrix in, Matrix out)
{
    const double* m = &in[0][0];
    double inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
             m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
             m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
              m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
              m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expansion along the first row, reusing the cofactors already computed.
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // A NaN determinant (from a NaN entry) counts as singular too.
    if (!(std::fabs(det) >= kSingular)) {
        Identity(out);
        return false;
    }
    double* o = &out[0][0];
    for (int i = 0; i < 16; ++i)
        o[i] = inv[i] / det;
    return true;
}

// Least-squares line y = slope*x + intercept, both rounded to 0.001. The points (0,1) and (2,2)
// give d = 2*4 - 2*2 = 4, slope (2*4 - 2*3)/4 = 0.5 and intercept (3*4 - 4*2)/4 = 1. Either output
// may be null, and both read NaN whenever the result is false.
bool TransformCls::FitLine(const Vector3* points, int count, char axis, double* slope, double* intercept)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (slope != nullptr)
        *slope = nan;
    if (intercept != nullptr)
        *intercept = nan;
    if (axis != 'X' && axis != 'Y')
        return false;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; points != nullptr && i < count; ++i) {
        sx += points[i].x;
        sy += points[i].y;
        sxx += points[i].x * points[i].x;
        sxy += points[i].x * points[i].y;
    }
    const double n = count > 0 ? count : 0;
    const double d = n * sxx - sx * sx;
    // Zero when there are no points, just one, or all have X 0, where no slope exists.
    if (d == 0.0)
        return false;
    if (slope != nullptr)
        *slope = std::floor((n * sxy - sx * sy) / d * 1000.0 + 0.5) / 1000.0;
    if (intercept != nullptr)
        *intercept = std::floor((sy * sxx - sxy * sx) / d * 1000.0 + 0.5) / 1000.0;
    return true;
}

// ---------------------------------------------------------------------------
// Warp grid

void TransformCls::ClearWarpGrid()
{
    if (warpPoints.empty())
        return;
    // Must be taken before the points go, so that the entry records the old count.
    undo.push_back(MakeSnapshot());
    warpPoints.clear();
}

// Adds no undo entry, but changes the count that Pop compares with its snapshot.
void TransformCls::AddWarpPoint(const Position9& pos) { warpPoints.push_back(pos); }

// Puts back a list of points the caller kept and cuts the undo list to undoCount entries, dropping
// those added since. A negative count, or one not below the present size, leaves the undo list
// alone.
void TransformCls::RestoreWarpGrid(const std::vector<Position9>& points, int32_t undoCount)
{
    warpPoints = points;
    if (undoCount >= 0 && static_cast<size_t>(undoCount) < undo.size())
        undo.resize(static_cast<size_t>(undoCount));
}

Position9 TransformCls::GetWarpPoint(int index) const
{
    if (index < 0 || index >= static_cast<int>(warpPoints.size())) {
        Position9 unset;
        unset.SetUnset();
        return unset;
    }
    return warpPoints[static_cast<size_t>(index)];
}

// Interpolates the Z correction at pos from the nearest warp point in each of the four quadrants
// around it. dz must not be null, and the result is always 0. A point exactly at pos gives its own
// Z at once.
int TransformCls::GetWarpOffset(const Position9& pos, double* dz) const
{
    *dz = 0.0;
    if (!HasWarp())
        return 0;
    const double px = pos.GetAxis(0), py = pos.GetAxis(1);
    enum { UR, UL, LR, LL };
    const Position9* kept[4] = {nullptr, nullptr, nullptr, nullptr};
    double best[4] = {0, 0, 0, 0};
    for (const Position9& p : warpPoints) {
        const double x = p.GetAxis(0), y = p.GetAxis(1);
        if (x == px && y == py) {
            *dz = p.GetAxis(2);
            return 0;
        }
        // Points level with pos count as upper and points in line with it as right, so each point
        // falls in exactly one quadrant.
        const int q = (y >= py) ? (x >= px ? UR : UL) : (x >= px ? LR : LL);
        const double d = std::hypot(x - px, y - py);
        // A later point at the same distance replaces the kept one.
        if (kept[q] == nullptr || d <= best[q]) {
            kept[q] = &p;
            best[q] = d;
        }
    }
    const int present = (kept[UR] != nullptr) + (kept[UL] != nullptr) + (kept[LR] != nullptr) +
                        (kept[LL] != nullptr);
    if (present == 3) {
        // Neighbours of each quadrant: the one in the same row, the one in
        // the same column.
        static const int rowOf[4] = {UL, UR, LL, LR};
        static const int colOf[4] = {LR, LL, UR, UL};
        for (int q = 0; q < 4; ++q) {
            if (kept[q] != nullptr)
                continue;
            const int r = rowOf[q], c = colOf[q];
            // The missing corner takes the nearer neighbour. With LL missing, LR at distance 3 and
            // UL at 2, it becomes UL; a tie goes to the column neighbour.
            kept[q] = (best[r] < best[c]) ? kept[r] : kept[c];
        }
    } else if (present == 2) {
        // With a whole row or column missing, pos lies beyond the edge of the grid. Doubling the
        // present pair holds the edge value outward: points X0 Z1 and X10 Z3, both at Y0, give 2
        // at X5 Y-5.
        if (kept[UR] && kept[UL]) {
            kept[LR] = kept[UR];
            kept[LL] = kept[UL];
        } else if (kept[LR] && kept[LL]) {
            kept[UR] = kept[LR];
            kept[UL] = kept[LL];
        } else if (kept[UR] && kept[LR]) {
            kept[UL] = kept[UR];
            kept[LL] = kept[LR];
        } else if (kept[UL] && kept[LL]) {
            kept[UR] = kept[UL];
            kept[LR] = kept[LL];
        } else {
            return 0;  // two diagonal quadrants: no result
        }
    } else if (present == 1) {
        const Position9* only = nullptr;
        for (const Position9* k : kept)
            if (k != nullptr)
                only = k;
        // With the same point in all four corners the steps below give its Z unchanged.
        for (auto& k : kept)
            k = only;
    } else if (present == 0) {
        return 0;
    }
    auto lerpX = [px](const Position9* a, const Position9* b) {
        const double xa = a->GetAxis(0), xb = b->GetAxis(0);
        const double za = a->GetAxis(2), zb = b->GetAxis(2);
        // Doubled corners share one X, which would divide by 0 below.
        if (xa == xb)
            return (za + zb) / 2.0;
        return za + (px - xa) * (zb - za) / (xb - xa);
    };
    // Interpolates along X in the lower and upper pair, then along Y between them. With Z 0 and 1
    // at Y0, Z 2 and 3 at Y10, and X from 0 to 10, the position X5 Y2.5 gives zL 0.5, zU 2.5 and
    // dz 0.5 + 2.5 * 2 / 10 = 1.
    const double zL = lerpX(kept[LL], kept[LR]);
    const double zU = lerpX(kept[UL], kept[UR]);
    const double yL = (kept[LL]->GetAxis(1) + kept[LR]->GetAxis(1)) / 2.0;
    const double yU = (kept[UL]->GetAxis(1) + kept[UR]->GetAxis(1)) / 2.0;
    if (yL == yU)
        *dz = (zL + zU) / 2.0;
    else
        *dz = zL + (py - yL) * (zU - zL) / (yU - yL);
    return 0;
}

// Appends the line's points to out, without the start and with the end last. Both ends are
// expected before warping, since the correction is added to the Z interpolated between them.
void TransformCls::WarpLine(std::vector<Position9>& out, const Position9& start, const Position9& end,
                            double segmentLength, bool subdivide) const
{
    // A resolution of 0 (or less, or not a number) means no warp: the line
    // is never divided by it.
    if (!HasWarp() || !(segmentLength > 0.0)) {
        out.push_back(end);
        return;
    }
    // An unset start axis leaves nothing to interpolate from, so only the end point is corrected.
    if (subdivide && start.IsAllSet()) {
        // Length counts in X and Y only, because the correction depends on nothing else; a pure Z
        // move is not divided.
        const double d = std::hypot(end.GetAxis(0) - start.GetAxis(0), end.GetAxis(1) - start.GetAxis(1));
        // A length of 10 with segments of 3 rounds to 3 steps: two points between and then the
        // end.
        const double steps = std::round(d / segmentLength);
        if (std::isfinite(steps) && steps > 1.0 && segmentLength < d) {
            // The limit is applied while the count is still a double, since converting a value too
            // large for int is undefined.
            const int n = steps > kMaxWarpSegments ? kMaxWarpSegments : static_cast<int>(steps);
            for (int i = 1; i < n; ++i) {
                const double t = static_cast<double>(i) / n;
                Position9 p;
                // All nine axes advance by the same fraction, so the other axes stay in step with
                // X, Y and Z.
                for (int a = 0; a < 9; ++a)
                    p.AxisRef(a) = start.GetAxis(a) + (end.GetAxis(a) - start.GetAxis(a)) * t;
                double dz = 0.0;
                GetWarpOffset(p, &dz);
                p.AxisRef(2) = p.GetAxis(2) + dz;
                out.push_back(p);
            }
        }
    }
    Position9 last = end;
    double dz = 0.0;
    GetWarpOffset(last, &dz);
    last.AxisRef(2) = last.GetAxis(2) + dz;
    out.push_back(last);
}

// ---------------------------------------------------------------------------
// Axis copy

void TransformCls::SetAxisCopyMode(int32_t mode)
{
    if (axisCopyMode == 3 && mode == 3)
        mode = 0;
    if (mode == axisCopyMode)
        return;
    undo.push_back(MakeSnapshot());
    axisCopyMode = mode;
}

// Mode 1 copies X Y Z to U V W, mode 2 copies U V W to X Y Z, and mode 3 exchanges them. Values
// are read from pos and written to out, so the exchange needs no temporary.
Position9 TransformCls::ApplyAxisCopy(const Position9& pos) const
{
    Position9 out = pos;
    for (int i = 0; i < 3; ++i) {
        switch (axisCopyMode) {
        case 1: out.AxisRef(6 + i) = pos.GetAxis(i); break;
        case 2: out.AxisRef(i) = pos.GetAxis(6 + i); break;
        case 3:
            out.AxisRef(i) = pos.GetAxis(6 + i);
            out.AxisRef(6 + i) = pos.GetAxis(i);
            break;
        default: break;
        }
    }
    return out;
}

}  // namespace Interpreter
