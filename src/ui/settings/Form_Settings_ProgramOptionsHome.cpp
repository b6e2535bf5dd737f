// The Home page ("501 Program Options:Home"): homing order, direction and
// position of the nine axes, three axes to a row, and the switch hysteresis.
// The homing macro homes the axes of order 1, then 2, up to 9; an axis of
// order 0 or direction 0 is not homed.

#include "settings/SettingsStruct.h"

#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

// Loads the homing values from the settings into its widgets once, in the constructor, and writes
// each later change straight back from the three listener callbacks. Axis a has its widget in row
// a / 3, cell a % 3, and AxisOf turns a sender back into that axis number, so one callback serves
// nine widgets. Linear positions and the hysteresis are converted to display units on loading and
// back on storing, while rotary positions pass through unchanged. The two directions must stay
// mirrored: a change to an id or a conversion in the constructor needs its counterpart in the
// callback.
class Form_Settings_ProgramOptionsHome : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_ProgramOptionsHome(Form_Settings& owner);

    void IntValueChanged(MyBaseComp* sender, int value) override;
    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

    // The order drop-downs: "---" (id 1) and "1" to "9" (ids 11 to 19).
    class MyCombo3 : public SettingsRowTriple<MyComboBox>
    {
    public:
        explicit MyCombo3(MyBaseComp::Listener* listener) : SettingsRowTriple<MyComboBox>(listener)
        {
            for (MyComboBox& box : items)
            {
                box.addItem(juce::translate("---"), 1);
                // The offset of 10 keeps the order numbers clear of id 1, so IntValueChanged can
                // tell a number from "---" by testing for a value above 10.
                for (int k = 1; k <= 9; ++k)
                    box.addItem(juce::String(k), k + 10);
            }
        }
        ~MyCombo3() override = default;
    };

    // The direction pairs: "-" and "+", 40 wide each, both may be off.
    class MyRadioPair3 : public SettingsRowTriple<MyRadioButton>
    {
    public:
        explicit MyRadioPair3(MyBaseComp::Listener* listener) : SettingsRowTriple<MyRadioButton>(listener) {}
        ~MyRadioPair3() override = default;
    };

    class MySlider3 : public SettingsRowTriple<MySlider>
    {
    public:
        explicit MySlider3(MyBaseComp::Listener* listener) : SettingsRowTriple<MySlider>(listener) {}
        ~MySlider3() override = default;
    };

private:
    static constexpr int kAxes = 9;
    // The axis of a sub-widget of a row kind; -1 when it is none of them.
    template <class Row>
    static int AxisOf(Row (&rows)[3], const MyBaseComp* sender);
    // Axes 3 to 5 are A, B and C, whose positions are not lengths and so must skip the unit
    // conversion.
    static bool IsRotary(int axis) { return axis >= 3 && axis <= 5; }

    // Each row needs its listener at construction, so the three elements are spelled out.
    MyCombo3 order[3]{MyCombo3(this), MyCombo3(this), MyCombo3(this)};
    MySeparatorH orderSeparator;
    MyRadioPair3 direction[3]{MyRadioPair3(this), MyRadioPair3(this), MyRadioPair3(this)};
    MySeparatorH directionSeparator;
    MySlider3 position[3]{MySlider3(this), MySlider3(this), MySlider3(this)};
    MySeparatorH positionSeparator;
    MySlider hysteresis;
};

namespace
{
const char* const kAxisLabels[9] = {"X:", "Y:", "Z:", "A:", "B:", "C:", "U:", "V:", "W:"};
} // namespace

