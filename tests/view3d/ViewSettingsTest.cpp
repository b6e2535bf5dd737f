#include "ui/view3d/DottedGeometry.h"
#include "ui/view3d/ViewSettings.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class ViewSettingsTest : public SceneTest::SettingsFixture
{
};

// Outside a frame the drawing code sees the settings as they are now.
TEST_F(ViewSettingsTest, OutsideAFrameFollowsTheSettings)
{
    gSettings.displayGrid = 1;
    gSettings.motionLimitPos[0] = 123.0;
    EXPECT_EQ(CurrentViewSettings().displayGrid, 1);
    gSettings.displayGrid = 0;
    gSettings.motionLimitPos[0] = 456.0;
    EXPECT_EQ(CurrentViewSettings().displayGrid, 0);
    EXPECT_DOUBLE_EQ(CurrentViewSettings().motionLimitPos[0], 456.0);
    EXPECT_FLOAT_EQ(GetLimitRect(0).xmax, 456.0f + (float) gSettings.displayAxisOrigin[0]);
}

// Inside a frame the geometry is built from the frame's copy, whatever the
// global settings become meanwhile; the copy ends with the frame.
TEST_F(ViewSettingsTest, AFrameDrawsFromItsOwnCopy)
{
    gSettings.motionLimitNeg[0] = -10.0;
    gSettings.motionLimitPos[0] = 200.0;
    gSettings.displayAxisOrigin[0] = 5.0;
    gSettings.color3DGrid = 0xFF112233;
    ViewSettings frame;
    frame.CopyFrom(gSettings);

    gSettings.motionLimitNeg[0] = -50.0;
    gSettings.motionLimitPos[0] = 900.0;
    gSettings.displayAxisOrigin[0] = 0.0;
    gSettings.color3DGrid = 0xFF445566;
    {
        const ScopedFrameSettings use(frame);
        const LimitRect r = GetLimitRect(0);
        EXPECT_FLOAT_EQ(r.xmin, -5.0f);
        EXPECT_FLOAT_EQ(r.xmax, 205.0f);
        const DottedLines grid = CollectGrid(0);
        ASSERT_FALSE(grid.empty());
        EXPECT_EQ(SceneTest::ColourOf(grid[1].vertices.back()), juce::Colour(0xFF112233));

        // Another thread is outside any frame.
        float otherXmax = 0;
        std::thread([&] { otherXmax = GetLimitRect(0).xmax; }).join();
        EXPECT_FLOAT_EQ(otherXmax, 900.0f);
    }
    EXPECT_FLOAT_EQ(GetLimitRect(0).xmax, 900.0f);
}

// Every field is copied, arrays whole.
TEST_F(ViewSettingsTest, CopyTakesEveryAxisOfTheArrays)
{
    for (int i = 0; i < kSettingsAxes; ++i)
    {
        gSettings.displayAxisEnabled[i] = i % 2;
        gSettings.displayAxisOrigin[i] = 1.5 * i;
        gSettings.motorLimitPos[i] = 10.0 + i;
    }
    ViewSettings s;
    s.CopyFrom(gSettings);
    for (int i = 0; i < kSettingsAxes; ++i)
    {
        EXPECT_EQ(s.displayAxisEnabled[i], i % 2) << i;
        EXPECT_DOUBLE_EQ(s.displayAxisOrigin[i], 1.5 * i) << i;
        EXPECT_DOUBLE_EQ(s.motorLimitPos[i], 10.0 + i) << i;
    }
}
} // namespace
