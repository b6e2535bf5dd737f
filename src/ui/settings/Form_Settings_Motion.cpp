// "20 Motion": the maximum speed, acceleration and deceleration of motion.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"

// Edits the three motion limits with sliders and stores each change in the page's settings at
// once. The constructor fills a slider from its setting before handing it to AddRow with the page
// as listener, and DoubleValueChanged picks the setting by comparing the sender's address. Both
// ends convert units, so a changed conversion in one needs its inverse in the other.
class Form_Settings_Motion : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_Motion(Form_Settings& owner) : Form_SettingsBase(owner, juce::translate("Motion"))
    {
        const SettingsStruct& s = GetSettings();
        // Speed is stored per second but shown per minute: where the length conversion changes
        // nothing, a stored 50 appears as 3000.
        SetUpRowSlider(maxSpeed, {0, 1000000, 0.01, 1, 10000, 40}, ToDisplayUnits(s.motionMaxSpeed) * 60.0,
                       GetUnitText() + "/min");
        AddRow(maxSpeed, juce::translate("Maximum Speed:"), this);
        SetUpRowSlider(maxAcceleration, {0, 100000000, 0.01, 1, 10000, 25}, ToDisplayUnits(s.motionMaxAcceleration),
                       GetUnitText() + AxisRows::SquaredSeconds());
        AddRow(maxAcceleration, juce::translate("Max Acceleration:"), this);
        SetUpRowSlider(maxDeceleration, {0, 100000000, 0.01, 1, 10000, 25}, ToDisplayUnits(s.motionMaxDeceleration),
                       GetUnitText() + AxisRows::SquaredSeconds());
        AddRow(maxDeceleration, juce::translate("Max Deceleration:"), this);
    }

    void DoubleValueChanged(MyBaseComp* sender, double value) override
    {
        SettingsStruct& s = GetSettings();
        // The length unit is converted back for all three, but only the speed is also divided by
        // 60, so 3000 per minute is stored as 50 per second.
        if (sender == &maxSpeed)
            s.motionMaxSpeed = FromDisplayUnits(value) / 60.0;
        else if (sender == &maxAcceleration)
            s.motionMaxAcceleration = FromDisplayUnits(value);
        else if (sender == &maxDeceleration)
            s.motionMaxDeceleration = FromDisplayUnits(value);
    }

private:
    MySlider maxSpeed;
    MySlider maxAcceleration;
    MySlider maxDeceleration;
};

static SettingsPageListStore<Form_Settings_Motion> motionPage("20 Motion");
