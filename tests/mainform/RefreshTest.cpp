// The main form's periodic refresh: the LED and the buffer bar, the command
// states, the executing line and the one-time checks.

#include "MainFormTestSupport.h"

#include "core/MotionCmd.h"
#include "settings/Settings.h"

#include <cmath>

namespace
{
using namespace MainFormTest;

// Steps the form's refresh by hand: a test writes the fixture's machine state, calls
// gUIStateManager.OnTick() and reads back the LED, the buffer bar, the table's refresh count or
// the panel's selections. No timer has to fire, so tick counts are exact. Where the LED matters,
// ten ticks go first, because it stays grey until the tenth. Grey then means no open connection,
// red a buffer in use, orange a refused firmware with an empty buffer, and green the rest or a
// busy form.
const juce::Colour kGrey(0xFF555555), kGreen(0xFF006400), kOrange(0xFFFF4500), kRed(0xFFFF0000);

class Refresh : public FormEnv
{
protected:
    // The machine state as a status gives it, without a driver.
    void SetStatus(bool open, bool firmware, double util)
    {
        // Held for all the fields, so that a reader taking the same lock sees the old status or
        // the new one, not a mixture. The output bits and sourceIndex are not touched here; tests
        // that need them write them directly.
        std::lock_guard<PiRecursiveMutex> guard(machine.lock);
        machine.isOpen = open;
        machine.firmwareOk = firmware;
        machine.controllerType = open ? 258 : 0;
        machine.bufferUtil = util;
        machine.isValid = open;
    }
    juce::Colour Led() { return Comp().GetLED().GetColour(); }
};

TEST_F(Refresh, LedGreyUntilTheTenthTickThenGreen)
{
    // Connected before the form opens, so the nine grey ticks come from the delay and not from a
    // closed connection.
    ConnectSim();
    OpenForm();
    for (int i = 1; i <= 9; ++i)
    {
        gUIStateManager.OnTick();
        EXPECT_EQ(Led(), kGrey) << "tick " << i;
    }
    gUIStateManager.OnTick();
    EXPECT_EQ(Led(), kGreen);
    EXPECT_EQ(Comp().GetBufferValue(), 0.0);
}

TEST_F(Refresh, BufferUseAndLed)
{
    MakeTable();
    OpenForm();
    SetStatus(true, true, 0.0);
    Ticks(10);
    struct Row
    {
        // A small use is raised to 0.01 (0.005 shows as 0.01) and a full or overfull buffer stops
        // at 0.9999, infinity included. NaN and negative values count as empty. Red goes before
        // orange: refused firmware with 0.3 in use is red. A closed connection gives 0 and grey
        // whatever the use says.
        bool open, firmware;
        double util;
        double bar;
        juce::Colour led;
    } rows[] = {
        {true, true, 0.005, 0.01, kRed},
        {true, true, 1.0, 0.9999, kRed},
        {true, true, 9.0 / 7.0, 0.9999, kRed},
        {true, true, HUGE_VAL, 0.9999, kRed},
        {true, true, 0.5, 0.5, kRed},
        {true, true, std::nan(""), 0.0, kGreen},
        {true, true, -0.25, 0.0, kGreen},
        {true, true, 0.0, 0.0, kGreen},
        {true, false, 0.0, 0.0, kOrange},
        {true, false, 0.3, 0.3, kRed},
        {false, false, 0.3, 0.0, kGrey},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.util);
        SetStatus(row.open, row.firmware, row.util);
        gUIStateManager.OnTick();
        EXPECT_EQ(Comp().GetBufferValue(), row.bar);
        EXPECT_EQ(Led(), row.led);
    }
    // SetStatus writes the fixture's own object, so the open status with 0.5 in use would turn the
    // LED red if it were still read. Grey shows that a null pointer counts as not connected. The
    // pointer is put back afterwards.
    gMachineState = nullptr;
    SetStatus(true, true, 0.5);
    gUIStateManager.OnTick();
    EXPECT_EQ(Led(), kGrey);
    gMachineState = &machine;
}

// While a worker shows progress the LED stays green and the bar keeps its value.
TEST_F(Refresh, BusyFormKeepsGreenAndTheBar)
{
    OpenForm();
    SetStatus(true, true, 0.0);
    Ticks(10);
    SetStatus(true, true, 0.4);
    gUIStateManager.OnTick();
    EXPECT_EQ(Led(), kRed);
    // Busy hides the buffer's use from both displays: at 0.8 the LED goes from red to green and
    // the bar stays at 0.4. A lost connection still wins, turning the LED grey, but even then the
    // bar is not reset to 0.
    form->SetBusy(true);
    SetStatus(true, true, 0.8);
    gUIStateManager.OnTick();
    EXPECT_EQ(Led(), kGreen);
    EXPECT_EQ(Comp().GetBufferValue(), 0.4);
    SetStatus(false, false, 0.0);
    gUIStateManager.OnTick();
    EXPECT_EQ(Led(), kGrey);
    EXPECT_EQ(Comp().GetBufferValue(), 0.4);
    form->SetBusy(false);
}

