// Script-running machine commands on the simulated controller: where the
// script comes from (file, built-in macro, a profile that cannot take the
// file) and what the machine and the interpreter end with; the commands that
// must run nothing; refused runs; the position-dialog completion; the M-code
// defaults and the user commands at work.

#include "ui/mainwindow/MainForm.h"
#include "MachineScriptSupport.h"
#include "core/Report.h"

#include <cmath>
#include <functional>
#include <unistd.h>

#include "SimRecorder.h"
#include "interp/OperatorDialog.h"
#include "preview/GCodeLoader.h"

using namespace MachineScriptTest;
using EngineTest::WaitFor;

namespace
{
// A preview that counts its computations.
class CountingLoader : public GCode_Loader
{
public:
    // Counts first and then starts the real pass, so that loader.IsRunning() in Run() still tells
    // the truth about a preview at work.
    void Start() override
    {
        ++starts;
        GCode_Loader::Start();
    }
    int starts = 0;
};

// Reads a named parameter under the lock of the interpreter's shared state, since the engine's
// thread may be running code meanwhile.
double Param(const char* name)
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return gInterpreter.state.globalParams.GetNamedParam(name);
}

// A copy of the interpreter's modal state, taken under its lock.
Interpreter::ModalStateCls Modal()
{
    std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
    return gInterpreter.state.modal;
}

