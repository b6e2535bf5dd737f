// An emergency stop during a job ends the job whatever the timing of its
// release: released before the planner looked at the control value, while
// the planner confirms it, or while the planner hands over what it planned
// (which never reaches the controller). A stand-in planner reacts to the control
// value as the real ones do, through the exported controls.

#include "EngineTestSupport.h"

#include <functional>

#include "motion/PlannerApi.h"

using namespace EngineTest;
using namespace MotionCmd;

namespace
{
class CtrlWatchingPlanner : public FixedPlanner
{
public:
    int SwitchState() override
    {
        ++calls;
        if (state == InterpAnalyze || state == InterpRun) {
            if (beforeSending) {
                // What the planner planned before it looks again.
                beforeSending();
                MotionCmd::Data move = MoveRecord(MotionCmd::MoveLine);
                double target[9] = {1.0};
                sentAccepted = eng_GetInterpolatorOutputCB()(6, &move, target, false);
            }
            const int c = eng_GetCtrl();
            if (c == CtrlStopHardBegin || c == CtrlStopHard) {
                if (beforeConfirming)
                    beforeConfirming();
                eng_SetCtrlStopHard();
                state = InterpStopHard;
            } else {
                state = InterpAnalyze;   // one look per pass
            }
        }
        return state;
    }

    int calls = 0;
    std::function<void()> beforeConfirming;
    std::function<void()> beforeSending;
    bool sentAccepted = false;
};
} // namespace

class EngineHardStop : public EngineOutput
{
protected:
    // A job that runs, its planner analysing.
    void StartJob()
    {
        watcher = CtrlWatchingPlanner{};
        MakeEngine(false);
        engine->RegisterInterpolator(&watcher);
        Connect();
        ASSERT_TRUE(engine->Start(nullptr, 0, 0, 1, "G0 X1"));
        engine->SetEngineState(MotionEngine::StateRunning);
        watcher.state = InterpAnalyze;
    }

    CtrlWatchingPlanner watcher;
};

TEST_F(EngineHardStop, TheJobEndsHoweverSoonTheStopIsReleased)
{
    enum When { Standing, ReleasedBeforeThePlannerLooks, ReleasedWhileThePlannerConfirms };
    struct Case
    {
        const char* what;
        When when;
        int ctrlAfter;
        bool plannerCalled;
    };
    const Case cases[] = {
        {"standing", Standing, CtrlStopHard, true},
        {"released before the planner looked", ReleasedBeforeThePlannerLooks, CtrlNone, false},
        {"released while the planner confirms", ReleasedWhileThePlannerConfirms, CtrlNone, true},
    };
    for (const Case& c : cases) {
        StartJob();
        ASSERT_TRUE(engine->SetCtrlStopHardBegin()) << c.what;
        if (c.when == ReleasedBeforeThePlannerLooks) {
            ASSERT_TRUE(engine->SetCtrlStopHardNone());
        }
        if (c.when == ReleasedWhileThePlannerConfirms)
            watcher.beforeConfirming = [this] { engine->SetCtrlStopHardNone(); };
        engine->RunPass();
        EXPECT_EQ(engine->GetInterpState(), InterpStopped) << c.what;
        EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateStopping) << c.what;
        EXPECT_EQ(engine->GetCtrl(), c.ctrlAfter) << c.what;
        // Released before it looked, the planner plans nothing more.
        EXPECT_EQ(watcher.calls > 0, c.plannerCalled) << c.what;
    }
}

TEST_F(EngineHardStop, AStopReleasedBeforeTheJobBeganOrAfterTheLastEndedStopsNothing)
{
    // Engaged and released while the engine stood idle.
    StartJob();
    engine->SetEngineState(MotionEngine::StateIdle);
    ASSERT_TRUE(engine->SetCtrlStopHardBegin());
    ASSERT_TRUE(engine->SetCtrlStopHardNone());
    ASSERT_TRUE(engine->Start(nullptr, 0, 0, 1, "G0 X1"));
    engine->SetEngineState(MotionEngine::StateRunning);
    watcher.state = InterpAnalyze;
    engine->RunPass();
    EXPECT_EQ(engine->GetInterpState(), InterpAnalyze);
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateRunning);
    EXPECT_EQ(watcher.calls, 1);

    // Engaged during a job that then ended without its planner looking (a
    // program waiting for an event); the idle engine forgets it.
    watcher.state = InterpWaitEvent;
    ASSERT_TRUE(engine->SetCtrlStopHardBegin());
    ASSERT_TRUE(engine->SetCtrlStopHardNone());
    engine->SetEngineState(MotionEngine::StateIdle);
    watcher.state = InterpIdle;
    engine->RunPass();
    ASSERT_TRUE(engine->Start(nullptr, 0, 0, 1, "G0 X1"));
    engine->SetEngineState(MotionEngine::StateRunning);
    watcher.state = InterpAnalyze;
    watcher.calls = 0;
    engine->RunPass();
    EXPECT_EQ(engine->GetInterpState(), InterpAnalyze);
    EXPECT_EQ(watcher.calls, 1);
}

TEST_F(EngineHardStop, WhatThePlannerSendsAfterAReleasedStopNeverReachesTheController)
{
    StartJob();
    const double origin[9] = {};
    ASSERT_TRUE(Send(BeginRecord(), origin));
    fake.ClearRecord();
    // Engaged and released while the planner waited to send.
    watcher.beforeSending = [this] {
        ASSERT_TRUE(engine->SetCtrlStopHardBegin());
        ASSERT_TRUE(engine->SetCtrlStopHardNone());
    };
    engine->RunPass();
    EXPECT_TRUE(watcher.sentAccepted) << "dropped, not a failed link";
    EXPECT_TRUE(fake.Executed(32, 0).empty());
    // The planner saw no stop; the next pass ends the job.
    watcher.beforeSending = nullptr;
    engine->RunPass();
    EXPECT_EQ(engine->GetInterpState(), InterpStopped);
    EXPECT_EQ(engine->GetCtrl(), CtrlNone);
    EXPECT_TRUE(fake.Executed(32, 0).empty());
}

// A record outside the ring that the output swallows once an emergency stop
// was engaged during the job (the controller dropped what it held, and gets
// nothing more of the job) never reached the controller: what the machine
// was told of the spindle stays unknown, and every reader takes the
// controller's report.
TEST_F(EngineHardStop, ASwitchTheOutputSwallowsIsNotRecordedAsTold)
{
    StartJob();
    ASSERT_TRUE(engine->SetCtrlStopHardBegin());
    ASSERT_FALSE(engine->Switches().Told().spindleKnown);
    auto* r = new MotionCmd::Data();
    r->type = MotionCmd::Spindle;
    r->spindle.direction = 1;
    r->spindle.rpm = 1000;
    ASSERT_TRUE(engine->AddImmediate(r, SwitchRecord::Source::Other));
    engine->RunPass();
    EXPECT_EQ(engine->Switches().QueuedCount(), 0) << "it left the queue";
    EXPECT_FALSE(engine->Switches().Told().spindleKnown);
    EXPECT_EQ(engine->MachineSwitches().spindle, 0) << "the report: nothing turns";
}
