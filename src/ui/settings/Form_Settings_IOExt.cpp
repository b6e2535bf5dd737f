// The page "403 Input/Output:I2C, TX, Enc, RC" (no title): the controller's
// auxiliary interfaces: I2C bus frequency, TX baud rate, the auxiliary
// encoder, the RC servo pulse limits and the extension port. Every key holds
// a whole number.

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

// The callbacks tell the controls apart by address alone. A new slider or button therefore needs a
// row in the constructor and a branch in DoubleValueChanged or ToggleChanged; without the branch
// its edits change no key.
class Form_Settings_IOExt : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_IOExt(Form_Settings& owner);

    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

private:
    void AddHeading(MyLabel& heading, const juce::String& text);
    void AddSlider(MySlider& slider, double min, double max, double step, double drag, double def, int value,
                   const juce::String& label);

    MyLabel i2c;
    MySlider i2cFreq;
    MySeparatorH separator1;
    MyLabel tx;
    MySlider txBaud;
    MySeparatorH separator2;
    MyLabel encoder;
    MySlider encPPR;
    MyRadioButton encReverse;
    MySeparatorH separator3;
    MyLabel rcServo;
    MySlider rcLo, rcHi;
    MySeparatorH separator4;
    MyLabel ext;
    MySlider extFreq;
    MyRadioButton sel1Invert, sel2Invert;
};

void Form_Settings_IOExt::AddHeading(MyLabel& heading, const juce::String& text)
{
    heading.SetText(text);
    AddRow(heading, {}, this);
}

// Sets the range before the value, so that the value meets the slider's final limits, then adds
// the row with this page as its listener.
void Form_Settings_IOExt::AddSlider(MySlider& slider, double min, double max, double step, double drag, double def,
                                    int value, const juce::String& label)
{
    // The interval is fixed at 1 because every key here is a whole number. The step is a separate
    // argument: the I2C frequency has a step of 10000 and still an interval of 1.
    slider.SetRange(min, max, 1, step, drag, def);
    slider.SetValue(value);
    slider.width = 150;
    AddRow(slider, label, this);
}

Form_Settings_IOExt::Form_Settings_IOExt(Form_Settings& owner) : Form_SettingsBase(owner, {})
{
    const SettingsStruct& s = GetSettings();

    AddHeading(i2c, juce::translate("I2C"));
    AddSlider(i2cFreq, 1000, 3400000, 10000, 1000000, 400000, s.ioI2CFreq, juce::translate("Frequency:"));
    addAndMakeVisible(separator1);

    AddHeading(tx, juce::translate("TX"));
    AddSlider(txBaud, 1200, 2000000, 1, 2000000, 115200, s.ioTXBaudRate, juce::translate("Baudrate:"));
    addAndMakeVisible(separator2);

    AddHeading(encoder, juce::translate("Encoder"));
    AddSlider(encPPR, 0, 6000, 1, 6000, 100, s.ioEncPPR, juce::translate("PPR:"));
    encReverse.width = 120;
    encReverse.AddButton("Reverse", s.ioEncReverse != 0, true, 150);
    // Puts the button on the line of the PPR slider. The indent of 170 clears the slider's width
    // of 150, and the negative offset takes back the slider's height and the gap below it. It has
    // to use the height of the row directly above, so a row put in between would break the
    // placement.
    encReverse.SetIndent(170);
    encReverse.SetVerticalOffset(-encPPR.height - kGap);
    AddRow(encReverse, {}, this);
    addAndMakeVisible(separator3);

    AddHeading(rcServo, juce::translate("RCServo"));
    AddSlider(rcLo, 200, 3000, 10, 1000, 800, s.ioOutputRCServoLo, juce::translate("RC Servo Lo:"));
    AddSlider(rcHi, 200, 3000, 10, 1000, 2400, s.ioOutputRCServoHi, juce::translate("RC Servo Hi:"));
    addAndMakeVisible(separator4);

    AddHeading(ext, juce::translate("Ext"));
    AddSlider(extFreq, 1000, 10000000, 10000, 1000000, 100000, s.ioExtFreq, juce::translate("Frequency:"));
    // Only a stored 1 shows as ticked here and for SEL2, while the encoder's Reverse button takes
    // any value other than 0.
    sel1Invert.AddButton("Invert", s.ioExtSEL1Invert == 1, true, 110);
    AddRow(sel1Invert, "SEL1 Pin:", this);
    sel2Invert.AddButton("Invert", s.ioExtSEL2Invert == 1, true, 110);
    AddRow(sel2Invert, "SEL2 Pin:", this);
}

void Form_Settings_IOExt::DoubleValueChanged(MyBaseComp* sender, double value)
{
    SettingsStruct& s = GetSettings();
    // Rounds to the nearest whole number rather than cutting off, so a slider value of 399999.9999
    // is stored as 400000 and not as 399999.
    const int whole = juce::roundToInt(value);
    if (sender == &i2cFreq)
        s.ioI2CFreq = whole;
    else if (sender == &txBaud)
        s.ioTXBaudRate = whole;
    else if (sender == &encPPR)
        s.ioEncPPR = whole;
    else if (sender == &rcLo)
        s.ioOutputRCServoLo = whole;
    else if (sender == &rcHi)
        s.ioOutputRCServoHi = whole;
    else if (sender == &extFreq)
        s.ioExtFreq = whole;
}

// Stores 1 or 0 for the button that changed. The index and the count are not needed, as each of
// these controls has a single button and the sender alone identifies the key.
void Form_Settings_IOExt::ToggleChanged(MyBaseComp* sender, int, bool state, int)
{
    SettingsStruct& s = GetSettings();
    const int flag = state ? 1 : 0;
    if (sender == &encReverse)
        s.ioEncReverse = flag;
    else if (sender == &sel1Invert)
        s.ioExtSEL1Invert = flag;
    else if (sender == &sel2Invert)
        s.ioExtSEL2Invert = flag;
}

static SettingsPageListStore<Form_Settings_IOExt> ioExtPage("403 Input/Output:I2C, TX, Enc, RC");
