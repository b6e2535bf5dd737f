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

struct Case
{
    const char* name;
    bool dialog;
    bool busy;
    int ctrl;
    bool resuming;
    bool emergencyStop, start, stop, pause, spindle;
};

class StopRules : public CommandEnv
{
};
} // namespace

TEST_F(StopRules, PauseAndStopStayWithinReachWhileADialogIsOpen)
{
    const Case cases[] = {
        //  name                          dialog busy  ctrl                        resuming  E  Start Stop Pause Spindle
        {"moving", false, true, MotionCmd::CtrlNone, false, true, false, true, true, false},
        {"moving, a dialog", true, true, MotionCmd::CtrlNone, false, true, false, true, true, false},
        {"pause asked, a dialog", true, true, MotionCmd::CtrlPauseBegin, false, true, false, true, false, false},
        {"paused", false, true, MotionCmd::CtrlPause, false, true, false, true, true, true},
        {"paused, a dialog", true, true, MotionCmd::CtrlPause, false, true, false, true, false, false},
        {"resuming, a dialog", true, true, MotionCmd::CtrlPause, true, true, false, true, true, false},
        {"resume under way, a dialog", true, true, MotionCmd::CtrlPauseEnd, false, true, false, true, false, false},
        {"stopping, a dialog", true, true, MotionCmd::CtrlStopSoftBegin, false, true, false, false, false, false},
        {"hard stop, a dialog", true, true, MotionCmd::CtrlStopHard, false, true, false, false, false, false},
        {"idle, a dialog", true, false, MotionCmd::CtrlNone, false, true, false, false, false, false},
        {"idle", false, false, MotionCmd::CtrlNone, false, true, false, false, false, true},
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
        in.resuming = k.resuming;
        // Paused and held, the switches are the operator's.
        in.jobSwitches = k.busy && k.ctrl != MotionCmd::CtrlPause;
        for (const auto& [id, expected] : {std::pair{kEmergencyStop, k.emergencyStop}, std::pair{kStart, k.start},
                                           std::pair{kStop, k.stop}, std::pair{kPause, k.pause},
                                           std::pair{kSpindle, k.spindle}})
        {
            ASSERT_TRUE(c.UpdateItemState(id, in)) << id;
            EXPECT_EQ(c.GetItem(id)->enabled.load(), expected) << id;
        }
    }
}
