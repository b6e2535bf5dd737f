#pragma once
// Gives the X display of $DISPLAY a refresh rate, for a display that reports
// none (Xvfb): a RandR mode of the first output's size at hz, set on its
// CRTC, and the work-area hint (the whole screen) when the root window has
// none, without which JUCE does not read RandR's modes. A display that
// reports a rate keeps it. Prints the rate; true when the display reports
// one afterwards.
bool GiveDisplayRefreshRate(int hz);

// Ignores X protocol errors in this process, as a JUCE application does (a
// property asked of a window when no window manager runs is one); without it
// Xlib ends the process at the first.
void IgnoreXProtocolErrors();
