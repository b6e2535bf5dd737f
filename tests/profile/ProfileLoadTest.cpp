// Loading a settings file into the running program (File/Open of a
// ".settings" file and File/Import Settings) with the simulator connected and
// the engine's thread running: what is written when, what the load refuses,
// and what the running parts take over from the new values.

#include "EngineTestSupport.h"
#include "FakeController.h"
#include "controller/ControllerStatus.h"
#include "core/Report.h"

#include "app/Command.h"
#include "app/FileDialogs.h"
#include "app/FileOpen.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "kinematics/KinematicsBase.h"
#include "kinematics/KinematicsItem.h"
#include "kinematics/KinematicsModels.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/UIState.h"
#include "ui/view3d/Comp_OpenGL.h"
#include "preview/GCodeLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Keys = std::vector<std::pair<std::string, std::string>>;

std::string SettingsXml(const Keys& keys, const std::string& root = "Settings")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + ">\r\n";
    for (const auto& [key, value] : keys)
        xml += "  <" + key + ">" + value + "</" + key + ">\r\n";
    return xml + "</" + root + ">\r\n";
}

class ProfileLoad : public EngineTest::EngineEnv
{
protected:
    void SetUp() override
    {
        EngineEnv::SetUp();
        settingsFile = juce::File(juce::String((ProfileFolder() / "Settings.settings").string()));
        store = new MySettings(settingsFile, "Settings");
        store->saveDelayMs = 0;
        gMySettings = store;
        gSettings.saveDisabled = 0;
        SaveSettings();   // the profile's file with the record's values
        ASSERT_TRUE(settingsFile.existsAsFile());
        gCommand = new Command();
        gMainForm = &form;
        gGCodeLoader = &loader;
        MakeEngine(true);
        machine.Connect(0, 0, 0, 0, 0);
        ASSERT_TRUE(WaitNotBusy());
    }

    void TearDown() override
    {
        gUIStateManager.Stop();
        gCompOpenGL = nullptr;
        view.reset();
        gGCodeLoader = nullptr;
        gMainForm = nullptr;
        gMySettings = nullptr;
        delete store;
        EngineEnv::TearDown();
    }

    bool WaitNotBusy()
    {
        return EngineTest::WaitFor([] { return !IsMachineBusy(); });
    }

    juce::File Write(const std::string& name, const std::string& bytes)
    {
        const juce::File f(juce::String((profileRoot.path / name).string()));
        // (replaceWithData deletes the file for no bytes)
        EXPECT_TRUE(bytes.empty() ? f.deleteFile() && f.create().wasOk() : f.replaceWithData(bytes.data(), bytes.size()));
        return f;
    }

    juce::MemoryBlock SettingsBytes() const
    {
        juce::MemoryBlock bytes;
        settingsFile.loadFileAsData(bytes);
        return bytes;
    }

    // The value the profile's settings file holds under the key, as text.
    std::string FileValue(const std::string& key) const
    {
        MySettings reader(settingsFile, "Settings");
        reader.readOnly = true;
        return reader.ReadText(juce::String(key), "<absent>").toStdString();
    }

    void LoadProgram()
    {
        EngineEnv::LoadProgram("G0 X1\nG1 X2 F100\nM2\n");
        ASSERT_GT(gProgram.GetLineCount(), 0);
    }

    void Load(const juce::File& file, bool fromOpen)
    {
        ASSERT_TRUE(WaitNotBusy());
        LoadProfileFiles(file, fromOpen);
    }

    juce::File settingsFile;
    MySettings* store = nullptr;
    MainForm form;
    GCode_Loader loader;
    std::unique_ptr<Comp_OpenGL> view;
};

