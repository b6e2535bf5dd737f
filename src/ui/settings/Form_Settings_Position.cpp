// The Position page ("021 User interface: Position"): how many position rows
// and decimals the position displays show, the axis of each of the nine rows,
// and what the buttons of the work and machine position displays do.
//
// An axis is shown in at most one row: choosing it for a row takes it from
// the row that had it, which then shows "---". All nine rows are stored
// whatever the number of rows shown.

#include "core/AxisTables.h"
#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <cmath>

class Form_Settings_Position : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_Position(Form_Settings& owner);

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void IntValueChanged(MyBaseComp* sender, int value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

private:
    // Item ids of the axis drop-downs: "---", then the axes from 10 on.
    static constexpr int kNoAxisId = 1;
    static constexpr int kFirstAxisId = 10;

    MySlider rows;
    MySlider decimals;
    MySeparatorH separator1;
    MyComboBox axis[kSettingsAxes];
    MySeparatorH separator2;
    MyLabel workLabel;
    MyRadioButton workButtons;
    MyLabel machineLabel;
    MyRadioButton machineButtons;
};

Form_Settings_Position::Form_Settings_Position(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Position"))
{
    const SettingsStruct& s = GetSettings();

    rows.SetRange(1, 9, 1, 1, 9, 4);
    rows.SetValue(s.displayNumberOfPosRows);
    rows.width = 150;
    AddRow(rows, juce::translate("Number of Rows:"), this);

    decimals.SetRange(1, 4, 1, 1, 4, 3);
    decimals.SetValue(s.displayNumberOfDecimals);
    decimals.width = 150;
    AddRow(decimals, juce::translate("Number of Decimals:"), this);

    addAndMakeVisible(separator1);

    for (int r = 0; r < kSettingsAxes; ++r)
    {
        MyComboBox& box = axis[r];
        box.addItem(juce::translate("---"), kNoAxisId);
        for (int a = 0; a < kSettingsAxes; ++a)
            box.addItem(juce::String::charToString(static_cast<juce::juce_wchar>(AxisLetter(a))), kFirstAxisId + a);
        // An index past the axes selects nothing.
        const int v = s.displayAxisOrder[r];
        box.SetSelectedId(v >= 0 ? v + kFirstAxisId : kNoAxisId);
        box.width = 150;
        AddRow(box, juce::translate("Row ") + juce::String(r + 1) + ":", this);
    }

    addAndMakeVisible(separator2);

    workLabel.SetText(juce::translate("Work"));
    AddRow(workLabel, {}, this);
    workButtons.AddButton("Disable", s.displayWorkPosBtnMode == 0, true, 110);
    workButtons.AddButton("WorkPosition", s.displayWorkPosBtnMode == 1, true, 110);
    AddRow(workButtons, juce::translate("Buttons:"), this);

    machineLabel.SetText(juce::translate("Machine"));
    AddRow(machineLabel, {}, this);
    machineButtons.AddButton("Disable", s.displayMachinePosBtnMode == 0, true, 110);
    machineButtons.AddButton("AbsPosition", s.displayMachinePosBtnMode == 1, true, 110);
    AddRow(machineButtons, juce::translate("Buttons:"), this);
}

void Form_Settings_Position::DoubleValueChanged(MyBaseComp* sender, double value)
{
    if (sender == &rows)
        GetSettings().displayNumberOfPosRows = static_cast<int>(std::lround(value));
    else if (sender == &decimals)
        GetSettings().displayNumberOfDecimals = static_cast<int>(std::lround(value));
}

void Form_Settings_Position::IntValueChanged(MyBaseComp* sender, int id)
{
    SettingsStruct& s = GetSettings();
    for (int r = 0; r < kSettingsAxes; ++r)
    {
        if (sender != &axis[r])
            continue;
        if (id < kFirstAxisId)
        {
            // "---": this row only.
            s.displayAxisOrder[r] = -1;
            return;
        }
        const int chosen = id - kFirstAxisId;
        for (int k = 0; k < kSettingsAxes; ++k)
            if (k != r && s.displayAxisOrder[k] == chosen)
            {
                s.displayAxisOrder[k] = -1;
                axis[k].SetSelectedId(kNoAxisId);
            }
        s.displayAxisOrder[r] = chosen;
        return;
    }
}

void Form_Settings_Position::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    if (!state || (index != 0 && index != 1))
        return;
    if (sender == &workButtons)
        GetSettings().displayWorkPosBtnMode = index;
    else if (sender == &machineButtons)
        GetSettings().displayMachinePosBtnMode = index;
}

static SettingsPageListStore<Form_Settings_Position> positionPage("021 User interface: Position");
