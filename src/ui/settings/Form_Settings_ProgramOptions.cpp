// The Program Options page ("50 Program Options"): the default speeds that
// programs and macros use, the folders searched for subprograms and the
// programs that G-code may start.

#include "settings/SettingsStruct.h"

#include <algorithm>
#include <iterator>

#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

namespace
{
// No stored speed of rows 1 to 5 is below this, whatever the slider reports.
constexpr double kLowestSpeed = 0.0001;
} // namespace

// Edits the default speeds and two text settings for G-code. The constructor fills the widgets
// from the settings and registers the page as their listener; afterwards each change comes back
// through DoubleValueChanged or TextChanged, which find the field by comparing the sender's
// address. Linear speeds are converted to display units on the way out and back on the way in, so
// both directions must change together.
class Form_Settings_ProgramOptions : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_ProgramOptions(Form_Settings& owner);

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void TextChanged(MyBaseComp* sender, const juce::String& text) override;

private:
    // A speed row: the range of the page's speeds on a 0.01 grid counted from
    // 0, so a typed 2400 stays 2400.
    void AddSpeed(MySlider& slider, const juce::String& label, const juce::String& unit, double shown,
                  double defaultValue);

    MySlider traverse, traverseABC, feed, home, probe;
    MySeparatorH speedSeparator;
    MySlider spindle;
    MySeparatorH spindleSeparator;
    MyTextMulti folders;
    MyTextEditor whitelist;
};

Form_Settings_ProgramOptions::Form_Settings_ProgramOptions(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Program Options"))
{
    const SettingsStruct& s = GetSettings();
    const juce::String perMinute = GetUnitText() + "/min";

    AddSpeed(traverse, juce::translate("Traverse Speed:"), perMinute, ToDisplayUnits(s.speedTraverse), 2400);
    // Degrees do not depend on the length unit, so this speed is shown as stored, and
    // DoubleValueChanged stores it without conversion too.
    AddSpeed(traverseABC, juce::translate("Traverse Speed ABC:"), juce::String::fromUTF8("\xc2\xb0/min"),
             s.speedTraverseABC, 2400);
    AddSpeed(feed, juce::translate("Feed Speed:"), perMinute, ToDisplayUnits(s.speedFeed), 2100);
    AddSpeed(home, juce::translate("Home Speed:"), perMinute, ToDisplayUnits(s.speedHome), 100);
    AddSpeed(probe, juce::translate("Probe Speed:"), perMinute, ToDisplayUnits(s.speedProbe), 100);
    addAndMakeVisible(speedSeparator);

    // Unlike the speeds above, the spindle may be set to 0, so it does not go through AddSpeed
    // with its minimum of 0.001.
    spindle.SetRange(0, 1000000, 0.01, 1, 10000, 24000);
    spindle.SetValue(s.speedSpindle);
    spindle.width = 150;
    spindle.SetUnitText("RPM");
    AddRow(spindle, juce::translate("Spindle Speed:"), this);
    addAndMakeVisible(spindleSeparator);

    folders.height = 80;
    // The limit comes from the size of the settings array that TextChanged later writes to, so the
    // editor and the store follow the same capacity if the array is resized.
    LimitText(folders, static_cast<int>(std::size(s.gcodeSubprocedureFolders)));
    folders.SetText(ReadText(s.gcodeSubprocedureFolders, static_cast<int>(std::size(s.gcodeSubprocedureFolders))));
    AddRow(folders, juce::translate("G-Code Folders:"), this);

    LimitText(whitelist, static_cast<int>(std::size(s.gcodeExecWhitelist)));
    whitelist.SetText(ReadText(s.gcodeExecWhitelist, static_cast<int>(std::size(s.gcodeExecWhitelist))));
    AddRow(whitelist, juce::translate("G-Code Exec Whitelist:"), this);
}

void Form_Settings_ProgramOptions::AddSpeed(MySlider& slider, const juce::String& label, const juce::String& unit,
                                            double shown, double defaultValue)
{
    // Range and default are in shown units. The minimum of 0.001 lies off the 0.01 grid, which is
    // why the grid origin is set separately: counted from the minimum, the grid would hold
    // 2399.991 and 2400.001 but not 2400.
    slider.SetRange(0.001, 1000000, 0.01, 1, 2500, defaultValue);
    slider.SetGridOrigin(0.0);
    slider.SetValue(shown);
    slider.width = 150;
    slider.SetUnitText(unit);
    AddRow(slider, label, this);
}

// Stores a changed speed in its field. There is no factor of 60 as on the motor speed page,
// because these speeds are stored per minute.
void Form_Settings_ProgramOptions::DoubleValueChanged(MyBaseComp* sender, double value)
{
    SettingsStruct& s = GetSettings();
    // The floor is applied after the conversion, so it holds for the stored number whatever the
    // display unit: a reported 0 is stored as 0.0001, while 2400 passes unchanged. The spindle
    // branch has no floor, which lets it store 0.
    if (sender == &traverse)
        s.speedTraverse = std::max(FromDisplayUnits(value), kLowestSpeed);
    else if (sender == &traverseABC)
        s.speedTraverseABC = std::max(value, kLowestSpeed);
    else if (sender == &feed)
        s.speedFeed = std::max(FromDisplayUnits(value), kLowestSpeed);
    else if (sender == &home)
        s.speedHome = std::max(FromDisplayUnits(value), kLowestSpeed);
    else if (sender == &probe)
        s.speedProbe = std::max(FromDisplayUnits(value), kLowestSpeed);
    else if (sender == &spindle)
        s.speedSpindle = value;
}

void Form_Settings_ProgramOptions::TextChanged(MyBaseComp* sender, const juce::String& text)
{
    SettingsStruct& s = GetSettings();
    // std::size needs the real arrays here; a pointer to the text would not compile, so the
    // capacity passed to StoreText cannot drift from the field's size.
    if (sender == &folders)
        StoreText(s.gcodeSubprocedureFolders, static_cast<int>(std::size(s.gcodeSubprocedureFolders)), text);
    else if (sender == &whitelist)
        StoreText(s.gcodeExecWhitelist, static_cast<int>(std::size(s.gcodeExecWhitelist)), text);
}

static SettingsPageListStore<Form_Settings_ProgramOptions> programOptionsPage("50 Program Options");
