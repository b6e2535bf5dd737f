// "10 Motors": step pulse width, the enable output, and which axis each of
// the nine motor outputs drives, with its direction reversal and its
// signal inversion.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <cmath>

namespace
{
// The drop-down item of "no axis"; the axes are item ids 10 to 18.
const int kNoAxisItem = 1;
// An axis's item id is its index plus this offset, so axis 2 is item 12. The raw index would not
// do as an id, because JUCE combo boxes reserve 0 for "nothing selected".
const int kFirstAxisItem = 10;
} // namespace

// Edits the pulse width, the enable flags and the assignment of motor outputs to axes. The
// constructor loads the controls from the settings, and three handlers, one per kind of control,
// write changes back at once. Controls are told apart by address, and a row's axis member, which
// here holds the output number, selects the array element to write.
class Form_Settings_03Motors : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    class MyMotorComponentLabel : public AxisTableHeader
    {
    public:
        MyMotorComponentLabel() : AxisTableHeader({{"Motor", 0, 100}, {"", 150, 100}, {"", 250, 100}}) {}
    };

    // Output n: the axis it drives, its direction reversal and its signal inversion.
    class MyMotorComponent : public AxisTableRow
    {
    public:
        // Loads the row from the settings of this output; later changes go through the listener,
        // not through this reference, which is not kept.
        MyMotorComponent(int output, const SettingsStruct& s, MyBaseComp::Listener* to)
            : AxisTableRow(output, juce::translate("Axis Output " + juce::String(output + 1) + ":"))
        {
            axisChoice.addItem(juce::translate("---"), kNoAxisItem);
            for (int axis = 0; axis < AxisRows::kAxes; ++axis)
                axisChoice.addItem(juce::String::charToString(AxisLetter(axis)), axis + kFirstAxisItem);
            // A negative entry means the output drives no axis and selects "---"; an entry of 3
            // selects item 13. IntValueChanged does the reverse.
            const int order = s.motorOutputOrder[output];
            axisChoice.SetSelectedId(order < 0 ? kNoAxisItem : order + kFirstAxisItem);
            Place(axisChoice, 0, 100, to);

            // Only a stored 1 turns the button on; any other number shows as off. The enable flags
            // differ, as there any nonzero number counts as on.
            reverse.AddButton("Reverse", s.motorOutputReverse[output] == 1, true, 110);
            Place(reverse, 150, 90, to);
            invert.AddButton("Invert", s.motorOutputInvert[output] == 1, true, 110);
            Place(invert, 250, 90, to);
        }

        MyComboBox axisChoice;
        MyRadioButton reverse;
        MyRadioButton invert;
    };

    explicit Form_Settings_03Motors(Form_Settings& owner);

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void IntValueChanged(MyBaseComp* sender, int value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

private:
    MySlider stepWidth;
    MyRadioButton enable;
    MySeparatorH separator;
    MyMotorComponentLabel header;
    juce::OwnedArray<MyMotorComponent> outputs;
};

Form_Settings_03Motors::Form_Settings_03Motors(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Motors"))
{
    const SettingsStruct& s = GetSettings();

    stepWidth.SetRange(1, 250, 1, 1, 100, 12);
    stepWidth.SetValue(s.motorStepWidth);
    stepWidth.width = 150;
    stepWidth.SetUnitText(juce::String::fromUTF8("\xc2\xb5s"));
    AddRow(stepWidth, juce::translate("Step Width:"), this);

    // The order of these four buttons must match the pointer array in ToggleChanged, which finds
    // the setting by button index.
    enable.AddButton("Enable", s.motorEnable != 0, false, 90);
    enable.AddButton("Invert", s.motorEnableInvert != 0, false, 90);
    enable.AddButton("On E-Stop", s.motorEnableEStop != 0, false, 90);
    enable.AddButton("Dynamic", s.motorEnableDynamic != 0, false, 90);
    AddRow(enable, juce::translate("Enable Pin:"), this);

    AddRow(separator, {}, nullptr);
    AddRow(header, {}, nullptr);
    // The array takes ownership of each row and returns the same pointer, which is then shown.
    // Settings are read through s during construction only.
    for (int n = 0; n < AxisRows::kAxes; ++n)
        addAndMakeVisible(outputs.add(new MyMotorComponent(n, s, this)));
}

void Form_Settings_03Motors::DoubleValueChanged(MyBaseComp* sender, double value)
{
    if (sender == &stepWidth)
        GetSettings().motorStepWidth = static_cast<int>(std::lround(value));
}

void Form_Settings_03Motors::IntValueChanged(MyBaseComp* sender, int value)
{
    // Items below the first axis id, such as "---" with id 1, are stored as -1; item 13 is stored
    // as axis 3. Only the sender's row is written, so choosing an axis that another output already
    // has leaves that output unchanged.
    for (MyMotorComponent* row : outputs)
        if (sender == &row->axisChoice)
            GetSettings().motorOutputOrder[row->axis] = value >= kFirstAxisItem ? value - kFirstAxisItem : -1;
}

void Form_Settings_03Motors::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    SettingsStruct& s = GetSettings();
    if (sender == &enable)
    {
        // Entry n belongs to the nth button added to the enable row. The index is checked before
        // use because it selects a pointer to write through.
        int* keys[] = {&s.motorEnable, &s.motorEnableInvert, &s.motorEnableEStop, &s.motorEnableDynamic};
        if (index >= 0 && index < 4)
            *keys[index] = state ? 1 : 0;
        return;
    }
    // Reverse and invert each consist of a single button, so the index is not needed here and
    // state alone decides between 1 and 0.
    for (MyMotorComponent* row : outputs)
    {
        if (sender == &row->reverse)
            s.motorOutputReverse[row->axis] = state ? 1 : 0;
        else if (sender == &row->invert)
            s.motorOutputInvert[row->axis] = state ? 1 : 0;
    }
}

static SettingsPageListStore<Form_Settings_03Motors> motorsPage("10 Motors");
