// Spindle-synchronised moves of the stepped engine and the real planner
// against the simulated controller in made-up time: every look the engine
// takes at the controller is one controller cycle later, so the controller
// executes one entry per look however fast the engine runs, and a move's
// timing is the same on any machine. A rigid tap's depth and a thread's
// following of a spindle that slows, with a short and a full device buffer.

#include "EngineTestSupport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "SimRecorder.h"
#include "core/RelaxedAtomic.h"

using namespace EngineTest;
using EngineDriver::SimRecorder;

namespace
{
constexpr double kFeed = 600.0 * 1.5 / 60.0; // 600 rpm at a pitch of 1.5: 15 mm/s
constexpr double kZAccel = 500.0;            // mm/s², a real machine's Z

// One look of the made-up clock: its time and where the carriage stood.
struct Sample
{
    int64_t ms;
    double z;
};
} // namespace

class EngineSync : public EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        gSettings.ignoreLimits = 3;
        gSettings.motionMaxSpeed = 100;
        gSettings.motionMaxAcceleration = kZAccel;
        gSettings.motionMaxDeceleration = kZAccel;
        for (int i = 0; i < 9; ++i) {
            gSettings.motorMaxSpeed[i] = 100;
            gSettings.motorMaxAcceleration[i] = kZAccel;
            gSettings.motorMaxDeceleration[i] = kZAccel;
        }
        MakeEngine(false);
    }

    // The simulator with the device buffer, in made-up time; onCycle sees
    // each look (with the simulator) before its cycle runs.
    void Connect(int deviceBuffer, std::function<void(int64_t, SimRecorder&)> onCycle = {})
    {
        gSettings.deviceBuffer = deviceBuffer;
        recorder = EngineDriver::ConnectRecorder(machine, false);
        ASSERT_NE(recorder, nullptr);
        SimRecorder* r = recorder;
        recorder->UsePollClock([this, r, onCycle](int64_t ms) {
            double p[9];
            r->Sim().CarriagePosition(p);
            samples.push_back({ms, p[2]});
            if (onCycle)
                onCycle(ms, *r);
        });
        engine->RunPass();
    }

    // Runs the program to its end with the stepped engine.
    void Run(const std::string& program)
    {
        LoadProgram(program);
        const int before = gCompletions.load();
        ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
        ASSERT_TRUE(PollUntil([&] { return gCompletions.load() > before && engine->GetEngineState() == 0; }, 60,
                              [this] { engine->RunPass(); }))
            << "Z " << MachinePosition().axis[2];
        EXPECT_TRUE(AlertMessages().empty()) << AlertMessages().front();
    }

    // The lowest Z the controller was sent once Z stood at the top, 30.
    double Deepest() const
    {
        double z = HUGE_VAL;
        bool up = false;
        for (const SimRecorder::Entry& e : recorder->Entries()) {
            if (e.kind != SimRecorder::KindMove)
                continue;
            const double at = e.steps[2] / gSettings.motorStepsPerUnit[2];
            up = up || at >= 30.0 - 1e-9;
            if (up)
                z = std::fmin(z, at);
        }
        return z;
    }

    SimRecorder* recorder = nullptr;
    std::vector<Sample> samples;
};

// G33.1 from Z30 to Z20 at 600 rpm: the spindle reverses in motion order at
// the depth, and the planner sees it reversed a few cycles later, whatever
// the device buffer. The tap runs past the depth only by Z's braking from the
// synchronised speed, and by what the engine keeps queued ahead meanwhile
// and the step planned before the reversal was seen (with the whole buffer
// of 128 ahead the tap went to Z 17.85, with 4, the simulator's 7, to
// 19.665; Z's braking alone ends at 19.775).
TEST_F(EngineSync, RigidTapGoesOnlyItsBrakingPastTheDepthWhateverTheBuffer)
{
    const double braking = kFeed * kFeed / (2 * kZAccel);
    const double ahead = (MotionEngine::SpindleSyncAhead() + 2) * gSettings.cycleTime * kFeed;
    for (int buffer : {128, 4}) {
        SCOPED_TRACE(buffer);
        samples.clear();
        Connect(buffer);
        Run("G21 G90\nG0 X0 Y0 Z30\nS600 M3\nG4 P0.05\nG33.1 Z20 K1.5\nG0 Z35\nM5\nM2\n");
        const double deepest = Deepest();
        EXPECT_LE(deepest, 20.0);
        EXPECT_GE(deepest, 20.0 - braking - ahead);
        EXPECT_NEAR(MachinePosition().axis[2], 35.0, 1e-9);
        machine.Disconnect();
        engine->RunPass();
    }
}

