/*
 * Pins down how axis letters, indices and bit masks map onto each other, and how an arc is cut
 * into chords. The letter order XYZABCUVW fixes the index 0 to 8, and from that index follow the
 * axis mask and the two direction bits. The ArcDivider tests first call Init, which takes the
 * start, centre, total change, axis, angle, radius and tolerance and returns a step count. They
 * then call Next until it returns true, which marks the last point.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "core/AxisTables.h"

namespace
{
const double kPi = 3.141592653589793;
} // namespace

TEST(AxisTables, TableRoundTrip)
{
    const char letters[] = "XYZABCUVW";
    for (int i = 0; i < 9; ++i) {
        const char l = letters[i];
        EXPECT_EQ(AxisLetter(i), l);
        EXPECT_EQ(AxisIndexFromLetter(l), i);
        EXPECT_EQ(AxisMaskFromLetter(l), 1 << i);
        // Each axis owns two neighbouring bits, negative below positive. Z has index 2, so its
        // bits are 1 << 4 = 0x10 and 1 << 5 = 0x20.
        const int neg = AxisDirBit(l, false);
        const int pos = AxisDirBit(l, true);
        EXPECT_EQ(neg, 1 << (2 * i));
        EXPECT_EQ(pos, 1 << (2 * i + 1));
        char gotLetter = 0;
        int sign = 0, index = 0;
        EXPECT_EQ(AxisDirBitInfo(neg, &gotLetter, &sign, &index), i);
        EXPECT_EQ(gotLetter, l);
        EXPECT_EQ(sign, -1);
        EXPECT_EQ(index, i);
        EXPECT_EQ(AxisDirBitInfo(pos, &gotLetter, &sign, &index), i);
        EXPECT_EQ(sign, 1);
    }
    // Spot checks against the published bit values.
    EXPECT_EQ(AxisDirBit('Z', true), 0x20);
    EXPECT_EQ(AxisDirBit('C', false), 0x400);
    EXPECT_EQ(AxisDirBit('W', true), 0x20000);
    EXPECT_EQ(AxisMaskFromLetter('W'), 256);
}

TEST(AxisTables, NonAxisCharacters)
{
    struct Case {
        int letter;
    };
    // 0xD8 is 'X' (0x58) with the top bit set, so a lookup that masked codes to seven bits would
    // wrongly find X here.
    const Case cases[] = {{'x'}, {'Q'}, {'-'}, {0}, {'D'}, {'z'}, {0xD8}};
    for (const Case& c : cases) {
        EXPECT_EQ(AxisMaskFromLetter(c.letter), 0) << c.letter;
        EXPECT_EQ(AxisIndexFromLetter(c.letter), -1) << c.letter;
        EXPECT_EQ(AxisDirBit(c.letter, true), 0) << c.letter;
    }
    // The character code counts modulo 256.
    EXPECT_EQ(AxisIndexFromLetter('Y' + 256), 1);
    // The letter table has '-' in front of X, so index i reads position i + 1: -1 gives '-' and 9
    // lands on the terminator. -2 would fall before the table and has to be caught.
    EXPECT_EQ(AxisLetter(-1), '-');
    EXPECT_EQ(AxisLetter(9), '\0');
    EXPECT_EQ(AxisLetter(-2), '\0');
    EXPECT_STREQ(kAxisLetters, "-XYZABCUVW");
}

TEST(AxisTables, DirBitInfoRejectsAnythingButOneJogBit)
{
    // 0x40000 is 1 << 18, one past the positive W bit, and INT_MIN is a single bit far outside the
    // range. 0x100 | 0x200 are both directions of B, which is still two bits.
    const int bad[] = {0, 0x3, 0x40000, INT_MIN, -1, 0x100 | 0x200};
    for (int bit : bad) {
        // The outputs start with values that differ from the failure results, which proves that a
        // rejected bit still writes them.
        char letter = 'x';
        int sign = 5, index = 5;
        EXPECT_EQ(AxisDirBitInfo(bit, &letter, &sign, &index), -1) << bit;
        EXPECT_EQ(letter, '?');
        EXPECT_EQ(sign, 0);
        EXPECT_EQ(index, -1);
    }
    char letter = 0;
    int sign = 0, index = 0;
    EXPECT_EQ(AxisDirBitInfo(0x20000, &letter, &sign, &index), 8);
    EXPECT_EQ(letter, 'W');
    EXPECT_EQ(sign, 1);
    // 0x40 is 1 << 6, the negative A bit. Each output pointer may be null when just the index is
    // wanted.
    EXPECT_EQ(AxisDirBitInfo(0x40, nullptr, nullptr, nullptr), 3);
}

TEST(AxisTables, DirBitsToPosition)
{
    Position9 p;
    AxisDirBitsToPosition(0x3, &p);   // both X bits: positive wins
    EXPECT_EQ(p.x, 1.0);
    for (int i = 1; i < 9; ++i)
        EXPECT_TRUE(std::isnan(p.GetAxis(i))) << i;
    // The same object is reused, so the X value of the previous call must be reset to NaN, not
    // left standing.
    AxisDirBitsToPosition(0x40, &p);
    EXPECT_EQ(p.a, -1.0);
    EXPECT_TRUE(std::isnan(p.x));
    AxisDirBitsToPosition(0x1 | 0x20 | 0x10000, &p);
    EXPECT_EQ(p.x, -1.0);
    EXPECT_EQ(p.z, 1.0);
    EXPECT_EQ(p.w, -1.0);
    EXPECT_TRUE(std::isnan(p.y));
}

TEST(ArcDivider, StepCountFollowsTheSagittaTolerance)
{
    struct Case {
        double radius, tolerance, angle;
        int steps;
    };
    const Case cases[] = {
        {10, 0.01, kPi / 2, 36},      // ceil((pi/2) / acos(0.999))
        {10, 0.01, -kPi / 2, 36},     // only the size of the angle counts
        {10, 0.01, 2 * kPi, 141},
        {10, 10, kPi, 0},             // radius not above the tolerance: one step
        {1, 2, kPi, 0},
    };
    for (const Case& c : cases) {
        ArcDivider d;
        const Position9 start = Position9::FromXYZ(c.radius, 0, 0);
        // A result of 0 still means one call of Next, which goes directly to the end point.
        EXPECT_EQ(d.Init(start, Vector3(), Position9(), Vector3::UnitZ(), c.angle, c.radius, c.tolerance),
                  c.steps)
            << c.radius << " " << c.tolerance << " " << c.angle;
    }
    EXPECT_EQ(static_cast<int>(std::ceil(2 * kPi / std::acos(0.999))), 141);
}

TEST(ArcDivider, WalksAHelixWithinTheTolerance)
{
    // Quarter turn about centre (5, 5) from (15, 5), rising 2 in Z while A
    // moves 90 units; the end point is exact.
    ArcDivider d;
    const Position9 start = Position9::FromValues(15, 5, 0, 0, 0, 0, 1, 0, 0);
    // This is the total change over the whole arc, not the end position. U is absent from it and
    // must stay at 1.
    const Position9 change = Position9::FromValues(0, 0, 2, 90, 0, 0, 0, 0, 0);
    const int steps = d.Init(start, Vector3(5, 5, 0), change, Vector3::UnitZ(), kPi / 2, 10, 0.01);
    ASSERT_EQ(steps, 36);
    Position9 p;
    int n = 0;
    bool last = false;
    Position9 previous = start;
    while (!last) {
        last = d.Next(&p);
        ++n;
        // Every point lies on the cylinder, advances in angle and climbs linearly.
        EXPECT_NEAR(std::hypot(p.x - 5, p.y - 5), 10, 1e-9);
        // The quarter turn stays between 0 and pi/2, so atan2 does not wrap. Halfway, at pi/4, Z
        // must be 1 and A must be 45.
        const double angle = std::atan2(p.y - 5, p.x - 5);
        EXPECT_NEAR(p.z, 2 * angle / (kPi / 2), 1e-9);
        EXPECT_NEAR(p.a, 90 * angle / (kPi / 2), 1e-7);
        EXPECT_EQ(p.u, 1);
        // The chord's midpoint stays within the tolerance of the arc.
        const double mx = (p.x + previous.x) / 2 - 5, my = (p.y + previous.y) / 2 - 5;
        EXPECT_GE(std::hypot(mx, my), 10 - 0.01 - 1e-12);
        previous = p;
        // Ends the loop if Next fails to report the last point after 36 calls.
        ASSERT_LE(n, steps);
    }
    EXPECT_EQ(n, 36);
    EXPECT_NEAR(p.x, 5, 1e-12);
    EXPECT_NEAR(p.y, 15, 1e-12);
    EXPECT_EQ(p.z, 2);
    EXPECT_EQ(p.a, 90);
}

TEST(ArcDivider, NegativeAngleTurnsTheOtherWay)
{
    ArcDivider d;
    d.Init(Position9::FromXYZ(10, 0, 0), Vector3(), Position9(), Vector3::UnitZ(), -kPi / 2, 10, 0.01);
    Position9 p;
    d.Next(&p);
    EXPECT_LT(p.y, 0);   // clockwise about +Z
    while (!d.Next(&p)) {
    }
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, -10, 1e-12);
}

TEST(ArcDivider, NoToleranceMakesTheWalkEndless)
{
    const Position9 start = Position9::FromXYZ(10, 0, 0);
    ArcDivider d;
    const int smallest = d.Init(start, Vector3(), Position9(), Vector3::UnitZ(), kPi / 2, 10, ArcDivider::kMinTolerance);
    EXPECT_GT(smallest, 1000);
    EXPECT_LT(smallest, ArcDivider::kMaxSteps);
    // Zero, negative and NaN tolerances all count as kMinTolerance, so the step count stays
    // finite.
    for (double tolerance : {0.0, -1.0, std::nan("")})
        EXPECT_EQ(d.Init(start, Vector3(), Position9(), Vector3::UnitZ(), kPi / 2, 10, tolerance), smallest)
            << tolerance;
    // A radius so large that the chord angle vanishes is held at the cap, and
    // the walk still ends on the end point.
    EXPECT_EQ(d.Init(Position9::FromXYZ(1e12, 0, 0), Vector3(), Position9(), Vector3::UnitZ(), kPi, 1e12, 0.0),
              ArcDivider::kMaxSteps);
    Position9 p;
    // Starts at 1 because the final call, which returns true, does not run the loop body.
    int calls = 1;
    while (!d.Next(&p))
        ++calls;
    EXPECT_EQ(calls, ArcDivider::kMaxSteps);
    // Neighbouring doubles near 1e12 are about 1.2e-4 apart, so a tighter bound such as 1e-12
    // would demand an exact match.
    EXPECT_NEAR(p.x, -1e12, 1e-3);
}

TEST(ArcDivider, SmallRadiusEndsInOneStep)
{
    ArcDivider d;
    EXPECT_EQ(d.Init(Position9::FromXYZ(1, 0, 0), Vector3(), Position9::FromXYZ(0, 0, 3), Vector3::UnitZ(),
                     kPi, 1, 1),
              0);
    Position9 p;
    EXPECT_TRUE(d.Next(&p));
    EXPECT_NEAR(p.x, -1, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);
    EXPECT_EQ(p.z, 3);
}

TEST(ArcDivider, ZeroSweepMovesStraightToTheEnd)
{
    // A zero angle has no per-radian rate; the change still arrives in one
    // step instead of turning into NaN.
    ArcDivider d;
    EXPECT_EQ(d.Init(Position9::FromXYZ(10, 0, 0), Vector3(), Position9::FromValues(0, 0, 5, 1, 0, 0, 0, 0, 0),
                     Vector3::UnitZ(), 0.0, 10, 0.01),
              0);
    Position9 p;
    EXPECT_TRUE(d.Next(&p));
    EXPECT_TRUE(p.IsEqual(Position9::FromValues(10, 0, 5, 1, 0, 0, 0, 0, 0)));
}