// An output change recomputes the command states once; nothing changing
// recomputes nothing.
TEST_F(Refresh, OutputChangeRecomputesTheStatesOnce)
{
    Command& table = MakeTable();
    OpenForm();
    SetStatus(true, true, 0.0);
    Ticks(10);
    // Taken after the first ten ticks, so recomputations made while the form starts up are not
    // counted.
    const int before = table.GetRefreshCount();
    Ticks(5);
    EXPECT_EQ(table.GetRefreshCount(), before);
    // Five ticks see the new value but only the first finds a difference, hence one recomputation
    // and not five. Setting all 32 bits below is again a single change.
    machine.output = 0x4;
    Ticks(5);
    EXPECT_EQ(table.GetRefreshCount(), before + 1);
    EXPECT_EQ(Led(), kGreen);
    machine.output = 0xFFFFFFFF;
    Ticks(3);
    EXPECT_EQ(table.GetRefreshCount(), before + 2);
}

// The executing record's line is selected once; line 0 and an index
// outside the ring select nothing.
TEST_F(Refresh, ExecutingLineSelection)
{
    MotionEngine& e = MakeEngine(false);
    OpenForm();
    SetStatus(true, true, 0.0);
    Ticks(10);
    MotionCmdBuffer& ring = e.GetBuffer();
    const int lines[] = {3, 0, 7, 7, 9};
    for (int line : lines)
    {
        MotionCmd::Data d{};
        d.type = MotionCmd::Delay;
        d.lineIndex = line;
        ASSERT_TRUE(ring.Write(&d));
    }
    // Written records may still be pending, so either a successful flush or five unread records
    // will do here; the next check then insists on five.
    ASSERT_TRUE(ring.FlushPending() || ring.GetUnread() == 5);
    ASSERT_EQ(ring.GetUnread(), 5);
    for (int i = 0; i < 5; ++i)
        ring.Read();
    ring.SetSentIdx(4);
    for (int index : {1, 1, 2, 3, 4, 4, 1000000, -5})
    {
        machine.sourceIndex = index;
        gUIStateManager.OnTick();
    }
    EXPECT_EQ(panel.GetAsyncSelections(), (std::vector<int>{7, 9}));
}

// The computer description is cut to its fields; a single-core computer
// gets the advice once.
TEST_F(Refresh, OneTimeChecks)
{
    // Makes any test computer look single-core; the fixture's TearDown sets the override back to
    // 0.
    MainForm::SetCpuCountOverride(1);
    OpenForm();
    Ticks(9);
    EXPECT_EQ(CountAlerts(), 0);
    // Runs well past the tick that makes the checks, so a count of 1 also shows that the advice is
    // not repeated.
    Ticks(20);
    GuiTest::Settle();
    EXPECT_EQ(CountAlerts(), 1);
    juce::AlertWindow* alert = FindAlert("dual core");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getDescription(), "Computer with at least dual core CPU is recommended for this software!");

    const juce::String os = juce::SystemStats::getOperatingSystemName() +
                            (juce::SystemStats::isOperatingSystem64Bit() ? " (64 bit)" : " (32 bit)");
    // The number in brackets is the overridden core count, not the real one.
    const juce::String cpu = juce::SystemStats::getCpuVendor() + " (1)";
    EXPECT_EQ(WideToString(gSettings.os, 32), os.substring(0, 31));
    EXPECT_EQ(WideToString(gSettings.cpu, 32), cpu.substring(0, 31));
    EXPECT_EQ(gSettings.mem, juce::SystemStats::getMemorySizeInMegabytes());
    EXPECT_EQ(WideToString(gSettings.gfx, 96), "");
    PressKey(*alert, juce::KeyPress::returnKey);
    EXPECT_TRUE(GuiTest::WaitFor([] { return FindAlert() == nullptr; }, 5));
}

// Texts longer than their fields are cut, leaving room for the terminating zero.
TEST_F(Refresh, ComputerDescriptionIsCutToItsFields)
{
    // The 32 characters of cpu are just one too many for a field of 32, the tightest case. The é
    // that starts gfx is two bytes in UTF-8 but one character, so a cut that counted bytes would
    // keep one character too few.
    const juce::String os = juce::String::repeatedString("o", 40), cpu = juce::String::repeatedString("c", 32);
    const juce::String gfx = juce::String::fromUTF8("\xc3\xa9") + juce::String::repeatedString("g", 120);
    MainForm::StoreComputerDescription(os, cpu, 123456, gfx);
    EXPECT_EQ(WideToString(gSettings.os, 32), os.substring(0, 31));
    EXPECT_EQ(WideToString(gSettings.cpu, 32), cpu.substring(0, 31));
    EXPECT_EQ(gSettings.mem, 123456);
    EXPECT_EQ(WideToString(gSettings.gfx, 96), gfx.substring(0, 95));
    EXPECT_EQ(gSettings.os[31], L'\0');
    EXPECT_EQ(gSettings.gfx[95], L'\0');
}

// A colour set changed under an open form shows at its next repaint.
TEST_F(Refresh, ColourSetChangeShowsAtTheNextRepaint)
{
    OpenForm();
    const juce::Point<int> inTab(400, 300);
    for (int set : {1, 0, 2, 3})
    {
        SCOPED_TRACE(set);
        gSettings.displayColorSet = set;
        // Taking the snapshot paints the form, and nothing else tells it of the new set. The
        // label's colour is therefore checked only after this line.
        const juce::Image shot = Comp().createComponentSnapshot(Comp().getLocalBounds());
        EXPECT_EQ(shot.getPixelAt(inTab.x, inTab.y), GetUIColour(3));
        EXPECT_EQ(Comp().GetStatusLabel().findColour(juce::Label::textColourId), GetUIColour(12));
    }
}
} // namespace
