// The pause's edges in the real main window on the simulated controller, with
// real input: a Stop pressed while the resume waits (for the spindle's start
// time, for a dialog its M3 script shows) sends nothing more of the resume;
// a new connection chosen in the menu leaves no stale spindle or coolant in
// the window or in the next program's resume; a rigid tap paused with its key
// comes out of its hole first and says so on the status line.

#include "MainWindowRoads.h"

#include "ui/mainwindow/MainFormComponent.h"

using namespace WindowRoads;

namespace
{
const char* const kProgramWithM0 = "S8000 M3\nM8\nG1 X5 F600\nM0\nG1 X20\nG1 X0\nM2\n";

// The flood's output (3) in the output word.
constexpr uint32_t kFloodBit = 0x4u;

} // namespace

class ResumeStopRoads : public RoadsEnv
{
protected:
    static juce::Label& StatusLine() { return gMainForm->GetFormComponent()->GetStatusLabel(); }
    Comp_ValueMCodes& MCodesRow() { return SpeedPage().GetMCodesRow(); }
};

// At the program's M0 the spindle and the flood are switched off with the
// toolbar, Backspace resumes, and the resume waits: for the spindle's start
// time, or for the dialog the profile's M3 script shows before its M3. The
// toolbar's Stop then ends the job: nothing more of the resume reaches the
// controller (the flood stays off; the spindle as far as the resume had
// started it), and the window shows what the machine has.
TEST_F(ResumeStopRoads, AStopWhileTheResumeWaitsSendsNothingMoreOfIt)
{
    struct Case
    {
        const char* what;
        bool dialog;
        const char* waits;          // on the status line
        bool spindleTurns;          // the resume had sent its M3 before the Stop
        const char* mcodes;         // the state tab afterwards
    };
    const Case cases[] = {
        {"the start time", false, "Resume: waiting for the spindle's start time", true, "M03 M09"},
        {"the M3 script's dialog", true, "Resume: waiting for the dialog to be answered", false, "M05 M09"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        out.reset();
        gSettings.ioOutputFloodPin = 3;
        gSettings.ioOutputSpindleTimeStart = c.dialog ? 0.0 : 3.0;
        std::filesystem::create_directories(ProfileFolder() / "Scripts");
        if (c.dialog)
            MainWindowTest::WriteFile(ProfileFolder() / "Scripts" / "M3.gcode",
                                      "(msgdlg,Door|Close the door)\r\nM3\r\n");
        else
            std::filesystem::remove(ProfileFolder() / "Scripts" / "M3.gcode");
        ASSERT_NO_FATAL_FAILURE(Open());
        juce::ToolbarButton* spindle = Button(kSpindle);
        juce::ToolbarButton* flood = Button(kFlood);
        juce::ToolbarButton* stop = Button(kStop);
        ASSERT_TRUE(spindle != nullptr && flood != nullptr && stop != nullptr);

        ASSERT_NO_FATAL_FAILURE(StartProgram(kProgramWithM0));
        if (c.dialog)
        {
            // The program's own M3 asks first: answered with the pointer.
            juce::AlertWindow* door = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (door = AlertSaying("Close the door")) != nullptr; }, 20));
            juce::Button* ok = AlertButton(*door);
            ASSERT_NE(ok, nullptr);
            ASSERT_TRUE(PointerClick(*ok));
            ASSERT_TRUE(WaitFor([] { return AlertSaying("Close the door") == nullptr; }, 10));
        }
        ASSERT_TRUE(WaitFor([] { return gMotionEngine->IsHeld() && gMotionEngine->IsAtProgramStop(); }, 30));
        ASSERT_TRUE(WaitFor([&] { return spindle->isEnabled() && flood->isEnabled(); }, 10));
        ASSERT_TRUE(PointerClick(*spindle));
        ASSERT_TRUE(WaitFor([] { return Machine().spindle == 0.0; }, 10)) << "the click stopped no spindle";
        ASSERT_TRUE(PointerClick(*flood));
        ASSERT_TRUE(WaitFor([] { return (Machine().outputs & kFloodBit) == 0; }, 10)) << "the click left the flood on";

        ASSERT_NO_FATAL_FAILURE(PressKey("BackSpace"));
        ASSERT_TRUE(WaitFor([&] { return StatusLine().getText().startsWith(c.waits); }, 10))
            << "the status line shows \"" << StatusLine().getText() << "\"";
        if (c.dialog)
        {
            ASSERT_TRUE(WaitFor([] { return AlertSaying("Close the door") != nullptr; }, 10));
        }
        out->Take();
        ASSERT_TRUE(WaitFor([&] { return stop->isEnabled(); }, 10)) << "the Stop button is offered while the resume waits";
        ASSERT_TRUE(PointerClick(*stop));
        ASSERT_TRUE(WaitFor([] { return gMotionEngine->GetEngineState() == MotionEngine::StateIdle; }, 20))
            << "the Stop button stopped nothing";
        // The start time runs out in the controller; nothing follows it.
        GuiTest::Settle();
        ASSERT_TRUE(WaitFor([] { return !IsMachineBusy(); }, 10));
        EXPECT_EQ(out->Switches(), std::vector<Sent>{}) << "the rest of the resume went out after the Stop";
        EXPECT_EQ(Machine().outputs & kFloodBit, 0u) << "the flood came on after the Stop";
        EXPECT_EQ(Machine().spindle > 0.0, c.spindleTurns);
        EXPECT_EQ(Machine().x, 5.0) << "nothing moved";
        EXPECT_TRUE(WaitFor([] { return AlertSaying("Close the door") == nullptr; }, 10))
            << "the dialog the Stop cancelled stayed on screen";
        EXPECT_TRUE(WaitFor([&] { return MCodesRow().GetText().startsWith(c.mcodes); }, 10))
            << "the state tab shows \"" << MCodesRow().GetText() << "\"";
        EXPECT_TRUE(WaitFor([&] { return !flood->getToggleState() && spindle->getToggleState() == c.spindleTurns; },
                            10));
        EXPECT_FALSE(StatusLine().getText().contains("Resume:")) << StatusLine().getText();
        KeepPicture(juce::String("resume-stop-roads-") + (c.dialog ? "dialog" : "start-time"));
        MainWindowTest::CloseAlerts();
        CloseWindow();
    }
}

