// The pause's transition function alone: the cells where one event's answer
// depends on the control value or on what the stage holds, each as a row.

#include <gtest/gtest.h>

#include <string>

#include "core/MotionCmd.h"
#include "motion/PauseState.h"

namespace
{
using Stage = PauseState::Stage;
using Wait = PauseState::Wait;
using Event = PauseState::Event;

PauseState At(Stage stage, Wait wait = Wait::None, bool frozen = false, bool atStop = false, bool taken = false)
{
    PauseState s;
    s.stage = stage;
    s.wait = wait;
    s.frozen = frozen;
    s.atStop = atStop;
    s.taken = taken;
    return s;
}

PauseState::Input On(Event e, int from = 0, int to = 0)
{
    PauseState::Input in;
    in.event = e;
    in.from = from;
    in.to = to;
    return in;
}

std::string Describe(const PauseState& s)
{
    return std::string(PauseState::StageName(s.stage)) + "/" + PauseState::WaitName(s.wait) +
           (s.frozen ? " frozen" : "") + (s.atStop ? " at stop" : "") + (s.taken ? " taken" : "");
}
} // namespace

TEST(PauseStateNext, EachCellThatDependsOnMoreThanTheStage)
{
    using namespace MotionCmd;
    struct Row
    {
        const char* what;
        PauseState from;
        PauseState::Input in;
        int ctrl;
        bool accepted;
        PauseState then;
        int ctrlThen;
    };
    const PauseState held = At(Stage::Held, Wait::None, true);
    const Row rows[] = {
        {"Pause while running", At(Stage::Running), On(Event::Pause), CtrlNone, true, At(Stage::Pausing), CtrlPauseBegin},
        {"Pause as the planner is about to go on", At(Stage::Running), On(Event::Pause), CtrlPauseEnd, true,
         At(Stage::Pausing), CtrlPauseEnd},
        {"Pause again before the planner took it", At(Stage::Pausing), On(Event::Pause), CtrlPauseBegin, false,
         At(Stage::Pausing), CtrlPauseBegin},
        {"Pause while coming to rest: the resume, at rest", At(Stage::Pausing), On(Event::Pause), CtrlPause, true,
         At(Stage::Resuming, Wait::Rest), CtrlPause},
        {"resume at 1: taken up at rest", At(Stage::Pausing), On(Event::Resume), CtrlPauseBegin, true,
         At(Stage::Resuming, Wait::Rest), CtrlPauseBegin},
        {"resume while running", At(Stage::Running), On(Event::Resume), CtrlNone, false, At(Stage::Running), CtrlNone},
        {"the hold at rest", At(Stage::Pausing), On(Event::AtRest), CtrlPause, true, held, CtrlPause},
        {"no hold while the planner has still to go on", At(Stage::Pausing), On(Event::AtRest), CtrlPauseEnd, false,
         At(Stage::Pausing), CtrlPauseEnd},
        {"Pause takes a resume on its way back", At(Stage::Resuming, Wait::StartTime, true), On(Event::Pause),
         CtrlPause, true, held, CtrlPause},
        {"Pause takes a resume asked while coming to rest back", At(Stage::Resuming, Wait::Rest), On(Event::Pause),
         CtrlPause, true, At(Stage::Pausing), CtrlPause},
        {"the resume done", At(Stage::Resuming, Wait::Controller, true), On(Event::ResumeDone), CtrlPause, true,
         At(Stage::Running), CtrlPauseEnd},
        {"a resume taken back is not done", held, On(Event::ResumeDone), CtrlPause, false, held, CtrlPause},
        {"a resume stopped is not done", At(Stage::Stopping, Wait::None, true), On(Event::ResumeDone),
         CtrlStopSoftBegin, false, At(Stage::Stopping, Wait::None, true), CtrlStopSoftBegin},
        {"Stop during the resume", At(Stage::Resuming, Wait::Dialog, true), On(Event::Ctrl, CtrlPause, CtrlStopSoftBegin),
         CtrlStopSoftBegin, true, At(Stage::Stopping, Wait::None, true), CtrlStopSoftBegin},
        {"Pause while stopping", At(Stage::Stopping), On(Event::Pause), CtrlStopSoft, false, At(Stage::Stopping),
         CtrlStopSoft},
        {"an emergency stop waits for no tap", At(Stage::Stopping, Wait::Tap), On(Event::Ctrl, CtrlStopSoftBegin, CtrlStopHardBegin),
         CtrlStopHardBegin, true, At(Stage::Stopping), CtrlStopHardBegin},
        {"a host's pause withdrawn before the planner took it", At(Stage::Pausing), On(Event::Ctrl, CtrlPauseBegin, CtrlNone),
         CtrlNone, true, At(Stage::Running), CtrlNone},
        {"a tool's own go on (the setter)", held, On(Event::Ctrl, CtrlPause, CtrlPauseEnd), CtrlPauseEnd, true,
         At(Stage::Running), CtrlPauseEnd},
        {"code claims a program's stop", At(Stage::Held, Wait::None, true, true), On(Event::Take), CtrlPause, true,
         At(Stage::Held, Wait::None, true, true, true), CtrlPause},
        {"no second claim", At(Stage::Held, Wait::None, true, true, true), On(Event::Take), CtrlPause, false,
         At(Stage::Held, Wait::None, true, true, true), CtrlPause},
        {"no claim between two lines", held, On(Event::Take), CtrlPause, false, held, CtrlPause},
        {"the claimed code goes in", At(Stage::Held, Wait::None, true, true, true), On(Event::Given), CtrlPause, true,
         At(Stage::Running, Wait::None, true, true, true), CtrlPauseEnd},
        {"the next stop sent frees the claim", At(Stage::Running, Wait::None, true, true, true), On(Event::StopSent),
         CtrlPause, true, At(Stage::Running, Wait::None, true, true, false), CtrlPause},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const PauseState::Outcome out = PauseState::Next(r.from, r.in, r.ctrl);
        EXPECT_EQ(out.accepted, r.accepted);
        EXPECT_EQ(Describe(out.next), Describe(r.then));
        EXPECT_EQ(out.ctrl, r.ctrlThen);
    }
}

// The switches are the operator's while the program is held, and while code
// or a jog given at its stop runs and comes to rest again; the job's in every
// other stage.
TEST(PauseStateNext, WhoseTheSwitchesAre)
{
    EXPECT_FALSE(At(Stage::None).OwnsSwitches());
    EXPECT_TRUE(At(Stage::Running).OwnsSwitches());
    EXPECT_FALSE(At(Stage::Running, Wait::None, true, true, true).OwnsSwitches());
    EXPECT_TRUE(At(Stage::Pausing).OwnsSwitches());
    EXPECT_FALSE(At(Stage::Pausing, Wait::None, true, true, true).OwnsSwitches());
    EXPECT_FALSE(At(Stage::Held, Wait::None, true).OwnsSwitches());
    EXPECT_TRUE(At(Stage::Resuming, Wait::Rest).OwnsSwitches());
    EXPECT_TRUE(At(Stage::Stopping).OwnsSwitches());
    // The planner's go on lands at a pause only when one came meanwhile.
    EXPECT_EQ(PauseState::AfterPauseEnd(At(Stage::Pausing)), MotionCmd::CtrlPauseBegin);
    EXPECT_EQ(PauseState::AfterPauseEnd(At(Stage::Running)), MotionCmd::CtrlNone);
}
