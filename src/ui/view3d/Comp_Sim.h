#pragma once
// The simulation slider under the program listing: its value is a fraction
// of the previewed toolpath's length. Moving it places the simulation marker
// at that point of the toolpath and selects the program line that produced
// it. The program panel creates it, sets its range (0 .. 1 while a program is
// loaded) and its value.
//
// Message thread only. Each vertex is read under the preview's toolpath read
// lock, which is released before the program panel is told.

#include "core/Position9.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GCode_Loader;

// Where a slider value puts the simulation: the line to select (-1 for
// none) and the position (unset on all axes when the marker is hidden).
struct SimPlace
{
    int line = -1;
    bool shown = false;
    Position9 position;
};

// The walk from a fraction of the total length to the place on the
// toolpath: from the vertex FindVertexByLength gives, back along the
// nine-axis polyline. lineCount is the number of program lines. No window
// needed; a null loader, a running pass or a cleared preview give nothing.
SimPlace FindSimPlace(const GCode_Loader* loader, double value, int lineCount);

class Comp_Sim : public juce::Component, public juce::Slider::Listener
{
public:
    Comp_Sim();
    ~Comp_Sim() override;

    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider*) override {}

    juce::Slider& GetSlider() { return slider; }
    double GetValue() const { return slider.getValue(); }
    // x held to the slider's range, without or with the move of the simulation.
    void SetValueSilent(double x);
    void SetValue(double x);

    // The place the last value change gave.
    const SimPlace& GetLastPlace() const { return lastPlace; }

private:
    juce::Slider slider;
    SimPlace lastPlace;
};