Form_Settings_ProgramOptionsHome::Form_Settings_ProgramOptionsHome(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Home"))
{
    const SettingsStruct& s = GetSettings();

    for (int row = 0; row < 3; ++row)
    {
        for (int i = 0; i < 3; ++i)
        {
            const int axis = row * 3 + i;
            MyComboBox& box = order[row].items[i];
            box.SetLabelText(kAxisLabels[axis]);
            const int k = s.homeOrder[axis];
            // Order 0 selects "---" and 4 selects id 14. A stored value outside 0 to 9, such as
            // 12, gives id 0, which no item has.
            box.SetSelectedId(k == 0 ? 1 : (k >= 1 && k <= 9 ? k + 10 : 0));
        }
        // Only the first row of a block carries the label. The listener already went in through
        // the row's constructor, so none is passed here.
        AddRow(order[row], row == 0 ? juce::translate("Order:") : juce::String(), nullptr);
    }
    addAndMakeVisible(orderSeparator);

    for (int row = 0; row < 3; ++row)
    {
        for (int i = 0; i < 3; ++i)
        {
            const int axis = row * 3 + i;
            MyRadioButton& pair = direction[row].items[i];
            pair.SetLabelText(kAxisLabels[axis]);
            // Any stored value other than -1 or 1 leaves both buttons off. The pair is added as
            // non-exclusive, which permits that state but leaves it to ToggleChanged to keep both
            // from being on.
            pair.AddButton("-", s.homeDir[axis] == -1, false, 40);
            pair.AddButton("+", s.homeDir[axis] == 1, false, 40);
        }
        AddRow(direction[row], row == 0 ? juce::translate("Direction:") : juce::String(), nullptr);
    }
    addAndMakeVisible(directionSeparator);

    for (int row = 0; row < 3; ++row)
    {
        for (int i = 0; i < 3; ++i)
        {
            const int axis = row * 3 + i;
            MySlider& slider = position[row].items[i];
            slider.SetLabelText(kAxisLabels[axis]);
            slider.SetRange(-1000000, 1000000, 0.0001, 1, 1000, 0);
            // The same grid, counted from 0 so that typed decimals stay exact.
            slider.SetGridOrigin(0.0);
            // B (axis 4) shows the stored number as it is, while Y (axis 1) is converted.
            // DoubleValueChanged makes the same distinction.
            slider.SetValue(IsRotary(axis) ? s.homePos[axis] : ToDisplayUnits(s.homePos[axis]));
        }
        AddRow(position[row], row == 0 ? juce::translate("Position:") : juce::String(), nullptr);
    }
    addAndMakeVisible(positionSeparator);

    hysteresis.SetRange(0, 1000000, 0.01, 1, 1000, 2);
    hysteresis.SetValue(ToDisplayUnits(s.homeSwitchHysteresis));
    hysteresis.width = 120;
    hysteresis.SetUnitText(GetUnitText());
    // A single widget has no row constructor to take the listener, so the page is passed here.
    AddRow(hysteresis, juce::translate("Switch Hysteresis:"), this);
}

template <class Row>
int Form_Settings_ProgramOptionsHome::AxisOf(Row (&rows)[3], const MyBaseComp* sender)
{
    // Compares addresses, with the item cast to the base type that the sender has. The last cell
    // of the middle row gives 1 * 3 + 2 = 5, the C axis.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 3; ++i)
            if (sender == static_cast<const MyBaseComp*>(&rows[row].items[i]))
                return row * 3 + i;
    return -1;
}

void Form_Settings_ProgramOptionsHome::IntValueChanged(MyBaseComp* sender, int value)
{
    const int axis = AxisOf(order, sender);
    if (axis < 0)
        return;
    SettingsStruct& s = GetSettings();
    // Id 14 becomes order 4, and id 1 becomes 0, not homed.
    int k = value > 10 ? value - 10 : 0;
    if (k > 0)
    {
        // An order number belongs to one axis: the operator frees it first.
        for (int a = 0; a < kAxes; ++a)
            if (s.homeOrder[a] == k)
            {
                // The newcomer loses, not the holder: if X has 1 and Y picks 1, Y goes back to
                // "---" and 0 is stored for it, whatever number it had before.
                order[axis / 3].items[axis % 3].SetSelectedId(1);
                k = 0;
                break;
            }
    }
    s.homeOrder[axis] = k;
}

void Form_Settings_ProgramOptionsHome::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    const int axis = AxisOf(direction, sender);
    if (axis < 0 || (index != 0 && index != 1))
        return;
    SettingsStruct& s = GetSettings();
    // Switching either button off means no direction, whichever index it has.
    if (!state)
    {
        s.homeDir[axis] = 0;
        return;
    }
    s.homeDir[axis] = index == 0 ? -1 : 1;
    // Since the buttons do not exclude each other, the opposite one is cleared by hand: turning on
    // "+" (index 1) clears index 0.
    direction[axis / 3].items[axis % 3].SetToggleState(1 - index, false);
}

void Form_Settings_ProgramOptionsHome::DoubleValueChanged(MyBaseComp* sender, double value)
{
    SettingsStruct& s = GetSettings();
    // The hysteresis is in no row, so it is handled before the axis lookup.
    if (sender == &hysteresis)
    {
        s.homeSwitchHysteresis = FromDisplayUnits(value);
        return;
    }
    const int axis = AxisOf(position, sender);
    if (axis >= 0)
        s.homePos[axis] = IsRotary(axis) ? value : FromDisplayUnits(value);
}

// The class is defined in this .cpp alone, so this static object is what connects it to the page
// list, during static initialisation.
static SettingsPageListStore<Form_Settings_ProgramOptionsHome> homePage("501 Program Options:Home");
