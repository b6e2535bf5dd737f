#pragma once
// The main layout: the toolbars, the position and state panels, the 3D view
// and the program panel. Empty until those panels exist.

#include <juce_gui_basics/juce_gui_basics.h>

class Layout_Main : public juce::Component
{
};