// At rest the spindle turns and the flood runs (S8000 M3, M8); the menu's
// Machine/Controller/Reconnect connects the controller anew, which starts
// with everything off. The window shows that (the toolbar, the state tab),
// and a program without spindle codes, paused with Backspace, the spindle
// button clicked on and off there and resumed with Backspace, cuts on with
// the spindle standing: its job began from the machine, not from the
// interpreter's M3 of before.
TEST_F(ResumeStopRoads, AReconnectFromTheMenuLeavesNoStaleSwitch)
{
    gSettings.ioOutputFloodPin = 3;
    ASSERT_NO_FATAL_FAILURE(Open());
    juce::ToolbarButton* spindle = Button(kSpindle);
    juce::ToolbarButton* flood = Button(kFlood);
    ASSERT_TRUE(spindle != nullptr && flood != nullptr);
    ASSERT_TRUE(gMotionEngine->Execute("S8000 M3\nM8", nullptr));
    ASSERT_TRUE(WaitFor([] { return Machine().spindle > 0.0 && (Machine().outputs & kFloodBit) != 0; }, 20));
    ASSERT_TRUE(WaitFor([&] { return spindle->getToggleState() && flood->getToggleState(); }, 10));

    Shown controller = OpenSubmenu(OpenMenu("Machine"), 1121);
    ASSERT_NE(controller, nullptr);
    Shown reconnect = Entry(controller, 1122);
    ASSERT_NE(reconnect, nullptr);
    ASSERT_TRUE(PointerClick(*reconnect));
    ASSERT_TRUE(WaitFor([] { return IsControllerConnected() && Machine().spindle == 0.0; }, 20));
    EXPECT_EQ(Machine().outputs & kFloodBit, 0u);
    EXPECT_TRUE(WaitFor([&] { return !spindle->getToggleState() && !flood->getToggleState(); }, 10))
        << "the toolbar shows the spindle " << spindle->getToggleState() << ", the flood " << flood->getToggleState();
    EXPECT_TRUE(WaitFor([&] { return MCodesRow().GetText().startsWith("M05 M09"); }, 10))
        << "the state tab shows \"" << MCodesRow().GetText() << "\"";
    KeepPicture("resume-stop-roads-reconnected");

    ASSERT_NO_FATAL_FAILURE(StartProgram("G1 X60 F600\nG1 X0\nM2\n"));
    ASSERT_TRUE(WaitFor([] { return Machine().x > 1.0; }, 20));
    ASSERT_NO_FATAL_FAILURE(PauseKey());
    ASSERT_TRUE(WaitFor([&] { return spindle->isEnabled(); }, 10));
    ASSERT_TRUE(PointerClick(*spindle));
    ASSERT_TRUE(WaitFor([] { return Machine().spindle > 0.0; }, 10));
    ASSERT_TRUE(WaitFor([&] { return spindle->getToggleState(); }, 10));
    ASSERT_TRUE(PointerClick(*spindle));
    ASSERT_TRUE(WaitFor([] { return Machine().spindle == 0.0; }, 10));
    const double pausedAt = Machine().x;
    out->Take();
    ASSERT_NO_FATAL_FAILURE(PressKey("BackSpace"));
    ASSERT_TRUE(WaitFor([&] { return Machine().x > pausedAt + 2.0; }, 20)) << "the cut never went on";
    for (const Sent& s : out->UpToMove())
        EXPECT_FALSE(s.what == "spindle" && s.value != 0) << "the resume started the spindle: " << s;
    EXPECT_EQ(Machine().spindle, 0.0) << "the spindle turns under the resumed feed";
}