// File/Open makes the values current but writes the profile's file neither
// then nor at the save on exit; File/Import Settings writes it at once.
TEST_F(ProfileLoad, OpenWritesNothingImportWritesAtOnce)
{
    ASSERT_EQ(gSettings.displayGrid, 1);
    const juce::MemoryBlock before = SettingsBytes();
    const juce::File other = Write("Other.settings", SettingsXml({{"displayGrid", "0"}, {"displayHoover", "0"}}));
    LoadProgram();

    ASSERT_TRUE(WaitNotBusy());
    gCommand->OpenFile(other);   // File/Open
    EXPECT_EQ(gSettings.displayGrid, 0);
    EXPECT_EQ(gSettings.displayHoover, 0);
    EXPECT_EQ(gSettings.saveDisabled, 1);
    EXPECT_EQ(gProgram.GetLineCount(), 0);   // the program was closed
    EXPECT_TRUE(SettingsBytes() == before);

    // Later changes and the save at exit leave the file alone too.
    gSettings.displayAxesLines = 0;
    SaveSettings();
    store->WriteInt("displayGrid", 1);
    EXPECT_TRUE(SettingsBytes() == before);

    // Import Settings of the same file writes it now, and later saves again.
    Load(other, false);
    EXPECT_EQ(gSettings.saveDisabled, 0);
    EXPECT_FALSE(SettingsBytes() == before);
    EXPECT_EQ(FileValue("displayGrid"), "0");
    EXPECT_EQ(FileValue("displayHoover"), "0");
    gSettings.displayAxesCenter = 0;
    SaveSettings();
    EXPECT_EQ(FileValue("displayAxesCenter"), "0");
}

// Keys the file lacks keep their current values (also values of this run not
// saved yet); values out of range are held to their limits.
TEST_F(ProfileLoad, MissingKeysAndValuesOutOfRange)
{
    gSettings.displayAxesLines = 0;   // changed in this run, the file holds 1
    gSettings.displayNumberOfPosRows = 6;
    const juce::File f = Write("Partial.settings", SettingsXml({{"displayRefresh", "5"},
                                                                {"display3DRefresh", "99999"},
                                                                {"displayNumberOfPosRows", "-3"},
                                                                {"unknownKey", "1"},
                                                                {"lang", std::string(400, 'L')}}));
    Load(f, true);
    EXPECT_EQ(gSettings.displayAxesLines, 0);
    EXPECT_EQ(gSettings.displayRefresh, 50);
    EXPECT_EQ(gSettings.display3DRefresh, 2500);
    EXPECT_EQ(gSettings.displayNumberOfPosRows, 1);
    // A language name longer than its field: 259 characters and the end.
    EXPECT_EQ(std::wcslen(gSettings.lang), std::size(gSettings.lang) - 1);
}

// A file that is no settings file is refused with a log line naming it and
// changes nothing: values, the loaded program and the profile's file stay.
TEST_F(ProfileLoad, BadFilesChangeNothing)
{
    std::string big = "<?xml version=\"1.0\"?>\n<Settings>\n<displayGrid>0</displayGrid>\n<pad>";
    big.append(50u * 1024 * 1024, 'x');
    big += "</pad>\n</Settings>\n";
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"WrongRoot.settings", SettingsXml({{"displayGrid", "0"}}, "Profile")},
        {"NotXml.settings", "displayGrid=0\nthis is no XML <<<\n"},
        {"Broken.settings", "<Settings><displayGrid>0</displayGrid>"},
        {"Binary.settings", std::string("\x00\xff\xfe\x01<Settings>", 14)},
        {"Empty.settings", ""},
        {"Huge.settings", big},
    };
    const juce::MemoryBlock before = SettingsBytes();
    for (const auto& c : cases)
    {
        LoadProgram();
        Report::ClearLog();
        gSettings.displayGrid = 1;
        gSettings.displayAxesLines = 0;
        const int refreshes = gCommand->GetRefreshCount();
        Load(Write(c.name, c.bytes), false);
        EXPECT_EQ(gSettings.displayGrid, 1) << c.name;
        EXPECT_EQ(gSettings.displayAxesLines, 0) << c.name;
        EXPECT_GT(gProgram.GetLineCount(), 0) << c.name;
        EXPECT_TRUE(Report::LogContains(c.name)) << c.name;
        EXPECT_TRUE(SettingsBytes() == before) << c.name;
        EXPECT_GT(gCommand->GetRefreshCount(), refreshes) << c.name;
    }

    // No file (a cancelled dialog), a missing file, a folder: only the
    // command states are refreshed.
    for (const juce::File& f : {juce::File(), Write("x", "").getSiblingFile("missing.settings"),
                                juce::File(juce::String(profileRoot.path.string()))})
    {
        LoadProgram();
        const int refreshes = gCommand->GetRefreshCount();
        Load(f, false);
        EXPECT_GT(gProgram.GetLineCount(), 0) << f.getFullPathName();
        EXPECT_GT(gCommand->GetRefreshCount(), refreshes);
    }
    EXPECT_TRUE(SettingsBytes() == before);
}

