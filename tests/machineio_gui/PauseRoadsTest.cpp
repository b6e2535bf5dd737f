// The job's pause in the real main window on the simulated controller, as a
// machinist meets it: the resume that waits for the spindle's start time and
// says so on the status line, a Pause pressed during that wait (the job
// stays paused, the switches are free, nothing moves), manual data input
// refused while the resume is on its way, the outputs of the spindle and the
// flood switched off through the menus at a pause and brought back by the
// resume, and a Stop with spindle and coolant codes read ahead. Each checks
// what reached the controller and what the window shows: the toolbar, the
// status line and the state tab's active M-codes.

#include "MainWindowRoads.h"

#include "ui/mainwindow/MainFormComponent.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/panels/Comp_MDI.h"

using namespace WindowRoads;

namespace
{
// A cut to X5, the program's M0 there, then on to X20.
const char* const kProgramWithM0 = "S8000 M3\nG1 X5 F600\nM0\nG1 X20\nG1 X0\nM2\n";

const char* const kStartTimeWait = "Resume: waiting for the spindle's start time (3.0 s)";

bool HeldAtM0()
{
    MotionEngine* engine = gMotionEngine;
    return engine != nullptr && engine->IsHeld() && engine->IsAtProgramStop();
}

bool Resuming()
{
    MotionEngine* engine = gMotionEngine;
    return engine != nullptr && engine->IsResuming();
}

// The controller has carried out everything it was given.
bool ControllerAtRest()
{
    MachineState* m = gMachineState;
    if (m == nullptr)
        return false;
    std::lock_guard<PiRecursiveMutex> guard(m->lock);
    return m->bufferEmpty != 0;
}
} // namespace

class PauseRoads : public RoadsEnv
{
protected:
    // The status line of the main form, beside its tab.
    static juce::Label& StatusLine() { return gMainForm->GetFormComponent()->GetStatusLabel(); }

    // Pixels of the status line drawn in its text colour, as the X server
    // shows them.
    static int StatusTextPixels()
    {
        juce::Label& status = StatusLine();
        status.repaint();
        GuiTest::Settle();
        return GuiTest::CountNear(GuiTest::GrabComponent(status),
                                  status.findColour(juce::Label::textColourId), 40);
    }

    Comp_ValueMCodes& MCodesRow() { return SpeedPage().GetMCodesRow(); }

    // The row as the X server shows it.
    juce::Image RowPicture()
    {
        Comp_ValueMCodes& row = MCodesRow();
        row.repaint();
        GuiTest::Settle();
        return GuiTest::GrabComponent(row);
    }

    // The program started with the toolbar, at rest at its M0 with the
    // spindle turning; the spindle then switched off with the toolbar's
    // button, as a machinist does before looking at the work.
    void AtM0SpindleSwitchedOff(juce::ToolbarButton& spindle)
    {
        ASSERT_NO_FATAL_FAILURE(StartProgram(kProgramWithM0));
        // The program's own M3 waits its start time first.
        ASSERT_TRUE(WaitFor(HeldAtM0, 30)) << "the program never stood at its M0";
        ASSERT_NEAR(Machine().x, 5.0, 1e-6);
        ASSERT_TRUE(WaitFor([&] { return spindle.isEnabled() && spindle.getToggleState(); }, 10))
            << "at the M0 the spindle button is the operator's and ticked";
        ASSERT_TRUE(PointerClick(spindle));
        ASSERT_TRUE(WaitFor([] { return Machine().spindle == 0.0; }, 10)) << "the click stopped no spindle";
        ASSERT_TRUE(WaitFor([&] { return !spindle.getToggleState(); }, 10));
    }

    // The input line clicked, the text typed and Return, on the X server.
    void RunFromTheLine(Comp_MDI& mdi, const juce::String& text)
    {
        ASSERT_TRUE(PointerClick(mdi));
        ASSERT_TRUE(WaitFor([&] { return mdi.hasKeyboardFocus(false); }, 10)) << "the click gave the line no focus";
#ifdef BREV_XDOTOOL
        ASSERT_TRUE(Xdo({"type", "--delay", "30", text.toStdString()}));
        ASSERT_TRUE(WaitFor([&] { return mdi.GetLineText() == text; }, 10)) << "the line holds " << mdi.GetLineText();
        ASSERT_TRUE(Xdo({"key", "Return"}));
#endif
    }

