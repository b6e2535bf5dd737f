// The Position page: the axis of each position row (an axis in at most one
// row), the number of rows and decimals, and the position buttons' modes.

#include "PageInputSupport.h"
#include "settings/SettingsStruct.h"

#include <array>

namespace
{
using PositionPage = SettingsUi::PageFixture;
using SettingsUi::Row;

using Rows = std::array<int, kSettingsAxes>;

// The item a row shows for a stored axis: "---" (1) for none, 10 + axis,
// nothing (0) for an index past the axes.
int ShownId(int axis)
{
    return axis < 0 ? 1 : axis < kSettingsAxes ? 10 + axis : 0;
}
} // namespace

TEST_F(PositionPage, AnAxisIsTakenFromTheRowThatHadIt)
{
    const struct
    {
        Rows before;
        int row;     // 0-based
        int item;    // id chosen
        Rows after;
    } cases[] = {
        // "Y" into row 1: row 2 gives it up, row 3 keeps Z.
        {{0, 1, 2, -1, -1, -1, -1, -1, -1}, 0, 11, {1, -1, 2, -1, -1, -1, -1, -1, -1}},
        // "---" touches no other row.
        {{0, 1, 2, -1, -1, -1, -1, -1, -1}, 0, 1, {-1, 1, 2, -1, -1, -1, -1, -1, -1}},
        {{0, 0, 2, -1, -1, -1, -1, -1, -1}, 1, 1, {0, -1, 2, -1, -1, -1, -1, -1, -1}},
        // Two rows on one axis (as a file may hold): both give it up.
        {{0, 0, 2, -1, -1, -1, -1, -1, -1}, 2, 10, {-1, -1, 0, -1, -1, -1, -1, -1, -1}},
        // Indices past the axes and below -1 are left alone.
        {{9, -5, 2, 3, 4, 5, 6, 7, 8}, 8, 12, {9, -5, -1, 3, 4, 5, 6, 7, 2}},
        {{9, -5, 2, 3, 4, 5, 6, 7, 8}, 0, 18, {8, -5, 2, 3, 4, 5, 6, 7, -1}},
        // The last row, beyond the rows shown.
        {{0, 1, 2, 3, 4, 5, 6, 7, -1}, 8, 13, {0, 1, 2, -1, 4, 5, 6, 7, 3}},
    };
    gSettings.displayNumberOfPosRows = 3;
    Open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " item " << c.item << " first " << c.before[0]);
        for (int r = 0; r < kSettingsAxes; ++r)
            copy->displayAxisOrder[r] = c.before[static_cast<size_t>(r)];
        Form_SettingsBase& page = Fresh("021 User interface: Position");
        MyComboBox* boxes[kSettingsAxes];
        for (int r = 0; r < kSettingsAxes; ++r)
        {
            boxes[r] = Row<MyComboBox>(page, "Row " + juce::String(r + 1) + ":");
            ASSERT_NE(boxes[r], nullptr);
            EXPECT_TRUE(boxes[r]->isVisible());
            EXPECT_EQ(boxes[r]->GetSelectedId(), ShownId(c.before[static_cast<size_t>(r)])) << r;
        }
        EXPECT_EQ(boxes[0]->getNumItems(), 10);
        EXPECT_EQ(boxes[0]->getItemText(9), "W");
        SettingsUi::Choose(*boxes[c.row], c.item);
        for (int r = 0; r < kSettingsAxes; ++r)
        {
            EXPECT_EQ(copy->displayAxisOrder[r], c.after[static_cast<size_t>(r)]) << r;
            // A row that gave its axis up shows "---"; the others as stored before.
            const int before = c.before[static_cast<size_t>(r)];
            const int after = c.after[static_cast<size_t>(r)];
            EXPECT_EQ(boxes[r]->GetSelectedId(), r == c.row || after != before ? ShownId(after) : ShownId(before)) << r;
        }
    }
    // Only the copy.
    EXPECT_EQ(gSettings.displayAxisOrder[0], 0);
}

TEST_F(PositionPage, CountsAndButtons)
{
    for (int units : {0, 1})
    {
        gSettings.units = units;
        gSettings.displayNumberOfPosRows = 4;
        gSettings.displayNumberOfDecimals = 6;
        gSettings.displayWorkPosBtnMode = 0;
        gSettings.displayMachinePosBtnMode = 2;
        Open();
        Form_SettingsBase& page = Show("021 User interface: Position");
        auto* rows = Row<MySlider>(page, "Number of Rows:");
        auto* decimals = Row<MySlider>(page, "Number of Decimals:");
        auto* work = Row<MyRadioButton>(page, "Buttons:", 0);
        auto* machine = Row<MyRadioButton>(page, "Buttons:", 1);
        ASSERT_TRUE(rows && decimals && work && machine);
        EXPECT_EQ(rows->GetValue(), 4);
        // Outside the range: shown clamped, kept until moved.
        EXPECT_EQ(decimals->GetValue(), 4);
        EXPECT_EQ(copy->displayNumberOfDecimals, 6);
        EXPECT_TRUE(work->GetToggleState(0));
        EXPECT_FALSE(machine->GetToggleState(0) || machine->GetToggleState(1));

        SettingsUi::EnterValue(*form, *window, *rows, "9");
        EXPECT_EQ(copy->displayNumberOfPosRows, 9);
        SettingsUi::EnterValue(*form, *window, *decimals, "2");
        EXPECT_EQ(copy->displayNumberOfDecimals, 2);
        // Beyond the range and a fraction: refused, the count stays.
        SettingsUi::EnterValue(*form, *window, *decimals, "7");
        EXPECT_EQ(copy->displayNumberOfDecimals, 2);
        EXPECT_TRUE(decimals->IsMarked());
        SettingsUi::EnterValue(*form, *window, *decimals, "3.7");
        EXPECT_EQ(copy->displayNumberOfDecimals, 2);
        EXPECT_TRUE(decimals->IsMarked());
        SettingsUi::EnterValue(*form, *window, *decimals, "4");
        EXPECT_EQ(copy->displayNumberOfDecimals, 4);

        SettingsUi::ClickToggle(*form, *work, 1);
        EXPECT_EQ(copy->displayWorkPosBtnMode, 1);
        SettingsUi::ClickToggle(*form, *machine, 1);
        EXPECT_EQ(copy->displayMachinePosBtnMode, 1);
        SettingsUi::ClickToggle(*form, *machine, 0);
        EXPECT_EQ(copy->displayMachinePosBtnMode, 0);
        EXPECT_EQ(copy->displayWorkPosBtnMode, 1);
        EXPECT_EQ(SettingsUi::Toggle(*work, 1).getButtonText(), "WorkPosition");
        EXPECT_EQ(SettingsUi::Toggle(*machine, 1).getButtonText(), "AbsPosition");
    }
}
