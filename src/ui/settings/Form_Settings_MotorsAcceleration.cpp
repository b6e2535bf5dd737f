// "103 Motors:Acceleration": the maximum acceleration and deceleration of
// each axis.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"

// Shows two sliders per axis, acceleration and deceleration, by configuring the shared slider
// table. The constructor names the two settings members for AxisSliderPage, creates a row per
// axis, and gives AddTable the header, the rows, the column positions, the ranges and a function
// for the unit text. The page has no change handler of its own.
class Form_Settings_MotorsAcceleration : public AxisSliderPage
{
public:
    class MyAccelerationComponentLabel : public AxisTableHeader
    {
    public:
        MyAccelerationComponentLabel()
            : AxisTableHeader({{"Max Acceleration", 0, 150}, {"Max Deceleration", 200, 150}})
        {
        }
    };
    class MyAccelerationComponent : public AxisSlidersRow
    {
    public:
        explicit MyAccelerationComponent(int axis) : AxisSlidersRow(axis, AxisRows::RowName("Motor ", axis)) {}
    };

    explicit Form_Settings_MotorsAcceleration(Form_Settings& owner)
        : AxisSliderPage(owner, juce::translate("Motor Acceleration"),
                         {{&SettingsStruct::motorMaxAcceleration, Kind::Length},
                          {&SettingsStruct::motorMaxDeceleration, Kind::Length}})
    {
        for (int axis = 0; axis < AxisRows::kAxes; ++axis)
            axisRows.add(new MyAccelerationComponent(axis));
        const AxisSliderRange range{0, 100000000, 0.01, 1, 1000, 25};
        // Column positions and ranges are listed in the same order as the settings members above:
        // acceleration first, then deceleration.
        AddTable(header, axisRows, {{0, 150, 146, 100}, {200, 150, 346, 100}}, {range, range},
                 [this](int axis, int) {
                     // The unit depends on the axis alone: degrees for a rotary axis, otherwise
                     // the chosen length unit, both per second squared. The second argument is
                     // ignored.
                     return (AxisRows::IsRotary(axis) ? AxisRows::Degree() : GetUnitText())
                            + juce::String::fromUTF8("/s\xc2\xb2");
                 });
    }

private:
    MyAccelerationComponentLabel header;
    juce::OwnedArray<MyAccelerationComponent> axisRows;
};

static SettingsPageListStore<Form_Settings_MotorsAcceleration> accelerationPage("103 Motors:Acceleration");