    // Backspace resumes; the status line shows the start time's wait.
    void ResumeIntoTheStartTime()
    {
        ASSERT_NO_FATAL_FAILURE(PressKey("BackSpace"));
        ASSERT_TRUE(WaitFor([] { return StatusLine().getText() == kStartTimeWait; }, 10))
            << "the status line shows \"" << StatusLine().getText() << "\"";
        ASSERT_TRUE(Resuming());
    }
};

// Start Time 3 s; at the program's M0 the spindle is switched off with the
// toolbar and Backspace resumes: the status line says the resume waits for
// the start time while nothing moves. Backspace again within the wait takes
// the resume back: the job stays paused, the wait goes from the status line,
// the spindle button is offered again, and nothing moves when the dwell has
// run out in the controller: the next resume's records (the spindle with its
// start time again) come before the first move.
TEST_F(PauseRoads, APauseDuringTheStartTimeKeepsTheJobPaused)
{
    gSettings.ioOutputSpindleTimeStart = 3.0;
    ASSERT_NO_FATAL_FAILURE(Open());
    juce::ToolbarButton* spindle = Button(kSpindle);
    juce::ToolbarButton* pause = Button(kPause);
    ASSERT_NE(spindle, nullptr);
    ASSERT_NE(pause, nullptr);
    ASSERT_NO_FATAL_FAILURE(AtM0SpindleSwitchedOff(*spindle));
    const double pausedAt = Machine().x;
    EXPECT_TRUE(WaitFor([&] { return pause->getToggleState(); }, 10)) << "at the M0 the job shows paused";

    // The resume waits for the start time.
    out->Take();
    const juce::uint32 resumedAt = juce::Time::getMillisecondCounter();
    ASSERT_NO_FATAL_FAILURE(ResumeIntoTheStartTime());
    EXPECT_GT(StatusTextPixels(), 50) << "the wait is drawn on the status line";
    // What the window shows while the resume waits (each looked at until it
    // shows or the resume has ended).
    const auto whileResuming = [](const std::function<bool()>& shown) {
        return WaitFor([&] { return shown() || !Resuming(); }, 10) && shown() && Resuming();
    };
    EXPECT_TRUE(whileResuming([] { return Machine().spindle == 8000.0; })) << "the resume's M3 started the spindle";
    EXPECT_TRUE(whileResuming([&] { return !spindle->isEnabled() && spindle->getToggleState(); }))
        << "while the job resumes its spindle is the job's";
    EXPECT_TRUE(whileResuming([&] { return !pause->getToggleState() && pause->isEnabled(); }))
        << "the Pause button shows the resume on its way, and takes it back";
    EXPECT_EQ(FramePixels(*pause), 0);
    EXPECT_TRUE(whileResuming([&] { return MCodesRow().GetText().startsWith("M03 M09"); }))
        << "the state tab shows \"" << MCodesRow().GetText() << "\"";
    EXPECT_EQ(Machine().x, pausedAt);
    EXPECT_FALSE(out->HasMove());
    KeepPicture("pause-roads-resume-waits");

    // Backspace again within the wait.
    ASSERT_TRUE(Resuming()) << "the start time ran out before the second Backspace";
    ASSERT_NO_FATAL_FAILURE(PressKey("BackSpace"));
    ASSERT_TRUE(WaitFor(HeldAtM0, 10)) << "the Pause took the resume back to no hold";
    EXPECT_TRUE(WaitFor([] { return !StatusLine().getText().contains("Resume:"); }, 10))
        << "the status line still shows \"" << StatusLine().getText() << "\"";
    if (StatusLine().getText().isEmpty())
    {
        EXPECT_EQ(StatusTextPixels(), 0) << "the wait's text is still drawn";
    }
    EXPECT_TRUE(WaitFor([&] { return spindle->isEnabled(); }, 10)) << "paused again, the switches are free";
    EXPECT_TRUE(spindle->getToggleState()) << "the resume's M3 reached the machine before the Pause";
    EXPECT_GT(FramePixels(*spindle), 20);
    EXPECT_TRUE(WaitFor([&] { return pause->getToggleState(); }, 10)) << "the job shows paused again";
    EXPECT_GT(FramePixels(*pause), 20);
    KeepPicture("pause-roads-resume-taken-back");

    // The dwell queued in the controller runs out there; nothing moves.
    ASSERT_TRUE(WaitFor(
        [&] { return juce::Time::getMillisecondCounter() > resumedAt + 3500 && ControllerAtRest(); }, 20));
    GuiTest::Settle();
    EXPECT_TRUE(HeldAtM0());
    EXPECT_EQ(Machine().x, pausedAt);
    const std::vector<Sent> first = {{"spindle", 1, 8000, 0}, {"delay", 0, 3, 0}};
    EXPECT_EQ(out->Take(), first) << "the first resume sent its spindle and start time, and no move";

    // The next Backspace resumes with the start time again, then the cut goes on.
    ASSERT_NO_FATAL_FAILURE(ResumeIntoTheStartTime());
    EXPECT_EQ(Machine().x, pausedAt);
    KeepPicture("pause-roads-resume-again");
    ASSERT_TRUE(out->WaitForMove());
    const std::vector<Sent> again = {{"spindle", 1, 8000, 0}, {"delay", 0, 3, 0}, kMove};
    EXPECT_EQ(out->UpToMove(), again) << "the next resume's records come before the first move";
    EXPECT_TRUE(WaitFor([] { return Machine().x > 6.0; }, 10));
    EXPECT_TRUE(WaitFor([] { return !StatusLine().getText().contains("Resume:"); }, 10)) << StatusLine().getText();
    EXPECT_TRUE(WaitFor([&] { return !spindle->isEnabled() && spindle->getToggleState(); }, 10));
}