// A load while a job runs does nothing: values, the program and the
// profile's file stay, and the job runs on.
TEST_F(ProfileLoad, RefusedWhileAJobRuns)
{
    const juce::File f = Write("During.settings", SettingsXml({{"displayGrid", "0"}}));
    const juce::MemoryBlock before = SettingsBytes();
    EngineEnv::LoadProgram("G1 X20 F600\nM2\n");
    ASSERT_TRUE(engine->Start(&EngineTest::CountCompletion, 0, 0, 1, juce::String()));
    ASSERT_TRUE(EngineTest::WaitFor([] { return IsMachineBusy(); }));
    gSettings.displayGrid = 1;
    LoadProfileFiles(f, false);
    EXPECT_EQ(gSettings.displayGrid, 1);
    EXPECT_GT(gProgram.GetLineCount(), 0);
    EXPECT_TRUE(SettingsBytes() == before);
    EXPECT_TRUE(IsMachineBusy());
    EXPECT_TRUE(engine->SetCtrlStopSoft());
    EXPECT_TRUE(WaitIdle());
}

// A password in the loaded file, or one entered before, does not survive a load.
TEST_F(ProfileLoad, PasswordCleared)
{
    const juce::File f = Write("Locked.settings", SettingsXml({{"password", "secret"}, {"displayGrid", "0"}}));
    for (bool fromOpen : {false, true})
    {
        std::wcscpy(gSettings.password, L"before");
        gSettings.settingsUnlocked = 1;
        Load(f, fromOpen);
        EXPECT_EQ(gSettings.displayGrid, 0);
        EXPECT_EQ(gSettings.password[0], L'\0') << fromOpen;
        EXPECT_EQ(std::wcslen(gSettings.password), 0u);
        EXPECT_EQ(gSettings.settingsUnlocked, 0);
    }
    EXPECT_EQ(FileValue("password"), "");   // the import wrote the cleared one
}

// Only a scene key rebuilds the 3D scene; the refresh intervals restart the
// timers either way.
TEST_F(ProfileLoad, SceneRebuiltOnlyForSceneKeys)
{
    view = std::make_unique<Comp_OpenGL>();
    gCompOpenGL = view.get();
    const int rows = gSettings.displayNumberOfPosRows == 5 ? 6 : 5;
    gUIStateManager.Stop();

    Load(Write("Rows.settings", SettingsXml({{"displayNumberOfPosRows", std::to_string(rows)}})), true);
    EXPECT_EQ(view->GetSceneReloadCount(), 1);
    EXPECT_TRUE(gUIStateManager.IsRunning());

    gUIStateManager.Stop();
    Load(Write("Refresh.settings", SettingsXml({{"displayRefresh", "333"}})), true);
    EXPECT_EQ(gSettings.displayRefresh, 333);
    EXPECT_EQ(view->GetSceneReloadCount(), 1);
    EXPECT_TRUE(gUIStateManager.IsRunning());

    view->StopRefresh();
    Load(Write("Refresh3D.settings", SettingsXml({{"display3DRefresh", "444"}})), true);
    EXPECT_EQ(view->GetSceneReloadCount(), 1);
    EXPECT_EQ(view->GetRefreshInterval(), 444);

    Load(Write("Limit.settings", SettingsXml({{"motionLimitPos2", "123.5"}})), true);
    EXPECT_EQ(view->GetSceneReloadCount(), 2);   // a machine key
}

