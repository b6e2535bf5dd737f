// mainform.png of the ui-snapshot tool in every colour set: the tab's
// background, the LED and the progress bar's background.

#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "ui/toolkit/UIColours.h"

namespace
{
juce::Image RunTool(int set, const std::filesystem::path& dir)
{
    const TestSupport::ProgramRun run =
        TestSupport::RunProgram({BREV_UI_SNAPSHOT, "--colour-set", std::to_string(set), dir.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return juce::ImageFileFormat::loadFrom(juce::File((dir / "mainform.png").string()));
}

class MainFormPicture : public GuiTest::GuiFixture
{
protected:
    void TearDown() override
    {
        DeriveColourSet(3, 0xFF136C74u);
        GuiTest::GuiFixture::TearDown();
    }
};

TEST_F(MainFormPicture, ColourSets)
{
    DeriveColourSet(3, 0xFF136C74u);
    for (int set = 0; set <= 3; ++set)
    {
        SCOPED_TRACE(set);
        TestSupport::TempDir dir("brev-mainform");
        const juce::Image image = RunTool(set, dir.path);
        ASSERT_TRUE(image.isValid());
        ASSERT_EQ(image.getWidth(), 800);
        ASSERT_EQ(image.getHeight(), 600);
        gSettings.displayColorSet = set;
        // The tab's content area and the row of the tab bar.
        EXPECT_TRUE(GuiTest::ColourNear(image.getPixelAt(400, 300), GetUIColour(3)));
        EXPECT_TRUE(GuiTest::ColourNear(image.getPixelAt(400, 590), GetUIColour(3), 24));
        // The LED's core row (0.43 of its 19 pixels, less one): dark green
        // (connected, idle, firmware accepted); above and below it the
        // lamp's gradient pales towards white.
        EXPECT_TRUE(GuiTest::ColourNear(image.getPixelAt(800 - 21 + 9, 600 - 21 + 7), juce::Colour(0xFF006400), 12))
            << image.getPixelAt(800 - 21 + 9, 600 - 21 + 7).toDisplayString(true);
        // The right end of the half-full progress bar shows its background.
        const juce::Colour background = GetUIColour(2).contrasting(0.2f);
        EXPECT_TRUE(GuiTest::ColourNear(image.getPixelAt(800 - 153 + 90, 600 - 21 + 3), background, 2))
            << image.getPixelAt(800 - 153 + 90, 600 - 21 + 3).toDisplayString(true);
        // The buffer bar is empty.
        EXPECT_FALSE(GuiTest::ColourNear(image.getPixelAt(800 - 51 + 14, 600 - 21 + 9), background, 2));
    }
}
} // namespace
