/*
 * Logs two lines through Report's static calls, clearing the shared log first, and reads them back
 * in order.
 */
#include <gtest/gtest.h>

#include "core/Report.h"

TEST(MainFormLog, KeepsLinesWithoutAWindow)
{
    Report::ClearLog();
    Report::Log("first");
    Report::Log("second", true);
    auto lines = Report::LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], "second");   // kept lines carry no time
    EXPECT_TRUE(Report::LogContains("second"));
}