// The title must match in full, the message need only contain the text. Alerts stay pending until
// answered, so a test that checks twice has to answer the earlier ones in between.
bool HasAlert(const std::string& title, const std::string& text)
{
    for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
        if (a.title == title && a.message.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace

class ScriptRuns : public ScriptEnv
{
protected:
    // The order matters: the engine is made before the simulator connects, and the commands are
    // refreshed once the controller is connected, because Refresh() sets their enabled flags.
    void SetUp() override
    {
        ScriptEnv::SetUp();
        MakeEngine();
        ConnectSim();
        ASSERT_TRUE(WaitFor([] { return IsControllerConnected(); }));
        Cmd().Refresh();
        gGCodeLoader = &loader;
    }
    void TearDown() override
    {
        // The loader is a member of the fixture and dies with it, so the global pointer is cleared
        // before the rest is taken down.
        gGCodeLoader = nullptr;
        ScriptEnv::TearDown();
    }

    // Runs the action and waits until the machine is idle again and the
    // follow-ups have run.
    void Run(const std::function<void()>& action)
    {
        action();
        // A user command's header asks the operator (a dialog without
        // fields): answered with OK.
        ASSERT_TRUE(EngineTest::PollUntil(
            [this] {
                // The preview rebuilds the program's line index while its pass
                // runs: the program is read once the pass has ended.
                // Idle comes just before the job's end is told (its
                // follow-up posted): both are waited for.
                return engine->GetEngineState() == MotionEngine::StateIdle && !engine->IsCompleting()
                    && !IsMachineBusy() && engine->CanExecute() && !loader.IsRunning();
            },
            20.0,
            [] {
                // A dialog left open would keep the script waiting, and the idle state polled for
                // above would not come before the time limit.
                if (auto dialog = Interpreter::TakeOperatorDialog(1))
                    dialog->Answer(true);
            }));
        // The end of a job posts its follow-ups instead of running them. They are run here so that
        // checks after Run() see their effects, such as a preview started again.
        RunPostedCalls();
    }
    // Hands the text straight to the engine, past the command table, so it writes no script file
    // and ignores the held keys. A failed ASSERT leaves just the lambda; Run() still waits for the
    // machine.
    void Code(const std::string& text)
    {
        Run([&] { ASSERT_TRUE(engine->Execute(juce::String(text), nullptr)); });
    }

    CountingLoader loader;
};

// Runs five commands under four states of the profile. The edited scripts are chosen to end
// differently from the macros, so the final state tells which text ran.
TEST_F(ScriptRuns, WhereTheScriptComesFromAndWhatItDoes)
{
    enum Profile
    {
        NoScriptsFolder,
        EmptyFile,
        EditedFile,
        ReadOnlyFolder
    };
    struct Case
    {
        const char* name;
        int id;   // the command whose script runs
        std::function<void()> before;
        std::function<void()> command;
        std::string edited;   // the text of an edited script
        std::function<void(bool edited)> check;
    };
    // An axis index and a value. The command executed need not own the script that runs: 926 sets
    // the dialog parameters and runs the script of 925, and 963 with axis 4 runs that of 968.
    CommandAxisArg zValue{2, 5.0};
    CommandAxisArg bAxis{4, 0.0};
    const Case cases[] = {
        {"Move/To Zero", 880, [&] { Code("G0 X5 Y3"); }, [&] { Cmd().Execute(880); }, "G0 X7\n",
         [&](bool edited) {
             // Starts from X5 Y3. The macro takes both axes to 0, while the edited line moves X to
             // 7 and leaves Y at 3.
             EXPECT_NEAR(MachinePosition().axis[0], edited ? 7.0 : 0.0, 1e-9);
             EXPECT_NEAR(MachinePosition().axis[1], edited ? 3.0 : 0.0, 1e-9);
         }},
        {"Coordinate System/Select/7", 986, [&] { Code("G54"); }, [&] { Cmd().Execute(986); }, "G55\n",
         [&](bool edited) { EXPECT_EQ(Modal().coordSystem, edited ? 2 : 7); }},
        {"Work Position/To Value", 925, [&] { Code("G92.1\nG0 Z1"); }, [&] { Cmd().Execute(926, &zValue); },
         "G92 Z[#<_coord_z_dlg> * 2]\n",
         [&](bool edited) {
             // The edited script doubles the dialog value: 5 gives G92 Z10, the macro gives Z5. In
             // both runs Z is the enabled axis and X is not.
             EXPECT_NEAR(Param("_z"), edited ? 10.0 : 5.0, 1e-9);
             EXPECT_EQ(Param("_coord_z_en_dlg"), 1.0);
             EXPECT_EQ(Param("_coord_x_en_dlg"), 0.0);
         }},
        {"Tool Offset/Axis To Zero, axis 4", 968, [&] { Code("G43.1 B3 C4"); }, [&] { Cmd().Execute(963, &bAxis); },
         "G43.1 C0\n",
         [&](bool edited) {
             // Starts from B3 C4. The macro clears axis 4 and keeps the 4 on axis 5; the edited
             // line does the reverse.
             EXPECT_NEAR(Modal().toolOffset.axis[4], edited ? 3.0 : 0.0, 1e-9);
             EXPECT_NEAR(Modal().toolOffset.axis[5], edited ? 0.0 : 4.0, 1e-9);
         }},
        {"Position To Camera", 899, [&] { Code("G54\nG92.1\nG0 X1 Y1"); }, [&] { Cmd().Execute(899); }, "G0 X9\n",
         [&](bool edited) {
             EXPECT_NEAR(MachinePosition().axis[0], edited ? 9.0 : 1.0 + Param("_cam_offset_x"), 1e-9);
         }},
    };
    const Profile profiles[] = {NoScriptsFolder, EmptyFile, EditedFile, ReadOnlyFolder};
    for (Profile profile : profiles)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + ", profile " + std::to_string(profile));
            std::filesystem::permissions(ProfileFolder(), std::filesystem::perms::owner_all);
            std::error_code ec;
            // An earlier round may have left the folder read-only, which would stop remove_all
            // below. The error code is ignored because the folder does not exist in every round.
            std::filesystem::permissions(ScriptsDir(), std::filesystem::perms::owner_all, ec);
            std::filesystem::remove_all(ScriptsDir());
            const std::filesystem::path file = ScriptPath(c.id);
            bool writable = true;
            // An empty script counts as none: the macro runs and is written into the file, as the
            // expected bytes below show.
            if (profile == EmptyFile)
                WriteBytes(file, "");
            if (profile == EditedFile)
                WriteBytes(file, WithCrLf(c.edited));
            if (profile == ReadOnlyFolder)
            {
                std::filesystem::create_directories(ScriptsDir());
                // Read and execute without write: the folder can be listed and entered, but no new
                // file can be created in it.
                std::filesystem::permissions(ScriptsDir(), std::filesystem::perms::owner_read
                                                               | std::filesystem::perms::owner_exec);
                // The superuser writes into it all the same.
                writable = ::access(ScriptsDir().c_str(), W_OK) == 0;
            }
            Report::ClearLog();
            c.before();
            Run(c.command);
            c.check(profile == EditedFile);
            // An edited script stays as it was and otherwise the macro is written. In a folder
            // that takes no file the text read is empty, yet the machine check above is the same:
            // the run does not depend on the write.
            const std::string expectedFile =
                profile == EditedFile ? WithCrLf(c.edited) : (writable ? WithCrLf(BuiltInMacroText(c.id)) : "");
            EXPECT_EQ(TestSupport::ReadAll(file), expectedFile);
            EXPECT_EQ(Report::LogContains("The script file could not be written"), !writable);
            EXPECT_TRUE(MotionEngine::GetPendingAlerts().empty());
        }
}

