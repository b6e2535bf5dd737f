// The open file dialog: the kinds' filters and starting places, and the
// toolkit's own dialog driven by typed keys.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/FileDialogs.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "TestSupport.h"
#include "XdoToolSupport.h"

namespace fs = std::filesystem;
using TestSupport::Capture;
using TestSupport::Shell;

TEST(FileDialogs, KindsAndPatterns)
{
    struct Case
    {
        int kind;
        const char* extension;
        const char* patterns;
    };
    const Case cases[] = {
        {1, ".nc", "*.nc;*.tap;*.cnc;*.iso;*.gcode;*.ncf;*.txt;*"},
        {2, ".dxf", "*.dxf;*"},
        {3, ".plt", "*.plt;*.plo;*.hg;*.hgl;*.hpg;*.hpgl;*.hpgl2;*"},
        {5, ".ncd", "*.ncd;*.nc;*.drl;*.drd;*.txt;*"},
        {6, ".csv", "*.csv;*"},
        {1001, ".settings", "*.settings;*"},
    };
    for (const Case& c : cases)
    {
        const FileDialogKind k = GetFileDialogKind(c.kind);
        EXPECT_EQ(juce::String(c.extension), k.extension) << c.kind;
        EXPECT_EQ(juce::String(c.patterns), FilterToPatterns(k.filter)) << c.kind;
        EXPECT_TRUE(k.filter.endsWith("|All Files|*")) << c.kind;
    }
    const FileDialogKind mixed = GetFileDialogKind(0);
    EXPECT_TRUE(mixed.extension.isEmpty());
    EXPECT_TRUE(mixed.filter.startsWith("All Files|*|G-Code Files|"));
    EXPECT_TRUE(mixed.filter.contains("|NC Drill Files|*.ncd;*.nc;*.drl;*.drd|CSV Files|*.csv"));
    EXPECT_TRUE(mixed.filter.endsWith("|CSV Files|*.csv"));
    EXPECT_EQ(GetFileDialogKind(0).filter, GetFileDialogKind(77).filter);
    // The gerber list: the dialog offers fewer extensions than the import knows.
    EXPECT_TRUE(GetFileDialogKind(4).filter.startsWith("Gerber Files|*.gbr;*.gbl;"));
}

TEST(FileDialogs, StartingPlace)
{
    const fs::path temp = fs::temp_directory_path() / ("app-dialog-" + std::to_string(::getpid()));
    fs::create_directories(temp / "last");
    std::ofstream(temp / "part.nc") << "G0\n";
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File part(juce::String(temp.string() + "/part.nc"));

    CopyToWide(gSettings.fileLastOpen, 1040, 1039, juce::String(temp.string() + "/last/old.nc"));
    EXPECT_EQ(part, GetFileDialogStart(part));
    EXPECT_EQ(juce::File(juce::String(temp.string() + "/last")), GetFileDialogStart(juce::File(juce::String(temp.string() + "/gone.nc"))));
    EXPECT_EQ(juce::File(juce::String(temp.string() + "/last")), GetFileDialogStart({}));
    CopyToWide(gSettings.fileLastOpen, 1040, 1039, juce::String(temp.string() + "/gone/old.nc"));
    EXPECT_EQ(cwd, GetFileDialogStart({}));
    CopyToWide(gSettings.fileLastOpen, 1040, 1039, "");
    EXPECT_EQ(cwd, GetFileDialogStart({}));
    fs::remove_all(temp);
}

// The toolkit's own dialog (displayDialogNative 0): the file-name box is
// clicked, a path typed and Return pressed, as an operator does; Cancel
// gives an empty result.
TEST(FileDialogs, OpenTakesATypedPath)
{
    if (Shell("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    const fs::path temp = fs::temp_directory_path() / ("app-dialog-open-" + std::to_string(::getpid()));
    fs::create_directories(temp / "my dir");
    const fs::path part = temp / "my dir" / "part one.nc";
    std::ofstream(part) << "G0 X1\n";
    gSettings.displayDialogNative = 0;
    CopyToWide(gSettings.fileLastOpen, 1040, 1039, "");

    for (const bool cancel : {false, true})
    {
        std::atomic<bool> done{false};
        std::thread operatorHands([&] {
            // The dialog's window, its geometry, then a click into the file-name box.
            const TestSupport::WindowBox box = TestSupport::WaitForWindow("Open", done);
            if (box.id.empty())
                return;
            const int x = box.x, y = box.y, w = box.width, h = box.height;
            if (const char* shot = std::getenv("BREV_DIALOG_SHOT"))
                Shell("xwd -root -silent > " + std::string(shot));
            // The file-name box, above the buttons; the click gives the dialog
            // the keyboard focus.
            Shell(TestSupport::ClickCommand(x + w / 2, y + h - 64));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // The Cancel button, left of Open in the bottom row.
            const std::string clickCancel = TestSupport::ClickCommand(x + w - 148, y + h - 24);
            if (cancel)
            {
                Shell(clickCancel);
                return;
            }
            // Return on a full path goes to its folder and names the file;
            // Return again opens it.
            Shell("xdotool type --delay 5 '" + part.string() + "'");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Shell("xdotool key Return");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Shell("xdotool key Return");
            // A dialog still open (the text went elsewhere) is cancelled, so
            // the test fails instead of waiting for ever.
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done)
                Shell(clickCancel);
        });
        const juce::File chosen = ShowFileDialogOpen(0, juce::File(juce::String(temp.string())));
        done = true;
        operatorHands.join();
        if (cancel)
            EXPECT_EQ(juce::File(), chosen);
        else
            EXPECT_EQ(juce::File(juce::String(part.string())), chosen) << chosen.getFullPathName();
    }
    fs::remove_all(temp);
}
