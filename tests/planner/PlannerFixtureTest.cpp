// Whole programs (tests/planner/data) through interpreter, ring and planner in
// simulated time: the machine time against the shortest time with a stop at
// every corner, the number of periods, the peaks against the limits and the
// end point.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "PlannerTestSupport.h"

using namespace PlannerTest;

namespace
{
enum class Bound
{
    Near,    // within 2 % of the bound and at most a cycle below it
    Below,   // blended corners: faster than stopping at each one
};

struct FixtureCase
{
    const char* file;
    std::vector<std::pair<std::string, std::string>> settings;
    Bound bound;
    bool straight;         // only straight lines: every axis keeps its limits too
    double time;           // expected machine time, or NaN
    long steps;            // expected periods, or -1
};

const double kAny = std::nan("");

const std::vector<FixtureCase>& Cases()
{
    static const std::vector<FixtureCase> cases = {
        // 100 mm at 20/s with 25/s^2: 0.8 s up, 4.2 s at speed, 0.8 s down.
        {"line.nc", {}, Bound::Near, true, 5.8, 5800},
        {"rapid.nc", {}, Bound::Near, true, kAny, -1},
        // 45 degrees at 50/s: X's speed 15 and Y's acceleration 10 hold the path.
        {"diagonal.nc", {{"motorMaxSpeed0", "15"}, {"motorMaxAcceleration1", "10"}}, Bound::Near, true, kAny, -1},
        // Four triangles of 20 mm each, every one ending at a whole period.
        {"square.nc", {}, Bound::Near, true, 4 * 1.789, 4 * 1789},
        {"circle.nc", {}, Bound::Near, false, kAny, -1},
        {"collinear.nc", {}, Bound::Near, true, kAny, -1},
        {"corners.nc", {}, Bound::Below, false, kAny, -1},
    };
    return cases;
}
} // namespace

class PlannerFixture : public PlannerTestBase, public ::testing::WithParamInterface<FixtureCase>
{
};

TEST_P(PlannerFixture, TimePeaksAndEnd)
{
    const FixtureCase& c = GetParam();
    for (const auto& kv : c.settings) {
        std::string error;
        ASSERT_TRUE(PlannerDriver::ApplySetting(kv.first, kv.second, &error)) << error;
    }
    const std::string program = Fixture(c.file);
    const PlannerDriver::RunResult r = Run(program);
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_EQ(InterpStopped, r.state);
    EXPECT_TRUE(r.endReached);

    const double cycle = gSettings.cycleTime;
    const double bound = StopAtCornersBound(program);
    if (c.bound == Bound::Near) {
        EXPECT_GE(r.time, bound - cycle) << "bound " << bound;
        EXPECT_LE(r.time, bound * 1.02) << "bound " << bound;
    } else {
        EXPECT_LT(r.time, bound) << "blending gains nothing";
    }
    if (!std::isnan(c.time)) {
        EXPECT_NEAR(c.time, r.time, 1e-9);
    }
    if (c.steps >= 0) {
        EXPECT_EQ(c.steps, r.steps);
    }
    EXPECT_NEAR(r.time, r.steps * cycle + r.dwells + r.pauses, 1e-9);

    EXPECT_LE(r.path.v, Allowed(gSettings.motionMaxSpeed, cycle));
    EXPECT_LE(r.path.a, Allowed(gSettings.motionMaxAcceleration, cycle));
    EXPECT_LE(r.path.d, Allowed(gSettings.motionMaxDeceleration, cycle));
    for (int i = 0; i < 9; ++i) {
        EXPECT_LE(r.axis[i].v, Allowed(gSettings.motorMaxSpeed[i], cycle)) << "axis " << i;
        if (c.straight) {
            EXPECT_LE(r.axis[i].a, Allowed(gSettings.motorMaxAcceleration[i], cycle)) << "axis " << i;
            EXPECT_LE(r.axis[i].d, Allowed(gSettings.motorMaxDeceleration[i], cycle)) << "axis " << i;
        } else {
            // Tangential and centripetal acceleration each reach the limit on arcs.
            EXPECT_LE(r.axis[i].a, Allowed(std::sqrt(2.0) * gSettings.motorMaxAcceleration[i], cycle));
            EXPECT_LE(r.axis[i].d, Allowed(std::sqrt(2.0) * gSettings.motorMaxDeceleration[i], cycle));
        }
    }
    EXPECT_TRUE(r.end.IsEqualTol(ProgrammedEnd(program), 1e-9));
}

INSTANTIATE_TEST_SUITE_P(Programs, PlannerFixture, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });
