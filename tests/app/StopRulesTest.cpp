// The rules of the commands that stop the machine while a dialog or the
// busy overlay is up: the Pause holds a moving job and the Stop ends a job
// whatever is open, as the emergency stop does; a paused job is not resumed
// from behind a dialog, but a resume on its way is taken back. The other
// commands keep their rule.

#include "CommandTestSupport.h"

using CommandTest::CommandEnv;

namespace
{
constexpr int kEmergencyStop = 227, kStart = 228, kStop = 229, kPause = 230, kSpindle = 262;

using Stage = PauseState::Stage;

struct Case
{
    const char* name;
    bool dialog;
    bool busy;
    int ctrl;
    Stage stage;   // where the program's pause stands
    bool emergencyStop, start, stop, pause, spindle;
};

class StopRules : public CommandEnv
{
};
} // namespace

TEST_F(StopRules, PauseAndStopStayWithinReachWhileADialogIsOpen)
{
    const Case cases[] = {
        //  name                          dialog busy  ctrl  stage  E  Start Stop Pause Spindle
        {"moving", false, true, MotionCmd::CtrlNone, Stage::Running, true, false, true, true, false},
        {"moving, a dialog", true, true, MotionCmd::CtrlNone, Stage::Running, true, false, true, true, false},
        {"pause asked, a dialog", true, true, MotionCmd::CtrlPauseBegin, Stage::Pausing, true, false, true, false, false},
        {"paused", false, true, MotionCmd::CtrlPause, Stage::Held, true, false, true, true, true},
        {"paused, a dialog", true, true, MotionCmd::CtrlPause, Stage::Held, true, false, true, false, false},
        {"coming to rest, a dialog", true, true, MotionCmd::CtrlPause, Stage::Pausing, true, false, true, false, false},
        {"resuming, a dialog", true, true, MotionCmd::CtrlPause, Stage::Resuming, true, false, true, true, false},
        {"resume done, the planner about to go on, a dialog", true, true, MotionCmd::CtrlPauseEnd, Stage::Running,
         true, false, true, true, false},
        {"stopping, a dialog", true, true, MotionCmd::CtrlStopSoftBegin, Stage::Stopping, true, false, false, false,
         false},
        {"hard stop, a dialog", true, true, MotionCmd::CtrlStopHard, Stage::Stopping, true, false, false, false, false},
        {"a jog, a dialog", true, true, MotionCmd::CtrlNone, Stage::None, true, false, true, true, false},
        {"a jog paused, a dialog", true, true, MotionCmd::CtrlPause, Stage::None, true, false, true, false, false},
        {"idle, a dialog", true, false, MotionCmd::CtrlNone, Stage::None, true, false, false, false, false},
        {"idle", false, false, MotionCmd::CtrlNone, Stage::None, true, false, false, false, true},
    };
    gSettings.displaySpindleCmd = 0;
    SetMachine(true, true, true);
    Command& c = MakeCommand();
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        Command::StateInputs in;
        in.dialog = k.dialog;
        in.present = in.connected = true;
        in.busy = k.busy;
        in.ctrl = k.ctrl;
        in.pause.stage = k.stage;
        in.jobSwitches = in.pause.OwnsSwitches();
        for (const auto& [id, expected] : {std::pair{kEmergencyStop, k.emergencyStop}, std::pair{kStart, k.start},
                                           std::pair{kStop, k.stop}, std::pair{kPause, k.pause},
                                           std::pair{kSpindle, k.spindle}})
        {
            ASSERT_TRUE(c.UpdateItemState(id, in)) << id;
            EXPECT_EQ(c.GetItem(id)->enabled.load(), expected) << id;
        }
    }
}
