// The spindle and coolant switches against a running program on the
// simulated controller: refused while it runs, free while it stands paused,
// and what the operator switched at the pause set back, in the controller's
// queue ahead of the motion, when the program resumes. CW and CCW decide from
// the direction last commanded, not from the controller's late report.

#include "MachineIOSupport.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "machinecmds/MachineCommands.h"
#include "machinecmds/MachineIOCommands.h"
#include "motion/InterpolatorOutput.h"

using MachineIOTest::SimMachineEnv;
using EngineTest::WaitFor;

namespace
{
// What reached the controller output, in order: the spindle and coolant
// records as they were sent, and "move" once for each run of planned steps.
struct Sent
{
    std::string what;   // "spindle", "spindlecmd", "mist", "flood", "move"
    int value = 0;      // direction, command or on
    double rpm = 0.0;
    int direct = 0;
    bool operator==(const Sent& o) const
    {
        return what == o.what && value == o.value && std::fabs(rpm - o.rpm) < 1e-9 && direct == o.direct;
    }
};

std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    os << s.what;
    if (s.what != "move")
        os << " " << s.value << " " << s.rpm << (s.direct != 0 ? " direct" : " queued");
    return os;
}

struct OutputSequence
{
    OutputSequence() { SetInterpolatorOutputSink(&Sink, this); }
    ~OutputSequence() { SetInterpolatorOutputSink(nullptr, nullptr); }

    static bool Sink(void* user, int slot, MotionCmd::Data* r, const double* position, bool backlash)
    {
        auto* self = static_cast<OutputSequence*>(user);
        Sent s;
        switch (r->type)
        {
            case MotionCmd::Spindle: s = {"spindle", r->spindle.direction, r->spindle.rpm, r->spindle.direct}; break;
            case MotionCmd::SpindleCmd: s = {"spindlecmd", r->spindleCmd.command, 0.0, r->spindleCmd.direct}; break;
            case MotionCmd::CoolantMist: s = {"mist", r->coolant.on, 0.0, r->coolant.direct}; break;
            case MotionCmd::CoolantFlood: s = {"flood", r->coolant.on, 0.0, r->coolant.direct}; break;
            case MotionCmd::MoveTraverse:
            case MotionCmd::MoveLine:
            case MotionCmd::MoveArc: s.what = "move"; break;
            default: break;
        }
        if (!s.what.empty())
        {
            std::lock_guard<std::mutex> guard(self->lock);
            if (s.what != "move" || self->sent.empty() || self->sent.back().what != "move")
                self->sent.push_back(s);
        }
        MotionEngine* engine = gMotionEngine;
        return engine != nullptr && engine->InterpolatorOutput(slot, r, position, backlash);
    }
    std::vector<Sent> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Sent> out;
        out.swap(sent);
        return out;
    }
    // Waits until a move was sent after everything taken so far.
    bool WaitForMove()
    {
        return WaitFor([this] {
            std::lock_guard<std::mutex> guard(lock);
            for (const Sent& s : sent)
                if (s.what == "move")
                    return true;
            return false;
        });
    }

    std::mutex lock;
    std::vector<Sent> sent;
};

int ModalSpindle()
{
    return gInterpreter.state.modal.spindle.load();
}
int ModalFlood()
{
    return gInterpreter.state.modal.flood.load();
}
} // namespace

class PauseSwitches : public SimMachineEnv
{
protected:
    void SetUp() override
    {
        SimMachineEnv::SetUp();
        gSettings.displaySpindleCmd = gSettings.displayCoolantCmd = 0;
        gSettings.ioOutputMistPin = gSettings.ioOutputFloodPin = gSettings.ioOutputSpindlePin = 0;
        Cmd().Refresh();
    }

    bool Enabled(int id) { return Cmd().GetItem(id)->enabled.load(); }

    bool StartProgram(const std::string& text)
    {
        LoadProgram(text);
        return engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String());
    }

    bool WaitHeld()
    {
        const bool held = WaitFor([this] { return engine->IsHeldAtPause(); });
        RunPostedCalls();
        Cmd().Refresh();
        return held;
    }

    void StopAndWaitIdle()
    {
        engine->SetCtrlStopSoftBegin();
        ASSERT_TRUE(WaitIdle());
        RunPostedCalls();
    }
};