TEST_F(ScriptRuns, CameraThereAndBack)
{
    Code("G54\nG92.1\nG0 X2 Y3");
    // The position is remembered and compared later, so the test needs no camera offset of its
    // own. The distance of the first leg is checked by the case of command 899 above.
    const Position9 start = MachinePosition();
    Run([&] { Cmd().Execute(899); });
    Run([&] { Cmd().Execute(900); });
    EXPECT_NEAR(MachinePosition().axis[0], start.axis[0], 1e-9);
    EXPECT_NEAR(MachinePosition().axis[1], start.axis[1], 1e-9);
}

TEST_F(ScriptRuns, ToSelectedLineWithoutSelectionStaysPut)
{
    // G91 turns on incremental distances, which the modal state shows as distanceMode 1. The check
    // at the end looks for the same value after the macro has run.
    Code("G0 X4 Y2\nG91");
    // No program panel: the command's rule leaves it disabled; the macro's
    // own guard is what this is about.
    Cmd().GetItem(897)->enabled = true;
    // Runs the script without Execute(), but with the command's own completion callback.
    Run([&] { RunCommandScript(Cmd(), 897, ScriptCompletionCallback(897)); });
    EXPECT_EQ(TestSupport::ReadAll(ScriptPath(897)), WithCrLf(BuiltInMacroText(897)));
    EXPECT_NEAR(MachinePosition().axis[0], 4.0, 1e-9);
    EXPECT_NEAR(MachinePosition().axis[1], 2.0, 1e-9);
    EXPECT_EQ(Modal().distanceMode, 1) << "the modal state comes back";
}

TEST_F(ScriptRuns, WorkOffsetReloadsThePreviewAndMoveDoesNot)
{
    gSettings.displayAutoReload2 = 1;
    LoadProgram("G0 X1\n");
    loader.Start();
    // Taken after the preview was started by hand, so the comparisons below count just the starts
    // that the commands cause.
    const int before = loader.starts;
    Run([&] { Cmd().Execute(880); });
    EXPECT_EQ(loader.starts, before) << "Move/To Zero";
    Run([&] { Cmd().Execute(944); });
    EXPECT_EQ(loader.starts, before + 1) << "Work Offset/To Zero";
    gSettings.displayAutoReload2 = 0;
    // The same command as before, now with the setting off: the count stays at before + 1.
    Run([&] { Cmd().Execute(944); });
    EXPECT_EQ(loader.starts, before + 1) << "without the setting";
}