// A rigid tap paused with Backspace on its way into the hole: the status
// line says the pause waits for the tap, the spindle turns all along, and the
// job stands held once the tap is out of its hole; Backspace resumes and the
// program runs to its end.
TEST_F(ResumeStopRoads, ARigidTapPausedByItsKeyComesOutOfItsHoleFirst)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(
        StartProgram("G21 G90\nG0 Z30\nS600 M3\nG4 P0.5\nG33.1 Z20 K1.5\nG4 P0.1\nG0 Z35\nM5\nM2\n"));
    auto z = [this] { return MachinePosition().z; };
    ASSERT_TRUE(WaitFor([&] { return z() > 30.0 - 1e-6 && Machine().spindle > 0.0; }, 30)) << "never at the tap's start";
    ASSERT_TRUE(WaitFor([&] { return z() < 28.5; }, 30)) << "the tap never went in";
    ASSERT_NO_FATAL_FAILURE(PressKey("BackSpace"));
    const juce::String waits = "Pause: the tap comes out of its hole first";
    EXPECT_TRUE(WaitFor([&] { return StatusLine().getText() == waits; }, 10))
        << "the status line shows \"" << StatusLine().getText() << "\"";
    KeepPicture("resume-stop-roads-tap-waits");
    ASSERT_TRUE(WaitFor([] { return gMotionEngine->IsHeld(); }, 30));
    EXPECT_GE(z(), 30.0 - 1e-6) << "held in the hole";
    EXPECT_GT(Machine().spindle, 0.0) << "a pause leaves the spindle turning";
    EXPECT_TRUE(WaitFor([&] { return StatusLine().getText() != waits; }, 10));
    ASSERT_NO_FATAL_FAILURE(PressKey("BackSpace"));
    ASSERT_TRUE(WaitFor([] { return gMotionEngine->GetEngineState() == MotionEngine::StateIdle; }, 30));
    EXPECT_NEAR(z(), 35.0, 1e-6);
}
