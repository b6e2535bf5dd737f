// The run controls on the simulated controller: the handlers in every
// situation of the machine, looped runs and their ends, the job follow-up,
// the emergency stop as a toggle and during a preview, and the loop count.

#include "RunControlSupport.h"

#include <functional>
#include <limits>

using namespace RunControlTest;

namespace
{
// Drives the run-control commands by their ids and compares the engine's control value, its state
// and the axis position with what each situation calls for. The table tests use a stepped engine
// without a thread, so a started job stays in StateStarting and each command's effect can be read
// at once. The loop and emergency-stop tests use a threaded engine on the simulated controller and
// have to wait for positions or control values. Posted calls, among them the follow-up that starts
// the next loop run, run on the test thread only when a test asks for it.
enum Situation
{
    NoController,
    IdleNoProgram,
    IdleLoaded,
    Running,
    PauseSettling,
    Paused,
    Stopping,
    HardStop,
};

const char* Name(Situation s)
{
    // Indexed by the enum value, so the order must match Situation; a situation added there needs
    // its text at the same place here.
    static const char* const names[] = {"no controller", "idle, nothing loaded", "idle, loaded", "running",
                                        "pause settling", "paused", "stopping", "hard stop"};
    return names[s];
}

bool HasAlert(const std::string& text)
{
    for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
        if (a.message.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace

class RunControls : public RunEnv
{
protected:
    // A stepped engine (no thread): a started job stays in its starting
    // state, and the control value stays where the situation put it.
    void Arrange(Situation s)
    {
        MakeEngine(false);
        if (s == NoController)
        {
            machine.Disconnect();
            Cmd().Refresh();
            // A program is loaded here too, so the missing controller is the only thing that can
            // keep a start from happening.
            Load("G91 G1 X1 F600\n");
            return;
        }
        // The connection lasts from one case to the next; it is made anew only at first or after a
        // NoController case has dropped it.
        if (MachineOpen() == 0)
            ConnectSim();
        // An earlier case may have left its program and preview behind, and IdleNoProgram needs
        // both empty.
        gProgram.Clear();
        loader.Clear();
        if (s == IdleNoProgram)
            return;
        // Five lines give rows 0 to 4, which covers the selections and bookmarks the stretch test
        // uses.
        Load("G91 G1 X1 F600\nG1 X1\nG1 X1\nG1 X1\nG1 X1\n");
        if (s == IdleLoaded)
            return;
        ASSERT_TRUE(engine->Start(nullptr, 0, 0, 1, juce::String()));
        switch (s)
        {
            case PauseSettling: engine->SetCtrlPauseBegin(); break;
            // A completed pause takes two steps, control value 1 and then 2, because no engine
            // thread is there to finish the first one.
            case Paused:
                engine->SetCtrlPauseBegin();
                engine->SetCtrlPause();
                break;
            case Stopping: engine->SetCtrlStopSoftBegin(); break;
            case HardStop: engine->SetCtrlStopHardBegin(); break;
            default: break;
        }
    }
};

TEST_F(RunControls, HandlerBySituation)
{
    // Differs from the 1 of a plain start, so the repeat count shows whether the loop count was
    // asked for.
    gLoopCount = 2;
    const int kStarted = MotionEngine::StateStarting;
    const int kIdle = MotionEngine::StateIdle;
    struct Case
    {
        int id;
        Situation situation;
        int ctrl;    // control value afterwards
        int state;   // engine state afterwards
        // Whether the command raised the refresh count at all; by how much is not checked.
        bool refreshed;
    };
    // For example, {229, Running, 6, kStarted, false}: a stop during a run sets control value 6,
    // while the state stays at starting because nothing steps the engine. A weaker request never
    // replaces a stronger one: 230 leaves a soft stop at 6, and 229 leaves a hard stop at 8.
    const Case cases[] = {
        {228, NoController, 0, kIdle, false},  {228, IdleNoProgram, 0, kIdle, true},
        {228, IdleLoaded, 0, kStarted, true},  {228, Running, 0, kStarted, false},
        {228, Paused, 2, kStarted, false},     {228, HardStop, 8, kStarted, false},
        {229, NoController, 0, kIdle, false},  {229, IdleLoaded, 0, kIdle, false},
        {229, Running, 6, kStarted, false},    {229, PauseSettling, 6, kStarted, false},
        {229, Paused, 6, kStarted, false},     {229, Stopping, 6, kStarted, false},
        {229, HardStop, 8, kStarted, false},   {230, NoController, 0, kIdle, false},
        {230, IdleLoaded, 0, kIdle, false},    {230, Running, 1, kStarted, false},
        {230, PauseSettling, 1, kStarted, false}, {230, Paused, 2, kStarted, false},
        {230, Stopping, 6, kStarted, false},   {230, HardStop, 8, kStarted, false},
        {254, NoController, 0, kIdle, false},  {254, IdleNoProgram, 0, kIdle, true},
        {254, IdleLoaded, 0, kStarted, false}, {254, Running, 0, kStarted, false},
        {256, NoController, 0, kIdle, false},  {256, IdleNoProgram, 0, kIdle, true},
        {256, IdleLoaded, 0, kStarted, true},  {256, Paused, 2, kStarted, false},
        {257, IdleLoaded, 0, kStarted, true},  {257, Running, 0, kStarted, false},
        {258, IdleLoaded, 0, kStarted, true},  {259, IdleLoaded, 0, kStarted, true},
        {259, HardStop, 8, kStarted, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id) + ", " + Name(c.situation));
        Arrange(c.situation);
        MotionEngine::GetPendingAlerts();
        // Clears away what earlier cases raised, so that HasAlert below speaks for this case only.
        EngineTest::AnswerAllAlerts();
        // Both counts are taken after Arrange, which may itself refresh the commands or start a
        // job.
        const int refreshes = Cmd().GetRefreshCount();
        const int repeatBefore = engine->GetRepeatCount();
        // True even where the command has no effect, such as a start without a controller; the
        // result does not tell whether a job began.
        EXPECT_TRUE(Cmd().Execute(c.id));
        EXPECT_EQ(engine->GetCtrl(), c.ctrl);
        EXPECT_EQ(engine->GetEngineState(), c.state);
        EXPECT_EQ(Cmd().GetRefreshCount() > refreshes, c.refreshed);
        // A busy machine is never asked: no refused start.
        EXPECT_FALSE(HasAlert("Machine is running!"));
        if (c.state == kStarted && c.situation == IdleLoaded)
        {
            EXPECT_EQ(engine->GetRepeatCount(), c.id == 254 ? 2 : 1);
        }
        else if (c.situation != IdleLoaded)
        {
            // A command that starts nothing must leave the count alone; 254 during a run, for
            // instance, must not change the repeats of that run.
            EXPECT_EQ(engine->GetRepeatCount(), repeatBefore);
        }
        // Calls posted by this case run now, before the next Arrange, so they cannot act on the
        // next situation.
        RunPostedCalls();
    }
}

// Reads the stretch from the two parameters the start leaves in the interpreter. 228 ignores
// selection and bookmarks, 256 begins at the selected row, 257 runs from the first to the last
// bookmark, 258 up to the last and 259 from the first.
TEST_F(RunControls, StartsTakeTheirStretchFromSelectionAndBookmarks)
{
    struct Case
    {
        int id;
        int selected;
        std::vector<int> bookmarks;
        double firstLine;   // _start_firstline: row + 1, 0 for the beginning
        // Row of the last bookmark + 1, or 0 where no bookmark sets an end.
        double lastLine;
    };
    const Case cases[] = {
        {228, 3, {1, 4}, 0, 0},   {256, -1, {}, 0, 0},      {256, 0, {}, 0, 0},      {256, 3, {}, 4, 0},
        {257, -1, {}, 0, 0},      {257, -1, {2}, 3, 3},     {257, 1, {1, 4}, 2, 5},  {258, -1, {}, 0, 0},
        {258, -1, {2}, 0, 3},     {258, 0, {1, 4}, 0, 5},   {259, -1, {}, 0, 0},     {259, -1, {2}, 3, 0},
        {259, 4, {1, 4}, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id) + ", selected " + std::to_string(c.selected) + ", "
                     + std::to_string(c.bookmarks.size()) + " bookmarks");
        Arrange(IdleLoaded);
        // The panel belongs to the fixture and outlives the case, so selection and bookmarks are
        // set anew each time.
        panel.SetSelection(c.selected, Position9());
        panel.ClearBookmarks();
        for (int row : c.bookmarks)
            panel.AddBookmarkRange(row, row + 1);
        Cmd().Execute(c.id);
        ASSERT_EQ(engine->GetEngineState(), MotionEngine::StateStarting);
        EXPECT_EQ(Param("_start_firstline"), c.firstLine);
        EXPECT_EQ(Param("_start_lastline"), c.lastLine);
    }
}

TEST_F(RunControls, BookmarksBeyondAShorterProgramDoNotCount)
{
    Arrange(IdleLoaded);   // five lines
    // Rows 3 and 4, both beyond the two-line program loaded next.
    panel.AddBookmarkRange(3, 5);
    Load("G91 G1 X1 F600\nG1 X1\n");
    // Bookmarks are reported as row + 1, so 0 can only mean that there is none.
    EXPECT_EQ(panel.GetFirstBookmark(), 0);
    EXPECT_EQ(panel.GetLastBookmark(), 0);
    Cmd().Execute(257);
    ASSERT_EQ(engine->GetEngineState(), MotionEngine::StateStarting);
    EXPECT_EQ(Param("_start_firstline"), 0.0);
    EXPECT_EQ(Param("_start_lastline"), 0.0);
}

TEST_F(RunControls, AdvancedStartWithoutProgramPanelDoesNothing)
{
    Arrange(IdleLoaded);
    // Program, preview and controller are ready, so only the missing panel can hold these starts
    // back.
    gCompGCode = nullptr;
    const int refreshes = Cmd().GetRefreshCount();
    for (int id : {256, 257, 258, 259})
        Cmd().Execute(id);
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateIdle);
    EXPECT_EQ(Cmd().GetRefreshCount(), refreshes);
}