// The same kinematics keeps its model object and takes the parameters; a new
// one is swapped in while the engine decodes the simulator's status with the
// old one.
TEST_F(ProfileLoad, KinematicsSwappedWhileTheSimulatorRuns)
{
    KinematicsItemStore<Kinematics_Bipod> bipod(200, "BipodLoadTest", "", 1, "distance");
    ReplaceKinematics(nullptr);
    ApplyCurrentKinematics(true);
    auto model = [] { return WithKinematics([](KinematicsBase* k) { return k; }); };
    KinematicsBase* first = model();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(KinematicsGetId(), 1);

    Load(Write("Same.settings", SettingsXml({{"motionKinematics", "Trivial"}, {"displayGrid", "0"}})), true);
    EXPECT_EQ(model(), first);

    // The engine's thread polls the controller all along.
    for (int i = 0; i < 4; ++i)
    {
        Load(Write("Bipod.settings", SettingsXml({{"motionKinematics", "BipodLoadTest"}})), true);
        EXPECT_EQ(KinematicsGetId(), 200);
        Load(Write("Trivial.settings", SettingsXml({{"motionKinematics", "Trivial"}})), true);
        EXPECT_EQ(KinematicsGetId(), 1);
    }
    ASSERT_TRUE(WaitNotBusy());
    ReplaceKinematics(nullptr);
}

// The chooser's stand-in: the file it answers, and where it was asked to start.
juce::File gChosen;
juce::File gChooserStart;
juce::File AnswerChosen(const FileChooserRequest& request)
{
    gChooserStart = request.start;
    return gChosen;
}

// Export Settings, then Import Settings of the exported file with the real
// load: the values of the export come back and the profile's file holds them
// at once; both dialogs start in the application folder.
TEST_F(ProfileLoad, ExportThenImportRoundTrip)
{
    const juce::File app = Write("app/x", "").getParentDirectory();
    SetApplicationFolder(app, "brevantic");
    const FileChooserFunction chooserBefore = SetFileChooserFunction(&AnswerChosen);

    gSettings.jogSpeed = 77.5;
    gSettings.displayGrid = 0;
    std::wcscpy(gSettings.password, L"kept");
    gChosen = juce::File(juce::String((profileRoot.path / "shop").string()));
    gCommand->On_File_ExportSettings();
    EXPECT_EQ(app.getChildFile(".settings"), gChooserStart);
    const juce::File exported = gChosen.withFileExtension(".settings");
    ASSERT_TRUE(exported.existsAsFile());

    gSettings.jogSpeed = 3.0;
    gSettings.displayGrid = 1;
    gChosen = exported;
    ASSERT_TRUE(WaitNotBusy());
    gCommand->On_File_ImportSettings();
    EXPECT_EQ(app, gChooserStart);
    EXPECT_DOUBLE_EQ(gSettings.jogSpeed, 77.5);
    EXPECT_EQ(gSettings.displayGrid, 0);
    EXPECT_EQ(gSettings.password[0], L'\0');
    EXPECT_EQ(gSettings.saveDisabled, 0);
    EXPECT_EQ(FileValue("jogSpeed"), "77.5");
    EXPECT_EQ(FileValue("displayGrid"), "0");
    EXPECT_EQ(FileValue("password"), "");

    SetFileChooserFunction(chooserBefore);
    SetApplicationFolder({});
}

