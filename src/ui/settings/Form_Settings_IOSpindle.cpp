// The Spindle page ("401 Input/Output:Spindle"): the spindle's on/off,
// direction and speed outputs, the speed range, PWM or RC servo control, the
// start and stop times, and the spindle encoder.
//
// Output pins are drop-down items "---" (id 10, no pin) and the pin numbers
// with id pin + 10. "Use PWM:" and "Use RC Servo:" exclude each other: ticking
// one unticks the other; unticking changes only its own key.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

#include <cmath>
#include <initializer_list>

// The constructor fills the rows from the settings struct, and the three callbacks write each edit
// back to it at once, choosing the key by the sender's address. A control added to the page needs
// a branch in the callback of its kind, or its edits are dropped.
class Form_Settings_IOSpindle : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_IOSpindle(Form_Settings& owner);

    void IntValueChanged(MyBaseComp* sender, int value) override;
    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

private:
    void AddPin(MyComboBox& box, std::initializer_list<int> pinNumbers, int value, const juce::String& label);
    void AddSlider(MySlider& slider, int width, double min, double max, double interval, double step, double drag,
                   double def, double value, const juce::String& label);

    MyComboBox onOffPin, dirPin, speedPin;
    MySlider speedMin, speedMax;
    MyRadioButton usePWM;
    MySlider pwmFreq;
    MyRadioButton useRC;
    MySlider timeStart, timeStop;
    MySeparatorH separator;
    MyLabel encoder;
    MySlider ppr;
    MyRadioButton reverse;
    MySlider indexPPR;
    MyRadioButton indexInvert;
    MySlider debounce;
};

namespace
{
// The row on the line of the row above it, shifted right.
void OnLineAbove(MyBaseComp& row, int above, int indent)
{
    row.SetIndent(indent);
    // Takes back the height of the row above and the gap after it, so the row starts at the same
    // top. The caller passes the height of the row it wants to share a line with.
    row.SetVerticalOffset(-above - Form_SettingsBase::kGap);
}

// A value as the slider shows it: on its decimals, without the error of
// stepping along the grid.
double Shown(const MySliderBase& slider, double value)
{
    // The scale is a power of ten: with one decimal it is 10, so 1200.3000000001 becomes 12003
    // after rounding and 1200.3 after the division. The lower bound of 0 keeps a negative decimal
    // count from rounding to tens, as a scale of 0.1 would do.
    const double scale = std::pow(10.0, std::max(slider.GetDecimals(), 0));
    return std::round(value * scale) / scale;
}
} // namespace

// Fills the box with just the given pins, since the outputs do not all allow the same ones. The id
// is pin + 10: a stored 6 selects id 16. For the speed box a stored 4 would give id 14, which
// matches no item of {1, 2, 6}.
void Form_Settings_IOSpindle::AddPin(MyComboBox& box, std::initializer_list<int> pinNumbers, int value,
                                     const juce::String& label)
{
    box.addItem(juce::translate("---"), 10);
    for (int pin : pinNumbers)
        box.addItem(juce::String(pin), pin + 10);
    box.SetSelectedId(value + 10);
    box.width = 80;
    AddRow(box, label, this);
}

// Takes the width and the interval from the caller, because this page mixes whole-number sliders
// (interval 1) with speeds and times that move in tenths (interval 0.1).
void Form_Settings_IOSpindle::AddSlider(MySlider& slider, int width, double min, double max, double interval,
                                        double step, double drag, double def, double value, const juce::String& label)
{
    slider.SetRange(min, max, interval, step, drag, def);
    slider.SetValue(value);
    slider.width = width;
    AddRow(slider, label, this);
}

