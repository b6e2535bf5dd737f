#pragma once
// The boxes and dialogs that hold the modal state back in front, in their
// order, after a stop control of the main window was used through them
// (StopControls.h): the click brought the main window forward, and JUCE then
// restacks the modal windows below one another under X11, which can bury a
// box under the dialog it came from. Each modal window is raised on the X
// server from the lowest one up, then the top one takes the keyboard.
// Nothing while none is modal. Message thread only.

void ModalWindowsToFront();
