/*
 * Puts the process-wide settings on defaults in a temporary folder, opens a real MainWindow when a
 * test asks for it, and restores the globals afterwards. SetUp stops short of opening the window,
 * so a test can still change gSettings or write files before it calls OpenWindow. That call builds
 * the window and then hooks RecordId into gCommand, from where executed ids collect in the list
 * behind Executed. Because these globals outlive a test, the list and the log are cleared before
 * each one, and TearDown closes the window before it puts the settings back.
 */
#pragma once
// The whole start-up on a profile of its own: the real main window with the
// simulated controller, the real engine and command table (whose host
// callback records the executed ids), on the test's X server.

#include "GuiTestSupport.h"
#include "SettingsLoadSupport.h"
#include "TestSupport.h"

#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "motion/MotionEngine.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "core/Report.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/MainWindowState.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace MainWindowTest
{

inline std::vector<int>& Executed()
{
    // The static of an inline function is one object in the whole program, so the test files that
    // include this header share one list.
    static std::vector<int> ids;
    return ids;
}
inline void RecordId(int id)
{
    Executed().push_back(id);
}

inline int CountAlerts(const juce::String& text = {})
{
    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            if (text.isEmpty() || a->getDescription().contains(text))
                ++n;
    return n;
}

// The texts of the alert windows on the desktop, for failure messages.
inline std::string AlertTexts()
{
    std::string all;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            all += "[" + a->getDescription().toStdString() + "]";
    return all;
}

inline void CloseAlerts()
{
    // This ends every modal component, not just alerts. JUCE completes the cancelled states later
    // from the message loop, hence the Settle.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    GuiTest::Settle();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class WindowEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both copies must be taken before LoadDefaults and SetApplicationFolder overwrite the
        // globals.
        saved = std::make_unique<SettingsStruct>(gSettings);
        savedAppFolder = GetApplicationFolder();
        LoadDefaults();
        gSettings.cycleTime = 0.001;
        for (int i = 0; i < 9; ++i)
            gSettings.motorStepsPerUnit[i] = 1000.0;
        // With the trailing slash, profilePath followed by profileName is the folder
        // ProfileFolder() returns.
        const std::string folder = root.path.string() + "/";
        const std::wstring wide(folder.begin(), folder.end());
        wcsncpy(gSettings.profilePath, wide.c_str(), 4095);
        wcsncpy(gSettings.profileName, L"Test", 4096);
        std::filesystem::create_directories(ProfileFolder());
        // The simulated controller.
        gSettings.connectionPrimaryDevice = 0;
        gSettings.displayColorSet = 1;
        // BREV_COLOUR_SET picks the colour set for a person looking at the
        // pictures.
        if (const char* set = std::getenv("BREV_COLOUR_SET"))
            gSettings.displayColorSet = std::atoi(set);
        gSettings.displayMenuSize = 24;
        gSettings.displayW = gSettings.displayH = 0;
        gSettings.displayState = 0;
        gSettings.displayCommandHistory = 1;
        SetApplicationFolder(juce::File((root.path / "app").string()));
        Executed().clear();
        Report::ClearLog();
    }

    void TearDown() override
    {
        // Alerts go first so that none is modal while the window closes; the second call takes any
        // that closing brings up.
        CloseAlerts();
        CloseWindow();
        CloseAlerts();
        delete gTranslations;
        gTranslations = nullptr;
        SetApplicationFolder(savedAppFolder);
        gSettings = *saved;
    }

    static void LoadDefaults() { TestSupport::LoadDefaultSettings("window-defaults"); }

    std::filesystem::path ProfileFolder() const { return root.path / "Test"; }

    MainWindow& OpenWindow()
    {
        // The old window is destroyed before the new one is built, so two never exist together.
        CloseWindow();
        window = std::make_unique<MainWindow>();
        if (gCommand != nullptr)
            gCommand->SetCallback(&RecordId);
        GuiTest::Settle();
        return *window;
    }

    void CloseWindow()
    {
        if (window == nullptr)
            return;
        window.reset();
        GuiTest::Settle();
    }

    // Languages 1 to n in the application's "Lang" folder, and the table.
    void MakeLanguages(int n)
    {
        // The files must be there before ScanLanguages runs; n = 2 writes L1.txt and L2.txt.
        for (int i = 1; i <= n; ++i)
            WriteFile(root.path / "app" / "Lang" / ("L" + std::to_string(i) + ".txt"),
                      "(name, Language " + std::to_string(i) + ")\n");
        delete gTranslations;
        gTranslations = new Translations();
        gTranslations->ScanLanguages();
    }

    Position9 MachinePosition()
    {
        // The guard is held until the return value has been copied.
        std::lock_guard<PiRecursiveMutex> guard(gMachineState->lock);
        return gMachineState->machinePosition;
    }

    // Declared first and so destroyed last, after the window.
    TestSupport::TempDir root{"brev-window"};
    std::unique_ptr<SettingsStruct> saved;
    juce::File savedAppFolder;
    std::unique_ptr<MainWindow> window;
};

} // namespace MainWindowTest
