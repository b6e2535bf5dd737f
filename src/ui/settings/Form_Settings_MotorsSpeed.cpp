// "102 Motors:Speed": the maximum speed of each axis, stored per second and
// shown per minute.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"

// Edits motorMaxSpeed with one slider per axis, using the table and the storing code of
// AxisSliderPage. Kind::SpeedPerMinute multiplies by 60 for display and divides by 60 when
// storing, with a length conversion for the linear axes: a stored 50 mm/s shows as 3000 mm/min, or
// about 118.11 in inches per minute.
class Form_Settings_MotorsSpeed : public AxisSliderPage
{
public:
    class MySpeedComponentLabel : public AxisTableHeader
    {
    public:
        MySpeedComponentLabel() : AxisTableHeader({{"Max Speed", 0, 150}}) {}
    };
    class MySpeedComponent : public AxisSlidersRow
    {
    public:
        explicit MySpeedComponent(int axis) : AxisSlidersRow(axis, AxisRows::RowName("Motor ", axis)) {}
    };

    explicit Form_Settings_MotorsSpeed(Form_Settings& owner)
        : AxisSliderPage(owner, juce::translate("Motor Speed"),
                         {{&SettingsStruct::motorMaxSpeed, Kind::SpeedPerMinute}})
    {
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
            axisRows.add(new MySpeedComponent(axis));
        // Range and default count in shown units per minute, so the upper end of 1000000 for a
        // rotary axis is stored as about 16666.67 degrees per second.
        AddTable(header, axisRows, {{0, 150, 146, 100}}, {{0, 1000000, 0.01, 1, 1000, 40}},
                 [this](int axis, int) { return (AxisRows::IsRotary(axis) ? AxisRows::Degree() : GetUnitText()) + "/min"; });
    }

private:
    MySpeedComponentLabel header;
    juce::OwnedArray<MySpeedComponent> axisRows;
};

static SettingsPageListStore<Form_Settings_MotorsSpeed> speedPage("102 Motors:Speed");
