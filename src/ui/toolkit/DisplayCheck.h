#pragma once
// Whether the X display the windows need can be opened: asked before any
// window code runs, which without a display would crash instead of saying so.

// Whether an X display can be opened (DISPLAY); false with the reason in why.
bool CanOpenDisplay(const char** why);
