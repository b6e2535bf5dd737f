// The save and open dialogs: where they start, what they offer, the busy
// overlay around them and the names they give back; the toolkit's own save
// dialog driven by an operator's keys and clicks.

#include "FileCmdsSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "XdoToolSupport.h"

using namespace FileCmdsTest;
using TestSupport::Capture;
using TestSupport::Shell;

// The chosen name: no dot gets the kind's extension, any dot is kept, a
// cancel stays empty.
TEST_F(FileCommands, SaveDialogNamesAndStart)
{
    const juce::File folder = TempFile("out");
    folder.createDirectory();
    struct Case
    {
        int kind;
        const char* typed;      // empty: cancelled
        const char* expected;   // empty: nothing chosen
    };
    const Case cases[] = {
        {1, "part", "part.nc"},         {1, "part.old", "part.old"}, {1, "my.part.v2", "my.part.v2"},
        {1, "part.", "part."},          {2, "plan", "plan.dxf"},     {6, "points", "points.csv"},
        {1001, "shop", "shop.settings"}, {1, "", ""},
        {1, "v1.0/part", "v1.0/part.nc"},   // a dot in a folder is not the name's
    };
    for (const Case& c : cases)
    {
        gChooser.answer = *c.typed ? folder.getChildFile(c.typed) : juce::File();
        const juce::File got = ShowFileDialogSave(c.kind, folder);
        const juce::File expected = *c.expected ? folder.getChildFile(c.expected) : juce::File();
        EXPECT_EQ(expected, got) << c.typed;
        const FileChooserRequest& r = gChooser.requests.back();
        EXPECT_TRUE(r.save);
        EXPECT_EQ(juce::String("Save"), r.title);
        EXPECT_EQ(juce::String("*"), r.patterns) << "the toolkit's dialog offers every file";
        EXPECT_FALSE(r.native);
        EXPECT_EQ(folder.getChildFile(GetFileDialogKind(c.kind).extension), r.start) << c.kind;
    }
}

// Starting places: the given folder, else the folder of the last opened
// file, else the working folder; the native dialog filters by the kind.
TEST_F(FileCommands, DialogStartsAndFilters)
{
    const juce::File last = TempFile("last");
    last.createDirectory();
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    gChooser.answer = juce::File();

    CopyToWide(gSettings.fileLastOpen, 1040, 1039, last.getChildFile("old.nc").getFullPathName());
    ShowFileDialogSave(1, {});
    EXPECT_EQ(last.getChildFile(".nc"), gChooser.requests.back().start);
    ShowFileDialogOpen(2, {});
    EXPECT_EQ(last, gChooser.requests.back().start);
    EXPECT_FALSE(gChooser.requests.back().save);
    EXPECT_EQ(juce::String("Open"), gChooser.requests.back().title);

    CopyToWide(gSettings.fileLastOpen, 1040, 1039, TempFile("gone/old.nc").getFullPathName());
    ShowFileDialogSave(6, TempFile("missing"));
    EXPECT_EQ(cwd.getChildFile(".csv"), gChooser.requests.back().start);
    ShowFileDialogOpen(6, {});
    EXPECT_EQ(cwd, gChooser.requests.back().start);

    gSettings.displayDialogNative = 1;
    ShowFileDialogSave(2, last);
    EXPECT_TRUE(gChooser.requests.back().native);
    EXPECT_EQ(juce::String("*.dxf;*"), gChooser.requests.back().patterns);
    ShowFileDialogOpen(0, last);
    EXPECT_TRUE(gChooser.requests.back().patterns.startsWith("*;*.nc;"));
}

// The busy overlay is shown while the dialog is open and put back as it was.
TEST_F(FileCommands, DialogsShowTheBusyOverlay)
{
    for (const bool before : {false, true})
    {
        recordingForm.SetBusy(before);
        gChooser.busyDuring.clear();
        ShowFileDialogOpen(1, {});
        ShowFileDialogSave(1, {});
        EXPECT_EQ((std::vector<bool>{true, true}), gChooser.busyDuring);
        EXPECT_EQ(before, recordingForm.IsBusy());
    }
}

// The toolkit's own save dialog (displayDialogNative 0): the operator
// replaces the proposed ".nc" by "part" and presses Return; the result is
// part.nc in the starting folder. Cancel gives an empty file.
TEST_F(FileCommands, SaveDialogTakesATypedName)
{
    if (Shell("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    SetFileChooserFunction(nullptr);
    const juce::File folder = TempFile("typed here");
    folder.createDirectory();

    for (const bool cancel : {false, true})
    {
        std::atomic<bool> done{false};
        std::thread operatorHands([&] {
            const TestSupport::WindowBox box = TestSupport::WaitForWindow("Save", done);
            if (box.id.empty())
                return;
            const int x = box.x, y = box.y, w = box.width, h = box.height;
            const std::string clickCancel = TestSupport::ClickCommand(x + w - 148, y + h - 24);
            if (cancel)
            {
                Shell(clickCancel);
                return;
            }
            // The file-name box above the buttons: select its text, type over it.
            Shell(TestSupport::ClickCommand(x + w / 2, y + h - 64));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Shell("xdotool key ctrl+a");
            Shell("xdotool type --delay 5 'part'");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Shell("xdotool key Return");
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done)
                Shell(clickCancel);
        });
        const juce::File chosen = ShowFileDialogSave(1, folder);
        done = true;
        operatorHands.join();
        if (cancel)
            EXPECT_EQ(juce::File(), chosen);
        else
            EXPECT_EQ(folder.getChildFile("part.nc"), chosen) << chosen.getFullPathName();
    }
}