// While the resume waits for the start time, a line typed into the manual
// data input and run with Return is refused with an alert; nothing of it
// reaches the controller, and the resume goes on as it was.
TEST_F(PauseRoads, ManualDataInputIsRefusedWhileTheResumeWaits)
{
    gSettings.ioOutputSpindleTimeStart = 3.0;
    ASSERT_NO_FATAL_FAILURE(Open());
    juce::ToolbarButton* spindle = Button(kSpindle);
    ASSERT_NE(spindle, nullptr);
    ASSERT_NE(gCompGCode, nullptr);
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    ASSERT_TRUE(mdi.isShowing());
    ASSERT_NO_FATAL_FAILURE(AtM0SpindleSwitchedOff(*spindle));
    const double pausedAt = Machine().x;

    out->Take();
    ASSERT_NO_FATAL_FAILURE(ResumeIntoTheStartTime());

    // The input line clicked, "M8" typed and Return, on the X server.
    ASSERT_NO_FATAL_FAILURE(RunFromTheLine(mdi, "M8"));
    const juce::String refusal = "Can not execute MDI if machine is running.";
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (alert = AlertSaying(refusal)) != nullptr; }, 10))
        << "no alert refused the line; alerts: " << MainWindowTest::AlertTexts();
    EXPECT_EQ(alert->getName(), "Machine is running!");
    EXPECT_TRUE(Resuming()) << "the line came while the resume waited, and the resume still waits";
    EXPECT_EQ(mdi.GetLineText(), "M8") << "the refused line stays to be run later";
    EXPECT_FALSE(mdi.GetHistory().contains("M8")) << "a refused line is not in the history: "
                                                  << mdi.GetHistory().joinIntoString(" | ");
    KeepPicture("pause-roads-mdi-refused");

    // The alert answered with the pointer.
    juce::Button* ok = AlertButton(*alert);
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(PointerClick(*ok));
    EXPECT_TRUE(WaitFor([&] { return AlertSaying(refusal) == nullptr; }, 10));

    // The resume ends as it began: the spindle with its start time, then the
    // cut, and no flood.
    ASSERT_TRUE(out->WaitForMove());
    const std::vector<Sent> expected = {{"spindle", 1, 8000, 0}, {"delay", 0, 3, 0}, kMove};
    EXPECT_EQ(out->UpToMove(), expected);
    ASSERT_TRUE(WaitFor([&] { return Machine().x > pausedAt + 2.0; }, 10));
    const std::vector<Sent> switches = {{"spindle", 1, 8000, 0}, {"delay", 0, 3, 0}};
    EXPECT_EQ(out->Switches(), switches) << "nothing of the refused line reached the controller";
}

