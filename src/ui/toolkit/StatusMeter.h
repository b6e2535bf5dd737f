#pragma once
// A progress bar of the status line that costs nothing while its value
// stands still: it repaints when its value or text changes, and runs a timer
// only for the moving stripes of a value of 1 or more (work of unknown
// length). A juce::ProgressBar polls its value 33 times a second for as long
// as it is shown, all day on a program at rest.
//
// Drawn by the look and feel's drawProgressBar like a juce::ProgressBar:
// the text is the percentage (for values 0 to 1) unless a text is set.

#include "ui/toolkit/ShowingWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

class StatusMeter : public juce::Component, private juce::Timer
{
public:
    StatusMeter();
    ~StatusMeter() override;

    void SetValue(double value);
    double GetValue() const { return value; }
    // Shows the text in place of the percentage; an empty text shows the
    // percentage again.
    void SetText(const juce::String& text);
    const juce::String& GetText() const { return text; }
    // True while the stripes move.
    bool IsAnimating() const { return isTimerRunning(); }

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;
    void UpdateTimer();

    double value = 0.0;
    juce::String text;
    // Passed to drawProgressBar, which takes a juce::ProgressBar; never shown.
    double barValue = 0.0;
    juce::ProgressBar bar{barValue};
    ShowingWatcher showing{*this, [this] { UpdateTimer(); }};
};
