#pragma once
// The controller network-parameter dialog, as far as the Machine menu opens
// it: its title and a "Close" button that closes the window holding it with
// 1. The parameter rows and the exchange with the controller come with the
// dialog itself. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Form_ControllerParams : public juce::Component, public juce::Button::Listener
{
public:
    Form_ControllerParams();
    ~Form_ControllerParams() override;

    const juce::String& GetTitle() const { return title; }
    juce::Button& GetCloseButton() const { return *closeButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    juce::String title;
    juce::Label titleLabel;
    std::unique_ptr<juce::TextButton> closeButton;
};
