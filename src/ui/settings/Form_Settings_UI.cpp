// The User Interface page ("02 User Interface"): refresh rates and limits of
// the displays, menu and toolbar sizes, how spindle, coolant and active codes
// are shown, the jog panel, dialog behaviour, the G-code text size, the 3D
// view's handle size, the command history and automatic reloading.
//
// Radio rows store only the button that turned on (the one turning off
// reports too and is ignored); check boxes store their own state. Sliders
// show what the copy holds, clamped and snapped to their range, and the copy
// keeps an outside value until the slider is moved.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class Form_Settings_UI : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_UI(Form_Settings& owner);

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

private:
    using IntKey = int SettingsStruct::*;

    // A row of buttons: a radio group stores the index of the button that
    // turned on into its one key; check boxes store their state each into
    // their own key.
    struct ButtonRow
    {
        MyRadioButton* row;
        bool radio;
        std::vector<IntKey> keys;
    };

    void AddSlider(MySlider& slider, const juce::String& label, const juce::String& unit);
    void AddRadio(MyRadioButton& row, const juce::String& label, IntKey key, const juce::StringArray& captions);
    void AddChecks(MyRadioButton& row, const juce::String& label, const std::vector<IntKey>& keys,
                   const juce::StringArray& captions, int buttonWidth);

    MySlider resolution, refresh, refresh3D, lineLimit, timeLimit, loopLimit;
    MySeparatorH separator1;
    MySlider menuSize, toolbarSize;
    MyRadioButton hints;
    MySeparatorH separator2;
    MyRadioButton spindleRPM, spindleCmd, coolantCmd, activeCodes, jogPanel, jogCross;
    MySeparatorH separator3;
    MyRadioButton nativeDialogs, dialogApply, dialogModal;
    MySeparatorH separator4;
    MySlider gcodeTextSize, handleSize;
    MySeparatorH separator5;
    MyRadioButton commandHistory, autoReload;

    std::vector<ButtonRow> buttonRows;
};

namespace
{
const int kSliderWidth = 150;
const int kButtonWidth = 110;

int Rounded(double x)
{
    return static_cast<int>(std::lround(x));
}
} // namespace

Form_Settings_UI::Form_Settings_UI(Form_Settings& owner) : Form_SettingsBase(owner, juce::translate("User Interface"))
{
    const SettingsStruct& s = GetSettings();

    // The resolution is a length: its range and grid follow the unit.
    if (s.units == 1)
        resolution.SetRange(ToDisplayUnits(0), ToDisplayUnits(100), 0.001, 0.01, 0.2, ToDisplayUnits(0.1));
    else
        resolution.SetRange(ToDisplayUnits(0), ToDisplayUnits(100), 0.01, 0.1, 2, ToDisplayUnits(0.1));
    resolution.SetValue(ToDisplayUnits(s.displayResolution));
    AddSlider(resolution, juce::translate("Display Resolution:"), GetUnitText());

    refresh.SetRange(50, 1000, 1, 10, 1000, 150);
    refresh.SetValue(s.displayRefresh);
    AddSlider(refresh, juce::translate("Display Refresh:"), "ms");

    refresh3D.SetRange(50, 2500, 1, 10, 1000, 250);
    refresh3D.SetValue(s.display3DRefresh);
    AddSlider(refresh3D, juce::translate("Display 3D Refresh:"), "ms");

    // In thousands of lines.
    lineLimit.SetRange(0, 2000000, 1, 100, 10000, 2500);
    lineLimit.SetValue(s.displayLineLimit / 1000);
    AddSlider(lineLimit, juce::translate("Line Limit:"), "x1000");

    timeLimit.SetRange(0, 3600, 1, 60, 3600, 60);
    timeLimit.SetValue(s.displayTimeLimit);
    AddSlider(timeLimit, juce::translate("Time Limit:"), "s");

    loopLimit.SetRange(0, 1000000, 1, 10, 1000, 100);
    loopLimit.SetValue(s.displayLoopLimit);
    AddSlider(loopLimit, juce::translate("Loop Limit:"), {});

    addAndMakeVisible(separator1);

    menuSize.SetRange(16, 64, 1, 1, 64, 24);
    menuSize.SetValue(s.displayMenuSize);
    AddSlider(menuSize, juce::translate("Menu Size:"), "pt");

    toolbarSize.SetRange(16, 128, 1, 1, 128, 42);
    toolbarSize.SetValue(s.displayToolbarSize);
    AddSlider(toolbarSize, juce::translate("Toolbar Size:"), "pt");

    AddRadio(hints, juce::translate("Toolbar Hints:"), &SettingsStruct::displayHint, {"Hide", "Show"});

    addAndMakeVisible(separator2);

    AddRadio(spindleRPM, juce::translate("Spindle RPM:"), &SettingsStruct::displaySpindleRPM,
             {"As Set", "From Index", "From Encoder"});
    AddRadio(spindleCmd, juce::translate("Spindle Command:"), &SettingsStruct::displaySpindleCmd,
             {"Native", "Uses M-Code"});
    AddRadio(coolantCmd, juce::translate("Coolant Command:"), &SettingsStruct::displayCoolantCmd,
             {"Native", "Uses M-Code"});
    AddChecks(activeCodes, juce::translate("Active:"),
              {&SettingsStruct::displayStateGCodes, &SettingsStruct::displayStateMCodes,
               &SettingsStruct::displayStateOtherCodes},
              {"G-Codes", "M-Codes", "Other"}, kButtonWidth);
    AddChecks(jogPanel, juce::translate("Jog Panel:"), {&SettingsStruct::displayJogPanel}, {"Fixed"}, kButtonWidth);
    AddChecks(jogCross, {}, {&SettingsStruct::displayJogCrossXY, &SettingsStruct::displayJogCrossUV},
              {"XY Cross", "UV Cross"}, kButtonWidth);

    addAndMakeVisible(separator3);

    // A single exclusive button is a plain toggle.
    AddRadio(nativeDialogs, juce::translate("Native File Dialogs:"), &SettingsStruct::displayDialogNative, {"Enable"});
    AddRadio(dialogApply, juce::translate("Dialog Options:"), &SettingsStruct::displayDialogOptionApply,
             {"OK/Cancel", "Apply/Close"});
    AddRadio(dialogModal, {}, &SettingsStruct::displayDialogOptionModal, {"Non Modal", "Modal"});

    addAndMakeVisible(separator4);

    gcodeTextSize.SetRange(15, 100, 1, 1, 100, 15);
    gcodeTextSize.SetValue(s.displayGCodeTextSize);
    AddSlider(gcodeTextSize, juce::translate("G-Code Text Size:"), "pt");

    handleSize.SetRange(1, 20, 1, 1, 20, 1);
    handleSize.SetValue(s.displayHandleSize);
    AddSlider(handleSize, juce::translate("Handle Size:"), {});

    addAndMakeVisible(separator5);

    AddRadio(commandHistory, juce::translate("Command History:"), &SettingsStruct::displayCommandHistory, {"Enable"});
    AddChecks(autoReload, juce::translate("Auto Reload:"),
              {&SettingsStruct::displayAutoReload1, &SettingsStruct::displayAutoReload2}, {"", "Enable"}, 40);
    autoReload.width = 200;
    // The second box's caption needs more than its 40-pixel cell: it takes
    // the rest of the row.
    if (juce::Component* second = autoReload.getChildComponent(1))
        second->setSize(autoReload.width - 40, second->getHeight());
}

