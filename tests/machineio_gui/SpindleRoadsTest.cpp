// The spindle and coolant around a running program in the real main window
// on the simulated controller, driven as a machinist drives it: the X
// server's pointer on the toolbar and the menus, the Backspace key for the
// pause and the resume. While the program runs its switches are closed; at a
// pause they are the operator's and show what the machine was last told; the
// resume brings back what the pause changed through the profile's M-code
// scripts (with their waits) before the cut moves on; the override restates
// the spindle that turns. What reached the controller is recorded on its way
// there.

#include "MainWindowRoads.h"

using namespace WindowRoads;

class SpindleRoads : public RoadsEnv
{
};

// With a Start Time on the spindle, the spindle stopped at a pause turns
// again at the resume through the profile's M3 script, whose dwell passes
// before the cut moves on.
TEST_F(SpindleRoads, TheResumeStartsTheSpindleWithItsStartTimeBeforeTheCutMovesOn)
{
    gSettings.ioOutputSpindleTimeStart = 1.5;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(std::filesystem::is_regular_file(ProfileFolder() / "Scripts" / "M3.gcode"))
        << "the window writes the default M-code scripts";
    juce::ToolbarButton* spindle = Button(kSpindle);
    ASSERT_NE(spindle, nullptr);

    ASSERT_NO_FATAL_FAILURE(StartProgram("S8000 M3\nG1 X20 F600\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([] { return Machine().x > 1.0 && Machine().spindle > 0.0; }, 20));
    EXPECT_TRUE(WaitFor([&] { return !spindle->isEnabled() && spindle->getToggleState(); }, 10))
        << "a running program's spindle button is not offered";
    KeepPicture("spindle-roads-running");

    ASSERT_NO_FATAL_FAILURE(PauseKey());
    ASSERT_TRUE(WaitFor([&] { return spindle->isEnabled(); }, 10)) << "paused, the spindle button is offered";
    ASSERT_TRUE(PointerClick(*spindle));
    ASSERT_TRUE(WaitFor([] { return Machine().spindle == 0.0; }, 10)) << "the click stopped no spindle";
    EXPECT_TRUE(WaitFor([&] { return !spindle->getToggleState(); }, 10));
    EXPECT_EQ(FramePixels(*spindle), 0);
    KeepPicture("spindle-roads-paused-spindle-off");
    const double pausedAt = Machine().x;
    ASSERT_LT(pausedAt, 19.0);

    out->Take();
    ASSERT_NO_FATAL_FAILURE(PressKey("BackSpace"));
    const ResumeSeen seen = WatchResume(pausedAt, [](const Sample& s) { return s.spindle > 0.0; });
    ASSERT_GE(seen.movedAt, 0) << "the cut never went on: " << seen;
    EXPECT_GE(seen.conditionAt, 0) << seen;
    EXPECT_LE(seen.conditionAt, seen.movedAt) << "the tool moved on with the spindle stopped: " << seen;
    const std::vector<Sent> expected = {{"spindle", 1, 8000, 0}, {"delay", 0, 1.5, 0}, kMove};
    EXPECT_EQ(out->UpToMove(), expected) << "the M3 script's Start Time dwell goes before the first move";
    EXPECT_TRUE(WaitFor([&] { return !spindle->isEnabled() && spindle->getToggleState(); }, 10))
        << "running again: the button is ticked and not offered";
}

// The flood on output 3: while the program runs, Machine/Outputs/Output 3
// is disabled and a click on it changes nothing, while Output 2 still
// switches. At the pause Output 3 switches the flood off; the resume sets it
// back before the cut moves on.
TEST_F(SpindleRoads, TheOutputThatCarriesTheFloodFollowsTheFloodsRules)
{
    gSettings.ioOutputFloodPin = 3;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(StartProgram("S8000 M3\nM8\nG1 X60 F600\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([] { return Machine().x > 1.0 && (Machine().outputs & 0x4u) != 0; }, 20))
        << "the program's M8 set output 3";

    // Running: Output 3 is shown disabled, Output 2 is not.
    Shown outputs = OpenSubmenu(OpenMenu("Machine"), kOutputs);
    ASSERT_NE(outputs, nullptr);
    Shown output2 = Entry(outputs, kOutput2);
    Shown output3 = Entry(outputs, kOutput3);
    ASSERT_NE(output2, nullptr);
    ASSERT_NE(output3, nullptr);
    EXPECT_TRUE(Choosable(*output2));
    EXPECT_FALSE(Choosable(*output3)) << "the flood's output is closed while the program runs";
    EXPECT_GT(FullTextPixels(*output2), 10);
    EXPECT_EQ(FullTextPixels(*output3), 0) << "the flood's output is drawn disabled";
    KeepPicture("spindle-roads-outputs-running");

    // A click on Output 3 leaves the menu open and the flood on; Output 2
    // switches, under the cut.
    ASSERT_TRUE(PointerClick(*output3));
    GuiTest::Settle();
    ASSERT_NE(output2.getComponent(), nullptr) << "the click on Output 3 closed the menu: it took the entry";
    ASSERT_TRUE(PointerClick(*output2));
    EXPECT_TRUE(WaitFor([] { return (Machine().outputs & 0x2u) != 0; }, 10))
        << "Output 2 switched nothing (did the click on Output 3 close the menu?)";
    EXPECT_NE(Machine().outputs & 0x4u, 0u) << "the click on Output 3 switched the flood off under the cut";
    EXPECT_EQ(gInterpreter.state.modal.flood.load(), 1);
    EXPECT_LT(Machine().x, 55.0) << "still in the cut";

    // Paused: Output 3 switches the flood off.
    ASSERT_NO_FATAL_FAILURE(PauseKey());
    outputs = OpenSubmenu(OpenMenu("Machine"), kOutputs);
    ASSERT_NE(outputs, nullptr);
    output3 = Entry(outputs, kOutput3);
    ASSERT_NE(output3, nullptr);
    EXPECT_TRUE(Choosable(*output3)) << "paused, the flood's output is the operator's";
    EXPECT_GT(FullTextPixels(*output3), 10);
    KeepPicture("spindle-roads-outputs-paused");
    ASSERT_TRUE(PointerClick(*output3));
    ASSERT_TRUE(WaitFor([] { return (Machine().outputs & 0x4u) == 0; }, 10)) << "Output 3 stayed on";
    const double pausedAt = Machine().x;

    // The resume sets the flood back before the cut goes on.
    out->Take();
    ASSERT_NO_FATAL_FAILURE(PressKey("BackSpace"));
    const ResumeSeen seen = WatchResume(pausedAt, [](const Sample& s) { return (s.outputs & 0x4u) != 0; });
    ASSERT_GE(seen.movedAt, 0) << "the cut never went on: " << seen;
    EXPECT_GE(seen.conditionAt, 0) << seen;
    EXPECT_LE(seen.conditionAt, seen.movedAt) << "the cut moved on with the flood off: " << seen;
    const std::vector<Sent> expected = {{"flood", 1, 0, 0}, kMove};
    EXPECT_EQ(out->UpToMove(), expected);
    EXPECT_NE(Machine().outputs & 0x2u, 0u) << "Output 2 is left as the operator set it";
}

// At a pause the interpreter has read ahead past M9 and M5: the flood
// button and the state tab show what the machine was last told (M03 M08),
// and one click on the flood button switches the flood off.
TEST_F(SpindleRoads, ThePauseShowsWhatTheMachineWasLastTold)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    juce::ToolbarButton* flood = Button(kFlood);
    ASSERT_NE(flood, nullptr);
    Comp_ValueMCodes& mcodes = SpeedPage().GetMCodesRow();
    ASSERT_TRUE(mcodes.isShowing()) << "the state tab shows its active M-codes row";

    ASSERT_NO_FATAL_FAILURE(StartProgram("S8000 M3\nM8\nG1 X20 F600\nM9\nM5\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([] { return Machine().x > 1.0; }, 20));
    ASSERT_NO_FATAL_FAILURE(PauseKey());
    EXPECT_TRUE(WaitFor([&] { return flood->isEnabled() && flood->getToggleState(); }, 10))
        << "the flood is on; the button shows " << flood->getToggleState();
    EXPECT_GT(FramePixels(*flood), 20) << "the flood button is framed as ticked";
    EXPECT_TRUE(WaitFor([&] { return mcodes.GetText().trim().startsWith("M03 M08"); }, 10))
        << "the row shows \"" << mcodes.GetText() << "\"";
    KeepPicture("spindle-roads-paused-read-ahead");

    out->Take();
    ASSERT_TRUE(PointerClick(*flood));
    ASSERT_TRUE(WaitFor([&] { return !out->Switches().empty(); }, 10)) << "the click sent nothing";
    EXPECT_EQ(out->Switches().front(), (Sent{"flood", 0, 0, 1})) << "one click switches the flood off";
    EXPECT_TRUE(WaitFor([&] { return !flood->getToggleState(); }, 10));
    EXPECT_EQ(FramePixels(*flood), 0);
    EXPECT_TRUE(WaitFor([&] { return mcodes.GetText().trim().startsWith("M03 M09"); }, 10))
        << "the row shows \"" << mcodes.GetText() << "\"";
    KeepPicture("spindle-roads-paused-flood-off");
}

// Cutting at S8000 with S12000 read ahead: the spindle override's menu entry
// restates the 8000 that turns, and the state tab's spindle row shows 8000
// with the new factor, not 12000.
TEST_F(SpindleRoads, TheSpindleOverrideRestatesTheSpeedThatTurns)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Comp_SpindlePanel& panel = SpeedPage().GetSpindlePanel();
    ASSERT_TRUE(panel.isShowing());
    ASSERT_NO_FATAL_FAILURE(StartProgram("S8000 M3\nG1 X60 F600\nS12000\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([] { return Machine().x > 1.0 && Machine().spindle > 0.0; }, 20));
    ASSERT_TRUE(WaitFor([] { return InterpreterRpm() == 12000.0; }, 10)) << "the interpreter read S12000 ahead";
    ASSERT_TRUE(WaitFor([&] { return std::fabs(panel.GetValue() - 8000.0) < 1.0; }, 10)) << panel.GetValue();

    out->Take();
    Shown menu = OpenSubmenu(OpenSubmenu(OpenSubmenu(OpenMenu("Machine"), kOptions), kOverride),
                                        kOverrideSpindle);
    Shown increase = Entry(menu, kOverrideSpindleIncrease);
    ASSERT_NE(increase, nullptr);
    KeepPicture("spindle-roads-override-menu");
    ASSERT_TRUE(PointerClick(*increase));
    ASSERT_TRUE(WaitFor([&] { return !out->Switches().empty(); }, 10)) << "the override sent nothing";
    const double factor = gSettings.speedSpindleOverride;
    EXPECT_NEAR(factor, 1.1, 1e-9);
    const std::vector<Sent> expected = {{"spindle", 1, 8000, 1}};
    EXPECT_EQ(out->Switches(), expected) << "the override restates the speed that turns";
    EXPECT_TRUE(WaitFor([&] { return std::fabs(panel.GetValue() - 8000.0 * factor) < 1.0; }, 10))
        << "the spindle row shows " << panel.GetValue();
    EXPECT_LT(Machine().x, 59.0) << "still in the cut at S8000";
    KeepPicture("spindle-roads-override");
}
