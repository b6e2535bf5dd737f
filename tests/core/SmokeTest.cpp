#include <gtest/gtest.h>

#include "ui/mainwindow/MainForm.h"

TEST(MainFormLog, KeepsLinesWithoutAWindow)
{
    MainForm::LogClear();
    MainForm::LogAdd("first");
    MainForm::LogAdd("second", true);
    auto lines = MainForm::GetLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], "second");   // kept lines carry no time
    EXPECT_TRUE(MainForm::LogContains("second"));
}
