// Bad input to the motor-space planner: jobs that cannot start, points the
// kinematics cannot reach, moves that cannot move or leave a motor's range,
// and settings at the edges of their ranges. Each ends clearly, at rest.

#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>

#include "V2TestSupport.h"

using namespace V2Test;

namespace
{

// Copies positions, but has no motor position for X beyond 5.
class LimitedReach : public KinematicsBase
{
public:
    int GetId() const override { return 9001; }
    bool Forward(const double motor[9], double axis[9]) const override
    {
        std::copy(motor, motor + 9, axis);
        return true;
    }
    bool Inverse(const double axis[9], double motor[9]) const override
    {
        if (axis[0] > 5)
            return false;
        std::copy(axis, axis + 9, motor);
        return true;
    }
};

class BadInput : public V2TestBase
{
};

} // namespace

// A job whose first record is not a Begin record, or whose start has no
// motor position (no kinematics model, an unset start position), cannot
// move; nothing is output.
TEST_F(BadInput, NoStartPosition)
{
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        kin = std::make_unique<MotionInterpKin>();
        Ring ring(*kin);
        std::vector<Data> records = Records("G21 G90 G17\nG1 X5 F600\nM30\n");
        if (which == 0)
            records.erase(records.begin());
        else if (which == 1)
            ReplaceKinematics(nullptr);
        else
            records.front().begin.position.x = std::numeric_limits<double>::quiet_NaN();
        ring.Write(records);
        EXPECT_EQ(InterpErrNoPosition, kin->SwitchState());
        EXPECT_EQ(InterpErrNoPosition, kin->SwitchState());
        EXPECT_TRUE(ring.calls.empty());
        ReplaceKinematics(new Kinematics_Trivial);
    }
}

// Beyond X 5 the kinematics has no motor position: the motion comes to rest
// before, within the motors' deceleration, and the job ends at the limit.
TEST_F(BadInput, PointWithoutMotorPositionStopsBefore)
{
    SetMotorLimits(40, 25, 25);
    ReplaceKinematics(new LimitedReach);
    const RunResult r = Run("G21 G90 G17\nG1 X10 F600\nM30\n");
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(InterpErrLimit, r.state);
    const std::vector<Step> s = Steps(r);
    ASSERT_FALSE(s.empty());
    EXPECT_LE(s.back().position.x, 5.0);
    EXPECT_GT(s.back().position.x, 4.9);
    EXPECT_LE(r.axis[0].d, Allowed(25));
}

// A move with zero speed: when nothing before it has been analysed the job
// ends at once; otherwise the motion first comes to rest at the end of the
// last analysed record.
TEST_F(BadInput, ZeroSpeedMove)
{
    for (int zero : {1, 3}) {
        SCOPED_TRACE(zero);
        kin = std::make_unique<MotionInterpKin>();
        Ring ring(*kin);
        std::vector<Data> records = Records("G21 G90 G17 G61\nG1 X5 F600\nG1 X6\nG1 X8\nM30\n");
        int moves = 0;
        for (Data& d : records)
            if (d.type == MotionCmd::MoveLine && ++moves == zero)
                d.move.speed = 0;
        ring.Write(records);
        EXPECT_EQ(InterpErrZeroSpeed, ring.RunToEnd());
        if (zero == 1) {
            EXPECT_EQ(0, ring.Moves());
        } else {
            ASSERT_GT(ring.Moves(), 0);
            EXPECT_EQ(5.0, ring.calls.back().position.x);
            for (const Call& c : ring.calls)
                EXPECT_LE(c.position.x, 5.0);
        }
    }
}

// A move beyond an active motor limit ends on the limit, at rest, in the
// limit state.
TEST_F(BadInput, MoveBeyondAMotorLimit)
{
    gSettings.motorLimitPosAct[0] = 1;
    gSettings.motorLimitPos[0] = 5;
    ResetInterpreter();
    const RunResult r = Run("G21 G90 G17\nG1 X10 F600\nM30\n");
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(InterpErrLimit, r.state);
    const std::vector<Step> s = Steps(r);
    ASSERT_FALSE(s.empty());
    EXPECT_NEAR(5.0, s.back().position.x, 1e-9);
    EXPECT_LE(r.path.d, Allowed(25));
}

namespace
{

struct EdgeCase
{
    const char* name;
    const char* program;
    void (*set)();
    double time;        // expected machine time (+- one cycle)
    double peak;        // expected peak path speed
    double endX, endY;
};

void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsAtEdges : public V2TestBase, public ::testing::WithParamInterface<EdgeCase>
{
};

} // namespace

TEST_P(SettingsAtEdges, EndExactly)
{
    const EdgeCase& c = GetParam();
    c.set();
    ResetInterpreter();
    RunOptions o;
    const RunResult r = Run(c.program, o);
    ASSERT_EQ(0, r.exitCode) << r.error;
    EXPECT_EQ(InterpStopped, r.state);
    EXPECT_NEAR(c.time, r.time, gSettings.cycleTime + 1e-9);
    EXPECT_NEAR(c.peak, r.path.v, 1e-6);
    const std::vector<Step> s = Steps(r);
    ASSERT_FALSE(s.empty());
    EXPECT_NEAR(c.endX, s.back().position.x, 1e-9);
    EXPECT_NEAR(c.endY, s.back().position.y, 1e-9);
    for (const Step& p : s)
        for (int k = 0; k < 9; ++k)
            ASSERT_TRUE(std::isfinite(p.position.axis[k]));
}

// A cycle of 0.5 s; no path acceleration or deceleration limit (constant
// speed, the stage changing it over the first and the last point instead
// of in a jump); a join angle of pi under exact stop (the corner passes at
// full speed); the smallest override (0.01) and the largest (2.5, held by
// the path speed limit 40).
INSTANTIATE_TEST_SUITE_P(
    V2, SettingsAtEdges,
    ::testing::Values(
        EdgeCase{"cycle 0.5", "G21 G90 G17\nG1 X10 F600\nM30\n", [] { gSettings.cycleTime = 0.5; }, 1.5, 10, 10, 0},
        EdgeCase{"limits 0", "G21 G90 G17\nG1 X10 F600\nM30\n",
                 [] { gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = 0; }, 1.002, 10, 10, 0},
        EdgeCase{"join angle pi", "G21 G90 G17 G61\nG1 X10 F600\nG1 X10.5 Y10\nM30\n",
                 [] {
                     for (double& a : gSettings.motionJoinAngle)
                         a = M_PI;
                 },
                 (10 + std::sqrt(100.25)) / 10 + 0.4, 10, 10.5, 10},
        EdgeCase{"override 0.01", "G21 G90 G17\nG1 X0.5 F600\nM30\n", [] { gSettings.speedFeedOverride = 0.01; },
                 5.004, 0.1, 0.5, 0},
        EdgeCase{"override 2.5", "G21 G90 G17\nG1 X100 F1200\nM30\n", [] { gSettings.speedFeedOverride = 2.5; },
                 100.0 / 40 + 40.0 / 25, 40, 100, 0}));

// The planner writes nothing into the working directory.
TEST_F(BadInput, NoFileInTheWorkingDirectory)
{
    TestSupport::TempDir dir("v2-cwd");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    const RunResult r = Run("G21 G90 G17\nG1 X5 F600\nG1 X0\nM30\n");
    const RunResult again = Run("G21 G90 G17\nG1 X1 F600\nM30\n");
    std::filesystem::current_path(before);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(0, again.exitCode);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}