// A job paused with Backspace in the middle of a move, then a line run from
// the input line: the refusal says that the machine is paused and that
// manual data input runs only at a program's own stop, not that the machine
// runs. Nothing moves, the job stays paused and the line stays to be run.
TEST_F(PauseRoads, ManualDataInputAtAnOperatorsPauseSaysWhereItRuns)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NE(gCompGCode, nullptr);
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    ASSERT_NO_FATAL_FAILURE(StartProgram("G21 G90\nG0 X0 Y0\nG1 X200 F600\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([] { return Machine().x > 2.0; }, 20));
    ASSERT_NO_FATAL_FAILURE(PauseKey());
    ASSERT_FALSE(gMotionEngine->IsAtProgramStop()) << "the operator's pause is no stop of the program";
    const double pausedAt = Machine().x;

    ASSERT_NO_FATAL_FAILURE(RunFromTheLine(mdi, "G0 X5"));
    const juce::String refusal =
        "Can not execute MDI at this pause. MDI runs only at a program's own stop between two lines "
        "(M0, M1, single step).";
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (alert = AlertSaying(refusal)) != nullptr; }, 10))
        << "alerts: " << MainWindowTest::AlertTexts();
    EXPECT_EQ(alert->getName(), "Machine is paused!");
    EXPECT_EQ(MainWindowTest::CountAlerts("machine is running"), 0) << MainWindowTest::AlertTexts();
    EXPECT_TRUE(gMotionEngine->IsHeld());
    EXPECT_EQ(Machine().x, pausedAt);
    EXPECT_EQ(mdi.GetLineText(), "G0 X5") << "the refused line stays to be run later";
    EXPECT_TRUE(WaitFor([&] { return alert->getPeer() != nullptr && alert->getPeer()->isFocused(); }, 10))
        << "the refusal holds no keyboard";
    KeepPicture("pause-roads-mdi-refused-at-a-pause");
}

// Manual input run from idle that stops at its own M0: a line run from the
// input line then is refused with words that say why (the stop is manual
// input's, not a program's) and what to do; nothing moves and the line stays
// to be run.
TEST_F(PauseRoads, ManualDataInputAtAStopOfManualInputSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NE(gCompGCode, nullptr);
    Comp_MDI& mdi = *gCompGCode->GetMDI();
    ASSERT_NO_FATAL_FAILURE(RunFromTheLine(mdi, "M0"));
    ASSERT_TRUE(WaitFor([] { return gMotionEngine->IsTextJobAtStop(); }, 20)) << "manual input's M0 holds it";
    const double x = Machine().x;
    ASSERT_TRUE(WaitFor([&] { return mdi.GetLineText().isEmpty(); }, 10)) << "the line holds " << mdi.GetLineText();
    // The run hands the keyboard to the window; the click takes it back.
    ASSERT_NO_FATAL_FAILURE(RunFromTheLine(mdi, "G0 X5"));
    const juce::String refusal = "Can not execute MDI at a stop of manual input. MDI runs at a program's own stop; "
                                 "resume or stop the manual input first.";
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (alert = AlertSaying(refusal)) != nullptr; }, 10))
        << "alerts: " << MainWindowTest::AlertTexts();
    EXPECT_EQ(alert->getName(), "Machine is paused!");
    EXPECT_TRUE(gMotionEngine->IsTextJobAtStop());
    EXPECT_EQ(Machine().x, x);
    EXPECT_EQ(mdi.GetLineText(), "G0 X5") << "the refused line stays to be run later";
    KeepPicture("pause-roads-mdi-refused-at-a-stop-of-manual-input");
}

