// The speed profile of a region (both planners step their regions by it),
// against values worked out by hand: every case is chosen so that the phase
// ends are exact in binary.

#include "motion/SpeedProfile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ProfileCase
{
    const char* name;
    double entry, cruise, exit, acceleration, deceleration, distance;
    bool stalledNeverEnds, noRise;
    double end1, end2, end3;
    int sign;
    double speed;
};

const ProfileCase kCases[] = {
    // name                      entry cruise exit  acc  dec  dist   stall  noRise  end1  end2  end3 sign speed
    {"up, cruise, down",           0,   10,   0,    5,   5,   40,   false, false,  2,    4,    6,   1,  0},
    {"up and down to a peak",      0,   10,   0,    2,   2,    8,   false, false,  2,    2,    4,   1,  0},
    {"peak, exit above entry",     2,   10,   4,    2,   2,   13,   false, false,  2,    2,    3,   1,  2},
    {"too fast, then cruise",     10,    4,   2,    1,   2,   30,   false, false,  3,  4.5,  5.5,  -1, 10},
    {"too fast, no room to cruise", 10,  6,   2,    1,   2,   24,   false, false,  2,    2,    4,  -1, 10},
    {"no ramp up: cruise, down",   3,   10,   0,    0,   5,   20,   false, false,  0,    1,    3,   1, 10},
    {"no ramp up, short: lowered", 3,   10,   0,    0,   2,    4,   false, false,  0,    0,    2,   1,  4},
    {"no ramp down: up, cruise",   2,    6,   6,    2,   0,   20,   false, false,  2,    4,    4,   1,  2},
    {"no ramp down, short",        0,   10,  10,    2,   0,    4,   false, false,  2,    2,    2,   1,  0},
    {"no ramp down, entry above",  8,    6,   6,    2,   0,   12,   false, false,  0,    2,    2,   1,  6},
    {"no limits",                  1,    5,   5,    0,   0,   10,   false, false,  0,    2,    2,   1,  5},
    {"no limits, no distance",     1,    5,   5,    0,   0,    0,   false, false,  0,    0,    0,   1,  5},
    {"no limits, no distance, kept", 1,  5,   5,    0,   0,    0,   false, true,   0,    0,    0,   1,  1},
    {"cruise at no speed",         0,    0,   0,    0,   0,    3,   false, false,  0,    0,    0,   1,  0},
    {"cruise at no speed, held",   0,    0,   0,    0,   0,    3,   true,  false,  0, HUGE_VAL, HUGE_VAL, 1, 0},
};

TEST(SpeedProfile, PhaseEndsSignAndSpeed)
{
    for (const ProfileCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SpeedProfile::Input in;
        in.entrySpeed = c.entry;
        in.cruiseSpeed = c.cruise;
        in.exitSpeed = c.exit;
        in.acceleration = c.acceleration;
        in.deceleration = c.deceleration;
        in.distance = c.distance;
        in.stalledCruiseNeverEnds = c.stalledNeverEnds;
        in.noRiseOverNoDistance = c.noRise;
        const SpeedProfile::Phases p = SpeedProfile::Plan(in);
        EXPECT_EQ(p.end1, c.end1);
        EXPECT_EQ(p.end2, c.end2);
        EXPECT_EQ(p.end3, c.end3);
        EXPECT_EQ(p.firstSign, c.sign);
        EXPECT_EQ(p.speed, c.speed);
    }
}

// The distance the phases cover is the region's length and the last ramp
// ends at the exit speed, for profiles whose ends are not round numbers too
// (exit speeds reachable over the length, as the planners hand them in).
TEST(SpeedProfile, ThePhasesCoverTheRegion)
{
    const struct
    {
        double entry, cruise, exit, acceleration, deceleration, distance;
    } cases[] = {
        {0.3, 7.1, 1.9, 3.7, 2.3, 50.0}, {0.3, 7.1, 1.9, 3.7, 2.3, 3.0},  {9.5, 4.2, 0.7, 1.1, 2.9, 40.0},
        {1.0, 12.0, 5.0, 2.5, 2.5, 20.0},
    };
    for (const auto& c : cases)
    {
        SpeedProfile::Input in;
        in.entrySpeed = c.entry;
        in.cruiseSpeed = c.cruise;
        in.exitSpeed = c.exit;
        in.acceleration = c.acceleration;
        in.deceleration = c.deceleration;
        in.distance = c.distance;
        const SpeedProfile::Phases p = SpeedProfile::Plan(in);
        const double first = p.firstSign > 0 ? c.acceleration : -c.deceleration;
        const double peak = c.entry + first * p.end1;
        const double covered = (c.entry + peak) / 2 * p.end1 + peak * (p.end2 - p.end1) +
                               (peak + c.exit) / 2 * (p.end3 - p.end2);
        EXPECT_NEAR(covered, c.distance, 1e-9 * c.distance) << c.entry << " " << c.distance;
        EXPECT_NEAR(peak - c.deceleration * (p.end3 - p.end2), c.exit, 1e-9);
    }
}
} // namespace
