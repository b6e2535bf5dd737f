// The motor pages in the running program: a value typed in inches on a
// page, then OK or Cancel; what the profile's settings file holds and how
// long the planner then takes for a rapid move on the saved profile.

#include "GcodeRunCall.h"
#include "SettingsE2ESupport.h"

#include <cmath>

using namespace SettingsE2E;

namespace
{
struct EditCase
{
    const char* page;
    const char* typed;    // into the X row, in inches
    const char* key;
    double stored;        // after OK; unused for Cancel
    bool ok;
    double time;          // gcode-run "time" of the rapid move afterwards; 0 not checked
};

class MotionPagesE2E : public SettingsWindowE2E, public ::testing::WithParamInterface<EditCase>
{
protected:
    // The window opens on the page, in inches.
    void WriteSettings(MySettings& store) override
    {
        store.WriteInt("units", 1);
        store.WriteInt("settingsPageNumber", PageRow(GetParam().page));
    }

    // The "time" of gcode-run on the profile for a rapid move of 100 mm
    // (the profile's unit is inches, so the program says millimetres);
    // -1 when missing. With engine, as a job of the real engine against the
    // simulated controller.
    double RapidTime(bool engine = false)
    {
        const fs::path program = fs::path(folder.path) / "rapid.nc";
        std::ofstream(program) << "G21 G0 X100\n";
        const GcodeRunCall::Output r = GcodeRunCall::Run(
            std::string(GCODE_RUN_PATH) + (engine ? " --engine" : "") + " --profile '" + profile.string() + "' '" + program.string() + "'",
            fs::path(folder.path) / "gcode-run.err");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const std::string& line : r.out)
            if (line.rfind("time ", 0) == 0)
                return std::strtod(line.c_str() + 5, nullptr);
        return -1.0;
    }

    double Stored(const char* key)
    {
        MySettings store(juce::File((profile / "Settings.settings").string()), "Settings");
        return store.ReadDouble(key, -1.0);
    }
};
} // namespace

TEST_P(MotionPagesE2E, AValueTypedInInchesIsStoredInMillimetres)
{
    const EditCase& c = GetParam();
    ASSERT_GE(PageRow(c.page), 0);
    EXPECT_NEAR(RapidTime(), 4.100, 1e-9);
    const std::string before = ReadBytes(profile / "Settings.settings");

    const TestSupport::WindowBox content = OpenSettings();
    ASSERT_FALSE(content.id.empty()) << host.Out() << host.Err();
    // The page sits in the viewport at (175, 2): its header row at y 65, the
    // X row below it at y 92; the slider's value box at the row's left.
    ClickAt(content, 175 + 150 + 40, 2 + 92 + 11);
    Xdotool(std::string("type --delay 20 '") + c.typed + "'");
    Xdotool("key Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // OK, or Cancel at the right.
    ClickAt(content, content.width - 2 - (c.ok ? 120 : 40), content.height - 2 - 17);
    ASSERT_TRUE(WaitClosed()) << host.Out();

    if (!c.ok)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(ReadBytes(profile / "Settings.settings"), before);
    }
    else
    {
        bool saved = false;
        for (int i = 0; i < 100 && !saved; ++i)
        {
            saved = std::abs(Stored(c.key) - c.stored) < 1e-9;
            if (!saved)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(saved) << c.key << " " << Stored(c.key) << "\n" << folder.SettingsText();
    }
    if (c.time > 0)
    {
        EXPECT_NEAR(RapidTime(), c.time, 1e-9);
        EXPECT_NEAR(RapidTime(true), c.time, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, MotionPagesE2E,
    ::testing::Values(EditCase{"102 Motors:Speed", "60", "motorMaxSpeed0", 25.4, true, 4.954},
                      EditCase{"101 Motors:StepsPerUnit", "254", "motorStepsPerUnit0", 10.0, true, 0.0},
                      EditCase{"102 Motors:Speed", "60", "motorMaxSpeed0", 0.0, false, 4.100}));