// The machine interpreter is set up again from the profile: run options idle
// and the start lines 0.
TEST_F(ProfileLoad, InterpreterBackToIdle)
{
    gInterpreter.tables.engineRun = true;
    gInterpreter.tables.allowScripts = false;
    gInterpreter.state.globalParams.SetNamedParam("_start_firstline", 0, 0, 12.0);
    gInterpreter.state.globalParams.SetNamedParam("_start_lastline", 0, 0, 40.0);
    Load(Write("Optional.settings", SettingsXml({{"gcodeOptionalBlock", "1"}})), true);

    EXPECT_FALSE(gInterpreter.tables.engineRun);
    EXPECT_TRUE(gInterpreter.tables.allowScripts);
    EXPECT_TRUE(gInterpreter.tables.skipOptionalBlocks);
    EXPECT_EQ(gInterpreter.state.globalParams.GetNamedParam("_start_firstline"), 0.0);
    EXPECT_EQ(gInterpreter.state.globalParams.GetNamedParam("_start_lastline"), 0.0);
}

// The machine, with the flood on output 2, went to X50 Y20 and turns its
// spindle with the flood on (S8000 M3 M8). A settings file saved where a
// simulator stood elsewhere, opened or imported: the simulator opened again
// stays where this machine went and goes on turning with the flood on, as
// the interpreter (the state tab) and the command ticks say.
TEST_F(ProfileLoad, TheSimulatorStaysWhereItWentAndKeepsTurning)
{
    gSettings.ioOutputFloodPin = 2;
    const juce::File f = Write("Elsewhere.settings", SettingsXml({{"simPosition0", "12345"},
                                                                  {"simPosition1", "-777"},
                                                                  {"simBacklash0", "3"},
                                                                  {"displayGrid", "0"}}));
    for (const bool fromOpen : {true, false})
    {
        SCOPED_TRACE(fromOpen ? "opened" : "imported");
        EngineEnv::LoadProgram("G0 X50 Y20\nS8000 M3\nM8\n");
        ASSERT_TRUE(RunToEnd());
        ASSERT_TRUE(EngineTest::WaitFor([&] {
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            return machine.bufferEmpty == 1 && machine.spindleSpeed > 0.0 && machine.output == 2u;
        }));
        ASSERT_EQ(gInterpreter.state.modal.spindle.load(), 1);
        ASSERT_EQ(gInterpreter.state.modal.flood.load(), 1);
        double speed = 0.0;
        {
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            speed = machine.spindleSpeed;
        }

        Load(f, fromOpen);
        EXPECT_EQ(gSettings.displayGrid, 0);
        ASSERT_EQ(MachineOpen(), 1);
        // Asked a few times: the simulator neither moved nor stopped.
        for (int i = 0; i < 5; ++i)
        {
            RunPostedCalls();
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            EXPECT_DOUBLE_EQ(machine.machinePosition.x, 50.0) << i;
            EXPECT_DOUBLE_EQ(machine.machinePosition.y, 20.0) << i;
            EXPECT_DOUBLE_EQ(machine.spindleSpeed, speed) << i;
            EXPECT_EQ(machine.output, 2u) << i;
        }
        EXPECT_EQ(gSettings.simPosition[0], 50000.0);
        EXPECT_EQ(gSettings.simPosition[1], 20000.0);
        EXPECT_EQ(gSettings.simBacklash[0], 0.0);
        EXPECT_EQ(gInterpreter.state.modal.spindle.load(), 1);
        EXPECT_EQ(gInterpreter.state.modal.spindleRpm, 8000.0);
        EXPECT_EQ(gInterpreter.state.modal.flood.load(), 1);
        gCommand->Refresh();
        EXPECT_TRUE(gCommand->GetItem(262)->ticked.load()) << "Machine/Spindle";
        EXPECT_TRUE(gCommand->GetItem(261)->ticked.load()) << "Machine/Flood";
        if (!fromOpen)
        {
            EXPECT_EQ(FileValue("simPosition0"), "50000");
        }

        // Stopped again for the next round.
        ASSERT_TRUE(machine.Spindle(1, 0, true, 0.0f));
        ASSERT_TRUE(machine.Output(2, 2, 0, 1));
        {
            std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
            gInterpreter.state.modal.spindle = 0;
            gInterpreter.state.modal.flood = 0;
        }
        EngineEnv::LoadProgram("G0 X0 Y0\n");
        ASSERT_TRUE(RunToEnd());
    }
}