// At the operator's pause the outputs that carry the spindle (1) and the
// flood (3) are switched off through Machine/Outputs in the menu bar: the
// toolbar's spindle and flood buttons show off and the state tab's active
// M-codes M05 M09. The resume switches both on again before the cut moves
// on, and the window shows M03 M08 again.
TEST_F(PauseRoads, OutputsSwitchedOffAtAPauseShowAndComeBack)
{
    gSettings.ioOutputSpindlePin = 1;
    gSettings.ioOutputFloodPin = 3;
    ASSERT_NO_FATAL_FAILURE(Open());
    juce::ToolbarButton* spindle = Button(kSpindle);
    juce::ToolbarButton* flood = Button(kFlood);
    ASSERT_NE(spindle, nullptr);
    ASSERT_NE(flood, nullptr);
    Comp_ValueMCodes& mcodes = MCodesRow();
    ASSERT_TRUE(mcodes.isShowing()) << "the state tab shows its active M-codes row";

    ASSERT_NO_FATAL_FAILURE(StartProgram("S8000 M3\nM8\nG1 X60 F600\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([] { return Machine().x > 1.0 && (Machine().outputs & 0x5u) == 0x5u; }, 20))
        << "the program's M3 and M8 set outputs 1 and 3";
    ASSERT_TRUE(WaitFor([&] { return mcodes.GetText().startsWith("M03 M08"); }, 10)) << mcodes.GetText();
    const juce::Image cutting = RowPicture();

    ASSERT_NO_FATAL_FAILURE(PauseKey());
    for (const int id : {kOutput1, kOutput3})
    {
        SCOPED_TRACE(EntryText(id));
        Shown outputs = OpenSubmenu(OpenMenu("Machine"), kOutputs);
        ASSERT_NE(outputs, nullptr);
        Shown entry = Entry(outputs, id);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(Choosable(*entry)) << "paused, the output is the operator's";
        ASSERT_TRUE(PointerClick(*entry));
        const uint32_t bit = 1u << (id - kOutput1);
        ASSERT_TRUE(WaitFor([&] { return (Machine().outputs & bit) == 0; }, 10)) << "the output stayed on";
        EXPECT_TRUE(WaitFor([] { return MenuWindows().empty(); }, 10)) << "the choice closed the menu";
    }
    EXPECT_TRUE(WaitFor([&] { return !spindle->getToggleState() && !flood->getToggleState(); }, 10))
        << "the buttons show the spindle " << spindle->getToggleState() << ", the flood " << flood->getToggleState();
    EXPECT_EQ(FramePixels(*spindle), 0);
    EXPECT_EQ(FramePixels(*flood), 0);
    EXPECT_TRUE(spindle->isEnabled() && flood->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return mcodes.GetText().startsWith("M05 M09"); }, 10))
        << "the row shows \"" << mcodes.GetText() << "\"";
    EXPECT_GT(GuiTest::DifferentPixels(RowPicture(), cutting), 20) << "the row as drawn still shows M03 M08";
    KeepPicture("pause-roads-outputs-off");
    const double pausedAt = Machine().x;
    ASSERT_LT(pausedAt, 55.0);

    // The resume: both outputs on before the cut moves on.
    out->Take();
    ASSERT_NO_FATAL_FAILURE(PressKey("BackSpace"));
    const ResumeSeen seen = WatchResume(pausedAt, [](const Sample& s) { return (s.outputs & 0x5u) == 0x5u; });
    ASSERT_GE(seen.movedAt, 0) << "the cut never went on: " << seen;
    EXPECT_GE(seen.conditionAt, 0) << seen;
    EXPECT_LE(seen.conditionAt, seen.movedAt) << "the cut moved on with an output off: " << seen;
    const std::vector<Sent> expected = {{"spindle", 1, 8000, 0}, {"flood", 1, 0, 0}, kMove};
    EXPECT_EQ(out->UpToMove(), expected);
    EXPECT_TRUE(WaitFor([&] { return spindle->getToggleState() && flood->getToggleState(); }, 10));
    EXPECT_FALSE(spindle->isEnabled() || flood->isEnabled()) << "running again, the switches are the job's";
    EXPECT_TRUE(WaitFor([&] { return mcodes.GetText().startsWith("M03 M08"); }, 10)) << mcodes.GetText();
    EXPECT_EQ(GuiTest::DifferentPixels(RowPicture(), cutting), 0) << "the row is drawn as it was in the cut";
    KeepPicture("pause-roads-outputs-back");
}

