#pragma once
// The coordinate dialog of the six "To ..." position commands: a title, nine
// rows X..W (a value box and a toggle that marks the axis as taking part), a
// "Copy From" drop-down that refills the nine values, OK and Cancel.
//
// OK writes _coord_<axis>_dlg (millimetres) and _coord_<axis>_en_dlg of the
// machine interpreter and closes the window that holds the dialog with 2;
// Cancel closes it with 1 and writes nothing. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

#include "core/Position9.h"
#include "ui/toolkit/MyBaseComp.h"
#include "ui/toolkit/MyWidgets.h"

class MySlider;
class MyComboBox;

class Form_DlgCoord : public juce::Component, public MyBaseComp::Listener, public juce::Button::Listener
{
public:
    // The "Copy From" sources (item ids).
    enum Source
    {
        kZero = 1,
        kAbsolutePosition = 2,
        kWorkPosition = 3,
        kWorkOffset = 4,
        kProgramExtents = 5,
        kProgramCenter = 6,
        kProgramLine = 7,
    };

    explicit Form_DlgCoord(const juce::String& title);
    ~Form_DlgCoord() override;

    const juce::String& GetTitle() const { return title; }
    const juce::Label& GetHeading() const { return titleLabel; }
    const MySeparatorH& GetUpperSeparator() const { return upperSeparator; }
    const MySeparatorH& GetLowerSeparator() const { return lowerSeparator; }
    // Axis 0..8 (X..W); null for any other index.
    MySlider* GetAxisSlider(int axis) const;
    juce::ToggleButton* GetAxisToggle(int axis) const;
    MyComboBox& GetCopyFrom() const { return *copyFrom; }
    juce::Button& GetOkButton() const { return *okButton; }
    juce::Button& GetCancelButton() const { return *cancelButton; }

    // Sets all nine values (as shown) without touching the toggles or the
    // drop-down; unset values give 0.
    void SetValues(const double (&shown)[9]);
    // The nine values of a source in millimetres (degrees for A B C), or
    // unset axes when the source has none; then divided for display as the
    // units ask. False (nothing changes) when any axis is unset.
    bool CopyFrom(int source);

    // OK: the parameters, then the window closes with 2. Cancel: closes with 1.
    void Accept();
    void Cancel();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void DoubleValueChanged(MyBaseComp* sender, double value) override;
    void IntValueChanged(MyBaseComp* sender, int value) override;
    void buttonClicked(juce::Button* button) override;

    static constexpr int kWidth = 270;

private:
    void CloseWindow(int result);

    juce::String title;
    juce::Label titleLabel;
    MySeparatorH upperSeparator;
    MySeparatorH lowerSeparator;
    std::array<std::unique_ptr<MySlider>, 9> sliders;
    std::array<std::unique_ptr<juce::ToggleButton>, 9> toggles;
    std::unique_ptr<MyComboBox> copyFrom;
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextButton> cancelButton;
};

// True when windows can be shown: a message manager, called on its thread,
// and a display.
bool DialogWindowsAvailable();