Form_Settings_IOSpindle::Form_Settings_IOSpindle(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Spindle"))
{
    const SettingsStruct& s = GetSettings();

    AddPin(onOffPin, {1, 2, 3, 4, 5, 6, 7, 8}, s.ioOutputSpindlePin, juce::translate("Output Pin - On/Off:"));
    AddPin(dirPin, {1, 2, 3, 4, 5, 6, 7, 8}, s.ioOutputSpindleDirPin, juce::translate("Output Pin - Direction:"));
    // Only these pins can give a speed signal.
    AddPin(speedPin, {1, 2, 6}, s.ioOutputSpindleSpeedPin, juce::translate("Output Pin - Speed:"));

    // The box and both speed sliders share one line. The box is 80 wide, Min starts at an indent
    // of 120 and ends at 240, and Max starts at 280, which leaves 40 for its label. A wider slider
    // here means moving the indents too.
    OnLineAbove(speedMin, speedPin.height, 120);
    AddSlider(speedMin, 120, 0, 1000000, 0.1, 100, 10000, 1200, s.ioOutputSpindleSpeedMin, juce::translate("Min:"));
    OnLineAbove(speedMax, speedPin.height, 280);
    AddSlider(speedMax, 120, 0, 1000000, 0.1, 100, 10000, 24000, s.ioOutputSpindleSpeedMax, juce::translate("Max:"));

    // Both check boxes show their stored keys as they are. The rule that one excludes the other is
    // applied in ToggleChanged, so it takes effect when a box is ticked and not while the page is
    // built.
    usePWM.AddButton({}, s.ioOutputSpindleUsePWM != 0, true, 25);
    AddRow(usePWM, juce::translate("Use PWM:"), this);
    OnLineAbove(pwmFreq, usePWM.height, 120);
    AddSlider(pwmFreq, 120, 10, 500000, 1, 1000, 10000, 12000, s.ioOutputSpindleUsePWMFreq, juce::translate("Freq:"));

    useRC.AddButton({}, s.ioOutputSpindleUseRC != 0, true, 25);
    AddRow(useRC, juce::translate("Use RC Servo:"), this);

    timeStart.SetUnitText("s");
    AddSlider(timeStart, 120, 0, 30, 0.1, 1, 30, 0, s.ioOutputSpindleTimeStart, juce::translate("Start Time:"));
    timeStop.SetUnitText("s");
    AddSlider(timeStop, 120, 0, 30, 0.1, 1, 30, 0, s.ioOutputSpindleTimeStop, juce::translate("Stop Time:"));

    addAndMakeVisible(separator);
    encoder.SetText(juce::translate("Encoder"));
    AddRow(encoder, {}, this);

    AddSlider(ppr, 150, 0, 6000, 1, 1, 6000, 100, s.ioSpindlePPR, juce::translate("PPR:"));
    reverse.width = 120;
    reverse.AddButton("Reverse", s.ioSpindleReverse != 0, true, 150);
    OnLineAbove(reverse, ppr.height, 170);
    AddRow(reverse, {}, this);

    AddSlider(indexPPR, 150, 0, 6000, 1, 1, 6000, 1, s.ioSpindleIdxPPR, juce::translate("Index PPR:"));
    indexInvert.width = 120;
    indexInvert.AddButton("Invert", s.ioSpindleIdxInvert != 0, true, 150);
    OnLineAbove(indexInvert, indexPPR.height, 170);
    AddRow(indexInvert, {}, this);

    // The unit contains a character outside ASCII, written as UTF-8 bytes. It has to pass through
    // fromUTF8, because the plain juce::String constructor for char pointers expects ASCII.
    debounce.SetUnitText(juce::String::fromUTF8("\xc2\xb5s"));
    AddSlider(debounce, 150, 0, 50000, 1, 100, 10000, 1000, s.ioSpindleIdxDebounce, juce::translate("Debounce:"));
}

void Form_Settings_IOSpindle::IntValueChanged(MyBaseComp* sender, int value)
{
    SettingsStruct& s = GetSettings();
    // Turns the item id back into the pin: id 16 gives 6, while id 10 or less gives 0 for no pin.
    const int pin = value <= 10 ? 0 : value - 10;
    if (sender == &onOffPin)
        s.ioOutputSpindlePin = pin;
    else if (sender == &dirPin)
        s.ioOutputSpindleDirPin = pin;
    else if (sender == &speedPin)
        s.ioOutputSpindleSpeedPin = pin;
}

void Form_Settings_IOSpindle::DoubleValueChanged(MyBaseComp* sender, double value)
{
    SettingsStruct& s = GetSettings();
    // Used only for the frequency, the pulse counts and the debounce time. The speeds and times go
    // through Shown instead, since rounding to a whole number would turn a start time of 2.7 s
    // into 3.
    const int whole = juce::roundToInt(value);
    if (sender == &speedMin)
        s.ioOutputSpindleSpeedMin = Shown(speedMin, value);
    else if (sender == &speedMax)
        s.ioOutputSpindleSpeedMax = Shown(speedMax, value);
    else if (sender == &pwmFreq)
        s.ioOutputSpindleUsePWMFreq = whole;
    else if (sender == &timeStart)
        s.ioOutputSpindleTimeStart = Shown(timeStart, value);
    else if (sender == &timeStop)
        s.ioOutputSpindleTimeStop = Shown(timeStop, value);
    else if (sender == &ppr)
        s.ioSpindlePPR = whole;
    else if (sender == &indexPPR)
        s.ioSpindleIdxPPR = whole;
    else if (sender == &debounce)
        s.ioSpindleIdxDebounce = whole;
}

// Writes the key of the button that changed and keeps PWM and RC servo from both being on after a
// tick. Both may be off, since unticking does not touch the other key.
void Form_Settings_IOSpindle::ToggleChanged(MyBaseComp* sender, int, bool state, int)
{
    SettingsStruct& s = GetSettings();
    const int flag = state ? 1 : 0;
    if (sender == &usePWM)
    {
        s.ioOutputSpindleUsePWM = flag;
        if (flag == 1)
        {
            // Clears the other key here as well as its check box, so the stored result does not
            // depend on SetToggleState reporting back. If it does report, the call arrives with
            // state false, stores the same 0 and skips this block, so the two boxes cannot keep
            // switching each other.
            s.ioOutputSpindleUseRC = 0;
            useRC.SetToggleState(0, false);
        }
    }
    else if (sender == &useRC)
    {
        s.ioOutputSpindleUseRC = flag;
        if (flag == 1)
        {
            s.ioOutputSpindleUsePWM = 0;
            usePWM.SetToggleState(0, false);
        }
    }
    else if (sender == &reverse)
        s.ioSpindleReverse = flag;
    else if (sender == &indexInvert)
        s.ioSpindleIdxInvert = flag;
}

static SettingsPageListStore<Form_Settings_IOSpindle> spindlePage("401 Input/Output:Spindle");
