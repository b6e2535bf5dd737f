#pragma once
// The loop dialog of "Machine/Advanced/Start Loop ...": a modal alert with
// one slider row for the number of runs. The machine commands ask for the
// count through their window seam (machinecmds/MachineWindowSeam.h).

#include <memory>

class MySlider;
namespace juce
{
class AlertWindow;
}

// The modal alert "Please enter number of loops!" (a box that lets the
// mouse through to the stop controls, StopControls.h) with its slider row
// (1 to 100000, step 1, value 1) and the buttons "OK" (1, Return) and
// "Cancel" (0, Escape). The slider is owned by the caller and outlives the
// window.
std::unique_ptr<juce::AlertWindow> CreateLoopDialog(std::unique_ptr<MySlider>& slider);
// Shows the loop dialog modally: the number of runs (LoopCountOfValue of the
// slider), 0 when cancelled.
int ShowLoopDialog();
