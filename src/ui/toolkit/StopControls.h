#pragma once
// The controls that stop the machine stay within reach whatever the program
// shows. The main window marks its toolbar buttons of the emergency stop, the
// Stop and the Pause (MarkControl); a window or box of the program that holds
// the modal state lets the mouse through to them (canModalEventBeSentToComponent
// of MyDocumentWindow and of StopThroughAlertWindow, which every alert of the
// program is, the look-and-feel's own among them), so that a box waiting for
// an answer never keeps a hand from the feed hold. The box stays open.
//
// The keys of those commands act from every window of the program (the main
// window's ToolWindowStopKey); a component that takes every key for itself
// (a shortcut cell being set) is marked so that they leave it alone
// (MarkTakesEveryKey), and one that runs the emergency stop on its key itself
// (the jog pad, the input history) so that it does not run twice
// (MarkRunsEmergencyStopKey). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace StopControls
{
void MarkControl(juce::Component& control);
// True when the component is a marked control or lies inside one.
bool IsControl(const juce::Component* component);

// on: the component takes every key as text of its own; off: no longer.
void MarkTakesEveryKey(juce::Component& component, bool on);
// True when the component or one of its parents is so marked.
bool TakesEveryKey(const juce::Component* component);

void MarkRunsEmergencyStopKey(juce::Component& component);
bool RunsEmergencyStopKey(const juce::Component* component);
} // namespace StopControls

// An alert window that lets the mouse through to the stop controls.
class StopThroughAlertWindow : public juce::AlertWindow
{
public:
    using juce::AlertWindow::AlertWindow;
    bool canModalEventBeSentToComponent(const juce::Component* target) override;
};
