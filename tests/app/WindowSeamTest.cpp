// The commands' seam to the window: without a window every call does nothing
// and every question answers no; an import dialog that cannot open ends at
// once; a refresh hold lets go of the table it held.

#include <gtest/gtest.h>

#include <vector>

#include "app/FileOpen.h"
#include "app/WindowSeam.h"
#include "core/Report.h"

namespace
{
// Sets a table for the test and puts the installed one back.
class WindowSeamTest : public ::testing::Test
{
protected:
    void TearDown() override { SetWindowServices(installed); }

    const WindowServices* installed = GetWindowServices();
};

std::vector<int> gHolds;
void RecordHold(bool hold)
{
    gHolds.push_back(hold ? 1 : 0);
}
std::vector<int> gOtherHolds;
void RecordOtherHold(bool hold)
{
    gOtherHolds.push_back(hold ? 1 : 0);
}
} // namespace

TEST_F(WindowSeamTest, WithoutWindowNothingHappens)
{
    SetWindowServices(nullptr);
    EXPECT_FALSE(Window::IsBusy());
    EXPECT_FALSE(Window::IsDialogOpen());
    EXPECT_FALSE(Window::IsSelectedLineSimulated());
    Window::SetBusy(true);
    Window::ProgramPanel(ProgramPanelAction::NextLine);
    Window::ExecuteMdiLine("G0 X1");
    EXPECT_FALSE(Window::IsBusy());

    // A table with no entries answers the same.
    static const WindowServices empty;
    SetWindowServices(&empty);
    EXPECT_FALSE(Window::IsBusy());
    { const Window::RefreshHold hold; }
}

TEST_F(WindowSeamTest, ImportDialogWithoutWindowEndsClosedAndSaysWhy)
{
    SetWindowServices(nullptr);
    Report::ClearLog();
    std::vector<int> results;
    Window::OpenImportOptions(kImportDxf, nullptr, [&](int result) { results.push_back(result); });
    EXPECT_EQ(std::vector<int>{kImportOptionsClosed}, results);
    EXPECT_TRUE(Report::LogContains("The import options cannot be shown without a screen"));
}

TEST_F(WindowSeamTest, RefreshHoldLetsGoOfTheTableItHeld)
{
    static WindowServices first;
    first.holdRefresh = &RecordHold;
    static WindowServices second;
    second.holdRefresh = &RecordOtherHold;
    gHolds.clear();
    gOtherHolds.clear();
    SetWindowServices(&first);
    {
        const Window::RefreshHold hold;
        EXPECT_EQ(std::vector<int>{1}, gHolds);
        SetWindowServices(&second);
    }
    EXPECT_EQ((std::vector<int>{1, 0}), gHolds);
    EXPECT_TRUE(gOtherHolds.empty());
}