// A Stop with the toolbar in a cut whose M5 M9 the interpreter has read
// ahead: the spindle turns on and the flood stays on, and the window shows
// what the machine has: M03 M08 on the state tab, the spindle and flood
// buttons ticked.
TEST_F(PauseRoads, AStopLeavesTheSpindleAndFloodThatTheMachineHas)
{
    gSettings.ioOutputFloodPin = 3;
    ASSERT_NO_FATAL_FAILURE(Open());
    juce::ToolbarButton* spindle = Button(kSpindle);
    juce::ToolbarButton* flood = Button(kFlood);
    juce::ToolbarButton* stop = Button(kStop);
    ASSERT_NE(spindle, nullptr);
    ASSERT_NE(flood, nullptr);
    ASSERT_NE(stop, nullptr);
    Comp_ValueMCodes& mcodes = MCodesRow();
    ASSERT_TRUE(mcodes.isShowing());

    ASSERT_NO_FATAL_FAILURE(StartProgram("S8000 M3\nM8\nG1 X30 F600\nM5 M9\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([] { return Machine().x > 1.0 && Machine().spindle > 0.0 && (Machine().outputs & 0x4u); },
                        20));
    ASSERT_TRUE(WaitFor(
        [] { return gInterpreter.state.modal.spindle.load() == 0 && gInterpreter.state.modal.flood.load() == 0; }, 10))
        << "the interpreter read M5 M9 ahead";
    EXPECT_TRUE(WaitFor([&] { return mcodes.GetText().startsWith("M03 M08"); }, 10))
        << "in the cut the row shows \"" << mcodes.GetText() << "\"";

    out->Take();
    ASSERT_TRUE(WaitFor([&] { return stop->isEnabled(); }, 10));
    ASSERT_TRUE(PointerClick(*stop));
    ASSERT_TRUE(WaitFor([] { return gMotionEngine->GetEngineState() == MotionEngine::StateIdle; }, 20))
        << "the Stop button stopped nothing";
    EXPECT_LT(Machine().x, 29.0) << "stopped in the cut";
    EXPECT_TRUE(WaitFor([&] { return SpeedPage().GetFeedPanel().GetValue() == 0.0; }, 10))
        << "stopped, the feed row shows " << SpeedPage().GetFeedPanel().GetValue();
    EXPECT_EQ(Machine().spindle, 8000.0);
    EXPECT_NE(Machine().outputs & 0x4u, 0u) << "the flood stays on";
    EXPECT_TRUE(out->Switches().empty()) << "the Stop sent " << ::testing::PrintToString(out->Switches());
    EXPECT_TRUE(WaitFor([&] { return mcodes.GetText().startsWith("M03 M08"); }, 10))
        << "stopped, the row shows \"" << mcodes.GetText() << "\"";
    EXPECT_TRUE(WaitFor([&] { return spindle->isEnabled() && flood->isEnabled(); }, 10))
        << "stopped, the switches are the operator's";
    EXPECT_TRUE(spindle->getToggleState());
    EXPECT_TRUE(flood->getToggleState());
    EXPECT_GT(FramePixels(*spindle), 20) << "the spindle button is framed as ticked";
    EXPECT_GT(FramePixels(*flood), 20) << "the flood button is framed as ticked";
    KeepPicture("pause-roads-stopped");
}
