// The fixtures' keeper of the machine globals puts back what a test replaced.

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

#include "MachineFixture.h"

namespace
{

// Plants a known engine, machine state and settings for the test's length
// (the globals of before come back at its end).
class MachineFixtureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gMotionEngine = engine.get();
        gMachineState = machine.get();
        gSettings.cycleTime = 0.004;
        gSettings.motorStepsPerUnit[8] = 25.0;
        wcsncpy(gSettings.profileName, L"Kept", 4096);
    }

    static void ExpectKnownGlobals(MotionEngine* e, MachineState* m)
    {
        EXPECT_EQ(gMotionEngine, e);
        EXPECT_EQ(gMachineState, m);
        EXPECT_EQ(gSettings.cycleTime, 0.004);
        EXPECT_EQ(gSettings.motorStepsPerUnit[8], 25.0);
        EXPECT_STREQ(gSettings.profileName, L"Kept");
    }

    // Replaces every global the keeper saves.
    void ReplaceAll()
    {
        gMotionEngine = otherEngine.get();
        gMachineState = otherMachine.get();
        MachineFixture::SetTestMotors();
        wcsncpy(gSettings.profileName, L"Other", 4096);
    }

    MachineFixture::SavedMachineGlobals outer; // the globals of before, back after the test
    std::unique_ptr<MotionEngine> engine = std::make_unique<MotionEngine>();
    std::unique_ptr<MotionEngine> otherEngine = std::make_unique<MotionEngine>();
    std::unique_ptr<MachineState> machine = std::make_unique<MachineState>();
    std::unique_ptr<MachineState> otherMachine = std::make_unique<MachineState>();
};

TEST_F(MachineFixtureTest, EverythingComesBackAtTheEnd)
{
    {
        MachineFixture::SavedMachineGlobals kept;
        ReplaceAll();
        EXPECT_EQ(gSettings.cycleTime, 0.001);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(gSettings.motorStepsPerUnit[i], 1000.0) << i;
    }
    ExpectKnownGlobals(engine.get(), machine.get());
}

// Restore() puts everything back at once and only once: what the test sets
// after it stays.
TEST_F(MachineFixtureTest, RestoreEarlyThenNotAgain)
{
    {
        MachineFixture::SavedMachineGlobals kept;
        ReplaceAll();
        kept.Restore();
        ExpectKnownGlobals(engine.get(), machine.get());
        EXPECT_EQ(kept.Settings().cycleTime, 0.004);
        gSettings.cycleTime = 0.002;
        gMotionEngine = nullptr;
    }
    EXPECT_EQ(gSettings.cycleTime, 0.002);
    EXPECT_EQ(gMotionEngine, nullptr);
}

// The pointers alone: the settings the test changed stay.
TEST_F(MachineFixtureTest, PointersOnlyLeaveTheSettings)
{
    {
        MachineFixture::SavedMachinePointers kept;
        ReplaceAll();
    }
    EXPECT_EQ(gMotionEngine, engine.get());
    EXPECT_EQ(gMachineState, machine.get());
    EXPECT_EQ(gSettings.cycleTime, 0.001);
    EXPECT_STREQ(gSettings.profileName, L"Other");
}

} // namespace