TEST_F(RunControls, OptionsToggleSettingAndTick)
{
    struct Case
    {
        int id;
        int* setting;
        int before;
        int after;
    };
    // ignoreLimits is not a plain 0/1 switch: 0 turns into 3, while each of 1, 2 and 3 turns into
    // 0.
    const Case cases[] = {
        {232, &gSettings.singleStepEnabled, 0, 1},    {232, &gSettings.singleStepEnabled, 1, 0},
        {233, &gSettings.pauseOptionalEnabled, 1, 0}, {233, &gSettings.pauseOptionalEnabled, 0, 1},
        {234, &gSettings.ignoreLimits, 0, 3},         {234, &gSettings.ignoreLimits, 1, 0},
        {234, &gSettings.ignoreLimits, 2, 0},         {234, &gSettings.ignoreLimits, 3, 0},
    };
    Arrange(Running);   // options change while a program runs too
    for (const Case& c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id) + " from " + std::to_string(c.before));
        *c.setting = c.before;
        Cmd().Execute(c.id);
        EXPECT_EQ(*c.setting, c.after);
        // The test does not call Refresh() here, so the tick must already be right when Execute
        // returns.
        EXPECT_EQ(Cmd().GetItem(c.id)->ticked.load(), c.after != 0);
    }
    EXPECT_TRUE(Cmd().Execute(231));   // the submenus do nothing
    EXPECT_TRUE(Cmd().Execute(253));
}

