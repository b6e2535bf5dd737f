#include "core/AxisTables.h"

#include <climits>
#include <cmath>

const char kAxisLetters[] = "-XYZABCUVW";

namespace
{
constexpr int kAxisCount = 9;
constexpr int kJogBitsMask = (1 << (2 * kAxisCount)) - 1;
} // namespace

int AxisIndexFromLetter(int letter)
{
    switch (letter & 0xFF) {
    case 'X': return 0;
    case 'Y': return 1;
    case 'Z': return 2;
    case 'A': return 3;
    case 'B': return 4;
    case 'C': return 5;
    case 'U': return 6;
    case 'V': return 7;
    case 'W': return 8;
    default: return -1;
    }
}

int AxisMaskFromLetter(int letter)
{
    const int index = AxisIndexFromLetter(letter);
    return index < 0 ? 0 : 1 << index;
}

char AxisLetter(int index)
{
    if (index < -1 || index >= kAxisCount)
        return '\0';
    return kAxisLetters[index + 1];
}

int AxisDirBit(int letter, bool positive)
{
    const int index = AxisIndexFromLetter(letter);
    if (index < 0)
        return 0;
    return 1 << (2 * index + (positive ? 1 : 0));
}

int AxisDirBitInfo(int bit, char* letter, int* sign, int* index)
{
    char l = '?';
    int s = 0;
    int i = -1;
    // Exactly one of the 18 jog bits.
    if (bit > 0 && (bit & kJogBitsMask) == bit && (bit & (bit - 1)) == 0) {
        int n = 0;
        while ((1 << n) != bit)
            ++n;
        i = n / 2;
        s = (n % 2) ? 1 : -1;
        l = AxisLetter(i);
    }
    if (letter != nullptr)
        *letter = l;
    if (sign != nullptr)
        *sign = s;
    if (index != nullptr)
        *index = i;
    return i;
}

void AxisDirBitsToPosition(int bits, Position9* out)
{
    if (out == nullptr)
        return;
    out->SetUnset();
    for (int i = 0; i < kAxisCount; ++i) {
        if (bits & (1 << (2 * i)))
            out->axis[i] = -1.0;
        if (bits & (1 << (2 * i + 1)))
            out->axis[i] = 1.0;
    }
}

int ArcDivider::Init(const Position9& start, const Vector3& centreIn, const Position9& change,
                     const Vector3& axisIn, double angle, double radius, double tolerance)
{
    startRel = start;
    startRel.SubtractXYZ(centreIn);
    centre = centreIn;
    axis = axisIn;
    direction = angle < 0.0 ? -1 : 1;
    total = std::fabs(angle);
    // A zero sweep has no per-radian rate; the whole change is then applied
    // at the one (final) step instead of dividing it by zero.
    rate = total > 0.0 ? Position9::Divided(change, total) : change;
    done = 0.0;
    stepsDone = 0;

    if (!(tolerance >= kMinTolerance))
        tolerance = kMinTolerance;
    if (radius > tolerance && total > 0.0) {
        // Chord angle whose sagitta equals the tolerance.
        const double chordAngle = std::acos(1.0 - tolerance / radius);
        const double count = std::ceil(total / chordAngle);
        // A tolerance too small to show against the radius gives a chord
        // angle of 0 (count infinite or NaN): hold it at the cap.
        steps = count < static_cast<double>(kMaxSteps) ? static_cast<int>(count) : kMaxSteps;
        step = total / steps;
    } else {
        steps = 0;
        step = total;
    }
    return steps;
}

bool ArcDivider::Next(Position9* out)
{
    ++stepsDone;
    done += step;
    const bool last = stepsDone >= steps;
    if (last)
        done = total;

    // The linear part advances by the angle done, or fully for a zero sweep.
    const double along = total > 0.0 ? done : 1.0;
    const Matrix4 m = axis.RotationMatrix(direction * done);
    Vector3 rel = startRel.GetXYZ();
    rel.Add(Vector3::TimesScalar(rate.GetXYZ(), along));
    const Vector3 p = Vector3::Plus(centre, rel.Transformed(m));

    if (out != nullptr) {
        out->SetXYZ(p);
        for (int i = 3; i < 9; ++i)
            out->axis[i] = startRel.axis[i] + along * rate.axis[i];
    }
    return last;
}
