// "106 Motors:Limit Switches": the controller inputs of each motor's
// negative and positive limit switch.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyWidgets.h"

namespace
{
// "---" is item 1, input pins 1 to 9 are items 1001 to 1009.
const int kNoPinItem = 1;
// The offset keeps pin ids clear of kNoPinItem: without it, pin 1 would have the same id as "---".
const int kPinItemBase = 1000;
} // namespace

// Lets the user pick, per axis, the input pin of the negative and of the positive limit switch.
// Each row fills its two drop-downs from the settings when it is built and reports to the page,
// which turns the chosen item id back into a pin and writes it to refLimitNegPin or refLimitPosPin
// at the row's axis. Pin 0 stands for no switch in both directions.
class Form_Settings_31LimitLimitSwitches : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    // "Limit +" is as wide as the drop-down below it: narrower, its text
    // is cut short.
    class MyMotorComponentLabel : public AxisTableHeader
    {
    public:
        MyMotorComponentLabel()
            : AxisTableHeader(
                {{"Limit -", 0, 100}, {"Limit +", 80, 60}, {"", 115, 50}, {"", 170, 100}, {"", 235, 100}})
        {
        }
    };

    class MyMotorComponent : public AxisTableRow
    {
    public:
        MyMotorComponent(int axis, const SettingsStruct& s, MyBaseComp::Listener* to)
            : AxisTableRow(axis, AxisRows::RowName("Motor ", axis))
        {
            // Filled before Place makes the page the listener, so this initial selection is not
            // reported to the page as a user's change.
            Fill(negative, s.refLimitNegPin[axis]);
            Place(negative, 0, 60, to);
            Fill(positive, s.refLimitPosPin[axis]);
            Place(positive, 80, 60, to);
        }

        MyComboBox negative;
        MyComboBox positive;

    private:
        static void Fill(MyComboBox& box, int pin)
        {
            box.addItem(juce::translate("---"), kNoPinItem);
            for (int p = 1; p <= 9; ++p)
                box.addItem(juce::String(p), kPinItemBase + p);
            // A pin above 9 matches no item and shows none.
            box.SetSelectedId(pin > 0 ? kPinItemBase + pin : kNoPinItem);
        }
    };

    explicit Form_Settings_31LimitLimitSwitches(Form_Settings& owner)
        : Form_SettingsBase(owner, juce::translate("Limit Switches"))
    {
        AddRow(header, {}, nullptr);
        // The rows are built from the settings as they stand now; a later change to the settings
        // from elsewhere does not reach the drop-downs. The array owns the rows, and add returns
        // the new row for showing.
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
            addAndMakeVisible(motors.add(new MyMotorComponent(axis, GetSettings(), this)));
    }

    void IntValueChanged(MyBaseComp* sender, int value) override
    {
        SettingsStruct& s = GetSettings();
        // Reverses the id mapping of Fill: item 1003 gives pin 3, while "---" (id 1) or an id of 0
        // for no selection gives pin 0.
        const int pin = value > kPinItemBase ? value - kPinItemBase : 0;
        for (MyMotorComponent* row : motors)
        {
            if (sender == &row->negative)
                s.refLimitNegPin[row->axis] = pin;
            else if (sender == &row->positive)
                s.refLimitPosPin[row->axis] = pin;
        }
    }

    // The page holds only drop-downs, which report through IntValueChanged, so there is no double
    // value to store.
    void DoubleValueChanged(MyBaseComp*, double) override {}

private:
    MyMotorComponentLabel header;
    juce::OwnedArray<MyMotorComponent> motors;
};

static SettingsPageListStore<Form_Settings_31LimitLimitSwitches> switchesPage("106 Motors:Limit Switches");
