// "105 Motors:Limits": the negative and positive software limit of each
// motor, each with an on/off flag.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"

// Shows one row per axis with a negative and a positive motor limit, and leaves the editing to
// LimitTablePage. The constructor gives that base four pointers to SettingsStruct arrays. Slider
// changes then reach the two value arrays through StoreSlider, and flag changes reach the two flag
// arrays through ToggleChanged, both indexed by the row's axis.
class Form_Settings_MotorsLimit : public LimitTablePage
{
public:
    class MyLimitComponentLabel : public AxisTableHeader
    {
    public:
        MyLimitComponentLabel() : AxisTableHeader({{"Limit -", 0, 190}, {"Limit +", 200, 190}}) {}
    };
    class MyLimitComponent : public LimitTableRow
    {
    public:
        explicit MyLimitComponent(int axis) : LimitTableRow(axis, AxisRows::RowName("Motor ", axis)) {}
    };

    explicit Form_Settings_MotorsLimit(Form_Settings& owner)
        : LimitTablePage(owner, juce::translate("Motor Limits"), &SettingsStruct::motorLimitNeg,
                         &SettingsStruct::motorLimitNegAct, &SettingsStruct::motorLimitPos,
                         &SettingsStruct::motorLimitPosAct)
    {
        // AddLimitTable dereferences axisRows[0] to axisRows[8], so all nine rows must exist
        // before it runs, added in axis order so that index and row->axis agree.
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
            axisRows.add(new MyLimitComponent(axis));
        AddLimitTable(header, axisRows);
    }

private:
    MyLimitComponentLabel header;
    juce::OwnedArray<MyLimitComponent> axisRows;
};

static SettingsPageListStore<Form_Settings_MotorsLimit> limitsPage("105 Motors:Limits");