TEST_F(ScriptRuns, CommandsThatRunNothing)
{
    Code("G0 X3");
    const int refreshes = Cmd().GetRefreshCount();
    // Disabled.
    Cmd().GetItem(880)->enabled = false;
    Cmd().Execute(880);   // not through Refresh: the handler reads the flag as set
    EXPECT_FALSE(std::filesystem::exists(ScriptPath(880)));
    // A disabled command runs nothing and writes no file but still refreshes the commands. The
    // call without a record further down does not even do that.
    EXPECT_GT(Cmd().GetRefreshCount(), refreshes);

    // "To Value" without a record: no parameters, no run, no refresh.
    Cmd().Refresh();
    CommandAxisArg x{0, 2.0};
    // Sets X to 2.0 beforehand, so that the unchanged value shows that the call without a record
    // left the parameters alone.
    SetCoordDlgParameters(&x);
    const int before = Cmd().GetRefreshCount();
    // True means that the command was handled, not that a script ran.
    EXPECT_TRUE(Cmd().Execute(882, nullptr));
    EXPECT_EQ(Cmd().GetRefreshCount(), before);
    EXPECT_EQ(Param("_coord_x_dlg"), 2.0);
    EXPECT_FALSE(std::filesystem::exists(ScriptPath(881)));

    // "To Value" while its "To ..." is disabled: the parameters change only.
    Cmd().GetItem(881)->enabled = false;
    CommandAxisArg y{1, 6.0};
    Cmd().Execute(882, &y);
    // A new record replaces the whole set: Y gets 6.0 and the 2.0 left on X goes back to 0.
    EXPECT_EQ(Param("_coord_x_dlg"), 0.0);
    EXPECT_EQ(Param("_coord_y_dlg"), 6.0);
    EXPECT_EQ(Param("_coord_y_en_dlg"), 1.0);
    EXPECT_FALSE(std::filesystem::exists(ScriptPath(881)));

    // An axis outside 0 to 8: every axis disabled.
    CommandAxisArg bad{9, 1.0};
    SetCoordDlgParameters(&bad);
    // The 6.0 on Y came from the step before, so reading 0 shows that an invalid axis clears the
    // values as well as the enabled flags.
    for (const char* n : {"_coord_x_en_dlg", "_coord_w_en_dlg", "_coord_y_dlg"})
        EXPECT_EQ(Param(n), 0.0) << n;
    CommandAxisArg negative{-1, 1.0};
    // Brings back the enabled flags that were changed by hand above, so that the axis, not a flag,
    // is what stops the next command.
    Cmd().Refresh();
    EXPECT_TRUE(Cmd().Execute(883, &negative));
    EXPECT_TRUE(Cmd().Execute(883, nullptr));
    EXPECT_FALSE(std::filesystem::exists(ScriptsDir()));

    // The engine cannot take code: no file, no move.
    Cmd().Refresh();
    machine.Disconnect();
    ASSERT_TRUE(WaitFor([this] { return !engine->CanExecute(); }));
    // Enabled by hand after the disconnect: the run must be stopped by the engine not taking code,
    // and not by the flag.
    Cmd().GetItem(880)->enabled = true;
    Cmd().Execute(880);
    EXPECT_FALSE(std::filesystem::exists(ScriptsDir()));
    EXPECT_EQ(engine->GetEngineState(), MotionEngine::StateIdle);
}

TEST_F(ScriptRuns, RefusedRunsShowTheError)
{
    // A line the engine refuses: no interpreter error behind it.
    WriteBytes(ScriptPath(880), "G0 X1 (" + std::string(600, 'a') + ")\r\n");
    // Called without Run(), because a refused script starts no job to wait for. Just the posted
    // calls have to run.
    Cmd().Execute(880);
    RunPostedCalls();
    EXPECT_TRUE(HasAlert("Error in G-Code", "Unknown error!"));
    EngineTest::AnswerAllAlerts();

    // After a job that ended in an interpreter error, the refusal shows
    // that error's text.
    Code("G0 X1\nG999");
    // The failed job raises its own alert about G999. It has to be answered first, or the check
    // below could find that one instead of the refusal's.
    EngineTest::AnswerAllAlerts();
    // The script still holds the overlong line, so the engine refuses it as before. What changes
    // is the interpreter error left by the previous job, which replaces "Unknown error!".
    Cmd().Execute(880);
    RunPostedCalls();
    EXPECT_TRUE(HasAlert("Error in G-Code", "G999")) << ::testing::PrintToString(EngineTest::AlertMessages());
    EngineTest::AnswerAllAlerts();
}

