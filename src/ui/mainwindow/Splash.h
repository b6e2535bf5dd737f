#pragma once
// The start-up and About picture: a white 400 x 180 window with the
// application icon, the product name in the embedded serif font, the
// software release and the firmware release of the connected controller.
// It deletes itself after its time or at a mouse click. Message thread only.

#include <juce_gui_extra/juce_gui_extra.h>

class Splash : public juce::SplashScreen
{
public:
    Splash();

    void paint(juce::Graphics& g) override;

    // "HW: ---" when the controller type is below 2 or the version below 1;
    // otherwise "HW: " and the version's decimal digits 1-4, ".", 5-6, ".",
    // 7-8 (grouped by position, so shorter numbers give shorter groups).
    static juce::String HardwareText(int controllerType, int firmwareVersion);
    // "SW: " and the software's release date as year.month.day.
    static juce::String SoftwareText();
    // The embedded serif typeface (a new one for every call).
    static juce::Typeface::Ptr CreateTypeface();

private:
    juce::Image logo;
};

// Shows the splash for the given time; a click removes it earlier.
void ShowSplash(int milliseconds);
// The splash of the start, for 3 seconds, shown by the application object
// before it builds the main window.
void ShowSplashAtStart();
// Removes a splash still on the screen (at quit). Message thread only.
void CloseSplash();
