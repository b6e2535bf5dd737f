// The user-interface settings pages in the running program, operated with
// xdotool: a position row's axis, the colour set, a key captured in the
// Shortcuts table; OK stores them (and the main window takes the colours),
// Cancel leaves the profile's files as they were.

#include "SettingsE2ESupport.h"

#include "ui_toolkit/XGrab.h"

#include <cstring>
#include <vector>

using namespace SettingsE2E;

namespace
{
void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Places in the settings window's content (778 x 378 at the smallest size):
// the page list's rows, 22 high, and the page in its viewport at (175, 2).
const int kPageX = 175, kPageY = 2;
int ListRowY(int row)
{
    return 2 + row * 22 + 11;
}

class UiPagesE2E : public SettingsWindowE2E
{
protected:
    UiPagesE2E() { reversedKeys = false; }
    void SetUp() override
    {
        SettingsWindowE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        main = LargestWindow("Brevantic");
        ASSERT_GT(main.width, 0);
    }
    void WriteSettings(MySettings& store) override
    {
        store.WriteInt("displayColorSet", 1);
        store.WriteInt("settingsPageNumber", 0);
    }

    // The largest visible window of the title (the main window's frame may
    // hold windows of the same name).
    static TestSupport::WindowBox LargestWindow(const std::string& title)
    {
        TestSupport::WindowBox best;
        std::istringstream ids(TestSupport::Capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
        std::string id;
        while (ids >> id)
        {
            TestSupport::WindowBox box;
            box.id = id;
            TestSupport::ReadGeometry(box);
            if (box.width * box.height > best.width * best.height)
                best = box;
        }
        return best;
    }
    bool WaitSettings(const std::string& piece)
    {
        return WaitFile([&] { return folder.SettingsText().find(piece) != std::string::npos; });
    }
    // Pixels of the main window in the colour.
    int CountMain(juce::Colour colour)
    {
        const juce::Image image = GuiTest::GrabScreenArea({main.x, main.y, main.width, main.height});
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt(x, y).withAlpha(1.0f) == colour ? 1 : 0;
        return n;
    }

    // The most common colours of the main window, for a failure's message.
    std::string CommonColours()
    {
        const juce::Image image = GuiTest::GrabScreenArea({main.x, main.y, main.width, main.height});
        std::map<juce::uint32, int> count;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ++count[image.getPixelAt(x, y).getARGB()];
        std::vector<std::pair<int, juce::uint32>> sorted;
        for (const auto& [c, n] : count)
            sorted.emplace_back(n, c);
        std::sort(sorted.rbegin(), sorted.rend());
        std::string out = "window " + std::to_string(main.x) + "," + std::to_string(main.y) + " "
                          + std::to_string(main.width) + "x" + std::to_string(main.height) + ", grabbed "
                          + std::to_string(image.getWidth()) + "x" + std::to_string(image.getHeight()) + ":";
        for (size_t i = 0; i < sorted.size() && i < 6; ++i)
            out += " " + juce::String::toHexString(static_cast<int>(sorted[i].second)).toStdString() + " "
                   + std::to_string(sorted[i].first);
        return out;
    }

    TestSupport::WindowBox main;
};
} // namespace

TEST_F(UiPagesE2E, PositionRowAndColourSetAreStoredAndTheColoursApplied)
{
    const juce::Colour lightBackground(0xffe6e6e6u);
    const int before = CountMain(lightBackground);

    TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    // "Position" (list row 3): "Row 1:" at (150, 148) on the page, showing "X";
    // its menu opens on "X", the next item is "Y".
    ClickAt(content, 80, ListRowY(3));
    ChooseInMenu(content, kPageX + 150 + 60, kPageY + 148 + 11, 1);
    // "Colors" (list row 5): "Color set:" at (150, 65), showing "Medium".
    ClickAt(content, 80, ListRowY(5));
    ChooseInMenu(content, kPageX + 150 + 60, kPageY + 65 + 11, 1);
    ClickOk(content);
    ASSERT_TRUE(WaitClosed()) << host.Out();

    EXPECT_TRUE(WaitSettings("<displayColorSet>2<")) << folder.SettingsText();
    EXPECT_EQ(folder.SettingsInt("displayAxisOrder0"), 1);
    EXPECT_NE(folder.SettingsText().find("<displayAxisOrder1>-1<"), std::string::npos) << folder.SettingsText();
    EXPECT_EQ(folder.SettingsInt("displayAxisOrder2"), 2);

    // The main window repaints in the light set: its panels' background.
    int after = 0;
    for (int i = 0; i < 50 && after <= before + 20000; ++i)
    {
        Pause(100);
        after = CountMain(lightBackground);
    }
    EXPECT_GT(after, before + 20000) << "before " << before << "; " << CommonColours();
}

TEST_F(UiPagesE2E, AKeyCapturedInTheShortcutsTableIsWrittenOnOk)
{
    TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    // "Shortcuts" (list row 6); the table at (50, 81) on the page, its header
    // 28 high; row 1 is "Close" of "File", its "Code" cell from x 266 to 361.
    ClickAt(content, 80, ListRowY(6));
    ClickAt(content, kPageX + 50 + 1 + 215 + 47, kPageY + 81 + 1 + 28 + 22 + 11);
    Xdotool("key F11");
    Pause(300);
    ClickOk(content);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    std::string keys;
    for (int i = 0; i < 50 && keys.find("File/Close=") == std::string::npos; ++i)
    {
        Pause(100);
        keys = ReadBytes(profile / "Keys.txt");
    }
    EXPECT_NE(keys.find("File/Close=268435656\n"), std::string::npos) << keys;
}

TEST_F(UiPagesE2E, CancelLeavesSettingsAndKeysUnchanged)
{
    const std::string settingsBefore = ReadBytes(profile / "Settings.settings");
    const std::string keysBefore = ReadBytes(profile / "Keys.txt");
    TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    ClickAt(content, 80, ListRowY(6));
    ClickAt(content, kPageX + 50 + 1 + 215 + 47, kPageY + 81 + 1 + 28 + 22 + 11);
    Xdotool("key F11");
    Pause(300);
    ClickAt(content, 80, ListRowY(3));
    ChooseInMenu(content, kPageX + 150 + 60, kPageY + 148 + 11, 1);
    ClickCancel(content);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    Pause(500);
    // The page shown was remembered in the running settings only.
    EXPECT_EQ(ReadBytes(profile / "Settings.settings"), settingsBefore);
    EXPECT_EQ(ReadBytes(profile / "Keys.txt"), keysBefore);
}