// The fault: the spindle button stopped the spindle under a moving cut, and
// after a pause the cut resumed with the spindle stopped.
TEST_F(PauseSwitches, ARunningProgramKeepsItsSpindleAndAResumeSetsBackWhatThePauseChanged)
{
    OutputSequence out;
    ASSERT_TRUE(StartProgram("S8000 M3\nM8\nG1 X20 F600\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0 && Spindle() > 0; }));
    RunPostedCalls();
    Cmd().Refresh();
    for (int id : {260, 261, 262, 263, 264})
        EXPECT_FALSE(Enabled(id)) << id << ": a running program's switches are not offered";

    // A key that comes before the command states caught up is refused too.
    for (int id : {260, 261, 262, 263, 264})
        Cmd().GetItem(id)->enabled = true;
    out.Take();
    Report::ClearLog();
    On_Machine_Spindle(Cmd());
    On_Machine_Flood(Cmd());
    On_Machine_Spindle_CCW(Cmd());
    EXPECT_TRUE(Report::LogContains("follow the running program"));
    EXPECT_EQ(ModalSpindle(), 1);
    EXPECT_EQ(ModalFlood(), 1);
    WaitFor([] { return false; }, 0.2);
    EXPECT_GT(Spindle(), 0.0);
    for (const Sent& s : out.Take())
        EXPECT_EQ(s.what, "move") << "nothing but the program's motion went out: " << s;

    // Paused: the operator may switch them.
    On_Machine_Pause();
    ASSERT_TRUE(WaitHeld());
    for (int id : {260, 261, 262, 263, 264})
        EXPECT_TRUE(Enabled(id)) << id;
    const double pausedAt = MachinePosition().axis[0];
    EXPECT_LT(pausedAt, 20.0);
    out.Take();
    Cmd().Execute(262);
    Cmd().Execute(261);
    ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
    EXPECT_EQ(ModalSpindle(), 0);
    EXPECT_EQ(ModalFlood(), 0);

    // The resume: spindle and coolant back as the program had them, queued
    // ahead of the motion.
    On_Machine_Pause();
    ASSERT_TRUE(out.WaitForMove());
    const std::vector<Sent> expected = {
        {"spindle", 0, 8000, 1}, {"flood", 0, 0, 1},   // the operator's switches at the pause
        {"spindle", 1, 8000, 0}, {"flood", 1, 0, 0},   // set back at the resume
        {"move", 0, 0, 0},
    };
    std::vector<Sent> seen = out.Take();
    seen.resize(std::min(seen.size(), expected.size()));
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(WaitFor([&] { return Spindle() > 0; }));
    EXPECT_EQ(ModalSpindle(), 1);
    EXPECT_EQ(ModalFlood(), 1);
    EXPECT_FALSE(engine->IsHeldAtPause());
    EXPECT_TRUE(Report::LogContains("set back as the program had them"));
    RunPostedCalls();
    Cmd().Refresh();
    EXPECT_FALSE(Enabled(262)) << "running again";
    StopAndWaitIdle();
}

// Each way a pause comes and what was changed at it: only what differs goes
// out at the resume, always ahead of the motion.
TEST_F(PauseSwitches, TheResumeSendsOnlyWhatThePauseChanged)
{
    struct Case
    {
        const char* what;
        const char* program;
        bool operatorPause;                 // else the program's M0
        std::function<void()> atPause;
        std::vector<Sent> afterResume;      // up to the first move
    };
    const Case cases[] = {
        {"nothing switched", "S8000 M3\nG1 X20 F600\nG1 X0\nM2\n", true, [] {}, {{"move", 0, 0, 0}}},
        {"switched off and on again", "S8000 M3\nG1 X20 F600\nG1 X0\nM2\n", true,
         [this] {
             Cmd().Execute(262);
             ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0; }));
             Cmd().Refresh();
             Cmd().Execute(262);
             ASSERT_TRUE(WaitFor([&] { return Spindle() > 0.0; }));
         },
         {{"move", 0, 0, 0}}},
        {"reversed with CCW", "S8000 M3\nG1 X20 F600\nG1 X0\nM2\n", true,
         [this] {
             Cmd().Execute(264);
             ASSERT_TRUE(WaitFor([&] { return Spindle() < 0.0; }));
         },
         {{"spindle", 1, 8000, 0}, {"move", 0, 0, 0}}},
        {"reversed with CCW while the program's next line, read ahead, says M4",
         "S8000 M3\nG1 X20 F600\nM4\nG1 X0\nM2\n", true,
         [this] {
             ASSERT_EQ(ModalSpindle(), 2) << "the interpreter has read the M4 ahead";
             Cmd().Execute(264);
             ASSERT_TRUE(WaitFor([&] { return Spindle() < 0.0; }));
         },
         {{"spindle", 1, 8000, 0}, {"move", 0, 0, 0}}},
        {"switched on where the program had it off", "G1 X20 F600\nG1 X0\nM2\n", true,
         [this] {
             Cmd().Execute(262);   // the direction last chosen
             ASSERT_TRUE(WaitFor([&] { return Spindle() != 0.0; }));
         },
         {{"spindle", 0, 8000, 0}, {"move", 0, 0, 0}}},
        {"M5 given as code at the program's M0", "S8000 M3\nG1 X5 F600\nM0\nG1 X0\nM2\n", false,
         [this] {
             ASSERT_TRUE(engine->Execute("M5", nullptr));
             ASSERT_TRUE(WaitFor([&] { return Spindle() == 0.0 && engine->CanExecute(); }));
         },
         {{"spindle", 1, 8000, 0}, {"move", 0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Code("G0 X0\nS8000 M5");
        OutputSequence out;
        ASSERT_TRUE(StartProgram(c.program));
        ASSERT_TRUE(WaitFor([&] { return MachinePosition().axis[0] > 1.0; }));
        if (c.operatorPause)
            On_Machine_Pause();
        ASSERT_TRUE(WaitHeld());
        c.atPause();
        RunPostedCalls();
        Cmd().Refresh();
        out.Take();
        On_Machine_Pause();
        ASSERT_TRUE(out.WaitForMove());
        std::vector<Sent> seen = out.Take();
        seen.resize(std::min(seen.size(), c.afterResume.size()));
        EXPECT_EQ(seen, c.afterResume);
        StopAndWaitIdle();
    }
}

// CW and CCW decide from the direction last commanded: pressed one after the
// other before the controller reports the first, the spindle ends up turning
// the way the last one asked.
TEST_F(PauseSwitches, DirectionCommandsBeforeTheNextReportFollowTheLastCommand)
{
    Code("M3 S800");
    ASSERT_TRUE(WaitFor([&] { return Spindle() > 0.0; }));
    RunPostedCalls();
    Cmd().Refresh();
    struct Case
    {
        std::vector<int> ids;
        bool clockwise;
    };
    const Case cases[] = {
        {{264, 263}, true},        // CCW then CW: reversed twice
        {{264, 263, 264}, false},
        {{263, 264, 264}, false},  // the same choice twice sends nothing more
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.ids));
        // The engine held between two passes: no status poll and no send
        // until all are pressed, so every command sees the report from before
        // the first.
        ASSERT_TRUE(engine->HoldIdle(2000));
        for (int id : c.ids)
            Cmd().Execute(id);
        engine->ReleaseIdle();
        ASSERT_TRUE(WaitUntilReady());
        // Past the next status polls, the controller's report is the truth.
        WaitFor([] { return false; }, 0.3);
        EXPECT_TRUE(WaitFor([&] { return c.clockwise ? Spindle() > 0.0 : Spindle() < 0.0; }, 5)) << Spindle();
        EXPECT_EQ(ModalSpindle(), c.clockwise ? 1 : 2);
        Cmd().Refresh();
        EXPECT_EQ(Cmd().GetItem(263)->ticked.load(), c.clockwise);
        EXPECT_EQ(Cmd().GetItem(264)->ticked.load(), !c.clockwise);
    }
}
