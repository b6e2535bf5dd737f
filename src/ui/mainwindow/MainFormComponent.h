#pragma once
// The main form's component: one tab holding the main layout and, in the row
// of the tab bar right of the tab button, the status line, the main progress
// bar, the controller-buffer bar and the connection LED; the busy overlay and
// the hint bubble. Built and owned by MainForm(window).

#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainFormPosted.h"
#include "ui/panels/Comp_LED.h"
#include "ui/toolkit/StatusMeter.h"

#include <juce_gui_extra/juce_gui_extra.h>

class MainFormComponent : public juce::TabbedComponent
{
public:
    explicit MainFormComponent(MainForm& owner);
    ~MainFormComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Label& GetStatusLabel() { return status; }
    StatusMeter& GetProgressBar() { return progressBar; }
    StatusMeter& GetBufferBar() { return bufferBar; }
    Comp_LED& GetLED() { return led; }
    juce::Component& GetBusyOverlay() { return overlay; }
    Layout_Main& GetLayout() { return layout; }
    juce::BubbleMessageComponent& GetBubble() { return bubble; }
    // The values the bars show.
    double GetProgressValue() const { return progressBar.GetValue(); }
    double GetBufferValue() const { return bufferBar.GetValue(); }

    // Values remembered between refreshes.
    int countdown = 10;
    int lastLedState = 0;
    int lastFirmwareOk = 0;
    int lastType = 0;
    juce::int64 lastOutputs = -1;
    int64_t lastSwitches = -1;   // the reported spindle and the switch record's changes the ticks last saw
    int lastIndex = -1;
    int lastLine = -1;

private:
    friend class MainForm;
    friend void MainFormPosted::ShowProgress(MainForm&, double);
    void ApplyColours();

    MainForm& form;
    juce::Colour paintedBackground;
    juce::Component overlay;
    Layout_Main layout;
    juce::Label status;
    StatusMeter progressBar;
    StatusMeter bufferBar;
    Comp_LED led;
    juce::BubbleMessageComponent bubble{500};
};
