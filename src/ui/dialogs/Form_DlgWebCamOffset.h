#pragma once
// The camera offset dialog: the two readings of the camera's offset from the
// tool (cameraOffset1 and cameraOffset2, X Y Z each, millimetres) as two
// groups of three value boxes over the range the settings keep them in
// (+/-1000000). OK writes the six values back and closes the
// window that holds the dialog with 2; Cancel closes it with 1. Message
// thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

#include "ui/toolkit/MyWidgets.h"

class MySlider;

class Form_DlgWebCamOffset : public juce::Component, public juce::Button::Listener
{
public:
    Form_DlgWebCamOffset();
    ~Form_DlgWebCamOffset() override;

    // The dialog's name ("Camera Offset", translated).
    const juce::String& GetTitle() const { return title; }
    // Point 0 or 1, axis 0..2; null for any other index.
    MySlider* GetValueSlider(int point, int axis) const;
    const juce::Label& GetHeading() const { return titleLabel; }
    const MyLabel& GetPointHeading(int point) const { return groupLabels[point == 0 ? 0 : 1]; }
    juce::Button& GetOkButton() const { return *okButton; }
    juce::Button& GetCancelButton() const { return *cancelButton; }

    void Accept();
    void Cancel();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    void CloseWindow(int result);

    juce::String title;
    juce::Label titleLabel;
    MySeparatorH upperSeparator;
    MySeparatorH lowerSeparator;
    std::array<MyLabel, 2> groupLabels;
    std::array<std::unique_ptr<MySlider>, 6> sliders;
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextButton> cancelButton;
};