TEST_F(ScriptRuns, ABlankScriptIsReplacedByTheMacro)
{
    // Blanks, a tab and line ends count as an empty script. The move from X2 to 0 shows that the
    // macro ran in its place.
    WriteBytes(ScriptPath(880), " \r\n\t\r\n");
    Code("G0 X2");
    Run([&] { Cmd().Execute(880); });
    EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-9);
    EXPECT_EQ(TestSupport::ReadAll(ScriptPath(880)), WithCrLf(BuiltInMacroText(880)));
}

TEST_F(ScriptRuns, PositionDialogCompletion)
{
    struct Form : MainForm
    {
        // Records the calls, so that the check at the end can tell how often the main window was
        // told that the work is over.
        void SetBusy(bool busy) override { busyCalls.push_back(busy); }
        std::vector<bool> busyCalls;
    } form;
    gMainForm = &form;
    CommandAxisArg x{0, 4.0};
    SetCoordDlgParameters(&x);
    int refreshes = Cmd().GetRefreshCount();
    // Results 0 and 1 run no script, but each of them still refreshes the commands.
    for (int result : {0, 1})
    {
        Run([&] { OnPositionDlgDone(result, 1); });
        EXPECT_GT(Cmd().GetRefreshCount(), refreshes);
        refreshes = Cmd().GetRefreshCount();
    }
    // Result 2 does run a command, but 7 as the second argument selects none, so X stays at 0 and
    // no script file appears.
    Run([&] { OnPositionDlgDone(2, 7); });
    EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-9) << "nothing ran";
    EXPECT_FALSE(std::filesystem::exists(ScriptsDir()));
    Run([&] { OnPositionDlgDone(2, 1); });
    EXPECT_NEAR(MachinePosition().axis[0], 4.0, 1e-9) << "Move/To ... ran";
    // One entry for each of the four completions above: busy is reset whether a command ran or
    // not.
    EXPECT_EQ(form.busyCalls, (std::vector<bool>{false, false, false, false}));
    // The form is a local variable, so the global pointer must not outlive this test body.
    gMainForm = nullptr;
}

TEST_F(ScriptRuns, MCodeDefaultsAtWork)
{
    for (unsigned n = 2; n <= 6; ++n)
        Command::WriteDefaultMCodeScript(n, false);
    machine.Disconnect();
    // Connects the machine again with a recorder, after the disconnect above, so that the delays
    // sent to the driver can be counted.
    EngineDriver::DriverRecorder* recorder = EngineDriver::ConnectRecorder(machine, true);
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(WaitFor([] { return IsControllerConnected(); }));
    // M3 dwells only with a start delay above 0.
    for (double delay : {0.0, -1.0, 0.25})
    {
        SCOPED_TRACE(delay);
        gSettings.ioOutputSpindleTimeStart = delay;
        // Drops the entries of the round before, whose dwell would otherwise be counted again.
        recorder->Clear();
        Code("M57 P1\nM3 S1000\nM57 P0");
        int dwells = 0;
        for (const EngineDriver::DriverRecorder::Entry& e : recorder->Entries())
            if (e.kind == EngineDriver::DriverRecorder::KindDelay)
            {
                ++dwells;
                EXPECT_NEAR(e.seconds, delay, 1e-9);
            }
        EXPECT_EQ(dwells, delay > 0 ? 1 : 0);
    }
}

