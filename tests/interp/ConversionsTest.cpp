/*
 * Checks how positions pass between work and machine coordinates and how the words of a block
 * become a target. ToMachine adds the offsets, scales, rotates and, if allowed, applies the
 * transformation matrix; ToWork goes the same way back. ComputeTarget works from the current
 * machine and work positions, turns words and polar values into a new target in both systems, and
 * leaves axes that the block does not name where they are. The modal state, matrix and tables are
 * shared by pointer, so a test changes them directly and the next call uses the new values. The
 * last tests cover unit conversion, rotation, feed, spindle speed and the position read from a
 * machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "FakeMachinePort.h"
#include "interp/Conversions.h"
#include "interp/InterpState.h"
#include "interp/Transform.h"
#include "settings/SettingsStruct.h"

using namespace Interpreter;

namespace {

// NaN stands for a value that was not given: an axis without a word, a missing polar value or an
// unset centre axis.
const double kNaN = NAN;

Position9 Unset()
{
    Position9 p;
    p.SetUnset();
    return p;
}

// Axes left out are 0 here, which is a given position and not an unset axis. Use Words where the
// difference matters.
Position9 Nine(double x, double y, double z, double a = 0, double b = 0, double c = 0, double u = 0,
               double v = 0, double w = 0)
{
    return Position9::FromValues(x, y, z, a, b, c, u, v, w);
}

// The pairs are axis index and value, with 0 to 8 for X Y Z A B C U V W. Axes not listed stay
// unset.
Position9 Words(std::initializer_list<std::pair<int, double>> words)
{
    Position9 p = Unset();
    for (const auto& w : words)
        p.AxisRef(w.first) = w.second;
    return p;
}

// A tolerance of 0 asks for equal values.
void ExpectNear(const Position9& a, const Position9& b, double tol, const std::string& what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.GetAxis(i), b.GetAxis(i), tol) << what << " axis " << i;
}

// conv keeps pointers to the three members before it, so they have to be declared first and a
// Fixture must not be copied or moved after construction.
struct Fixture {
    ModalStateCls modal;
    TransformCls transform;
    MachineTablesCls tables;
    ConversionsCls conv{&modal, &transform, &tables};
    std::string sinkText;

    Fixture()
    {
        // The lambda captures nothing so that it can be passed as a plain function pointer. The
        // fixture travels through the user argument instead.
        conv.SetErrorSink([](void* user, const char* msg) { static_cast<Fixture*>(user)->sinkText = msg; },
                          this);
    }
};

// Every combination of offsets, scale, rotation and transformation together.
void LoadEverything(Fixture& f, int plane)
{
    // The function returns void because ASSERT needs that, and a failed ASSERT leaves just this
    // function, not the calling test. transEnabled is not set here and stays with the caller.
    f.modal.plane = plane;
    f.modal.coordOffsets = Nine(100, -50, 10, 5, 0, 0, 1, 2, 3);
    f.modal.coordRotation = 30;
    f.modal.workOffset = Nine(1.5, 2.5, -3, 0, 0, 10, 0, 0, 0);
    f.modal.axisOffset = Nine(-4, 7, 0.5, 0, 0, 0, 2, 0, 0);
    f.modal.toolOffset = Nine(0, 0, 25, 0, 0, 0, 0, 0, 0);
    f.modal.scaleFactors = Vector3(2, 0.5, 1.25);
    // The NaN in both centres covers a centre axis that was not given. Plain numbers alone would
    // not reach that case.
    f.modal.scaleCentre = Vector3(10, kNaN, 3);
    f.modal.rotationAngle = -17.5;
    f.modal.rotationCentre = Vector3(kNaN, 4, 1);
    ASSERT_TRUE(f.transform.Rotate(0, 0, 12));
    ASSERT_TRUE(f.transform.Shift(3, -2, 1));
    ASSERT_TRUE(f.transform.Scale(1.1, 0.9, 1));
}

}  // namespace

// With no offset, scale or rotation set, the result must equal the input exactly, so the tolerance
// is 0.
TEST(Conversions, NeutralStateReturnsTheInput)
{
    Fixture f;
    const Position9 w = Nine(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Position9 m, back;
    f.conv.ToMachine(w, &m, true);
    f.conv.ToWork(w, &back, true);
    ExpectNear(m, w, 0, "ToMachine");
    ExpectNear(back, w, 0, "ToWork");
}

TEST(Conversions, RoundTripsUnderOffsetsRotationScalingAndTransformation)
{
    // Scaling and rotation depend on the active plane, so the round trip is repeated for XY, YZ
    // and ZX, with the matrix off and on.
    for (int plane = 0; plane < 3; ++plane) {
        for (bool trans : {false, true}) {
            Fixture f;
            LoadEverything(f, plane);
            f.modal.transEnabled = trans ? 1 : 0;
            const Position9 samples[] = {Nine(0, 0, 0), Nine(12.5, -7.25, 3, 45, -10, 90, 1, 2, 3),
                                         Nine(-300, 250, -80, 0, 0, 0, -5, 0, 5)};
            for (const Position9& w : samples) {
                Position9 m, back;
                f.conv.ToMachine(w, &m, true);
                f.conv.ToWork(m, &back, true);
                ExpectNear(back, w, 1e-9, "plane " + std::to_string(plane));
                // And machine to work to machine.
                Position9 w2, m2;
                // The same numbers are now read as a machine position, so the inverse is also
                // checked when it runs first.
                f.conv.ToWork(w, &w2, true);
                f.conv.ToMachine(w2, &m2, true);
                ExpectNear(m2, w, 1e-9, "machine first");
            }
        }
    }
}

// The matrix applies if the argument and transEnabled both allow it. The shift turns X 1 into 6 in
// the first call, and either flag alone holds it back in the other two.
TEST(Conversions, TransformationFlagsDecideWhetherTheMatrixApplies)
{
    Fixture f;
    ASSERT_TRUE(f.transform.Shift(5, 0, 0));
    Position9 m;
    f.conv.ToMachine(Nine(1, 1, 1), &m, true);
    EXPECT_EQ(m.GetAxis(0), 6.0);
    f.conv.ToMachine(Nine(1, 1, 1), &m, false);
    EXPECT_EQ(m.GetAxis(0), 1.0);
    f.modal.transEnabled = 0;
    f.conv.ToMachine(Nine(1, 1, 1), &m, true);
    EXPECT_EQ(m.GetAxis(0), 1.0);
}

TEST(Conversions, ChainStepsAreInTheStatedOrder)
{
    Fixture f;
    // Coordinate-system rotation 90: work X 10 lands on machine Y 10 plus C.
    f.modal.coordRotation = 90;
    f.modal.coordOffsets = Nine(1, 2, 3);
    Position9 m;
    f.conv.ToMachine(Nine(10, 0, 0), &m, true);
    // Rotation comes first: (10, 0, 0) turns to (0, 10, 0), and the offsets (1, 2, 3) then give
    // (1, 12, 3). Adding the offsets first would end at (-2, 11, 3).
    EXPECT_NEAR(m.GetAxis(0), 1.0, 1e-12);
    EXPECT_NEAR(m.GetAxis(1), 12.0, 1e-12);
    EXPECT_NEAR(m.GetAxis(2), 3.0, 1e-12);

    // Scale about the centre shifted by the offsets: with work offset X 10
    // and centre X 5, work X 0 sits 5 right of the centre and scales to 10.
    Fixture g;
    g.modal.workOffset = Nine(10, 0, 0);
    g.modal.scaleCentre = Vector3(5, 0, 0);
    g.modal.scaleFactors = Vector3(2, 1, 1);
    g.conv.ToMachine(Nine(0, 0, 0), &m, true);
    // The work offset puts the point at 10 and the centre at 5 + 10 = 15, so the result is 15 + 2
    // * (10 - 15) = 5. With the centre left at 5 it would be 15.
    EXPECT_NEAR(m.GetAxis(0), 5.0, 1e-12);

    // Axis rotation in the ZX plane about the shifted centre.
    Fixture h;
    // In plane 2 the first axis is Z and the second X, so a positive angle turns from Z towards X.
    h.modal.plane = 2;
    h.modal.rotationAngle = 90;
    h.conv.ToMachine(Nine(0, 0, 10), &m, true);  // Z 10 turns onto X 10
    EXPECT_NEAR(m.GetAxis(0), 10.0, 1e-12);
    EXPECT_NEAR(m.GetAxis(2), 0.0, 1e-12);
}

TEST(Conversions, UnsetAxesStayUnset)
{
    Fixture f;
    f.modal.workOffset = Nine(1, 2, 3);
    // One axis is given and the rest are NaN. Sums with NaN stay NaN, so an offset on X must not
    // turn an unset X into a real position.
    Position9 w = Unset();
    w.AxisRef(3) = 10;
    Position9 m;
    f.conv.ToMachine(w, &m, true);
    EXPECT_EQ(m.GetAxis(3), 10.0);
    EXPECT_TRUE(std::isnan(m.GetAxis(0)));
    EXPECT_TRUE(std::isnan(m.GetAxis(8)));
}

TEST(ComputeTarget, UnitsDistanceModesAndLathe)
{
    struct Case {
        const char* what;
        int units, dist, lathe;
        Position9 words;
        double expectX;
    };
    // The start X of 5 lets incremental and absolute results differ.
    const Position9 work = Nine(5, 0, 0);
    // Incremental inches give 5 + 1 * 25.4 = 30.4. In lathe mode the X word is a diameter and is
    // halved: 20 becomes 10, and an incremental 2 adds 1 to reach 6.
    const Case cases[] = {
        {"mm absolute", 0, 0, 0, Words({{0, 20}}), 20},
        {"inch incremental", 1, 1, 0, Words({{0, 1}}), 5 + 25.4},
        {"inch absolute", 1, 0, 0, Words({{0, 2}}), 50.8},
        {"lathe absolute", 0, 0, 1, Words({{0, 20}}), 10},
        {"lathe incremental", 0, 1, 1, Words({{0, 2}}), 6},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.modal.units = c.units;
        f.modal.distanceMode = c.dist;
        f.modal.latheMode = c.lathe;
        Position9 t, m, fw;
        // Work and machine start equal because the fixture has no offsets, which is why one
        // expected X serves both results. The arguments after the words are the polar angle and
        // distance, not given here.
        ASSERT_EQ(f.conv.ComputeTarget(work, work, c.words, kNaN, kNaN, &t, &m, &fw, false, true), 0);
        EXPECT_NEAR(fw.GetAxis(0), c.expectX, 1e-12) << c.what;
        EXPECT_NEAR(m.GetAxis(0), c.expectX, 1e-12) << c.what;
        EXPECT_EQ(fw.GetAxis(1), 0.0) << c.what;
    }

    // Rotary axes are not converted; their distance mode is their own.
    Fixture f;
    f.modal.units = 1;
    f.modal.distanceModeABC = 1;
    Position9 t, m, fw;
    const Position9 cur = Nine(0, 0, 0, 30);
    f.conv.ComputeTarget(cur, cur, Words({{3, 1}, {0, 1}}), kNaN, kNaN, &t, &m, &fw, false, true);
    // A goes from 30 to 31: the inch factor does not touch degrees, and distanceModeABC makes this
    // axis incremental while X stays absolute.
    EXPECT_EQ(fw.GetAxis(3), 31.0);
    EXPECT_NEAR(fw.GetAxis(0), 25.4, 1e-12);
    // Override: incremental for this block only.
    f.conv.ComputeTarget(cur, cur, Words({{0, 1}}), kNaN, kNaN, &t, &m, &fw, false, true, 1, 0);
    EXPECT_NEAR(fw.GetAxis(0), 25.4, 1e-12);
    // Starting at X 2 tells the modes apart: incremental gives 2 + 25.4 = 27.4 and absolute would
    // give 25.4. From X 0 both are the same.
    f.conv.ComputeTarget(Nine(2, 0, 0), Nine(2, 0, 0), Words({{0, 1}}), kNaN, kNaN, &t, &m, &fw, false, true, 1);
    EXPECT_NEAR(fw.GetAxis(0), 2 + 25.4, 1e-12);
}

TEST(ComputeTarget, PolarWords)
{
    // The angle belongs to a 3-4-5 triangle, so turning (5, 0) by it gives the round result (4,
    // 3).
    const double angle = 36.86989764584402;  // atan2(3, 4) in degrees
    struct Case {
        const char* what;
        int dist, polarMode, units;
        Position9 base;
        double a, d;
        int result;
        double x, y;
        const char* error;
    };
    // A missing value is taken from the base point. (3, 4) has radius 5, so distance 10 alone
    // gives (6, 8) and angle 0 alone gives (5, 0). Incremental distance adds to the radius, 5 + 5
    // = 10, again (6, 8). With polarMode 1 and incremental distance the base is the pole: 5 at 90
    // degrees from (3, 4) gives (3, 9), and both values are required.
    const Case cases[] = {
        {"distance only from the origin", 0, 0, 0, Nine(0, 0, 0), kNaN, 10, 1, 0, 0,
         "Polar angle is required if at origin"},
        {"distance only from (3, 4)", 0, 0, 0, Nine(3, 4, 0), kNaN, 10, 0, 6, 8, ""},
        {"angle and distance", 0, 0, 0, Nine(3, 4, 0), 90, 2, 0, 0, 2, ""},
        {"angle only keeps the radius", 0, 0, 0, Nine(3, 4, 0), 0, kNaN, 0, 5, 0, ""},
        {"inch distance, degrees angle", 0, 0, 1, Nine(0, 0, 0), 1, 1, 0, 25.4 * std::cos(M_PI / 180),
         25.4 * std::sin(M_PI / 180), ""},
        {"relative needs an angle", 1, 1, 0, Nine(3, 4, 0), kNaN, 5, 1, 0, 0,
         "Polar angle is required if at origin"},
        {"relative needs a distance", 1, 1, 0, Nine(3, 4, 0), 90, kNaN, 1, 0, 0,
         "Polar distance is required if at origin"},
        {"relative to the base", 1, 1, 0, Nine(3, 4, 0), 90, 5, 0, 3, 9, ""},
        {"incremental distance along the ray", 1, 0, 0, Nine(3, 4, 0), kNaN, 5, 0, 6, 8, ""},
        {"incremental turn about the origin", 1, 0, 0, Nine(5, 0, 0), angle, kNaN, 0, 4, 3, ""},
        // Both words: the radius changes and the point turns.
        {"incremental distance and turn together", 1, 0, 0, Nine(5, 0, 0), 90, 100, 0, 0, 105, ""},
        {"incremental shrink and turn", 1, 0, 0, Nine(10, 0, 0), 90, -1, 0, 0, 9, ""},
        {"incremental distance and turn from the origin", 1, 0, 0, Nine(0, 0, 0), 90, 2, 0, 0, 2, ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.modal.distanceMode = c.dist;
        f.modal.polarMode = c.polarMode;
        f.modal.units = c.units;
        Position9 t, m, fw;
        const int r = f.conv.ComputeTarget(c.base, c.base, Unset(), c.a, c.d, &t, &m, &fw, false, true);
        EXPECT_EQ(r, c.result) << c.what;
        // The sink text is compared on success too: the fixture is new for each case, so it must
        // still be empty.
        EXPECT_EQ(f.sinkText, c.error) << c.what;
        if (r != 0) {
            EXPECT_EQ(f.conv.GetLastError(), c.error);
            // After an error the target positions are not compared; a caller has to look at the
            // result code first.
            continue;
        }
        EXPECT_NEAR(fw.GetAxis(0), c.x, 1e-9) << c.what;
        EXPECT_NEAR(fw.GetAxis(1), c.y, 1e-9) << c.what;
    }

    // Plane YZ: the polar result lands on Y and Z.
    Fixture f;
    f.modal.plane = 1;
    Position9 t, m, fw;
    ASSERT_EQ(f.conv.ComputeTarget(Nine(7, 0, 0), Nine(7, 0, 0), Unset(), 90, 2, &t, &m, &fw, false, true), 0);
    // X lies outside the YZ plane and keeps its 7, while the angle of 90 counts from Y towards Z
    // and puts the distance 2 on Z.
    EXPECT_NEAR(fw.GetAxis(0), 7, 1e-12);
    EXPECT_NEAR(fw.GetAxis(1), 0, 1e-12);
    EXPECT_NEAR(fw.GetAxis(2), 2, 1e-12);
}

TEST(ComputeTarget, OffsetsApplyOnlyToTheAxesTheBlockNames)
{
    Fixture f;
    Position9 machine = Nine(10, 20, 30);
    // Work equals machine here, as after a move made with no offsets.
    Position9 work = machine;
    // The work and tool offsets change after the last move.
    f.modal.workOffset = Nine(5, 5, 0);
    f.modal.toolOffset = Nine(0, 0, -2);
    Position9 t, m, fw;
    f.conv.ComputeTarget(machine, work, Words({{2, 1}}), kNaN, kNaN, &t, &m, &fw, false, true);
    EXPECT_EQ(m.GetAxis(0), 10.0);  // X and Y stay at their machine coordinates
    EXPECT_EQ(m.GetAxis(1), 20.0);
    // Z is named, so its machine target is 1 + 0 - 2 = -1.
    EXPECT_EQ(m.GetAxis(2), -1.0);  // Z gets its new tool offset
    // The work position of an unnamed axis is not recalculated either. Otherwise X would read 5
    // under the new offset.
    EXPECT_EQ(fw.GetAxis(0), 10.0);
    // The results of the last block go in as the current positions of this one, as in a running
    // program. X is named now and becomes 1 + 5 = 6.
    f.conv.ComputeTarget(m, fw, Words({{0, 1}}), kNaN, kNaN, &t, &m, &fw, false, true);
    EXPECT_EQ(m.GetAxis(0), 6.0);   // the next block that names X applies it
    EXPECT_EQ(m.GetAxis(1), 20.0);
}

TEST(ComputeTarget, MachineTargetMatchesToMachineUnderTheFullChain)
{
    for (bool applyTransform : {true, false}) {
        Fixture f;
        // transEnabled keeps its starting value, which is on, so applyTransform alone decides
        // about the matrix in this test.
        LoadEverything(f, 0);
        const Position9 work = Nine(3, 4, 5, 10, 0, 0, 1, 1, 1);
        Position9 machine;
        // The machine position is worked out from the work position with the same flag. The two
        // must describe one point, or the unnamed axes would have no common start.
        f.conv.ToMachine(work, &machine, applyTransform);
        // All nine axes are named with absolute values, so the target must equal a direct
        // ToMachine of the words.
        const Position9 words = Nine(13, -4, 2, 15, 1, 2, 3, 4, 5);
        Position9 t, m, fw, expect;
        ASSERT_EQ(f.conv.ComputeTarget(machine, work, words, kNaN, kNaN, &t, &m, &fw, false, applyTransform), 0);
        f.conv.ToMachine(words, &expect, applyTransform);
        ExpectNear(m, expect, 1e-9, applyTransform ? "with transform" : "without transform");
        ExpectNear(fw, words, 0, "final work");

        // A block that names no axis leaves the machine where it is, also
        // when the transformation is on but not applied to this move.
        ASSERT_EQ(f.conv.ComputeTarget(machine, work, Unset(), kNaN, kNaN, &t, &m, &fw, false, applyTransform), 0);
        ExpectNear(m, machine, 1e-9, "no words");
    }
}

TEST(ComputeTarget, MachineCoordinates)
{
    Fixture f;
    f.modal.workOffset = Nine(1, 2, 3);
    const Position9 machine = Nine(10, 20, 30);
    Position9 work;
    f.conv.ToWork(machine, &work, true);
    Position9 t, m, fw;
    // The flag after the outputs asks for machine coordinates: X 50 is the machine target itself,
    // and the work value follows as 50 - 1 = 49. The unnamed Y keeps machine 20 and work 18.
    f.conv.ComputeTarget(machine, work, Words({{0, 50}}), kNaN, kNaN, &t, &m, &fw, true, true);
    EXPECT_EQ(m.GetAxis(0), 50.0);
    EXPECT_EQ(m.GetAxis(1), 20.0);
    EXPECT_EQ(fw.GetAxis(0), 49.0);
    EXPECT_EQ(fw.GetAxis(1), 18.0);
    // Incremental from the machine position, lathe mode does not halve.
    f.modal.distanceMode = 1;
    f.modal.latheMode = 1;
    f.conv.ComputeTarget(machine, work, Words({{0, 4}}), kNaN, kNaN, &t, &m, &fw, true, true);
    // Incremental adds the full word to the machine position, 10 + 4 = 14. Halving it as a
    // diameter would give 12.
    EXPECT_EQ(m.GetAxis(0), 14.0);
}

TEST(SplitPolarWords, Cases)
{
    struct Case {
        const char* what;
        int polarMode, plane;
        Position9 words;
        double a, d;
        int result;
        double outA, outD;
        const char* error;
    };
    // In polar mode the first axis of the plane carries the distance and the second the angle: X
    // and Y in XY, Y and Z in YZ. Explicit polar values exclude words on both plane axes. The
    // error names the first one in plane order, so ZX reports Z although X is given too.
    const Case cases[] = {
        {"no polar words, mode off", 0, 0, Words({{0, 10}, {1, 30}}), kNaN, kNaN, 0, kNaN, kNaN, ""},
        {"mode on: X distance, Y angle", 1, 0, Words({{0, 10}, {1, 30}}), kNaN, kNaN, 0, 30, 10, ""},
        {"mode on, plane YZ", 1, 1, Words({{1, 10}, {2, 30}, {0, 4}}), kNaN, kNaN, 0, 30, 10, ""},
        {"polar word with X", 0, 0, Words({{0, 5}}), kNaN, 10, 1, kNaN, 10,
         "Polar coordinates and X word not allowed"},
        {"polar word with Y", 0, 0, Words({{1, 5}, {2, 1}}), 45, kNaN, 1, 45, kNaN,
         "Polar coordinates and Y word not allowed"},
        {"plane ZX names Z first", 0, 2, Words({{0, 5}, {2, 1}}), 45, kNaN, 1, 45, kNaN,
         "Polar coordinates and Z word not allowed"},
        {"polar word with Z in plane XY", 0, 0, Words({{2, 5}}), 45, 2, 0, 45, 2, ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.modal.polarMode = c.polarMode;
        f.modal.plane = c.plane;
        Position9 out;
        // Starting at 0 makes sure that a NaN found afterwards was written by the call.
        double a = 0, d = 0;
        // Mind the order of the arguments: the pointer for the angle comes before the two input
        // values, the one for the distance after them.
        EXPECT_EQ(f.conv.SplitPolarWords(c.words, &out, &a, c.a, c.d, &d), c.result) << c.what;
        EXPECT_EQ(f.sinkText, c.error) << c.what;
        // NaN is not equal to itself, so an expected NaN needs its own check.
        if (std::isnan(c.outA)) {
            EXPECT_TRUE(std::isnan(a)) << c.what;
        } else {
            EXPECT_EQ(a, c.outA) << c.what;
        }
        if (std::isnan(c.outD)) {
            EXPECT_TRUE(std::isnan(d)) << c.what;
        } else {
            EXPECT_EQ(d, c.outD) << c.what;
        }
    }
    Fixture f;
    f.modal.polarMode = 1;
    Position9 out;
    double a = 0, d = 0;
    f.conv.SplitPolarWords(Words({{0, 10}, {1, 30}, {2, 4}}), &out, &a, kNaN, kNaN, &d);
    // X and Y were used up as distance and angle, so they are unset in the output and cannot act a
    // second time as plain coordinates. Z is outside the plane and passes through.
    EXPECT_TRUE(std::isnan(out.GetAxis(0)));
    EXPECT_TRUE(std::isnan(out.GetAxis(1)));
    EXPECT_EQ(out.GetAxis(2), 4.0);
}

TEST(Conversions, OffsetPositionAndWorkRotation)
{
    Fixture f;
    f.modal.coordOffsets = Nine(100, 50, 0);
    f.modal.coordRotation = 90;
    f.modal.workOffset = Nine(10, 0, 0);
    f.modal.axisOffset = Nine(0, 5, 0);
    f.modal.toolOffset = Nine(0, 0, 40);  // ignored
    f.modal.rotationAngle = 15;
    ASSERT_TRUE(f.transform.Shift(1000, 0, 0));  // ignored
    Position9 pos;
    double angle = 0;
    f.conv.GetOffsetPosition(&pos, &angle);
    // Work and axis offset add up to (10, 5), the 90 degree rotation turns that to (-5, 10), and
    // the coordinate offsets move it to (95, 60).
    EXPECT_NEAR(pos.GetAxis(0), 100 - 5, 1e-12);
    EXPECT_NEAR(pos.GetAxis(1), 50 + 10, 1e-12);
    EXPECT_NEAR(pos.GetAxis(2), 0, 1e-12);
    // Both rotations add up: 90 of the coordinate system plus 15 of the axis rotation.
    EXPECT_EQ(angle, 105.0);
    // It is where ToMachine puts the work origin without tool offset.
    f.modal.toolOffset.SetZero();
    Position9 origin;
    // The false argument leaves out the matrix with its shift of 1000, which GetOffsetPosition
    // leaves out as well.
    f.conv.ToMachine(Nine(0, 0, 0), &origin, false);
    ExpectNear(origin, pos, 1e-12, "origin");
    f.conv.GetWorkRotation(&pos, &angle);
    // GetWorkRotation reports the coordinate system alone: its angle without the 15 degrees, and
    // its origin X 100 without the work offset.
    EXPECT_EQ(angle, 90.0);
    EXPECT_EQ(pos.GetAxis(0), 100.0);
}

TEST(Conversions, UnitsAndRotations)
{
    Fixture f;
    EXPECT_EQ(f.conv.ToMachineUnits(2), 2.0);
    f.modal.units = 1;
    EXPECT_EQ(f.conv.ToMachineUnits(2), 50.8);
    EXPECT_EQ(f.conv.ToProgramUnits(50.8), 2.0);
    double x = 1, y = 0;
    // RotateXY changes its first two arguments in place. The tolerance is needed because the
    // cosine of 90 degrees is not exactly 0 in floating point.
    ConversionsCls::RotateXY(x, y, 90);
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_NEAR(y, 1, 1e-15);
    Vector3 p(0, 1, 0);
    ConversionsCls::RotateInPlane(1, p, Vector3(0, 0, 0), 90);  // YZ: Y turns onto Z
    EXPECT_NEAR(p.y, 0, 1e-15);
    EXPECT_NEAR(p.z, 1, 1e-15);
}

TEST(Conversions, FeedSpindleAndMachineState)
{
    Fixture f;
    f.modal.feedPerMinute = 600;
    f.modal.feedInverseTime = 2;
    f.modal.feedPerRev = 0.1;
    // The order follows feedMode: 0 per minute, 1 inverse time, 2 per revolution.
    const double feeds[] = {600, 2, 0.1};
    for (int mode = 0; mode < 3; ++mode) {
        f.modal.feedMode = mode;
        EXPECT_EQ(f.conv.GetFeed(), feeds[mode]);
    }
    f.modal.feedMode = 5;
    // An unknown feed mode gives NaN, not the feed of some other mode.
    EXPECT_TRUE(std::isnan(f.conv.GetFeed()));

    // Without a machine: positions read 0, measured speeds 0.
    NoMachinePort noPort;
    // The position starts unset, so reading zeros shows that the call wrote them.
    Position9 pos = Unset();
    f.tables.followMachine = true;
    f.conv.GetMachineStatePosition(&pos);
    EXPECT_TRUE(pos.IsZero());
    f.modal.spindleRpm = 1200;
    // gSettings is shared by the whole test program, so the value is put back at the end. The
    // checks in between do not stop the test, so that line is reached.
    const int saved = gSettings.displaySpindleRPM;
    gSettings.displaySpindleRPM = 0;
    // Setting 0 shows the programmed speed and needs no machine. Settings 1 and 2 show measured
    // speeds and read 0 without one.
    EXPECT_EQ(f.conv.GetSpindleSpeed(), 1200.0);
    gSettings.displaySpindleRPM = 1;
    EXPECT_EQ(f.conv.GetSpindleSpeed(), 0.0);

    {
        // The fake port is not handed to conv; having it in this block is enough for the readings
        // to be used.
        FakeMachinePort machine;
        MachineReadings& ms = machine.readings;
        ms.machinePosition = Nine(1, 2, 3);
        ms.spindleIdxRpm = 900;
        ms.spindleRpm = 800;
        ms.spindleDir = -1;
        f.conv.GetMachineStatePosition(&pos);
        EXPECT_TRUE(pos.IsZero());  // no valid status yet
        ms.isValid = 1;
        f.conv.GetMachineStatePosition(&pos);
        EXPECT_EQ(pos.GetAxis(2), 3.0);
        // This switch affects the position alone: the speed checked next still comes from the
        // machine.
        f.tables.followMachine = false;  // not the machine interpreter
        f.conv.GetMachineStatePosition(&pos);
        EXPECT_TRUE(pos.IsZero());
        EXPECT_EQ(f.conv.GetSpindleSpeed(), 900.0);
        gSettings.displaySpindleRPM = 2;
        // Setting 2 gives the speed the sign of the direction, 800 * -1 = -800. Setting 1 returned
        // a plain 900 with the same direction.
        EXPECT_EQ(f.conv.GetSpindleSpeed(), -800.0);
        machine.present = false;  // a port without a machine behind it
        // present set to false counts as no machine, even though the last readings are still
        // valid.
        EXPECT_EQ(f.conv.GetSpindleSpeed(), 0.0);
    }
    gSettings.displaySpindleRPM = saved;
}
