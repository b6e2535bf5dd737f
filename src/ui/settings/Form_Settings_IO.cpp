// The Input/Output page ("40 Input/Output"): one "Invert" check box per
// controller pin: 8 inputs, 8 outputs, 9 limit switches and 11 jog inputs
// (eight numbered, SHIFT, ALT1 and ALT2).

#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyWidgets.h"

#include <iterator>
#include <memory>
#include <vector>

// Creates one row per pin and lets each row carry a pointer to its own flag in the settings. The
// constructor walks through the four flag arrays in turn, and a template builds the rows of each
// with their own class. When a check box changes, the handler searches the rows for the sender and
// writes 0 or 1 through that row's pointer. The settings structure must therefore stay at the same
// address while the page exists.
class Form_Settings_IO : public Form_SettingsBase, public MyBaseComp::Listener
{
public:
    explicit Form_Settings_IO(Form_Settings& owner);

    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;

    // A pin's row: the name label in the page's label column and one
    // "Invert" check box inside the row.
    class MyPinComponent : public MyBaseComp, public juce::Component
    {
    public:
        // The flag is read at once to set the check box, so it must not be null.
        MyPinComponent(int* flag, MyBaseComp::Listener* page);

        MyRadioButton invert;
        int* const key;
    };
    class MyInputComponent : public MyPinComponent
    {
        using MyPinComponent::MyPinComponent;
    };
    class MyOutputComponent : public MyPinComponent
    {
        using MyPinComponent::MyPinComponent;
    };
    class MyLimitComponent : public MyPinComponent
    {
        using MyPinComponent::MyPinComponent;
    };
    class MyJogComponent : public MyPinComponent
    {
        using MyPinComponent::MyPinComponent;
    };

private:
    template <class Row>
    void AddPins(const char* group, int* flags, int count, int numbered);

    // Held by pointer so that each row keeps its address while the vector grows; the layout and
    // the sender comparison in ToggleChanged both depend on it.
    std::vector<std::unique_ptr<MyPinComponent>> pins;
    MySeparatorH separators[3];
};

Form_Settings_IO::MyPinComponent::MyPinComponent(int* flag, MyBaseComp::Listener* page) : key(flag)
{
    label.attachToComponent(this, true);
    invert.AddButton("Invert", *flag == 1, true, 110);
    invert.setBounds(20, 0, 90, 22);
    // The check box reports to the page itself, which is why AddPins adds the row without a
    // listener.
    invert.SetListener(page);
    addAndMakeVisible(invert);
}

template <class Row>
void Form_Settings_IO::AddPins(const char* group, int* flags, int count, int numbered)
{
    static const char* const kModifiers[] = {"SHIFT", "ALT1", "ALT2"};
    // Pins below numbered show their number counted from 1, the rest take a name from kModifiers.
    // In the jog group with 8 numbered pins, i = 7 gives 8, i = 8 gives SHIFT and i = 10 gives
    // ALT2. At most three pins may follow the numbered ones.
    for (int i = 0; i < count; ++i)
    {
        const juce::String pin = i < numbered ? juce::String(i + 1) : juce::String(kModifiers[i - numbered]);
        pins.push_back(std::make_unique<Row>(flags + i, this));
        AddRow(*pins.back(), juce::translate(juce::String(group) + " Pin " + pin + ":"), nullptr);
    }
}

Form_Settings_IO::Form_Settings_IO(Form_Settings& owner) : Form_SettingsBase(owner, juce::translate("Input/Output"))
{
    SettingsStruct& s = GetSettings();
    AddPins<MyInputComponent>("Input", s.ioInputInvert, static_cast<int>(std::size(s.ioInputInvert)), 8);
    addAndMakeVisible(separators[0]);
    AddPins<MyOutputComponent>("Output", s.ioOutputInvert, static_cast<int>(std::size(s.ioOutputInvert)), 8);
    addAndMakeVisible(separators[1]);
    AddPins<MyLimitComponent>("Limit", s.ioLimitInvert, static_cast<int>(std::size(s.ioLimitInvert)), 9);
    addAndMakeVisible(separators[2]);
    AddPins<MyJogComponent>("Jog", s.ioJogInvert, static_cast<int>(std::size(s.ioJogInvert)), 8);
}

void Form_Settings_IO::ToggleChanged(MyBaseComp* sender, int, bool state, int)
{
    // The index is ignored because each row has a single check box; the sender alone identifies
    // the pin.
    for (const auto& pin : pins)
        if (sender == &pin->invert)
        {
            *pin->key = state ? 1 : 0;
            return;
        }
}

static SettingsPageListStore<Form_Settings_IO> ioPage("40 Input/Output");
