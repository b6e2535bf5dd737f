// The Jogging page in the running program, in inches: a step distance typed
// and OK stores it in millimetres, and the step-jog key then moves the
// simulated machine by that step; Cancel stores nothing.

#include "SettingsE2ESupport.h"

#include <cmath>
#include <string>

using namespace SettingsE2E;

namespace
{
// The number under a key of the settings file's text; NaN when missing.
double SettingsDouble(const std::string& text, const std::string& key)
{
    const std::string open = "<" + key + ">";
    const size_t at = text.find(open);
    return at == std::string::npos ? std::nan("") : std::atof(text.c_str() + at + open.size());
}

class JoggingPageE2E : public SettingsWindowE2E
{
protected:
    void WriteSettings(MySettings& store) override { store.WriteInt("units", 1); }

    // The row of a page in the settings window's list; -1 when not listed.
    int PageRow(const std::string& name)
    {
        host.Write("pages\n");
        const std::string line = " " + name + "\n";
        if (!host.WaitOut(line))
            return -1;
        const std::string out = host.Out();
        const size_t end = out.find(line);
        const size_t start = out.rfind("page ", end);
        return start == std::string::npos ? -1 : std::atoi(out.c_str() + start + 5);
    }

    // The Jogging page selected in the list, "Step Distance:" typed.
    void TypeStep(const TestSupport::WindowBox& content, const std::string& text)
    {
        const int row = PageRow("301 Control:Jogging");
        ASSERT_GE(row, 0) << host.Out();
        // The list at (2, 2), 22 pixels a row.
        ClickAt(content, 60, 2 + 22 * row + 11);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The page sits in the viewport at (175, 2); the step's box at (150, 65).
        ClickAt(content, 175 + 150 + 40, 2 + 65 + 11);
        Xdotool("key ctrl+a");
        Xdotool("type --delay 20 '" + text + "'");
        Xdotool("key Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
};
} // namespace

TEST_F(JoggingPageE2E, AStepTypedInInchesMovesTheMachineByIt)
{
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    TypeStep(content, "0.5");
    // OK: the second 80-pixel cell from the right of the bottom strip.
    ClickAt(content, content.width - 2 - 120, content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed()) << host.Out();

    double step = 0;
    for (int i = 0; i < 100; ++i)
    {
        step = SettingsDouble(folder.SettingsText(), "jogStep");
        if (std::fabs(step - 12.7) < 1e-9)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NEAR(step, 12.7, 1e-9) << folder.SettingsText();

    // Shift+Ctrl+Right, the default key of "Jog Axis X+ Step": one step of
    // 0.5 in (the machine position is in millimetres).
    State before;
    ASSERT_TRUE(LastState(host.Out(), before));
    // The closed window took the keyboard focus with it, and without a
    // window manager nobody hands it back.
    bool focused = false;
    for (int i = 0; i < 50 && !focused; ++i)
    {
        (void)!std::system("timeout 5 xdotool search --onlyvisible --name '^Brevantic$' windowfocus >/dev/null 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        focused = TestSupport::Capture("xdotool getwindowfocus getwindowname 2>/dev/null") == "Brevantic\n";
    }
    ASSERT_TRUE(focused);
    Xdotool("keydown shift+ctrl+Right");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool("keyup shift+ctrl+Right");
    EXPECT_TRUE(WaitState(host, [&](const State& s) { return s.idle && std::fabs(s.x - (before.x + 12.7)) < 0.002; }))
        << "from " << before.x << "\n" << host.Out();
}

TEST_F(JoggingPageE2E, CancelStoresNoStep)
{
    const std::string settingsBefore = ReadBytes(profile / "Settings.settings");
    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    TypeStep(content, "0.75");
    ClickAt(content, content.width - 2 - 40, content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed()) << host.Out();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReadBytes(profile / "Settings.settings"), settingsBefore);
}
