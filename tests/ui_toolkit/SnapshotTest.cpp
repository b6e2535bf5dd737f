// The ui-snapshot tool: the separator's two lines and the heading label's
// text in the colours of every set, and its refusal of bad arguments.

#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <string>

using namespace GuiTest;

namespace
{

struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun RunTool(const juce::StringArray& args)
{
    std::vector<std::string> command{BREV_UI_SNAPSHOT};
    for (const juce::String& a : args)
        command.push_back(a.toStdString());
    const TestSupport::ProgramRun run = TestSupport::RunProgram(command);
    return {run.exitCode, juce::String(run.output)};
}

juce::Image Load(const std::filesystem::path& file)
{
    return juce::ImageFileFormat::loadFrom(juce::File(file.string()));
}

// Colour channels within tolerance, alpha within 1. A translucent pixel
// loses a few steps of its colour on the way through premultiplied images
// and PNG (about 255 / alpha per conversion).
bool Near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= 1;
}

class SnapshotTest : public GuiFixture
{
protected:
    void TearDown() override
    {
        DeriveColourSet(3, 0xFF136C74u);
        GuiFixture::TearDown();
    }
};

TEST_F(SnapshotTest, SeparatorAndLabelUseTheSetsColours)
{
    struct Case
    {
        juce::StringArray args;
        int set;          // the set the tool draws with
        uint32_t custom;  // base of set 3
    };
    const Case cases[] = {
        {{"--colour-set", "0"}, 0, 0xFF136C74}, {{"--colour-set", "1"}, 1, 0xFF136C74},
        {{"--colour-set", "2"}, 2, 0xFF136C74}, {{"--colour-set", "3"}, 3, 0xFF136C74},
        {{}, 1, 0xFF136C74},
        {{"--colour-set", "3", "--custom", "0xFFFFFFFF"}, 3, 0xFFFFFFFF},
        {{"--custom", "0x00000000", "--colour-set", "3"}, 3, 0x00000000},
        {{"--colour-set", "7"}, 3, 0xFF136C74},  // held to the table
        {{"--colour-set", "-2"}, 0, 0xFF136C74},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" ").toStdString());
        TestSupport::TempDir dir("brev-snapshot");
        juce::StringArray args(c.args);
        args.add(dir.path.string());
        const ToolRun run = RunTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.output.isEmpty()) << run.output;

        DeriveColourSet(3, c.custom);
        const juce::Colour outline = gUIColours[10][c.set];
        const juce::Colour highlight = gUIColours[11][c.set];
        const juce::Colour text = gUIColours[12][c.set].withAlpha(0.9f);

        const juce::Image sep = Load(dir.path / "separator.png");
        ASSERT_TRUE(sep.isValid());
        EXPECT_EQ(sep.getWidth(), 200);
        EXPECT_EQ(sep.getHeight(), 6);
        for (int x : {1, 100, 198})
        {
            EXPECT_TRUE(Near(sep.getPixelAt(x, 0), outline, 0) || (outline.getAlpha() == 0 && sep.getPixelAt(x, 0).getAlpha() == 0))
                << x << " " << sep.getPixelAt(x, 0).toDisplayString(true);
            EXPECT_TRUE(Near(sep.getPixelAt(x, 1), highlight, 0) || (highlight.getAlpha() == 0 && sep.getPixelAt(x, 1).getAlpha() == 0))
                << x << " " << sep.getPixelAt(x, 1).toDisplayString(true);
        }
        for (auto p : {juce::Point<int>(0, 0), juce::Point<int>(199, 1), juce::Point<int>(100, 2), juce::Point<int>(100, 5)})
            EXPECT_EQ(sep.getPixelAt(p.x, p.y).getAlpha(), 0) << p.toString();

        // The blocks are drawn in the text colour at alpha 0.9; the rest is clear.
        const juce::Image label = Load(dir.path / "label.png");
        ASSERT_TRUE(label.isValid());
        EXPECT_EQ(label.getWidth(), 200);
        EXPECT_EQ(label.getHeight(), 22);
        int solid = 0, maxAlpha = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 200; ++x)
                maxAlpha = std::max(maxAlpha, static_cast<int>(label.getPixelAt(x, y).getAlpha()));
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 200; ++x)
            {
                const juce::Colour px = label.getPixelAt(x, y);
                if (px.getAlpha() == maxAlpha)
                {
                    ++solid;
                    EXPECT_TRUE(Near(px, text, 6)) << x << "," << y << " " << px.toDisplayString(true);
                }
            }
        EXPECT_NEAR(maxAlpha, text.getAlpha(), 1);
        EXPECT_GT(solid, 100);
        EXPECT_EQ(label.getPixelAt(199, 0).getAlpha(), 0);

        const juce::Image rows = Load(dir.path / "rows.png");
        ASSERT_TRUE(rows.isValid());
        EXPECT_EQ(rows.getWidth(), 555);
        EXPECT_GT(rows.getHeight(), 400);
        EXPECT_TRUE(Near(rows.getPixelAt(2, 2), gUIColours[0][c.set], 0) ||
                    (gUIColours[0][c.set].getAlpha() == 0 && rows.getPixelAt(2, 2).getAlpha() == 0));
    }
}

