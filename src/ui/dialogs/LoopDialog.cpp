// The loop dialog of "Machine/Advanced/Start Loop ...": a modal alert with
// one slider row for the number of runs.

#include "ui/dialogs/LoopDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "machinecmds/MachineCommands.h"
#include "settings/Translations.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/StopControls.h"
#include "ui/toolkit/WindowKinds.h"

namespace
{
constexpr double kMaxLoops = 100000.0;
const WindowKind kLoopCount("loop count");
} // namespace

int ShowLoopDialog()
{
    std::unique_ptr<MySlider> slider;
    std::unique_ptr<juce::AlertWindow> window = CreateLoopDialog(slider);
    const int result = window->runModalLoop();
    window.reset();
    return result != 0 ? LoopCountOfValue(slider->GetValue()) : 0;
}

std::unique_ptr<juce::AlertWindow> CreateLoopDialog(std::unique_ptr<MySlider>& slider)
{
    // A box that lets the mouse through to the stop controls: a job may
    // start from outside while it is open.
    auto window = std::make_unique<StopThroughAlertWindow>(Translate("Please enter number of loops!"), juce::String(),
                                                           juce::MessageBoxIconType::QuestionIcon, nullptr);
    kLoopCount.Mark(*window);
    slider = std::make_unique<MySlider>();
    slider->SetLabelText(juce::String());
    slider->width = 150;
    slider->setBounds(0, 0, slider->width, slider->height);
    slider->SetRange(1.0, kMaxLoops, 1.0, 1.0, 10.0, 1.0);
    slider->SetValue(1.0);
    window->addCustomComponent(slider.get());
    window->addButton(Translate("OK"), 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton(Translate("Cancel"), 0, juce::KeyPress(juce::KeyPress::escapeKey));
    return window;
}
