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
    juce::StringArray command(BREV_UI_SNAPSHOT);
    command.addArray(args);
    juce::ChildProcess p;
    ToolRun r;
    if (!p.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = p.readAllProcessOutput();
    p.waitForProcessToFinish(120000);
    r.exitCode = static_cast<int>(p.getExitCode());
    return r;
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
