// Single step during a run, on the real engine (with its thread, or stepped by
// the test) with the real planner against the simulated controller (with its
// thread), whose accepted moves are recorded: switched on while a line runs,
// switched off at a step's stop and while a line runs, and the stops of a line
// whose code runs a script (M5 M9).

#include "EngineTestSupport.h"

#include <cmath>
#include <fstream>

#include "SimRecorder.h"
#include "core/RelaxedAtomic.h"
#include "core/Report.h"
#include "machinecmds/DefaultScripts.h"
#include "motion/MotionInterpKin.h"

using namespace EngineTest;
using EngineDriver::SimRecorder;

namespace
{
// "G21 G90", then lines of G1 along X from X0 (where the machine starts) of
// the given length at F240 (4 mm/s), then M2.
std::string Lines(int count, double length)
{
    std::string text = "G21 G90\n";
    for (int i = 1; i <= count; ++i)
        text += "G1 X" + std::to_string(i * length) + (i == 1 ? " F240\n" : "\n");
    return text + "M2\n";
}

// The steps per cycle along X of the recorded moves, in order.
std::vector<int64_t> XSteps(const std::vector<SimRecorder::Entry>& entries)
{
    std::vector<int64_t> out;
    const SimRecorder::Entry* prev = nullptr;
    for (const SimRecorder::Entry& e : entries) {
        if (e.kind != SimRecorder::KindMove)
            continue;
        if (prev != nullptr)
            out.push_back(int64_t(e.steps[0]) - prev->steps[0]);
        prev = &e;
    }
    return out;
}
} // namespace

// Run with the first planner (false) and with the second (true).
class EngineSingleStep : public EngineEnv, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        RelaxedStore(gSettings.singleStepEnabled, 0);
    }

    void TearDown() override
    {
        RelaxedStore(gSettings.singleStepEnabled, 0);
        EngineEnv::TearDown();
    }

    // The engine with its thread (threaded) or stepped by the test, and the
    // recording simulator with its thread.
    void Begin(bool threaded)
    {
        MakeEngine(threaded);
        if (GetParam()) {
            second = std::make_unique<MotionInterpKin>();
            engine->RegisterInterpolator(second.get());
        }
        recorder = EngineDriver::ConnectRecorder(machine, true);
        ASSERT_NE(recorder, nullptr);
        this->threaded = threaded;
    }

    // Waits (threaded) or steps the engine until the condition holds.
    template <typename Pred>
    bool Until(Pred pred, double seconds = 20.0)
    {
        if (threaded)
            return WaitFor(pred, seconds);
        return PollUntil(pred, seconds, [this] { engine->RunPass(); });
    }

    // The job stands held at a stop of its program (a step, M0, M1).
    bool AtStop()
    {
        return engine->GetEngineState() == MotionEngine::StateRunning && engine->IsAtProgramStop() &&
               engine->IsHeld() && engine->GetInterpState() == InterpPaused;
    }
    bool Idle() { return engine->GetEngineState() == MotionEngine::StateIdle; }

    double X() { return MachinePosition().axis[0]; }

    // Resumes from a stop and waits until the job has left it.
    void Resume()
    {
        ASSERT_TRUE(engine->SetCtrlPauseEnd());
        ASSERT_TRUE(Until([&] { return !AtStop(); }));
    }

    // Runs the job to its end, resuming at any stop; false when it stopped
    // on its way or did not end in time.
    bool RunsToItsEnd()
    {
        bool stopped = false;
        const bool ended = Until([&] {
            if (AtStop()) {
                stopped = true;
                engine->SetCtrlPauseEnd();
            }
            return Idle();
        }, 30);
        return ended && !stopped;
    }

    // The move cycles the controller took since the recorder was cleared.
    size_t MoveCycles() { return XSteps(recorder->Entries()).size(); }

    SimRecorder* recorder = nullptr;
    bool threaded = false;
    std::unique_ptr<MotionInterpKin> second;
};

// 2 mm lines at 4 mm/s, the default ramps of 25 mm/s^2.
constexpr double kLength = 2.0;
constexpr double kSpeed = 4.0;
constexpr double kRamp = 25.0;