// G33.1 from Z30 to Z20 at 600 rpm while the engine is held up now and then:
// every 25th look at the controller comes 6 ms late (the longest gaps a
// loaded machine gave the engine thread), and the controller executes those
// cycles meanwhile. What the engine keeps queued ahead of the tap covers
// them: no controller cycle of the tap finds nothing to execute, whatever
// the device buffer, and the tap still ends near its depth.
TEST_F(EngineSync, RigidTapKeepsTheControllerBusyWhenTheEngineComesLate)
{
    constexpr int64_t kHoldUpMs = 6;
    const double braking = kFeed * kFeed / (2 * kZAccel);
    for (int buffer : {128, 16, 4}) {
        SCOPED_TRACE(buffer);
        samples.clear();
        int looks = 0;
        Connect(buffer, [&](int64_t, SimRecorder& r) {
            if (++looks % 25 == 0)
                r.HoldUpNextPoll(kHoldUpMs);
        });
        Run("G21 G90\nG0 X0 Y0 Z30\nS600 M3\nG4 P0.05\nG33.1 Z20 K1.5\nG0 Z35\nM5\nM2\n");
        // The tap: from the first look that finds the carriage below its
        // start to the first that finds it back there.
        int64_t from = -1, to = -1;
        bool up = false;
        for (const Sample& s : samples) {
            up = up || s.z >= 30.0 - 1e-9;
            if (up && from < 0 && s.z < 30.0 - 1e-6)
                from = s.ms;
            else if (from >= 0 && to < 0 && s.z >= 30.0 - 1e-6)
                to = s.ms;
        }
        ASSERT_GT(from, 0);
        ASSERT_GT(to, from);
        int64_t idle = 0;
        for (const SimRecorder::IdleSample& i : recorder->IdleSamples())
            if (i.wallMs > from && i.wallMs <= to)
                idle += i.idleCycles;
        EXPECT_EQ(idle, 0) << "controller cycles without motion in the tap";
        EXPECT_LE(Deepest(), 20.0);
        EXPECT_GE(Deepest(), 20.0 - 0.5);
        EXPECT_GE(Deepest(), 20.0 - braking - (MotionEngine::SpindleSyncAhead() + 2) * gSettings.cycleTime * kFeed);
        machine.Disconnect();
        engine->RunPass();
    }
}

