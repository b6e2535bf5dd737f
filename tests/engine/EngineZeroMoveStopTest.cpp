// A program's stop (M0, a single step's stop) followed by records that move
// nothing (a move to where the machine stands, a dwell, a switch): resumed
// there, the job goes on to its end with each planner, stopping only where
// its program stops. The stepped engine and the simulated controller run in
// made-up time (one controller cycle per look the engine takes).

#include "EngineTestSupport.h"

#include <string>
#include <vector>

#include "SimRecorder.h"
#include "core/RelaxedAtomic.h"
#include "motion/MotionInterpKin.h"

using namespace EngineTest;

namespace
{
struct Case
{
    const char* name;
    std::string program;
    bool singleStep;
    std::vector<double> stops;   // X at each stop of the program, in order
    double end = 1.0;            // X at the end
};

// "G21 G90", "G0 X0 Y0", M0, then the rest.
std::string AfterM0(const std::string& rest)
{
    return "G21 G90\nG0 X0 Y0\nM0\n" + rest;
}
} // namespace

// Run with the first planner (false) and with the second (true).
class EngineZeroMoveStop : public EngineEnv, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        RelaxedStore(gSettings.singleStepEnabled, 0);
        // Quick ramps keep the runs short (the engine waits for room in the
        // controller one real millisecond at a time).
        gSettings.motionMaxAcceleration = gSettings.motionMaxDeceleration = 500;
        for (int i = 0; i < 9; ++i)
            gSettings.motorMaxAcceleration[i] = gSettings.motorMaxDeceleration[i] = 500;
        MakeEngine(false);
        if (GetParam()) {
            second = std::make_unique<MotionInterpKin>();
            engine->RegisterInterpolator(second.get());
        }
        recorder = EngineDriver::ConnectRecorder(machine, false);
        ASSERT_NE(recorder, nullptr);
        recorder->UsePollClock();
        engine->RunPass();
    }

    void TearDown() override
    {
        RelaxedStore(gSettings.singleStepEnabled, 0);
        EngineEnv::TearDown();
    }

    template <typename Pred>
    bool Until(Pred pred)
    {
        return PollUntil(pred, 30, [this] { engine->RunPass(); });
    }

    // The job stands held at rest.
    bool Held()
    {
        const int planner = engine->GetInterpState();
        return engine->GetEngineState() == MotionEngine::StateRunning && engine->IsHeld() &&
               (planner == InterpPaused || planner == InterpPausedMidway);
    }
    bool Idle() { return engine->GetEngineState() == MotionEngine::StateIdle; }
    double X() { return MachinePosition().axis[0]; }

    EngineDriver::SimRecorder* recorder = nullptr;
    std::unique_ptr<MotionInterpKin> second;
};

TEST_P(EngineZeroMoveStop, ResumedAtAStopBeforeMotionlessRecordsTheJobRunsToItsEnd)
{
    const std::string tail = "G1 X1 F600\nM2\n";
    const std::vector<Case> cases = {
        {"M0, then a rapid to where it stands", AfterM0("G0 X0\n" + tail), false, {0}},
        {"M0, then two rapids to where it stands", AfterM0("G0 X0\nG0 Y0\n" + tail), false, {0}},
        {"M0, then a feed move to where it stands", AfterM0("G1 X0 F600\nX1\nM2\n"), false, {0}},
        {"M0, then a feed move to where it stands at the end", AfterM0("G1 X0 F600\nM2\n"), false, {0}, 0.0},
        {"M0, then a rapid to where it stands at the end", AfterM0("G0 X0\nM2\n"), false, {0}, 0.0},
        {"M0, then a dwell and a rapid to where it stands", AfterM0("G4 P0.05\nG0 X0\n" + tail), false, {0}},
        {"M0, then coolant and a rapid to where it stands", AfterM0("M8\nG0 X0\nG1 X1 F600\nM9\nM2\n"), false,
         {0}},
        {"M0 twice, each followed by a rapid to where it stands", AfterM0("G0 X0\nM0\nG0 X0\n" + tail), false,
         {0, 0}},
        {"M0 after a feed move, then a rapid to where it stands", "G21 G90\nG1 X0.5 F600\nM0\nG0 X0.5\n" + tail,
         false, {0.5}},
        {"single step, then a rapid to where it stands", "G21 G90 G0 X0 Y0\nG0 X0\n" + tail, true, {0, 0, 1}},
        {"single step, then a feed move to where it stands", "G21 G90 G0 X0 Y0\nG1 X0 F600\nX1\nM2\n", true,
         {0, 0, 1}},
        {"single step, then a dwell and a rapid to where it stands", "G21 G90 G0 X0 Y0\nG4 P0.05\nG0 X0\n" + tail,
         true, {0, 0, 0, 1}},
        {"single step after a feed move, then a rapid to where it stands", "G21 G90 G1 X0.5 F600\nG0 X0.5\n" + tail,
         true, {0.5, 0.5, 1}},
        {"single step and M0, then a rapid to where it stands", "G21 G90 G0 X0 Y0\nM0\nG0 X0\n" + tail, true,
         {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadProgram(c.program);
        RelaxedStore(gSettings.singleStepEnabled, c.singleStep ? 1 : 0);
        ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
        // Where the job was held, and whether at a stop of its program.
        std::vector<double> stops;
        bool onlyProgramStops = true;
        for (;;) {
            ASSERT_TRUE(Until([&] { return Held() || Idle(); })) << "X " << X();
            if (Idle())
                break;
            stops.push_back(X());
            onlyProgramStops = onlyProgramStops && engine->IsAtProgramStop();
            if (stops.size() > c.stops.size() + 3) {
                // Held again and again: only a stop ends the job.
                ASSERT_TRUE(engine->SetCtrlStopSoftBegin());
                ASSERT_TRUE(Until([&] { return Idle(); }));
                break;
            }
            ASSERT_TRUE(engine->SetCtrlPauseEnd());
            ASSERT_TRUE(Until([&] { return !Held(); }));
        }
        EXPECT_EQ(testing::PrintToString(stops), testing::PrintToString(c.stops)) << "the X of each hold";
        EXPECT_TRUE(onlyProgramStops);
        EXPECT_NEAR(X(), c.end, 1e-9) << "where the job ended";
        EXPECT_TRUE(AlertMessages().empty()) << testing::PrintToString(AlertMessages());
        AnswerAllAlerts();
    }
}

INSTANTIATE_TEST_SUITE_P(Planners, EngineZeroMoveStop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "v2" : "v1"; });
