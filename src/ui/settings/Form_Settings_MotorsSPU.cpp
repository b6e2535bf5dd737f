// "101 Motors:StepsPerUnit": the steps per unit of each axis; in inches
// the steps per inch.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"

// Edits motorStepsPerUnit with one slider per axis, using the table and the storing code of
// AxisSliderPage. Kind::PerLength converts the linear axes inversely to a length: 100 steps per
// millimetre show as 2540 steps per inch and are divided by 25.4 again when stored. The rotary
// axes pass through unchanged, as steps per degree.
class Form_Settings_MotorsSPU : public AxisSliderPage
{
public:
    class MySPUComponentLabel : public AxisTableHeader
    {
    public:
        MySPUComponentLabel() : AxisTableHeader({{"StepsPerUnit", 0, 190}}) {}
    };
    class MySPUComponent : public AxisSlidersRow
    {
    public:
        explicit MySPUComponent(int axis) : AxisSlidersRow(axis, AxisRows::RowName("Motor ", axis)) {}
    };

    explicit Form_Settings_MotorsSPU(Form_Settings& owner)
        : AxisSliderPage(owner, juce::translate("Motor StepsPerUnit"),
                         {{&SettingsStruct::motorStepsPerUnit, Kind::PerLength}})
    {
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
            axisRows.add(new MySPUComponent(axis));
        // The range applies to the shown number, not the stored one. It starts at 0.00001 instead
        // of 0 because a count of zero steps per unit would be no usable scale.
        AddTable(header, axisRows, {{0, 150, 146, 50}}, {{0.00001, 20000000, 0.00001, 1, 1000, 100}},
                 [this](int axis, int) { return "st/" + (AxisRows::IsRotary(axis) ? AxisRows::Degree() : GetUnitText()); });
    }

private:
    MySPUComponentLabel header;
    juce::OwnedArray<MySPUComponent> axisRows;
};

static SettingsPageListStore<Form_Settings_MotorsSPU> spuPage("101 Motors:StepsPerUnit");