// Switched on while a line runs, single step stops the job at the end of
// that line, or of the next when that one is already under way; never in
// between. The program had read past that stop: code and jogs wait for a
// later one. Stepped on, the job stops at the end of each line; switched
// off at a stop, it runs to its end without stopping or slowing down.
TEST_P(EngineSingleStep, SwitchedOnWhileALineRunsStopsTheJobAtItsEnd)
{
    Begin(true);
    constexpr int kLines = 10;
    LoadProgram(Lines(kLines, kLength));
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    constexpr int kLine = 4;
    ASSERT_TRUE(Until([&] { return X() > (kLine - 0.5) * kLength; }));
    ASSERT_LT(X(), kLine * kLength);
    RelaxedStore(gSettings.singleStepEnabled, 1);
    ASSERT_TRUE(Until([&] { return AtStop() || Idle(); }));
    ASSERT_TRUE(AtStop()) << "the job ran to its end";
    const double x = X();
    const int line = static_cast<int>(std::lround(x / kLength));
    EXPECT_NEAR(x, line * kLength, 1e-9) << "between two line ends";
    EXPECT_TRUE(line == kLine || line == kLine + 1) << x;
    EXPECT_EQ(Report::StatusText(), "G1 X" + std::to_string(line * kLength));
    EXPECT_TRUE(engine->LinesReadPastStop());
    EXPECT_FALSE(engine->CanExecute()) << "code at a stop the program has read past";
    EXPECT_FALSE(engine->JogStep(2, 0.5, 10)) << "a jog there";

    // Stepped on, it stops at the end of each next line.
    for (int next = line + 1; next <= line + 2; ++next) {
        ASSERT_NO_FATAL_FAILURE(Resume());
        ASSERT_TRUE(Until([&] { return AtStop() || Idle(); }));
        ASSERT_TRUE(AtStop());
        EXPECT_NEAR(X(), next * kLength, 1e-9);
        EXPECT_EQ(Report::StatusText(), "G1 X" + std::to_string(next * kLength));
    }

    // Switched off, the job runs to its end at full speed: at best
    // L / v + v / a of move cycles (coming to rest on the way and going on
    // would add 2 v / a).
    const double rest = kLines * kLength - X();
    RelaxedStore(gSettings.singleStepEnabled, 0);
    recorder->Clear();
    ASSERT_TRUE(engine->SetCtrlPauseEnd());
    EXPECT_TRUE(RunsToItsEnd());
    EXPECT_NEAR(X(), kLines * kLength, 1e-9);
    const double best = rest / kSpeed + kSpeed / kRamp;
    EXPECT_GT(MoveCycles(), best / gSettings.cycleTime - 20);
    EXPECT_LT(MoveCycles(), best / gSettings.cycleTime + 20) << "the job slowed down on its way";
    EXPECT_TRUE(AlertMessages().empty());
}

// Switched off while a line runs towards its step's stop, the job comes to
// rest at the line's end as planned and goes on by itself: no stop waits for
// the operator.
TEST_P(EngineSingleStep, SwitchedOffWhileALineRunsTheJobGoesOnByItself)
{
    Begin(true);
    LoadProgram(Lines(6, kLength));
    RelaxedStore(gSettings.singleStepEnabled, 1);
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    // The stops after "G21 G90" and the first line.
    for (int stop = 0; stop < 2; ++stop) {
        ASSERT_TRUE(Until([&] { return AtStop(); })) << stop;
        if (stop < 1) {
            ASSERT_NO_FATAL_FAILURE(Resume());
        }
    }
    ASSERT_NEAR(X(), kLength, 1e-9);
    EXPECT_FALSE(engine->LinesReadPastStop());
    EXPECT_TRUE(engine->CanExecute()) << "code at a step's stop";
    ASSERT_NO_FATAL_FAILURE(Resume());
    ASSERT_TRUE(Until([&] { return X() > 1.5 * kLength; }));
    RelaxedStore(gSettings.singleStepEnabled, 0);
    EXPECT_TRUE(RunsToItsEnd()) << "stopped at X " << X();
    EXPECT_NEAR(X(), 6 * kLength, 1e-9);
    EXPECT_TRUE(AlertMessages().empty());
}

