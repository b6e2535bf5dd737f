#pragma once
// The window's side of the commands' seam (app/WindowSeam.h).

// Fills the commands' window seam and the backup's log reports. Called where
// the main form is built (every main form, the headless one of tests too);
// the first call installs, later ones do nothing. Message thread.
void InstallAppWindowSeam();
