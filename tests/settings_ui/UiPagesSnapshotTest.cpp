// The user-interface pages in the smallest settings window (780 x 400, its
// content 778 x 378) in millimetres and inches: every row inside the page.

#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>

TEST(SettingsSnapshot, UserInterfacePagesFitTheSmallestWindow)
{
    // Each unit gets its own temporary directory, so the second run cannot pass on the table the
    // first one wrote.
    for (int units : {0, 1})
    {
        SCOPED_TRACE(units);
        TestSupport::TempDir dir("settings-snapshot-ui");
        const std::string out = dir.path.string() + "/out";
        const std::string command = std::string(BREV_SETTINGS_SNAPSHOT) + " --units " + std::to_string(units)
                                    + " --size 778x378 " + out + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        juce::StringArray lines;
        lines.addLines(juce::File(out).getChildFile("pages.txt").loadFileAsString());
        lines.removeEmptyStrings();

        juce::String page;
        int rows = 0;
        juce::StringArray seen;
        for (const juce::String& line : lines)
        {
            if (line.startsWith("page "))
            {
                // Two cuts drop the word and the number: "page 5 02 User Interface" becomes "5 02
                // User Interface", then "02 User Interface".
                page = line.fromFirstOccurrenceOf(" ", false, false).fromFirstOccurrenceOf(" ", false, false);
                // The prefix also matches the sub-pages 021 to 024.
                if (page.startsWith("02"))
                    seen.add(page);
                continue;
            }
            // Rows carry no page name; they belong to the last page line read, so rows of other
            // pages are skipped here.
            if (!page.startsWith("02"))
                continue;
            ++rows;
            EXPECT_TRUE(line.endsWith("\tinside")) << page << ": " << line;
        }
        // Comparing the joined names checks the order of the pages as well as their presence.
        EXPECT_EQ(seen.joinIntoString(","), "02 User Interface,021 User interface: Position,"
                                            "022 User interface: Geometry,023 User interface: Colors,"
                                            "024 User interface: Shortcuts");
        // Without a lower bound the check on each row would also pass if the pages had listed no
        // rows.
        EXPECT_GT(rows, 100);
        // The resolution row names the unit.
        EXPECT_TRUE(lines.joinIntoString("\n").contains(juce::String("Display Resolution:\tMySlider\t150 65 150 22\t296 65 100 22")))
            << lines.joinIntoString("\n");
    }
}