TEST_F(SnapshotTest, WindowBarsAndButtonPicturesInEverySet)
{
    const juce::Colour orange(0xFFFFA500u);
    for (int set : {0, 1, 2, 3})
    {
        SCOPED_TRACE(set);
        TestSupport::TempDir dir("brev-snapshot");
        const ToolRun run = RunTool({"--colour-set", juce::String(set), dir.path.string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto role = [set](int r) { return gUIColours[r][set]; };

        // The dialog window: a one-pixel border in role 1 (none in the light
        // set, whose border is transparent: the background shows), a bare
        // title bar in role 2 (a dialog has no icon and shows no title), the
        // background in role 0.
        const juce::Image window = Load(dir.path / "window.png");
        ASSERT_TRUE(window.isValid());
        EXPECT_EQ(window.getWidth(), 320);
        EXPECT_EQ(window.getHeight(), 240);
        const juce::Colour border = set == 2 ? role(0) : role(1);
        for (auto p : {juce::Point<int>(0, 0), juce::Point<int>(160, 0), juce::Point<int>(0, 120),
                       juce::Point<int>(319, 120), juce::Point<int>(160, 239)})
            EXPECT_EQ(window.getPixelAt(p.x, p.y), border) << p.toString();
        for (int y = 1; y < 21; ++y)
            for (int x = 1; x < 230; ++x)
                ASSERT_EQ(window.getPixelAt(x, y), role(2)) << x << "," << y;
        EXPECT_EQ(window.getPixelAt(160, 120), role(0));
        EXPECT_EQ(window.getPixelAt(1, 21), role(0));

        // The toolbar: frame role 6 one pixel in, top line role 7 below it.
        const juce::Image toolbar = Load(dir.path / "toolbar.png");
        ASSERT_TRUE(toolbar.isValid());
        EXPECT_EQ(toolbar.getWidth(), 300);
        EXPECT_EQ(toolbar.getHeight(), 42);
        for (auto p : {juce::Point<int>(1, 1), juce::Point<int>(150, 1), juce::Point<int>(1, 20),
                       juce::Point<int>(298, 20), juce::Point<int>(150, 40)})
            EXPECT_EQ(toolbar.getPixelAt(p.x, p.y), role(6)) << p.toString();
        for (int x : {2, 150, 297})
            EXPECT_EQ(toolbar.getPixelAt(x, 2), role(7)) << x;
        EXPECT_EQ(toolbar.getPixelAt(0, 0).getAlpha(), 0);
        EXPECT_EQ(toolbar.getPixelAt(299, 41).getAlpha(), 0);

        // The progress bar at one half: background role 2 contrasting by 0.2
        // right of the filled part.
        const juce::Image progress = Load(dir.path / "progress.png");
        ASSERT_TRUE(progress.isValid());
        EXPECT_EQ(progress.getWidth(), 200);
        EXPECT_EQ(progress.getHeight(), 20);
        for (auto p : {juce::Point<int>(150, 10), juce::Point<int>(199, 0), juce::Point<int>(102, 19)})
            EXPECT_EQ(progress.getPixelAt(p.x, p.y), role(2).contrasting(0.2f)) << p.toString();
        EXPECT_NE(progress.getPixelAt(50, 10), role(2).contrasting(0.2f));

        // The icon: orange frame (x 0 and 1), highlight (orange at 0.25), the
        // square from 4.5 to 58.5 in text colour: its edge pixel half covered.
        const juce::Image icon = Load(dir.path / "icon.png");
        ASSERT_TRUE(icon.isValid());
        EXPECT_EQ(icon.getWidth(), 63);
        EXPECT_EQ(icon.getHeight(), 63);
        const juce::Colour text = role(12);
        const juce::Colour glow = orange.withAlpha(0.25f);
        EXPECT_EQ(icon.getPixelAt(0, 31), orange);
        EXPECT_EQ(icon.getPixelAt(1, 31), orange);
        EXPECT_TRUE(Near(icon.getPixelAt(3, 31), glow, 4)) << icon.getPixelAt(3, 31).toDisplayString(true);
        const juce::Colour edge = glow.overlaidWith(text.withAlpha(0.5f));
        for (auto p : {juce::Point<int>(4, 31), juce::Point<int>(58, 31), juce::Point<int>(31, 4), juce::Point<int>(31, 58)})
            EXPECT_TRUE(ColourNear(icon.getPixelAt(p.x, p.y), edge, 4, 4))
                << p.toString() << " " << icon.getPixelAt(p.x, p.y).toDisplayString(true) << " "
                << edge.toDisplayString(true);
        for (auto p : {juce::Point<int>(5, 31), juce::Point<int>(57, 31), juce::Point<int>(31, 31)})
            EXPECT_EQ(icon.getPixelAt(p.x, p.y), text) << p.toString();

        // The caption "Go" in text colour, inside the picture's middle band.
        const juce::Image caption = Load(dir.path / "caption.png");
        ASSERT_TRUE(caption.isValid());
        int solid = 0;
        for (int y = 0; y < 63; ++y)
            for (int x = 0; x < 63; ++x)
                if (caption.getPixelAt(x, y).getAlpha() == 255)
                {
                    ++solid;
                    EXPECT_EQ(caption.getPixelAt(x, y), text);
                    EXPECT_GT(y, 14);
                    EXPECT_LT(y, 38);
                }
        EXPECT_GT(solid, 60);

        // The bar turned upright: x 22.5 to 40.5, y 4.5 to 58.5.
        const juce::Image rotated = Load(dir.path / "rotated.png");
        ASSERT_TRUE(rotated.isValid());
        for (auto p : {juce::Point<int>(31, 5), juce::Point<int>(23, 31), juce::Point<int>(39, 31), juce::Point<int>(31, 57)})
            EXPECT_EQ(rotated.getPixelAt(p.x, p.y), text) << p.toString();
        for (auto p : {juce::Point<int>(22, 31), juce::Point<int>(40, 31), juce::Point<int>(31, 4), juce::Point<int>(31, 58)})
            EXPECT_NEAR(rotated.getPixelAt(p.x, p.y).getAlpha(), 128, 2) << p.toString();
        for (auto p : {juce::Point<int>(21, 31), juce::Point<int>(41, 31), juce::Point<int>(31, 3), juce::Point<int>(31, 59)})
            EXPECT_EQ(rotated.getPixelAt(p.x, p.y).getAlpha(), 0) << p.toString();

        // The position tab's machine page: X's marker at the left end in red
        // (at its negative limit), Y's at the right end in crimson.
        const juce::Image positions = Load(dir.path / "positions.png");
        EXPECT_EQ(positions.getWidth(), 260);
        EXPECT_EQ(positions.getHeight(), 210);
        EXPECT_EQ(positions.getPixelAt(3, 66).withAlpha(1.0f), juce::Colour(0xFFFF0000));
        EXPECT_EQ(positions.getPixelAt(240, 110).withAlpha(1.0f), juce::Colour(0xFFDC143C));
    }
}

TEST_F(SnapshotTest, BadArgumentsAreRefused)
{
    TestSupport::TempDir dir("brev-snapshot");
    const std::string d = dir.path.string();
    struct Case
    {
        juce::StringArray args;
        int exitCode;
    };
    const Case cases[] = {
        {{}, 2},
        {{"--colour-set", "x", d}, 2},
        {{"--colour-set", "1.5", d}, 2},
        {{"--colour-set", "99999999999", d}, 2},
        {{"--custom", "123456", d}, 2},
        {{"--custom", "0x123456789", d}, 2},
        {{"--custom", "0xGG", d}, 2},
        {{"--bogus", d}, 2},
        {{d, d}, 2},
        {{"--colour-set"}, 2},
        {{"/proc/brev-no-such-folder"}, 1},
    };
    for (const Case& c : cases)
    {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.joinIntoString(" ") << ": " << run.output;
        EXPECT_FALSE(run.output.isEmpty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "separator.png"));
}

} // namespace
