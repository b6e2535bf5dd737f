#pragma once
// The main window's ready flag, for callers below the window (the exported
// GetIsReady) that must not see its GUI types.
//
// The main window marks itself ready, naming the main form it owns, as the
// last step of its constructor, and withdraws the mark when it is destroyed.
// Until then, and in runs without a window, no form is ready.

class MainForm;

namespace MainWindowState
{
// Marks the main window that owns form as having finished its start-up;
// null withdraws the mark.
void SetReady(const MainForm* form);

// Whether any main window has marked itself ready: reads only the mark, so
// any thread may ask while the window's objects are made or deleted.
bool IsAnyReady();

// Whether the main window that owns form has finished its start-up: false for
// a null form and for a form whose window has not (or no longer) marked itself.
bool IsReady(const MainForm* form);
} // namespace MainWindowState