TEST_F(ScriptRuns, MCodeSixStopsAndRestartsTheSpindle)
{
    Command::WriteDefaultMCodeScript(6, false);
    // Reads the simulated spindle speed under the machine's lock, because the simulation changes
    // it while the test waits.
    auto spindle = [this] {
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        return machine.spindleSpeed;
    };
    Code("M3 S1000");
    ASSERT_TRUE(WaitFor([&] { return spindle() > 0; }));
    // Goes to the engine directly instead of through Code(): the script stops at its message, and
    // Run() would wait for an idle state that cannot come before the alert is answered.
    ASSERT_TRUE(engine->Execute("M57 P1\nT2 M6\nM57 P0", nullptr));
    ASSERT_TRUE(WaitFor([] { return !MotionEngine::GetPendingAlerts().empty(); }));
    EXPECT_EQ(MotionEngine::GetPendingAlerts().front().message, "Change tool 0 to 2");
    // The script issues M5 ahead of the message, so the spindle must come to rest while the alert
    // is still open.
    EXPECT_TRUE(WaitFor([&] { return spindle() == 0; })) << "stopped for the change";
    EngineTest::AnswerAllAlerts();
    // An empty action: Run() is used here just to wait until the rest of the script has ended.
    Run([] {});
    // The script saved the spindle state before M5. As M3 was active, its "EQ 3" branch issues M3
    // again.
    EXPECT_TRUE(WaitFor([&] { return spindle() > 0; })) << "running again";
    EXPECT_EQ(Modal().spindle.load(), 1) << "clockwise";
}

TEST_F(ScriptRuns, CtrlAltOpensTheScriptInsteadOfRunning)
{
    RecordingOpener opener;
    // Moves away from zero first, since the macro would take X to 0: an X still at 2 proves that
    // nothing ran.
    Code("G0 X2");
    gHeldKeys = 2 | 4;
    Run([&] { Cmd().Execute(880); });
    // The macro was written first, then opened; nothing moved.
    EXPECT_EQ(TestSupport::ReadAll(ScriptPath(880)), WithCrLf(BuiltInMacroText(880)));
    EXPECT_EQ(opener.Wait(1), (std::vector<std::string>{ScriptPath(880).string(), "end"}));
    EXPECT_NEAR(MachinePosition().axis[0], 2.0, 1e-9);

    gHeldKeys = 1 | 2 | 4;
    Run([&] { Cmd().Execute(880); });
    // Each start records the path and "end", two lines, so two starts make four.
    EXPECT_EQ(opener.Wait(2).size(), 4u) << "Shift as well still opens";
    EXPECT_NEAR(MachinePosition().axis[0], 2.0, 1e-9);

    // Ctrl or Alt alone does not open the script: the macro runs and X returns to 0. The four
    // recorded lines below confirm that there was no further start.
    for (int keys : {2, 4})
    {
        Code("G0 X2");
        gHeldKeys = keys;
        Run([&] { Cmd().Execute(880); });
        EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-9) << "keys " << keys;
    }
    EXPECT_EQ(opener.Lines().size(), 4u);
}

class UserCommandRuns : public ScriptRuns
{
protected:
    std::filesystem::path UD(int n) const { return ScriptsDir() / ("UD" + std::to_string(n) + ".gcode"); }
    // Reads the list first and refreshes afterwards, so that the enabled flags are worked out with
    // the new entries in place.
    void Reload()
    {
        Cmd().ReloadUserScripts();
        Cmd().Refresh();
    }
    // Joins the log into one text, which is added to a failed check to show what went wrong.
    static std::string LogText()
    {
        std::string text;
        for (const std::string& line : Report::LogLines())
            text += line + "\n";
        return text;
    }
    // The preview of the program before ends before the program goes, as
    // the commands that replace the program do it.
    void ClearProgram()
    {
        loader.Clear();
        gProgram.Clear();
    }
};