void Form_Settings_UI::AddSlider(MySlider& slider, const juce::String& label, const juce::String& unit)
{
    slider.width = kSliderWidth;
    slider.SetUnitText(unit);
    AddRow(slider, label, this);
}

void Form_Settings_UI::AddRadio(MyRadioButton& row, const juce::String& label, IntKey key,
                                const juce::StringArray& captions)
{
    const int value = GetSettings().*key;
    for (int i = 0; i < captions.size(); ++i)
        row.AddButton(captions[i], captions.size() == 1 ? value == 1 : value == i, true, kButtonWidth);
    // A single button is a toggle that stores its state, which is its
    // index when it turns on; off stores 0.
    buttonRows.push_back({&row, captions.size() > 1, {key}});
    AddRow(row, label, this);
}

void Form_Settings_UI::AddChecks(MyRadioButton& row, const juce::String& label, const std::vector<IntKey>& keys,
                                 const juce::StringArray& captions, int buttonWidth)
{
    for (size_t i = 0; i < keys.size(); ++i)
        row.AddButton(captions[static_cast<int>(i)], GetSettings().*keys[i] == 1, false, buttonWidth);
    buttonRows.push_back({&row, false, keys});
    AddRow(row, label, this);
}

void Form_Settings_UI::DoubleValueChanged(MyBaseComp* sender, double x)
{
    SettingsStruct& s = GetSettings();
    if (sender == &resolution)
        s.displayResolution = FromDisplayUnits(x);
    else if (sender == &refresh)
        s.displayRefresh = Rounded(x);
    else if (sender == &refresh3D)
        s.display3DRefresh = Rounded(x);
    else if (sender == &lineLimit)
        s.displayLineLimit = static_cast<int>(std::clamp<int64_t>(std::llround(x) * 1000, 0, 2000000000));
    else if (sender == &timeLimit)
        s.displayTimeLimit = Rounded(x);
    else if (sender == &loopLimit)
        s.displayLoopLimit = Rounded(x);
    else if (sender == &menuSize)
    {
        s.displayMenuSize = Rounded(x);
        s.displayMenuDlgSize = std::min(s.displayMenuSize - 4, 32);
    }
    else if (sender == &toolbarSize)
        s.displayToolbarSize = Rounded(x);
    else if (sender == &gcodeTextSize)
        s.displayGCodeTextSize = Rounded(x);
    else if (sender == &handleSize)
        s.displayHandleSize = x;
}

void Form_Settings_UI::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    for (const ButtonRow& r : buttonRows)
    {
        if (r.row != sender || index < 0)
            continue;
        if (r.radio)
        {
            if (state)
                GetSettings().*r.keys[0] = index;
        }
        else if (index < static_cast<int>(r.keys.size()))
            GetSettings().*r.keys[static_cast<size_t>(index)] = state ? 1 : 0;
        return;
    }
}

static SettingsPageListStore<Form_Settings_UI> userInterfacePage("02 User Interface");