// Switched on while an operator's pause rests in the middle of a line, single
// step stops the resumed job at the end of that line: the step's pauses the
// planner had read with single step off do not carry it past.
TEST_P(EngineSingleStep, SwitchedOnDuringAPauseStopsTheResumedJobAtTheLinesEnd)
{
    Begin(true);
    constexpr int kLines = 10;
    LoadProgram(Lines(kLines, kLength));
    ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(Until([&] { return X() > 3.2 * kLength; }));
    ASSERT_TRUE(engine->SetCtrlPauseBegin());
    ASSERT_TRUE(Until([&] { return engine->IsHeld() && engine->GetInterpState() == InterpPausedSync; }));
    const double rest = X();
    const double end = kLength * std::ceil(rest / kLength - 1e-9);
    ASSERT_GT(end - rest, 0.01) << "came to rest at a line's end";
    RelaxedStore(gSettings.singleStepEnabled, 1);
    ASSERT_TRUE(engine->SetCtrlPauseEnd());
    ASSERT_TRUE(Until([&] { return AtStop() || Idle(); }));
    ASSERT_TRUE(AtStop()) << "the job ran to its end";
    EXPECT_NEAR(X(), end, 1e-9) << "rested at X " << rest;
    EXPECT_EQ(Report::StatusText(), "G1 X" + std::to_string(end));
    RelaxedStore(gSettings.singleStepEnabled, 0);
    EXPECT_TRUE(RunsToItsEnd() || Idle());
    EXPECT_NEAR(X(), kLines * kLength, 1e-9);
}

// A line that runs a script for one of its codes (the profile's M5 script,
// then M9) takes its step stop after its last code: never between the two.
// Switched off at a stop before it, the job runs through it to its end.
TEST_P(EngineSingleStep, ALineWithAScriptedCodeStopsOnlyAfterItsLastCode)
{
    std::filesystem::create_directories(ProfileFolder() / "Scripts");
    std::ofstream(ProfileFolder() / "Scripts" / "M5.gcode") << DefaultMCodeText(5);
    const std::string program = "G21 G90 G0 X0\nM3 S1000 M8\nG1 X1 F600\nM5 M9\nG1 X2\nM2\n";
    // The lines with codes, in order, and the switches the machine was told
    // at each step stop after them (spindle, flood).
    struct Stop
    {
        double x;
        int spindle;
        int flood;
    };
    const std::vector<Stop> stops = {{0, 0, 0}, {0, 1, 1}, {1, 1, 1}, {1, 0, 0}, {2, 0, 0}};
    Begin(false);
    for (const bool offBeforeIt : {false, true}) {
        SCOPED_TRACE(offBeforeIt ? "switched off at the stop before it" : "stepped through");
        LoadProgram(program);
        RelaxedStore(gSettings.singleStepEnabled, 1);
        ASSERT_TRUE(engine->Start(&CountCompletion, 0, 0, 1, juce::String()));
        size_t n = 0;
        for (;;) {
            ASSERT_TRUE(Until([&] { return AtStop() || Idle(); }));
            if (Idle())
                break;
            const SwitchState told = engine->Switches().Told();
            ASSERT_LT(n, stops.size()) << "one stop too many at X " << X();
            SCOPED_TRACE(n);
            EXPECT_NEAR(X(), stops[n].x, 1e-9);
            EXPECT_EQ(told.spindle, stops[n].spindle);
            EXPECT_EQ(told.flood, stops[n].flood);
            if (offBeforeIt && n == 2)
                RelaxedStore(gSettings.singleStepEnabled, 0);
            ++n;
            ASSERT_NO_FATAL_FAILURE(Resume());
        }
        EXPECT_EQ(n, offBeforeIt ? 3u : stops.size());
        EXPECT_NEAR(X(), 2.0, 1e-9);
        const SwitchState told = engine->Switches().Told();
        EXPECT_EQ(told.spindle, 0);
        EXPECT_EQ(told.flood, 0);
        EXPECT_TRUE(AlertMessages().empty());
        AnswerAllAlerts();
    }
}

INSTANTIATE_TEST_SUITE_P(Planners, EngineSingleStep, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "v2" : "v1"; });
