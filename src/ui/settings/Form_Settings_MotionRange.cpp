// "201 Motion:Range": the negative and positive end of each axis' travel,
// each with an on/off flag; built like the motor limits.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"

// Shows a lower and an upper travel limit per axis, each with its flag, by configuring the shared
// limit table. The constructor hands LimitTablePage pointers to the four settings members the
// table works on, then creates one row per axis and passes header and rows to AddLimitTable. The
// page has no change handler of its own.
class Form_Settings_MotionRange : public LimitTablePage
{
public:
    class MyRangeComponentLabel : public AxisTableHeader
    {
    public:
        MyRangeComponentLabel() : AxisTableHeader({{"Range -", 0, 190}, {"Range +", 200, 190}}) {}
    };
    class MyRangeComponent : public LimitTableRow
    {
    public:
        explicit MyRangeComponent(int axis) : LimitTableRow(axis, AxisRows::RowName("Axis ", axis)) {}
    };

    explicit Form_Settings_MotionRange(Form_Settings& owner)
        : LimitTablePage(owner, juce::translate("Motion Range"), &SettingsStruct::motionLimitNeg,
                         &SettingsStruct::motionLimitNegAct, &SettingsStruct::motionLimitPos,
                         &SettingsStruct::motionLimitPosAct)
    {
        // Rows are added in axis order, so a row's position in the array equals its axis number.
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
            axisRows.add(new MyRangeComponent(axis));
        AddLimitTable(header, axisRows);
    }

private:
    MyRangeComponentLabel header;
    juce::OwnedArray<MyRangeComponent> axisRows;
};

static SettingsPageListStore<Form_Settings_MotionRange> rangePage("201 Motion:Range");
