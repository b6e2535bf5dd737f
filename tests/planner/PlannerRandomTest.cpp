// Seeded random programs of lines, arcs and rapids, exact stop and blended,
// with a small ring: the run reaches the End, ends exactly on the programmed
// point, every output is finite, and the time is never below the shortest
// possible one.

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "PlannerTestSupport.h"

using namespace PlannerTest;

namespace
{
std::string Num(double v)
{
    char b[32];
    std::snprintf(b, sizeof(b), "%.4f", v);
    return b;
}

// Moves of 0.01 to 40 mm (collinear runs, lines, arcs in XY, rapids, Z
// steps) at feeds of 300 to 3000 per minute.
std::string RandomProgram(unsigned seed, bool blended)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double x = 0, y = 0, z = 0;
    std::string p = blended ? "G21 G90 G64\n" : "G21 G90 G61\n";
    const int moves = 25 + static_cast<int>(unit(rng) * 20);
    for (int i = 0; i < moves; ++i) {
        const double kind = unit(rng);
        const double feed = 300 + unit(rng) * 2700;
        const double len = unit(rng) < 0.2 ? 0.01 + unit(rng) * 0.5 : 0.5 + unit(rng) * 40;
        const double dir = unit(rng) * 2 * M_PI;
        if (kind < 0.1) {
            z = std::round((unit(rng) * 20 - 10) * 1000) / 1000;
            p += "G0 Z" + Num(z) + "\n";
        } else if (kind < 0.3) {
            // A run of collinear pieces.
            const int n = 2 + static_cast<int>(unit(rng) * 5);
            for (int k = 0; k < n; ++k) {
                x += len / n * std::cos(dir);
                y += len / n * std::sin(dir);
                p += "G1 X" + Num(x) + " Y" + Num(y) + " F" + Num(feed) + "\n";
            }
        } else if (kind < 0.55) {
            // An arc around a centre beside the current point.
            const double r = 1 + unit(rng) * 15;
            const double cx = x - r * std::cos(dir), cy = y - r * std::sin(dir);
            const double sweep = (unit(rng) - 0.5) * 3;
            const double ex = cx + r * std::cos(dir + sweep), ey = cy + r * std::sin(dir + sweep);
            p += std::string(sweep < 0 ? "G2" : "G3") + " X" + Num(ex) + " Y" + Num(ey) + " I" + Num(cx - x) +
                 " J" + Num(cy - y) + " F" + Num(feed) + "\n";
            x = std::round(ex * 10000) / 10000;
            y = std::round(ey * 10000) / 10000;
        } else if (kind < 0.65) {
            x += len * std::cos(dir);
            y += len * std::sin(dir);
            p += "G0 X" + Num(x) + " Y" + Num(y) + "\n";
        } else {
            x += len * std::cos(dir);
            y += len * std::sin(dir);
            p += "G1 X" + Num(x) + " Y" + Num(y) + " F" + Num(feed) + "\n";
        }
        x = std::round(x * 10000) / 10000;
        y = std::round(y * 10000) / 10000;
    }
    return p + "M30\n";
}

// The length of the XYZ path the outputs travel.
double TravelledLength(const PlannerDriver::RunResult& r)
{
    double length = 0;
    Position9 last;
    bool first = true;
    for (const PlannerDriver::OutputEntry& e : r.outputs) {
        if (e.type == MotionCmd::Begin) {
            last = e.position;
            first = false;
            continue;
        }
        if (first || e.backlash || e.type < MotionCmd::MoveTraverse || e.type > MotionCmd::MoveArc)
            continue;
        const double dx = e.position.x - last.x, dy = e.position.y - last.y, dz = e.position.z - last.z;
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
        last = e.position;
    }
    return length;
}
} // namespace

class PlannerRandom : public PlannerTestBase, public ::testing::WithParamInterface<unsigned>
{
};

TEST_P(PlannerRandom, ExactStopAndBlendedInASmallRing)
{
    gSettings.motionEngineBuffer = 32;
    gSettings.readAhead = 20;
    const double cycle = gSettings.cycleTime;
    for (bool blended : {false, true}) {
        SCOPED_TRACE(blended ? "G64" : "G61");
        const std::string program = RandomProgram(GetParam(), blended);
        PlannerDriver::RunOptions options;
        options.keepOutputs = true;
        const PlannerDriver::RunResult r = Run(program, options);
        ASSERT_EQ(0, r.exitCode) << r.error << "\n" << program;
        EXPECT_EQ(InterpStopped, r.state);
        EXPECT_TRUE(r.end.IsEqualTol(ProgrammedEnd(program), 1e-9)) << program;
        for (const PlannerDriver::OutputEntry& e : r.outputs)
            for (double v : e.position.axis)
                ASSERT_TRUE(std::isfinite(v));
        if (!blended) {
            // Exact stop: every corner costs a stop, and nothing is faster.
            EXPECT_GE(r.time, StopAtCornersBound(program) - cycle);
            // (Blend arcs of a few hundredths of a millimetre shorten the
            // chords of a period: their measured peaks say little.)
            EXPECT_LE(r.path.v, Allowed(gSettings.motionMaxSpeed, cycle));
            EXPECT_LE(r.path.a, Allowed(gSettings.motionMaxAcceleration, cycle));
            EXPECT_LE(r.path.d, Allowed(gSettings.motionMaxDeceleration, cycle));
        }
        // No motion is faster than one straight move of the path's length at
        // the highest speed and acceleration.
        const double fastest = LineTime(TravelledLength(r), gSettings.motionMaxSpeed,
                                        gSettings.motionMaxAcceleration, gSettings.motionMaxDeceleration);
        EXPECT_GE(r.time, fastest - cycle);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PlannerRandom, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));