// G33 from Z30 to Z10 at 600 rpm; at Z25 the spindle is told 300 rpm at
// once. The thread slows to the new speed within a few cycles of the
// change, not a device buffer later.
TEST_F(EngineSync, ThreadFollowsASlowingSpindleWithinAFewCycles)
{
    for (int buffer : {128, 4}) {
        SCOPED_TRACE(buffer);
        samples.clear();
        int64_t changed = -1;
        bool up = false;
        Connect(buffer, [&](int64_t ms, SimRecorder& r) {
            double p[9];
            r.Sim().CarriagePosition(p);
            up = up || p[2] >= 30.0 - 1e-9;
            if (up && changed < 0 && p[2] <= 25.0) {
                r.Sim().Spindle(-1, 1, true, 300.0f);
                changed = ms;
            }
        });
        Run("G21 G90\nG0 X0 Y0 Z30\nS600 M3\nG4 P0.05\nG33 Z10 K1.5\nM5\nM2\n");
        ASSERT_GE(changed, 0);
        EXPECT_NEAR(MachinePosition().axis[2], 10.0, 1e-9);
        // The first look after the change at which the carriage went slower
        // over the last two cycles (the simulator runs its cycles in pairs
        // on 1 ms looks) than the synchronised speed.
        int64_t slower = -1;
        for (size_t i = 2; i < samples.size() && slower < 0; ++i) {
            if (samples[i].ms <= changed)
                continue;
            const double v = (samples[i - 2].z - samples[i].z) / ((samples[i].ms - samples[i - 2].ms) / 1000.0);
            if (v < kFeed - 0.5)
                slower = samples[i].ms;
        }
        // What is queued ahead, the step planned before the change was seen,
        // the cycle pair and the two-cycle window (with the whole buffer ahead
        // it took 132 ms, with 4, the simulator's 7, 10 ms).
        ASSERT_GE(slower, 0);
        EXPECT_LE(slower - changed, MotionEngine::SpindleSyncAhead() + 4) << "ms from the change";
        machine.Disconnect();
        engine->RunPass();
    }
}

// G33 from Z30 to Z10; at Z25 the operator raises the spindle override to
// 110 %, which restates the speed that turns as the override's keys do (the
// press lands between two looks at the controller). The spindle turns 10 %
// faster and the thread follows it, also at a speed below the spindle
// output's range (S300 under its lowest speed, 1200, by default).
TEST_F(EngineSync, ThreadFollowsTheSpindleOverride)
{
    struct Case
    {
        double rpm;
        double pitch;
    };
    for (const Case c : {Case{300, 1.5}, Case{4000, 0.2}}) {
        SCOPED_TRACE(c.rpm);
        samples.clear();
        RelaxedStore(gSettings.speedSpindleOverride, 1.0);
        bool up = false, raised = false;
        double rpmAfter = 0;
        Connect(16, [&](int64_t, SimRecorder& r) {
            double p[9];
            r.Sim().CarriagePosition(p);
            up = up || p[2] >= 30.0 - 1e-9;
            if (up && !raised && p[2] <= 25.0) {
                raised = true;
                RelaxedStore(gSettings.speedSpindleOverride, 1.1);
                auto* rec = new MotionCmd::Data();
                rec->type = MotionCmd::Spindle;
                rec->lineIndex = -1;
                rec->spindle.direction = 1;
                rec->spindle.rpm = c.rpm;
                rec->spindle.direct = 1;
                EXPECT_TRUE(engine->AddImmediate(rec));
            }
            if (raised && p[2] <= 15.0 && rpmAfter == 0)
                rpmAfter = machine.spindleSpeed;
        });
        const std::string program = "G21 G90\nG0 X0 Y0 Z30\nS" + std::to_string(static_cast<int>(c.rpm)) +
                                    " M3\nG4 P0.05\nG33 Z10 K" + std::to_string(c.pitch) + "\nG0 Z35\nM2\n";
        Run(program);
        ASSERT_TRUE(raised);
        EXPECT_NEAR(rpmAfter, c.rpm * 1.1, 1e-3) << "the spindle";
        // The carriage's speed from the first look below Z14 to the first
        // below Z12, well after the change.
        const Sample* a = nullptr;
        const Sample* b = nullptr;
        bool top = false;
        for (const Sample& s : samples) {
            top = top || s.z >= 30.0 - 1e-9;
            if (top && a == nullptr && s.z <= 14.0)
                a = &s;
            if (top && b == nullptr && s.z <= 12.0)
                b = &s;
        }
        ASSERT_TRUE(a != nullptr && b != nullptr && b->ms > a->ms);
        const double v = (a->z - b->z) / ((b->ms - a->ms) / 1000.0);
        EXPECT_NEAR(v, c.rpm * 1.1 * c.pitch / 60.0, 0.05) << "mm/s of the thread";
        machine.Disconnect();
        engine->RunPass();
        RelaxedStore(gSettings.speedSpindleOverride, 1.0);
    }
}
