#pragma once
// Shared set-up of the command tests: a temporary profile folder named in
// the settings record (restored afterwards), an empty recent-file list and
// program, and the headless preview loader and main form as the globals.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Report.h"
#include "app/Command.h"
#include "app/RecentFiles.h"
#include "controller/MachineState.h"
#include "interp/LineList.h"
#include "motion/MotionEngine.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/mainwindow/MainForm.h"
#include "preview/GCodeLoader.h"

namespace CommandTest
{

// A main form whose dialog and busy states the test sets.
class TestMainForm : public MainForm
{
public:
    bool IsDialogOpen() const override { return dialogOpen.load(); }
    bool IsBusy() const override { return busy.load(); }
    void ShowSettings() override { ++settingsShown; }

    std::atomic<bool> dialogOpen{false};
    std::atomic<bool> busy{false};
    int settingsShown = 0;
};

class CommandEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A runtime folder of its own: the table's text-command pipe lies
        // there, and one shared with a running program (or another test
        // process) of the same user would be that program's pipe.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime = runtime != nullptr;
        if (hadRuntime)
            savedRuntime = runtime;
        std::filesystem::create_directory(root.path / "runtime");
        std::filesystem::permissions(root.path / "runtime", std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (root.path / "runtime").c_str(), 1);
        saved = std::make_unique<SettingsStruct>(gSettings);
        savedRecent = gRecentFiles;
        gRecentFiles.clear();
        UseProfile("Test");
        std::filesystem::create_directories(ProfileFolder());
        gProgram.Clear();
        gGCodeLoader = &loader;
        gMainForm = &form;
        Report::ClearLog();
    }

    void TearDown() override
    {
        delete gCommand;
        gCommand = nullptr;
        RunPostedCalls();
        gMachineState = nullptr;
        machine.isOpen = 0;
        gGCodeLoader = nullptr;
        gMainForm = nullptr;
        gProgram.Clear();
        gRecentFiles = savedRecent;
        gSettings = *saved;
        TakeAlerts();
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    // The messages of the alerts shown so far (after the posted calls ran),
    // each answered with OK.
    static std::vector<std::string> TakeAlerts()
    {
        RunPostedCalls();
        std::vector<std::string> texts;
        for (const MotionEngine::Alert& a : MotionEngine::GetPendingAlerts())
        {
            texts.push_back(a.message);
            MotionEngine::AnswerAlert(a.id, false);
        }
        return texts;
    }

    // Names the profile folder inside the temporary folder in the settings.
    void UseProfile(const std::string& name)
    {
        CopyToWide(gSettings.profilePath, 4096, 4095, juce::String(root.path.string() + "/"));
        CopyToWide(gSettings.profileName, 4097, 4096, juce::String(name));
    }

    std::filesystem::path ProfileFolder() const { return root.path / "Test"; }
    juce::File ProfileFile(const std::string& name) const
    {
        return juce::File((ProfileFolder() / name).string());
    }
    juce::File TempFile(const std::string& name) const { return juce::File((root.path / name).string()); }
    // A file of the bytes below the temporary folder, its folders made.
    juce::File Write(const std::string& name, const std::string& bytes)
    {
        const juce::File f = TempFile(name);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE(f.replaceWithData(bytes.data(), bytes.size()));
        return f;
    }

    // The machine state as the controller's status gives it, as gMachineState.
    void SetMachine(bool open, bool firmware, bool bufferEmpty)
    {
        machine.isOpen = open;
        machine.firmwareOk = firmware;
        machine.bufferEmpty = bufferEmpty;
        gMachineState = &machine;
    }

    // The table as the main window makes it: built, then computed.
    Command& MakeCommand()
    {
        delete gCommand;
        gCommand = new Command();
        gCommand->RebuildKeyList();
        gCommand->Refresh();
        return *gCommand;
    }

    TestSupport::TempDir root{"brev-command"};
    bool hadRuntime = false;
    std::string savedRuntime;
    std::unique_ptr<SettingsStruct> saved;
    juce::StringArray savedRecent;
    MachineState machine;
    // The preview runs its pass on the calling thread, so a load is complete
    // (and the program loaded) when the command returns. With runPasses off
    // a program counts as loaded without a pass, for tests of what the
    // commands store whatever the preview would make of it.
    struct SyncLoader : GCode_Loader
    {
        bool runPasses = true;
        void Start() override
        {
            if (runPasses)
                RunPass();
            else
                loaded.store(gProgram.GetLineCount() > 0);
        }
    };
    SyncLoader loader;
    TestMainForm form;
};

} // namespace CommandTest
