#pragma once
// The application icon in the desktop's system tray, with the product name as
// tooltip; a click opens a one-item menu whose "Exit" quits through the
// command system (File/Exit). The start-up creates none. Message thread only.

#include <juce_gui_extra/juce_gui_extra.h>

class TrayIconComponent : public juce::SystemTrayIconComponent, private juce::Timer
{
public:
    TrayIconComponent();
    ~TrayIconComponent() override;

    // Any button: the menu opens shortly after, outside the mouse event
    // (clicks in between open one menu).
    void mouseDown(const juce::MouseEvent& e) override;

    // The 16 x 16 tray picture: the icon's silhouette, upside down, in the
    // dark colour, with a smaller copy inside it in the light colour.
    static juce::Image CreateTrayImage();
    // The menu's answer: 1 runs File/Exit (command 152); anything else
    // (dismissed) does nothing.
    static void MenuResult(int result, TrayIconComponent* component);

private:
    void timerCallback() override;
};
