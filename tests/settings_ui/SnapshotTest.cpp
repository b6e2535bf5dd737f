// The settings-snapshot tool: a picture per page and the table of row places
// that the page checks read.

#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs the tool through the shell and returns its exit code, or -1 when the shell did not end
// normally. Both output streams are discarded, so the tests judge a run by this code and by the
// files it leaves. The shell splits the arguments at spaces.
int RunTool(const std::string& arguments)
{
    const std::string command = std::string(BREV_SETTINGS_SNAPSHOT) + " " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(SettingsSnapshot, WritesAPicturePerPageAndTheRowTable)
{
    TestSupport::TempDir dir("settings-snapshot");
    ASSERT_EQ(RunTool("--units 1 --size 778x728 --colour-set 2 " + dir.path.string() + "/out"), 0);
    const juce::File out(dir.path.string() + "/out");
    juce::StringArray lines;
    lines.addLines(out.getChildFile("pages.txt").loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "page 0 00 General");

    int pages = 0;
    // A page line opens each block and the row lines after it belong to that page. Page numbers
    // must run from 0 without a gap, which the counter checks.
    for (const juce::String& line : lines)
    {
        if (line.startsWith("page "))
        {
            // The number is read up to the first character that is no digit, so "page 0 00
            // General" gives 0.
            const int n = line.fromFirstOccurrenceOf("page ", false, false).getIntValue();
            EXPECT_EQ(n, pages) << line;
            const juce::File picture = out.getChildFile(juce::String::formatted("page-%02d.png", n));
            // A picture that is missing or cannot be decoded loads as a null image of width 0, so
            // the size checks report it too.
            const juce::Image image = juce::ImageFileFormat::loadFrom(picture);
            EXPECT_EQ(image.getWidth(), 778) << picture.getFullPathName();
            EXPECT_EQ(image.getHeight(), 728);
            ++pages;
            continue;
        }
        juce::StringArray fields;
        fields.addTokens(line, "\t", "");
        // Fatal, because the checks below index the fields up to 5. Only tabs separate fields, so
        // labels and bounds may contain spaces.
        ASSERT_EQ(fields.size(), 6) << line;
        EXPECT_EQ(fields[0], "row");
        // A row widget, or a page's own row class nested in the page
        // ("Form_Settings_Foo::MySlider3").
        EXPECT_TRUE(fields[2].fromLastOccurrenceOf("::", false, false).startsWith("My")) << line;
        EXPECT_EQ(juce::StringArray::fromTokens(fields[3], " ", "").size(), 4) << line;
        EXPECT_TRUE(fields[4] == "-" || juce::StringArray::fromTokens(fields[4], " ", "").size() == 4) << line;
        EXPECT_EQ(fields[5], "inside") << line;
    }
    // Keeps the loop from passing on a table that lists hardly any pages.
    EXPECT_GE(pages, 3);
    EXPECT_TRUE(lines.contains("row\tDescription:\tMyTextEditor\t150 65 411 22\t-\tinside"));
    EXPECT_TRUE(lines.contains("row\tCurrent:\tMySlider\t150 98 150 22\t-\tinside"));
}

TEST(SettingsSnapshot, OnePageAndBadArguments)
{
    TestSupport::TempDir dir("settings-snapshot");
    const std::string out = dir.path.string() + "/one";
    // A single page keeps its own number in the file name and in the table; it is not renumbered
    // from 0.
    ASSERT_EQ(RunTool("--page 1 " + out), 0);
    EXPECT_TRUE(juce::File(out + "/page-01.png").existsAsFile());
    EXPECT_FALSE(juce::File(out + "/page-00.png").exists());
    EXPECT_TRUE(juce::File(out + "/pages.txt").loadFileAsString().startsWith("page 1 01 Connection\n"));

    // Exit code 1 stands for well-formed arguments that cannot be carried out, 2 for arguments
    // that are malformed or absent.
    EXPECT_EQ(RunTool("--page 999 " + out), 1);
    // The empty entry runs the tool with no arguments at all, not even the output directory.
    for (const char* bad : {"--units 2", "--size 10x", "--size x10", "--page -1", "--colour-set 4", "--bogus", ""})
        EXPECT_EQ(RunTool(std::string(bad) + (std::string(bad) == "" ? "" : " " + out)), 2) << bad;
    EXPECT_EQ(RunTool("--profile " + dir.path.string() + "/missing " + out), 1);
}