// Halves go to the even neighbour (2.5 gives 2, 3.5 gives 4), large values are capped at 100000,
// and negative values, NaN and infinity give 0, which is no run at all.
TEST(LoopCount, OfSliderValue)
{
    struct Case
    {
        double value;
        int count;
    };
    const Case cases[] = {
        {1.0, 1},      {2.5, 2},       {3.5, 4},      {100000.0, 100000}, {100001.0, 100000},
        {0.0, 0},      {0.5, 0},       {-3.0, 0},     {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoopCountOfValue(c.value), c.count) << c.value;
}

// ---- looped runs on the threaded engine

class Loops : public RunEnv
{
protected:
    void SetUp() override
    {
        RunEnv::SetUp();
        Connect();
        // The move is incremental, so each full run adds 10 to X and the position tells how many
        // runs took place.
        Load("G91 G1 X10 F1200\n");
    }

    // The count reaches the command through AnswerLoops, so it must be set before 254 executes.
    void StartLoop(int count)
    {
        gLoopCount = count;
        Cmd().Execute(254);
        // Only "not idle" is asked, as the engine's thread may already have left the starting
        // state.
        ASSERT_NE(engine->GetEngineState(), MotionEngine::StateIdle);
    }
};

TEST_F(Loops, ThreeRunsEndAtX30)
{
    StartLoop(3);
    ASSERT_TRUE(WaitSettled());
    EXPECT_NEAR(X(), 30.0, 1e-6);
    EXPECT_TRUE(MotionEngine::GetPendingAlerts().empty());
}

TEST_F(Loops, StopInTheSecondOfFiveEndsTheLoop)
{
    StartLoop(5);
    // The second run goes from 10 to 20, so a position past 11 is surely inside it, and an end
    // below 20 shows that it was cut short.
    ASSERT_TRUE(WaitFor([this] { return X() > 11.0; }));
    Cmd().Execute(229);
    ASSERT_TRUE(WaitSettled());
    EXPECT_GT(X(), 11.0);
    EXPECT_LT(X(), 20.0);
}

TEST_F(Loops, StopBetweenTwoRunsEndsTheLoop)
{
    StartLoop(5);
    // The first run's end: its follow-up waits in the queue (the test
    // thread stands for the message thread and runs it only when asked).
    ASSERT_TRUE(WaitRunEnd(10.0));
    // The engine is idle at this point and only the queued follow-up would go on. The stop has to
    // cancel that too: WaitSettled runs the queue, and X must still be 10 afterwards.
    Cmd().Execute(229);
    ASSERT_TRUE(WaitSettled());
    EXPECT_NEAR(X(), 10.0, 1e-6);
}

TEST_F(Loops, SoftLimitEndsTheLoopInTheThirdRun)
{
    // Runs one and two end at 10 and 20; the third would reach 30 and cross 25. The test accepts a
    // halt anywhere from 20 to the limit.
    gSettings.motionLimitPos[0] = 25.0;
    gSettings.motionLimitPosAct[0] = 1;
    gSettings.ignoreLimits = 0;
    StartLoop(5);
    ASSERT_TRUE(WaitSettled());
    EXPECT_GE(X(), 20.0 - 1e-6);
    EXPECT_LE(X(), 25.0 + 1e-6);
    EXPECT_FALSE(MotionEngine::GetPendingAlerts().empty());
}

TEST_F(Loops, GCodeErrorEndsTheLoop)
{
    // Only the first run meets the error; later runs would move.
    LoadProgram("G91 G1 X10 F1200\n#<_runs> = [#<_runs> + 1]\nO1 if [#<_runs> EQ 1]\nG1 X[1/0]\nO1 endif\n");
    {
        // The engine's thread shares the interpreter state, hence the lock; the block releases it
        // before the loop starts.
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.state.globalParams.SetNamedParam("_runs", 0, 0, 0.0);
    }
    StartLoop(4);
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(Param("_runs"), 1.0);
    EXPECT_LT(X(), 10.0 + 1e-6);
    EXPECT_FALSE(MotionEngine::GetPendingAlerts().empty());
}

TEST_F(Loops, EmergencyStopEndsTheLoop)
{
    StartLoop(5);
    ASSERT_TRUE(WaitFor([this] { return X() > 11.0; }));
    Cmd().Execute(227);
    // The engine's thread may already have moved on from the beginning of the hard stop, so later
    // values count as well.
    ASSERT_TRUE(WaitFor([this] { return engine->GetCtrl() >= MotionCmd::CtrlStopHardBegin; }));
    ASSERT_TRUE(WaitFor([this] { return engine->GetEngineState() == MotionEngine::StateIdle; }));
    Cmd().Execute(227);   // released
    ASSERT_TRUE(WaitFor([this] { return engine->GetCtrl() == MotionCmd::CtrlNone; }));
    // Releasing the stop must not revive the loop: the remaining runs are dropped, not suspended.
    ASSERT_TRUE(WaitSettled());
    EXPECT_LT(X(), 20.0);
}

TEST_F(Loops, FollowUpReloadsThePreviewOnlyWhenAsked)
{
    for (int autoReload : {0, 1})
    {
        SCOPED_TRACE("displayAutoReload2 " + std::to_string(autoReload));
        gSettings.displayAutoReload2 = autoReload;
        const int starts = loader.starts;
        const int refreshes = Cmd().GetRefreshCount();
        ASSERT_TRUE(engine->Execute("G91 G1 X1 F1200", &_MotionEngine_CB_Reload));
        ASSERT_TRUE(WaitSettled());
        // The setting doubles as the expected number of passes, none for 0 and exactly one for 1.
        EXPECT_EQ(loader.starts - starts, autoReload);
        EXPECT_GT(Cmd().GetRefreshCount(), refreshes);
        // _MotionEngine_CB never reloads.
        const int startsPlain = loader.starts;
        ASSERT_TRUE(engine->Execute("G91 G1 X1 F1200", &_MotionEngine_CB));
        ASSERT_TRUE(WaitSettled());
        EXPECT_EQ(loader.starts, startsPlain);
    }
}

TEST_F(Loops, FollowUpWaitsForTheIdleEngineInsteadOfARefusedStart)
{
    StartLoop(2);
    // The first run ends; before its follow-up runs another job occupies the
    // engine for a while.
    ASSERT_TRUE(WaitRunEnd(10.0));
    // WaitSettled then runs the queued follow-up while this dwell may still hold the engine; it
    // must wait instead of raising the "Machine is running!" alert.
    ASSERT_TRUE(engine->Execute("G4 P0.3", nullptr));
    ASSERT_TRUE(WaitSettled());
    EXPECT_FALSE(HasAlert("Machine is running!"));
}

// ---- emergency stop

class EmergencyStop : public RunEnv
{
protected:
    void SetUp() override
    {
        RunEnv::SetUp();
        Connect();
    }
};

TEST_F(EmergencyStop, IsAToggle)
{
    Cmd().Execute(227);
    ASSERT_TRUE(WaitFor([this] { return engine->GetCtrl() == MotionCmd::CtrlStopHard; }));
    // The engine's thread completes the stop after the command has returned, so the tick is
    // brought up to date before it is read.
    Cmd().Refresh();
    EXPECT_TRUE(Cmd().GetItem(227)->ticked.load());
    Cmd().Execute(227);
    ASSERT_TRUE(WaitFor([this] { return engine->GetCtrl() == MotionCmd::CtrlNone; }));
    Cmd().Refresh();
    EXPECT_FALSE(Cmd().GetItem(227)->ticked.load());
}

TEST_F(EmergencyStop, AlertEscapeOnlyEngagesTheStop)
{
    Cmd().Execute(227);
    ASSERT_TRUE(WaitFor([this] { return engine->GetCtrl() == MotionCmd::CtrlStopHard; }));
    // A start the engine refuses is not possible while stopped here; any
    // engine alert serves.
    MotionEngine::ShowAlertWindowAsync("Error", "Test alert");
    const std::vector<MotionEngine::Alert> alerts = MotionEngine::GetPendingAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // Escape must not act like 227, which toggles and would release the stop that is already
    // engaged.
    EXPECT_TRUE(MotionEngine::AnswerAlert(alerts[0].id, true));
    // There is no event to wait for when nothing should happen, so a wrong release gets 100 ms to
    // show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlStopHard);   // still engaged
    // Not stopped: Escape engages it.
    Cmd().Execute(227);
    ASSERT_TRUE(WaitFor([this] { return engine->GetCtrl() == MotionCmd::CtrlNone; }));
    MotionEngine::ShowAlertWindowAsync("Error", "Test alert");
    EXPECT_TRUE(MotionEngine::AnswerAlert(MotionEngine::GetPendingAlerts().at(0).id, true));
    EXPECT_TRUE(WaitFor([this] { return engine->GetCtrl() == MotionCmd::CtrlStopHard; }));
}

namespace
{
// A preview pass that runs until it is asked to stop.
class EndlessLoader : public GCode_Loader
{
public:
    // The thread has to end before this object goes, since run() still uses its members; -1 waits
    // without a time limit.
    ~EndlessLoader() override { stopThread(-1); }
    void Begin()
    {
        // The flag stays set after an aborted pass, and run() would return at once if it were not
        // cleared.
        abortRequested.store(false);
        startThread();
    }

protected:
    void run() override
    {
        while (!threadShouldExit() && !abortRequested.load())
            sleep(1);
    }
};
} // namespace

TEST_F(EmergencyStop, DuringAPreview)
{
    EndlessLoader preview;
    gGCodeLoader = &preview;
    Load("G91 G1 X100 F1200\n");   // (through the test loader)
    // Load works on the fixture's own loader, while the command must find the endless one through
    // this pointer.
    gGCodeLoader = &preview;
    enum Busy
    {
        Idle,
        Job,
        JogBusy
    };
    for (Busy busy : {Idle, Job, JogBusy})
    {
        SCOPED_TRACE("machine " + std::to_string(busy));
        if (busy == Job)
        {
            ASSERT_TRUE(engine->Start(nullptr, 0, 0, 1, juce::String()));
        }
        if (busy == JogBusy)
        {
            ASSERT_TRUE(engine->Jog(1u, 5.0));
        }
        if (busy != Idle)
        {
            // What 227 does depends on whether the machine is busy, so the job or jog must have
            // taken hold before the command is given.
            ASSERT_TRUE(WaitFor([] { return IsMachineBusy(); }));
        }
        preview.Begin();
        ASSERT_TRUE(WaitFor([&] { return preview.IsRunning(); }));
        const auto before = std::chrono::steady_clock::now();
        Cmd().Execute(227);
        // The message thread is not held up by the preview.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
        EXPECT_TRUE(WaitFor([&] { return !preview.IsRunning(); }));
        if (busy == Idle)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // With the machine idle, 227 only aborts the preview; no stop is engaged, so this case
            // needs no release.
            EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlNone) << "the machine is not touched";
        }
        else
        {
            EXPECT_TRUE(WaitFor([this] { return engine->GetCtrl() >= MotionCmd::CtrlStopHardBegin; }));
            // Ends the jog request, so that the engine can become idle before the stop is
            // released.
            engine->Jog(0u, 0.0);
            ASSERT_TRUE(WaitFor([this] { return engine->GetEngineState() == MotionEngine::StateIdle; }));
            Cmd().Execute(227);   // released again
            ASSERT_TRUE(WaitFor([this] { return engine->GetCtrl() == MotionCmd::CtrlNone; }));
        }
    }
    // The local preview is destroyed at the end of this test, while TearDown still runs a stop and
    // the posted calls.
    gGCodeLoader = &loader;
}

TEST_F(RunControls, TextCommandsReachTheHandlers)
{
    Arrange(IdleLoaded);
    Cmd().Refresh();
    Cmd().ProcessCommandLine("start", false);
    // The effect of a text command is looked at only after the posted calls have run.
    RunPostedCalls();
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateStarting);
    Cmd().Refresh();
    Cmd().ProcessCommandLine("pause", false);
    RunPostedCalls();
    EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlPauseBegin);
    // Without an engine thread the pause would stay at its beginning; the test completes it, so
    // that the stop comes from a paused job.
    engine->SetCtrlPause();
    Cmd().Refresh();
    Cmd().ProcessCommandLine("stop", false);
    RunPostedCalls();
    EXPECT_EQ(engine->GetCtrl(), MotionCmd::CtrlStopSoftBegin);
}
