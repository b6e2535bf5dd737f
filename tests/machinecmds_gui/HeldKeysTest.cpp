// Ctrl and Alt held on the (virtual) X display while a machine command is
// given: its script opens in the default application (a recording xdg-open
// first in PATH) instead of running. The keys are held with xdotool and read
// from the X server as the program reads them.

#include "MachineScriptSupport.h"

#include <cstdlib>

using namespace MachineScriptTest;
using EngineTest::WaitFor;

namespace
{
void Xdotool(const char* args)
{
    const std::string command = std::string("xdotool ") + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}
} // namespace

class HeldKeys : public ScriptEnv
{
protected:
    void SetUp() override
    {
        ScriptEnv::SetUp();
        SetHeldModifierKeysReader(nullptr);   // the X server's state
        ASSERT_NE(std::getenv("DISPLAY"), nullptr);
        // The reader's connection first: an X server resets (releasing every
        // key) when its last client leaves, as xdotool does after each call.
        GetHeldModifierKeys();
    }
    void TearDown() override
    {
        Xdotool("keyup shift ctrl alt");
        ScriptEnv::TearDown();
    }

    void Hold(const char* keys, int expected)
    {
        Xdotool("keyup shift ctrl alt");
        if (keys[0] != '\0')
            Xdotool((std::string("keydown ") + keys).c_str());
        ASSERT_TRUE(WaitFor([&] { return GetHeldModifierKeys() == expected; }, 5.0)) << keys;
    }

    void RunAndWait(int id)
    {
        Cmd().Execute(id);
        ASSERT_TRUE(WaitFor([this] {
            return engine->GetEngineState() == MotionEngine::StateIdle && !IsMachineBusy() && engine->CanExecute();
        }));
    }
};

TEST_F(HeldKeys, CtrlAltOpensAndCtrlAloneRuns)
{
    MakeEngine();
    ConnectSim();
    ASSERT_TRUE(WaitFor([] { return IsControllerConnected(); }));
    Cmd().Refresh();
    RecordingOpener opener;
    ASSERT_TRUE(engine->Execute("G0 X3", nullptr));
    ASSERT_TRUE(WaitFor([this] { return engine->CanExecute(); }));

    // No file yet: the macro is written, then opened; nothing moves.
    Hold("ctrl alt", 2 | 4);
    RunAndWait(880);
    EXPECT_EQ(opener.Wait(1), (std::vector<std::string>{ScriptPath(880).string(), "end"}));
    EXPECT_EQ(TestSupport::ReadAll(ScriptPath(880)), WithCrLf(BuiltInMacroText(880)));
    EXPECT_NEAR(MachinePosition().axis[0], 3.0, 1e-9);

    // Shift as well: still opens.
    Hold("ctrl alt shift", 1 | 2 | 4);
    RunAndWait(880);
    EXPECT_EQ(opener.Wait(2).size(), 4u);
    EXPECT_NEAR(MachinePosition().axis[0], 3.0, 1e-9);

    // Ctrl alone runs.
    Hold("ctrl", 2);
    RunAndWait(880);
    EXPECT_NEAR(MachinePosition().axis[0], 0.0, 1e-9);
    EXPECT_EQ(opener.Lines().size(), 4u);
}

TEST_F(HeldKeys, AProfilePathIsNeverReadByAShell)
{
    TestSupport::TempDir work("brev-shell");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work.path);
    const std::string folder = (work.path / "p$(touch F)`touch G`;touch H 'q\"").string() + "/";
    CopyToWide(gSettings.profilePath, 4096, 4095, juce::String::fromUTF8(folder.c_str()));
    std::filesystem::create_directories(folder + "Test");

    RecordingOpener opener;
    CommandItem* item = Cmd().GetItem(880);
    GetBuiltInScript(item, true);
    Hold("ctrl alt", 2 | 4);
    EXPECT_TRUE(OpenCommandScriptForEdit(item));
    const std::string script = folder + "Test/Scripts/_Move.To_Zero.gcode";
    EXPECT_EQ(opener.Wait(1), (std::vector<std::string>{script, "end"}));
    for (const char* made : {"F", "G", "H"})
        EXPECT_FALSE(std::filesystem::exists(work.path / made)) << made;
    std::filesystem::current_path(before);
}