TEST_F(UserCommandRuns, LoadRunAndEdit)
{
    WriteBytes(UD(1), "(name,Load Me, 1)\r\nG0 X5\r\n");
    WriteBytes(UD(2), "(name,Run Me, 0)\r\nG0 X6\r\n");
    Reload();
    ClearProgram();

    // Mode 1 loads the file as the program.
    Run([&] { Cmd().Execute(1020); });
    // Two lines, the header and the move: the header stays part of the loaded program.
    EXPECT_EQ(gProgram.GetLineCount(), 2) << LogText() << "preview end state " << loader.GetEndState();
    EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-9);

    // Mode 0 runs it; with Ctrl held it loads instead.
    ClearProgram();
    Run([&] { Cmd().Execute(1021); });
    EXPECT_NEAR(MachinePosition().axis[0], 6.0, 1e-9);
    // Running a script of mode 0 leaves the program alone, so the count stays at 0 after
    // ClearProgram().
    EXPECT_EQ(gProgram.GetLineCount(), 0);
    gHeldKeys = 2;
    Run([&] { Cmd().Execute(1021); });
    EXPECT_EQ(gProgram.GetLineCount(), 2);

    // Ctrl and Alt: opened for editing, neither loaded nor run.
    RecordingOpener opener;
    ClearProgram();
    // The keys may be held during Code(), which does not go through the commands. X then stays at
    // 1 from that move; the script would have taken it to 6.
    gHeldKeys = 2 | 4;
    Code("G0 X1");
    Run([&] { Cmd().Execute(1021); });
    EXPECT_EQ(opener.Wait(1), (std::vector<std::string>{UD(2).string(), "end"}));
    EXPECT_NEAR(MachinePosition().axis[0], 1.0, 1e-9);
    EXPECT_EQ(gProgram.GetLineCount(), 0);
}

TEST_F(UserCommandRuns, AnEmptiedOrVanishedFileRunsNothing)
{
    WriteBytes(UD(1), "(name,Gone, 0)\nG0 X5\n");
    WriteBytes(UD(2), "(name,Blank, 1)\nG0 X5\n");
    Reload();
    LoadProgram("G0 Y9\n");
    // Both files change after the reload, so the list still has their entries and the commands
    // find out when they read the files.
    std::filesystem::remove(UD(1));
    WriteBytes(UD(2), "  \r\n");
    const int lines = gProgram.GetLineCount();
    Run([&] { Cmd().Execute(1020); });
    EXPECT_TRUE(Report::LogContains("Nothing to run"));
    EXPECT_NEAR(MachinePosition().axis[1], 0.0, 1e-9) << "the loaded program did not run";
    // The first command logged the same words, which would satisfy the check for the second one.
    Report::ClearLog();
    Run([&] { Cmd().Execute(1021); });
    EXPECT_TRUE(Report::LogContains("Nothing to run"));
    EXPECT_EQ(gProgram.GetLineCount(), lines) << "the loaded program stays";
    // An index without an entry, and a negative one.
    Run([&] { On_Machine_UserDefined(Cmd(), 50); });
    On_Machine_UserDefined(Cmd(), -1);
    EXPECT_NEAR(MachinePosition().axis[1], 0.0, 1e-9);
}

TEST_F(UserCommandRuns, SquareWithItsSizeAnswered)
{
    Reload();
    int square = -1;
    // Searches by name, as the test does not rely on the number the default script was given.
    for (int i = 0; i < Cmd().GetUserScriptCount(); ++i)
        if (Cmd().GetUserScript(i)->name == "Square")
            square = Cmd().GetUserScript(i)->number;
    ASSERT_GE(square, 0);
    // Not through Run(), which would answer the dialog itself before the size could be set.
    Cmd().Execute(Command::kFirstUserId + square);
    std::shared_ptr<Interpreter::OperatorDialogCls> dialog = Interpreter::TakeOperatorDialog(20000);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->GetForm().getSliders().size(), 1u);
    dialog->GetForm().getSliders()[0].value = 10.0;
    dialog->Answer(true);
    Run([] {});
    EXPECT_NEAR(MachinePosition().axis[0], -10.0, 1e-9);
    EXPECT_NEAR(MachinePosition().axis[1], -10.0, 1e-9);
}
