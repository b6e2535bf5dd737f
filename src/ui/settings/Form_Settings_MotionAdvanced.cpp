// "204 Motion:Advanced": planner cycle time, buffer sizes, packet size,
// read-ahead and curve tolerance.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_Settings_MotorsAxisRows.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <algorithm>
#include <cmath>

// Edits the planner's timing, buffer and tolerance settings with one slider per value. The
// constructor loads each slider from its setting, and DoubleValueChanged writes a change back at
// once, choosing the setting by the sender's address. Counts are rounded to whole numbers on the
// way back, while the cycle time and the curve tolerance stay fractional and are held at or above
// a minimum.
class Form_Settings_MotionAdvanced : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    // The smallest cycle time (seconds) and curve tolerance (millimetres) stored.
    static constexpr double kMinCycleTime = 0.001;
    static constexpr double kMinCurveTolerance = 0.0001;

    explicit Form_Settings_MotionAdvanced(Form_Settings& owner)
        : Form_SettingsBase(owner, juce::translate("Motion Advanced"))
    {
        const SettingsStruct& s = GetSettings();
        SetUpRowSlider(cycleTime, {0.001, 0.5, 0.001, 0.001, 0.5, 0.001}, s.cycleTime, "sec");
        AddRow(cycleTime, juce::translate("Cycle Time:"), this);
        SetUpRowSlider(engineBuffer, {32, 1048576, 1, 256, 32768, 131072}, s.motionEngineBuffer, {});
        AddRow(engineBuffer, juce::translate("Motion Engine Buffer:"), this);
        SetUpRowSlider(deviceBuffer, {4, 128, 1, 1, 128, 128}, s.deviceBuffer, {});
        AddRow(deviceBuffer, juce::translate("Device Buffer:"), this);
        SetUpRowSlider(maxPacket, {1, 20, 1, 1, 20, 5}, s.deviceMaxPacket, {});
        AddRow(maxPacket, juce::translate("Device Max Packet:"), this);
        AddRow(separator, {}, nullptr);
        // Records: the same count in both unit systems.
        SetUpRowSlider(readAhead, {2, 10000, 1, 10, 1000, 500}, s.readAhead, {});
        AddRow(readAhead, juce::translate("Read Ahead:"), this);
        // The only length on this page, so the only value converted to display units here and back
        // again in DoubleValueChanged.
        SetUpRowSlider(curveTolerance, {0.0001, 100, 0.0001, 0.1, 2, 0.05}, ToDisplayUnits(s.curveTolerance),
                       GetUnitText());
        AddRow(curveTolerance, juce::translate("Curve Tolerance:"), this);
    }

    void DoubleValueChanged(MyBaseComp* sender, double value) override
    {
        SettingsStruct& s = GetSettings();
        // Computed for every sender but used only by the integer settings. The fractional settings
        // must keep using value: a cycle time of 0.004 would round to 0 here. Rounding to nearest,
        // not truncating, keeps a count that arrives as 255.9999 at 256.
        const int whole = static_cast<int>(std::lround(value));
        // The minimum holds whatever the slider reports, so 0.0004 is stored as 0.001. For the
        // curve tolerance the minimum is applied after the conversion from display units, because
        // the constant is in millimetres.
        if (sender == &cycleTime)
            s.cycleTime = std::max(value, kMinCycleTime);
        else if (sender == &engineBuffer)
            s.motionEngineBuffer = whole;
        else if (sender == &deviceBuffer)
            s.deviceBuffer = whole;
        else if (sender == &maxPacket)
            s.deviceMaxPacket = whole;
        else if (sender == &readAhead)
            s.readAhead = whole;
        else if (sender == &curveTolerance)
            s.curveTolerance = std::max(FromDisplayUnits(value), kMinCurveTolerance);
    }

private:
    MySlider cycleTime;
    MySlider engineBuffer;
    MySlider deviceBuffer;
    MySlider maxPacket;
    MySeparatorH separator;
    MySlider readAhead;
    MySlider curveTolerance;
};

static SettingsPageListStore<Form_Settings_MotionAdvanced> advancedPage("204 Motion:Advanced");