// The simulator turns its spindle with the flood on (output 2); the loaded
// file names a controller over the network, which reports every output off:
// the interpreter (the state tab) and the ticks say the spindle and the
// flood stopped.
TEST_F(ProfileLoad, AnotherControllerShowsWhatItsOpeningStopped)
{
    FakeController fake;
    const int port = fake.StartUdp();
    ASSERT_NE(port, 0);
    gSettings.ioOutputFloodPin = 2;
    EngineEnv::LoadProgram("S8000 M3\nM8\n");
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(gInterpreter.state.modal.spindle.load(), 1);
    ASSERT_EQ(gInterpreter.state.modal.flood.load(), 1);
    ASSERT_TRUE(WaitNotBusy());

    Load(Write("Network.settings", SettingsXml({{"connectionPrimaryDevice", std::to_string(4097 << 16)},
                                                {"connectionPrimarySerial", "1234"},
                                                {"connectionPrimaryIP", std::to_string(FakeController::LoopbackIp())},
                                                {"connectionPrimaryPort", std::to_string(port)}})),
         true);
    ASSERT_EQ(MachineOpen(), 1);
    EXPECT_FALSE(fake.Executed(69, 1).empty()) << "the network controller was opened";
    EXPECT_EQ(gInterpreter.state.modal.spindle.load(), 0);
    EXPECT_EQ(gInterpreter.state.modal.flood.load(), 0);
    gCommand->Refresh();
    EXPECT_FALSE(gCommand->GetItem(262)->ticked.load()) << "Machine/Spindle";
    EXPECT_FALSE(gCommand->GetItem(261)->ticked.load()) << "Machine/Flood";
    machine.Disconnect();
    fake.StopServers();
}

// The settings name a controller over the network. Its opening sends the
// immediate spindle stop and no output command: after a load the
// interpreter (the state tab) and the spindle's tick say the spindle
// stopped, and each coolant says what its output reports (the flood on, the
// mist off), never what the load's fresh interpreter starts with.
TEST_F(ProfileLoad, ANetworkControllerShowsTheSpindleItsOpeningStopped)
{
    machine.Disconnect();
    FakeController fake;
    const int port = fake.StartUdp();
    ASSERT_NE(port, 0);
    gSettings.connectionPrimaryDevice = 4097 << 16;
    gSettings.connectionPrimarySerial = 1234;
    gSettings.connectionPrimaryIP = FakeController::LoopbackIp();
    gSettings.connectionPrimaryPort = port;
    gSettings.ioOutputFloodPin = 2;
    gSettings.ioOutputMistPin = 3;
    machine.Connect(4097, 0, 1234, FakeController::LoopbackIp(), port);
    ASSERT_EQ(MachineOpen(), 1);
    fake.SetStatusBytes(StatusBlock::Output, {0x02, 0, 0, 0});
    ASSERT_TRUE(WaitNotBusy());
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        gInterpreter.state.modal.spindle = 1;
        gInterpreter.state.modal.mist = 1;
        gInterpreter.state.modal.flood = 1;
    }
    fake.ClearRecord();

    Load(Write("Grid.settings", SettingsXml({{"displayGrid", "0"}})), true);
    EXPECT_EQ(gSettings.displayGrid, 0);
    EXPECT_EQ(MachineOpen(), 1);
    EXPECT_FALSE(fake.Executed(69, 1).empty()) << "the opening stops the spindle";
    EXPECT_EQ(gInterpreter.state.modal.spindle.load(), 0);
    EXPECT_EQ(gInterpreter.state.modal.mist.load(), 0);
    EXPECT_EQ(gInterpreter.state.modal.flood.load(), 1);
    gCommand->Refresh();
    EXPECT_FALSE(gCommand->GetItem(262)->ticked.load()) << "Machine/Spindle";
    EXPECT_FALSE(gCommand->GetItem(260)->ticked.load()) << "Machine/Mist";
    EXPECT_TRUE(gCommand->GetItem(261)->ticked.load()) << "Machine/Flood";
    machine.Disconnect();
    fake.StopServers();
}

} // namespace
