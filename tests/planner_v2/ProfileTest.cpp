// Velocity profiles of the motor-space planner through the real interpreter,
// ring, blending and the shared recording controller: times, peaks, stops
// and exact ends of small programs, and a move longer than the stage's point
// list.

#include <cmath>
#include <ostream>

#include "V2TestSupport.h"

using namespace V2Test;

namespace
{

struct ProfileCase
{
    const char* file;
    double acceleration;    // motionMaxAcceleration
    double deceleration;    // motionMaxDeceleration
    double maxSpeed;        // motionMaxSpeed
    double time;            // expected machine time, +-5 ms
    double peak;            // expected peak path speed
    double slowFrom, slowTo; // a window of the run ...
    double slowest;          // ... with its slowest step at least this (< 0: at most -slowest)
};

class Profile : public V2TestBase, public ::testing::WithParamInterface<ProfileCase>
{
};

void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << c.file;
}

} // namespace

TEST_P(Profile, TimePeakAndEnd)
{
    const ProfileCase& c = GetParam();
    gSettings.motionMaxAcceleration = c.acceleration;
    gSettings.motionMaxDeceleration = c.deceleration;
    gSettings.motionMaxSpeed = c.maxSpeed;
    ResetInterpreter();
    const std::string program = Fixture(c.file);
    const RunResult r = Run(program);
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_EQ(InterpStopped, r.state);
    EXPECT_TRUE(r.endReached);
    EXPECT_NEAR(c.time, r.time, 0.005);
    EXPECT_NEAR(c.peak, r.path.v, 0.01);
    EXPECT_LE(r.path.a, c.acceleration * (1 + 1e-6) + 1e-8 / (kCycle * kCycle));
    EXPECT_LE(r.path.d, c.deceleration * (1 + 1e-6) + 1e-8 / (kCycle * kCycle));

    const Position9 end = r.outputs.empty() ? Position9() : Steps(r).back().position;
    const Interpreter::TraceResult trace = Interpreter::TraceText(program);
    Position9 programmed;
    for (const Data& d : trace.records)
        if (d.IsMove())
            programmed = d.move.position;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(programmed.axis[i], end.axis[i], 1e-9) << "axis " << i;

    const std::vector<Step> s = Steps(r);
    const double slowest = MinSpeedBetween(s, c.slowFrom, c.slowTo);
    if (c.slowest >= 0) {
        EXPECT_GE(slowest, c.slowest);
    } else {
        EXPECT_LE(slowest, -c.slowest);
    }
}

// A = Dd = 25 unless said: a line of 10 at 10/s (1.4 s, 0.4 s ramps), one of 3
// that peaks at sqrt(75); an arc of radius 4 held to sqrt(16 x 4) by Dd 16;
// a feed of 150/s capped by motionMaxSpeed 100; collinear lines without a
// stop between them; a 0.002 rad corner under exact stop that comes to rest.
INSTANTIATE_TEST_SUITE_P(
    V2, Profile,
    ::testing::Values(ProfileCase{"line10.nc", 25, 25, 40, 1.400, 10.0, 0.45, 0.95, 9.999},
                      ProfileCase{"line3.nc", 25, 25, 40, 0.693, 8.66, 0.25, 0.45, 6.0},
                      ProfileCase{"arc-r4.nc", 25, 16, 40, 1.981, 8.0, 0.4, 1.4, 7.99},
                      ProfileCase{"feed150.nc", 25, 25, 100, 14.000, 100.0, 4.1, 9.9, 99.99},
                      ProfileCase{"collinear.nc", 25, 25, 40, 3.400, 10.0, 0.45, 2.95, 9.999},
                      ProfileCase{"corner-0.002.nc", 25, 25, 40, 2.800, 10.0, 1.3, 1.5, -0.03}));

// A move of 200 s at 1 ms needs twice the stage's point list: it goes out in
// chunks without losing, repeating or stopping anything, and ends exactly.
TEST_F(Profile, LongerThanThePointListNeverStops)
{
    const RunResult r = Run(Fixture("slow-200s.nc"));
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_NEAR(200.04, r.time, 0.005);
    const std::vector<Step> s = Steps(r);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(200.0, s.back().position.x);
    EXPECT_EQ(r.steps, static_cast<long>(s.size()));
    // Cruise at 1/s: every step 1 ms long, from the end of the ramp to the
    // start of the braking.
    for (size_t i = 1; i < s.size(); ++i) {
        const double v = StepSpeed(s, i, s[0].position);
        ASSERT_LE(v, 1.0 + 1e-6) << "step " << i;
        if (s[i].time > 0.05 && s[i].time < 199.99) {
            ASSERT_NEAR(1.0, v, 1e-6) << "step " << i << " at " << s[i].time;
        }
    }
    EXPECT_LE(r.path.a, 25.0 + 0.01);
    EXPECT_LE(r.path.d, 25.0 + 0.01);
}
