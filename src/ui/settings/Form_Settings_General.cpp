// The General page ("00 General"): description, unit system, machine type,
// notes and the settings password; and the Motor Drivers page
// ("60 Motor Drivers"): microstepping and current of the drivers built into
// one controller model.

#include "settings/SettingsStruct.h"

#include <iterator>
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

// Holds two independent settings pages that work the same way. Each constructor copies the stored
// values into its controls and registers the page as listener, and the change handlers compare the
// sender's address with the page's members to find the setting to write. Changes reach the
// settings structure at once, without a separate save step here. The second page also depends on
// the primary controller stored by the Connection page, which decides whether its controls are
// enabled.
class Form_Settings_General : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_General(Form_Settings& owner);

    void TextChanged(MyBaseComp* sender, const juce::String& text) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;
    void IntValueChanged(MyBaseComp* sender, int value) override;

private:
    MyTextEditor description;
    MyRadioButton units;
    MyComboBox machineType;
    MyTextMulti notes;
    MySeparatorH passwordSeparator;
    MyTextEditor password;
};

namespace
{
// The id is what the settings store, not the position in the table. Rows can be reordered, but a
// changed id would no longer match settings already saved with it.
const struct
{
    const char* text;
    int id;
} kMachineTypes[] = {
    {"CNC", 1},           {"Router", 1000},      {"Mill", 2000},         {"Horizontal mill", 2100},
    {"Vertical mill", 2200}, {"Lathe", 3000},     {"Plasma", 4000},       {"Laser", 5000},
    {"Water Jet", 6000},  {"Plotter", 7000},     {"Printer3D", 8000},    {"Foam Cutter", 9000},
    {"EDM", 10000},       {"Wire EDM", 10100},   {"Sinker EDM", 10200},  {"Robot", 11000},
    {"Pick'n'Place", 12000}, {"Other", 999999},
};

// The one controller model with drivers on board.
const int kDriverModel = 52;
} // namespace

Form_Settings_General::Form_Settings_General(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("General"))
{
    SettingsStruct& s = GetSettings();

    LimitText(description, static_cast<int>(std::size(s.description)));
    description.SetText(ReadText(s.description, static_cast<int>(std::size(s.description))));
    AddRow(description, juce::translate("Description:"), this);

    // The button position equals the stored value, 0 for metric and 1 for imperial, and
    // ToggleChanged relies on this order.
    units.AddButton("Metric (mm)", s.units == 0, true, 110);
    units.AddButton("Imperial (in)", s.units == 1, true, 110);
    AddRow(units, "Units:", this);

    // The items are added before the stored id is selected, since a selection needs its item to be
    // present.
    for (const auto& t : kMachineTypes)
        machineType.addItem(juce::translate(t.text), t.id);
    machineType.SetSelectedId(s.machineType);
    AddRow(machineType, juce::translate("Machine Type:"), this);

    notes.height = 160;
    LimitText(notes, static_cast<int>(std::size(s.notes)));
    notes.SetText(ReadText(s.notes, static_cast<int>(std::size(s.notes))));
    AddRow(notes, juce::translate("Notes:"), this);

    addAndMakeVisible(passwordSeparator);

    // One character short of the array, as the other text rows.
    password.setPasswordCharacter(0x2022);
    LimitText(password, static_cast<int>(std::size(s.password)) - 1);
    password.SetText(ReadText(s.password, static_cast<int>(std::size(s.password))));
    AddRow(password, juce::translate("Password:"), this);
}

void Form_Settings_General::TextChanged(MyBaseComp* sender, const juce::String& text)
{
    SettingsStruct& s = GetSettings();
    if (sender == &description)
        StoreText(s.description, static_cast<int>(std::size(s.description)), text);
    else if (sender == &notes)
        StoreText(s.notes, static_cast<int>(std::size(s.notes)), text);
    else if (sender == &password)
    {
        // Uses the same reduced length as the LimitText call in the constructor; change the two
        // together, or the row would accept a different length from the one stored.
        StoreText(s.password, static_cast<int>(std::size(s.password)) - 1, text);
        // The next opening asks for the new password.
        s.settingsUnlocked = 0;
    }
}

void Form_Settings_General::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    // Only the button being switched on decides. A report with state false is dropped, so the
    // button that goes off cannot overwrite the new choice.
    if (sender == &units && state && (index == 0 || index == 1))
        GetSettings().units = index;
}

void Form_Settings_General::IntValueChanged(MyBaseComp* sender, int value)
{
    if (sender == &machineType)
        GetSettings().machineType = value;
}

static SettingsPageListStore<Form_Settings_General> generalPage("00 General");

// ---------------------------------------------------------------- motor drivers

class Form_Settings_Drivers : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_Drivers(Form_Settings& owner);

    void IntValueChanged(MyBaseComp* sender, int value) override;
    void DoubleValueChanged(MyBaseComp* sender, double value) override;

private:
    MyComboBox microstepping;
    MySlider current;
};

// Both rows are built for every controller and only disabled when the model does not match, so the
// stored values stay visible.
Form_Settings_Drivers::Form_Settings_Drivers(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Motor Drivers"))
{
    const SettingsStruct& s = GetSettings();
    // Read when the page is made: a controller chosen on the Connection
    // page counts the next time this page is shown.
    const bool driversOnBoard = (s.connectionPrimaryDevice & 0xffff) == kDriverModel;

    static const char* const kSteps[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32"};
    // Item ids start at 1 because a JUCE combo box uses 0 for no selection. The id itself is
    // stored, not the divisor: 1/16 is the fifth item and is saved as 5.
    for (int i = 0; i < 6; ++i)
        microstepping.addItem(kSteps[i], i + 1);
    microstepping.SetSelectedId(s.driverMicrostepping);
    microstepping.width = 150;
    // Only the lower 16 bits of the stored device, the model, were compared. A device of 0x20034
    // has model 0x34, which is 52, and enables the row; model 50 leaves it disabled.
    microstepping.setEnabled(driversOnBoard);
    AddRow(microstepping, juce::translate("Microstepping"), this);

    current.SetRange(0.0, 2.5, 0.01, 0.1, 2.5, 0.5);
    current.SetValue(s.driverCurrent);
    current.width = 150;
    current.setEnabled(driversOnBoard);
    AddRow(current, juce::translate("Current:"), this);
}

void Form_Settings_Drivers::IntValueChanged(MyBaseComp* sender, int value)
{
    if (sender == &microstepping)
        GetSettings().driverMicrostepping = value;
}

// The slider value is stored as it comes, without conversion, just as the constructor shows it.
void Form_Settings_Drivers::DoubleValueChanged(MyBaseComp* sender, double value)
{
    if (sender == &current)
        GetSettings().driverCurrent = value;
}

static SettingsPageListStore<Form_Settings_Drivers> driversPage("60 Motor Drivers");
