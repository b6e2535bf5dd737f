// layout.png of the ui-snapshot tool: the main form at 1150 x 622 with its
// toolbars, columns and the 3D view's placeholder, in the dark and light sets.

#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <fstream>

namespace
{
juce::Image RunTool(int set, const std::filesystem::path& dir, const std::filesystem::path& profile)
{
    const TestSupport::ProgramRun run = TestSupport::RunProgram(
        {BREV_UI_SNAPSHOT, "--colour-set", std::to_string(set), "--profile", profile.string(), dir.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return juce::ImageFileFormat::loadFrom(juce::File((dir / "layout.png").string()));
}

// Some pixel clearly red (the button may show at half alpha when disabled).
bool AnyRed(const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour c = image.getPixelAt(x, y);
            if (c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60)
                return true;
        }
    return false;
}

TEST(LayoutPicture, DarkAndLight)
{
    TestSupport::TempDir profiles("brev-layout");
    const auto profile = profiles.path / "Shot";
    std::filesystem::create_directories(profile);
    std::ofstream(profile / "BtnBottom.txt") << "Machine.Start \"Go\"\n";
    for (int set : {0, 2})
    {
        SCOPED_TRACE(set);
        TestSupport::TempDir dir("brev-layout-shot");
        const juce::Image image = RunTool(set, dir.path, profile);
        ASSERT_TRUE(image.isValid());
        ASSERT_EQ(image.getWidth(), 1150);
        ASSERT_EQ(image.getHeight(), 622);
        // The 3D view's placeholder in its background colour (black).
        EXPECT_TRUE(GuiTest::ColourNear(image.getPixelAt(500, 300), juce::Colour(0xFF000000), 2));
        // The red emergency-stop icon at the top left.
        EXPECT_TRUE(AnyRed(image, {0, 0, 42, 42}));
        // The bottom toolbar from the profile's file, above the tab row.
        EXPECT_FALSE(GuiTest::ColourNear(image.getPixelAt(10, 575), image.getPixelAt(10, 300), 2));
    }
}
} // namespace
